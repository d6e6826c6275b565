// Reading and setting Velvane's parameters by ID the way a host or the editor does: through
// the processor's public parameter list, in plain values (dB, percent, choice number).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterHelpers
{
    // The parameter with the given ID among getParameters(), or null.
    inline juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (withId->getParameterID() == id)
                    return withId;

        return nullptr;
    }

    inline juce::RangedAudioParameter& getParameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        auto* parameter = findParameter (processor, id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    // Sets a parameter to a plain value, snapped to its range as the host's value would be.
    inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto& parameter = getParameter (processor, id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    }

    // The plain value the parameter holds, the one its listeners and the engine receive.
    inline float plainValue (juce::AudioProcessor& processor, const juce::String& id)
    {
        return dynamic_cast<juce::AudioParameterFloat&> (getParameter (processor, id)).get();
    }
}
