// Which channel layouts a host can give the loaded plug-in: the VST3 host offers each layout
// to the plug-in's setBusArrangements and sees it accepted or refused.
#include "tests/support/HostedPlugin.h"

namespace
{
    // Builds a layout with exactly one input and one output bus, the same shape the plug-in
    // reports, so it compares equal to what getBusesLayout returns.
    juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }
}

TEST (HostBusLayouts, OnlyMonoToMonoAndStereoToStereoAreAccepted)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Each case pairs an input and an output set with whether the plug-in should accept them. Only
    // matching mono or stereo pairs pass, and even matching 5.1 or LCR sets are refused.
    struct Case { const char* name; juce::AudioChannelSet in, out; bool accepted; };

    const Case cases[] {
        { "mono to mono",       mono,                          mono,                          true },
        { "stereo to stereo",   stereo,                        stereo,                        true },
        { "mono to stereo",     mono,                          stereo,                        false },
        { "stereo to mono",     stereo,                        mono,                          false },
        { "5.1 to 5.1",         juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { "LCR to LCR",         juce::AudioChannelSet::createLCR(),     juce::AudioChannelSet::createLCR(),     false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // checkBusesLayoutSupported only asks and does not apply the layout, which the closing
        // check relies on.
        EXPECT_EQ (instance->checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted);
    }

    // Asking must not have changed the layout the instance runs with.
    EXPECT_EQ (instance->getBusesLayout(), makeLayout (stereo, stereo));
}

TEST (HostBusLayouts, AcceptedLayoutsAreAppliedAndRefusedOnesLeaveTheLayoutAlone)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Switching to mono first makes the later refusals meaningful: a refused layout must leave
    // mono in place rather than fall back to the stereo default.
    ASSERT_TRUE (instance->setBusesLayout (makeLayout (mono, mono)));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);

    // Mixed widths are refused by setBusesLayout itself, which returns false instead of applying
    // part of the layout.
    EXPECT_FALSE (instance->setBusesLayout (makeLayout (mono, stereo)));
    EXPECT_FALSE (instance->setBusesLayout (makeLayout (stereo, mono)));
    EXPECT_EQ (instance->getBusesLayout(), makeLayout (mono, mono));

    // Switching back shows that an accepted change can be reversed and that the channel counts
    // follow it.
    ASSERT_TRUE (instance->setBusesLayout (makeLayout (stereo, stereo)));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}
