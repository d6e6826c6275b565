// What a host's plug-in scan and a loaded instance tell about who the plug-in is: name,
// maker, version, category, effect rather than instrument, no MIDI, stereo by default.
#include "tests/support/HostedPlugin.h"

// The scan describes the built bundle without loading an instance. It must find exactly one
// effect, and the file it names must be the bundle HostedPlugin points at.
TEST (HostIdentity, ScanFindsOneStereoEffectByZarrow)
{
    const auto found = HostedPlugin::scanBundle();
    ASSERT_EQ (found.size(), 1) << "the bundle should hold exactly one audio effect";

    const auto& description = *found.getFirst();
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Velvane");
    EXPECT_EQ (description.descriptiveName, "Velvane");
    EXPECT_EQ (description.manufacturerName, "Zarrow");
    EXPECT_EQ (description.version, "1.3.0");
    // The category is checked with contains because a VST3 category string can hold several
    // subcategories joined by '|'.
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    // These are the default layout's counts, stereo in and out.
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (juce::File (description.fileOrIdentifier), HostedPlugin::getBundle());
}

TEST (HostIdentity, InstanceAnswersAsAStereoEffectWithoutMidi)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Velvane");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());
    // A tail of zero tells the host the output has no tail once the input stops.
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    juce::PluginDescription description;
    // The loaded instance's own description must agree with the scanned one on name, maker and
    // version.
    instance->fillInPluginDescription (description);
    EXPECT_EQ (description.name, "Velvane");
    EXPECT_EQ (description.manufacturerName, "Zarrow");
    EXPECT_EQ (description.version, "1.3.0");
    EXPECT_FALSE (description.isInstrument);

    // One main bus each way, stereo unless the host asks for something else.
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    // Layouts and bus names are read before any setBusesLayout call, so they are the defaults a
    // host first sees.
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
}
