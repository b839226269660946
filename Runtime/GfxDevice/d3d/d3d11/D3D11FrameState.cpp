/*
 * Keeps the per-frame state of the Direct3D 11 device that sits outside draw calls: stereo
 * constants, viewport and scissor, and reading or grabbing the active target. Matrix setters
 * update the base class first, then mirror the results into a CPU-side stereo block, and
 * RefreshStereoBlock passes changed bytes on to the constant buffer that is uploaded later.
 * Rectangles arrive with a bottom-left origin and are flipped where Direct3D counts from the top.
 * Reads go from GetReadbackSurface through a bounds check and a staging copy to ReadbackRowsD3D11,
 * which turns the rows over again.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11FrameState.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
d3d11::DeviceContext* Context()
{
    return GetD3D11Globals().context;
}

void StoreMatrix(float (&to)[16], const Matrix4x4f& from)
{
    // The size comes from the destination array, so exactly 16 floats are copied in the order
    // Matrix4x4f stores them.
    std::memcpy(to, from.m_Data, sizeof(to));
}

Matrix4x4f LoadMatrix(const float (&from)[16])
{
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, from, sizeof(from));
    return matrix;
}

// Rows of the source window as the target holds them: a back buffer's rows
// run from the top, the engine's from the bottom.
void FlipToTarget(int32_t targetHeight, int32_t& y, int32_t& height)
{
    // With a target 100 high, y 10 and height 30 become y 60 and height 30. A window reaching
    // above the target is cut: y 80 and height 40 give top -20, so y becomes 0 and height 20. One
    // lying wholly above it, such as y 120 and height 10, ends with height 0 instead of a negative
    // one.
    const int32_t top = targetHeight - y - height;
    const int32_t flipped = top < 0 ? 0 : top;
    const int32_t remaining = (targetHeight - y) - flipped;
    y = flipped;
    height = remaining < 0 ? 0 : remaining;
}
} // namespace

// --- Stereo blocks and matrices ----------------------------------------------

void GfxDeviceD3D11::CreateStereoConstantBuffers()
{
    int32_t (*intern)(const char*) = GetGfxDeviceHooks().internShaderPropertyName;
    const int32_t mono = intern("OrvexStereoGlobals");
    const int32_t perEye = intern("OrvexStereoGlobals_LeftRight");
    // The blocks are cleared before Create, because their contents are handed over as the buffers'
    // initial values.
    std::memset(m_StereoBlocks, 0, sizeof(m_StereoBlocks));
    std::memset(&m_StereoBackup, 0, sizeof(m_StereoBackup));
    if (mono < 0 || perEye < 0)
        return;
    const int32_t size = static_cast<int32_t>(sizeof(StereoBlockD3D11));
    // The cache owns these buffers; m_StereoBuffers just points at them. Index 0 is the mono block
    // and index 1 the per-eye block, the same numbering as m_StereoBlocks.
    m_StereoBuffers[0] = m_ConstantBuffers.Create(mono, size, &m_StereoBlocks[0]);
    m_StereoBuffers[1] = m_ConstantBuffers.Create(perEye, size, &m_StereoBlocks[1]);
    // With an eye column the programs that read the mono block read the
    // per-eye one.
    if (m_StereoBuffers[0] != nullptr && m_StereoBuffers[0] != m_StereoBuffers[1])
        m_StereoBuffers[0]->substitutes[0] = m_StereoBuffers[0]->substitutes[1] = m_StereoBuffers[1];
}

void GfxDeviceD3D11::RefreshStereoBlock(int32_t block, const void* field, size_t size)
{
    // The field must point into m_StereoBlocks[block], since its byte offset there is reused as
    // the offset in the buffer's CPU copy. This works because both have the layout of
    // StereoBlockD3D11. Without a buffer the block still holds the value, but nothing is uploaded.
    ConstantBufferD3D11* buffer = m_StereoBuffers[block];
    if (buffer == nullptr)
        return;
    const size_t offset = static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&m_StereoBlocks[block]);
    // A field that would end past the CPU copy is dropped whole, not written in part.
    if (offset + size > buffer->cpu.size())
        return;
    // Comparing first keeps a matrix set again with equal values from causing another upload.
    if (std::memcmp(buffer->cpu.data() + offset, field, size) != 0)
    {
        std::memcpy(buffer->cpu.data() + offset, field, size);
        buffer->dirty = true;
    }
}

void GfxDeviceD3D11::SetMonoBlockProjection()
{
    // Copies the projection and view-projection already held in the built-in values into the mono
    // block; the view matrices stay as they are.
    StereoBlockD3D11& mono = m_StereoBlocks[0];
    const Matrix4x4f* matrices = m_BuiltinValues.matrices;
    StoreMatrix(mono.projection[0], matrices[kBuiltinMatrixProjection]);
    StoreMatrix(mono.viewProjection[0], matrices[kBuiltinMatrixViewProjection]);
    RefreshStereoBlock(0, mono.projection[0], sizeof(mono.projection[0]));
    RefreshStereoBlock(0, mono.viewProjection[0], sizeof(mono.viewProjection[0]));
}

void GfxDeviceD3D11::SetViewMatrix(const Matrix4x4f& matrix)
{
    // The base call has to come first: the three matrices below are read back from
    // m_BuiltinValues, not taken from the argument, so the block matches what the built-in
    // matrices hold.
    GfxDevice::SetViewMatrix(matrix);
    StereoBlockD3D11& mono = m_StereoBlocks[0];
    const Matrix4x4f* matrices = m_BuiltinValues.matrices;
    StoreMatrix(mono.view[0], matrices[kBuiltinMatrixView]);
    StoreMatrix(mono.inverseView[0], matrices[kBuiltinMatrixInverseView]);
    StoreMatrix(mono.viewProjection[0], matrices[kBuiltinMatrixViewProjection]);
    RefreshStereoBlock(0, mono.view[0], sizeof(mono.view[0]));
    RefreshStereoBlock(0, mono.inverseView[0], sizeof(mono.inverseView[0]));
    RefreshStereoBlock(0, mono.viewProjection[0], sizeof(mono.viewProjection[0]));
}

void GfxDeviceD3D11::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // Just the projection is mirrored here. The mono block's view-projection keeps its old value
    // until UpdateViewProjectionMatrix, SetViewMatrix or SetMonoBlockProjection stores a new one.
    GfxDevice::SetProjectionMatrix(matrix);
    StereoBlockD3D11& mono = m_StereoBlocks[0];
    StoreMatrix(mono.projection[0], m_BuiltinValues.matrices[kBuiltinMatrixProjection]);
    RefreshStereoBlock(0, mono.projection[0], sizeof(mono.projection[0]));
}

void GfxDeviceD3D11::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    StereoBlockD3D11& mono = m_StereoBlocks[0];
    StoreMatrix(mono.viewProjection[0], m_BuiltinValues.matrices[kBuiltinMatrixViewProjection]);
    RefreshStereoBlock(0, mono.viewProjection[0], sizeof(mono.viewProjection[0]));
}

void GfxDeviceD3D11::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    // The base stores for both eyes by calling again; those calls store only.
    if (m_StoringStereoMatrix)
    {
        GfxDevice::SetStereoMatrix(eye, kind, matrix);
        return;
    }
    // This list must agree with the switch below: its default case takes whatever is not
    // projection, view or kind 5 to be kind 4, 16 or 17. A rejected kind does not reach the base
    // class either.
    if (kind != kStereoMatrixProjection && kind != kStereoMatrixView && kind != kStereoMatrixKind4 &&
        kind != kStereoMatrixKind5 && kind != kStereoMatrixKind16 && kind != kStereoMatrixKind17)
    {
        ORVEX_ERROR("Invalid param to SetStereoMatrix()");
        return;
    }
    // The flag is raised around the base call so that nested calls to this override take the early
    // return above and do not touch the blocks.
    m_StoringStereoMatrix = true;
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    m_StoringStereoMatrix = false;

    // Eye 2 ("both") is the mono block's eye 0; eyes 0 and 1 are the
    // per-eye block's.
    const int32_t block = eye == 2 ? 0 : 1;
    // Eye 1 uses the second entry and the other values use entry 0, so eye 2 lands in entry 0 of
    // the mono block and eye 0 in entry 0 of the per-eye block.
    const int32_t e = eye == 1 ? 1 : 0;
    StereoBlockD3D11& values = m_StereoBlocks[block];
    switch (kind)
    {
    case kStereoMatrixProjection:
    {
        // Works on a local copy, because the conversion to the device's depth range and
        // orientation happens in place. The block receives the converted matrix, while the base
        // class was given the caller's.
        Matrix4x4f device = matrix;
        CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesNativeDepthRange, m_InvertProjection);
        StoreMatrix(values.projection[e], device);
        RefreshStereoBlock(block, values.projection[e], sizeof(values.projection[e]));
        break;
    }
    case kStereoMatrixView:
    {
        StoreMatrix(values.view[e], matrix);
        Matrix4x4f inverse;
        InvertMatrix3x4(matrix, inverse);
        StoreMatrix(values.inverseView[e], inverse);
        // The product uses the projection already in the block, in its device form. An eye's
        // projection therefore has to be set before its view for the stored view-projection to
        // combine the new pair.
        const Matrix4x4f projection = LoadMatrix(values.projection[e]);
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(&projection, &matrix, &viewProjection);
        StoreMatrix(values.viewProjection[e], viewProjection);
        RefreshStereoBlock(block, values.view[e], sizeof(values.view[e]));
        RefreshStereoBlock(block, values.inverseView[e], sizeof(values.inverseView[e]));
        RefreshStereoBlock(block, values.viewProjection[e], sizeof(values.viewProjection[e]));
        break;
    }
    case kStereoMatrixKind5:
    {
        StoreMatrix(values.kind5[e], matrix);
        // Elements 12 to 14 are the translation column, so the camera position follows from this
        // matrix and needs no setter of its own. The fourth component is fixed at 1.
        const float position[4] = {matrix.m_Data[12], matrix.m_Data[13], matrix.m_Data[14], 1.0f};
        std::memcpy(values.cameraPosition[e], position, sizeof(position));
        RefreshStereoBlock(block, values.kind5[e], sizeof(values.kind5[e]));
        RefreshStereoBlock(block, values.cameraPosition[e], sizeof(values.cameraPosition[e]));
        break;
    }
    default:
    {
        // A reference to the chosen array, so the store and the refresh both work on the member
        // inside the block; RefreshStereoBlock needs that address to find the offset.
        float(&row)[16] = kind == kStereoMatrixKind4    ? values.kind4[e]
                          : kind == kStereoMatrixKind16 ? values.kind16[e]
                                                        : values.kind17[e];
        StoreMatrix(row, matrix);
        RefreshStereoBlock(block, row, sizeof(row));
        break;
    }
    }
}

void GfxDeviceD3D11::SaveStereoConstants(void*)
{
    // Covers the per-eye block, not the mono one. There is a single backup, so a second save
    // overwrites the first. The pointer argument is not used.
    m_StereoBackup = m_StereoBlocks[1];
    m_StereoSaved = true;
}

void GfxDeviceD3D11::RestoreStereoConstants(const void*)
{
    m_StereoBlocks[1] = m_StereoBackup;
    ConstantBufferD3D11* buffer = m_StereoBuffers[1];
    if (buffer != nullptr && buffer->cpu.size() >= sizeof(StereoBlockD3D11))
    {
        // The whole block goes back into the CPU copy without a comparison, and the buffer is
        // marked dirty even if nothing differs. The size test guards the copy against a buffer
        // smaller than the block.
        std::memcpy(buffer->cpu.data(), &m_StereoBlocks[1], sizeof(StereoBlockD3D11));
        buffer->dirty = true;
    }
    m_StereoSaved = false;
}

// --- Single-pass stereo ------------------------------------------------------

void GfxDeviceD3D11::SetSinglePassStereo(int32_t mode)
{
    if (mode != m_SinglePassStereoMode)
        ApplySinglePassStereoMode(mode);
}

void GfxDeviceD3D11::SetStereoViewport(int32_t eye, const Rectf& rect)
{
    GfxDevice::SetStereoViewport(eye, rect);
    // Applied directly because SetSinglePassStereo ignores a mode that is already set, and a
    // changed eye rectangle must still reach the device in mode 1.
    if (m_SinglePassStereoMode != 0)
        ApplySinglePassStereoMode(m_SinglePassStereoMode);
}

void GfxDeviceD3D11::ApplySinglePassStereoMode(int32_t mode)
{
    // The old mode is kept because leaving mode 1 needs a step that leaving another mode does not.
    const int32_t previous = m_SinglePassStereoMode;
    m_SinglePassStereoMode = mode;
    // The eye column: the constant buffers bind eye 0's substitutes while a
    // mode is on (GetConstantBufferEye).
    m_StereoEye = 0;
    if (mode == 0)
    {
        // In mode 1 SetViewport records rectangles without sending them to the device, so the last
        // recorded one is sent now. It was flipped when it was stored and must not be flipped
        // again.
        if (previous == 1)
            ApplyViewportD3D11(m_AppliedViewport[0], m_AppliedViewport[1], m_AppliedViewport[2], m_AppliedViewport[3]);
    }
    else if (mode == 1)
    {
        // Mode 1 replaces the ordinary viewport with eye 0's stereo viewport until the mode
        // changes.
        const Rectf& eye = GetStereoViewport(0);
        ApplyViewportD3D11(eye.x, eye.y, eye.width, eye.height);
    }
}

// --- Viewport and scissor ----------------------------------------------------

int32_t GfxDeviceD3D11::GetBackBufferTargetHeight() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    // Returns -1 for an off-screen target or when no colour surface is active, which callers read
    // as no flip. A real height is 0 or more, so the two cannot be confused.
    return surface != nullptr && surface->backBuffer != 0 ? surface->height : -1;
}

void GfxDeviceD3D11::ApplyViewportD3D11(float x, float y, float width, float height)
{
    d3d11::Viewport viewport;
    viewport.topLeftX = x;
    viewport.topLeftY = y;
    viewport.width = width;
    viewport.height = height;
    if (Context() != nullptr)
        Context()->RSSetViewports(1, &viewport);
}

void GfxDeviceD3D11::SetViewport(const Rectf& rect)
{
    // Fractions are cut toward zero, so x 10.7 is stored as 10.
    const int32_t requested[4] = {static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                                  static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height)};
    // Two copies are kept: m_Viewport as requested, for GetViewport, and m_AppliedViewport as the
    // device sees it. Code that saves GetViewport and later passes it to SetViewport thus gets one
    // flip, not two.
    std::memcpy(m_Viewport, requested, sizeof(m_Viewport));
    std::memcpy(m_AppliedViewport, requested, sizeof(m_AppliedViewport));
    // The flip depends on the target active at this moment, so render targets must be bound before
    // the viewport is set. The same holds for SetScissorRect.
    const int32_t targetHeight = GetBackBufferTargetHeight();
    if (targetHeight >= 0)
        FlipToTarget(targetHeight, m_AppliedViewport[1], m_AppliedViewport[3]);
    if (m_SinglePassStereoMode != 1)
        ApplyViewportD3D11(static_cast<float>(m_AppliedViewport[0]), static_cast<float>(m_AppliedViewport[1]),
                           static_cast<float>(m_AppliedViewport[2]), static_cast<float>(m_AppliedViewport[3]));
}

Rectf GfxDeviceD3D11::GetViewport() const
{
    return Rectf(static_cast<float>(m_Viewport[0]), static_cast<float>(m_Viewport[1]),
                 static_cast<float>(m_Viewport[2]), static_cast<float>(m_Viewport[3]));
}

void GfxDeviceD3D11::SetScissorRect(const Rectf& rect)
{
    if (!m_Scissor)
    {
        m_Scissor = true;
        // Scissor testing is switched on in the Direct3D rasterizer state, not by the rectangle,
        // so that state has to be chosen again. Changing the rectangle alone leaves it valid.
        m_RasterizerValid = false;
    }
    // The unflipped rectangle is remembered. For a back buffer 720 high, y 100 and height 200
    // reach the device as top 420 and bottom 620.
    m_ScissorRect = rect;
    int32_t x = static_cast<int32_t>(rect.x);
    int32_t y = static_cast<int32_t>(rect.y);
    const int32_t width = static_cast<int32_t>(rect.width);
    int32_t height = static_cast<int32_t>(rect.height);
    const int32_t targetHeight = GetBackBufferTargetHeight();
    if (targetHeight >= 0)
        FlipToTarget(targetHeight, y, height);
    // Direct3D takes edges here instead of a size, with right and bottom exclusive.
    d3d11::Rect applied;
    applied.left = x;
    applied.top = y;
    applied.right = x + width;
    applied.bottom = y + height;
    if (Context() != nullptr)
        Context()->RSSetScissorRects(1, &applied);
}

void GfxDeviceD3D11::DisableScissor()
{
    // Nothing changes when the scissor is already off, which avoids a needless rebuild of the
    // rasterizer state.
    if (!m_Scissor)
        return;
    m_Scissor = false;
    m_RasterizerValid = false;
}

void GfxDeviceD3D11::Flush()
{
    if (Context() != nullptr)
        Context()->Flush();
}

// --- Pixel formats and read-back rows ----------------------------------------

int32_t GetDXGIFormatBitsPerPixel(uint32_t format)
{
    struct Range
    {
        uint32_t first, last;
        int32_t bits;
    };
    // The ranges are ordered, do not overlap and leave no gap from 1 to 99. Format 28 falls in 23
    // to 47 and gives 32; format 10 falls in 9 to 22 and gives 64.
    static const Range kRanges[] = {{1, 4, 128}, {5, 8, 96},  {9, 22, 64},  {23, 47, 32}, {48, 59, 16},
                                    {60, 65, 8}, {66, 66, 1}, {67, 69, 32}, {70, 72, 4},  {73, 78, 8},
                                    {79, 81, 4}, {82, 84, 8}, {85, 86, 16}, {87, 93, 32}, {94, 99, 8}};
    for (const Range& range : kRanges)
    {
        if (format >= range.first && format <= range.last)
            return range.bits;
    }
    // Zero means unknown, for format 0 and for values above 99. Callers that compare two formats
    // have to rule it out, since two unknown formats would look equal.
    return 0;
}

namespace
{
// A source pixel as four floats (R, G, B, A), or as 8-bit R, G, B, A.
void ReadFloats(const uint8_t* pixel, int32_t kind, float out[4])
{
    if (kind == kReadbackSourceFloat4)
    {
        std::memcpy(out, pixel, 16);
        return;
    }
    for (int32_t c = 0; c < 4; ++c)
    {
        // Kinds other than four floats are read as four 16-bit halves. HalfToFloat yields the bit
        // pattern of the float, so it is copied bit for bit and not converted as a number.
        Half half;
        std::memcpy(&half, pixel + 2 * c, 2);
        const uint32_t bits = HalfToFloat(half);
        std::memcpy(&out[c], &bits, 4);
    }
}

void ReadBytes(const uint8_t* pixel, int32_t kind, uint8_t out[4])
{
    // Only red and blue trade places between the two byte orders; green and alpha sit at the same
    // index in both.
    const bool bgra = kind == kReadbackSourceBGRA8;
    out[0] = pixel[bgra ? 2 : 0];
    out[1] = pixel[1];
    out[2] = pixel[bgra ? 0 : 2];
    out[3] = pixel[3];
}
} // namespace

void ReadbackRowsD3D11(const uint8_t* source, int32_t sourcePitch, int32_t sourceKind, int32_t width, int32_t height,
                       uint8_t* image, int32_t imagePitch, int32_t imageFormat, int32_t destinationX,
                       int32_t destinationY)
{
    // Sources fall into two families, 8-bit and floating point, and no conversion is done between
    // them. An image format from the other family leaves imageBytes at 0, and the function returns
    // without writing.
    const bool bytes = sourceKind == kReadbackSourceRGBA8 || sourceKind == kReadbackSourceBGRA8;
    const int32_t sourceBytes = bytes ? 4 : sourceKind == kReadbackSourceHalf4 ? 8 : 16;
    int32_t imageBytes = 0;
    switch (imageFormat)
    {
    case 3:
        // Three bytes per pixel: the copy below takes the first three of R, G, B, A and so drops
        // alpha.
        imageBytes = bytes ? 3 : 0;
        break;
    case 4:
    case 5:
        imageBytes = bytes ? 4 : 0;
        break;
    case 6:
    case 20:
        imageBytes = bytes ? 0 : 16;
        break;
    case 17:
        imageBytes = bytes ? 0 : 8;
        break;
    default:
        break;
    }
    if (imageBytes == 0 || source == nullptr || image == nullptr)
        return;
    // Pixels the image stores as the source holds them: whole rows copied.
    const bool sameLayout = (sourceKind == kReadbackSourceRGBA8 && imageFormat == 4) ||
                            (sourceKind == kReadbackSourceHalf4 && imageFormat == 17) ||
                            (sourceKind == kReadbackSourceFloat4 && imageFormat == 20);
    for (int32_t row = 0; row < height; ++row)
    {
        // Both pitches are in bytes and may exceed the pixel data of a row; padding in the image
        // is left untouched. The offsets are widened before multiplying so that large images do
        // not overflow 32 bits.
        const uint8_t* from = source + static_cast<ptrdiff_t>(row) * sourcePitch;
        // The first source row goes to the last image row. With destinationY 0 and height 4,
        // source row 0 lands in image row 3 and source row 3 in image row 0.
        uint8_t* to = image + static_cast<ptrdiff_t>(destinationY + height - 1 - row) * imagePitch +
                      static_cast<ptrdiff_t>(destinationX) * imageBytes;
        if (sameLayout)
        {
            std::memcpy(to, from, static_cast<size_t>(width) * static_cast<size_t>(imageBytes));
            continue;
        }
        for (int32_t column = 0; column < width; ++column, from += sourceBytes, to += imageBytes)
        {
            if (bytes)
            {
                uint8_t rgba[4];
                ReadBytes(from, sourceKind, rgba);
                if (imageFormat == 5)
                {
                    // Image format 5 stores alpha first, so the four bytes are rotated by one
                    // place.
                    const uint8_t argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                    std::memcpy(to, argb, 4);
                }
                else
                    std::memcpy(to, rgba, static_cast<size_t>(imageBytes));
                continue;
            }
            if (imageFormat == 17 && sourceKind == kReadbackSourceHalf4)
            {
                std::memcpy(to, from, 8);
                continue;
            }
            float rgba[4];
            ReadFloats(from, sourceKind, rgba);
            if (imageFormat == 17)
            {
                // Four-float sources are narrowed to halves one component at a time; memcpy avoids
                // any demand on the alignment of the image.
                for (int32_t c = 0; c < 4; ++c)
                {
                    uint32_t bits;
                    std::memcpy(&bits, &rgba[c], 4);
                    const Half half = FloatToHalfFast(bits);
                    std::memcpy(to + 2 * c, &half, 2);
                }
            }
            else if (imageFormat == 6)
            {
                // Image format 6 is the floating-point counterpart of format 5, with alpha in
                // front, whereas format 20 keeps R, G, B, A.
                const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                std::memcpy(to, argb, 16);
            }
            else
                std::memcpy(to, rgba, 16);
        }
    }
}

// --- Screenshots, read-back and grabs ----------------------------------------

namespace
{
struct ReadbackFormatD3D11
{
    // The format given to the staging texture, the pixel layout its rows are then decoded with,
    // and whether the target format is an sRGB one.
    uint32_t staging;
    int32_t kind;
    bool sRGB;
};

// The staging format and row layout of a target format; false for the
// formats not read back.
bool GetReadbackFormat(uint32_t format, ReadbackFormatD3D11& out)
{
    // Each group of related formats shares one staging format, so the copy moves raw bits. The
    // sRGB variants 29 and 91 use the same staging formats as their plain relatives and differ in
    // the flag, which matters when a multisampled target is resolved.
    switch (format)
    {
    case 1:
    case 2:
        out = {2, kReadbackSourceFloat4, false};
        return true;
    case 9:
    case 10:
        out = {10, kReadbackSourceHalf4, false};
        return true;
    case 27:
    case 28:
        out = {28, kReadbackSourceRGBA8, false};
        return true;
    case 29:
        out = {28, kReadbackSourceRGBA8, true};
        return true;
    case 87:
    case 90:
        out = {87, kReadbackSourceBGRA8, false};
        return true;
    case 91:
        out = {87, kReadbackSourceBGRA8, true};
        return true;
    default:
        return false;
    }
}
// Maps the staging copy, converts its rows into the image (bottom row
// first) and releases it.
bool ReadStagingRows(d3d11::Texture2D* staging, int32_t kind, int32_t width, int32_t height, uint8_t* image,
                     int32_t imagePitch, int32_t imageFormat)
{
    d3d11::MappedSubresource mapped;
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    // Map without flags waits until the GPU has finished the copy, so this is where a read-back
    // stalls.
    const bool read = d3d11::Succeeded(context->Map(staging, 0, d3d11::kMapRead, 0, &mapped)) && mapped.data != nullptr;
    if (read)
    {
        // The driver chooses the row pitch of the mapped memory, often wider than the pixels need,
        // so it has to be taken from the mapping.
        ReadbackRowsD3D11(static_cast<const uint8_t*>(mapped.data), static_cast<int32_t>(mapped.rowPitch), kind, width,
                          height, image, imagePitch, imageFormat, 0, 0);
        context->Unmap(staging, 0);
    }
    // Takes over the caller's reference and drops it even when mapping failed, so callers must not
    // use or release the texture afterwards.
    staging->Release();
    return read;
}
} // namespace

const RenderColorSurfaceD3D11* GfxDeviceD3D11::GetReadbackSurface()
{
    // Another sRGB-write request binds the active targets again first.
    if (m_TargetsBound && m_TargetsSRGB != m_SRGBWrite)
    {
        RenderSurfaceHandle active[8];
        std::copy(m_ActiveColors, m_ActiveColors + 8, active);
        SetRenderTargetsImpl(m_ActiveColorCount, active, m_ActiveDepth, m_ActiveMip, m_ActiveFace, true);
    }
    // Without an active colour target the back buffer is read. The device's own back buffer handle
    // is then exchanged for the current back buffer's surface, which is the one to read.
    RenderSurfaceHandle surface = m_ActiveColors[0] != nullptr ? m_ActiveColors[0] : m_BackBufferColor;
    if (surface == m_OwnBackBufferColor)
        surface = m_CurrentBackBufferColor;
    // The test for a colour surface must precede the cast, because the handle's type alone does
    // not tell colour from depth.
    if (surface == nullptr || surface->colorSurface == 0)
        return nullptr;
    const RenderColorSurfaceD3D11* color = static_cast<const RenderColorSurfaceD3D11*>(surface);
    return DescribeTextureD3D11(color->texture).kind == 2 ? color : nullptr;
}

bool GfxDeviceD3D11::CopyTargetRegionToStaging(const RenderColorSurfaceD3D11& surface, int32_t x, int32_t y,
                                               int32_t width, int32_t height, uint32_t stagingFormat, bool sRGB,
                                               uint32_t subresource, bool screenshot, d3d11::Texture2D*& staging)
{
    d3d11::Device* device = GetD3D11Device();
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    // Cleared at the start so that failures before the texture is made leave the caller with null.
    // On success the caller owns one reference, which ReadStagingRows releases.
    staging = nullptr;
    if (device == nullptr || context == nullptr)
        return false;
    const TextureExtentD3D11 extent = DescribeTextureD3D11(surface.texture);
    d3d11::Unknown* source = surface.texture;
    uint32_t sourceSubresource = subresource;
    if (surface.samples > 1)
    {
        // Multisampled targets are read through a resolved copy.
        const ResolveTextureD3D11* resolved =
            GetResolveTextureD3D11(surface.width, surface.height, surface.format, sRGB);
        if (resolved == nullptr)
            return false;
        // Direct3D cannot copy multisampled pixels straight into a staging texture. The chosen
        // subresource is resolved into the helper's subresource 0, so the index is reset to 0
        // afterwards.
        context->ResolveSubresource(resolved->texture, 0, surface.texture, subresource,
                                    static_cast<uint32_t>(GetRenderTextureViewFormat(
                                        surface.format, sRGB && m_SRGBWrite, GetD3D11Globals().featureLevel)));
        source = resolved->texture;
        sourceSubresource = 0;
    }
    d3d11::Texture2DDesc desc;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.format = stagingFormat;
    // Staging usage with CPU read access is what allows the texture to be mapped for reading.
    desc.usage = d3d11::kUsageStaging;
    desc.cpuAccessFlags = d3d11::kCpuAccessRead;
    if (!d3d11::Succeeded(device->CreateTexture2D(&desc, nullptr, &staging)) || staging == nullptr)
    {
        d3d11::ReleaseAndNull(staging);
        return false;
    }
    if (screenshot)
        SetD3D11DebugName(staging, "CaptureScreenshot-Texture2D-%dx%d", width, height);
    else
        SetD3D11DebugName(staging, "Readback-Texture2D-%dx%d", width, height);
    // Rows count from the bottom in the engine, from the top in the texture.
    const int32_t targetHeight = static_cast<int32_t>(std::max(1u, extent.height >> (subresource % extent.mips)));
    d3d11::Box box;
    box.left = static_cast<uint32_t>(x);
    box.right = static_cast<uint32_t>(x + width);
    // Bottom is exclusive. For a height of 720, y 100 and height 200 select rows 420 to 619.
    box.top = static_cast<uint32_t>(targetHeight - y - height);
    box.bottom = static_cast<uint32_t>(targetHeight - y);
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, source, sourceSubresource, &box);
    return true;
}

bool GfxDeviceD3D11::ReadbackInside(const RenderColorSurfaceD3D11& surface, int32_t x, int32_t y, int32_t width,
                                    int32_t height) const
{
    const TextureExtentD3D11 extent = DescribeTextureD3D11(surface.texture);
    // An active mip outside the texture's range counts as 0. A level's size is halved per step and
    // never falls below 1, so a 4-wide texture is still 1 wide at mip 3.
    const int32_t mip = m_ActiveMip >= 0 && static_cast<uint32_t>(m_ActiveMip) < extent.mips ? m_ActiveMip : 0;
    const int64_t textureWidth = std::max(1u, extent.width >> mip);
    const int64_t textureHeight = std::max(1u, extent.height >> mip);
    // The sums are made in 64 bits, so a huge x plus width cannot wrap around and pass. An empty
    // region is refused as well.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<int64_t>(x) + width > textureWidth ||
        static_cast<int64_t>(y) + height > textureHeight)
    {
        ORVEX_ERROR("[d3d11] attempting to ReadPixels outside of RenderTexture bounds! Reading (%i, %i, %i, %i) from "
                    "(%i, %i)",
                    x, y, x + width, y + height, static_cast<int32_t>(textureWidth),
                    static_cast<int32_t>(textureHeight));
        return false;
    }
    return true;
}

bool GfxDeviceD3D11::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    const RenderColorSurfaceD3D11* surface = GetReadbackSurface();
    if (surface == nullptr || rgba32 == nullptr)
        return false;
    const uint32_t format = DescribeTextureD3D11(surface->texture).format;
    if (format != 27 && format != 28 && format != 29 && format != 87 && format != 90)
        return false;
    if (!ReadbackInside(*surface, left, bottom, width, height))
        return false;
    // After the format check above, values up to 29 are the RGBA group and the remaining 87 and 90
    // are BGRA.
    const bool rgba = format <= 29;
    d3d11::Texture2D* staging = nullptr;
    if (!CopyTargetRegionToStaging(*surface, left, bottom, width, height, rgba ? 28u : 87u, m_SRGBWrite, 0, true,
                                   staging))
        return false;
    // The output is tightly packed at four bytes per pixel, bottom row first, and BGRA targets
    // come out as RGBA.
    return ReadStagingRows(staging, rgba ? kReadbackSourceRGBA8 : kReadbackSourceBGRA8, width, height, rgba32,
                           width * 4, kTexFormatRGBA32);
}

bool GfxDeviceD3D11::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                                   int32_t destinationPitch, int32_t format)
{
    const RenderColorSurfaceD3D11* surface = GetReadbackSurface();
    if (surface == nullptr || destination == nullptr)
        return false;
    if (!ReadbackInside(*surface, left, bottom, width, height))
        return false;
    const TextureExtentD3D11 extent = DescribeTextureD3D11(surface->texture);
    ReadbackFormatD3D11 readback;
    // An unsupported target format is refused before any texture is created.
    if (!GetReadbackFormat(extent.format, readback))
        return false;
    // The face is limited to 0 to 5 and matters for cube targets alone. Face 3 of a cube with 6
    // mips gives subresource 18, that face's first mip; other targets use 0.
    const int32_t face = m_ActiveFace < 0 ? 0 : m_ActiveFace > 5 ? 5 : m_ActiveFace;
    const uint32_t subresource =
        surface->dimension == kSurfaceDimensionCube ? static_cast<uint32_t>(face) * extent.mips : 0u;
    d3d11::Texture2D* staging = nullptr;
    if (!CopyTargetRegionToStaging(*surface, left, bottom, width, height, readback.staging, readback.sRGB, subresource,
                                   false, staging))
        return false;
    return ReadStagingRows(staging, readback.kind, width, height, destination, destinationPitch, format);
}

void GfxDeviceD3D11::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y,
                                           int32_t width, int32_t height)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    // Fetched before anything is examined, because this call may bind the active targets again for
    // a changed sRGB setting.
    const RenderColorSurfaceD3D11* source = GetReadbackSurface();
    if (color == nullptr || context == nullptr || source == nullptr || source->textureId == 0)
        return;
    TextureD3D11* destination = FindTextureD3D11(color->textureId);
    if (destination == nullptr || destination->texture == nullptr)
        return;
    const TextureExtentD3D11 to = DescribeTextureD3D11(destination->texture);
    const TextureExtentD3D11 from = DescribeTextureD3D11(source->texture);
    // The region stays inside both textures.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<int64_t>(x) + width > from.width ||
        static_cast<int64_t>(y) + height > from.height || static_cast<uint32_t>(width) > to.width ||
        static_cast<uint32_t>(height) > to.height)
    {
        ORVEX_ERROR("[d3d11] grabbing (%i, %i) %ix%i does not fit the %ux%u target and the %ux%u texture", x, y, width,
                    height, from.width, from.height, to.width, to.height);
        return;
    }
    // Formats with equal, known pixel sizes take the direct copy at the end. Differing sizes, or a
    // format the table does not know, go through the blit instead.
    const bool sameSize = GetDXGIFormatBitsPerPixel(from.format) == GetDXGIFormatBitsPerPixel(to.format) &&
                          GetDXGIFormatBitsPerPixel(from.format) != 0;
    const bool sRGB =
        (source->flags & kSurfaceFlagSRGB) != 0 && GetD3D11Globals().featureLevel >= d3d11::kFeatureLevel10_0;
    d3d11::Unknown* texture = source->texture;
    d3d11::ShaderResourceView* view = source->view;
    if (source->samples > 1)
    {
        const ResolveTextureD3D11* resolved =
            GetResolveTextureD3D11(source->width, source->height, source->format, sRGB);
        if (resolved == nullptr)
            return;
        context->ResolveSubresource(
            resolved->texture, 0, source->texture, 0,
            static_cast<uint32_t>(GetRenderTextureViewFormat(source->format, sRGB, GetD3D11Globals().featureLevel)));
        // Texture and view are switched together, so both the copy and the blit read the
        // single-sample result.
        texture = resolved->texture;
        view = resolved->view;
    }
    if (!sameSize)
    {
        // Drawn into the destination through the internal blit.
        const Rectf viewport = GetViewport();
        const bool scissor = IsScissorEnabled();
        const Rectf scissorRect = GetScissorRect();
        RenderSurfaceHandle colors[8];
        std::copy(m_ActiveColors, m_ActiveColors + 8, colors);
        const int32_t count = m_ActiveColorCount;
        RenderSurfaceHandle depth = m_ActiveDepth;
        const int32_t mip = m_ActiveMip;
        const int32_t face = m_ActiveFace;
        // The caller's scissor rectangle would otherwise clip the blit.
        DisableScissor();
        SetRenderTargets(1, &color, nullptr, 0, 0, 0);
        SetViewport(Rectf(0.0f, 0.0f, static_cast<float>(color->width), static_cast<float>(color->height)));
        const float sourceWidth = static_cast<float>(from.width);
        const float sourceHeight = static_cast<float>(from.height);
        // The rectangle is in texture coordinates with v counted from the top. For a source 200
        // high, y 50 and height 100 give v 0.75 for the bottom edge and 0.25 for the top edge.
        const float rect[4] = {static_cast<float>(x) / sourceWidth,
                               (sourceHeight - static_cast<float>(y)) / sourceHeight,
                               static_cast<float>(x + width) / sourceWidth,
                               (sourceHeight - static_cast<float>(y + height)) / sourceHeight};
        BlitTextureD3D11(rect, view);
        // Targets go back before viewport and scissor, since both setters flip according to the
        // target bound at that time. In the other order a back buffer's rectangles could be
        // restored unflipped.
        SetRenderTargets(count, colors, depth, mip, face, 0);
        SetViewport(viewport);
        if (scissor)
            SetScissorRect(scissorRect);
        return;
    }
    // The region lands at the top-left corner of the destination. The box is flipped with the
    // source's height, as the rows are counted in the source.
    d3d11::Box box;
    box.left = static_cast<uint32_t>(x);
    box.right = static_cast<uint32_t>(x + width);
    box.top = from.height - static_cast<uint32_t>(y + height);
    box.bottom = from.height - static_cast<uint32_t>(y);
    context->CopySubresourceRegion(destination->texture, 0, 0, 0, 0, texture, 0, &box);
}
