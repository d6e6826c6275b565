#pragma once

#include "processor/OrvekAudioProcessor.h"
#include "tests/support/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

// Shared by the state block tests: building raw blocks, setting and reading the seven
// parameters by ID, and checking them.
namespace StateHelpers
{
    // The parameter IDs in the order a fresh block lists them.
    inline const std::array<const char*, 7> idsInBlockOrder { "color", "drive", "input", "mix",
                                                              "output", "oversample", "texture" };

    using Values = std::array<float, 7>;

    inline size_t indexOf (const char* id)
    {
        for (size_t i = 0; i < idsInBlockOrder.size(); ++i)
            if (juce::String (idsInBlockOrder[i]) == id)
                return i;

        ADD_FAILURE() << "unknown parameter " << id;
        return 0;
    }

    // Known non-default values, every one off its default and inside its range.
    inline Values knownValues()
    {
        //       color  drive  input   mix    output oversample texture
        return { 2.0f,  7.5f,  -6.25f, 40.0f, 3.5f,  1.0f,      80.0f };
    }

    inline Values defaultValues()
    {
        return { 0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 50.0f };
    }

    inline Values with (Values values, std::initializer_list<std::pair<const char*, float>> changes)
    {
        for (const auto& change : changes)
            values[indexOf (change.first)] = change.second;

        return values;
    }

    inline juce::RangedAudioParameter& parameter (OrvekAudioProcessor& processor, const char* id)
    {
        auto* p = ParameterHelpers::findParameter (processor, id);

        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);

        return *p;
    }

    inline void setPlain (OrvekAudioProcessor& processor, const char* id, float value)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    inline void setAll (OrvekAudioProcessor& processor, const Values& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            setPlain (processor, idsInBlockOrder[i], values[i]);
    }

    inline Values plainValues (OrvekAudioProcessor& processor)
    {
        Values values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = ParameterHelpers::plainValue (processor, idsInBlockOrder[i]);

        return values;
    }

    inline void expectValues (OrvekAudioProcessor& processor, const Values& expected)
    {
        const auto actual = plainValues (processor);

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1.0e-4f) << "parameter " << idsInBlockOrder[i];
    }

    // Empty when every parameter is finite and inside its range, else what is wrong.
    inline std::string checkFiniteAndInRange (OrvekAudioProcessor& processor)
    {
        std::string problems;

        for (const auto* id : idsInBlockOrder)
        {
            const auto& range = parameter (processor, id).getNormalisableRange();
            const auto value = ParameterHelpers::plainValue (processor, id);

            if (! std::isfinite (value) || value < range.start || value > range.end)
                problems += std::string (id) + "=" + std::to_string (value) + " ";
        }

        return problems;
    }

    inline void appendLittleEndian (std::string& bytes, std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((char) ((value >> shift) & 0xff));
    }

    constexpr std::uint32_t magic = 0x21324356;

    // A block around the given text: header with the given magic and length field, the
    // text, then a terminating zero unless told otherwise.
    inline std::string makeBlock (const std::string& text, std::uint32_t lengthField,
                                  std::uint32_t magicField = magic, bool terminate = true)
    {
        std::string bytes;
        appendLittleEndian (bytes, magicField);
        appendLittleEndian (bytes, lengthField);
        bytes += text;

        if (terminate)
            bytes.push_back ('\0');

        return bytes;
    }

    inline std::string makeBlock (const std::string& text)
    {
        return makeBlock (text, (std::uint32_t) text.size());
    }

    inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    inline std::string paramElement (const char* id, const std::string& value)
    {
        return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
    }

    // A complete block text holding all seven values.
    inline std::string fullText (const Values& values)
    {
        std::string text = declaration + "<PARAMETERS>";

        for (size_t i = 0; i < values.size(); ++i)
            text += paramElement (idsInBlockOrder[i], juce::String (values[i], 4).toStdString());

        return text + "</PARAMETERS>";
    }

    inline void restore (OrvekAudioProcessor& processor, const std::string& block)
    {
        processor.setStateInformation (block.empty() ? nullptr : block.data(), (int) block.size());
    }

    inline std::string save (OrvekAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    // The XML of a saved block, parsed back (the block's own header is checked elsewhere).
    inline std::unique_ptr<juce::XmlElement> savedXml (OrvekAudioProcessor& processor)
    {
        const auto block = save (processor);

        if (block.size() <= 9)
            return {};

        return juce::parseXML (juce::String::fromUTF8 (block.data() + 8, (int) block.size() - 9));
    }
}
