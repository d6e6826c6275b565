/*
 * Checks that the editor's painting reproduces the embedded skin, and that the sliders' thumbs sit
 * on the skin's discs. paintSkin calls the editor's own paint into an image filled beforehand with
 * a marker colour, so any pixel the paint leaves alone still holds that colour.
 * createComponentSnapshot also draws the child sliders, which is why the thumb and background
 * tests use it instead. thumbOf recomputes where LookAndFeel_V4 draws a rotary thumb so that its
 * pixel can be sampled. countDifferingPixels compares two images over one area within a
 * per-channel tolerance.
 */
#include "tests/support/EditorHelpers.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

using namespace EditorHelpers;

namespace
{
    // Filled into every target before painting; a pixel that still has this colour afterwards was
    // not written by the paint.
    const juce::Colour untouched { 0xffff00ff };

    // The skin alone, as the editor paints it into a target of the editor's size.
    juce::Image paintSkin (OrvekAudioProcessorEditor& editor, juce::Rectangle<int> clip)
    {
        // The target is as large as the editor whatever the clip, so a clipped paint lines up
        // pixel for pixel with a full one.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        image.clear (image.getBounds(), untouched);

        juce::Graphics g (image);
        // Limits where the paint may write, as a partial repaint of the window would.
        g.reduceClipRegion (clip);
        // Only the editor's own drawing lands here; the child sliders are not painted.
        editor.paint (g);
        return image;
    }

    juce::Image paintSkin (OrvekAudioProcessorEditor& editor)
    {
        return paintSkin (editor, editor.getLocalBounds());
    }

    // Where LookAndFeel_V4 puts a rotary slider's thumb: on an arc inside the knob area
    // below the value box, at the angle of the slider's value.
    struct Thumb
    {
        juce::Point<float> centre;
        float radius;
    };

    // For a 150 by 170 slider with a 20-pixel box, the knob area is 130 by 130, so the radius is
    // 65, the line width min (8, 32.5) = 8 and the arc radius 61.
    Thumb thumbOf (juce::Slider& slider)
    {
        const auto knobArea = slider.getBounds().toFloat().withTrimmedTop ((float) slider.getTextBoxHeight()).reduced (10.0f);
        const auto radius = juce::jmin (knobArea.getWidth(), knobArea.getHeight()) / 2.0f;
        const auto lineWidth = juce::jmin (8.0f, radius * 0.5f);
        const auto arcRadius = radius - lineWidth * 0.5f;
        const auto rotary = slider.getRotaryParameters();
        // The angle runs clockwise from twelve o'clock, so x uses sin and y uses -cos because
        // screen y grows downwards.
        const auto angle = rotary.startAngleRadians
                           + (float) slider.valueToProportionOfLength (slider.getValue())
                               * (rotary.endAngleRadians - rotary.startAngleRadians);

        // The returned radius is the line width, which the test adds to the centre's distance from
        // the disc's centre.
        return { knobArea.getCentre() + juce::Point<float> (arcRadius * std::sin (angle), -arcRadius * std::cos (angle)),
                 lineWidth };
    }

    // The area must lie inside both images; every pixel whose colours fail coloursMatch at the
    // given tolerance counts once.
    int countDifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
    {
        int differing = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    ++differing;

        return differing;
    }
}

TEST (EditorRendering, DiscsShowTheirColoursWithTheWhiteThumbOnTopOfThem)
{
    OpenEditor open;

    // Default values first, then every knob at the same point of its travel.
    for (auto position : { -1.0f, 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
    {
        // A position of -1 leaves every parameter at its default for the first pass.
        SCOPED_TRACE ("knob position " + juce::String (position));

        if (position >= 0.0f)
            for (const auto& control : controls)
                open.parameter (*control.parameterId).setValueNotifyingHost (position);

        // A snapshot rather than paintSkin, because the thumbs are drawn by the child sliders.
        const auto picture = open.editor.createComponentSnapshot (open.editor.getLocalBounds());
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (800, 400));

        for (const auto& control : controls)
        {
            SCOPED_TRACE (*control.parameterId);
            const auto discRadius = (float) control.discDiameter / 2.0f;

            EXPECT_TRUE (coloursMatch (picture.getPixelAt (control.discCentre.x, control.discCentre.y),
                                       control.discColour, 2));

            // The whole thumb lies on the disc, and is white where it lies.
            const auto thumb = thumbOf (open.slider (control));
            // If the distance between the centres plus the thumb's radius stays within the disc's
            // radius, the whole thumb circle lies on the disc.
            EXPECT_LE (thumb.centre.getDistanceFrom (control.discCentre.toFloat()) + thumb.radius, discRadius);

            // Truncating the float centre picks the pixel that contains it.
            const auto thumbPixel = picture.getPixelAt ((int) thumb.centre.x, (int) thumb.centre.y);
            EXPECT_TRUE (coloursMatch (thumbPixel, juce::Colours::white, 6));
        }
    }
}

TEST (EditorRendering, BackgroundIsDarkBlue)
{
    OpenEditor open;
    const auto picture = open.editor.createComponentSnapshot (open.editor.getLocalBounds());

    // Corners, edges and the gaps beside and between the discs.
    for (auto point : { juce::Point<int> (20, 380), juce::Point<int> (780, 20), juce::Point<int> (400, 395),
                        juce::Point<int> (0, 0), juce::Point<int> (799, 399), juce::Point<int> (400, 275),
                        juce::Point<int> (60, 200), juce::Point<int> (740, 200) })
    {
        SCOPED_TRACE (point.toString());
        EXPECT_TRUE (isBackground (picture.getPixelAt (point.x, point.y)));
    }
}

TEST (EditorRendering, PaintCoversEveryPixelOpaquely)
{
    OpenEditor open;
    const auto picture = paintSkin (open.editor);
    int notOpaque = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getAlpha() != 255)
                ++notOpaque;

    EXPECT_EQ (notOpaque, 0);
}

// Clips include a one-pixel column, odd sizes, and one that ends exactly on the right and bottom
// edges (601 + 199 = 800, 333 + 67 = 400).
TEST (EditorRendering, APartialPaintStillMapsTheWholeSkin)
{
    OpenEditor open;
    const auto full = paintSkin (open.editor);

    for (auto clip : { juce::Rectangle<int> (300, 150, 200, 120), juce::Rectangle<int> (157, 291, 83, 47),
                       juce::Rectangle<int> (0, 0, 1, 400), juce::Rectangle<int> (601, 333, 199, 67) })
    {
        SCOPED_TRACE (clip.toString());
        const auto partial = paintSkin (open.editor, clip);

        // JUCE's resampler may round the clip's last column one step differently.
        EXPECT_EQ (countDifferingPixels (partial, full, clip, 1), 0);

        int changedOutside = 0;

        for (int y = 0; y < partial.getHeight(); ++y)
            for (int x = 0; x < partial.getWidth(); ++x)
                if (! clip.contains (x, y) && partial.getPixelAt (x, y) != untouched)
                    ++changedOutside;

        EXPECT_EQ (changedOutside, 0);
    }
}

TEST (EditorRendering, OtherTargetSizesReceiveTheWholeSkinStretched)
{
    OpenEditor open;

    for (auto size : { juce::Point<int> (400, 200), juce::Point<int> (1600, 800), juce::Point<int> (1600, 400),
                       juce::Point<int> (800, 800) })
    {
        SCOPED_TRACE (size.toString());
        // paintSkin sizes its target from the editor's new size, so the skin has to stretch to
        // fill it.
        open.editor.setSize (size.x, size.y);
        const auto picture = paintSkin (open.editor);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (size.x, size.y));

        // The scales can differ per axis: a centre at (160, 180) lands at (80, 90) in 400 by 200
        // and at (320, 180) in 1600 by 400.
        const auto scaleX = (float) size.x / 800.0f;
        const auto scaleY = (float) size.y / 400.0f;

        for (const auto& control : controls)
        {
            SCOPED_TRACE (*control.parameterId);
            const auto x = juce::roundToInt ((float) control.discCentre.x * scaleX);
            const auto y = juce::roundToInt ((float) control.discCentre.y * scaleY);
            EXPECT_TRUE (coloursMatch (picture.getPixelAt (x, y), control.discColour, 2));
        }

        for (auto corner : { juce::Point<int> (0, 0), juce::Point<int> (size.x - 1, 0),
                             juce::Point<int> (0, size.y - 1), juce::Point<int> (size.x - 1, size.y - 1) })
        {
            SCOPED_TRACE (corner.toString());
            EXPECT_TRUE (isBackground (picture.getPixelAt (corner.x, corner.y)));
        }
    }
}

TEST (EditorRendering, AtTwiceTheEditorSizeEverySkinPixelLandsOnOneTargetPixel)
{
    const auto skin = juce::ImageCache::getFromMemory (BinaryData::Velvane_Skin_png, BinaryData::Velvane_Skin_pngSize);
    ASSERT_TRUE (skin.isValid());

    OpenEditor open;
    // At 1600 by 800 the target has exactly the skin's pixel count, so tolerance 0 demands an
    // exact copy.
    open.editor.setSize (1600, 800);
    const auto picture = paintSkin (open.editor);

    EXPECT_EQ (countDifferingPixels (picture, skin, skin.getBounds(), 0), 0);
}
