#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading a saved state safely: a damaged or hostile block must never hang, crash or
// poison the plug-in, and a restore must keep what the block does not mention.
namespace StateBlock
{
    // Element nesting allowed in a block; ours is two levels deep.
    constexpr int maximumNesting = 64;

    // The XML of a state block written by AudioProcessor::copyXmlToBinary, or null when
    // the header is unusable, the text is not well-formed, or the text holds constructs
    // that the XML parser cannot take safely (processing instructions after the leading
    // declaration, DOCTYPE or entity declarations, nesting deeper than the limit, and
    // anything that would make the parser see other markup than the check does: malformed
    // UTF-8, a '<' inside a tag, a '&' that does not start a complete reference).
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

    // True when the text holds none of the constructs that readXml refuses.
    bool isSafeToParse (const char* text, size_t numBytes) noexcept;

    // Prepares a restored tree for replaceState: a parameter that the tree does not name
    // gets an element holding its current value (appended in ID order), and a "value"
    // that reads as not-a-number is replaced by the parameter's current value.
    void keepUnnamedParameters (juce::ValueTree& restored, juce::AudioProcessorValueTreeState& parameters);
}
