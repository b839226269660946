/*
 * Picks a route for each blit and drives row functions over the images, one row at a time.
 * BlitImagePixels builds the luminance table, drops empty images, then tries a plain copy, the
 * float route, unscaled conversion and integer scaling in that order, so each route relies on what
 * the earlier ones took away. BlitRowConverter holds the one or two steps that turn a row of one
 * format into another, for unscaled and scaled blits alike. Scaling describes each axis by a start
 * and a step whose upper 16 bits select a source pixel. Clearing and flipping work in place on one
 * image.
 */
#include "Runtime/Textures/ImageBlitter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Image.h"

namespace
{
// The entry points test this before computing axis steps, because a destination size of zero would
// become a divisor there.
bool HasNoPixels(const ImageReference& image)
{
    return image.GetData() == nullptr || image.GetWidth() <= 0 || image.GetHeight() <= 0;
}

// Start and step of one axis in 16.16 fixed point, source size s, destination
// size d. Point sampling takes pixel centres; bilinear shrinking centres the
// footprint, bilinear enlarging puts the last destination pixel on the last
// source pixel.
struct AxisSteps
{
    uint32_t start;
    uint32_t step;
};

// Halving 4 pixels to 2 gives step 131072 and start 65536, which samples pixels 1 and 3. Doubling
// 2 to 4 gives step 32768 and start 16384, which samples 0, 0, 1, 1. The last position stays half
// a step short of s x 65536, so the index never reaches s and the point kernels need no clamp.
AxisSteps PointSteps(int32_t s, int32_t d)
{
    const int64_t step = (int64_t(s) * 65536) / d;
    return {uint32_t(step / 2), uint32_t(step)};
}

AxisSteps BilinearSteps(int32_t s, int32_t d)
{
    if (d < s)
    {
        // Shrinking makes the step at least 65536, so half of it minus half a pixel cannot go
        // below zero. For 4 to 2 the start is 32768 and the step 131072: the samples lie at 0.5
        // and 2.5, each an even blend of two neighbours.
        const int64_t step = (int64_t(s) * 65536) / d;
        return {uint32_t(step / 2 - 32768), uint32_t(step)};
    }
    // A single destination pixel would divide by zero, so it uses 1 and samples the first source
    // pixel. For 2 to 4 the step is 65536 / 3 = 21845 and the last position 65535, just under
    // pixel 1 because the division truncates; it never passes the last source pixel.
    const uint64_t steps = d > 1 ? uint64_t(d - 1) : 1u;
    return {0, uint32_t((uint64_t(s) * 65536 - 65536) / steps)};
}

const uint8_t* RowOf(const ImageReference& image, int32_t y)
{
    // The offset is computed in 64 bits because row bytes times row number can exceed 32 bits in a
    // large image.
    return image.GetData() + int64_t(image.GetRowBytes()) * y;
}
uint8_t* RowOf(ImageReference& image, int32_t y)
{
    return image.GetData() + int64_t(image.GetRowBytes()) * y;
}

void CopyOverlap(const ImageReference& source, ImageReference& destination)
{
    // Both images have the same format on this route, so one pixel size serves both. memmove,
    // unlike memcpy, allows the two rows to share memory.
    const size_t bytes = size_t(std::min(source.GetWidth(), destination.GetWidth())) *
                         size_t(GetBlitterBytesPerPixel(source.GetFormat()));
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    for (int32_t y = 0; y < rows; ++y)
        std::memmove(RowOf(destination, y), RowOf(source, y), bytes);
}

void ConvertWithPath(const ImageReference& source, ImageReference& destination)
{
    // The converter lives for this one image pair. If Set finds no path, the destination keeps its
    // old contents.
    BlitRowConverter converter;
    if (converter.Set(source.GetFormat(), destination.GetFormat()))
        ConvertImageRows(converter, source, destination);
}

// Scaled blit between integer-family images.
void BlitScaledInteger(const ImageReference& source, ImageReference& destination, int32_t mode)
{
    // Mode 1 only moves whole pixels, so its kernel depends on the pixel size alone; mode 2 blends
    // channels and needs a kernel for the exact format. ARGB32 has both kinds, which makes it the
    // fallback below.
    TextureFormat work = ChooseBlitWorkFormat(destination, source, mode);
    auto kernelOf = [mode](TextureFormat format)
    { return mode == 1 ? GetPointBlitKernel(GetBlitterBytesPerPixel(format)) : GetBilinearBlitKernel(format); };
    BlitRowFunction kernel = kernelOf(work);
    if (kernel == nullptr)
    {
        work = kTexFormatARGB32;
        kernel = kernelOf(work);
    }

    // Rows are converted only on the sides whose format differs from the working one. Both
    // converters are set up before the allocation, so the early returns have nothing to free and
    // leave the destination unwritten.
    const bool convertSource = work != source.GetFormat();
    const bool convertResult = work != destination.GetFormat();
    BlitRowConverter in, out;
    if (convertSource && !in.Set(source.GetFormat(), work))
        return;
    if (convertResult && !out.Set(work, destination.GetFormat()))
        return;

    const int32_t sw = source.GetWidth(), sh = source.GetHeight();
    const int32_t dw = destination.GetWidth(), dh = destination.GetHeight();
    const AxisSteps xs = mode == 1 ? PointSteps(sw, dw) : BilinearSteps(sw, dw);
    const AxisSteps ys = mode == 1 ? PointSteps(sh, dh) : BilinearSteps(sh, dh);

    // One allocation for the working rows: the two most recent converted
    // source rows (one in mode 1) and the row the kernel fills before it is
    // converted into the destination.
    const int32_t bpp = GetBlitterBytesPerPixel(work);
    // All working rows share one size, that of the longest row any of them must hold: source width
    // for converted source rows, destination width for the row the kernel fills.
    const int32_t widest = std::max(convertSource ? sw : 0, convertResult ? dw : 0);
    const size_t rowSize = (size_t(widest) + 1) * size_t(bpp);
    const int32_t sourceRows = convertSource ? (mode == 2 ? 2 : 1) : 0;
    const int32_t rowCount = sourceRows + (convertResult ? 1 : 0);
    uint8_t* memory =
        rowCount > 0 ? static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, rowSize * rowCount, 16)) : nullptr;
    // In mode 1 the second slot's address is also that of the spare row. That causes no clash,
    // because slot 1 is filled only in mode 2, where the spare row lies after both slots.
    uint8_t* working[2] = {memory, memory != nullptr ? memory + rowSize : nullptr};
    // No source row has number -1, so both slots start out empty.
    int32_t held[2] = {-1, -1};
    uint8_t* spare = memory != nullptr ? memory + rowSize * sourceRows : nullptr;

    // Brings source row `row` into working slot `slot`, reusing a slot that
    // holds it already.
    auto obtain = [&](int32_t row, int32_t slot)
    {
        if (held[slot] == row)
            return;
        // Source rows are visited in ascending order, so the lower row of one step often becomes
        // the upper row of the next. After rows 3 and 4, a request for row 4 in slot 0 swaps the
        // pointers, and only row 5 still has to be converted, into slot 1.
        if (held[1 - slot] == row)
        {
            std::swap(working[0], working[1]);
            std::swap(held[0], held[1]);
            return;
        }
        in.Convert(working[slot], RowOf(source, row), sw);
        held[slot] = row;
    };

    BlitRowArgs args;
    args.count = dw;
    args.x = xs.start;
    args.xStep = xs.step;
    args.sourceWidth = sw;
    for (int32_t j = 0; j < dh; ++j)
    {
        // The upper 16 bits are the source row and the lower 16 the weight of the row below it.
        // Past the last row there is nothing to blend with, so that row is paired with itself.
        const uint32_t y = ys.start + uint32_t(j) * ys.step;
        const int32_t r = int32_t(y >> 16);
        const int32_t next = r + 1 < sh ? r + 1 : r;
        if (convertSource)
        {
            obtain(r, 0);
            // The pointers are read again after each obtain call because a swap inside it changes
            // which memory slot 0 means.
            args.source0 = working[0];
            args.source1 = working[0];
            if (mode == 2 && next != r)
            {
                obtain(next, 1);
                args.source1 = working[1];
            }
        }
        else
        {
            args.source0 = RowOf(source, r);
            args.source1 = RowOf(source, next);
        }
        // Without a result conversion the kernel writes straight into the destination row.
        args.destination = convertResult ? spare : RowOf(destination, j);
        args.yFraction = y & 0xFFFF;
        kernel(args);
        if (convertResult)
            out.Convert(RowOf(destination, j), spare, dw);
    }
    if (memory != nullptr)
        ORVEX_FREE(kMemTempAlloc, memory);
}
} // namespace

BlitRowConverter::~BlitRowConverter()
{
    Release();
}

// Resetting the pixel count along with the pointer makes the next two-step Convert allocate again.
// The chosen row functions stay, so the converter remains set.
void BlitRowConverter::Release()
{
    if (m_Intermediate != nullptr)
        ORVEX_FREE(kMemTempAlloc, m_Intermediate);
    m_Intermediate = nullptr;
    m_IntermediatePixels = 0;
}

// Direct integer converters are preferred; other integer pairs, such as RGB24 to BGR24, go through
// ARGB32. Integer and float formats meet only at ARGB32, so such a pair takes one step when its
// integer side is ARGB32 and two otherwise.
bool BlitRowConverter::Set(TextureFormat source, TextureFormat destination)
{
    // Cleared before the lookups so that a failed Set cannot leave the previous pair in use.
    m_First = m_Second = nullptr;
    m_IntermediateBytesPerPixel = 0;
    const bool sourceFloat = IsBlitFloatFormat(source), destinationFloat = IsBlitFloatFormat(destination);
    BlitRowFunction first = nullptr, second = nullptr;
    bool twoSteps = false;
    if (sourceFloat && destinationFloat)
        first = GetFloatBlitConverter(source, destination);
    else if (destinationFloat)
    {
        twoSteps = source != kTexFormatARGB32;
        first = twoSteps ? GetIntegerBlitConverter(source, kTexFormatARGB32) : GetARGB32ToFloatBlitConverter(destination);
        second = twoSteps ? GetARGB32ToFloatBlitConverter(destination) : nullptr;
    }
    else if (sourceFloat)
    {
        twoSteps = destination != kTexFormatARGB32;
        first = GetFloatToARGB32BlitConverter(source);
        second = twoSteps ? GetIntegerBlitConverter(kTexFormatARGB32, destination) : nullptr;
    }
    else
    {
        first = GetIntegerBlitConverter(source, destination);
        if (first == nullptr)
        {
            twoSteps = true;
            first = GetIntegerBlitConverter(source, kTexFormatARGB32);
            second = GetIntegerBlitConverter(kTexFormatARGB32, destination);
        }
    }
    // twoSteps tells a second step that is missing from one that is not needed; both leave second
    // null.
    if (first == nullptr || (twoSteps && second == nullptr))
        return false;
    m_First = first;
    m_Second = second;
    m_IntermediateBytesPerPixel = twoSteps ? 4 : 0; // ARGB32
    return true;
}

void BlitRowConverter::Convert(uint8_t* destination, const uint8_t* source, int32_t count)
{
    BlitRowArgs args;
    args.count = count;
    args.source0 = source;
    if (m_Second == nullptr)
    {
        args.destination = destination;
        m_First(args);
        return;
    }
    // The buffer only grows, and its old contents are not kept because the first step rewrites the
    // whole run. Its size can be tracked in pixels since the intermediate format is the same for
    // all pairs.
    if (count > m_IntermediatePixels)
    {
        Release();
        const size_t bytes = (size_t(count) + 1) * size_t(m_IntermediateBytesPerPixel);
        m_Intermediate = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        // Zeroes the one extra pixel allocated behind the run, which the first step does not
        // write.
        std::memset(m_Intermediate + size_t(count) * m_IntermediateBytesPerPixel, 0, m_IntermediateBytesPerPixel);
        m_IntermediatePixels = count;
    }
    args.destination = m_Intermediate;
    m_First(args);
    args.source0 = m_Intermediate;
    args.destination = destination;
    m_Second(args);
}

void ConvertImageRows(BlitRowConverter& converter, const ImageReference& source, ImageReference& destination)
{
    if (!converter.IsSet() || HasNoPixels(source) || HasNoPixels(destination))
        return;
    const int32_t width = std::min(source.GetWidth(), destination.GetWidth());
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    for (int32_t y = 0; y < rows; ++y)
        converter.Convert(RowOf(destination, y), RowOf(source, y), width);
    // The converter may outlive this image, so its buffer is returned here and not left to the
    // destructor.
    converter.Release();
}

TextureFormat ChooseBlitWorkFormat(const ImageReference& destination, const ImageReference& source, int32_t mode)
{
    const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
    // Point sampling converts whichever row is shorter. Going from 64 to 256 pixels wide, it
    // converts 64 source pixels per row and samples in the destination format; going from 256 to
    // 64, it samples first and converts 64 results.
    if (s == d || mode == 1)
        return s != d && destination.GetWidth() >= source.GetWidth() ? d : s;
    // The order decides when both formats are listed: formats with four 8-bit channels come first,
    // then 24-bit, 16-bit and single-channel ones. RGB565 to RGB24 therefore blends in RGB24, with
    // 8 bits per channel.
    static constexpr TextureFormat kPreference[] = {
        kTexFormatARGB32,   kBlitABGR32,       kTexFormatBGRA32,    kTexFormatRGBA32,
        kTexFormatRGB24,    kTexFormatBGR24,   kTexFormatRGB565,    kTexFormatARGB4444,
        kTexFormatRGBA4444, kTexFormatAlpha8,  kBlitL8,
    };
    for (TextureFormat candidate : kPreference)
        if (candidate == s || candidate == d)
            return candidate;
    return kTexFormatARGB32;
}

void BlitImagePixels(const ImageReference& source, ImageReference& destination, int32_t mode)
{
    // Must run before any row is converted, since converters to kBlitL8 read the table.
    BuildLuminanceTable();
    if (HasNoPixels(source) || HasNoPixels(destination))
        return;
    // Equal sizes or a mode other than 1 and 2 mean no scaling, and only the overlapping area is
    // handled.
    const bool scaling = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                         (mode == 1 || mode == 2);
    if (source.GetFormat() == destination.GetFormat() && !scaling)
    {
        CopyOverlap(source, destination);
        return;
    }
    // Comes after the copy test, so float images of equal format and size never need a converter.
    if (IsBlitFloatFormat(source.GetFormat()) || IsBlitFloatFormat(destination.GetFormat()))
    {
        BlitFloatImage(source, destination, mode);
        return;
    }
    if (!scaling)
    {
        ConvertWithPath(source, destination);
        return;
    }
    BlitScaledInteger(source, destination, mode);
}

// Both scaling modes end in the bilinear float kernels here; mode 1 gets no point sampling on this
// route.
void BlitFloatImage(const ImageReference& source, ImageReference& destination, int32_t mode)
{
    const bool scaling = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                         (mode == 1 || mode == 2);
    const bool sourceFloat = IsBlitFloatFormat(source.GetFormat());
    const bool destinationFloat = IsBlitFloatFormat(destination.GetFormat());
    if (!scaling)
    {
        ConvertWithPath(source, destination);
        return;
    }
    if (sourceFloat && destinationFloat)
    {
        BlitFloatBilinear(source, destination);
        return;
    }
    if (sourceFloat)
    {
        // The scaling runs in the float format on either side: a float source is scaled first and
        // then converted, while an integer source is converted first and then scaled. The
        // temporary matches the destination's size here and the source's size below, so the
        // conversion crops nothing.
        Image temporary(destination.GetWidth(), destination.GetHeight(), source.GetFormat());
        BlitFloatBilinear(source, temporary);
        ConvertWithPath(temporary, destination);
        return;
    }
    Image temporary(source.GetWidth(), source.GetHeight(), destination.GetFormat());
    ConvertWithPath(source, temporary);
    BlitFloatBilinear(temporary, destination);
}

void BlitFloatBilinear(const ImageReference& source, ImageReference& destination)
{
    if (source.GetFormat() != destination.GetFormat())
    {
        ORVEX_ERROR("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const BlitRowFunction kernel = GetFloatBilinearBlitKernel(source.GetFormat());
    if (kernel == nullptr || HasNoPixels(source) || HasNoPixels(destination))
        return;
    const int32_t sh = source.GetHeight(), dh = destination.GetHeight();
    const AxisSteps xs = BilinearSteps(source.GetWidth(), destination.GetWidth());
    const AxisSteps ys = BilinearSteps(sh, dh);
    BlitRowArgs args;
    args.count = destination.GetWidth();
    args.x = xs.start;
    args.xStep = xs.step;
    args.sourceWidth = source.GetWidth();
    for (int32_t j = 0; j < dh; ++j)
    {
        const uint32_t y = ys.start + uint32_t(j) * ys.step;
        const int32_t r = int32_t(y >> 16);
        args.source0 = RowOf(source, r);
        args.source1 = RowOf(source, r + 1 < sh ? r + 1 : r);
        // Float kernels take the row weight as a fraction in [0, 1) and do not read the integer
        // yFraction.
        args.yFractionFloat = float(y & 0xFFFF) / 65536.0f;
        args.destination = RowOf(destination, j);
        kernel(args);
    }
}

void ClearImagePixels(ImageReference& image, ColorRGBA32 color, int32_t channelMask)
{
    if (IsBlitFloatFormat(image.GetFormat()))
    {
        ORVEX_ERROR("Clearing float images not supported in player");
        return;
    }
    if (HasNoPixels(image))
        return;
    const BlitFillFunction fill = GetBlitFillFunction(GetBlitterBytesPerPixel(image.GetFormat()));
    if (fill == nullptr)
        return;
    const BlitPixelFormat& format = GetBlitterPixelFormat(image.GetFormat());
    const uint32_t packed = color.GetPacked();
    static constexpr int32_t kChannelOfByte[4] = {kBlitChannelRed, kBlitChannelGreen, kBlitChannelBlue,
                                                  kBlitChannelAlpha};
    uint32_t value = 0;
    for (int32_t n = 0; n < 4; ++n)
    {
        const BlitChannel& channel = format.channels[kChannelOfByte[n]];
        if (channel.bits == 0)
            continue;
        // The byte's top bit goes onto the channel's top bit.
        const uint32_t byte = (packed >> (8 * n)) & 0xFF;
        // In RGB565, red has shift 11 and 5 bits, so a byte of 200 moves left by 8 to 0xC800,
        // which is 25 in the field. Blue has shift 0, so its byte moves right by 3. The mask cuts
        // off the low bits that would spill into the neighbouring channel.
        const int32_t shift = int32_t(channel.shift + channel.bits) - 8;
        value |= (shift >= 0 ? byte << shift : byte >> -shift) & channel.mask;
    }
    // Channels left out of the mask keep their pixels' bits. The fill function ORs the value in,
    // so the value is limited to the written bits first.
    uint32_t writeMask = 0;
    if (channelMask & 1)
        writeMask |= format.channels[kBlitChannelRed].mask | format.channels[kBlitChannelGreen].mask |
                     format.channels[kBlitChannelBlue].mask;
    if (channelMask & 2)
        writeMask |= format.channels[kBlitChannelAlpha].mask;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        fill(RowOf(image, y), image.GetWidth(), value & writeMask, ~writeMask);
}

void FlipImagePixels(ImageReference& image)
{
    if (HasNoPixels(image))
        return;
    const TextureFormat format = image.GetFormat();
    const int32_t bpp = GetBlitterBytesPerPixel(format);
    const uint32_t kind = GetBlitterPixelFormat(format).kind;
    // Float pixels can be wider than the 4 bytes the swap functions reach, so they are swapped
    // component by component: a row of 10 RGBAHalf pixels becomes 40 units of 2 bytes.
    int32_t unit = bpp;
    if (IsBlitFloatFormat(format))
        unit = kind == kBlitKindHalf ? 2 : 4;
    const BlitSwapFunction swap = GetBlitRowSwapFunction(unit);
    if (swap == nullptr)
        return;
    const int32_t units = int32_t(int64_t(image.GetWidth()) * bpp / unit);
    const int32_t height = image.GetHeight();
    // With an odd height the middle row stays in place: for 5 rows, 0 and 4 change places, then 1
    // and 3.
    for (int32_t i = 0; i < height / 2; ++i)
        swap(RowOf(image, i), RowOf(image, height - 1 - i), units);
}
