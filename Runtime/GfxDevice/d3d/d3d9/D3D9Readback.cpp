// Clearing and reading back the current render target.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Scales a 0 to 1 channel to a byte, rounding to nearest: 0.5 becomes 127.5, then 128 after the
// added half is truncated. The clamp has to come first, because converting a float outside the
// byte range is undefined; -1 gives 0 and 2 gives 255.
uint8_t ColorByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// One pixel of a render-target format as R, G, B, A; false for a format
// this reader does not know.
bool ReadPixel(uint32_t format, const uint8_t* in, uint8_t out[4])
{
    switch (format)
    {
    case d3d9::kFmtA8R8G8B8:
    case d3d9::kFmtX8R8G8B8:
        // The 32-bit value lies in memory low byte first, so the bytes run blue, green, red,
        // alpha, and red and blue change places here.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
        return true;
    case d3d9::kFmtR5G6B5:
    {
        // Put together byte by byte, low byte first, so the row pointer needs no 16-bit alignment.
        const uint16_t v = static_cast<uint16_t>(in[0] | (in[1] << 8));
        // Channels are shifted up and their low bits stay zero: full red 31 becomes 248 and full
        // green 63 becomes 252.
        out[0] = static_cast<uint8_t>(((v >> 11) & 31) << 3);
        out[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
        out[2] = static_cast<uint8_t>((v & 31) << 3);
        out[3] = 255;
        return true;
    }
    case d3d9::kFmtX1R5G5B5:
    case d3d9::kFmtA1R5G5B5:
    {
        const uint16_t v = static_cast<uint16_t>(in[0] | (in[1] << 8));
        out[0] = static_cast<uint8_t>(((v >> 10) & 31) << 3);
        out[1] = static_cast<uint8_t>(((v >> 5) & 31) << 3);
        out[2] = static_cast<uint8_t>((v & 31) << 3);
        out[3] = (v & 0x8000) != 0 ? 0x80 : 0;
        return true;
    }
    default:
        return false;
    }
}

// The step from one pixel to the next in a locked row, such as 2 for a 16-bit format.
int32_t PixelBytes(uint32_t format)
{
    return GetD3D9FormatBits(format) / 8;
}

// Together with IsFloatImage this is the gate of ReadbackImage. A format added here also needs its
// own branch there, since the last branch writes whatever is left as three-byte RGB.
bool IsEightBitImage(int32_t format)
{
    return format == kTexFormatARGB32 || format == kTexFormatRGBA32 || format == kTexFormatRGB24;
}

// A format added here needs a branch in ReadFloatRow, whose last branch writes whatever is left as
// four floats in R, G, B, A order.
bool IsFloatImage(int32_t format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRGBAFloat || format == kTexFormatRGBAHalf;
}

// A row of a half or float target (R, G, B, A in memory) into a float image
// (A, R, G, B for ARGBFloat) or a half image; false for other targets.
bool ReadFloatRow(uint32_t target, const uint8_t* row, int32_t width, int32_t format, uint8_t* out)
{
    const bool half = target == d3d9::kFmtA16B16G16R16F;
    if (!half && target != d3d9::kFmtA32B32G32R32F)
        return false;
    // Source and destination have the same layout, so the row goes over in one copy: 10 pixels are
    // 80 bytes as halves and 160 as floats.
    if ((half && format == kTexFormatRGBAHalf) || (!half && format == kTexFormatRGBAFloat))
    {
        std::memcpy(out, row, static_cast<size_t>(width) * (half ? 8 : 16));
        return true;
    }
    for (int32_t x = 0; x < width; ++x)
    {
        // Channels are kept as raw 32-bit float patterns, so reordering them does no arithmetic on
        // the values.
        uint32_t bits[4];
        for (int32_t c = 0; c < 4; ++c)
        {
            if (half)
            {
                Half value;
                std::memcpy(&value, row + (x * 4 + c) * 2, 2);
                bits[c] = HalfToFloat(value);
            }
            else
                std::memcpy(&bits[c], row + (x * 4 + c) * 4, 4);
        }
        // Only a full float target gets here with a half image, as half to half was copied whole
        // above.
        if (format == kTexFormatRGBAHalf)
        {
            for (int32_t c = 0; c < 4; ++c)
            {
                const Half value = FloatToHalf(bits[c]);
                std::memcpy(out + (x * 4 + c) * 2, &value, 2);
            }
        }
        else if (format == kTexFormatARGBFloat)
        {
            const uint32_t argb[4] = {bits[3], bits[0], bits[1], bits[2]};
            std::memcpy(out + x * 16, argb, 16);
        }
        else
            std::memcpy(out + x * 16, bits, 16);
    }
    return true;
}
} // namespace

// Relies on depthSurfaceBound and boundDepthFormat, which SetRenderTargets keeps in step with the
// device. Flags that the current binding cannot honour are dropped one after another before the
// call.
void GfxDeviceD3D9::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    D3D9Globals& g = GetD3D9Globals();
    if (g.device == nullptr)
        return;
    // Direct3D 9 fails the whole call when depth or stencil is asked for with no depth surface
    // bound, and the colour would then stay uncleared too.
    if (!g.depthSurfaceBound)
        flags &= ~(d3d9::kClearZBuffer | d3d9::kClearStencil);
    const RenderSurfaceBase* first = m_BoundColorCount > 0 ? m_BoundColors[0] : nullptr;
    // Bit 0x40 is the one D3D9RenderSurfaces.cpp calls kFlagNoColor. Such a target has no colour
    // worth clearing; a back buffer is exempt from the test.
    if (first != nullptr && first->backBuffer == 0 && (first->flags & 0x40) != 0)
        flags &= ~d3d9::kClearTarget;
    const uint32_t format = g.boundDepthFormat;
    // Only these depth formats carry stencil bits. With D16 bound, for instance, the stencil flag
    // goes and the depth clear still runs.
    if (format != d3d9::kFmtD15S1 && format != d3d9::kFmtD24S8 && format != d3d9::kFmtD24X4S4 &&
        format != d3d9::kFmtINTZ)
        flags &= ~d3d9::kClearStencil;
    // Packed as A, R, G, B from the top byte down: opaque red (1, 0, 0, 1) gives 0xFFFF0000.
    const uint32_t argb = (static_cast<uint32_t>(ColorByte(color[3])) << 24) |
                          (static_cast<uint32_t>(ColorByte(color[0])) << 16) |
                          (static_cast<uint32_t>(ColorByte(color[1])) << 8) | ColorByte(color[2]);
    g.device->Clear(0, nullptr, flags, argb, depth, stencil);
}

// Shared by CaptureScreenshot and ReadbackImage. Target 0 is resolved if multisampled, copied to
// system memory and locked, then readRow gets the surface format, one source row and the index of
// the output row. A false from readRow stops the loop and becomes the result.
bool GfxDeviceD3D9::ReadRenderTarget(int32_t left, int32_t bottom, int32_t width, int32_t height,
                                     const ReadRowFunction& readRow)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr)
        return false;
    // GetRenderTarget adds a reference, so every way out from here on has to release the target.
    d3d9::Surface* target = nullptr;
    if (!d3d9::Succeeded(device->GetRenderTarget(0, &target)) || target == nullptr)
        return false;
    d3d9::SurfaceDesc desc;
    target->GetDesc(&desc);
    // GetRenderTargetData does not accept a multisampled source, so the samples are first resolved
    // into a plain target of the same size and format.
    if (desc.multiSampleType > 1)
    {
        d3d9::Surface* single = nullptr;
        const bool made = d3d9::Succeeded(
            device->CreateRenderTarget(desc.width, desc.height, desc.format, 0, 0, 0, &single, nullptr));
        if (!made || !d3d9::Succeeded(device->StretchRect(target, nullptr, single, nullptr, 0)))
        {
            d3d9::ReleaseAndNull(single);
            target->Release();
            return false;
        }
        target->Release();
        // From here target is the resolved copy, so the code below has one pointer to read and
        // release in both cases.
        target = single;
    }
    // GetRenderTargetData needs a system memory surface with the size and format of the source.
    d3d9::Surface* system = nullptr;
    if (!d3d9::Succeeded(device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, d3d9::kPoolSystemMem,
                                                             &system, nullptr)))
    {
        target->Release();
        return false;
    }
    const int32_t surfaceWidth = static_cast<int32_t>(desc.width);
    const int32_t surfaceHeight = static_cast<int32_t>(desc.height);
    bool ok = false;
    // A bad rectangle falls through to the releases with ok still false. On a surface 640 wide,
    // left 600 with width 100 ends at 700 and is refused.
    if (left < 0 || width <= 0 || left + width > surfaceWidth || bottom < 0 || height <= 0 ||
        bottom + height > surfaceHeight)
        ORVEX_ERROR("Trying to read pixel out of bounds, reading (%d, %d, %d, %d) from (%d, %d)", left, bottom, width,
                    height, surfaceWidth, surfaceHeight);
    else if (d3d9::Succeeded(device->GetRenderTargetData(target, system)))
    {
        // Turns the bottom-up rectangle into Direct3D's top-down one: on a surface 480 high,
        // bottom 10 with height 100 locks rows 370 to 470.
        const d3d9::Rect rect = {left, surfaceHeight - bottom - height, left + width, surfaceHeight - bottom};
        d3d9::LockedRect locked = {0, nullptr};
        if (d3d9::Succeeded(system->LockRect(&locked, &rect, d3d9::kLockReadOnly)) && locked.bits != nullptr)
        {
            ok = true;
            // Engine rows count from the bottom: the first locked row is the
            // last one written.
            for (int32_t row = 0; row < height && ok; ++row)
                ok = readRow(desc.format,
                             static_cast<const uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(locked.pitch) * row,
                             height - 1 - row);
            // Runs after an early stop as well, so each successful lock here is matched.
            system->UnlockRect();
        }
    }
    system->Release();
    target->Release();
    return ok;
}

// Writes tightly packed RGBA, bottom row first, so the buffer must hold width * height * 4 bytes.
// The format is the same for the whole surface, so an unknown one fails on the first pixel, before
// anything is written.
bool GfxDeviceD3D9::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr)
        return false;
    return ReadRenderTarget(left, bottom, width, height,
                            [&](uint32_t format, const uint8_t* row, int32_t outRow)
                            {
                                const int32_t bytes = PixelBytes(format);
                                // The cast comes before the multiplications, so the offset is
                                // worked out in size_t. Row 2 at width 640 starts at byte 5120.
                                uint8_t* out = rgba32 + static_cast<size_t>(outRow) * width * 4;
                                for (int32_t x = 0; x < width; ++x)
                                {
                                    if (!ReadPixel(format, row + x * bytes, out + x * 4))
                                        return false;
                                }
                                return true;
                            });
}

// The image family must suit the target: float images are filled only from half or float targets,
// and eight-bit ones only from the formats ReadPixel knows. A mixed pair returns false.
bool GfxDeviceD3D9::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                                  int32_t destinationPitch, int32_t format)
{
    if (destination == nullptr || (!IsEightBitImage(format) && !IsFloatImage(format)))
        return false;
    return ReadRenderTarget(left, bottom, width, height,
                            [&](uint32_t targetFormat, const uint8_t* row, int32_t outRow)
                            {
                                const int32_t bytes = PixelBytes(targetFormat);
                                // Rows are placed by the caller's pitch, which may be wider than
                                // the pixels: row 3 at pitch 256 starts at byte 768.
                                uint8_t* out = destination + static_cast<ptrdiff_t>(destinationPitch) * outRow;
                                if (IsFloatImage(format))
                                    return ReadFloatRow(targetFormat, row, width, format, out);
                                for (int32_t x = 0; x < width; ++x)
                                {
                                    uint8_t rgba[4];
                                    if (!ReadPixel(targetFormat, row + x * bytes, rgba))
                                        return false;
                                    if (format == kTexFormatARGB32)
                                    {
                                        const uint8_t argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                                        std::memcpy(out + x * 4, argb, 4);
                                    }
                                    else if (format == kTexFormatRGBA32)
                                        std::memcpy(out + x * 4, rgba, 4);
                                    else
                                        std::memcpy(out + x * 3, rgba, 3);
                                }
                                return true;
                            });
}
