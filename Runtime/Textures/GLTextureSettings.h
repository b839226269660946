#pragma once

// The sampler settings every texture carries (stored as "GLTextureSettings"
// under "m_TextureSettings"): filter mode, anisotropic level, mip bias and one
// wrap mode for all axes, four 4-byte values with no padding.
//
// Apply is the one place that hands sampler state to the device. It does not
// change the record: a non-power-of-two 2D texture on a device with
// restricted NPOT support (level 1 or less) is sampled with clamp, and the
// anisotropic level is bounded by the engine-wide limits (filter mode 0 or
// level 0 send 1; a level below the minimum sends the minimum, so the forced
// mode raises every filtered texture).
//
// The filter downgrades turn the filter mode to point for formats the device
// cannot filter (half and float textures, depth render textures); the abilities
// are GraphicsCaps flags.
//
// Threading: main thread (the asynchronous upload applies from its update,
// which runs there too). The global limits are plain values written there.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Textures/TextureFormat.h"

class GfxDevice;

struct GLTextureSettings
{
    int32_t m_FilterMode;
    int32_t m_Aniso;
    float m_MipBias;
    int32_t m_WrapMode;

    GLTextureSettings() { Reset(); }

    static const char* GetTypeString() { return "GLTextureSettings"; }

    // Filter 1 (bilinear), aniso 1, bias 0, wrap 0 (repeat).
    void Reset();
    int32_t GetEffectiveAnisoLevel() const;

    // Sends the state of texture `id`; `colorSpace` is the texture's value when
    // the project renders in linear space and 0 otherwise. The device's
    // texture-parameter operation takes id, dimension, filter, wrap and
    // anisotropy and bias: the mip, colour-space and sampling-mode arguments
    // are kept for the back ends that take them later.
    void Apply(GfxDevice& device, TextureID id, int32_t dimension, bool hasMipMap, int32_t colorSpace,
               int32_t samplingMode, bool npot) const;
    void Apply(TextureID id, int32_t dimension, bool hasMipMap, int32_t colorSpace, int32_t samplingMode,
               bool npot) const;

    void InvalidateFilterForFormat(TextureFormat format);
    void InvalidateFilterForRenderTextureFormat(int32_t renderTextureFormat);

    // Both values are stored; a minimum below 1 or a maximum above 16 is
    // logged as an error (the values may come from scripts).
    static void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum);
    static void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(GLTextureSettings) == 16, "the stored record is four 4-byte values");
