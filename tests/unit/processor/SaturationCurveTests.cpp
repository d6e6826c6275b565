/*
 * Checks SaturationCurve::apply, which includes the pre-gain and takes a texture in [0, 1] that
 * shapes only the positive half of the curve. The tests compare apply against a table of expected
 * points, check clamping of inputs past the pre-gain's reach, and check exact results at zero and
 * on the negative half.
 */
#include "processor/SaturationCurve.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    // The curve's value for a sample that has already been through the -4 dB pre-gain.
    float curveAt (float x, float texture)
    {
        // Dividing by preGain first lets the table be written in post-pre-gain units, where x = 1
        // is the clamp point.
        return SaturationCurve::apply (x / SaturationCurve::preGain, texture);
    }
}

struct CurvePoint
{
    float x, textureZero, textureHalf, textureFull;
};

TEST (SaturationCurve, MatchesItsTableAtTextures0And50And100)
{
    // The negative rows are the same in all three columns, and at x = 0.1 the columns differ only
    // in the fourth decimal. Texture therefore acts on the positive half, and most strongly near
    // the top.
    const CurvePoint table[] {
        {  1.00f,  1.000000f,  1.285398f,  1.570796f },
        {  0.90f,  1.007464f,  1.210590f,  1.413717f },
        {  0.75f,  0.955876f,  1.066987f,  1.178097f },
        {  0.50f,  0.729535f,  0.757466f,  0.785398f },
        {  0.25f,  0.387672f,  0.390186f,  0.392699f },
        {  0.10f,  0.156875f,  0.156978f,  0.157080f },
        { -0.10f, -0.156875f, -0.156875f, -0.156875f },
        { -0.50f, -0.729535f, -0.729535f, -0.729535f },
        { -0.90f, -1.007464f, -1.007464f, -1.007464f },
        { -1.00f, -1.000000f, -1.000000f, -1.000000f },
    };

    for (const auto& point : table)
    {
        SCOPED_TRACE (point.x);
        EXPECT_NEAR (curveAt (point.x, 0.0f), point.textureZero, 1.0e-6);
        EXPECT_NEAR (curveAt (point.x, 0.5f), point.textureHalf, 1.0e-6);
        EXPECT_NEAR (curveAt (point.x, 1.0f), point.textureFull, 1.0e-6);
    }
}

TEST (SaturationCurve, ClampsBeyondThePreGainsReach)
{
    // Anything whose pre-gained value passes +-1 is the curve's value at +-1.
    const float beyond[] { 1.585f, 2.0f, 10.0f, 1.0e6f, 3.0e38f };
    // These are the x = 1 row of the table above, one pair per texture.
    const std::pair<float, float> atPlusOne[] { { 0.0f, 1.0f }, { 0.5f, 1.285398f }, { 1.0f, 1.570796f } };

    for (const auto wet : beyond)
    {
        for (const auto& [texture, expected] : atPlusOne)
        {
            SCOPED_TRACE (testing::Message() << "wet " << wet << ", texture " << texture);
            EXPECT_NEAR (SaturationCurve::apply (wet, texture), expected, 1.0e-6);
            EXPECT_NEAR (SaturationCurve::apply (-wet, texture), -1.0, 1.0e-6);
        }
    }

    // Just inside the clamp the curve is still rising on the positive half.
    EXPECT_LT (SaturationCurve::apply (1.5f, 1.0f), SaturationCurve::apply (1.585f, 1.0f));
}

TEST (SaturationCurve, MapsZeroToExactlyZeroAndIsOddAtTextureZero)
{
    for (const auto texture : { 0.0f, 0.5f, 1.0f })
    {
        // Zero gives exactly zero for every texture, so silence passes the curve unchanged.
        EXPECT_EQ (SaturationCurve::apply (0.0f, texture), 0.0f);
        EXPECT_EQ (SaturationCurve::apply (-0.0f, texture), 0.0f);
    }

    juce::Random random (3);

    for (int i = 0; i < 1000; ++i)
    {
        const auto wet = 2.0f * random.nextFloat();
        // Inputs up to 2 lie on both sides of the clamp. At texture 0 the curve is exactly odd,
        // and texture 1 leaves the negative half bit-identical to texture 0.
        ASSERT_EQ (SaturationCurve::apply (-wet, 0.0f), -SaturationCurve::apply (wet, 0.0f)) << wet;
        ASSERT_EQ (SaturationCurve::apply (-wet, 1.0f), SaturationCurve::apply (-wet, 0.0f)) << wet;
    }
}
