// Loads the built Velvane.vst3 the way a DAW does, through JUCE's own VST3 hosting, and
// gives the host tests its description and fresh instances.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace HostedPlugin
{
    // The seven parameters in the order a host lists them; the wrapper's bypass follows.
    inline const juce::StringArray parameterNames { "Input", "Drive", "Texture", "Color",
                                                    "Oversample", "Mix", "Output" };


    enum ParameterIndex { input, drive, texture, color, oversample, mix, output };

    inline juce::File getBundle()
    {
        return juce::File (VELVANE_VST3_BUNDLE);
    }

    inline juce::VST3PluginFormat& getFormat()
    {
        static juce::VST3PluginFormat format;
        return format;
    }

    // Every description the bundle offers (a scan, as a host's plug-in list does it).
    inline juce::OwnedArray<juce::PluginDescription> scanBundle()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        getFormat().findAllTypesForFile (found, getBundle().getFullPathName());
        return found;
    }

    // The description of the plug-in; the scan is done once per test process.
    inline const juce::PluginDescription& getDescription()
    {
        static const juce::PluginDescription description = []
        {
            const auto found = scanBundle();
            return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
        }();

        return description;
    }

    inline std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0,
                                                                      int blockSize = 512)
    {
        juce::String error;
        auto instance = getFormat().createInstanceFromDescription (getDescription(), sampleRate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << "The hosted plug-in could not be created: " << error;

        return instance;
    }

    // The wrapper reports latency and parameter changes to the host asynchronously, through
    // the host's message loop, so let it run for a moment.
    inline void runMessageLoop (int milliseconds = 200)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    inline juce::AudioProcessorParameter& getParameter (juce::AudioPluginInstance& instance, int index)
    {
        return *instance.getParameters()[index];
    }

    // Sets a parameter as host automation outside the audio callback would.
    inline void setNormalised (juce::AudioPluginInstance& instance, int index, float value)
    {
        auto& parameter = getParameter (instance, index);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();
    }
}
