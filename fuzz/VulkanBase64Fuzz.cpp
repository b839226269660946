// Base64 decoding of the escaped parameter names of Vulkan GPU programs. The
// first byte picks the output capacity (0 to 255), the rest is the text.
// Properties: nothing past the capacity is written (guard bytes stay), the
// count written is at most the capacity and at most 3/4 of the alphabet
// letters read; and the text of the decoded bytes, encoded again, decodes to
// the same bytes when there is room.

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/vulkan/VKBase64.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
std::string Encode(const unsigned char* data, size_t size)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < size; i += 3)
    {
        uint32_t group = uint32_t(data[i]) << 16;
        if (i + 1 < size)
            group |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size)
            group |= data[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < size ? kAlphabet[group & 63] : '=';
    }
    return text;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t capacity = data[0];
    // A copy of exactly the text, so a read past its end is a sanitizer report.
    std::vector<char> text(data + 1, data + size);
    constexpr size_t kGuard = 16;
    std::vector<unsigned char> output(capacity + kGuard, 0xA5);
    const size_t written = DecodeBase64(text.data(), text.size(), output.data(), capacity);
    FUZZ_CHECK(written <= capacity);
    for (size_t i = capacity; i < output.size(); ++i)
        FUZZ_CHECK(output[i] == 0xA5);
    size_t letters = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        letters += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    }
    FUZZ_CHECK(written <= letters * 3 / 4);

    const std::string again = Encode(output.data(), written);
    std::vector<unsigned char> roundTrip(written + 3);
    const size_t back = DecodeBase64(again.data(), again.size(), roundTrip.data(), roundTrip.size());
    FUZZ_CHECK(back == written);
    FUZZ_CHECK(std::equal(roundTrip.begin(), roundTrip.begin() + long(back), output.begin()));
    return 0;
}

// The seeds (SeedSupport.h).
void SeedVulkanBase64(const std::filesystem::path& folder)
{
    // vulkan_base64: capacity byte, then an escaped parameter name.
    FuzzSeed(folder, "vulkan_base64", "groups", FuzzWith(64, FuzzBytes("TWFuTWE=")));
    FuzzSeed(folder, "vulkan_base64", "spaced", FuzzWith(64, FuzzBytes("T W\nF\tu*TQ")));
    FuzzSeed(folder, "vulkan_base64", "short-room", FuzzWith(4, FuzzBytes("TWFuTWE")));
}
FUZZ_SEEDS(SeedVulkanBase64)
