/*
 * Tests the editor's layout, the text in the sliders' value boxes, mouse gestures, parameter
 * changes made from another thread, and the slider colours that editors share.
 * expectLayoutOfControlTable holds every slider against the control table. mouseEvent builds
 * left-button events that are handed straight to a slider's handlers, with no window needed.
 * GestureCounter listens on one parameter and counts gesture starts, gesture ends and value
 * changes. typeIntoValueBox commits text through the box's own editor. dispatchMessagesUntil runs
 * the message loop until a condition holds, so work posted to the message thread can be observed.
 */
#include "tests/support/EditorHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace EditorHelpers;

namespace
{
    // Each slider must have the table's bounds, have the editor itself as parent, and be visible.
    void expectLayoutOfControlTable (OpenEditor& open)
    {
        for (const auto& control : controls)
        {
            SCOPED_TRACE (*control.parameterId);
            auto& slider = open.slider (control);

            EXPECT_EQ (slider.getBounds(), control.bounds);
            EXPECT_EQ (slider.getParentComponent(), &open.editor);
            EXPECT_TRUE (slider.isVisible());
        }
    }

    // Both component pointers are the slider, so positions are in its local coordinates;
    // downPosition and downTime let a drag measure its distance from the press.
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                                 juce::Time downTime, int numberOfClicks, bool wasDragged)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time::getCurrentTime(),
                 downPosition, downTime, numberOfClicks, wasDragged };
    }

    // Attached only around the action under test, so earlier parameter changes are not counted.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override                { ++valueChanges; }
        // The flag picks which counter is incremented, so a gesture that starts and ends leaves
        // one in each.
        void parameterGestureChanged (int, bool gestureIsStarting) override { ++(gestureIsStarting ? begins : ends); }

        int begins = 0, ends = 0, valueChanges = 0;
    };

    // Types into a slider's value box as a user does: open the box's editor, replace the
    // text, and leave the box.
    void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
    {
        // An ASSERT inside a void helper returns only from the helper; the calling test goes on,
        // and its later checks fail instead.
        auto* box = findValueBox (slider);
        ASSERT_NE (box, nullptr);

        box->showEditor();
        auto* textEditor = box->getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);

        // Passing true sends the change notification, as real typing would.
        textEditor->setText (text, true);
        // Passing false keeps the typed text, so the label commits it to the slider rather than
        // throwing it away.
        box->hideEditor (false);
    }

    // At most 200 rounds of 10 ms each, about two seconds; the condition is checked once more at
    // the end, so a change made in the last round still counts.
    bool dispatchMessagesUntil (const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 200 && ! condition(); ++attempt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return condition();
    }
}

TEST (EditorLayout, IsEightHundredByFourHundredWithTheSlidersOfTheControlTable)
{
    OpenEditor open;
    EXPECT_EQ (open.editor.getWidth(), 800);
    EXPECT_EQ (open.editor.getHeight(), 400);
    EXPECT_FALSE (open.editor.isResizable());
    // Exactly seven children, so nothing sits in the editor besides the sliders that the layout
    // check covers.
    EXPECT_EQ (open.editor.getNumChildComponents(), 7);

    expectLayoutOfControlTable (open);
}

TEST (EditorLayout, SliderBoundsDoNotDependOnTheEditorSize)
{
    OpenEditor open;

    for (auto size : { juce::Point<int> (1000, 600), juce::Point<int> (400, 200), juce::Point<int> (800, 400) })
    {
        SCOPED_TRACE (size.toString());
        open.editor.setSize (size.x, size.y);
        // Calling resized directly runs the layout again even when setSize sees no change in size.
        open.editor.resized();
        expectLayoutOfControlTable (open);
    }
}

TEST (EditorLayout, EverySliderIsARotaryKnobWithAnEditableBoxCentredAboveIt)
{
    OpenEditor open;

    for (const auto& control : controls)
    {
        SCOPED_TRACE (*control.parameterId);
        auto& slider = open.slider (control);

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxAbove);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 80);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);
        EXPECT_EQ (slider.getTextValueSuffix(), control.suffix);

        auto* box = findValueBox (slider);
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->isVisible());
        EXPECT_TRUE (box->isEditable());
        // The box is centred over the knob: a 150-wide slider puts it at x = (150 - 80) / 2 = 35.
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> ((control.bounds.getWidth() - 80) / 2, 0, 80, 20));
    }
}

TEST (EditorValueTexts, BoxesShowTheParameterTextWithTheSuffix)
{
    struct Case
    {
        const char* parameterId;
        float value;
        const char* shown;
    };

    // Zero appears without decimals, and -0.004 becomes "0 dB" rather than a negative zero; color
    // and oversample show choice names with no suffix.
    const Case cases[] {
        { "input",      12.346f, "12.35 dB" },
        { "input",      -0.004f, "0 dB" },
        { "drive",      0.0f,    "0 dB" },
        { "drive",      24.0f,   "24.00 dB" },
        { "texture",    50.0f,   "50.00 %" },
        { "color",      0.0f,    "N" },
        { "color",      1.0f,    "R" },
        { "color",      3.0f,    "O" },
        { "oversample", 0.0f,    "OFF" },
        { "oversample", 2.0f,    "4x" },
        { "oversample", 4.0f,    "16x" },
        { "mix",        100.0f,  "100.00 %" },
        { "mix",        0.5f,    "0.50 %" },
        { "output",     -24.0f,  "-24.00 dB" },
    };

    OpenEditor open;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " at " + juce::String (c.value));
        auto& slider = open.slider (c.parameterId);

        // Checks the slider's conversion on its own, before the parameter is moved and the box is
        // checked.
        EXPECT_EQ (slider.getTextFromValue (c.value), c.shown);

        open.setParameter (c.parameterId, c.value);
        auto* box = findValueBox (slider);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), c.shown);
    }
}

TEST (EditorValueTexts, TypedTextSetsTheSameValueWithOrWithoutItsSuffix)
{
    struct Case
    {
        const char* parameterId;
        const char* withSuffix;
        const char* bare;
        float expected;
    };

    // Some texts begin with a space or leave the suffix out; both forms must parse to the same
    // value.
    const Case cases[] {
        { "input",      "6.5 dB",   "6.5",    6.5f },
        { "drive",      " 14 dB",   "14",     14.0f },
        { "texture",    "70 %",     "70",     70.0f },
        { "color",      "S",        " S",     2.0f },
        { "oversample", "16x",      " 16x",   4.0f },
        { "mix",        "80.25 %",  " 80.25", 80.25f },
        { "output",     "-3 dB",    "-3",     -3.0f },
    };

    for (const auto& c : cases)
    {
        for (auto* typed : { c.withSuffix, c.bare })
        {
            SCOPED_TRACE (juce::String (c.parameterId) + " typed as \"" + typed + "\"");
            // A fresh editor for each typed text, so an earlier entry cannot already have set the
            // value.
            OpenEditor open;
            auto& slider = open.slider (c.parameterId);
            auto& parameter = open.parameter (c.parameterId);

            typeIntoValueBox (slider, typed);

            // convertFrom0to1 turns the normalised parameter value into the parameter's own range,
            // the one the slider shows.
            EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), c.expected, 1.0e-4f);
            EXPECT_NEAR (slider.getValue(), c.expected, 1.0e-4);
        }
    }
}

TEST (EditorInteraction, DoubleClickRestoresTheDefault)
{
    OpenEditor open;

    for (const auto& control : controls)
    {
        SCOPED_TRACE (*control.parameterId);
        auto& slider = open.slider (control);
        auto& parameter = open.parameter (*control.parameterId);
        const auto defaultValue = parameter.getDefaultValue();

        EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), parameter.convertFrom0to1 (defaultValue), 1.0e-4);

        // Away from the default first, so that the double-click has something to undo.
        parameter.setValueNotifyingHost (defaultValue < 0.5f ? 1.0f : 0.0f);
        ASSERT_NE (parameter.getValue(), defaultValue);

        GestureCounter counter;
        parameter.addListener (&counter);
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        // The handler is called directly with a two-click event at the slider's centre.
        slider.mouseDoubleClick (mouseEvent (slider, centre, centre, juce::Time::getCurrentTime(), 2, false));
        parameter.removeListener (&counter);

        EXPECT_FLOAT_EQ (parameter.getValue(), defaultValue);
        EXPECT_NEAR (slider.getValue(), parameter.convertFrom0to1 (defaultValue), 1.0e-4);
        // The reset must be wrapped in exactly one host gesture.
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
    }
}

TEST (EditorInteraction, OneDragIsOneGestureThatMovesTheParameter)
{
    for (auto* parameterId : { "drive", "texture", "output" })
    {
        SCOPED_TRACE (parameterId);
        // A fresh editor per parameter, so each drag starts from that parameter's default.
        OpenEditor open;
        auto& slider = open.slider (parameterId);
        auto& parameter = open.parameter (parameterId);
        const auto before = parameter.getValue();

        GestureCounter counter;
        parameter.addListener (&counter);

        const auto start = slider.getLocalBounds().getCentre().toFloat();
        const auto downTime = juce::Time::getCurrentTime();
        // Pressing alone must open the gesture, before any movement.
        slider.mouseDown (mouseEvent (slider, start, start, downTime, 1, false));

        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 0);

        // Upwards turns the knob up.
        for (int step = 1; step <= 4; ++step)
        {
            const auto position = start.translated (0.0f, -10.0f * (float) step);
            // Every drag step keeps the original down position and time, so each one measures its
            // whole distance from the press.
            slider.mouseDrag (mouseEvent (slider, position, start, downTime, 1, true));
        }

        const auto end = start.translated (0.0f, -40.0f);
        slider.mouseUp (mouseEvent (slider, end, start, downTime, 1, true));
        parameter.removeListener (&counter);

        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
        EXPECT_GE (counter.valueChanges, 1);
        EXPECT_GT (parameter.getValue(), before);
        EXPECT_NEAR (slider.getValue(), parameter.convertFrom0to1 (parameter.getValue()), 1.0e-4);
    }
}

TEST (EditorInteraction, AParameterChangeFromAnotherThreadMovesTheSliderOnTheMessageThread)
{
    OpenEditor open;

    for (const auto& control : controls)
    {
        SCOPED_TRACE (*control.parameterId);
        auto& slider = open.slider (control);
        auto& parameter = open.parameter (*control.parameterId);
        const auto before = slider.getValue();
        // Picks the normalised end farther from the current value, so the change is always
        // visible.
        const auto target = parameter.getValue() > 0.5f ? 0.0f : 1.0f;

        std::thread automation ([&parameter, target] { parameter.setValueNotifyingHost (target); });
        // Joining guarantees the set has returned before the slider is checked.
        automation.join();

        // The attachment posts the change to the message thread, which has not run yet.
        EXPECT_EQ (slider.getValue(), before);

        const auto expected = (double) parameter.convertFrom0to1 (target);
        // Passes once the slider reaches the target within 1e-4, after the posted update has run
        // on the message thread.
        EXPECT_TRUE (dispatchMessagesUntil ([&] { return std::abs (slider.getValue() - expected) < 1.0e-4; }));
        // The value box must follow the slider, showing the same text as the slider's own
        // conversion.
        EXPECT_EQ (findValueBox (slider)->getText(), slider.getTextFromValue (expected));
    }
}

TEST (EditorColours, TwoOpenEditorsShowWhiteThumbsAndNoArcsAndOutliveEachOther)
{
    // On the heap so that it can be destroyed partway through while the second editor stays open.
    auto first = std::make_unique<OpenEditor>();
    OpenEditor second;

    const auto expectWhiteThumbsAndInvisibleArcs = [] (OpenEditor& open)
    {
        for (const auto& control : controls)
        {
            SCOPED_TRACE (*control.parameterId);
            auto& slider = open.slider (control);

            EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colour (0xffffffff));
            EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderOutlineColourId).getAlpha(), 0);
            EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId).getAlpha(), 0);
        }
    };

    expectWhiteThumbsAndInvisibleArcs (*first);
    expectWhiteThumbsAndInvisibleArcs (second);

    second.setParameter ("drive", 9.0f);
    // Taken before the first editor goes, then compared exactly with a snapshot taken afterwards.
    const auto pictureBefore = second.editor.createComponentSnapshot (second.editor.getLocalBounds());

    first.reset();

    expectWhiteThumbsAndInvisibleArcs (second);
    expectLayoutOfControlTable (second);
    EXPECT_NEAR (second.slider ("drive").getValue(), 9.0, 1.0e-4);

    const auto pictureAfter = second.editor.createComponentSnapshot (second.editor.getLocalBounds());
    ASSERT_EQ (pictureAfter.getBounds(), pictureBefore.getBounds());

    int differingPixels = 0;

    for (int y = 0; y < pictureBefore.getHeight(); ++y)
        for (int x = 0; x < pictureBefore.getWidth(); ++x)
            if (pictureBefore.getPixelAt (x, y) != pictureAfter.getPixelAt (x, y))
                ++differingPixels;

    EXPECT_EQ (differingPixels, 0);

    // Still bound to its own parameters.
    second.setParameter ("drive", 3.0f);
    EXPECT_NEAR (second.slider ("drive").getValue(), 3.0, 1.0e-4);

    // The colours live on the look-and-feel that every editor of the plug-in shares, not
    // on one editor, so they stay when the editor that set them goes.
    auto& shared = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (&second.editor.getLookAndFeel(), &shared);
    EXPECT_EQ (shared.findColour (juce::Slider::thumbColourId), juce::Colour (0xffffffff));
    // Both arc colours are fully transparent, so only the thumb stands out against the skin.
    EXPECT_EQ (shared.findColour (juce::Slider::rotarySliderOutlineColourId), juce::Colour (0x00ffffff));
    EXPECT_EQ (shared.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0x00ffffff));
}
