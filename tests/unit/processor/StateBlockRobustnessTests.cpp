/*
 * Feeds state blocks that are hostile to the XML parser, or randomly damaged, into
 * OrvekAudioProcessor and checks that every parameter stays finite and in range, and that a block
 * changes values only when it is meant to. A Watchdog thread times each restore that
 * restoreUnderWatch brackets with begin and end, and aborts the process if one runs past its
 * limit. The fixed cases list known traps and whether each must restore "mix" to 25. BlockFuzzer
 * derives damaged variants of valid blocks from a seeded generator, so a failing block can be
 * named by seed and index. Each test ends with expectRoundTrip to show that saving and restoring
 * still work afterwards.
 */
#include "tests/support/StateHelpers.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

using namespace StateHelpers;

namespace
{
    // A hung restore cannot be cancelled, so a case that runs too long ends the whole
    // process with the case named, instead of stalling the test run.
    class Watchdog
    {
    public:
        // The polling thread is started in the body, after every member it reads (mutex, flags,
        // limit) has been initialised; before that, thread is only default-constructed, and it is
        // declared last.
        explicit Watchdog (std::chrono::seconds limitToUse) : limit (limitToUse)
        {
            thread = std::thread ([this] { run(); });
        }

        // Sets stopping under the lock so that run cannot miss it between its check and its wait.
        // It then wakes the thread at once instead of letting it sit out the 100 ms poll, and
        // joins it before the members it uses are destroyed.
        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }

            wake.notify_one();
            thread.join();
        }

        // Arms the timer for one restore; the description is printed if the limit passes before
        // end is called.
        void begin (std::string description)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = std::move (description);
            started = std::chrono::steady_clock::now();
            busy = true;
        }

        // Disarms the timer, so the finished restore is no longer measured against the limit.
        void end()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            busy = false;
        }

    private:
        // Holds the lock except while waiting, so the fields read here cannot change mid-check.
        // Every 100 ms, or on a wake, it compares the elapsed time with the limit: with a 20 s
        // limit, a restore still busy at the first poll past 20 s ends the process.
        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);

            while (! stopping)
            {
                wake.wait_for (lock, std::chrono::milliseconds (100));

                if (busy && std::chrono::steady_clock::now() - started > limit)
                {
                    std::fprintf (stderr, "\nsetStateInformation did not return within %d s on %s\n",
                                  (int) limit.count(), current.c_str());
                    std::fflush (stderr);
                    // A hung restore keeps the main thread from ever reporting a failure, so the
                    // process is ended here. stderr is flushed first so that the case name reaches
                    // the log.
                    std::abort();
                }
            }
        }

        const std::chrono::seconds limit;
        std::mutex mutex;
        std::condition_variable wake;
        std::string current;
        std::chrono::steady_clock::time_point started;
        bool busy = false;
        bool stopping = false;
        std::thread thread;
    };

    // Builds depth opening tags followed by depth closing tags; for example, depth 2 gives
    // "<N><N></N></N>". The open and close strings need not match, which deepText uses to pair
    // unusual openings with "</N>".
    std::string nested (int depth, const std::string& open = "<N>", const std::string& close = "</N>")
    {
        std::string text;
        text.reserve ((size_t) depth * (open.size() + close.size()));

        for (int i = 0; i < depth; ++i)
            text += open;

        for (int i = 0; i < depth; ++i)
            text += close;

        return text;
    }

    // Concatenates count copies of piece; a count of 0 or less gives an empty string.
    std::string repeated (const std::string& piece, int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += piece;

        return text;
    }

    // Puts a root with "mix" at 25 ahead of the content, so a block that gets through screening
    // and parsing shows itself by moving mix to 25.
    std::string wrapped (const std::string& content)
    {
        return declaration + "<PARAMETERS>" + paramElement ("mix", "25") + content + "</PARAMETERS>";
    }

    // When restores is true the block must be accepted and set mix to 25; otherwise every
    // parameter must keep its known value.
    struct FixedCase
    {
        const char* name;
        std::string block;
        bool restores = false;
    };

    // Blocks known to hang, overflow or mislead the XML parser unless screened out, and
    // large ones that it must still take.
    std::vector<FixedCase> fixedCases()
    {
        // Most traps are repeated 30,000 times, so a parser that recursed or looped on them would
        // overflow or hang. The two cases flagged true must still restore despite their size.
        return {
            { "processing instruction then text", makeBlock ("<?\?><S><?\?>\"") },
            { "processing instruction then text inside the root", makeBlock (wrapped ("<S><?x?>z</S>")) },
            { "30,000 deep", makeBlock (wrapped (nested (30000))) },
            { "30,000 deep without closing tags", makeBlock (wrapped (repeated ("<N>", 30000))) },
            { "30,000 deep behind a stray quote", makeBlock ("<R><A \"" + repeated ("<N>", 30000)) },
            { "30,000 deep behind an attribute without =", makeBlock ("<R><A b c=\"" + repeated ("<N>", 30000)) },
            { "processing instruction behind a stray quote", makeBlock ("<R><A \"<S><?\?>z") },
            { "30,000 deep behind comments that swallow closing tags", makeBlock ("<R>" + repeated ("<B><!--></B>-->", 30000)) },
            { "30,000 deep behind entities that swallow closing tags", makeBlock ("<R>" + repeated ("<B>&x</B>;", 30000)) },
            { "30,000 deep behind quoted entities", makeBlock ("<R>" + repeated ("<B b=\"&\"></B>;\">", 30000)) },
            { "30,000 deep inside an entity name", makeBlock ("<R>&<![CDATA[;" + repeated ("<N>", 30000) + "]]></R>") },
            { "30,000 deep behind malformed UTF-8", makeBlock ("<R>" + repeated ("<B>\xe1</B>", 30000)) },
            { "lead byte before the end", makeBlock ("<R>\xe1", 4, magic, false) },
            { "5 MB attribute", makeBlock (wrapped ("<Big data=\"" + std::string (5 * 1024 * 1024, 'x') + "\"/>")), true },
            { "5 MB unterminated attribute", makeBlock (wrapped ("<Big data=\"" + std::string (5 * 1024 * 1024, 'x'))) },
            { "100,000 siblings", makeBlock (wrapped (repeated ("<E/>", 100000))), true },
            { "DOCTYPE with entities", makeBlock ("<!DOCTYPE P [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]><PARAMETERS>&a;</PARAMETERS>") },
        };
    }

    // Generates corrupted state blocks, all drawn from one std::mt19937 seeded at construction, so
    // a given seed always yields the same sequence.
    class BlockFuzzer
    {
    public:
        explicit BlockFuzzer (std::uint32_t seed) : random (seed) {}

        // Chooses one of twelve kinds of damage with equal odds. Values 0 to 10 each have their
        // own branch, and the default takes 11, which bit-flips a block already salted with markup
        // pieces.
        std::string next()
        {
            switch (pick (12))
            {
                case 0:  return truncated (validBlock());
                case 1:  return bitFlipped (validBlock());
                case 2:  return randomBytes (pick (300));
                // Random text behind a header that has the magic but a random length field below
                // 400; the last argument is picked either way.
                case 3:  return makeBlock (randomBytes (pick (300)), (std::uint32_t) pick (400), magic, pick (2) == 0);
                case 4:  return withLength (validBlock());
                case 5:  return withMarkupInserted (validBlock());
                case 6:  return withMagic (validBlock());
                case 7:  return makeBlock (withCaseChanged (validText()));
                case 8:  return makeBlock (withOddValue (validText()));
                case 9:  return makeBlock (deepText());
                case 10: return makeBlock (withMarkupPieces (validText()));
                default: return bitFlipped (makeBlock (withMarkupPieces (validText())));
            }
        }

    private:
        // Uniform over 0 to count - 1 inclusive, so pick (12) gives 0 to 11 and pick (size + 1)
        // can return size itself.
        int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }

        // Each value is pick (2000) / 10 - 50, a tenth-step number from -50 to 149.9, so many fall
        // outside a parameter's range and exercise the clamping. A third of the texts also get a
        // foreign nested element inserted 13 characters from the end, just before "</PARAMETERS>".
        std::string validText()
        {
            Values values {};

            for (auto& value : values)
                value = (float) pick (2000) / 10.0f - 50.0f;

            auto text = fullText (values);

            if (pick (3) == 0)
                text.insert (text.size() - 13, "<Extra a=\"1\"><Inner b=\"&amp;\"/></Extra>");

            return text;
        }

        std::string validBlock() { return makeBlock (validText()); }

        // Keeps a prefix of 0 bytes up to the full size, so even the header can be cut.
        std::string truncated (std::string block)
        {
            block.resize ((size_t) pick ((int) block.size() + 1));
            return block;
        }

        // Flips one random bit in each of 1 to 8 randomly chosen bytes, which may repeat.
        std::string bitFlipped (std::string block)
        {
            for (int flips = 1 + pick (8); flips > 0 && ! block.empty(); --flips)
                block[(size_t) pick ((int) block.size())] ^= (char) (1 << pick (8));

            return block;
        }

        std::string randomBytes (int count)
        {
            std::string bytes;

            for (int i = 0; i < count; ++i)
                bytes.push_back ((char) pick (256));

            return bytes;
        }

        // Overwrites bytes 4 to 7, the little-endian length field after the four magic bytes. The
        // new value is one at the 32-bit edges, twice the real size, a random word or 1. It writes
        // unchecked, so the block must be longer than 8 bytes, which validBlock gives.
        std::string withLength (std::string block)
        {
            const std::uint32_t lengths[] { 0x7fffffffu, 0xffffffffu, 0x80000000u, 0x80000001u, 0xfffffff7u,
                                            (std::uint32_t) block.size() * 2, (std::uint32_t) random(), 1u };
            const auto length = lengths[pick ((int) std::size (lengths))];

            for (int i = 0; i < 4; ++i)
                block[4 + (size_t) i] = (char) ((length >> (8 * i)) & 0xff);

            return block;
        }

        // Replaces one of the first four bytes, the magic, with any byte; the draw can leave it
        // unchanged.
        std::string withMagic (std::string block)
        {
            block[(size_t) pick (4)] = (char) pick (256);
            return block;
        }

        // Cuts out the text between the 8-byte header and the final terminator and inserts one
        // declaration, processing instruction, DOCTYPE, entity or reference anywhere in it. It
        // then rewraps the text so the header's length matches again.
        std::string withMarkupInserted (const std::string& block)
        {
            const char* pieces[] { "<?pi?>", "<?xml version=\"1.0\"?>", "<!DOCTYPE PARAMETERS>",
                                   "<!DOCTYPE x [<!ENTITY e \"<PARAM id='mix' value='1'/>\">]>",
                                   "<!ENTITY e \"x\">", "<?\?>", "<?\?>\"", "&e;" };
            auto text = block.substr (8, block.size() - 9);
            text.insert ((size_t) pick ((int) text.size() + 1), pieces[pick ((int) std::size (pieces))]);
            return makeBlock (text);
        }

        // Toggles the letter case of 1 to 6 random characters; a non-letter that is picked stays
        // as it is. Ids are matched by exact case while the root tag is not, so some of these
        // blocks restore and some do not.
        std::string withCaseChanged (std::string text)
        {
            for (int changes = 1 + pick (6); changes > 0; --changes)
            {
                auto& c = text[(size_t) pick ((int) text.size())];
                c = (char) (juce::CharacterFunctions::isUpperCase (c) ? juce::CharacterFunctions::toLowerCase (c)
                                                                      : juce::CharacterFunctions::toUpperCase (c));
            }

            return text;
        }

        // Adds one extra PARAM just before the closing root tag, for a random id from
        // idsInBlockOrder, with a value that is not a plain in-range number. It comes after that
        // id's own element, so it is the one a restore uses.
        std::string withOddValue (const std::string& text)
        {
            const char* values[] { "nan", "NaN", "-nan", "+nan", " nan", "nanx", "inf", "-inf", "INF", "1e39", "-1e39",
                                   "1e-45", "", " ", "x", "0x10", "--1", "1e99999", "99999999999999999999",
                                   "\xc3\xa9", "&#48;", "&amp;" };
            const auto* id = idsInBlockOrder[(size_t) pick (7)];
            const auto element = paramElement (id, values[pick ((int) std::size (values))]);
            auto result = text;
            result.insert (result.size() - 13, element);
            return result;
        }

        // The depths straddle the screen's limit of 64 levels, counting the root, and go up to
        // 30,000. Half the time each opening is closed with "</N>", which matches only some of the
        // openings; otherwise the openings are left unclosed.
        std::string deepText()
        {
            const int depths[] { 63, 64, 65, 66, 100, 1000, 30000 };
            const char* opens[] { "<N>", "<N a=\"1\">", "< N>", "<N\t>", "<A \"", "<A b c=\"", "<B><!-->" };
            const auto depth = depths[pick ((int) std::size (depths))];
            const std::string open = opens[pick ((int) std::size (opens))];
            auto content = pick (2) == 0 ? nested (depth, open, "</N>") : repeated (open, depth);
            return wrapped (content);
        }

        // Inserts 1 to 6 loose markup fragments, odd bytes or attributes at random places. The
        // "\0" entry converts to an empty string, so an empty piece is replaced by a one-byte NUL.
        std::string withMarkupPieces (std::string text)
        {
            const char* pieces[] { "<", ">", "\"", "'", "&", ";", "/", "</PARAM>", "<PARAM>", "<!--", "-->",
                                   "<![CDATA[", "]]>", "/>", "=", "\xe1", "\xc3", "\x80", "\xf4\x8f\xbf\xbf", "&lt;",
                                   "&#", "&#x", "<?", "?>", " id=\"MIX\"", " value=\"nan\"", "\0" };

            for (int count = 1 + pick (6); count > 0; --count)
            {
                const std::string piece = pieces[pick ((int) std::size (pieces))];
                text.insert ((size_t) pick ((int) text.size() + 1), piece.empty() ? std::string (1, '\0') : piece);
            }

            return text;
        }

        std::mt19937 random;
    };

    // Only the restore itself is timed. The range check after it runs with the timer disarmed and
    // names the case in any failure.
    void restoreUnderWatch (OrvekAudioProcessor& processor, Watchdog& watchdog, const std::string& block,
                            const std::string& description)
    {
        watchdog.begin (description);
        restore (processor, block);
        watchdog.end();

        const auto problems = checkFiniteAndInRange (processor);
        EXPECT_TRUE (problems.empty()) << description << ": " << problems;
    }

    // Shows that the processor still saves and restores normally after the abuse: known values are
    // saved, overwritten with defaults, then restored from the saved block.
    void expectRoundTrip (OrvekAudioProcessor& processor)
    {
        const auto values = knownValues();
        setAll (processor, values);
        const auto block = save (processor);

        setAll (processor, defaultValues());
        restore (processor, block);
        expectValues (processor, values);
    }
}

TEST (StateRobustness, ParserTrapsAreRefused)
{
    Watchdog watchdog (std::chrono::seconds (20));
    OrvekAudioProcessor processor;
    const auto known = knownValues();

    // Each trap starts from the known values, so a refused block must leave all of them and an
    // accepted one may move only mix.
    for (const auto& c : fixedCases())
    {
        SCOPED_TRACE (c.name);
        setAll (processor, known);
        restoreUnderWatch (processor, watchdog, c.block, c.name);
        expectValues (processor, c.restores ? with (known, { { "mix", 25.0f } }) : known);
    }

    expectRoundTrip (processor);
}

TEST (StateRobustness, CorruptedBlocksNeverHarmTheParameters)
{
    // The fixed seed makes the 6000 blocks reproducible, and each failure message names the seed
    // and block index needed to replay it.
    constexpr std::uint32_t seed = 20240517;
    constexpr int numBlocks = 6000;

    Watchdog watchdog (std::chrono::seconds (20));
    OrvekAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    setAll (processor, knownValues());

    BlockFuzzer fuzzer (seed);
    int restores = 0;

    for (int index = 0; index < numBlocks; ++index)
    {
        const auto block = fuzzer.next();
        // Comparing saves taken before and after counts a restore only when it changed the saved
        // state.
        const auto before = save (processor);

        restoreUnderWatch (processor, watchdog, block,
                           "seed " + std::to_string (seed) + " block " + std::to_string (index));

        restores += save (processor) != before ? 1 : 0;

        // Stops at the first failure so that one fault does not flood the output with thousands of
        // messages.
        if (HasFailure())
            break;
    }

    // Plenty of the damaged blocks are still usable; the run is only telling if some restore.
    EXPECT_GT (restores, numBlocks / 20);

    expectRoundTrip (processor);

    // A last block, a sine through the prepared processor after all the restores, must come out
    // finite.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int i = 0; i < 64; ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, std::sin ((float) i * 0.3f) * 0.5f);

    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
}
