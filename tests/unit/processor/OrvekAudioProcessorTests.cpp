/*
 * Exercises the processor through its host-facing interface and, via test-support accessors, its
 * engine and parameter tree. The bus-layout tests check which main-bus layouts are accepted. They
 * also check that a rejected layout leaves the current channel counts alone. The listener tests
 * use a counting subclass and an independent listener to show that each real parameter change
 * reaches each processor exactly once. The engine tests stamp the engine's seven atomic parameter
 * copies with impossible values, so that any later refresh from the tree shows; the copies stay
 * zero until prepareToPlay and then follow the tree on every change.
 */
#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessorInternals.h"
#include "tests/support/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // The processor's own parameterChanged is private and says nothing about how often it ran.
    // This subclass overrides it again, so every call that reaches the listener the processor
    // registered for itself lands here. It then does what the processor's version does
    // (refresh the engine from the tree), so the instance keeps behaving as the shipped one.
    class CountingProcessor final : public OrvekAudioProcessor
    {
    public:
        // Call count per parameter ID; operator[] inserts a zero entry on first lookup, so a test
        // reading calls[id] for an ID that never fired gets 0 and adds nothing to the total.
        std::map<juce::String, int> calls;

        // Sums the entries for every ID, so a call on any unexpected parameter also raises the
        // total, which is what lets the tests prove that no other ID fired.
        int totalCalls() const
        {
            auto total = 0;

            for (const auto& entry : calls)
                total += entry.second;

            return total;
        }

    private:
        void parameterChanged (const juce::String& parameterID, float) override
        {
            ++calls[parameterID];
            // Refreshing after counting keeps the engine's copies in step with the tree, so tests
            // that use this subclass still see the processor's own behaviour.
            ProcessorInternals::updateParameters (*this);
        }
    };

    // An independent listener on the same tree: what every registered listener should see.
    struct CountingListener final : juce::AudioProcessorValueTreeState::Listener
    {
        // Counts only and never touches the engine, so its counts do not depend on the processor's
        // own listener.
        void parameterChanged (const juce::String& parameterID, float) override { ++calls[parameterID]; }
        std::map<juce::String, int> calls;
    };

    // Adds buses in list order, so the first set on each side becomes the main bus; an empty list
    // leaves that side with no bus at all.
    juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<juce::AudioChannelSet> inputs,
                                                  std::initializer_list<juce::AudioChannelSet> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& set : inputs)
            layout.inputBuses.add (set);

        for (const auto& set : outputs)
            layout.outputBuses.add (set);

        return layout;
    }

    // Adds channel types one at a time to an empty set, so a set can be built by hand whose types
    // match a named layout such as stereo.
    juce::AudioChannelSet channelsOfTypes (std::initializer_list<juce::AudioChannelSet::ChannelType> types)
    {
        juce::AudioChannelSet set;

        for (const auto type : types)
            set.addChannel (type);

        return set;
    }

    // The tests pair copy index i with parameterIds[i], so this assumes the engine keeps its
    // copies in that order.
    std::atomic<float>* engineCopies (OrvekAudioProcessor& processor, size_t index)
    {
        return ProcessorInternals::parameterCopies (ProcessorInternals::engine (processor))[index];
    }

    // A value no parameter can hold, so that a refresh of the engine's copies is visible.
    constexpr float staleCopy = -1000.0f;

    // Overwrites every copy with staleCopy; any copy that later differs from it was rewritten by a
    // refresh.
    void markEngineCopiesStale (OrvekAudioProcessor& processor)
    {
        for (auto* copy : ProcessorInternals::parameterCopies (ProcessorInternals::engine (processor)))
            copy->store (staleCopy);
    }
}

// A layout is accepted only when the first input bus and the first output bus carry the same set
// and that set is mono or stereo. A disabled first input is rejected even when a stereo bus
// follows it, because only the main bus is looked at.
TEST (AudioProcessor, AcceptsOnlyMatchingMonoOrStereoMainBuses)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        const char* description;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    } cases[] {
        { "mono, mono",                        makeLayout ({ Set::mono() },   { Set::mono() }),   true },
        { "stereo, stereo",                    makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono, stereo",                      makeLayout ({ Set::mono() },   { Set::stereo() }), false },
        { "stereo, mono",                      makeLayout ({ Set::stereo() }, { Set::mono() }),   false },
        { "input disabled, stereo",            makeLayout ({ Set::disabled() }, { Set::stereo() }), false },
        { "stereo, output disabled",           makeLayout ({ Set::stereo() }, { Set::disabled() }), false },
        { "no input bus, stereo",              makeLayout ({},                { Set::stereo() }), false },
        { "stereo, no output bus",             makeLayout ({ Set::stereo() }, {}),                false },
        { "no buses at all",                   makeLayout ({},                {}),                false },
        { "one discrete channel on both",      makeLayout ({ Set::discreteChannels (1) }, { Set::discreteChannels (1) }), false },
        { "two discrete channels on both",     makeLayout ({ Set::discreteChannels (2) }, { Set::discreteChannels (2) }), false },
        { "only left on both",                 makeLayout ({ channelsOfTypes ({ Set::left }) },
                                                           { channelsOfTypes ({ Set::left }) }), false },
        { "left and centre on both",           makeLayout ({ channelsOfTypes ({ Set::left, Set::centre }) },
                                                           { channelsOfTypes ({ Set::left, Set::centre }) }), false },
        { "two discrete channels, stereo",     makeLayout ({ Set::discreteChannels (2) }, { Set::stereo() }), false },
        { "only left, mono",                   makeLayout ({ channelsOfTypes ({ Set::left }) }, { Set::mono() }), false },
        { "5.1 on both",                       makeLayout ({ Set::create5point1() }, { Set::create5point1() }), false },
        // Sets compare by channel types, however they were built.
        { "centre built by hand on both",      makeLayout ({ channelsOfTypes ({ Set::centre }) },
                                                           { channelsOfTypes ({ Set::centre }) }), true },
        { "left and right built by hand",      makeLayout ({ channelsOfTypes ({ Set::right, Set::left }) },
                                                           { Set::stereo() }), true },
        // Only the first bus of each side decides.
        { "stereo, stereo, extra input",       makeLayout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        { "stereo, stereo, extra output",      makeLayout ({ Set::stereo() }, { Set::stereo(), Set::create5point1() }), true },
        { "stereo, stereo, extras both sides", makeLayout ({ Set::stereo(), Set::disabled() },
                                                           { Set::stereo(), Set::discreteChannels (3) }), true },
        { "mono, mono, extra stereo input",    makeLayout ({ Set::mono(), Set::stereo() }, { Set::mono() }), true },
        { "disabled main before a stereo bus", makeLayout ({ Set::disabled(), Set::stereo() }, { Set::stereo() }), false },
    };

    // Declared const, which shows that the layout check is a const query that can be asked of an
    // unmodifiable instance.
    const OrvekAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.supported);
    }
}

TEST (AudioProcessor, StartsWithStereoBusesAndSwitchesOnlyToAcceptedLayouts)
{
    OrvekAudioProcessor processor;

    // ASSERT rather than EXPECT, so the loop below never asks for a bus that does not exist.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    const struct
    {
        bool isInput;
        const char* name;
    } buses[] { { true, "Input" }, { false, "Output" } };

    for (const auto& bus : buses)
    {
        SCOPED_TRACE (bus.name);
        const auto* b = processor.getBus (bus.isInput, 0);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getName(), bus.name);
        EXPECT_EQ (b->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (b->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (b->isEnabledByDefault());
        EXPECT_TRUE (b->isEnabled());
    }

    // Mono on both sides is accepted and brings both totals down to one channel.
    EXPECT_TRUE (processor.setBusesLayout (makeLayout ({ juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() })));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);

    // The rejected layout returns false and leaves the mono layout in place, so both counts stay
    // at one.
    EXPECT_FALSE (processor.setBusesLayout (makeLayout ({ juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() })));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);

    EXPECT_TRUE (processor.setBusesLayout (makeLayout ({ juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() })));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (AudioProcessor, GivesFixedAnswersToTheHost)
{
    OrvekAudioProcessor processor;

    // Fixed answers: no tail, no MIDI in or out, an editor, single precision only and no dedicated
    // bypass parameter.
    EXPECT_EQ (processor.getName(), "Velvane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Only one program exists, so asking for index 3 leaves program 0 current.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Valid, negative and past-the-end indices all give an empty name.
    for (const auto index : { 0, -1, 5 })
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
    }

    // Renaming is ignored: the name stays empty and no program is added.
    processor.changeProgramName (0, "Warm bus");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_EQ (processor.getNumPrograms(), 1);
}

TEST (AudioProcessor, NeedsNoPreparationToBeCreatedReleasedAndDestroyed)
{
    {
        // As a wrapper's temporary instance: answers questions, then goes.
        const OrvekAudioProcessor processor;
        EXPECT_EQ (processor.getName(), "Velvane");
    }

    OrvekAudioProcessor processor;

    // Before prepareToPlay no oversampler exists for any of the modes 1 to 4.
    for (int mode = 1; mode <= 4; ++mode)
        EXPECT_EQ (ProcessorInternals::oversampler (processor, mode), nullptr) << "mode " << mode;

    // releaseResources without a prior prepareToPlay must do no harm and leave every oversampler
    // null.
    processor.releaseResources();

    for (int mode = 1; mode <= 4; ++mode)
        EXPECT_EQ (ProcessorInternals::oversampler (processor, mode), nullptr) << "mode " << mode;

    // With no oversampler there is no added latency, and the tree holds seven parameters.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getParameters().size(), 7);
}

// Removal at destruction has no outside witness: the parameters are deleted with the
// processor, and nothing can change one between the destructor removing the listeners and
// the tree going away. What can be checked is that registration delivers each change once.
TEST (AudioProcessor, EachParameterChangeReachesItsListenerOnce)
{
    // The subclass counts calls that arrive through the processor's own registration, while
    // independent is registered separately, so the two paths can be compared.
    CountingProcessor processor;
    CountingListener independent;

    // independent is declared after the processor, so it is destroyed first; the removal loop at
    // the end takes it off the tree before that happens.
    for (const auto* id : parameterIds)
        ProcessorInternals::parameters (processor).addParameterListener (*id, &independent);

    // The constructor itself changes nothing.
    EXPECT_EQ (processor.totalCalls(), 0);

    for (const auto* id : parameterIds)
    {
        SCOPED_TRACE (*id);
        auto* parameter = ParameterHelpers::findParameter (processor, *id);
        ASSERT_NE (parameter, nullptr);

        // 0.75 differs from every default.
        const auto before = processor.totalCalls();
        // The argument is normalised. One change must give one call for this ID and none for any
        // other, which the total rising by exactly one shows.
        parameter->setValueNotifyingHost (0.75f);
        EXPECT_EQ (processor.calls[*id], 1);
        EXPECT_EQ (processor.totalCalls(), before + 1);
        EXPECT_EQ (independent.calls[*id], 1);

        // The same value again is no change.
        parameter->setValueNotifyingHost (0.75f);
        EXPECT_EQ (processor.calls[*id], 1);

        // 0 differs from 0.75, so this second real change brings both counts to two.
        parameter->setValueNotifyingHost (0.0f);
        EXPECT_EQ (processor.calls[*id], 2);
        EXPECT_EQ (independent.calls[*id], 2);
    }

    for (const auto* id : parameterIds)
        ProcessorInternals::parameters (processor).removeParameterListener (*id, &independent);
}

TEST (AudioProcessor, ParameterChangesRefreshTheEngine)
{
    // The shipped processor, unmodified: its own parameterChanged shows in the engine's copies.
    OrvekAudioProcessor processor;

    for (const auto* parameterId : parameterIds)
    {
        const auto& id = *parameterId;
        SCOPED_TRACE (id);
        // The copies are stamped before each change, so only the refresh that this parameter
        // triggers can overwrite them.
        markEngineCopiesStale (processor);

        // 0.75 differs from every default, so the listener must fire and rewrite the copies.
        ParameterHelpers::findParameter (processor, id)->setValueNotifyingHost (0.75f);

        // Every change refreshes all seven copies, not only the changed one.
        for (size_t j = 0; j < parameterIds.size(); ++j)
            EXPECT_EQ (engineCopies (processor, j)->load(), ParameterHelpers::plainValue (processor, *parameterIds[j]))
                << *parameterIds[j];
    }
}

TEST (AudioProcessor, SideBySideProcessorsHearOnlyTheirOwnParameters)
{
    {
        // Each processor listens only to its own tree: a change on the first counts there and
        // leaves the second at zero, and the reverse.
        CountingProcessor first, second;

        ParameterHelpers::findParameter (first, driveParamId)->setValueNotifyingHost (0.5f);
        EXPECT_EQ (first.calls[driveParamId], 1);
        EXPECT_EQ (first.totalCalls(), 1);
        EXPECT_EQ (second.totalCalls(), 0);

        ParameterHelpers::findParameter (second, colorParamId)->setValueNotifyingHost (1.0f);
        EXPECT_EQ (first.totalCalls(), 1);
        EXPECT_EQ (second.calls[colorParamId], 1);
        EXPECT_EQ (second.totalCalls(), 1);
    }

    OrvekAudioProcessor first, second;
    // Both engines are stamped, so any write to the second one's copies would show.
    markEngineCopiesStale (first);
    markEngineCopiesStale (second);

    // 0.25 normalised is 25 percent texture.
    ParameterHelpers::findParameter (first, textureParamId)->setValueNotifyingHost (0.25f);

    EXPECT_FLOAT_EQ (ProcessorInternals::engine (first).texturePercent.load(), 25.0f);
    // Mix was never touched, yet its copy was rewritten with its default of 100 from the tree,
    // replacing the stale value.
    EXPECT_FLOAT_EQ (ProcessorInternals::engine (first).mixPercent.load(), 100.0f);

    // The second engine's copies still hold staleCopy, so the two engines share no storage and the
    // second listener never fired.
    for (size_t i = 0; i < parameterIds.size(); ++i)
        EXPECT_EQ (engineCopies (second, i)->load(), staleCopy) << *parameterIds[i];
}

//==============================================================================
// The engine's copies of the parameters, as the processor fills them.
namespace
{
    using CacheValues = std::array<float, 7>;

    // Loads each of the seven engine copies once, in engine order.
    CacheValues caches (OrvekAudioProcessor& processor)
    {
        CacheValues values {};
        const auto copies = ProcessorInternals::parameterCopies (ProcessorInternals::engine (processor));

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = copies[i]->load();

        return values;
    }

    // Reads plain values from the tree in parameterIds order, for comparison index by index with
    // caches.
    CacheValues treeValues (OrvekAudioProcessor& processor)
    {
        CacheValues values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = ParameterHelpers::plainValue (processor, *parameterIds[i]);

        return values;
    }

    void expectCaches (const CacheValues& actual, const CacheValues& expected)
    {
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_EQ (actual[i], expected[i]) << *parameterIds[i];
    }

    // -1234.5 lies outside every parameter range, so if a copy later equals the tree value, it was
    // rewritten.
    void scrambleCaches (OrvekAudioProcessor& processor)
    {
        for (auto* copy : ProcessorInternals::parameterCopies (ProcessorInternals::engine (processor)))
            copy->store (-1234.5f);
    }

    // Non-default values for every parameter, in the layout's order.
    void setAllParameters (OrvekAudioProcessor& processor)
    {
        // Plain values in parameterIds order; the tests below rely on index 1 being drive, index 2
        // texture and index 6 output.
        const float values[] { -3.5f, 7.25f, 20.0f, 2.0f, 3.0f, 61.0f, 4.5f };

        for (size_t i = 0; i < parameterIds.size(); ++i)
            ParameterHelpers::setParameter (processor, *parameterIds[i], values[i]);
    }
}

TEST (EngineCaches, StayZeroUntilPrepareToPlayThenHoldTheDefaults)
{
    OrvekAudioProcessor processor;
    // The constructor fills nothing, so every copy is still zero.
    expectCaches (caches (processor), { 0, 0, 0, 0, 0, 0, 0 });

    processor.prepareToPlay (44100.0, 512);
    // prepareToPlay copies the tree's defaults; only the third and sixth defaults are non-zero.
    expectCaches (caches (processor), { 0, 0, 50, 0, 0, 100, 0 });
}

TEST (EngineCaches, PrepareToPlayCopiesTheCurrentValues)
{
    OrvekAudioProcessor processor;
    setAllParameters (processor);
    // Scrambling after the values are set means that whatever the copies hold after prepareToPlay
    // can only come from its own read of the tree.
    scrambleCaches (processor);

    processor.prepareToPlay (48000.0, 256);
    expectCaches (caches (processor), treeValues (processor));
    // Drive set to 7.25 reaches the engine; the tolerance allows for the round trip through the
    // normalised value.
    EXPECT_NEAR (ProcessorInternals::engine (processor).driveDb.load(), 7.25f, 1.0e-4f);
}

TEST (EngineCaches, AnyParameterChangeRefreshesAllSeven)
{
    OrvekAudioProcessor processor;
    setAllParameters (processor);
    scrambleCaches (processor);

    // Only texture changes, yet the untouched output copy is also restored to 4.5, so all seven
    // copies are refreshed.
    ParameterHelpers::setParameter (processor, textureParamId, 75.0f);

    expectCaches (caches (processor), treeValues (processor));
    EXPECT_NEAR (ProcessorInternals::engine (processor).texturePercent.load(), 75.0f, 1.0e-4f);
    EXPECT_NEAR (ProcessorInternals::engine (processor).outputDb.load(), 4.5f, 1.0e-4f);
}

TEST (EngineCaches, ParameterChangedIgnoresItsArgumentsAndReadsTheTree)
{
    OrvekAudioProcessor processor;
    setAllParameters (processor);

    // The processor is the tree's listener through a private base.
    auto& listener = (juce::AudioProcessorValueTreeState::Listener&) processor;

    // The IDs and values differ from the tree's and include an unknown ID and an empty ID, to show
    // that neither argument is used.
    const std::pair<const char*, float> calls[] { { "texture", 99.0f }, { "drive", -40.0f }, { "not-a-parameter", 3.0f }, { "", 0.0f } };

    for (const auto& [id, value] : calls)
    {
        SCOPED_TRACE (id);
        scrambleCaches (processor);
        listener.parameterChanged (id, value);
        expectCaches (caches (processor), treeValues (processor));
        // Texture stays at the 20 set earlier, even though the call claims 99.
        EXPECT_NEAR (ProcessorInternals::engine (processor).texturePercent.load(), 20.0f, 1.0e-4f);
    }
}
