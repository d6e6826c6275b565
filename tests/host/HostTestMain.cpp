#include "tests/support/X11Session.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Before JUCE connects: the editor tests put windows on the display.
    X11Session::prepareDisplay();

    // The test thread is JUCE's message thread, as the host's UI thread is for a plug-in.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
