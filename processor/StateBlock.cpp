#include "processor/StateBlock.h"

#include <cmath>
#include <cstring>

namespace
{
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    constexpr juce::uint32 xmlStateMagic = 0x21324356;

    bool startsWith (const char* text, const char* end, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - text) >= length && std::memcmp (text, prefix, length) == 0;
    }

    // The position just after the terminator, or end when it never comes.
    const char* skipPast (const char* text, const char* end, const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);

        for (; text + length <= end; ++text)
            if (std::memcmp (text, terminator, length) == 0)
                return text + length;

        return end;
    }

    bool isNameCharacter (char c) noexcept
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // True for a complete reference at text ('&'): a name, or a decimal or hexadecimal
    // character number, then ';'. The parser takes anything else up to the next ';' as a
    // name, stepping over markup on the way (and reads a name that starts with '<' as
    // markup); a decimal number swallows up to twelve characters of any kind.
    bool isCompleteReference (const char* text, const char* end) noexcept
    {
        ++text;

        if (text < end && *text == '#')
        {
            ++text;
            const auto hex = text < end && (*text == 'x' || *text == 'X');

            if (hex)
                ++text;

            const auto* digits = text;

            while (text < end && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *text) >= 0
                                      : juce::CharacterFunctions::isDigit (*text)))
                ++text;

            if (text == digits || text - digits > (hex ? 8 : 12))
                return false;
        }
        else
        {
            const auto* name = text;

            while (text < end && isNameCharacter (*text))
                ++text;

            if (text == name)
                return false;
        }

        return text < end && *text == ';';
    }

    // Scans an opening tag from its '<' to its '>', stepping over quoted attribute values.
    // Returns null when the tag holds a '<' or an incomplete reference: the parser leaves a
    // tag at the first thing it cannot read as an attribute (a stray quote, for one) and
    // reads on as content, so no quote may hide markup from this scan.
    const char* skipTag (const char* text, const char* end, bool& selfClosing) noexcept
    {
        char quote = 0;
        char previous = 0;

        for (++text; text < end; ++text)
        {
            const auto c = *text;

            if (c == '<' || (c == '&' && ! isCompleteReference (text, end)))
                return nullptr;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = previous == '/';
                return text + 1;
            }

            if (! juce::CharacterFunctions::isWhitespace (c))
                previous = c;
        }

        selfClosing = true;
        return end;
    }

    // The parser steps over a multi-byte sequence by its lead byte alone, so in malformed
    // UTF-8 it would skip bytes that the scan reads, or run past the end of the text.
    bool isWellFormedUtf8 (const char* text, const char* end) noexcept
    {
        while (text < end)
        {
            const auto lead = (unsigned char) *text++;

            if (lead < 0x80)
                continue;

            const auto extra = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : (lead >= 0xc0 ? 1 : 0));

            if (extra == 0 || lead > 0xf4 || end - text < extra)
                return false;

            for (auto i = 0; i < extra; ++i)
                if (((unsigned char) *text++ & 0xc0) != 0x80)
                    return false;
        }

        return true;
    }
}

namespace StateBlock
{
    bool isSafeToParse (const char* text, size_t numBytes) noexcept
    {
        const auto* end = text + numBytes;
        bool atStart = true;
        int depth = 0;

        if (! isWellFormedUtf8 (text, end))
            return false;

        while (text < end)
        {
            const auto c = *text;

            if (c != '<')
            {
                if (c == '&' && ! isCompleteReference (text, end))
                    return false;

                if (! juce::CharacterFunctions::isWhitespace (c))
                    atStart = false;

                ++text;
                continue;
            }

            if (startsWith (text, end, "<?"))
            {
                // Only the XML declaration, and only as the first thing in the text.
                if (! (atStart && startsWith (text, end, "<?xml")))
                    return false;

                text = skipPast (text, end, "?>");
            }
            else if (startsWith (text, end, "<!--"))
            {
                // As the parser does: the end is looked for after the opening, so "<!-->" opens.
                text = skipPast (text + 4, end, "-->");
            }
            else if (startsWith (text, end, "<![CDATA["))
            {
                text = skipPast (text, end, "]]>");
            }
            else if (startsWith (text, end, "<!"))
            {
                return false; // DOCTYPE, ENTITY and other declarations
            }
            else if (startsWith (text, end, "</"))
            {
                --depth;
                text = skipPast (text, end, ">");
            }
            else
            {
                bool selfClosing = false;
                text = skipTag (text, end, selfClosing);

                if (text == nullptr)
                    return false;

                if (! selfClosing && ++depth > maximumNesting)
                    return false;
            }

            atStart = false;
        }

        return true;
    }

    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlStateMagic)
            return {};

        const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (declaredLength <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        auto length = (size_t) juce::jmin (declaredLength, sizeInBytes - 8);

        // The text ends at the first zero byte.
        if (const auto* terminator = static_cast<const char*> (std::memchr (text, 0, length)))
            length = (size_t) (terminator - text);

        if (! isSafeToParse (text, length))
            return {};

        // Decode from a zero-terminated copy: a multi-byte sequence cut off at the end of
        // the block must not make the decoder read past it.
        juce::MemoryBlock terminated (length + 1, true);
        terminated.copyFrom (text, 0, length);

        return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (terminated.getData()), (int) length));
    }

    void keepUnnamedParameters (juce::ValueTree& restored, juce::AudioProcessorValueTreeState& parameters)
    {
        const auto currentValue = [&parameters] (const juce::String& id)
        {
            return parameters.getRawParameterValue (id)->load();
        };

        for (auto child : restored)
        {
            const auto id = child.getProperty (idProperty).toString();

            if (parameters.getParameter (id) != nullptr
                && child.hasProperty (valueProperty)
                && std::isnan ((float) child.getProperty (valueProperty)))
            {
                child.setProperty (valueProperty, currentValue (id), nullptr);
            }
        }

        // The parameter tree lists its own elements in ID order; keep that for the additions.
        juce::StringArray ids;

        for (auto* parameter : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ids.add (ranged->getParameterID());

        ids.sort (false);

        for (const auto& id : ids)
        {
            if (! restored.getChildWithProperty (idProperty, id).isValid())
            {
                juce::ValueTree element ("PARAM");
                element.setProperty (idProperty, id, nullptr);
                element.setProperty (valueProperty, currentValue (id), nullptr);
                restored.appendChild (element, nullptr);
            }
        }
    }
}
