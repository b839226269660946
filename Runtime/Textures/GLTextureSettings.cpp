/*
 * Turns a texture's stored sampler record into device state. Apply works out the wrap mode and
 * anisotropic level at the time of the call and leaves the record alone, while the two filter
 * downgrades overwrite m_FilterMode and so must run before Apply to have an effect on it. The
 * anisotropic limits are shared by all records, and a change reaches a texture at its next Apply.
 */
#include "Runtime/Textures/GLTextureSettings.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
int32_t s_MinAniso = 1;
int32_t s_MaxAniso = 16;

constexpr int32_t kDimension2D = 2;
constexpr int32_t kWrapClamp = 1;
} // namespace

void GLTextureSettings::Reset()
{
    m_FilterMode = 1;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = 0;
}

// With limits 4 and 8, a stored level of 1 gives 4, 6 stays 6 and 16 gives 8. The test for level 0
// or filter mode 0 comes first, so a raised minimum does not force anisotropy on those textures.
int32_t GLTextureSettings::GetEffectiveAnisoLevel() const
{
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    if (m_Aniso < s_MinAniso)
        return s_MinAniso;
    if (m_Aniso > s_MaxAniso)
        return s_MaxAniso;
    return m_Aniso;
}

void GLTextureSettings::Apply(GfxDevice& device, TextureID id, int32_t dimension, bool hasMipMap, int32_t colorSpace,
                              int32_t samplingMode, bool npot) const
{
    int32_t wrap = m_WrapMode;
    if (npot && dimension == kDimension2D && GetGraphicsCaps().npotSupport <= 1)
        wrap = kWrapClamp;
    // The record holds a single wrap mode while the device takes one per axis, so the clamp
    // override reaches all three.
    const int32_t wraps[3] = {wrap, wrap, wrap};
    device.SetTextureParams(id, dimension, m_FilterMode, wraps, GetEffectiveAnisoLevel(), m_MipBias, hasMipMap,
                            colorSpace, samplingMode);
}

void GLTextureSettings::Apply(TextureID id, int32_t dimension, bool hasMipMap, int32_t colorSpace,
                              int32_t samplingMode, bool npot) const
{
    Apply(GetGfxDevice(), id, dimension, hasMipMap, colorSpace, samplingMode, npot);
}

// The downgrade goes one way: nothing here restores the earlier filter mode if the format changes
// later. Mode 0 also makes GetEffectiveAnisoLevel return 1.
void GLTextureSettings::InvalidateFilterForFormat(TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (format)
    {
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
            if (!caps.hasHalfTextureFiltering)
                m_FilterMode = 0;
            break;
        case kTexFormatARGBFloat:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGBFloat:
            if (!caps.hasFloatTextureFiltering)
                m_FilterMode = 0;
            break;
        default:
            break;
    }
}

void GLTextureSettings::InvalidateFilterForRenderTextureFormat(int32_t renderTextureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    bool filterable = true;
    switch (renderTextureFormat)
    {
        case 1:
            // Code 1 needs both abilities; lacking either one is enough to fall back to mode 0.
            filterable = caps.hasHalfTextureFiltering && caps.hasDepthTextureFiltering;
            break;
        case 2:
        case 3:
        case 13:
        case 15:
            filterable = caps.hasHalfTextureFiltering;
            break;
        case 11:
        case 12:
        case 14:
            filterable = caps.hasFloatTextureFiltering;
            break;
        default:
            break;
    }
    if (!filterable)
        m_FilterMode = 0;
}

// An out-of-range limit is stored before it is logged, so it takes effect in spite of the error.
void GLTextureSettings::SetGlobalAnisoLimits(int32_t minimum, int32_t maximum)
{
    s_MinAniso = minimum;
    s_MaxAniso = maximum;
    if (minimum < 1)
        ORVEX_ERROR("gUserMinAniso < 1");
    if (maximum > 16)
        ORVEX_ERROR("gUserMaxAniso > 16");
}

void GLTextureSettings::GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = s_MinAniso;
    maximum = s_MaxAniso;
}

// The name strings identify the fields in the transferred data, so renaming a member must not
// change its string.
template<class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
}

INSTANTIATE_TEMPLATE_TRANSFER(GLTextureSettings)
