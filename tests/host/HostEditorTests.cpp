// The plug-in window as a host opens it: the hosted instance offers an editor, the view
// comes up at 800 x 400 in its own X window, and closing it before the instance leaves the
// instance working. Needs a display (xvfb-run).
#include "tests/support/HostedPlugin.h"
#include "tests/support/X11Session.h"

#include <cmath>

namespace
{
    // Processes one loud block and says whether it came back shaped and finite.
    bool processesABlock (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.9f * std::sin (0.05f * (float) i));

        const juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
        instance.releaseResources();

        auto changed = false;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

                changed = changed || std::abs (buffer.getSample (channel, i) - input.getSample (channel, i)) > 1.0e-3f;
            }
        }

        return changed;
    }
}

TEST (HostEditor, OpensAt800By400InItsOwnWindowAndClosesCleanly)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // Opened and closed twice, as a user does with the plug-in window.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 400);

        // On the desktop the view is attached and draws into its own embedded window; its
        // size must stay fixed.
        editor->addToDesktop (0);
        editor->setVisible (true);
        HostedPlugin::runMessageLoop();

        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 400);

        // Inside the host's window: its embedding window and, in that, the plug-in's own
        // 800 x 400 window, made by the plug-in's own connection to the display.
        const auto hostWindow = (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
        EXPECT_EQ (X11Session::countDescendantsOfSize (hostWindow, 800, 400), 2);

        editor.reset();
        HostedPlugin::runMessageLoop (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    EXPECT_TRUE (processesABlock (*instance));
}

TEST (HostEditor, HostAutomationWhileTheWindowIsOpenReachesThePlugin)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    HostedPlugin::runMessageLoop (100);

    // Automation from the host while the window is open reaches the plug-in and its text.
    HostedPlugin::setNormalised (*instance, HostedPlugin::color, 1.0f);
    HostedPlugin::runMessageLoop (100);
    EXPECT_EQ (HostedPlugin::getParameter (*instance, HostedPlugin::color).getCurrentValueAsText(), "O");

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    auto reopened = HostedPlugin::createInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (HostedPlugin::getParameter (*reopened, HostedPlugin::color).getCurrentValueAsText(), "O");

    // Closing the editor before the instance goes, as hosts must.
    editor.reset();
    EXPECT_TRUE (processesABlock (*instance));
}
