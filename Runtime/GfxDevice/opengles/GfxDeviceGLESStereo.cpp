// Stereo on the OpenGL device: the per-eye constant blocks, the eyes'
// viewports and scissors, single-pass double-wide and instanced stereo, and
// the left and right back buffers of quad-buffered output.
//
// Block 0 ("OrvexStereoGlobals") holds the monoscopic matrices, block 1
// ("OrvexStereoGlobals_LeftRight") both eyes'. Byte offsets, e = 0 left (and
// mono), 1 right: projection 0 + 64e, view 128 + 64e, inverse view 256 + 64e,
// projection x view 384 + 64e, matrices of kind 16, 17, 4 and 5 at 512, 640,
// 768 and 896 + 64e, the eye position (the kind-5 translation and 1) at
// 1024 + 16e, two scale-and-offset vectors at 1056 and 1072.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

using namespace gles;

namespace
{
constexpr GLenum kGLBackLeft = 0x0402;
constexpr GLenum kGLBackRight = 0x0403;
constexpr int32_t kStereoBlockSize = 1088;
constexpr int32_t kEyePositionOffset = 1024;
} // namespace

void GfxDeviceGLES::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    int32_t offset = -1;
    switch (kind)
    {
    case kStereoMatrixProjection:
        offset = 0;
        break;
    case kStereoMatrixView:
        offset = 128;
        break;
    case kStereoMatrixKind16:
        offset = 512;
        break;
    case kStereoMatrixKind17:
        offset = 640;
        break;
    case kStereoMatrixKind4:
        offset = 768;
        break;
    case kStereoMatrixKind5:
        offset = 896;
        break;
    default:
        break;
    }
    if (offset < 0 || eye < 0 || eye > 2)
    {
        ORVEX_ERROR("Invalid param to SetStereoMatrix()");
        return;
    }
    const int32_t blockIndex = eye == 2 ? 0 : 1;
    const int32_t e = eye == 1 ? 1 : 0;
    float* block = m_StereoBlocks[blockIndex];
    const int32_t buffer = blockIndex == 0 ? m_StereoGlobalsIndex : m_StereoGlobalsLeftRightIndex;
    const auto store = [&](int32_t at, const float* values, int32_t bytes)
    {
        std::memcpy(reinterpret_cast<uint8_t*>(block) + at, values, static_cast<size_t>(bytes));
        if (buffer >= 0)
            m_ConstantBuffers.SetValue(buffer, at, values, bytes);
    };
    const int32_t at = offset + 64 * e;
    if (kind == kStereoMatrixProjection)
    {
        Matrix4x4f device = matrix;
        CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesNativeDepthRange, m_InvertProjection);
        store(at, device.m_Data, 64);
        return;
    }
    store(at, matrix.m_Data, 64);
    if (kind == kStereoMatrixView)
    {
        Matrix4x4f projection;
        std::memcpy(projection.m_Data, reinterpret_cast<const uint8_t*>(block) + 64 * e, 64);
        Matrix4x4f product;
        MultiplyMatrices4x4(&projection, &matrix, &product);
        store(384 + 64 * e, product.m_Data, 64);
    }
    else if (kind == kStereoMatrixKind5)
    {
        const float position[4] = {matrix.m_Data[12], matrix.m_Data[13], matrix.m_Data[14], 1.0f};
        store(kEyePositionOffset + 16 * e, position, 16);
    }
}

void GfxDeviceGLES::LinkStereoConstantBuffers(int32_t leftName, int32_t rightName, int32_t sharedName, int32_t size)
{
    using Set = ConstantBufferSetGLES;
    m_ConstantBuffers.LinkStereo(Set::Key(leftName, size), Set::Key(rightName, size), Set::Key(sharedName, size), size);
}

void GfxDeviceGLES::SetStereoActiveEye(int32_t value)
{
    // Double-wide draws take the eye mask (1 left, 2 right, 3 both); outside
    // double-wide stereo the callers (per-eye passes) name the eye itself
    // (0 left, 1 right, 2 mono), whose constant buffers the draws bind.
    if (GetSinglePassStereo() == 1)
        m_StereoEyeMask = value;
    else
        m_StereoActiveEye = value == 0 || value == 1 ? value : 2;
}

void GfxDeviceGLES::SaveStereoConstants(void*)
{
    std::memcpy(m_SavedStereoBlock, m_StereoBlocks[1], sizeof(m_SavedStereoBlock));
    m_StereoSaved = true;
}

void GfxDeviceGLES::RestoreStereoConstants(const void*)
{
    // Nothing saved: the blocks stay as they are.
    if (!m_StereoSaved)
        return;
    std::memcpy(m_StereoBlocks[1], m_SavedStereoBlock, sizeof(m_SavedStereoBlock));
    if (m_StereoGlobalsLeftRightIndex >= 0)
        m_ConstantBuffers.SetValue(m_StereoGlobalsLeftRightIndex, 0, m_StereoBlocks[1], kStereoBlockSize);
    m_StereoSaved = false;
}

void GfxDeviceGLES::ApplyRect(const Rectf& rect, bool scissor)
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    const int32_t ints[4] = {static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                             static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height)};
    if (scissor)
        m_Contexts->Current()->FrameBuffer().SetScissor(ints);
    else
        m_Contexts->Current()->FrameBuffer().SetViewport(ints);
}

void GfxDeviceGLES::SetStereoViewport(int32_t eye, const Rectf& rect)
{
    GfxDevice::SetStereoViewport(eye, rect);
    if (GetSinglePassStereo() != 0)
        ApplyStereoMode(GetSinglePassStereo());
}

void GfxDeviceGLES::SetStereoScissorRects(const Rectf rects[2])
{
    if (!m_ScissorEnabled)
    {
        m_ScissorEnabled = true;
        m_Api.Enable(kCapScissorTest);
    }
    GfxDevice::SetStereoScissorRects(rects);
    // No eye active: the left eye's.
    ApplyRect(GetStereoScissorRect(m_StereoActiveEye == 1 ? 1 : 0), true);
}

void GfxDeviceGLES::SetSinglePassStereo(int32_t mode)
{
    if (mode != GetSinglePassStereo())
        ApplyStereoMode(mode);
}

void GfxDeviceGLES::ApplyStereoMode(int32_t mode)
{
    const int32_t previous = GetSinglePassStereo();
    if (mode == 1)
    {
        ApplyRect(GetStereoViewport(0), false);
        m_StereoActiveEye = 0;
    }
    else if (mode == 2)
        m_StereoActiveEye = 0;
    else
    {
        if (previous == 1)
            ApplyViewport();
        m_StereoActiveEye = 2;
    }
    m_SinglePassStereoMode = mode;
}

void GfxDeviceGLES::SwitchStereoEye()
{
    m_StereoActiveEye = m_StereoActiveEye == 1 ? 0 : 1;
    ApplyRect(GetStereoViewport(m_StereoActiveEye), false);
    if (m_ScissorEnabled)
        ApplyRect(GetStereoScissorRect(m_StereoActiveEye), true);
    m_ConstantBuffers.UpdateAndBind(m_StereoActiveEye, true);
}

void GfxDeviceGLES::SetStereoTarget(bool right)
{
    const GLenum buffer = right ? kGLBackRight : kGLBackLeft;
    m_Api.SetDrawBuffers(1, &buffer);
}
