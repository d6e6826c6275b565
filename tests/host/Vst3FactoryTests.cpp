// What a VST3 host reads from the module before it makes any instance: the factory's vendor
// data and its class list (categories, names, versions, class IDs), and that the audio
// component offers no event (MIDI) bus. The module is loaded by hand, as a host does it.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The SDK's own headers are not written for our warning flags.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wshadow-field", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vsttypes.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <iterator>

namespace
{
    using Steinberg::IPluginFactory;
    using Steinberg::IPluginFactory2;

    // Opens the module inside the bundle the way Linux hosts do: dlopen, then ModuleEntry
    // with the library handle before anything else, and ModuleExit before closing.
    class Vst3Module
    {
    public:
        Vst3Module()
        {
            const auto library = juce::File (VELVANE_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Velvane.so");
            handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            using EntryFunction = bool (PLUGIN_API*) (void*);
            using FactoryFunction = IPluginFactory* (PLUGIN_API*) ();

            auto* moduleEntry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
            entered = moduleEntry != nullptr && moduleEntry (handle);

            if (auto* getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory")); entered && getFactory != nullptr)
                factory = getFactory();
        }

        ~Vst3Module()
        {
            if (factory != nullptr)
                factory->release();

            if (entered)
                if (auto* moduleExit = reinterpret_cast<bool (PLUGIN_API*)()> (dlsym (handle, "ModuleExit")))
                    moduleExit();

            if (handle != nullptr)
                dlclose (handle);
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Vst3Module)
    };

    using ClassIdWords = std::array<juce::uint32, 4>;

    // The four 32-bit words of a class ID from its 16 bytes. Outside Windows the SDK stores
    // each word most significant byte first; with the COM layout the first word and the two
    // halves of the second are little-endian, as in a GUID.
    ClassIdWords wordsOf (const Steinberg::TUID id)
    {
        const auto byte = [&] (int i) { return (juce::uint32) (juce::uint8) id[i]; };
        const auto bigEndian = [&] (int i) { return (byte (i) << 24) | (byte (i + 1) << 16) | (byte (i + 2) << 8) | byte (i + 3); };

       #if COM_COMPATIBLE
        return { (byte (3) << 24) | (byte (2) << 16) | (byte (1) << 8) | byte (0),
                 (byte (5) << 24) | (byte (4) << 16) | (byte (7) << 8) | byte (6),
                 bigEndian (8), bigEndian (12) };
       #else
        return { bigEndian (0), bigEndian (4), bigEndian (8), bigEndian (12) };
       #endif
    }

    struct ExpectedClass
    {
        const char* category;
        const char* subCategories;
        ClassIdWords id;
    };

    // Manufacturer code 'Zarw' and plug-in code 'Vlvn' fill the last two words.
    const ExpectedClass expectedClasses[] {
        { "Audio Module Class",         "Fx", { 0xABCDEF01, 0x9182FAEB, 0x5A617277, 0x566C766E } },
        { "Component Controller Class", "Fx", { 0xABCDEF01, 0x1234ABCD, 0x5A617277, 0x566C766E } },
       #if JUCE_MAJOR_VERSION >= 8
        // JUCE 8 adds a class that tells hosts which older plug-ins this one replaces.
        { "Plugin Compatibility Class", "",   { 0xABCDEF01, 0xC0DEF00D, 0x5A617277, 0x566C766E } },
       #endif
    };
}

TEST (Vst3Factory, VendorUrlAndEmail)
{
    Vst3Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);

    EXPECT_STREQ (info.vendor, "Zarrow");
    EXPECT_STREQ (info.url, "https://zarrow.audio");
    EXPECT_STREQ (info.email, "support@zarrow.audio");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
}

TEST (Vst3Factory, ClassesInOrderWithTheirIds)
{
    Vst3Module module;
    ASSERT_NE (module.factory, nullptr);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    constexpr auto numExpected = (Steinberg::int32) std::size (expectedClasses);
    EXPECT_EQ (factory2->countClasses(), numExpected);

    for (Steinberg::int32 i = 0; i < juce::jmin (numExpected, factory2->countClasses()); ++i)
    {
        const auto& expected = expectedClasses[i];
        SCOPED_TRACE (expected.category);

        Steinberg::PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);

        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.subCategories, expected.subCategories);
        EXPECT_STREQ (info.name, "Velvane");
        EXPECT_STREQ (info.vendor, "Zarrow");
        EXPECT_STREQ (info.version, "1.3.0");
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
       #if JUCE_MAJOR_VERSION >= 8
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
       #endif
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.classFlags, 0u);

        const auto words = wordsOf (info.cid);
        for (size_t w = 0; w < 4; ++w)
            EXPECT_EQ (words[w], expected.id[w]) << "word " << w << " is 0x" << juce::String::toHexString ((int) words[w]);

        // The older interface reports the same class under the same ID.
        Steinberg::PClassInfo plain {};
        ASSERT_EQ (module.factory->getClassInfo (i, &plain), Steinberg::kResultOk);
        EXPECT_EQ (std::memcmp (plain.cid, info.cid, sizeof (Steinberg::TUID)), 0);
        EXPECT_STREQ (plain.name, "Velvane");
    }

    factory2->release();
}

TEST (Vst3Factory, AudioComponentHasOneStereoBusEachWayAndNoEventBus)
{
    Vst3Module module;
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PClassInfo info {};
    ASSERT_EQ (module.factory->getClassInfo (0, &info), Steinberg::kResultOk);
    ASSERT_STREQ (info.category, "Audio Module Class");

    Steinberg::Vst::IComponent* component = nullptr;
    ASSERT_EQ (module.factory->createInstance (info.cid, Steinberg::Vst::IComponent_iid, reinterpret_cast<void**> (&component)),
               Steinberg::kResultOk);
    ASSERT_NE (component, nullptr);

    // The wrapper accepts no host context; a host would pass its IHostApplication here.
    ASSERT_EQ (component->initialize (nullptr), Steinberg::kResultOk);

    using namespace Steinberg::Vst;
    EXPECT_EQ (component->getBusCount (kEvent, kInput), 0);
    EXPECT_EQ (component->getBusCount (kEvent, kOutput), 0);
    EXPECT_EQ (component->getBusCount (kAudio, kInput), 1);
    EXPECT_EQ (component->getBusCount (kAudio, kOutput), 1);

    for (const auto direction : { kInput, kOutput })
    {
        BusInfo bus {};
        ASSERT_EQ (component->getBusInfo (kAudio, direction, 0, bus), Steinberg::kResultOk);
        EXPECT_EQ (bus.channelCount, 2);
        EXPECT_EQ (bus.busType, kMain);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (bus.name))),
                   direction == kInput ? "Input" : "Output");
    }

    // The controller that the host should pair with this component is the factory's second class.
    Steinberg::TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), Steinberg::kResultOk);
    EXPECT_EQ (wordsOf (controllerId), expectedClasses[1].id);

    EXPECT_EQ (component->terminate(), Steinberg::kResultOk);
    component->release();
}
