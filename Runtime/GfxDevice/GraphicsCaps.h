#pragma once

// GraphicsCaps: the one process-wide record of what the current device can
// do. Each back end fills it while it creates its device; InitCommon derives
// the flags that depend on several fields; CheckRequirements tells start-up
// whether the GPU is good enough.
//
// Threading: written on the main thread at device creation, read anywhere.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

constexpr int kTextureFormatCount = 62;
constexpr int kRenderTextureFormatCount = 24;

struct GraphicsCaps
{
    CoreString rendererString;
    CoreString vendorString;
    CoreString driverVersionString;
    CoreString fullVersionString;
    CoreString driverString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;
    int32_t shaderCaps = 0;
    int32_t activeTier = 0;
    float videoMemoryMB = 0.0f;
    // Also: texture coordinates start at the bottom (scripts read the
    // negation as graphicsUVStartsAtTop).
    bool usesNativeDepthRange = false;
    bool usesReversedZBuffer = false;
    int32_t maxTextureImageUnits = 0;
    int32_t maxTextureSize = 0;
    int32_t maxCubeMapSize = 0;
    int32_t maxRenderTextureSize = 0;
    int32_t maxMRTs = 1;
    // The further limit the Direct3D 11 device sets to 8: texture coordinate
    // sets a vertex program can read.
    int32_t maxTexCoords = 0;
    bool supportsTextureFormat[kTextureFormatCount] = {};
    bool supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    bool supports3DTextures = false;
    bool supports2DArrayTextures = false;
    bool supportsCubemapArrayTextures = false;
    int32_t npotSupport = 0;
    // Compressed textures need power-of-two sizes (on devices below full NPOT
    // support).
    bool compressedTexturesNeedPOT = false;
    int32_t npotRenderTextureSupport = 0;
    // The two flags that follow the render-target limits.
    bool supportsRenderTargetArrayIndex = false;
    bool supportsMipLevelRendering = false;
    bool hasSRGBReadWrite = false;
    bool supportsComputeShaders = false;
    bool supportsInstancing = false;
    bool presentPerDisplay = false;
    bool supportsRenderToCubemap = false;
    bool supports3DRenderTextures = false;
    bool supportsRawShadowDepthSampling = false;
    // Shadow maps work; a back end clears it for a GPU that cannot (the null
    // device keeps it). Scripts see shadows only together with cube-map
    // rendering and image effects (npotRenderTextureSupport above 0).
    bool hasShadows = true;
    bool supportsLegacyDeferred = false;
    bool supportsDeferredShading = false;
    int32_t supportsSparseTextures = 0;
    int32_t copyTextureSupport = 0;
    uint32_t d3d9BlendCaps = 0;
    uint32_t d3d9DestBlendCaps = 0;
    uint32_t d3d9StencilCaps = 0;
    uint16_t d3d9VertexShaderVersion = 0;
    uint16_t d3d9PixelShaderVersion = 0;
    // The Direct3D feature-level class: 0..6 for 9.1, 9.2, 9.3, 10.0, 10.1,
    // 11.0, 11.1.
    int32_t d3d11FeatureLevelClass = 0;
    bool d3d11BelowLevel10 = false;
    // What the Direct3D 11 device reports besides the common fields.
    int32_t maxAnisotropy = 0;
    int32_t maxRandomWriteTargets = 0;
    bool hasBlendLogicOps = false;
    bool hasIndependentBlend = false;
    bool hasGpuSkinning = false;
    bool hasTimerQuery = false;
    // The window can show stereo frames (the screen manager's stereo rule
    // reads it besides the VR module and the preference).
    bool hasWindowedStereo = false;
    int32_t maxSamplers = 0;
    int32_t singlePassStereoMode = 0;
    // Sample counts (bit 1 << s) each render-texture format supports, linear
    // and sRGB, and the three depth formats.
    uint32_t msaaSampleBits[kRenderTextureFormatCount] = {};
    uint32_t msaaSampleBitsSRGB[kRenderTextureFormatCount] = {};
    uint32_t msaaDepthSampleBits[3] = {};
    int32_t glLevel = 0;
    int32_t glProgramTypes[10] = {};
    int32_t glProgramTypeCount = 0;
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;
    // The back end's byte the render loops read (copied when the
    // capabilities are announced).
    uint8_t renderLoopCapabilityByte = 0;

    // Derives the deferred-path flags from memory, shader level, the depth
    // format and MRT count, then announces the capabilities.
    void InitCommon();
    // The text of the first unmet requirement for the calling thread's
    // device, or an empty string.
    void CheckRequirements(CoreString& out) const;
    // Back to the initial values (each back end fills from here).
    void Reset();
};

GraphicsCaps& GetGraphicsCaps();
