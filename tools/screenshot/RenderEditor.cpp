// Renders Velvane's editor to PNG files, for the README and for checking the skin by eye.
//
// Usage: velvane_screenshot <output-dir>
// Writes editor-default.png (all parameters at their defaults) and editor-settings.png
// (a few settings away from them), each at 800 x 400 and at twice that size (@2x).

#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ParameterHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{
    // A plain value for each parameter, in the order of parameterIds.
    const float nonDefaultSettings[] {
        6.0f,   // input, dB
        14.0f,  // drive, dB
        70.0f,  // texture, %
        1.0f,   // color "R"
        2.0f,   // oversample "4x"
        80.0f,  // mix, %
        -3.0f,  // output, dB
    };

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (! stream.openedOk())
            return false;

        juce::PNGImageFormat png;
        return png.writeImageToStream (image, stream);
    }

    bool renderEditor (OrvekAudioProcessor& processor, const juce::File& directory, const juce::String& name)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        for (auto scale : { 1.0f, 2.0f })
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
            const auto file = directory.getChildFile (name + (scale > 1.0f ? "@2x.png" : ".png"));

            if (! writePng (image, file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return false;
            }

            std::cout << file.getFullPathName() << "\n";
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velvane_screenshot <output-dir>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    if (! directory.createDirectory())
    {
        std::cerr << "cannot create " << directory.getFullPathName() << "\n";
        return 1;
    }

    OrvekAudioProcessor processor;

    if (! renderEditor (processor, directory, "editor-default"))
        return 1;

    for (size_t i = 0; i < parameterIds.size(); ++i)
        ParameterHelpers::setParameter (processor, *parameterIds[i], nonDefaultSettings[i]);

    return renderEditor (processor, directory, "editor-settings") ? 0 : 1;
}
