/*
 * Checks how OrvekAudioProcessor writes and reads its state block. The tests cover the byte layout
 * of a saved block, a round trip, and damaged, partial or hostile blocks. They also check that
 * values that are not numbers never reach the engine's cached parameters, and they test the
 * pre-parse screen StateBlock::isSafeToParse. The helpers build texts in which an accepted restore
 * shows itself by moving "mix" to 25 while every other parameter keeps its known value. Where a
 * case supplies checkNextBlock, it inspects the XML saved after the restore, to show what the
 * restored tree carries into the next save.
 */
#include "tests/support/StateHelpers.h"
#include "processor/StateBlock.h"
#include "tests/support/ProcessorInternals.h"

#include <functional>

using namespace StateHelpers;

namespace
{
    // Wraps inside in depth "<N>" levels; for example, depth 2 with "x" gives "<N><N>x</N></N>".
    // Placed inside the PARAMETERS root, the total depth is depth + 1.
    std::string nested (int depth, const std::string& inside = {})
    {
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += "<N>";

        text += inside;

        for (int i = 0; i < depth; ++i)
            text += "</N>";

        return text;
    }

    // A root holding "mix" at 25 beside the given content: restores when the content is harmless.
    std::string mixBeside (const std::string& content)
    {
        return declaration + "<PARAMETERS>" + paramElement ("mix", "25") + content + "</PARAMETERS>";
    }

    // Collects the ids of the root's direct children in document order; a child without an id adds
    // an empty string.
    std::vector<juce::String> childIds (const juce::XmlElement& root)
    {
        std::vector<juce::String> ids;

        for (auto* child : root.getChildIterator())
            ids.push_back (child->getStringAttribute ("id"));

        return ids;
    }
}

TEST (StateBlock, RoundTripRestoresEveryParameter)
{
    OrvekAudioProcessor processor;
    const auto saved = knownValues();
    setAll (processor, saved);
    const auto block = save (processor);

    // These differ from the saved values, so any parameter the restore skipped would show.
    setAll (processor, { 3.0f, 20.0f, 12.0f, 5.0f, -18.0f, 4.0f, 10.0f });
    restore (processor, block);

    // A fresh save is also compared byte for byte with the block, so a restore followed by a save
    // reproduces it exactly.
    expectValues (processor, saved);
    EXPECT_EQ (save (processor), block);
}

// Reads the layout straight from the bytes: four fixed magic bytes, a little-endian 32-bit text
// length, the text, then one NUL. The length field is size - 9 because the 8 header bytes and the
// terminator are not counted.
TEST (StateBlock, FreshBlockHasTheWrittenLayout)
{
    OrvekAudioProcessor processor;

    // Whatever the destination held before is replaced.
    juce::MemoryBlock destination (5000, true);
    // The destination starts as 5000 zero bytes, so the exact size and header checks below show it
    // was replaced rather than appended to.
    processor.getStateInformation (destination);
    const std::string block (static_cast<const char*> (destination.getData()), destination.getSize());

    ASSERT_GT (block.size(), 9u);
    EXPECT_EQ ((unsigned char) block[0], 0x56);
    EXPECT_EQ ((unsigned char) block[1], 0x43);
    EXPECT_EQ ((unsigned char) block[2], 0x32);
    EXPECT_EQ ((unsigned char) block[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.data() + 4), (juce::uint32) block.size() - 9);
    EXPECT_EQ (block.back(), '\0');

    // The text lies between the 8-byte header and the final NUL.
    const auto text = block.substr (8, block.size() - 9);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos) << "written on one line";
    EXPECT_EQ (text.rfind (declaration + "<PARAMETERS><PARAM id=\"color\" value=\"", 0), 0u) << text;
    // 13 is the length of "</PARAMETERS>", so the text must end with the closing root tag.
    ASSERT_GE (text.size(), 13u);
    EXPECT_EQ (text.substr (text.size() - 13), "</PARAMETERS>");

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    ASSERT_EQ (xml->getNumChildElements(), 7);

    const auto defaults = defaultValues();

    // Each child must be a bare PARAM with exactly two attributes, id then value, in
    // idsInBlockOrder order and holding its default.
    for (int i = 0; i < 7; ++i)
    {
        const auto* child = xml->getChildElement (i);
        SCOPED_TRACE (idsInBlockOrder[(size_t) i]);
        EXPECT_EQ (child->getTagName(), "PARAM");
        ASSERT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getAttributeValue (0), idsInBlockOrder[(size_t) i]);
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), defaults[(size_t) i]);
        EXPECT_EQ (child->getNumChildElements(), 0);
    }
}

// Each case starts a new processor at the known values, restores one block and compares every
// parameter with expected: known where the block must be refused, restored where only mix moves to
// 25.
TEST (StateBlock, MalformedAndPartialBlocks)
{
    const auto known = knownValues();
    const auto restored = with (known, { { "mix", 25.0f } });
    const auto complete = mixBeside ({});

    struct Case
    {
        const char* name;
        std::string block;
        Values expected;
        // Optional; when set, it receives the XML of a save made after the restore.
        std::function<void (const juce::XmlElement& saved)> checkNextBlock;
    };

    // In "length field cutting a value short", the length ends just after the 2 of 25. That leaves
    // value="2 unterminated, so the text is not well-formed and is refused. A length larger than
    // the data still restores, and a smaller one drops the junk behind it.
    const Case cases[] {
        { "empty block", {}, known, {} },
        { "one byte", "V", known, {} },
        { "eight bytes: a header alone", makeBlock ({}, 0, magic, false), known, {} },
        { "eight bytes: a header that claims text", makeBlock ({}, 100, magic, false), known, {} },
        { "wrong magic", makeBlock (complete, (std::uint32_t) complete.size(), 0x21324357), known, {} },
        { "length field 0", makeBlock (complete, 0), known, {} },
        { "length field with its top bit set", makeBlock (complete, 0x80000000u | (std::uint32_t) complete.size()), known, {} },
        { "length field of all ones", makeBlock (complete, 0xffffffffu), known, {} },
        { "length field larger than the data", makeBlock (complete, (std::uint32_t) complete.size() + 1000), restored, {} },
        { "length field larger, no terminator", makeBlock (complete, (std::uint32_t) complete.size() + 1000, magic, false), restored, {} },
        { "length field smaller: the rest is ignored",
          makeBlock (complete + "<junk \"&<<", (std::uint32_t) complete.size()), restored, {} },
        { "length field cutting a value short", makeBlock (complete, (std::uint32_t) complete.find ("25\"") + 1), known, {} },
        { "text not well-formed", makeBlock (declaration + "<PARAMETERS><PARAM id=\"mix\" value=\"25\">"), known, {} },
        { "text that is no XML", makeBlock ("mix=25"), known, {} },
        { "root tag of another plug-in",
          makeBlock (declaration + "<OTHERSTATE>" + paramElement ("mix", "25") + "</OTHERSTATE>"), known, {} },
        { "root tag in other letter case",
          makeBlock (declaration + "<parameters>" + paramElement ("mix", "25") + "</parameters>"), restored,
          [] (const juce::XmlElement& saved) { EXPECT_EQ (saved.getTagName(), "parameters"); } },
        { "only mix", makeBlock (complete), restored,
          [] (const juce::XmlElement& saved)
          {
              // Parameters missing from the block are added after the ones it held, in
              // idsInBlockOrder order without mix.
              const std::vector<juce::String> order { "mix", "color", "drive", "input", "output", "oversample", "texture" };
              EXPECT_EQ (childIds (saved), order);
          } },
        { "PARAM without value takes the default",
          makeBlock (declaration + "<PARAMETERS><PARAM id=\"mix\"/><PARAM id=\"texture\"/></PARAMETERS>"),
          with (known, { { "mix", 100.0f }, { "texture", 50.0f } }), {} },
        { "value above the range", makeBlock (mixBeside (paramElement ("input", "30"))), with (restored, { { "input", 24.0f } }), {} },
        { "value below the range", makeBlock (mixBeside (paramElement ("drive", "-5"))), with (restored, { { "drive", 0.0f } }), {} },
        { "id in other letter case names no parameter",
          makeBlock (declaration + "<PARAMETERS>" + paramElement ("MIX", "25") + paramElement ("Texture", "1") + "</PARAMETERS>"),
          known, {} },
        { "duplicate ids: the later one wins",
          makeBlock (mixBeside (paramElement ("color", "1") + paramElement ("color", "3"))), with (restored, { { "color", 3.0f } }), {} },
        { "foreign elements and attributes",
          makeBlock (declaration + "<PARAMETERS version=\"7\"><PARAM id=\"mix\" value=\"25\" note=\"kept\"/>"
                     "<Extra a=\"1\"><Inner b=\"2\"/></Extra></PARAMETERS>"),
          restored,
          [] (const juce::XmlElement& saved)
          {
              // Foreign attributes and elements survive the restore and are written out again by
              // the next save.
              EXPECT_EQ (saved.getStringAttribute ("version"), "7");
              const auto* mix = saved.getChildByAttribute ("id", "mix");
              ASSERT_NE (mix, nullptr);
              EXPECT_EQ (mix->getStringAttribute ("note"), "kept");
              const auto* extra = saved.getChildByName ("Extra");
              ASSERT_NE (extra, nullptr);
              EXPECT_EQ (extra->getStringAttribute ("a"), "1");
              ASSERT_NE (extra->getChildByName ("Inner"), nullptr);
              EXPECT_EQ (extra->getChildByName ("Inner")->getStringAttribute ("b"), "2");
          } },
        { "value nan keeps the current value", makeBlock (mixBeside (paramElement ("input", "nan"))), restored, {} },
        { "value NaN keeps the current value", makeBlock (mixBeside (paramElement ("output", "NaN"))), restored, {} },
        { "value -nan keeps the current value", makeBlock (mixBeside (paramElement ("texture", "-nan"))), restored,
          [] (const juce::XmlElement& saved)
          {
              // 80 is the known texture value kept when -nan was refused; that value, not the
              // damaged text, is what the next save writes.
              const auto* texture = saved.getChildByAttribute ("id", "texture");
              ASSERT_NE (texture, nullptr);
              EXPECT_FLOAT_EQ ((float) texture->getDoubleAttribute ("value"), 80.0f) << "the damage is not saved again";
          } },
        { "value inf goes to the range end", makeBlock (mixBeside (paramElement ("drive", "inf"))), with (restored, { { "drive", 24.0f } }), {} },
        { "value -inf goes to the range start", makeBlock (mixBeside (paramElement ("output", "-inf"))), with (restored, { { "output", -24.0f } }), {} },
        { "processing instruction inside", makeBlock (mixBeside ("<?pi data?>")), known, {} },
        { "DOCTYPE", makeBlock ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY e \"25\">]><PARAMETERS>"
                                "<PARAM id=\"mix\" value=\"&e;\"/></PARAMETERS>"), known, {} },
        { "nesting 100 deep", makeBlock (mixBeside (nested (99))), known, {} },
        { "nesting within the limit", makeBlock (mixBeside (nested (60))), restored, {} },
        { "parser loop: processing instruction then text", makeBlock ("<?\?><S><?\?>\""), known, {} },
        { "parser stack: nesting 30,000 deep", makeBlock (mixBeside (nested (30000))), known, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvekAudioProcessor processor;
        setAll (processor, known);

        // Each case uses a fresh processor, so no case can see values left by an earlier one.
        restore (processor, c.block);
        expectValues (processor, c.expected);

        if (c.checkNextBlock)
        {
            const auto saved = savedXml (processor);
            ASSERT_NE (saved, nullptr);
            c.checkNextBlock (*saved);
        }
    }
}

// Each value that is not a number is refused on its own while mix at 25 still restores. The
// engine's atomics, read through ProcessorInternals, must then hold finite values.
TEST (StateBlock, NotANumberNeverReachesTheAudio)
{
    OrvekAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    setAll (processor, knownValues());

    restore (processor, makeBlock (mixBeside (paramElement ("input", "nan") + paramElement ("output", "NaN")
                                              + paramElement ("drive", "-nan"))));

    expectValues (processor, with (knownValues(), { { "mix", 25.0f } }));

    for (const auto* cache : { &ProcessorInternals::engine (processor).inputDb, &ProcessorInternals::engine (processor).driveDb, &ProcessorInternals::engine (processor).texturePercent,
                               &ProcessorInternals::engine (processor).colorIndex, &ProcessorInternals::engine (processor).oversampleIndex,
                               &ProcessorInternals::engine (processor).mixPercent, &ProcessorInternals::engine (processor).outputDb })
        EXPECT_TRUE (std::isfinite (cache->load()));

    // -6.25 and 3.5 are the known input and output values, kept because "nan" and "NaN" were
    // refused.
    EXPECT_FLOAT_EQ (ProcessorInternals::engine (processor).inputDb.load(), -6.25f);
    EXPECT_FLOAT_EQ (ProcessorInternals::engine (processor).outputDb.load(), 3.5f);
    EXPECT_FLOAT_EQ (ProcessorInternals::engine (processor).mixPercent.load(), 25.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (42);

    // Four blocks of noise between -0.8 and 0.8 must come out finite and not silent, so a bad
    // cached value would show in the audio.
    for (int round = 0; round < 4; ++round)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 1.6f - 0.8f);

        processor.processBlock (buffer, midi);

        int nonFinite = 0;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                nonFinite += std::isfinite (buffer.getSample (channel, i)) ? 0 : 1;

        EXPECT_EQ (nonFinite, 0) << "round " << round;
        EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
    }
}

// isSafeToParse takes a pointer and a byte count and decides before any parsing; safe marks the
// texts it must pass, and it must refuse the rest. Depth counts the root: 63 nested levels inside
// PARAMETERS make 64 and pass, while 64 make 65 and fail. Depth falls back as tags close, so three
// 64-deep trees in a row still pass.
TEST (StateBlock, ScreeningBeforeParsing)
{
    const struct
    {
        const char* name;
        std::string text;
        bool safe;
    } cases[] {
        { "a saved block", fullText (knownValues()), true },
        { "no declaration", "<PARAMETERS>" + paramElement ("mix", "1") + "</PARAMETERS>", true },
        { "declaration after leading white space", "  \n" + declaration + "<PARAMETERS/>", true },
        { "comments", "<!-- a --><PARAMETERS><!-- <?pi?> <!DOCTYPE x> --><PARAM id=\"mix\"/></PARAMETERS>", true },
        { "CDATA", "<PARAMETERS><![CDATA[ <?pi?> <!DOCTYPE x> <a><b> ]]></PARAMETERS>", true },
        { "attribute values with > and /", "<PARAMETERS a=\"x>y/\" b='/>'><PARAM id=\"mix\" note=\"/>\"/></PARAMETERS>", true },
        { "self-closing tags", "<PARAMETERS>" + std::string (200, ' ') + "<A/><B x=\"1\" /><C/></PARAMETERS>", true },
        { "entity references", "<P a=\"&amp;&lt;&#60;&#x3C;\">&gt;&quot;&apos;&#65;&#X41;</P>", true },
        { "text outside ASCII", "<P a=\"\xc3\xa9\">\xe2\x82\xac \xf0\x9f\x8e\xb5</P>", true },
        { "64 deep", "<PARAMETERS>" + nested (63) + "</PARAMETERS>", true },
        { "64 deep, many times over", "<PARAMETERS>" + nested (63) + nested (63) + nested (63) + "</PARAMETERS>", true },

        { "65 deep", "<PARAMETERS>" + nested (64) + "</PARAMETERS>", false },
        { "30,000 deep", nested (30000), false },
        { "processing instruction after the start", "<PARAMETERS><?pi?></PARAMETERS>", false },
        { "processing instruction before the declaration", "<?pi?>" + declaration + "<PARAMETERS/>", false },
        { "second declaration", declaration + declaration + "<PARAMETERS/>", false },
        { "processing instruction then text", "<?\?><S><?\?>\"", false },
        { "DOCTYPE", "<!DOCTYPE PARAMETERS><PARAMETERS/>", false },
        { "DOCTYPE after the declaration", declaration + "<!DOCTYPE PARAMETERS><PARAMETERS/>", false },
        { "ENTITY", "<PARAMETERS><!ENTITY e \"x\"></PARAMETERS>", false },

        // The parser leaves a start tag at a stray quote and reads on as content, so a quote
        // must not hide the markup behind it.
        { "stray quote before deep nesting", "<R><A \"" + nested (100), false },
        { "attribute without = before deep nesting", "<R><A b c=\"" + nested (100), false },
        { "processing instruction behind a stray quote", "<R><A \"<S><?\?>z", false },
        // The parser looks for a comment's end only after its opening "<!--".
        { "comment that the parser reads on past closing tags", "<R>" + [] {
              // Each repeat opens a B whose "<!-->" starts a comment that runs past "</B>" to the
              // next "-->", so the B elements are never closed and nest 100 deep.
              std::string text;
              for (int i = 0; i < 100; ++i)
                  text += "<B><!--></B>-->";
              return text;
          }(), false },
        // The parser takes everything up to the next ';' as an entity name, and reads a name
        // beginning with '<' as markup.
        { "entity name that runs over closing tags", "<R>" + [] {
              // In each repeat, "&x</B>;" reads as one entity name that takes in the closing tag,
              // so the 100 B elements nest.
              std::string text;
              for (int i = 0; i < 100; ++i)
                  text += "<B>&x</B>;";
              return text;
          }(), false },
        { "entity in a value that runs past its quote", "<R>" + [] {
              // The & inside the quoted value starts an entity that ends at the ';' outside the
              // quote, taking the closing tag and the quote with it.
              std::string text;
              for (int i = 0; i < 100; ++i)
                  text += "<B b=\"&\"></B>;\">";
              return text;
          }(), false },
        { "entity name that is markup", "<R>&<![CDATA[;" + nested (100) + "]]></R>", false },
        // The parser's character stepping skips the bytes after a lead byte unchecked.
        { "malformed UTF-8 that hides closing tags", "<R>" + [] {
              // Stepping over each lead byte skips the start of the closing tag behind it, so the
              // B elements stay open.
              std::string text;
              for (int i = 0; i < 100; ++i)
                  text += "<B>\xe1</B>";
              return text;
          }(), false },
        { "lead byte at the end of the text", "<R>\xe1", false },
    };

    // Calls the screen directly on the raw text, with no header and no parser involved.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (StateBlock::isSafeToParse (c.text.data(), c.text.size()), c.safe);
    }
}
