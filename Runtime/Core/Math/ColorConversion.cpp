/*
 * Converts colours from temperatures, HTML-style text and packed pixels, and between gamma and
 * linear space. The scalar transfer curves carry the colour versions, which convert red, green and
 * blue and pass alpha through. The "IfNeeded" and "InGammaSpace" variants first ask a file-wide
 * provider callback for the active space. Until a provider is set, the space reads as
 * uninitialized and those variants return their input unchanged.
 */
#include "Runtime/Core/Math/ColorConversion.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/StringUtilities.h"

// Evaluates rational fits in thousands of kelvin, with separate fits on either side of 6.57. The
// upper red and green denominators reach zero near t = 3.53 and 2.72, so those fits must stay
// above the split.
ColorRGBAf ColorTemperatureToRGB(float kelvin)
{
    float t = std::clamp(kelvin, 1000.0f, 40000.0f) / 1000.0f;
    const float kSplit = 6.57f;
    float r, g, b;
    if (t < kSplit)
    {
        r = 1.0f;
        g = (414.27099609375f * t - 399.8089904785156f + 111.54299926757812f * t * t) /
            (164.14300537109375f * t + 2779.239990234375f + 84.73560333251953f * t * t);
    }
    else
    {
        r = (0.21642200648784637f * t + 1.356510043144226f + 0.0006337150116451085f * t * t) /
            (0.9187110066413879f * t - 3.24222993850708f);
        g = (734.6160278320312f * t + 1370.3800048828125f + 0.6899549961090088f * t * t) /
            (1699.8699951171875f * t - 4625.68994140625f);
    }
    if (t > kSplit)
        b = 1.0f;
    else
        b = (348.9630126953125f - 523.530029296875f * t + 183.6199951171875f * t * t) /
            (2848.820068359375f - 214.52000427246094f * t + 78.86139678955078f * t * t);
    // The fits overshoot the unit range: at 1500 K the blue numerator is about -23, which becomes
    // 0 here.
    return ColorRGBAf(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f), 1.0f);
}

namespace
{
struct NamedColor
{
    const char* name;
    uint8_t r, g, b, a;
};

const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0, 255},       {"cyan", 0, 255, 255, 255},        {"blue", 0, 0, 255, 255},
    {"darkblue", 0, 0, 160, 255},  {"lightblue", 173, 216, 230, 255}, {"purple", 128, 0, 128, 255},
    {"yellow", 255, 255, 0, 255},  {"lime", 0, 255, 0, 255},          {"fuchsia", 255, 0, 255, 255},
    {"white", 255, 255, 255, 255}, {"silver", 192, 192, 192, 255},    {"grey", 128, 128, 128, 255},
    {"black", 0, 0, 0, 255},       {"orange", 255, 165, 0, 255},      {"brown", 165, 42, 42, 255},
    {"maroon", 128, 0, 0, 255},    {"green", 0, 128, 0, 255},         {"olive", 128, 128, 0, 255},
    {"navy", 0, 0, 128, 255},      {"teal", 0, 128, 128, 255},        {"aqua", 0, 255, 255, 255},
    {"magenta", 255, 0, 255, 255},
};

bool EqualsIgnoreAsciiCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (x != y)
            return false;
    }
    // The loop stops at the shorter string's end, so this is true only when both ended: "red"
    // against "redder" compares the terminator with 'd' and fails.
    return *a == *b;
}

ActiveColorSpaceProvider g_ColorSpaceProvider = nullptr;
} // namespace

// On failure, out is left opaque white, not its previous value. Names need no '#', and hex digits
// require one.
bool ParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;
    if (text[0] != '#')
    {
        for (const NamedColor& c : kNamedColors)
        {
            if (EqualsIgnoreAsciiCase(text, c.name))
            {
                out = ColorRGBA32(c.r, c.g, c.b, c.a);
                return true;
            }
        }
        return false;
    }
    size_t length = std::strlen(text);
    // Caps the digits at eight, which is what keeps the copies below inside the buffer.
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;

    char digits[9] = {};
    size_t n = length - 1;
    if (n == 3 || n == 4)
    {
        // Short forms double each digit: "#f80" becomes "ff8800", giving 255, 136, 0.
        for (size_t i = 0; i < n; ++i)
            digits[2 * i] = digits[2 * i + 1] = text[1 + i];
        n *= 2;
    }
    else if (n == 6 || n == 8)
    {
        std::memcpy(digits, text + 1, n);
    }
    else
    {
        return false;
    }
    // Alpha keeps 255 when only three colour bytes are given.
    uint8_t bytes[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < n / 2; ++i)
        bytes[i] = uint8_t(HexDigitValue(digits[2 * i]) * 16 + HexDigitValue(digits[2 * i + 1]));
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

// A factor of 510 leaves the channel unchanged: 255 turns 128 into 64, and 1020 turns 200 into
// 400, capped at 255. The result stays in its shifted position, so channels can be ORed together.
uint32_t ScalePackedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift)
{
    uint32_t v = (pixel & mask) >> shift;
    uint32_t scaled = std::min<uint32_t>(factor * v / 510u, 255u);
    return scaled << shift;
}

// Negative input stays negative through the linear segment. Above 1 a plain 2.2 power takes over,
// so 2 gives about 4.59.
float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value > 1.0f)
        return std::pow(value, 2.2f);
    return 1.0f;
}

// Inverts GammaToLinearSpace except below zero, where negatives collapse to 0.
float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
    if (value > 1.0f)
        return std::pow(value, 1.0f / 2.2f);
    return 1.0f;
}

void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider)
{
    g_ColorSpaceProvider = provider;
}

int GetActiveColorSpace()
{
    return g_ColorSpaceProvider ? g_ColorSpaceProvider() : kUninitializedColorSpace;
}

ColorRGBAf GammaToLinearColor(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                      color.a);
}

ColorRGBAf LinearToGammaColor(const ColorRGBAf& color)
{
    return ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b),
                      color.a);
}

ColorRGBAf LinearColorFromGammaIfNeeded(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearColor(color) : color;
}

ColorRGBAf GammaColorFromLinearIfNeeded(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == kLinearColorSpace ? LinearToGammaColor(color) : color;
}

// Unlike the two functions above, this converts when gamma space is active and leaves the colour
// alone in linear space.
ColorRGBAf GammaColorFromLinearInGammaSpace(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == kGammaColorSpace ? LinearToGammaColor(color) : color;
}
