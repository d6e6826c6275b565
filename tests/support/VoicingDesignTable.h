// The voicings' filters as the plug-in's design table gives them, written once for every
// test that needs them: the plain reference path, the frequency-response checks and the
// checks of the designs themselves.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace VoicingDesignTable
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    enum class Kind { peak, highShelf, highPass, linkwitzRileyHighPass };

    struct Filter
    {
        const char* name;
        int voicing; // 1 "R", 2 "S", 3 "O"
        Kind kind;
        float frequency;
        float q = 0.0f;
        float gainDb = 0.0f;
    };

    // Each voicing's filters in the order in which it runs them ("R" runs its high-pass
    // fourth and its shelf last).
    inline const Filter filters[] {
        { "peak2k",      1, Kind::peak,                  2000.0f,  0.35f,  0.2f },
        { "peak120",     1, Kind::peak,                  120.0f,   1.1f,  -0.2f },
        { "peak15k",     1, Kind::peak,                  15000.0f, 0.8f,   0.5f },
        { "highPass35",  1, Kind::highPass,              35.0f,    0.85f },
        { "shelf10k",    1, Kind::highShelf,             10000.0f, 0.707f, -1.0f },
        { "lowCut25",    2, Kind::linkwitzRileyHighPass, 25.0f },
        { "shelf8kSoft", 2, Kind::highShelf,             8000.0f,  0.4f,  -2.0f },
        { "lowCut30",    3, Kind::linkwitzRileyHighPass, 30.0f },
        { "shelf8kHard", 3, Kind::highShelf,             8000.0f,  0.4f,  -4.0f },
    };

    // 10^(dB * 0.05) in single precision, as the designs take their gains.
    inline float gainFactor (float decibels)
    {
        return std::pow (10.0f, decibels * 0.05f);
    }

    // A filter's frequency must lie below the Nyquist frequency for a stable design; one that
    // does not is left out of its voicing at that rate.
    inline bool isDesignedAt (const Filter& filter, double rate)
    {
        return (double) filter.frequency < rate * 0.5;
    }

    // JUCE's design of a second-order row at the rate, made as the plug-in makes it.
    inline Coefficients::Ptr makeDesign (const Filter& filter, double rate)
    {
        switch (filter.kind)
        {
            case Kind::peak:      return Coefficients::makePeakFilter (rate, filter.frequency, filter.q, gainFactor (filter.gainDb));
            case Kind::highShelf: return Coefficients::makeHighShelf (rate, filter.frequency, filter.q, gainFactor (filter.gainDb));
            case Kind::highPass:  return Coefficients::makeHighPass (rate, filter.frequency, filter.q);
            case Kind::linkwitzRileyHighPass: break;
        }

        jassertfalse;
        return {};
    }

    // The magnitude of a row at frequency f when designed for designRate and run at runRate
    // (oversampled runs keep the host rate's designs); 1 for a row left out.
    inline double magnitude (const Filter& filter, double f, double designRate, double runRate)
    {
        if (! isDesignedAt (filter, designRate))
            return 1.0;

        if (filter.kind == Kind::linkwitzRileyHighPass)
        {
            constexpr double pi = 3.141592653589793;
            const auto w = std::tan (pi * f / runRate) / std::tan (pi * filter.frequency / designRate);
            return std::pow (w, 4.0) / (1.0 + std::pow (w, 4.0));
        }

        return makeDesign (filter, designRate)->getMagnitudeForFrequency (f, runRate);
    }

    // A voicing's whole response: the product of its rows; 1 for "N" or a number outside the list.
    inline double voicingMagnitude (int voicing, double f, double designRate, double runRate)
    {
        auto product = 1.0;

        for (const auto& filter : filters)
            if (filter.voicing == voicing)
                product *= magnitude (filter, f, designRate, runRate);

        return product;
    }
}
