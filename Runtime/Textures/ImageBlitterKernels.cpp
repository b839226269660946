/*
 * Supplies the row functions of the blitter and the lookups that select them by format or pixel
 * size. Channel descriptors, evaluated at compile time, drive the templates for conversion and for
 * 16-bit blending, so each format pair gets its own loop with the layout fixed. A lookup returns
 * null where no function exists, and callers must test for that. The row functions check neither
 * pointers nor ranges: count, positions and widths in BlitRowArgs must already fit the rows. The
 * luminance table is the only data filled at run time, and BuildLuminanceTable must run before a
 * conversion to kBlitL8.
 */
#include "Runtime/Textures/ImageBlitterKernels.h"

#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Math/Half.h"

namespace
{
// ---- descriptors ----

constexpr BlitChannel Bits(uint32_t bits, uint32_t shift)
{
    // Bits(5, 11) gives the mask 31 << 11 = 0xF800.
    return {bits, shift, ((1u << bits) - 1u) << shift};
}
// For float formats the shift holds the component's index within the pixel, not a bit position,
// and the bit count of 1 only marks the component as present.
constexpr BlitChannel Component(uint32_t index)
{
    return {1, index, 1u << index};
}
// Loops over channels recognise an absent one by its zero bit count; the zero mask also makes
// Extract return 0 for it.
constexpr BlitChannel kNone = {0, 0, 0};

// The array holds an empty slot, then alpha, red, green and blue. It is indexed by the
// kBlitChannel constants, so this order must agree with them.
constexpr BlitPixelFormat Integer(uint32_t bytes, BlitChannel a, BlitChannel r, BlitChannel g, BlitChannel b)
{
    return {kBlitKindInteger, bytes, {kNone, a, r, g, b}};
}
constexpr BlitPixelFormat Floats(uint32_t kind, uint32_t bytes, BlitChannel a, BlitChannel r, BlitChannel g,
                                 BlitChannel b)
{
    return {kind, bytes, {kNone, a, r, g, b}};
}

// Shifts count from the low end of a word loaded with its first byte lowest. ARGB32 has alpha at
// shift 0, so alpha is the first byte in memory; RGB565 has red at shift 11, in the upper bits of
// the second byte.
constexpr BlitPixelFormat MakeBlitPixelFormat(int32_t format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return Integer(1, Bits(8, 0), kNone, kNone, kNone);
    case kTexFormatARGB4444: return Integer(2, Bits(4, 12), Bits(4, 8), Bits(4, 4), Bits(4, 0));
    case kTexFormatRGB24: return Integer(3, kNone, Bits(8, 0), Bits(8, 8), Bits(8, 16));
    case kTexFormatARGB32: return Integer(4, Bits(8, 0), Bits(8, 8), Bits(8, 16), Bits(8, 24));
    case kTexFormatRGB565: return Integer(2, kNone, Bits(5, 11), Bits(6, 5), Bits(5, 0));
    case kTexFormatBGR24: return Integer(3, kNone, Bits(8, 16), Bits(8, 8), Bits(8, 0));
    case kTexFormatRGBA4444: return Integer(2, Bits(4, 0), Bits(4, 12), Bits(4, 8), Bits(4, 4));
    case kTexFormatBGRA32: return Integer(4, Bits(8, 24), Bits(8, 16), Bits(8, 8), Bits(8, 0));
    case kBlitABGR32: return Integer(4, Bits(8, 0), Bits(8, 24), Bits(8, 16), Bits(8, 8));
    case kTexFormatRHalf: return Floats(kBlitKindHalf, 2, kNone, Component(0), kNone, kNone);
    case kTexFormatRGHalf: return Floats(kBlitKindHalf, 4, kNone, Component(0), Component(1), kNone);
    case kTexFormatRGBAHalf: return Floats(kBlitKindHalf, 8, Component(3), Component(0), Component(1), Component(2));
    case kTexFormatRFloat: return Floats(kBlitKindFloat, 4, kNone, Component(0), kNone, kNone);
    case kTexFormatRGFloat: return Floats(kBlitKindFloat, 8, kNone, Component(0), Component(1), kNone);
    case kTexFormatRGBFloat: return Floats(kBlitKindFloat, 12, kNone, Component(0), Component(1), Component(2));
    case kTexFormatRGBAFloat: return Floats(kBlitKindFloat, 16, Component(3), Component(0), Component(1), Component(2));
    case kTexFormatARGBFloat: return Floats(kBlitKindFloat, 16, Component(0), Component(1), Component(2), Component(3));
    // RGBA32 has no case of its own and uses this layout, as does any value not named above.
    default: return Integer(4, Bits(8, 24), Bits(8, 0), Bits(8, 8), Bits(8, 16));
    }
}

// The table ends at kTexFormatRGBFloat. GetBlitterPixelFormat answers for values outside it with
// the two separate descriptors below.
constexpr int32_t kDescriptorTableSize = kTexFormatRGBFloat + 1;
struct DescriptorTable
{
    BlitPixelFormat formats[kDescriptorTableSize];
};
constexpr DescriptorTable MakeDescriptorTable()
{
    DescriptorTable table = {};
    for (int32_t i = 0; i < kDescriptorTableSize; ++i)
        table.formats[i] = MakeBlitPixelFormat(i);
    return table;
}
constexpr DescriptorTable kDescriptors = MakeDescriptorTable();
constexpr BlitPixelFormat kABGR32Descriptor = MakeBlitPixelFormat(kBlitABGR32);
constexpr BlitPixelFormat kDefaultDescriptor = MakeBlitPixelFormat(kTexFormatRGBA32);

// ---- little-endian pixel words ----

template<int Bytes>
inline uint32_t LoadWord(const uint8_t* p)
{
    // Reading byte by byte needs no alignment and gives the same word on any host byte order. A
    // 3-byte pixel never touches a fourth byte, which at the end of a row could lie outside the
    // image.
    uint32_t v = p[0];
    if constexpr (Bytes > 1)
        v |= uint32_t(p[1]) << 8;
    if constexpr (Bytes > 2)
        v |= uint32_t(p[2]) << 16;
    if constexpr (Bytes > 3)
        v |= uint32_t(p[3]) << 24;
    return v;
}

template<int Bytes>
inline void StoreWord(uint8_t* p, uint32_t v)
{
    // Bits above the pixel's size are dropped, so a 3-byte store leaves the next pixel alone.
    p[0] = uint8_t(v);
    if constexpr (Bytes > 1)
        p[1] = uint8_t(v >> 8);
    if constexpr (Bytes > 2)
        p[2] = uint8_t(v >> 16);
    if constexpr (Bytes > 3)
        p[3] = uint8_t(v >> 24);
}

// ---- luminance ----

struct LuminanceTable
{
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
};
// All zero until BuildLuminanceTable has run, and only read after that, so the row functions take
// no lock.
LuminanceTable g_Luminance;
std::once_flag g_LuminanceOnce;

// ---- integer converters ----

constexpr int32_t IntegerBytes(int32_t format)
{
    // kBlitL8 has no case in MakeBlitPixelFormat, whose default would report 4 bytes.
    return format == kBlitL8 ? 1 : int32_t(MakeBlitPixelFormat(format).bytesPerPixel);
}

// Widening replicates the top bits (4 -> 8: n x 17, 5 -> 8: (n << 3) | (n >> 2),
// ...); narrowing keeps the top bits.
constexpr uint32_t ResizeChannel(uint32_t v, uint32_t from, uint32_t to)
{
    if (from == to)
        return v;
    // Narrowing truncates and does not round: 200 in 8 bits becomes 25 in 5 bits.
    if (from > to)
        return v >> (from - to);
    // Filling the low bits from the top keeps full scale at full scale: 31 in 5 bits gives 248 | 7
    // = 255, and 0 stays 0. One copy is enough because no channel here grows to more than twice
    // its width.
    const uint32_t r = v << (to - from);
    return r | (r >> from);
}

inline uint32_t Extract(uint32_t word, const BlitChannel& c)
{
    return (word & c.mask) >> c.shift;
}

// S and D are template arguments, so layouts and pixel sizes are constants in the loop. Pure red
// in RGB565, 0xF800, becomes ARGB32 with red 31 widened to 255 and alpha filled to 255: the word
// is 0x0000FFFF, stored as bytes 255, 255, 0, 0.
template<int32_t S, int32_t D>
void ConvertIntegerRow(const BlitRowArgs& args)
{
    constexpr BlitPixelFormat s = MakeBlitPixelFormat(S);
    constexpr BlitPixelFormat d = MakeBlitPixelFormat(D);
    constexpr int32_t sourceBytes = IntegerBytes(S);
    constexpr int32_t destinationBytes = IntegerBytes(D);
    const uint8_t* src = args.source0;
    uint8_t* dst = args.destination;
    for (int32_t i = 0; i < args.count; ++i, src += sourceBytes, dst += destinationBytes)
    {
        const uint32_t in = LoadWord<sourceBytes>(src);
        uint32_t out = 0;
        if constexpr (D == kBlitL8)
        {
            // Each channel is widened to 8 bits first, because the luminance tables have 256
            // entries. Alpha plays no part in the result.
            const BlitChannel& r = s.channels[kBlitChannelRed];
            const BlitChannel& g = s.channels[kBlitChannelGreen];
            const BlitChannel& b = s.channels[kBlitChannelBlue];
            out = GetBlitLuminance(ResizeChannel(Extract(in, r), r.bits, 8), ResizeChannel(Extract(in, g), g.bits, 8),
                                   ResizeChannel(Extract(in, b), b.bits, 8));
        }
        else
        {
            for (int32_t c = kBlitChannelAlpha; c <= kBlitChannelBlue; ++c)
            {
                const BlitChannel& dc = d.channels[c];
                if (dc.bits == 0)
                    continue;
                uint32_t v;
                // A luminance source gives the same grey to red, green and blue, and full alpha.
                if constexpr (S == kBlitL8)
                    v = c == kBlitChannelAlpha ? (1u << dc.bits) - 1u : ResizeChannel(in & 0xFF, 8, dc.bits);
                else
                {
                    const BlitChannel& sc = s.channels[c];
                    // A channel missing from the source becomes opaque for alpha and zero for a
                    // colour. Alpha8 therefore converts to black with the source's alpha, and
                    // RGB24 to an opaque pixel.
                    if (sc.bits != 0)
                        v = ResizeChannel(Extract(in, sc), sc.bits, dc.bits);
                    else
                        v = c == kBlitChannelAlpha ? (1u << dc.bits) - 1u : 0u;
                }
                out |= v << dc.shift;
            }
        }
        StoreWord<destinationBytes>(dst, out);
    }
}

struct IntegerConverterEntry
{
    int32_t source;
    int32_t destination;
    BlitRowFunction function;
};

#define ORVEX_INT_CONVERTER(S, D) {S, D, ConvertIntegerRow<S, D>}
// ARGB32 is the hub: each other integer format here has a converter to it and one from it.
// BlitRowConverter::Set relies on this to join pairs with no direct entry, such as Alpha8 to
// RGB565. Removing a hub entry would break all the two-step conversions through it, float ones
// included.
constexpr IntegerConverterEntry kIntegerConverters[] = {
    ORVEX_INT_CONVERTER(kBlitL8, kTexFormatRGB565),
    ORVEX_INT_CONVERTER(kBlitL8, kTexFormatRGB24),
    ORVEX_INT_CONVERTER(kBlitL8, kTexFormatARGB4444),
    ORVEX_INT_CONVERTER(kBlitL8, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatAlpha8, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatRGB565, kBlitL8),
    ORVEX_INT_CONVERTER(kTexFormatRGB565, kTexFormatRGB24),
    ORVEX_INT_CONVERTER(kTexFormatRGB565, kTexFormatARGB4444),
    ORVEX_INT_CONVERTER(kTexFormatRGB565, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatRGB565, kTexFormatBGR24),
    ORVEX_INT_CONVERTER(kTexFormatRGB24, kBlitL8),
    ORVEX_INT_CONVERTER(kTexFormatRGB24, kTexFormatRGB565),
    ORVEX_INT_CONVERTER(kTexFormatRGB24, kTexFormatARGB4444),
    ORVEX_INT_CONVERTER(kTexFormatRGB24, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatARGB4444, kBlitL8),
    ORVEX_INT_CONVERTER(kTexFormatARGB4444, kTexFormatRGB565),
    ORVEX_INT_CONVERTER(kTexFormatARGB4444, kTexFormatRGB24),
    ORVEX_INT_CONVERTER(kTexFormatARGB4444, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatARGB4444, kBlitABGR32),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kBlitL8),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatAlpha8),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatRGB565),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatRGB24),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatARGB4444),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatBGR24),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kBlitABGR32),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatRGBA4444),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatBGRA32),
    ORVEX_INT_CONVERTER(kTexFormatARGB32, kTexFormatRGBA32),
    ORVEX_INT_CONVERTER(kTexFormatBGR24, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kBlitABGR32, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatRGBA4444, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatRGBA4444, kBlitABGR32),
    ORVEX_INT_CONVERTER(kTexFormatBGRA32, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatBGRA32, kBlitABGR32),
    ORVEX_INT_CONVERTER(kTexFormatRGBA32, kTexFormatARGB32),
    ORVEX_INT_CONVERTER(kTexFormatRGBA32, kBlitABGR32),
};
#undef ORVEX_INT_CONVERTER

// ---- float family ----

// Component values of the float family and the ARGB32 hub, matched by name
// (red, green, blue, alpha); a component the source lacks reads as 1.
struct Rgba
{
    float c[4]; // red, green, blue, alpha
};

// Maps the red, green, blue, alpha order of Rgba to descriptor indices. Matching by name and not
// by position is what lets ARGBFloat and RGBAFloat convert into each other correctly.
constexpr int32_t kNameOfChannel[4] = {kBlitChannelRed, kBlitChannelGreen, kBlitChannelBlue, kBlitChannelAlpha};

inline float BitsToFloat(uint32_t bits)
{
    float f;
    // memcpy copies the bit pattern without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
inline uint32_t FloatToBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Rounding half conversion; both zeros give +0.
inline Half RoundToHalf(float f)
{
    const uint32_t bits = FloatToBits(f);
    return (bits & 0x7FFFFFFFu) == 0 ? Half(0) : FloatToHalf(bits);
}

template<int32_t F>
inline Rgba ReadFloatPixel(const uint8_t* p)
{
    constexpr BlitPixelFormat d = MakeBlitPixelFormat(F);
    // Components the format lacks are skipped in the loop and keep this 1.
    Rgba out = {{1.0f, 1.0f, 1.0f, 1.0f}};
    for (int32_t n = 0; n < 4; ++n)
    {
        const BlitChannel& c = d.channels[kNameOfChannel[n]];
        if (c.bits == 0)
            continue;
        if constexpr (d.kind == kBlitKindHalf)
        {
            Half h;
            // The shift is a component index, so multiplying it by the element size gives the byte
            // offset: red in ARGBFloat has index 1 and is read at byte 4. memcpy also copes with
            // pixels that are not aligned to the element size.
            std::memcpy(&h, p + c.shift * 2, sizeof(h));
            // HalfToFloat returns the float as a bit pattern, hence the extra step.
            out.c[n] = BitsToFloat(HalfToFloat(h));
        }
        else
            std::memcpy(&out.c[n], p + c.shift * 4, sizeof(float));
    }
    return out;
}

template<int32_t F>
inline void WriteFloatPixel(uint8_t* p, const Rgba& value)
{
    constexpr BlitPixelFormat d = MakeBlitPixelFormat(F);
    for (int32_t n = 0; n < 4; ++n)
    {
        const BlitChannel& c = d.channels[kNameOfChannel[n]];
        // Components without a place in the destination are dropped, so RGBAFloat to RGHalf keeps
        // red and green only.
        if (c.bits == 0)
            continue;
        if constexpr (d.kind == kBlitKindHalf)
        {
            const Half h = RoundToHalf(value.c[n]);
            std::memcpy(p + c.shift * 2, &h, sizeof(h));
        }
        else
            std::memcpy(p + c.shift * 4, &value.c[n], sizeof(float));
    }
}

// Each pixel passes through Rgba, so one template covers all pairs. RFloat to RGBAFloat yields red
// followed by 1, 1, 1. Values are not clamped here; only the path to ARGB32 does that.
template<int32_t S, int32_t D>
void ConvertFloatRow(const BlitRowArgs& args)
{
    constexpr uint32_t sourceBytes = MakeBlitPixelFormat(S).bytesPerPixel;
    constexpr uint32_t destinationBytes = MakeBlitPixelFormat(D).bytesPerPixel;
    for (int32_t i = 0; i < args.count; ++i)
        WriteFloatPixel<D>(args.destination + i * destinationBytes, ReadFloatPixel<S>(args.source0 + i * sourceBytes));
}

// One 255th, which maps bytes 0 to 255 onto 0 to 1.
constexpr float kByteToFloat = 0.003921569f;

template<int32_t D>
void ConvertARGB32ToFloatRow(const BlitRowArgs& args)
{
    constexpr uint32_t destinationBytes = MakeBlitPixelFormat(D).bytesPerPixel;
    for (int32_t i = 0; i < args.count; ++i)
    {
        const uint8_t* p = args.source0 + i * 4;
        // ARGB32 stores alpha in its first byte, while Rgba keeps it last.
        const Rgba value = {{p[1] * kByteToFloat, p[2] * kByteToFloat, p[3] * kByteToFloat, p[0] * kByteToFloat}};
        WriteFloatPixel<D>(args.destination + i * destinationBytes, value);
    }
}

// Clamped to [0, 1] (NaN to 0), then floor(x x 255 + 0.5).
inline uint8_t FloatToByte(float x)
{
    // The comparisons are written so that NaN fails the first one and gives 0. The cast truncates,
    // which equals floor for a value that cannot be negative: 0.5 gives 127.5 + 0.5 = 128, and 1
    // gives 255.
    const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

template<int32_t S>
void ConvertFloatToARGB32Row(const BlitRowArgs& args)
{
    constexpr BlitPixelFormat s = MakeBlitPixelFormat(S);
    for (int32_t i = 0; i < args.count; ++i)
    {
        const Rgba value = ReadFloatPixel<S>(args.source0 + i * s.bytesPerPixel);
        uint8_t* p = args.destination + i * 4;
        for (int32_t n = 0; n < 4; ++n)
        {
            // Byte order alpha, red, green, blue; a missing component is 255.
            const int32_t byte = n == 3 ? 0 : n + 1;
            // An RFloat pixel of 0.5 becomes the bytes 255, 128, 255, 255: alpha, green and blue
            // are absent and only red is converted.
            p[byte] = s.channels[kNameOfChannel[n]].bits != 0 ? FloatToByte(value.c[n]) : 255;
        }
    }
}

// The position in this list is the index into the converter tables. The tables are built from the
// list and looked up through it, so the order may change, but the count of 8 is repeated in the
// array sizes and loops.
constexpr int32_t kFloatFamily[8] = {kTexFormatRFloat,  kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
                                     kTexFormatARGBFloat, kTexFormatRHalf, kTexFormatRGHalf,   kTexFormatRGBAHalf};

// The -1 for other formats also serves as the membership test in IsBlitFloatFormat.
constexpr int32_t FloatFamilyIndex(int32_t format)
{
    for (int32_t i = 0; i < 8; ++i)
        if (kFloatFamily[i] == format)
            return i;
    return -1;
}

template<int32_t S, int32_t... D>
constexpr void FillFloatRow(BlitRowFunction* row, std::integer_sequence<int32_t, D...>)
{
    ((row[D] = D == FloatFamilyIndex(S) ? nullptr : ConvertFloatRow<S, kFloatFamily[D]>), ...);
}

// The first index of pairs is the source format and the second the destination. The diagonal is
// null: equal formats have no converter, and unscaled blits between them are plain copies.
struct FloatConverterTable
{
    BlitRowFunction pairs[8][8];
    BlitRowFunction fromARGB32[8];
    BlitRowFunction toARGB32[8];
};

// The sequence 0 to 7 is expanded twice, over sources here and over destinations in FillFloatRow,
// which instantiates a row function for each pair of different formats at compile time.
template<int32_t... I>
constexpr FloatConverterTable MakeFloatConverterTable(std::integer_sequence<int32_t, I...> seq)
{
    FloatConverterTable table = {};
    (FillFloatRow<kFloatFamily[I]>(table.pairs[I], seq), ...);
    ((table.fromARGB32[I] = ConvertARGB32ToFloatRow<kFloatFamily[I]>), ...);
    ((table.toARGB32[I] = ConvertFloatToARGB32Row<kFloatFamily[I]>), ...);
    return table;
}
constexpr FloatConverterTable kFloatConverters = MakeFloatConverterTable(std::make_integer_sequence<int32_t, 8>());

// ---- point kernels ----

template<int Bytes>
void PointKernel(const BlitRowArgs& args)
{
    // The upper 16 bits of x select the source pixel and the fraction is ignored. Only source0 is
    // read, so the second row and the row weights do not matter here. There is no clamp: start and
    // step must keep x inside the row.
    uint32_t x = args.x;
    uint8_t* dst = args.destination;
    for (int32_t i = 0; i < args.count; ++i, x += args.xStep, dst += Bytes)
        std::memcpy(dst, args.source0 + (x >> 16) * Bytes, Bytes);
}

// ---- integer bilinear kernels ----

inline uint32_t NextPixel(uint32_t s, int32_t sourceWidth)
{
    // The last column is paired with itself, so the right edge blends to its own colour and
    // nothing behind the row is read.
    return s + 1 < uint32_t(sourceWidth) ? s + 1 : s;
}

// One, two or three bytes of 8-bit channels (k = 8).
template<int Bytes>
void BilinearBytesKernel(const BlitRowArgs& args)
{
    // Only the top 8 of the 16 fraction bits are used, so a weight and its complement add up to
    // 256 and the shift by 8 divides by their sum.
    const uint32_t fy = args.yFraction >> 8;
    uint32_t x = args.x;
    uint8_t* dst = args.destination;
    for (int32_t i = 0; i < args.count; ++i, x += args.xStep, dst += Bytes)
    {
        const uint32_t s = x >> 16;
        const uint32_t s1 = NextPixel(s, args.sourceWidth);
        const uint32_t fx = (x >> 8) & 0xFF;
        const uint8_t* a0 = args.source0 + s * Bytes;
        const uint8_t* a1 = args.source0 + s1 * Bytes;
        const uint8_t* b0 = args.source1 + s * Bytes;
        const uint8_t* b1 = args.source1 + s1 * Bytes;
        for (int c = 0; c < Bytes; ++c)
        {
            // With 100 and 200 and a weight of 64, a quarter of the way, the result is (100 x 192
            // + 200 x 64) >> 8 = 125. Both horizontal blends and the vertical one truncate, so
            // results can lie slightly below the exact value but never above 255.
            const uint32_t top = (a0[c] * (256 - fx) + a1[c] * fx) >> 8;
            const uint32_t bottom = (b0[c] * (256 - fx) + b1[c] * fx) >> 8;
            dst[c] = uint8_t((top * (256 - fy) + bottom * fy) >> 8);
        }
    }
}

// Two 8-bit channels at a time in the 0x00FF00FF lanes of the word.
inline uint32_t LerpLanes(uint32_t p, uint32_t q, uint32_t f)
{
    // Each lane is 16 bits wide and the weighted sum is at most 255 x 256 = 65280, so no carry
    // reaches the lane above. After the shift, the mask removes the remains of the upper lane's
    // low bits.
    const uint32_t g = 256 - f;
    const uint32_t even = (((p & 0x00FF00FFu) * g + (q & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    // The other two channels are moved down into the same lanes, blended there, and shifted back
    // when the halves are joined.
    const uint32_t odd = ((((p >> 8) & 0x00FF00FFu) * g + ((q >> 8) & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    return even | (odd << 8);
}

// All four bytes are treated alike, so the channel order does not matter and one kernel serves the
// four 32-bit formats. The arithmetic matches BilinearBytesKernel, truncation included.
void Bilinear4Kernel(const BlitRowArgs& args)
{
    const uint32_t fy = args.yFraction >> 8;
    uint32_t x = args.x;
    uint8_t* dst = args.destination;
    for (int32_t i = 0; i < args.count; ++i, x += args.xStep, dst += 4)
    {
        const uint32_t s = x >> 16;
        const uint32_t s1 = NextPixel(s, args.sourceWidth);
        const uint32_t fx = (x >> 8) & 0xFF;
        uint32_t a0, a1, b0, b1;
        // memcpy reads the word at any alignment. Host byte order has no effect, because the word
        // is stored back the same way.
        std::memcpy(&a0, args.source0 + s * 4, 4);
        std::memcpy(&a1, args.source0 + s1 * 4, 4);
        std::memcpy(&b0, args.source1 + s * 4, 4);
        std::memcpy(&b1, args.source1 + s1 * 4, 4);
        const uint32_t out = LerpLanes(LerpLanes(a0, a1, fx), LerpLanes(b0, b1, fx), fy);
        std::memcpy(dst, &out, 4);
    }
}

// 16-bit packed formats: every channel with K fraction bits.
template<int32_t F, uint32_t K>
void BilinearPacked16Kernel(const BlitRowArgs& args)
{
    // K is 5 for RGB565 and 4 for the 4444 formats, which gives 32 or 16 weight steps between two
    // pixels.
    constexpr BlitPixelFormat d = MakeBlitPixelFormat(F);
    constexpr uint32_t one = 1u << K;
    const uint32_t fy = args.yFraction >> (16 - K);
    uint32_t x = args.x;
    uint8_t* dst = args.destination;
    for (int32_t i = 0; i < args.count; ++i, x += args.xStep, dst += 2)
    {
        const uint32_t s = x >> 16;
        const uint32_t s1 = NextPixel(s, args.sourceWidth);
        // The mask removes the whole-pixel part of x that the shift leaves above the fraction.
        // yFraction carries no such part, so fy needs no mask.
        const uint32_t fx = (x >> (16 - K)) & (one - 1);
        const uint32_t a0 = LoadWord<2>(args.source0 + s * 2), a1 = LoadWord<2>(args.source0 + s1 * 2);
        const uint32_t b0 = LoadWord<2>(args.source1 + s * 2), b1 = LoadWord<2>(args.source1 + s1 * 2);
        uint32_t out = 0;
        for (int32_t c = kBlitChannelAlpha; c <= kBlitChannelBlue; ++c)
        {
            const BlitChannel& ch = d.channels[c];
            if (ch.bits == 0)
                continue;
            // Halfway between 31 and 0 with K = 5 the weights are 16 and 16, and (31 x 16 + 0) >>
            // 5 = 15. Every blend lies between its two inputs, so it still fits the channel when
            // it is shifted back into place.
            const uint32_t top = (Extract(a0, ch) * (one - fx) + Extract(a1, ch) * fx) >> K;
            const uint32_t bottom = (Extract(b0, ch) * (one - fx) + Extract(b1, ch) * fx) >> K;
            out |= (((top * (one - fy) + bottom * fy) >> K) << ch.shift) & ch.mask;
        }
        StoreWord<2>(dst, out);
    }
}

// ---- float bilinear kernels ----

template<int Components, bool IsHalf>
void FloatBilinearKernel(const BlitRowArgs& args)
{
    using Element = std::conditional_t<IsHalf, Half, float>;
    // Pixel size follows from component count and element type, so the same body handles 2-byte
    // pixels up to 16-byte ones.
    constexpr int pixelBytes = Components * int(sizeof(Element));
    const float fy = args.yFractionFloat;
    uint32_t x = args.x;
    uint8_t* dst = args.destination;
    for (int32_t i = 0; i < args.count; ++i, x += args.xStep, dst += pixelBytes)
    {
        const uint32_t s = x >> 16;
        const uint32_t s1 = NextPixel(s, args.sourceWidth);
        // All 16 fraction bits are used here, unlike in the integer kernels, and the weight stays
        // below 1.
        const float fx = float(x & 0xFFFF) / 65536.0f;
        Element a0[Components], a1[Components], b0[Components], b1[Components], out[Components];
        // The four neighbours are copied into local arrays, which gives aligned elements whatever
        // the alignment of the row.
        std::memcpy(a0, args.source0 + s * pixelBytes, pixelBytes);
        std::memcpy(a1, args.source0 + s1 * pixelBytes, pixelBytes);
        std::memcpy(b0, args.source1 + s * pixelBytes, pixelBytes);
        std::memcpy(b1, args.source1 + s1 * pixelBytes, pixelBytes);
        for (int c = 0; c < Components; ++c)
        {
            if constexpr (IsHalf)
            {
                // Halves are widened to float for the arithmetic and narrowed once at the end, so
                // the intermediate blends lose no precision to the half format.
                const float top = BitsToFloat(HalfToFloat(a1[c])) * fx + BitsToFloat(HalfToFloat(a0[c])) * (1.0f - fx);
                const float bottom =
                    BitsToFloat(HalfToFloat(b1[c])) * fx + BitsToFloat(HalfToFloat(b0[c])) * (1.0f - fx);
                // This narrowing uses FloatToHalfFast, while the format converters use
                // RoundToHalf; the two need not agree in the last bit.
                out[c] = FloatToHalfFast(FloatToBits(top * (1.0f - fy) + bottom * fy));
            }
            else
            {
                const float top = a1[c] * fx + a0[c] * (1.0f - fx);
                const float bottom = b1[c] * fx + b0[c] * (1.0f - fx);
                out[c] = top * (1.0f - fy) + bottom * fy;
            }
        }
        std::memcpy(dst, out, pixelBytes);
    }
}

// ---- fill and row swap ----

template<int Bytes>
void FillRow(uint8_t* row, int32_t count, uint32_t value, uint32_t keepMask)
{
    // The value is ORed onto the kept bits, so it must hold no bits of keepMask; ClearImagePixels
    // ensures that. With a keepMask that covers none of the pixel's bits, this is a plain store.
    for (int32_t i = 0; i < count; ++i, row += Bytes)
        StoreWord<Bytes>(row, value | (keepMask & LoadWord<Bytes>(row)));
}

// Swaps in place with a buffer of one unit, so no row has to be allocated. The two rows must not
// overlap.
template<int Bytes>
void SwapRows(uint8_t* a, uint8_t* b, int32_t units)
{
    for (int32_t i = 0; i < units; ++i, a += Bytes, b += Bytes)
    {
        uint8_t t[Bytes];
        std::memcpy(t, a, Bytes);
        std::memcpy(a, b, Bytes);
        std::memcpy(b, t, Bytes);
    }
}
} // namespace

const BlitPixelFormat& GetBlitterPixelFormat(TextureFormat format)
{
    // The result refers to constants with static lifetime, so callers may keep the reference.
    if (format >= 0 && format < kDescriptorTableSize)
        return kDescriptors.formats[format];
    return format == kBlitABGR32 ? kABGR32Descriptor : kDefaultDescriptor;
}

bool IsBlitIntegerFormat(TextureFormat format)
{
    switch (int32_t(format))
    {
    case kBlitL8: case kTexFormatAlpha8: case kTexFormatRGB565: case kTexFormatRGB24: case kTexFormatARGB4444:
    case kTexFormatARGB32: case kTexFormatBGR24: case kBlitABGR32: case kTexFormatRGBA4444: case kTexFormatBGRA32:
    case kTexFormatRGBA32:
        return true;
    default:
        return false;
    }
}

bool IsBlitFloatFormat(TextureFormat format)
{
    return FloatFamilyIndex(format) >= 0;
}

int32_t GetBlitterBytesPerPixel(TextureFormat format)
{
    // The blitter's own two formats are answered here; all others are left to
    // GetBytesFromTextureFormat.
    if (format == kBlitABGR32)
        return 4;
    if (format == kBlitL8)
        return 1;
    return GetBytesFromTextureFormat(format);
}

BlitRowFunction GetIntegerBlitConverter(TextureFormat source, TextureFormat destination)
{
    // A linear search is enough because BlitRowConverter::Set looks the function up once and then
    // uses it for all rows.
    for (const IntegerConverterEntry& entry : kIntegerConverters)
        if (entry.source == source && entry.destination == destination)
            return entry.function;
    return nullptr;
}

BlitRowFunction GetFloatBlitConverter(TextureFormat source, TextureFormat destination)
{
    const int32_t s = FloatFamilyIndex(source), d = FloatFamilyIndex(destination);
    // Null covers two cases: a format outside the float family, and two equal formats.
    return s >= 0 && d >= 0 ? kFloatConverters.pairs[s][d] : nullptr;
}

BlitRowFunction GetARGB32ToFloatBlitConverter(TextureFormat destination)
{
    const int32_t d = FloatFamilyIndex(destination);
    return d >= 0 ? kFloatConverters.fromARGB32[d] : nullptr;
}

BlitRowFunction GetFloatToARGB32BlitConverter(TextureFormat source)
{
    const int32_t s = FloatFamilyIndex(source);
    return s >= 0 ? kFloatConverters.toARGB32[s] : nullptr;
}

BlitRowFunction GetPointBlitKernel(int32_t bytesPerPixel)
{
    // Point sampling copies pixels unread, so formats of one size share a kernel. Pixels over 4
    // bytes have none.
    switch (bytesPerPixel)
    {
    case 1: return PointKernel<1>;
    case 2: return PointKernel<2>;
    case 3: return PointKernel<3>;
    case 4: return PointKernel<4>;
    default: return nullptr;
    }
}

BlitRowFunction GetBilinearBlitKernel(TextureFormat format)
{
    switch (int32_t(format))
    {
    // Formats whose channels are whole bytes share kernels by size. The packed 16-bit ones need
    // one each, because the channel borders differ.
    case kTexFormatAlpha8: case kBlitL8:
        return BilinearBytesKernel<1>;
    case kTexFormatRGB24: case kTexFormatBGR24:
        return BilinearBytesKernel<3>;
    case kTexFormatARGB32: case kTexFormatBGRA32: case kTexFormatRGBA32: case kBlitABGR32:
        return Bilinear4Kernel;
    case kTexFormatRGB565:
        return BilinearPacked16Kernel<kTexFormatRGB565, 5>;
    case kTexFormatARGB4444:
        return BilinearPacked16Kernel<kTexFormatARGB4444, 4>;
    case kTexFormatRGBA4444:
        return BilinearPacked16Kernel<kTexFormatRGBA4444, 4>;
    default:
        return nullptr;
    }
}

BlitRowFunction GetFloatBilinearBlitKernel(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatRFloat: return FloatBilinearKernel<1, false>;
    case kTexFormatRGFloat: return FloatBilinearKernel<2, false>;
    case kTexFormatRGBFloat: return FloatBilinearKernel<3, false>;
    // ARGB and RGBA share a kernel because each component is blended on its own, wherever it
    // stands.
    case kTexFormatRGBAFloat: case kTexFormatARGBFloat: return FloatBilinearKernel<4, false>;
    case kTexFormatRHalf: return FloatBilinearKernel<1, true>;
    case kTexFormatRGHalf: return FloatBilinearKernel<2, true>;
    case kTexFormatRGBAHalf: return FloatBilinearKernel<4, true>;
    default: return nullptr;
    }
}

BlitFillFunction GetBlitFillFunction(int32_t bytesPerPixel)
{
    switch (bytesPerPixel)
    {
    // These are the pixel sizes of the integer formats, which are the only ones ClearImagePixels
    // lets through.
    case 1: return FillRow<1>;
    case 2: return FillRow<2>;
    case 3: return FillRow<3>;
    case 4: return FillRow<4>;
    default: return nullptr;
    }
}

BlitSwapFunction GetBlitRowSwapFunction(int32_t unitBytes)
{
    // Wider pixels must be split into units of at most 4 bytes by the caller, as FlipImagePixels
    // does for float formats.
    switch (unitBytes)
    {
    case 1: return SwapRows<1>;
    case 2: return SwapRows<2>;
    case 3: return SwapRows<3>;
    case 4: return SwapRows<4>;
    default: return nullptr;
    }
}

void BuildLuminanceTable()
{
    // Concurrent first callers wait until the table is complete, and later calls return without
    // touching it. Passing through here also makes the finished table visible to the calling
    // thread.
    std::call_once(g_LuminanceOnce,
                   []
                   {
                       // Single-precision factors, products in double, truncated.
                       const float red = 0.299f, green = 0.587f, blue = 0.114f;
                       for (int i = 0; i < 256; ++i)
                       {
                           // Each product is truncated on its own, so white gives 76 + 149 + 29 =
                           // 254, not 255. That is also the largest possible sum, which is why it
                           // fits the single byte of kBlitL8.
                           g_Luminance.red[i] = uint8_t(double(i) * double(red));
                           g_Luminance.green[i] = uint8_t(double(i) * double(green));
                           g_Luminance.blue[i] = uint8_t(double(i) * double(blue));
                       }
                   });
}

uint32_t GetBlitLuminance(uint32_t red, uint32_t green, uint32_t blue)
{
    // The arguments index the tables directly and must lie in 0 to 255.
    return uint32_t(g_Luminance.red[red]) + g_Luminance.green[green] + g_Luminance.blue[blue];
}
