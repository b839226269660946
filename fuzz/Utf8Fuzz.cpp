// UTF-8 and UTF-16 conversion against a plain reference decoder. The first
// byte picks the direction (bit 0: the rest is UTF-16 units) and a target
// size for the cut-short conversion; the rest is the text.

#include <vector>

#include "Runtime/Core/Utilities/Utf8.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Well-formed UTF-8 after the Unicode table of byte sequences: the code
// points, or false at the first ill-formed or cut-off sequence.
bool ReferenceDecode(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& points)
{
    size_t i = 0;
    while (i < bytes.size())
    {
        const uint8_t b0 = bytes[i];
        size_t length;
        uint8_t low = 0x80, high = 0xBF; // range of the second byte
        uint32_t cp;
        if (b0 < 0x80)
            length = 1, cp = b0;
        else if (b0 >= 0xC2 && b0 <= 0xDF)
            length = 2, cp = b0 & 0x1F;
        else if (b0 >= 0xE0 && b0 <= 0xEF)
        {
            length = 3, cp = b0 & 0x0F;
            if (b0 == 0xE0)
                low = 0xA0;
            if (b0 == 0xED)
                high = 0x9F;
        }
        else if (b0 >= 0xF0 && b0 <= 0xF4)
        {
            length = 4, cp = b0 & 0x07;
            if (b0 == 0xF0)
                low = 0x90;
            if (b0 == 0xF4)
                high = 0x8F;
        }
        else
            return false;
        if (bytes.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const uint8_t b = bytes[i + k];
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        points.push_back(cp);
        i += length;
    }
    return true;
}

size_t NaturalLength(uint8_t lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
}

void EncodeReference(uint32_t cp, std::vector<uint8_t>& out)
{
    if (cp < 0x80)
        out.push_back(uint8_t(cp));
    else if (cp < 0x800)
        out.insert(out.end(), {uint8_t(0xC0 | (cp >> 6)), uint8_t(0x80 | (cp & 0x3F))});
    else if (cp < 0x10000)
        out.insert(out.end(), {uint8_t(0xE0 | (cp >> 12)), uint8_t(0x80 | ((cp >> 6) & 0x3F)), uint8_t(0x80 | (cp & 0x3F))});
    else
        out.insert(out.end(), {uint8_t(0xF0 | (cp >> 18)), uint8_t(0x80 | ((cp >> 12) & 0x3F)),
                               uint8_t(0x80 | ((cp >> 6) & 0x3F)), uint8_t(0x80 | (cp & 0x3F))});
}

void CheckUtf8(const std::vector<uint8_t>& bytes, size_t cut)
{
    std::vector<uint32_t> points;
    const bool valid = ReferenceDecode(bytes, points);

    // Each sequence at its natural length: validation agrees with the table.
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const size_t length = NaturalLength(bytes[i]);
        if (length == 0 || bytes.size() - i < length)
            continue;
        const std::vector<uint8_t> one(bytes.begin() + long(i), bytes.begin() + long(i + length));
        std::vector<uint32_t> ignored;
        FUZZ_CHECK(IsValidUTF8Sequence(one.data(), int(length)) == ReferenceDecode(one, ignored));
    }

    // Strict conversion: accepted exactly when well formed, with the BMP code
    // points as units and U+FFFD for each one above it.
    std::vector<UTF16> units(bytes.size());
    const UTF8* source = bytes.data();
    UTF16* target = units.data();
    const UTFConversionResult strict =
        ConvertUTF8ToUTF16(&source, bytes.data() + bytes.size(), &target, units.data() + units.size(), false);
    FUZZ_CHECK((strict == kUTFConversionOK) == valid);
    if (!valid)
        return;
    units.resize(size_t(target - units.data()));
    FUZZ_CHECK(units.size() == points.size());
    bool onlyBmp = true;
    for (size_t i = 0; i < points.size(); ++i)
    {
        onlyBmp = onlyBmp && points[i] <= 0xFFFF;
        FUZZ_CHECK(units[i] == (points[i] <= 0xFFFF ? points[i] : 0xFFFD));
    }

    // The lenient string form gives the same units.
    dynamic_array<UTF16> lenient(kMemTempAlloc);
    FUZZ_CHECK(UTF8ToUTF16String(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), lenient));
    FUZZ_CHECK(lenient.size() == units.size());
    for (size_t i = 0; i < units.size(); ++i)
        FUZZ_CHECK(lenient[uint32_t(i)] == units[i]);

    // Round trip of valid BMP text.
    if (onlyBmp)
    {
        std::vector<UTF8> back(units.size() * 3);
        const UTF16* from = units.data();
        UTF8* to = back.data();
        FUZZ_CHECK(ConvertUTF16ToUTF8(&from, units.data() + units.size(), &to, back.data() + back.size(), false) ==
                   kUTFConversionOK);
        back.resize(size_t(to - back.data()));
        FUZZ_CHECK(back == bytes);
    }

    // A target too small: stops at a character boundary, never past its end.
    if (cut < units.size())
    {
        std::vector<UTF16> small(cut);
        source = bytes.data();
        target = small.data();
        FUZZ_CHECK(ConvertUTF8ToUTF16(&source, bytes.data() + bytes.size(), &target, small.data() + small.size(),
                                      false) == kUTFTargetExhausted);
        FUZZ_CHECK(size_t(target - small.data()) == cut);
        for (size_t i = 0; i < cut; ++i)
            FUZZ_CHECK(small[i] == units[i]);
    }
}

void CheckUtf16(const std::vector<uint8_t>& raw, size_t cut)
{
    std::vector<UTF16> units(raw.size() / 2);
    if (!units.empty())
        std::memcpy(units.data(), raw.data(), units.size() * 2);

    // Reference: pairs of surrogates make one code point, a lone one is ill-formed.
    std::vector<uint32_t> points;
    bool valid = true;
    for (size_t i = 0; i < units.size() && valid; ++i)
    {
        const uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            points.push_back(0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00u));
        else if (u >= 0xD800 && u <= 0xDFFF)
            valid = false;
        else
            points.push_back(u);
    }

    std::vector<UTF8> bytes(units.size() * 4);
    const UTF16* source = units.data();
    UTF8* target = bytes.data();
    const UTFConversionResult strict =
        ConvertUTF16ToUTF8(&source, units.data() + units.size(), &target, bytes.data() + bytes.size(), false);
    FUZZ_CHECK((strict == kUTFConversionOK) == valid);

    // The lenient buffer form never writes past four bytes a unit.
    std::vector<char> buffer(units.size() * 4);
    uint32_t written = 0;
    UTF16ToUTF8Buffer(units.data(), uint32_t(units.size()), buffer.data(), written);
    FUZZ_CHECK(written <= buffer.size());
    if (!valid)
        return;

    bytes.resize(size_t(target - bytes.data()));
    std::vector<uint8_t> expected;
    for (uint32_t cp : points)
        EncodeReference(cp, expected);
    FUZZ_CHECK(bytes == expected);
    CheckUtf8(bytes, cut);
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> text = input.TakeRest();
    if (mode & 1)
        CheckUtf16(text, mode >> 1);
    else
        CheckUtf8(text, mode >> 1);
    return 0;
}

// The seeds (SeedSupport.h).
void SeedUtf8(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "utf8", "ascii", FuzzWith(0, FuzzBytes("Assets/Scenes/Main.scene")));
    FuzzSeed(folder, "utf8", "mixed",
             FuzzWith(8, FuzzBytes("na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD")));
    FuzzSeed(folder, "utf8", "utf16", FuzzWith(1, {'A', 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
}
FUZZ_SEEDS(SeedUtf8)
