// The feature rules of the OpenGL device: each feature by a level range at
// which it is core, else by named extensions tried in a fixed order, some
// narrowed by renderer or vendor workarounds; in the order they are decided.
// A rule marked "clamped" tests its extensions only without "force-clamped".

#include <cstring>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"

using namespace gles;

namespace
{
// Null until the wiring installs it; IsProgramBinarySupportedGL runs it when binaries turn out to
// be usable.
GLProgramBinaryCacheInit s_ProgramBinaryCacheInit = nullptr;

// A null text counts as no match, so a string the driver fails to return simply triggers none of
// the name workarounds.
bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

bool InRange(int32_t level, int32_t low, int32_t high)
{
    return level >= low && level <= high;
}

// Levels 5 to 12 are desktop GL, 2 to 4 are ES 3 and 1 is ES 2.0. The range tests in this file
// rest on this numbering, bounds included, so a new level in between would shift them all.
bool IsDesktop(int32_t level)
{
    return InRange(level, 5, 12);
}

bool IsES3(int32_t level)
{
    return InRange(level, 2, 4);
}

// Matched as substrings, so a short entry covers a family: "Adreno (TM) 2" also catches "Adreno
// (TM) 225".
const char* const kLowEndRenderers[] = {"Mali-200",    "Mali-300",      "Mali-400", "Mali-450",
                                        "Mali-470",    "PowerVR SGX",   "Adreno (TM) 2", "Tegra 3",
                                        "Tegra 4",     "Vivante GC1000", "VideoCore IV", "Bluestacks"};
} // namespace

void SetGLProgramBinaryCacheInit(GLProgramBinaryCacheInit init)
{
    s_ProgramBinaryCacheInit = init;
}

bool IsLowEndES2Renderer(const ApiGLES& api, int32_t level)
{
    // The list matters at ES 2.0 alone; at a higher level even a listed name answers false.
    if (level != 1)
        return false;
    const char* renderer = api.GetString(1);
    for (const char* name : kLowEndRenderers)
    {
        if (Contains(renderer, name))
            return true;
    }
    return false;
}

int32_t GetTextureSwizzleSupportGL(const ApiGLES& api, int32_t level, bool clamped)
{
    const char* renderer = api.GetString(1);
    // Tested before the levels, because these renderers get no swizzle even where the level would
    // grant it: a "Radeon HD 4850" at level 6 answers 0, not 2.
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        return 0;
    if (InRange(level, 6, 12) || IsES3(level))
        return 2;
    if (level == 5)
        return 1;
    // Clamping comes after the level rules, so it takes away what extensions would add but not
    // what the level itself brings.
    if (clamped)
        return 0;
    if (api.HasExtension("GL_ARB_texture_swizzle") || api.HasExtension("GL_EXT_texture_swizzle"))
        return 2;
    // The weaker answer 1 needs just one of the BGRA extensions, and is reached after both swizzle
    // extensions have been ruled out.
    if (api.HasExtension("GL_APPLE_texture_format_BGRA8888") || api.HasExtension("GL_EXT_texture_format_BGRA8888") ||
        api.HasExtension("GL_IMG_texture_format_BGRA8888"))
        return 1;
    return 0;
}

bool UsesDesktopGLContext(int32_t level)
{
    // The command-line argument forces a desktop context at ES levels too; desktop levels have one
    // regardless.
    return IsDesktop(level) || HasCommandLineArgument("force-desktop-glcontext");
}

bool IsProgramBinarySupportedGL(const ApiGLES& api, int32_t level, bool clamped)
{
    if (Contains(api.GetString(1), "Immersion") || Contains(api.GetString(0), "Vivante"))
        return false;
    // Levels 2 to 4 and 8 to 12 skip the extension test. Level 1 and levels 5 to 7 need one of the
    // two extensions, and fail outright when clamped.
    if (!(InRange(level, 8, 12) || IsES3(level)))
    {
        if (clamped)
            return false;
        if (!api.HasExtension("GL_OES_get_program_binary") && !api.HasExtension("GL_ARB_get_program_binary"))
            return false;
    }
    // A driver can offer the entry points yet list no binary format, which leaves nothing to save
    // or load, so the level or extension alone is not enough.
    if (api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) <= 0)
        return false;
    // The query has a side effect: each successful call runs the cache initialiser.
    // DecideGLFeatures asks twice, so the installed function has to tolerate being run again.
    if (s_ProgramBinaryCacheInit != nullptr)
        s_ProgramBinaryCacheInit();
    return true;
}

// Returns 0 at ES 2.0, the driver's count held to 0 to 4 at levels 7 to 12, and 1 at levels 2 to
// 6. A driver that reports 8 buffers at level 7 gives 4.
int32_t GetMaxTransformFeedbackBuffersGL(const ApiGLES& api, int32_t level, bool clamped)
{
    if (level == 1)
        return 0;
    const bool feedback3 = InRange(level, 7, 12) || (!clamped && api.HasExtension("GL_ARB_transform_feedback3"));
    if (InRange(level, 7, 12) && feedback3)
    {
        const GLint count = api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS);
        return count < 0 ? 0 : (count > 4 ? 4 : count);
    }
    return IsDesktop(level) || IsES3(level) ? 1 : 0;
}

// Fills the caps from top to bottom, and later rules read results of earlier ones, so moving a
// line can make it read a stale value. The vendor flags, the GL and ES version numbers and
// forceClamped are inputs: they are read here but not set, and must be filled in before the call.
void DecideGLFeatures(const ApiGLES& api, GraphicsCaps& caps, int32_t level)
{
    GLCaps& gl = caps.gl;
    const bool clamped = gl.forceClamped;
    const bool desktop = IsDesktop(level);
    const bool es3 = IsES3(level);
    const bool es = InRange(level, 1, 4);
    // Major and minor become one number for the vendor rules: 3.1 gives 31 and 4.0 gives 40.
    const int32_t version = gl.glMajorVersion * 10 + gl.glMinorVersion;
    // Ignores clamping. Rules that use it can still switch a feature on from an extension in a
    // clamped run, so swapping it for hasC changes what clamping removes.
    auto has = [&api](const char* name) { return api.HasExtension(name); };
    // The (c) rules: extensions only while not clamped.
    auto hasC = [&api, clamped](const char* name) { return !clamped && api.HasExtension(name); };
    // A negative answer becomes 0, so the limits stored from it are never below zero.
    auto limit = [&api](GLenum parameter) {
        const GLint value = api.GetInteger(parameter);
        return value < 0 ? 0 : value;
    };

    gl.hasDebugLabel = has("GL_EXT_debug_label");
    gl.hasNVNonLinearDepth = hasC("GL_NV_depth_nonlinear");
    gl.hasNVCoverageSample = hasC("GL_NV_coverage_sample");
    // Below the core levels all three extensions are needed together, since a kernel also needs
    // image access and storage buffers to write its results.
    caps.supportsComputeShaders = InRange(level, 10, 12) || InRange(level, 3, 4) ||
                                  (hasC("GL_ARB_compute_shader") && hasC("GL_ARB_shader_image_load_store") &&
                                   hasC("GL_ARB_shader_storage_buffer_object"));
    gl.hasIndirectDraw = InRange(level, 7, 12) || InRange(level, 3, 4) || hasC("GL_ARB_draw_indirect");
    gl.hasDrawBaseVertex = desktop || hasC("GL_EXT_draw_elements_base_vertex") ||
                           hasC("GL_OES_draw_elements_base_vertex") || hasC("GL_ARB_draw_elements_base_vertex");
    gl.bufferCopyMethod = desktop || es3 || hasC("GL_ARB_copy_buffer") ? 2 : 1;
    gl.hasMultisampleRenderToTexture =
        hasC("GL_EXT_multisampled_render_to_texture") || hasC("GL_IMG_multisampled_render_to_texture");
    // Intel below GL 3.2 is refused before level and extensions are looked at: version 31 fails,
    // version 32 goes on to the general rule.
    if (gl.isIntelGpu && version < 32)
        gl.hasMSAARenderTargets = false;
    else
        gl.hasMSAARenderTargets = desktop || es3 || hasC("GL_EXT_multisampled_render_to_texture") ||
                                  hasC("GL_IMG_multisampled_render_to_texture") || hasC("GL_ARB_framebuffer_object") ||
                                  hasC("GL_APPLE_framebuffer_multisample") ||
                                  (hasC("GL_NV_framebuffer_multisample") && hasC("GL_NV_framebuffer_blit"));
    gl.hasSRGBDecode = hasC("GL_EXT_texture_sRGB_decode");
    gl.hasSRGBWriteControl = desktop || hasC("GL_EXT_sRGB_write_control") || hasC("GL_ARB_framebuffer_sRGB");
    // At ES levels the answer comes from the window system's colour space support rather than from
    // the GL level.
    caps.hasSRGBReadWrite = es ? HasWGLColorspace() : desktop;
    gl.isDesktopLevel = desktop;
    gl.hasTextureMaxLevel = level != 1 || has("GL_APPLE_texture_max_level");
    gl.isNotES20 = level != 1;
    caps.npotSupport = desktop || es3 || hasC("GL_OES_texture_npot") || hasC("GL_ARB_texture_non_power_of_two") ? 2 : 1;
    caps.npotRenderTextureSupport = caps.npotSupport;
    // The order decides. AMD below 4.0 loses texture storage even with the extension; then the
    // core levels pass, then clamping cuts off the extensions, and the ARB extension is tried
    // before the EXT one.
    if (gl.isAmdGpu && version < 40)
        gl.hasTextureStorage = false;
    else if (InRange(level, 9, 12) || es3)
        gl.hasTextureStorage = true;
    else if (clamped)
        gl.hasTextureStorage = false;
    else if (has("GL_ARB_texture_storage"))
        gl.hasTextureStorage = true;
    else if (!has("GL_EXT_texture_storage"))
        gl.hasTextureStorage = false;
    else
        gl.hasTextureStorage = level == 1 && !has("GL_APPLE_texture_max_level") ? gl.esMajorVersion > 2 : true;
    caps.supportsSparseTextures = hasC("GL_ARB_sparse_texture") || hasC("GL_EXT_sparse_texture") ? 1 : 0;
    gl.hasTextureBuffer = InRange(level, 10, 12) || (InRange(level, 3, 4) && hasC("GL_EXT_texture_buffer"));
    // Reads the result of the texture storage chain above and must stay below it.
    gl.hasES20TextureStorage = level == 1 && gl.hasTextureStorage;
    gl.textureSwizzleSupport = GetTextureSwizzleSupportGL(api, level, clamped);
    gl.isNotDesktop = !desktop;
    caps.supports3DTextures = level != 1 || has("GL_OES_texture_3D");
    caps.supports2DArrayTextures = !gl.isVivanteGpu && (desktop || es3);
    // One slice stands for no array support, so the driver's limit is not queried on Vivante or at
    // ES 2.0.
    caps.maxTextureArraySlices = caps.supports2DArrayTextures ? limit(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    caps.supportsCubemapArrayTextures = InRange(level, 7, 12) || hasC("GL_ARB_texture_cube_map_array");
    gl.hasDirectStateAccess = level == 12 || hasC("GL_EXT_direct_state_access") || hasC("GL_ARB_direct_state_access");
    gl.hasCopyImage = InRange(level, 10, 12) || level == 4 || hasC("GL_ARB_copy_image") || hasC("GL_OES_copy_image") ||
                      hasC("GL_EXT_copy_image");
    caps.copyTextureSupport = gl.hasCopyImage ? 31 : 0;
    caps.hasHalfTextureFiltering =
        level != 1 || has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float");
    caps.hasFloatTextureFiltering = desktop || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    gl.isNotESLevel = !es;
    gl.useDesktopGLContext = UsesDesktopGLContext(level);
    gl.hasSamplerObject = InRange(level, 6, 12) || es3 || hasC("GL_ARB_sampler_objects");
    gl.hasInternalFormatQuery2 = InRange(level, 10, 12) || hasC("GL_ARB_internalformat_query2");
    // Tied to array textures as well, so Vivante loses 3D render targets although it may keep 3D
    // textures.
    caps.supports3DRenderTextures = caps.supports3DTextures && caps.supports2DArrayTextures;
    // A framebuffer takes any face of a cube map at every level, ES 2.0
    // included (point lights' shadow maps and cube captures render so).
    caps.supportsRenderToCubemap = true;
    // This flag is negative: true marks an Adreno at ES 2.0 that cannot use depth cube maps. It
    // feeds the sampled depth-stencil rule below, which then fails even if plain depth textures
    // work.
    gl.hasNoDepthCubeMaps = level == 1 && gl.isAdrenoGpu && !has("GL_OES_depth_texture_cube_map");
    caps.hasDepthRenderTexture = level != 1 || has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") ||
                                 has("WEBGL_depth_texture") || has("GL_WEBGL_depth_texture") ||
                                 has("GL_ARB_depth_texture");
    gl.hasPackedDepthStencil =
        desktop || es3 || (level == 1 && (has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil")));
    caps.hasSampledDepthStencil = caps.hasDepthRenderTexture && !gl.hasNoDepthCubeMaps && gl.hasPackedDepthStencil;
    gl.hasInvalidateFramebuffer = InRange(level, 10, 12) || es3 || hasC("GL_ARB_invalidate_subdata") ||
                                  hasC("GL_EXT_discard_framebuffer");
    gl.hasFramebufferBlit = desktop || es3 || (hasC("GL_NV_framebuffer_blit") && hasC("GL_NV_read_buffer")) ||
                            hasC("GL_ARB_framebuffer_blit");
    // Counts as available through a framebuffer blit or through Apple's own resolve, and the Apple
    // test holds even when clamped. The choice of draw framebuffer target further down depends on
    // it.
    gl.hasMultisampleResolve = gl.hasFramebufferBlit || has("GL_APPLE_framebuffer_multisample");
    gl.hasMultisampleBlitScaled = hasC("GL_EXT_framebuffer_multisample_blit_scaled");
    gl.requiresDrawBufferNoneForDepthOnly =
        desktop && (!has("GL_ARB_ES2_compatibility") || gl.isIntelGpu || gl.isAmdGpu);
    gl.hasDrawBuffers = desktop || es3 ||
                        (level == 1 && (has("WEBGL_draw_buffers") ||
                                        (has("GL_NV_draw_buffers") && has("GL_NV_fbo_color_attachments"))));
    if (gl.hasDrawBuffers)
    {
        const GLint attachments = limit(GL_MAX_COLOR_ATTACHMENTS);
        // Held to 1 to 8: a driver that reports 0 still gets one target, and one that reports 16
        // gets 8.
        caps.maxMRTs = attachments < 1 ? 1 : (attachments > 8 ? 8 : attachments);
    }
    else
    {
        caps.maxMRTs = 1;
    }
    gl.hasDepth24 = level != 1 || has("GL_OES_depth24");
    gl.isES20Level = level == 1;
    // ES levels have the query; from level 8 up the vendor decides, and levels 5 to 7 need the
    // compatibility extension. Intel is refused at all desktop levels.
    if (es)
        gl.hasReadFormatQuery = true;
    else if (InRange(level, 8, 12))
        gl.hasReadFormatQuery = !gl.isIntelGpu;
    else
        gl.hasReadFormatQuery = hasC("GL_ARB_ES2_compatibility") && !gl.isIntelGpu;
    // A separate draw binding is used where a resolve is possible; otherwise, and on Vivante, the
    // single framebuffer binding serves for both reading and drawing.
    gl.drawFramebufferTarget =
        gl.hasMultisampleResolve && !gl.isVivanteGpu ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gl.hasClearDepthFloat = InRange(level, 8, 12) || InRange(level, 1, 4) || hasC("GL_ARB_ES2_compatibility");
    caps.hasShadowMapRenderTexture = level != 1;
    caps.hasShadows = level != 1;
    // At ES 2.0 shadow comparison follows depth textures, so this must come after
    // hasDepthRenderTexture is decided.
    gl.hasNativeShadowCompare = level == 1 ? caps.hasDepthRenderTexture : true;
    caps.supportsRawShadowDepthSampling = gl.hasNativeShadowCompare;
    gl.hasBufferMapping = desktop || hasC("GL_OES_mapbuffer") || hasC("GL_ARB_vertex_buffer_object");
    gl.hasBufferMapRange = desktop || es3 || hasC("GL_EXT_map_buffer_range") || hasC("GL_ARB_map_buffer_range");
    gl.hasBufferMapRangeCopy = gl.hasBufferMapRange;
    gl.hasBufferCopy = desktop || es3 || hasC("GL_ARB_copy_buffer");
    caps.hasHalfVertexComponents = desktop || es3 || hasC("GL_OES_vertex_half_float");
    gl.hasVertexArrayObject = desktop || InRange(level, 3, 4) || has("GL_ARB_vertex_array_object") ||
                              has("GL_OES_vertex_array_object");
    gl.hasES3Compatibility = desktop && has("GL_ARB_ES3_compatibility");
    gl.hasES31Compatibility = desktop && has("GL_ARB_ES3_1_compatibility");
    if (level != 1)
    {
        gl.hasFragmentHighPrecision = true;
    }
    else
    {
        // Starting from zeros lets a missing entry point read as no high precision. GL also
        // reports zeros for an unsupported format, so any nonzero value means the fragment stage
        // has it.
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (api.gl.glGetShaderPrecisionFormat != nullptr)
            api.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gl.hasFragmentHighPrecision = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    gl.isESLevel = es;
    gl.hasShaderTextureLod = level != 1 || has("GL_EXT_shader_texture_lod");
    gl.isES3OrDesktop = desktop || es3;
    gl.hasOVRMultiview = es3 && has("GL_OVR_multiview");
    gl.isVivanteCopy = gl.isVivanteGpu;
    gl.hasProgramBinary = IsProgramBinarySupportedGL(api, level, clamped);
    // Narrower than the flag above: at level 1 with just GL_OES_get_program_binary,
    // hasProgramBinary is true and this one false.
    gl.hasProgramBinaryShader = IsProgramBinarySupportedGL(api, level, clamped) &&
                                (InRange(level, 8, 12) || es3 || has("GL_ARB_get_program_binary"));
    if (desktop)
        gl.hasGeometryShader = true;
    else if (clamped && level != 4)
        gl.hasGeometryShader = false;
    else
        gl.hasGeometryShader =
            has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader");
    gl.isES3OrDesktopCopy = desktop || es3;
    if (InRange(level, 7, 12))
        gl.hasTessellationShader = true;
    else if (clamped && level != 4)
        gl.hasTessellationShader = false;
    else
        gl.hasTessellationShader = has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") ||
                                   has("GL_EXT_tessellation_shader");
    gl.maxTransformFeedbackBufferBindings = GetMaxTransformFeedbackBuffersGL(api, level, clamped);
    // Derived from the binding count, so both answers agree: a driver count of 0 at level 7 or
    // above also turns the feature off.
    gl.hasTransformFeedback = gl.maxTransformFeedbackBufferBindings > 0;
    gl.disableUniformBuffers = false;
    gl.hasUniformBuffer = !gl.disableUniformBuffers && (desktop || es3 || hasC("GL_ARB_uniform_buffer_object"));
    // The two limits are written only with uniform buffers present; without them they keep
    // whatever the caller left there.
    if (gl.hasUniformBuffer)
    {
        const GLint bindings = limit(GL_MAX_UNIFORM_BUFFER_BINDINGS);
        // Bindings are capped at 64, so a driver that reports 84 gives 64, while the block size
        // below is taken as reported.
        gl.maxUniformBufferBindings = bindings > 64 ? 64 : bindings;
        gl.maxUniformBlockSize = limit(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    // Double-wide stereo needs only the per-eye viewports and the per-eye
    // constant blocks, which are uniform buffers.
    caps.singlePassStereoMode = gl.hasUniformBuffer ? 1 : 0;
    const bool instancedDraws = desktop || es3 || hasC("GL_NV_draw_instanced") || hasC("GL_EXT_draw_instanced") ||
                                hasC("GL_ARB_draw_instanced") || hasC("ANGLE_instanced_arrays");
    // Instanced draws alone are not enough: instancing also needs uniform buffers, and on desktop
    // level 8 or above, so level 7 answers false.
    caps.supportsInstancing = instancedDraws && gl.hasUniformBuffer && (!desktop || InRange(level, 8, 12));
    gl.isMaliCopy = gl.isMaliGpu;
    // The extension can add this at levels 5 and 6 alone; ES levels get false even if they list
    // it.
    caps.hasIndependentTargetBlend = InRange(level, 7, 12) || (desktop && has("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = level != 1 || has("GL_EXT_blend_minmax");
    if (clamped && level != 4)
        caps.hasBlendAdvanced = false;
    else
        caps.hasBlendAdvanced = has("GL_KHR_blend_equation_advanced") || has("GL_NV_blend_equation_advanced");
    gl.hasCoherentAdvancedBlend =
        hasC("GL_KHR_blend_equation_advanced_coherent") || hasC("GL_NV_blend_equation_advanced_coherent");
    gl.isDesktopCopy = desktop;
    // These vendors are refused before the extension is looked at. The result feeds
    // caps.hasTimerQuery next, which can still be true through the level or another timer
    // extension.
    if (gl.isNvidiaGpu || gl.isTegraGpu || gl.isAdrenoGpu || clamped)
        gl.hasDisjointTimerQuery = false;
    else
        gl.hasDisjointTimerQuery = has("GL_EXT_disjoint_timer_query");
    caps.hasTimerQuery = InRange(level, 6, 12) || hasC("GL_ARB_timer_query") || hasC("GL_NV_timer_query") ||
                         gl.hasDisjointTimerQuery;
    gl.hasClipCullDistance = desktop || hasC("GL_EXT_clip_cull_distance");
    gl.hasS3TC = desktop || hasC("GL_EXT_texture_compression_s3tc") || hasC("WEBGL_compressed_texture_s3tc") ||
                 hasC("WEBKIT_WEBGL_compressed_texture_s3tc");
    // AMD is refused at every level, even where ETC2 is core, so the level test must stay behind
    // this one.
    if (gl.isAmdGpu)
        gl.hasETC2 = false;
    else
        gl.hasETC2 = InRange(level, 10, 12) || es3 || hasC("GL_ARB_ES3_compatibility") ||
                     hasC("WEBGL_compressed_texture_es3");
}
