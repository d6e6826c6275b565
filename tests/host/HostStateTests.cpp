// Saving and loading the plug-in's settings as a host does it: the block goes through the
// VST3 wrapper's own container and the host's, comes back into the same or a new instance,
// and a damaged block changes nothing.
#include "processor/ParameterIds.h"
#include "tests/support/HostedPlugin.h"

namespace
{
    using namespace HostedPlugin;

    // Index into HostedPlugin's parameters, the normalised value to set, and the text the
    // parameter must then display.
    struct Setting { int index; float normalised; const char* text; };

    // On each parameter's grid, so the values survive the round trip exactly.
    const Setting firstSettings[] {
        { input,      0.75f,         "12.00" },
        { drive,      0.25f,         "6.00" },
        { texture,    0.3f,          "30.00" },
        { color,      2.0f / 3.0f,   "S" },
        { oversample, 0.75f,         "8x" },
        { mix,        0.4f,          "40.00" },
        { output,     0.25f,         "-12.00" },
    };

    // Differs from firstSettings in every one of the seven parameters, so a restore that leaves
    // any parameter untouched shows up.
    const Setting secondSettings[] {
        { input,      0.25f,         "-12.00" },
        { drive,      1.0f,          "24.00" },
        { texture,    0.9f,          "90.00" },
        { color,      1.0f / 3.0f,   "R" },
        { oversample, 0.25f,         "2x" },
        { mix,        0.1f,          "10.00" },
        { output,     0.75f,         "12.00" },
    };

    // Sets each parameter through setNormalised, in array order.
    template <size_t n>
    void apply (juce::AudioPluginInstance& instance, const Setting (&settings)[n])
    {
        for (const auto& s : settings)
            setNormalised (instance, s.index, s.normalised);
    }

    // Each value must match within 1e-6 and its text exactly: color at 2/3 must read "S" and
    // oversample at 0.75 must read "8x".
    template <size_t n>
    void expectSettings (juce::AudioPluginInstance& instance, const Setting (&settings)[n])
    {
        for (const auto& s : settings)
        {
            SCOPED_TRACE (parameterNames[s.index]);
            auto& parameter = getParameter (instance, s.index);
            EXPECT_NEAR (parameter.getValue(), s.normalised, 1.0e-6f);
            EXPECT_EQ (parameter.getCurrentValueAsText(), s.text);
        }
    }

    // The host's container: an XML element holding each VST3 object's state in base64.
    std::unique_ptr<juce::XmlElement> openHostContainer (const juce::MemoryBlock& block)
    {
        // Returns null when the block is not JUCE binary XML; the callers assert against that.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // Decodes the base64 text of the IComponent child; with no such child the result is an empty
    // block.
    juce::MemoryBlock componentStateOf (const juce::XmlElement& container)
    {
        juce::MemoryBlock state;

        if (auto* component = container.getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());

        return state;
    }

    // A host container like the saved one, with the plug-in's own part replaced.
    juce::MemoryBlock withComponentState (const juce::XmlElement& container, const juce::MemoryBlock& componentState)
    {
        // Works on a copy, so the saved container stays intact for the other cases built from it.
        juce::XmlElement copy (container);

        // With no IComponent child, the container goes back unchanged.
        if (auto* component = copy.getChildByName ("IComponent"))
        {
            // The old children, text included, are removed first so the child holds only the new
            // base64 text.
            component->deleteAllChildElements();
            component->addTextElement (componentState.toBase64Encoding());
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (copy, block);
        return block;
    }

    // Each of the size bytes comes from nextInt (256), 0–255, stored as a char; drawing from the
    // caller's seeded Random gives the same bytes on every run.
    juce::MemoryBlock randomBytes (juce::Random& random, int size)
    {
        juce::MemoryBlock bytes ((size_t) size);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }
}

// One saved block is restored three ways: into the instance that saved it, into a new instance,
// and, after the new instance saves again, back into the first one.
TEST (HostState, SavedBlockRestoresAllSevenParameters)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    apply (*instance, firstSettings);
    expectSettings (*instance, firstSettings);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    // An empty save would let every restore below pass by changing nothing.
    ASSERT_GT (saved.getSize(), 0u);

    // Every parameter moves away, so the restore below must write each of the seven back.
    apply (*instance, secondSettings);
    expectSettings (*instance, secondSettings);

    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    expectSettings (*instance, firstSettings);

    // A new instance, as when the host opens the project again.
    auto reopened = createInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    expectSettings (*reopened, firstSettings);

    // And what it saves in turn restores the same settings.
    juce::MemoryBlock savedAgain;
    reopened->getStateInformation (savedAgain);
    // The instance is moved away again so that restoring from savedAgain has something to undo.
    apply (*instance, secondSettings);
    instance->setStateInformation (savedAgain.getData(), (int) savedAgain.getSize());
    expectSettings (*instance, firstSettings);
}

TEST (HostState, WrapperStoresThePluginsOwnBlock)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    apply (*instance, firstSettings);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    const auto container = openHostContainer (saved);
    ASSERT_NE (container, nullptr);

    const auto componentState = componentStateOf (*container);
    // The first four bytes are read as a word below, and more must follow them.
    ASSERT_GT (componentState.getSize(), 8u);

    // The component's part begins with the plug-in's block: JUCE's binary XML of the tree.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (componentState.getData()), 0x21324356u);

    const auto tree = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getTagName(), "PARAMETERS");
    // Seven children, one per entry of parameterIds and of the settings tables.
    EXPECT_EQ (tree->getNumChildElements(), 7);

    for (const auto* id : parameterIds)
    {
        const auto* element = tree->getChildByAttribute ("id", *id);
        ASSERT_NE (element, nullptr) << *id;
        EXPECT_TRUE (element->hasAttribute ("value")) << *id;
    }

    // Values in the parameters' own units.
    EXPECT_EQ (tree->getChildByAttribute ("id", "input")->getDoubleAttribute ("value"), 12.0);
    // color at 2/3 is stored as choice index 2 and oversample at 0.75 as index 3, the indices that
    // division by the last index, 3 and 4, maps back to those values.
    EXPECT_EQ (tree->getChildByAttribute ("id", "color")->getDoubleAttribute ("value"), 2.0);
    EXPECT_EQ (tree->getChildByAttribute ("id", "oversample")->getDoubleAttribute ("value"), 3.0);
}

// Each damaged block is loaded into the one instance holding firstSettings; after every one all
// seven parameters must still read firstSettings, and afterwards a normal save and restore must
// still work.
TEST (HostState, DamagedBlocksChangeNothing)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    apply (*instance, firstSettings);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto container = openHostContainer (saved);
    ASSERT_NE (container, nullptr);
    const auto componentState = componentStateOf (*container);

    // A fixed seed, so the random cases are the same on every run.
    juce::Random random (20260131);

    // The first half of the plug-in's own part.
    juce::MemoryBlock truncated (componentState.getData(), componentState.getSize() / 2);

    juce::MemoryBlock wrongMagic (componentState);
    // XOR with 0x01 flips the lowest bit of the first byte, so the magic no longer matches while
    // every other byte is intact.
    wrongMagic[0] = (char) (wrongMagic[0] ^ 0x01);

    juce::MemoryBlock otherPlugin;
    // Valid JUCE binary XML, but its root tag is OTHERPLUGIN rather than PARAMETERS.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHERPLUGIN"), otherPlugin);

    // A block of the right kind whose XML text stops half-way.
    juce::MemoryBlock brokenXml;
    {
        juce::XmlElement tree ("PARAMETERS");
        auto* mixElement = tree.createNewChildElement ("PARAM");
        mixElement->setAttribute ("id", "mix");
        mixElement->setAttribute ("value", 5.0);
        juce::AudioProcessor::copyXmlToBinary (tree, brokenXml);
        // Cutting the last 20 bytes keeps the start of the block intact but ends the XML text
        // part-way through the element.
        brokenXml.removeSection (brokenXml.getSize() - 20, 20);
    }

    struct Case { const char* name; juce::MemoryBlock block; };

    // The first two cases replace the whole host block; the rest keep the host's container and
    // swap only the plug-in's part inside it.
    const Case cases[] {
        { "random bytes for the host",          randomBytes (random, 1024) },
        { "empty block",                        {} },
        { "random bytes for the plug-in",       withComponentState (*container, randomBytes (random, 1024)) },
        { "empty plug-in part",                 withComponentState (*container, {}) },
        { "plug-in part cut in half",           withComponentState (*container, truncated) },
        { "plug-in part with a wrong magic",    withComponentState (*container, wrongMagic) },
        { "another plug-in's tree",             withComponentState (*container, otherPlugin) },
        { "plug-in part with broken XML",       withComponentState (*container, brokenXml) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One instance runs through every case, so a change made by one case also shows in each
        // later case.
        instance->setStateInformation (c.block.getData(), (int) c.block.getSize());
        expectSettings (*instance, firstSettings);
    }

    // Still saves and restores properly afterwards.
    juce::MemoryBlock savedAfter;
    instance->getStateInformation (savedAfter);
    apply (*instance, secondSettings);
    instance->setStateInformation (savedAfter.getData(), (int) savedAfter.getSize());
    expectSettings (*instance, firstSettings);
}
