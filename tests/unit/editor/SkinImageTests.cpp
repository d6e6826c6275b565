/*
 * Checks the skin PNG both as bytes and as a decoded image. readChunks walks the chunks after the
 * signature, using big-endian lengths and pngCrc to mark each chunk's checksum as valid or not.
 * The tests check the header's fields and the order of the chunks, then that the embedded resource
 * is byte for byte the file on disk and decodes to 1600 by 800 without alpha. Decoded pixels are
 * sampled at twice the editor coordinates of the disc table to check the discs' colours and rims,
 * the bands that hold the lettering, and the background.
 */
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace
{
    // data holds only the chunk's payload, without its length, type or checksum.
    struct Chunk
    {
        juce::String type;
        std::vector<juce::uint8> data;
        bool crcValid;
    };

    juce::uint32 readBigEndian32 (const juce::uint8* bytes)
    {
        // Most significant byte first: bytes 00 00 06 40 give 1600.
        return ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) | ((juce::uint32) bytes[2] << 8) | bytes[3];
    }

    // The CRC-32 that PNG puts after each chunk, over its type and data.
    juce::uint32 pngCrc (const juce::uint8* bytes, size_t size)
    {
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= bytes[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return crc ^ 0xffffffffu;
    }

    // Splits a PNG file into its chunks; an empty result means the signature or a
    // chunk length is wrong.
    std::vector<Chunk> readChunks (const juce::MemoryBlock& file)
    {
        static constexpr juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        const auto* bytes = static_cast<const juce::uint8*> (file.getData());
        const auto size = file.getSize();

        // Too short a file, or different first bytes, gives no chunks at all.
        if (size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
            return {};

        std::vector<Chunk> chunks;

        // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12
        // bytes plus its length.
        for (size_t offset = sizeof (signature); offset < size;)
        {
            // Too few bytes left for even an empty chunk discards every chunk read so far.
            if (size - offset < 12)
                return {};

            const auto length = (size_t) readBigEndian32 (bytes + offset);

            // Written as a subtraction so that a length near 2^32 from the file cannot overflow
            // the sum; size - offset is at least 12 here.
            if (size - offset - 12 < length)
                return {};

            const auto* typeAndData = bytes + offset + 4;
            Chunk chunk { juce::String (reinterpret_cast<const char*> (typeAndData), 4),
                          { typeAndData + 4, typeAndData + 4 + length },
                          pngCrc (typeAndData, length + 4) == readBigEndian32 (typeAndData + 4 + length) };
            chunks.push_back (std::move (chunk));
            // A zero-length chunk such as IEND still moves on by 12 bytes.
            offset += length + 12;
        }

        return chunks;
    }

    juce::MemoryBlock loadSkinFile()
    {
        juce::MemoryBlock file;
        // A failed load leaves the block empty, which the tests catch with their size checks.
        juce::File (VELVANE_SKIN_FILE).loadFileAsData (file);
        return file;
    }

    juce::Image decodedSkin()
    {
        return juce::ImageCache::getFromMemory (BinaryData::Velvane_Skin_png, BinaryData::Velvane_Skin_pngSize);
    }

    bool isWhite (juce::Colour c)
    {
        return c.getRed() >= 200 && c.getGreen() >= 200 && c.getBlue() >= 200;
    }

    // The box around the white pixels in an area given in editor coordinates, returned in
    // editor coordinates (the skin has twice the editor's resolution).
    std::optional<juce::Rectangle<float>> whiteLettering (const juce::Image& skin, juce::Rectangle<int> editorArea)
    {
        // The editor area is doubled into skin pixels and clipped to the image: {60, 258, 212, 42}
        // becomes {120, 516, 424, 84}.
        const auto area = (editorArea * 2).getIntersection (skin.getBounds());
        std::optional<juce::Rectangle<int>> box;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isWhite (skin.getPixelAt (x, y)))
                    box = box ? box->getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);

        if (! box)
            return std::nullopt;

        // Halved back into editor units: a skin box (120, 516, 10, 30) becomes (60, 258, 5, 15).
        return box->toFloat() / 2.0f;
    }

    struct Disc
    {
        const char* label;
        juce::Point<int> centre;
        int diameter;
        juce::Colour colour;
        // The lettering's vertical band, in editor coordinates.
        int labelTop, labelBottom;
        juce::Rectangle<int> searchArea;   // below the disc, holding this label and no other
    };

    const juce::Colour red { (juce::uint8) 171, (juce::uint8) 10, (juce::uint8) 34 };
    const juce::Colour green { (juce::uint8) 20, (juce::uint8) 139, (juce::uint8) 36 };

    // Centres, sizes and bands in editor coordinates; the tests double them to reach skin pixels.
    const Disc discs[] {
        { "INPUT",      { 166, 180 }, 152, red,   264, 283, { 60, 258, 212, 42 } },
        { "DRIVE",      { 634, 180 }, 152, red,   264, 283, { 528, 258, 212, 42 } },
        { "TEXTURE",    { 161, 342 }, 58,  green, 378, 391, { 100, 373, 120, 27 } },
        { "COLOR",      { 280, 342 }, 58,  green, 378, 391, { 221, 373, 118, 27 } },
        { "OVERSAMPLE", { 400, 342 }, 58,  green, 378, 391, { 340, 373, 119, 27 } },
        { "MIX",        { 520, 342 }, 58,  green, 378, 391, { 460, 373, 119, 27 } },
        { "OUTPUT",     { 639, 342 }, 58,  green, 378, 391, { 580, 373, 120, 27 } },
    };
}

TEST (SkinImage, PngHasTheRequiredChunkLayout)
{
    const auto file = loadSkinFile();
    ASSERT_GT (file.getSize(), 0u) << VELVANE_SKIN_FILE;

    const auto chunks = readChunks (file);
    // At least IHDR, image data and IEND must be present.
    ASSERT_GE (chunks.size(), 3u);

    for (const auto& chunk : chunks)
        EXPECT_TRUE (chunk.crcValid) << chunk.type;

    const auto& header = chunks.front();
    ASSERT_EQ (header.type, "IHDR");
    // IHDR holds the width and height as 4 bytes each, then five single-byte fields.
    ASSERT_EQ (header.data.size(), 13u);
    EXPECT_EQ (readBigEndian32 (header.data.data()), 1600u);
    EXPECT_EQ (readBigEndian32 (header.data.data() + 4), 800u);
    EXPECT_EQ (header.data[8], 8);    // bit depth
    EXPECT_EQ (header.data[9], 2);    // truecolour RGB, no alpha
    EXPECT_EQ (header.data[10], 0);   // compression
    EXPECT_EQ (header.data[11], 0);   // filter
    EXPECT_EQ (header.data[12], 0);   // not interlaced

    EXPECT_EQ (chunks.back().type, "IEND");
    EXPECT_TRUE (chunks.back().data.empty());

    int dataChunks = 0, physicalChunks = 0;
    // Starts past the end, so a pHYs met before any IDAT passes; once an IDAT has been seen, a
    // later pHYs fails.
    size_t firstData = chunks.size();

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        const auto& chunk = chunks[i];

        if (chunk.type == "IDAT")
        {
            ++dataChunks;
            firstData = juce::jmin (firstData, i);
        }
        else if (chunk.type == "pHYs")
        {
            ++physicalChunks;
            EXPECT_LT (i, firstData) << "pHYs must come before the image data";
            ASSERT_EQ (chunk.data.size(), 9u);
            EXPECT_EQ (readBigEndian32 (chunk.data.data()), 3780u);
            EXPECT_EQ (readBigEndian32 (chunk.data.data() + 4), 3780u);
            EXPECT_EQ (chunk.data[8], 1);   // pixels per metre
        }

        // A transparent colour key would give the image alpha after all.
        EXPECT_NE (chunk.type, "tRNS");
        EXPECT_NE (chunk.type, "PLTE");
    }

    EXPECT_EQ (dataChunks, 1);
    EXPECT_EQ (physicalChunks, 1);
    // The single IDAT must sit directly before IEND.
    EXPECT_EQ (chunks[chunks.size() - 2].type, "IDAT");
}

TEST (SkinImage, EmbeddedResourceIsTheFileAndDecodesWithoutAlpha)
{
    const auto file = loadSkinFile();
    // The embedded resource must be exactly the file checked above, so the layout checks apply to
    // what the editor decodes.
    ASSERT_EQ (file.getSize(), (size_t) BinaryData::Velvane_Skin_pngSize);
    EXPECT_EQ (std::memcmp (file.getData(), BinaryData::Velvane_Skin_png, file.getSize()), 0);

    const auto skin = decodedSkin();
    ASSERT_TRUE (skin.isValid());
    EXPECT_EQ (skin.getWidth(), 1600);
    EXPECT_EQ (skin.getHeight(), 800);
    EXPECT_FALSE (skin.hasAlphaChannel());
}

TEST (SkinImage, DiscsLieAtTwiceTheEditorCoordinatesWithTheirSizesAndColours)
{
    const auto skin = decodedSkin();
    ASSERT_TRUE (skin.isValid());

    const auto skinPixel = [&skin] (juce::Point<float> editorPoint)
    {
        // An editor point is doubled and rounded to the nearest skin pixel.
        return skin.getPixelAt (juce::roundToInt (editorPoint.x * 2.0f), juce::roundToInt (editorPoint.y * 2.0f));
    };

    for (const auto& disc : discs)
    {
        SCOPED_TRACE (disc.label);
        const auto centre = disc.centre.toFloat();
        const auto radius = (float) disc.diameter / 2.0f;

        EXPECT_EQ (skinPixel (centre), disc.colour);

        // Inside the rim the face keeps its hue; just outside it, the face's colour is gone.
        for (float angle = 0.0f; angle < juce::MathConstants<float>::twoPi; angle += juce::MathConstants<float>::pi / 6.0f)
        {
            SCOPED_TRACE ("angle " + juce::String (angle));
            const auto direction = juce::Point<float> (std::cos (angle), std::sin (angle));
            const auto inside = skinPixel (centre + direction * (radius * 0.85f));
            const auto outside = skinPixel (centre + direction * (radius * 1.1f));

            EXPECT_LT (std::abs (inside.getHue() - disc.colour.getHue()), 0.03f) << inside.toDisplayString (false);
            EXPECT_GT (inside.getSaturation(), 0.6f) << inside.toDisplayString (false);
            // A small product of saturation and brightness means the pixel is grey or dark, not
            // the disc's colour.
            EXPECT_LT (outside.getSaturation() * outside.getBrightness(), 0.3f) << outside.toDisplayString (false);
        }
    }
}

TEST (SkinImage, LetteringSitsInItsBands)
{
    const auto skin = decodedSkin();
    ASSERT_TRUE (skin.isValid());

    for (const auto& disc : discs)
    {
        SCOPED_TRACE (disc.label);
        const auto label = whiteLettering (skin, disc.searchArea);
        ASSERT_TRUE (label.has_value());

        EXPECT_GE (label->getY(), (float) disc.labelTop);
        // getBottom lies one past the last white row, which halved can reach labelBottom + 1 when
        // white fills that row.
        EXPECT_LE (label->getBottom(), (float) disc.labelBottom + 1.0f);
        EXPECT_NEAR (label->getCentreX(), (float) disc.centre.x, 2.0f);
    }

    // The title band across the middle of the top strip, centred on x = 400.
    const auto title = whiteLettering (skin, { 200, 0, 400, 95 });
    ASSERT_TRUE (title.has_value());
    EXPECT_GE (title->getY(), 19.0f);
    EXPECT_LE (title->getBottom(), 79.0f);
    EXPECT_NEAR (title->getCentreX(), 400.0f, 4.0f);

    // The top-left corner of the top strip, where the smaller lettering lies.
    const auto maker = whiteLettering (skin, { 0, 0, 200, 95 });
    ASSERT_TRUE (maker.has_value());
    EXPECT_GE (maker->getX(), 16.0f);
    EXPECT_LE (maker->getRight(), 161.0f);
    EXPECT_GE (maker->getY(), 18.0f);
    EXPECT_LE (maker->getBottom(), 33.0f);
}

TEST (SkinImage, BackgroundIsVeryDarkBlue)
{
    const auto skin = decodedSkin();
    ASSERT_TRUE (skin.isValid());

    // These points are in skin pixels, the four corners included.
    for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (1599, 0), juce::Point<int> (0, 799),
                        juce::Point<int> (1599, 799), juce::Point<int> (40, 760), juce::Point<int> (1560, 40),
                        juce::Point<int> (800, 790), juce::Point<int> (800, 550) })
    {
        SCOPED_TRACE (point.toString());
        const auto c = skin.getPixelAt (point.x, point.y);
        // Every channel must fall in its narrow range, with blue the largest, for the background
        // to count.
        EXPECT_LE (c.getRed(), 11);
        EXPECT_GE (c.getGreen(), 12);
        EXPECT_LE (c.getGreen(), 22);
        EXPECT_GE (c.getBlue(), 21);
        EXPECT_LE (c.getBlue(), 44);
    }
}
