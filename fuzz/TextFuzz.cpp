// Path, version and number text helpers. The first byte picks the helper
// group; the rest gives the texts and values.

#include <cinttypes>
#include <string>

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Copies by pointer and length into a std::string that owns its characters, so the result stays
// valid after the temporary PathString returned by a helper is gone.
std::string Text(const PathString& s)
{
    return std::string(s.c_str(), s.size());
}

// Takes two texts, a then b, and checks the path helpers against each other and against plain
// string operations on the same texts.
void CheckPaths(FuzzInput& input)
{
    const std::string a = input.TakeText(40);
    const std::string b = input.TakeText(40);
    const PathString pa(a.c_str()), pb(b.c_str());

    const std::string last = Text(GetLastPathComponent(pa));
    FUZZ_CHECK(last.find('/') == std::string::npos);
    // The last component must be a suffix of the path. The size test comes first because it keeps
    // the subtraction from wrapping: for "Assets/Data.bytes" the comparison starts at 17 - 10 = 7.
    FUZZ_CHECK(a.size() >= last.size() && a.compare(a.size() - last.size(), last.size(), last) == 0);
    FUZZ_CHECK(std::string(GetLastPathComponentCStr(a.c_str(), a.size())) == last);

    // A stem and its extension put together give the path back.
    const std::string extension = Text(GetPathExtension(pa));
    if (!extension.empty())
    {
        FUZZ_CHECK(extension.find('/') == std::string::npos && extension.find('.') == std::string::npos);
        FUZZ_CHECK(Text(AppendPathExtension(RemovePathExtension(pa), PathString(extension.c_str()))) == a);
    }

    // A plain name appended to a path that does not end in a separator.
    if (!a.empty() && a.back() != '/' && !b.empty() && b.find('/') == std::string::npos)
    {
        // The guard makes the result predictable: "Assets" and "x.txt" must give "Assets/x.txt"
        // with exactly one separator, and taking it apart must return both inputs unchanged.
        const PathString joined = AppendPathComponent(pa, pb);
        FUZZ_CHECK(Text(joined) == a + "/" + b);
        FUZZ_CHECK(Text(GetLastPathComponent(joined)) == b);
        FUZZ_CHECK(Text(DeleteLastPathComponent(joined)) == a);
        FUZZ_CHECK(PathBeginsWithCaseInsensitive(joined, pa));
    }

    // The conversion works in place, so it runs on a copy and leaves pa as it was for the calls
    // below. It swaps character for character, hence the equal size.
    PathString slashes(pa);
    ConvertBackslashesToSlashes(slashes);
    FUZZ_CHECK(slashes.size() == pa.size() && Text(slashes).find('\\') == std::string::npos);
    (void)IsAbsolutePathText(pa);
    (void)Text(DeleteLastPathComponentAnySeparator(pa));
    (void)Text(RemoveLeadingSlash(pa));
    (void)Text(GetPathAfterFirstComponent(pa));
    (void)Text(RemapPathPrefix(pa, pb, PathString("x")));
}

void CheckVersion(FuzzInput& input)
{
    const std::string text = input.TakeText(40);
    const EngineVersion v = EngineVersion::Parse(text.c_str());
    // This range must hold before releaseType is used as an index into the five letters of kTypes.
    FUZZ_CHECK(v.releaseType >= 0 && v.releaseType <= 4);
    // The fields written back as text parse to the same version.
    char formatted[96];
    const char* kTypes = "abfpx";
    // Type 4 is written with a bare x and no release number, so the round trip holds only if
    // parsing gives such versions the same number each time. Type 2 with number 3 ends in "f3".
    if (v.releaseType == 4)
        std::snprintf(formatted, sizeof(formatted), "%u.%u.%ux", uint32_t(v.major), uint32_t(v.minor),
                      uint32_t(v.revision));
    else
        std::snprintf(formatted, sizeof(formatted), "%u.%u.%u%c%u", uint32_t(v.major), uint32_t(v.minor),
                      uint32_t(v.revision), kTypes[v.releaseType], uint32_t(v.releaseNumber));
    const EngineVersion again = EngineVersion::Parse(formatted);
    FUZZ_CHECK(again == v);
    FUZZ_CHECK(!(v < v));
    const EngineVersion other = EngineVersion::Parse(input.TakeText(20).c_str());
    // Exactly one of less, greater and equal may hold for any pair, so the three results add up to
    // 1.
    FUZZ_CHECK(int(v < other) + int(other < v) + int(v == other) == 1);
}

void CheckNumbers(FuzzInput& input)
{
    const uint64_t u = input.Take<uint64_t>();
    const int32_t i = input.Take<int32_t>();
    // Room for the longest values: 20 digits for a uint64_t, 11 characters for the lowest int32_t,
    // plus the terminator.
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRIu64, u);
    FUZZ_CHECK(StringToUInt64(text) == u);
    FUZZ_CHECK(IsNumericText(text));
    std::snprintf(text, sizeof(text), "%" PRId32, i);
    FUZZ_CHECK(StringToInt(text) == i);
    FUZZ_CHECK(IsNumericText(text));
    // Whole numbers up to 2^24 are exact in a float.
    const int32_t small = i % (1 << 24);
    // The remainder keeps the sign of i and stays within 16777215 either way: 16777219 becomes 3,
    // and -16777219 becomes -3.
    std::snprintf(text, sizeof(text), "%" PRId32, small);
    int count = 0;
    FUZZ_CHECK(StringToFloat(text, &count) == float(small));
    FUZZ_CHECK(count == int(std::strlen(text)));

    const std::vector<uint8_t> bytes = input.TakeBytes(32);
    // Two digits a byte and a final zero: 4 bytes need 9 characters. BytesToHex returns the number
    // of bytes converted, not of digits written.
    std::vector<char> hex(bytes.size() * 2 + 1, 0);
    FUZZ_CHECK(BytesToHex(bytes.data(), bytes.size(), hex.data()) == bytes.size());
    std::vector<uint8_t> back(bytes.size());
    HexToBytes(hex.data(), back.size(), back.data());
    FUZZ_CHECK(back == bytes);

    const std::string any = input.TakeText(40);
    size_t stop = 0;
    (void)IsNumericText(any.c_str(), &stop);
    // Arbitrary text has no known value to compare with, so only the reported stop position is
    // checked; it may equal the length but not pass it.
    FUZZ_CHECK(stop <= any.size());
    (void)StringToFloat(any.c_str(), &count);
    FUZZ_CHECK(count >= 0 && size_t(count) <= any.size());
    (void)StringToInt(any.c_str());
    (void)StringToUInt64(any.c_str());
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    // The remainder gives every byte value a group: 4 selects the version checks, as 1 does.
    switch (input.Take<uint8_t>() % 3)
    {
    case 0:
        CheckPaths(input);
        break;
    case 1:
        CheckVersion(input);
        break;
    default:
        CheckNumbers(input);
        break;
    }
    return 0;
}

// The seeds (SeedSupport.h).
void SeedText(const std::filesystem::path& folder)
{
    // The leading 0, 1 or 2 of each seed selects its group. The literals are split after a length
    // byte because a hex escape takes in every hex digit that follows it, such as the A of
    // "Assets".
    FuzzSeed(folder, "text", "path",
             FuzzWith(0, FuzzBytes("\x10"
                                   "Assets/Data.bytes"
                                   "\x05"
                                   "x.txt")));
    FuzzSeed(folder, "text", "version",
             FuzzWith(1, FuzzBytes("\x08"
                                   "5.6.0f3"
                                   "\x07"
                                   "2017.1b")));
    FuzzSeed(folder, "text", "numbers",
             FuzzWith(2, FuzzBytes("12345678-1234\x04\xde\xad\xbe\xef\x05"
                                   "+1.5e")));
}
FUZZ_SEEDS(SeedText)
