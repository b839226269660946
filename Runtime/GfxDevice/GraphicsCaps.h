#pragma once

// GraphicsCaps: the one process-wide record of what the current device can
// do. Each back end fills it while it creates its device; InitCommon derives
// the flags that depend on several fields; CheckRequirements tells start-up
// whether the GPU is good enough.
//
// Threading: written on the main thread at device creation, read anywhere.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

struct VkPhysicalDeviceProperties;
struct VkPhysicalDeviceLimits;

constexpr int kTextureFormatCount = 62;
constexpr int kRenderTextureFormatCount = 24;

// The OpenGL part of GraphicsCaps, filled once per OpenGL device (its
// capability rules: Runtime/GfxDevice/opengles/GLCapsGLES.h); zero on the
// other back ends. Levels: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the
// extension pack, 5 to 12 core 3.2 to 4.5, 0 none.
struct GLCaps
{
    int32_t glLevel = 0;
    bool forceClamped = false;
    int32_t maxVertexAttribs = 0;
    int32_t maxSamples = 0;
    int32_t hasVertexTextures = 0;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBufferBindings = 0;
    int32_t maxShaderStorageBufferBindings = 0;
    int32_t maxAtomicCounterBufferBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniforms = 0;
    int32_t esMajorVersion = 0;
    // The serialized GPU program types the device accepts.
    int32_t glProgramTypes[10] = {};
    int32_t glProgramTypeCount = 0;
    int32_t defaultBackBufferFormat = 0;
    int32_t bufferCopyMethod = 0;
    // Vendor flags: substring tests on the renderer string (AMD: "AMD" or
    // "ATI"), Vivante on the vendor string.
    bool isPvrGpu = false;
    bool isMaliGpu = false;
    bool isAdrenoGpu = false;
    bool isTegraGpu = false;
    bool isIntelGpu = false;
    bool isNvidiaGpu = false;
    bool isAmdGpu = false;
    bool isVivanteGpu = false;
    bool isLowEndES2Renderer = false;
    bool isAdrenoCopy = false;
    bool isPvrOrMali = false;
    bool hasLegacyFlag = false;
    // Feature and workaround flags, in the order they are decided.
    bool hasDebugLabel = false;
    bool hasNVNonLinearDepth = false;
    bool hasNVCoverageSample = false;
    bool hasIndirectDraw = false;
    bool hasDrawBaseVertex = false;
    bool hasSRGBDecode = false;
    bool hasSRGBWriteControl = false;
    bool hasTextureMaxLevel = false;
    bool isNotES20 = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffer = false;
    bool hasES20TextureStorage = false;
    int32_t textureSwizzleSupport = 0;
    bool isNotDesktop = false;
    bool hasDirectStateAccess = false;
    bool hasCopyImage = false;
    bool useDesktopGLContext = false;
    bool hasSamplerObject = false;
    bool hasInternalFormatQuery2 = false;
    bool hasNoDepthCubeMaps = false;
    bool hasPackedDepthStencil = false;
    bool hasInvalidateFramebuffer = false;
    bool hasFramebufferBlit = false;
    bool hasMultisampleResolve = false;
    bool hasMultisampleBlitScaled = false;
    bool requiresDrawBufferNoneForDepthOnly = false;
    bool hasDrawBuffers = false;
    bool hasDepth24 = false;
    bool hasReadFormatQuery = false;
    uint32_t drawFramebufferTarget = 0;
    bool hasClearDepthFloat = false;
    bool hasBufferMapping = false;
    bool hasBufferMapRange = false;
    bool hasBufferMapRangeCopy = false;
    bool hasBufferCopy = false;
    bool hasVertexArrayObject = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasFragmentHighPrecision = false;
    bool hasShaderTextureLod = false;
    bool isES3OrDesktop = false;
    bool hasOVRMultiview = false;
    bool isVivanteCopy = false;
    bool hasProgramBinary = false;
    bool hasProgramBinaryShader = false;
    bool hasGeometryShader = false;
    bool isES3OrDesktopCopy = false;
    bool hasTessellationShader = false;
    bool hasTransformFeedback = false;
    bool disableUniformBuffers = false;
    bool hasUniformBuffer = false;
    bool isMaliCopy = false;
    bool hasCoherentAdvancedBlend = false;
    bool isDesktopCopy = false;
    bool hasDisjointTimerQuery = false;
    bool hasClipCullDistance = false;
    bool hasS3TC = false;
    bool hasETC2 = false;
    // What the capability rules store on the device's side.
    bool hasMultisampleRenderToTexture = false;
    bool hasMSAARenderTargets = false;
    bool isDesktopLevel = false;
    bool isNotESLevel = false;
    bool isES20Level = false;
    bool isESLevel = false;
    bool hasNativeShadowCompare = false;
    bool hasStereo = false;
    int32_t multiviewMode = 0;
    int32_t maxCombinedTextureUnits = 0;
    // The context's version.
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;
};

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
    // The back end's depth convention, decided by these two alone (see
    // UsesReversedClipDepth below): usesNativeDepthRange, the device keeps
    // the engine's matrices as they are (clip depth -1 near to 1 far at
    // w = 1) and its programs map depth to the buffer themselves;
    // usesReversedZBuffer, the depth buffer and shadow maps hold 1 at the
    // near plane and 0 at the far one. Also: with native depth range,
    // texture coordinates start at the bottom (scripts read the negation as
    // graphicsUVStartsAtTop).
    bool usesNativeDepthRange = false;
    bool usesReversedZBuffer = false;
    // How far (in millionths) the skybox's projection keeps depth inside the
    // far plane; 0, the default, puts the sky's depth at the far plane only
    // at infinity.
    float farPlaneEpsilon = 0.0f;
    // The vertical-sync count the device's presentation keeps to by itself:
    // 1 when each presented frame waits for the display's refresh, 0 when it
    // does not (the frame pacing then waits for the count it misses).
    int32_t vSyncCount = 0;
    int32_t maxTextureImageUnits = 0;
    int32_t maxTextureSize = 0;
    // Textures are updated by writing their CPU image and applying it, not
    // by sub-rectangle uploads (the Vulkan back end).
    bool usesImageForTextureUpdates = false;
    int32_t maxCubeMapSize = 0;
    int32_t maxRenderTextureSize = 0;
    int32_t maxMRTs = 1;
    // The further limit the Direct3D 11 device sets to 8: texture coordinate
    // sets a vertex program can read.
    int32_t maxTexCoords = 0;
    // Bit c: vertex channel c may appear in a declaration, so a channel a
    // mesh lacks can be read from the device's default vertex streams. The
    // devices of this build accept every channel.
    uint32_t vertexDeclarationChannels = 0xFF;
    // Vertex component formats the device reads (16-bit floats, signed
    // normalised bytes), and whether it wants Color vertex colours with bytes
    // 0 and 2 exchanged; meshes re-format their data to match.
    bool hasHalfVertexComponents = true;
    bool hasSNorm8VertexComponents = true;
    bool usesSwappedVertexColors = false;
    bool supportsTextureFormat[kTextureFormatCount] = {};
    // The device takes usage-mode-2 (RGBM-encoded) textures decoded at upload:
    // their compressed data is decompressed on the CPU first. No back end of
    // this build asks for it.
    bool supportsUsageModeDecodeOnUpload = false;
    bool supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    bool supports3DTextures = false;
    // The device's clear honours a viewport smaller than the target; clears
    // must be drawn as quads (both unset: a full-target clear is the device's
    // own, a partial one is drawn).
    bool clearHonorsPartialViewport = false;
    bool clearMustBeDrawn = false;
    // A driver workaround: every newly bound render target is cleared before
    // it is drawn into (no back end of this build asks for it).
    bool clearEachNewRenderTarget = false;
    // The device demands a colour clear under a skybox: a camera that clears
    // to the skybox clears colour too (the Vulkan back end asks for it).
    bool clearColorUnderSkybox = false;
    // The deferred paths' G-buffer depth serves as the camera depth texture,
    // so a deferred camera renders no depth texture of its own (no back end
    // of this build reports it; the Vulkan one sets it off).
    bool readsGBufferDepth = false;
    // Forward objects drawn into the deferred depth take a depth bias of 1,
    // so that their later forward pass passes the depth test against it (no
    // back end of this build asks for it; the Vulkan one sets it off).
    bool biasesForwardDepthInDeferred = false;
    bool supports2DArrayTextures = false;
    bool supportsCubemapArrayTextures = false;
    int32_t npotSupport = 0;
    // The device filters half-float, float and depth textures (texture sampler
    // settings fall back to point filtering without). Set by default: a back
    // end clears what its GPU lacks.
    bool hasHalfTextureFiltering = true;
    bool hasFloatTextureFiltering = true;
    bool hasDepthTextureFiltering = true;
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
    // Per-program limits the shader layer checks when it builds a variant.
    int32_t maxTexturesPerProgram = 0;
    int32_t maxRandomWriteTargets = 0;
    // Blending: independent states per render target, separate alpha factors
    // and operations, and the operation families beyond add.
    bool hasIndependentTargetBlend = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSubtract = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false;
    uint32_t d3d9BlendCaps = 0;
    uint32_t d3d9DestBlendCaps = 0;
    uint32_t d3d9StencilCaps = 0;
    uint16_t d3d9VertexShaderVersion = 0;
    uint16_t d3d9PixelShaderVersion = 0;
    // The Direct3D feature-level class: 0..8 for 9.1, 9.2, 9.3, 10.0, 10.1,
    // 11.0, 11.1, 12.0, 12.1.
    int32_t d3d11FeatureLevelClass = 0;
    bool d3d11BelowLevel10 = false;
    // The Direct3D 12 adapter's architecture: memory shared with the CPU, and
    // tiled (reserved) resources of any tier.
    bool d3d12UnifiedMemory = false;
    bool d3d12TiledResources = false;
    // What the Direct3D 11 device reports besides the common fields.
    bool hasGpuSkinning = false;
    // The OpenGL family (renderers 8, 11, 17): skinned vertex output goes
    // into stream buffers (usage mode 2) rather than dynamic ones.
    bool skinnedOutputAsStream = false;
    bool hasTimerQuery = false;
    // The window can show stereo frames (the screen manager's stereo rule
    // reads it besides the VR module and the preference).
    bool hasWindowedStereo = false;
    int32_t maxSamplers = 0;
    int32_t singlePassStereoMode = 0;
    // Sample counts (bit 1 << s) of the three depth formats (the colour
    // formats' are renderTextureSampleMask below).
    uint32_t msaaDepthSampleBits[3] = {};
    // The OpenGL part (the OpenGL back end fills it, zero elsewhere).
    GLCaps gl;
    // The back end's byte the render loops read (copied when the
    // capabilities are announced).
    uint8_t renderLoopCapabilityByte = 0;

    // Limits and flags the Vulkan and Direct3D 11 back ends fill (the others
    // leave them).
    int32_t maxAnisotropy = 0;
    int32_t maxTextureArraySlices = 0;
    int32_t maxComputeBufferInputs = 0;
    bool hasAnisoFilter = false;
    bool hasDepthRenderTexture = false;
    bool hasSampledDepthStencil = false;
    bool hasShadowMapRenderTexture = false;
    bool isMobileGpuVendor = false;
    bool isVendor104A = false;
    bool supportsRandomWriteRenderTextureFormat[kRenderTextureFormatCount] = {};
    // Bit n set when n samples are supported (n = 1, 2, 4, 8, 16).
    uint32_t renderTextureSampleMask[kRenderTextureFormatCount] = {};
    uint32_t renderTextureSampleMaskSRGB[kRenderTextureFormatCount] = {};
    int32_t sampleMask = 0;
    uint32_t depthSampleMask = 0;
    uint32_t depthStencilSampleMask = 0;
    int32_t defaultHDRRenderTextureFormat = 0;

    // The Vulkan section: the process-wide copies of the device's properties
    // and limits (VkPhysicalDeviceProperties, VkPhysicalDeviceLimits).
    const VkPhysicalDeviceProperties* vkProperties = nullptr;
    const VkPhysicalDeviceLimits* vkLimits = nullptr;
    bool vkGeometryShaders = false;
    bool vkTessellationShaders = false;
    bool vkClipDistance = false;
    bool vkWireframe = false;
    bool vkDebugNames = false;
    bool vkHasNonLocalHeap = false;
    bool vkHasLazilyAllocatedMemory = false;
    bool vkHasHostCachedMemory = false;
    float vkTimestampPeriod = 0.0f;
    uint32_t vkDepthStencilFormat = 0;
    // Vendor work-arounds read by later parts of the back end: element n - 1
    // is switch n.
    bool vkVendorSwitch[8] = {};
    int32_t vkVendorClass = 0;

    // Derives the deferred-path flags from memory, shader level, the depth
    // format and MRT count, then announces the capabilities.
    void InitCommon();
    // The text of the first unmet requirement for the calling thread's
    // device, or an empty string.
    void CheckRequirements(CoreString& out) const;
    // Back to the initial values (each back end fills from here).
    void Reset();
};

// Whether the clip depth the device's programs see (the device's projection
// matrix, and so where a program adds a depth offset such as the shadow
// casters' bias) is reversed: only on a device that converts the engine's
// matrices for a reversed buffer itself. A device of native depth range
// (Vulkan) sees the engine's -1..1 depth and reverses it in its programs
// after any offset, whatever its buffer holds.
inline bool UsesReversedClipDepth(const GraphicsCaps& caps)
{
    return caps.usesReversedZBuffer && !caps.usesNativeDepthRange;
}

GraphicsCaps& GetGraphicsCaps();
