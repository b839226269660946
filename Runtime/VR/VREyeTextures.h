#pragma once

// VREyeTextureManager: the render textures stereo cameras render into while
// a VR device is active. The runtime gives a native eye size, the modes it
// accepts (bit 0 per-eye, bit 1 double-wide, bit 2 texture array) and a
// number of texture sets it cycles through; the engine asks for its own mode
// (from the stereo rendering path). When the two differ the engine renders
// into one extra set of its own (the resolve set) and copies it into the
// runtime's set at the end of the frame.
//
// Sizes: eye side = floor(native x scale + 0.5) in 64 bits, the scale
// clamped to 0.01..10; a double-wide texture holds two eyes, each padded to a
// multiple of 128 unless flag bit 3 is set. A side above the device's texture
// limit, or a zero memory estimate, fails the creation.
//
// Threading: main thread.

#include <cstdint>
#include <vector>

class RenderTexture;

enum VRStereoMode : int32_t
{
    kVRStereoNone = 0,
    kVRStereoPerEye = 1,
    kVRStereoDoubleWide = 2,
    kVRStereoArray = 4,
};

// The engine depth format of a runtime depth code (0, 1: 24-bit; 2: 16-bit;
// 3: none); any other code gives 24 bits, with a warning when `warn`.
int32_t VRDepthFormatFromRuntime(int32_t code, bool warn);
// The engine's mode for a single-pass mode (0 per-eye, 1 double-wide, 2
// array, 3 array when flag bit 2 is set else per-eye; above 3 per-eye).
int32_t VRRequestedStereoMode(int32_t singlePassMode, uint32_t eyeTextureFlags);
// The runtime's mode: the bits it shares with the request, else per-eye
// when it has bit 0, else all of its bits; 0 for none.
int32_t VRRuntimeStereoMode(uint32_t stereoModes, int32_t requested);
// One eye's side at the scale (64-bit, rounded).
int64_t VREyeSide(int32_t native, float scale);

struct VREyeTextureSet
{
    RenderTexture* textures[2] = {};
    void* surfaces[2] = {};
    int32_t mode = kVRStereoNone;
};

class VREyeTextureManager
{
public:
    // The values copied from the callbacks record at every creation.
    struct Settings
    {
        uint32_t stereoModes = 0;
        int32_t eyeTextureWidth = 0;
        int32_t eyeTextureHeight = 0;
        int32_t eyeTextureSetCount = 0;
        int32_t eyeTextureColorFormat = 0;
        int32_t depthFormat = 0;
        uint32_t eyeTextureFlags = 0;
    };

    ~VREyeTextureManager();

    void Configure(int32_t requestedMode, bool linear, const Settings& settings);
    // Creates every set at the render scale; false when any texture fails.
    bool Create(float renderScale);
    // Destroys every texture; the number destroyed.
    int32_t Destroy();
    // The frame's sets for the frame index.
    void SelectSets(uint32_t frameIndex);

    // The render set's texture for `eye` (its one texture in the
    // single-pass modes); null without a render set.
    RenderTexture* GetEyeTexture(int32_t eye) const;
    const VREyeTextureSet* GetRenderSet() const { return m_RenderSet; }
    const VREyeTextureSet* GetRuntimeSet() const { return m_RuntimeSet; }
    const std::vector<VREyeTextureSet>& GetSets() const { return m_Sets; }
    const VREyeTextureSet& GetResolveSet() const { return m_ResolveSet; }
    bool UsesResolve() const { return m_UsesResolve != 0; }
    int32_t GetRequestedMode() const { return m_RequestedMode; }
    float GetScale() const { return m_Scale; }
    const Settings& GetSettings() const { return m_Settings; }
    // The set and eye whose texture has this colour texture identifier.
    bool FindTexture(const RenderTexture* texture, int32_t& set, int32_t& eye) const;
    // The runtime set and eye whose texture has this colour identifier: a
    // created texture's, or the one being created, whose identifier its
    // eye's slot already holds while the back end makes its surfaces.
    bool FindTextureId(int32_t textureId, int32_t& set, int32_t& eye) const;
    // The native texture the last runtime texture of `eye` was created with.
    void* GetNativeTextureSlot(int32_t eye) const { return m_NativeTextureSlots[eye == 1 ? 1 : 0]; }
    bool FindSurface(const void* surface, int32_t& set, int32_t& eye) const;
    void RememberSurface(int32_t set, int32_t eye, void* surface);
    void ForgetSurface(int32_t set, int32_t eye);
    // The memory a texture of the render set would take at `scale` (0: not
    // possible).
    int64_t EstimateAtScale(float scale) const;

private:
    bool CreateSet(VREyeTextureSet& set, int32_t mode, int32_t index, bool runtime);
    // Also stores the texture in `slot` before its surfaces are made (null
    // again when it fails).
    RenderTexture* CreateEyeTexture(int32_t mode, int32_t eye, int32_t index, bool runtime, RenderTexture*& slot);
    void ClearTextures();

    std::vector<VREyeTextureSet> m_Sets;
    VREyeTextureSet m_ResolveSet;
    VREyeTextureSet* m_RenderSet = nullptr;
    VREyeTextureSet* m_RuntimeSet = nullptr;
    int32_t m_RequestedMode = kVRStereoPerEye;
    uint8_t m_Linear = 0;
    uint8_t m_UsesResolve = 0;
    Settings m_Settings;
    float m_Scale = 1.0f;
    // The per-eye slots runtime textures are created with, and the set
    // being created (-1 none).
    int32_t m_TextureIdSlots[2] = {};
    void* m_NativeTextureSlots[2] = {};
    int32_t m_CreatingSet = -1;
};
