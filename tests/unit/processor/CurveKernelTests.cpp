#include "processor/CurveKernel.h"
#include "tests/support/PlainSaturationPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    using Path = CurveKernel::Path;

    using CurveKernel::allPaths;
    using CurveKernel::getName;

    float fromBits (std::uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // Equal bit for bit; a NaN matches any NaN (its sign may follow the operand order that a
    // compiler picks, and the processor silences non-finite output anyway).
    bool same (float a, float b)
    {
        if (std::isnan (a) || std::isnan (b))
            return std::isnan (a) && std::isnan (b);

        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    // Wet samples that cover the curve's whole domain and its edges: a stride through every
    // float bit pattern (both signs, denormals, infinities and NaNs included), and every
    // float near the clamp's ends and near zero.
    std::vector<float> wetSamples()
    {
        std::vector<float> samples;

        for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4093)
            samples.push_back (fromBits ((std::uint32_t) bits));

        const float around[] { 0.0f, 1.0f / SaturationCurve::preGain, -1.0f / SaturationCurve::preGain, 1.0f, -1.0f };

        for (const auto centre : around)
        {
            auto value = centre;

            for (int i = 0; i < 20000; ++i)
            {
                samples.push_back (value);
                samples.push_back (-value);
                value = std::nextafter (value, std::numeric_limits<float>::infinity());
            }
        }

        for (const auto special : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() })
            samples.push_back (special);

        return samples;
    }
}

TEST (CurveKernel, EveryPathTheCpuRunsGivesThePlainCurvesFloats)
{
    const auto wet = wetSamples();
    juce::Random random (17);

    for (const auto path : allPaths)
    {
        if (! CurveKernel::isAvailable (path))
        {
            std::cout << "[ info ] this CPU does not run the " << getName (path) << " path\n";
            continue;
        }

        for (const auto textureKind : { 0, 1, 2, 3, 4 })
        {
            SCOPED_TRACE (testing::Message() << getName (path) << ", texture kind " << textureKind);

            // Fixed textures, and one that changes at every sample as automation may make it.
            std::vector<float> texture (wet.size());

            for (auto& t : texture)
                t = textureKind == 0 ? 0.0f : textureKind == 1 ? 0.37f : textureKind == 2 ? 0.5f
                  : textureKind == 3 ? 1.0f : random.nextFloat();

            std::vector<float> out (wet.size());
            CurveKernel::process (path, wet.data(), texture.data(), out.data(), (int) wet.size());

            for (size_t i = 0; i < wet.size(); ++i)
                ASSERT_TRUE (same (out[i], PlainSaturationPath::curve (wet[i], texture[i])))
                    << "wet " << wet[i] << " (sample " << i << "): " << out[i] << " instead of "
                    << PlainSaturationPath::curve (wet[i], texture[i]);
        }
    }
}

TEST (CurveKernel, AnyLengthAndOffsetInOrOutOfPlace)
{
    // The wide paths work in groups of 4, 8 or 16 and hand the rest on: every length and
    // alignment must end up with the same floats as the scalar path, also in place.
    std::vector<float> wet (200), texture (200);
    juce::Random random (23);

    for (size_t i = 0; i < wet.size(); ++i)
    {
        wet[i] = 4.0f * random.nextFloat() - 2.0f;
        texture[i] = random.nextFloat();
    }

    for (const auto path : allPaths)
    {
        for (int offset = 0; offset < 8; ++offset)
        {
            for (int length = 0; length <= 150; ++length)
            {
                SCOPED_TRACE (testing::Message() << getName (path) << ", offset " << offset << ", length " << length);
                std::vector<float> expected (wet.size()), outOfPlace (wet.size()), inPlace (wet);
                CurveKernel::process (Path::scalar, wet.data() + offset, texture.data() + offset, expected.data(), length);
                CurveKernel::process (path, wet.data() + offset, texture.data() + offset, outOfPlace.data(), length);
                CurveKernel::process (path, inPlace.data() + offset, texture.data() + offset, inPlace.data() + offset, length);

                for (int i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (same (outOfPlace[(size_t) i], expected[(size_t) i])) << "sample " << i;
                    ASSERT_TRUE (same (inPlace[(size_t) (offset + i)], expected[(size_t) i])) << "sample " << i;
                }

                // Nothing outside the range is touched.
                for (int i = 0; i < offset; ++i)
                    ASSERT_TRUE (same (inPlace[(size_t) i], wet[(size_t) i]));
            }
        }
    }
}

TEST (CurveKernel, TheFastestPathIsOneThisCpuRuns)
{
    EXPECT_TRUE (CurveKernel::isAvailable (CurveKernel::getFastestPath()));

    for (const auto path : allPaths)
    {
        if (CurveKernel::isAvailable (path))
        {
            EXPECT_GE ((int) CurveKernel::getFastestPath(), (int) path) << getName (path);
        }
    }
}
