/*
 * Works out, for one OpenGL context, which level and features the device may use, and writes them
 * into GraphicsCaps and its GLCaps part. InitGLCaps fixes the level first, because the shader
 * level, features, formats and program types are chosen from it. Many format rules combine a level
 * range with extension names, and the force-clamped argument hides many of those extensions.
 * InitRenderTextureFormatSupportGL has to run afterwards, since it reads the level and flags
 * stored by InitGLCaps, and it settles some formats by asking the driver about a small
 * framebuffer.
 */
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

// Points into the GraphicsCaps last given to InitGLCaps, so that object has to outlive the use of
// this pointer; null until then.
GLCaps* gGLCaps = nullptr;

using namespace gles;

namespace
{
// While this is null, InitGLCaps stores 64 MB. A query set after InitGLCaps has run does not
// change the stored value.
GLVideoMemoryQuery s_VideoMemoryQuery = nullptr;

// Both ends count. The rules below use level 1 for ES 2.0, 2 to 4 for ES 3.x and 5 to 12 for
// desktop GL.
bool InRange(int32_t level, int32_t low, int32_t high)
{
    return level >= low && level <= high;
}

// A null text, as when the driver returned no string, contains nothing. The search is
// case-sensitive and also matches inside longer words.
bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// The leading digits of a word ("3.0" gives 3).
int32_t LeadingInteger(const CoreString& word)
{
    int32_t value = 0;
    // The bound on value ends the loop before the multiplication can overflow, so "1234567" gives
    // 123456. A word without a leading digit gives 0.
    for (size_t i = 0; i < word.size() && word[i] >= '0' && word[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (word[i] - '0');
    return value;
}

// The version string split at blanks into at most four words.
int SplitVersion(const char* text, CoreString words[4])
{
    int count = 0;
    const char* p = text;
    // A null text yields no words. The walk ends after the fourth word and drops the rest: "OpenGL
    // ES 3.0 V1 build" gives OpenGL, ES, 3.0 and V1.
    while (p != nullptr && *p != '\0' && count < 4)
    {
        while (*p == ' ')
            ++p;
        // Trailing blanks lead here; without the break an empty word would be added.
        if (*p == '\0')
            break;
        const char* end = p;
        while (*end != '\0' && *end != ' ')
            ++end;
        words[count++] = CoreString(p, static_cast<CoreString::size_type>(end - p));
        p = end;
    }
    return count;
}

// Writes the table by format number. It reads textureSwizzleSupport, hasS3TC and hasETC2 from
// caps.gl, so the feature rules must have run first. Entries 0, 23, 28, 29 and 37 to 40 are not
// written and keep what the caller had in them.
void FillTextureFormats(const ApiGLES& api, GraphicsCaps& caps, int32_t level)
{
    GLCaps& gl = caps.gl;
    const bool clamped = gl.forceClamped;
    const bool desktop = InRange(level, 5, 12);
    const bool es3 = InRange(level, 2, 4);
    // While clamped, an extension asked through this helper counts as absent, and the rule falls
    // back on its other terms. Direct api.HasExtension calls below are not affected.
    auto has = [&api, clamped](const char* name) { return !clamped && api.HasExtension(name); };
    bool* support = caps.supportsTextureFormat;
    for (int id : {1, 3, 4, 7, 13, 21})
        support[id] = true;
    for (int id : {2, 5, 6})
        support[id] = false;
    support[8] = desktop;
    // The extension matters only at levels 1 to 4; elsewhere swizzle support 2 is enough.
    support[9] = gl.textureSwizzleSupport == 2 && (!InRange(level, 1, 4) || api.HasExtension("GL_EXT_texture_norm16"));
    const bool s3tc = gl.hasS3TC;
    support[10] = support[11] = support[12] = s3tc;
    support[14] = gl.textureSwizzleSupport != 0;
    // Desktop and ES 3 levels have these formats in core, so the extensions decide only below
    // level 2. Entries 15, 16, 18 and 19 need rg together with the matching component type.
    const bool rg = desktop || es3 || has("GL_EXT_texture_rg") || has("GL_ARB_texture_rg");
    const bool floats = desktop || es3 || has("GL_OES_texture_float") || has("GL_ARB_texture_float");
    const bool halves = desktop || es3 || has("GL_OES_texture_half_float") || has("GL_ARB_texture_float");
    support[15] = support[16] = rg && halves;
    support[17] = halves;
    support[18] = support[19] = rg && floats;
    support[20] = floats;
    support[22] = level != 1;
    // BPTC is core from GL 4.2, which is level 9; level 8 (GL 4.1) still needs the extension.
    const bool bptc = InRange(level, 9, 12) || has("GL_ARB_texture_compression_bptc");
    support[24] = support[25] = bptc;
    const bool rgtc = desktop || has("GL_ARB_texture_compression_rgtc") || has("GL_EXT_texture_compression_rgtc");
    support[26] = support[27] = rgtc;
    const bool pvrtc = has("GL_IMG_texture_compression_pvrtc") || has("WEBGL_compressed_texture_pvrtc");
    for (int id = 30; id <= 33; ++id)
        support[id] = pvrtc;
    // An ETC2 decoder also reads ETC1 data, so hasETC2 alone is enough.
    support[34] = has("GL_OES_compressed_ETC1_RGB8_texture") || has("WEBGL_compressed_texture_etc1") || gl.hasETC2;
    const bool atc = has("GL_AMD_compressed_ATC_texture") || has("GL_ATI_texture_compression_atitc") ||
                     has("WEBGL_compressed_texture_atc");
    support[35] = support[36] = atc;
    for (int id = 41; id <= 47; ++id)
        support[id] = gl.hasETC2;
    // ASTC is still tested at level 4 while clamped.
    const bool astcTested = !clamped || level == 4;
    const bool astc = astcTested && (api.HasExtension("GL_KHR_texture_compression_astc_ldr") ||
                                     api.HasExtension("WEBGL_compressed_texture_astc_ldr"));
    for (int id = 48; id <= 59; ++id)
        support[id] = astc;
}

void PrintCapsLog(const ApiGLES& api, const GraphicsCaps& caps)
{
    ConsolePrintf("Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", caps.driverString.c_str());
    ConsolePrintf("GLES:     %d\n", caps.gl.esMajorVersion);
    const CoreString extensions = api.GetExtensionsString();
    if (extensions.empty())
        ConsolePrintf("%s\n", "glGetString(GL_EXTENSIONS) - failure");
    else
        PrintToConsoleLines(extensions.c_str(), -1);
}
} // namespace

void SetGLVideoMemoryQuery(GLVideoMemoryQuery query)
{
    s_VideoMemoryQuery = query;
}

// ES and desktop levels do not form one rising scale: level 4 gives 50 but level 5 gives 40. A
// level outside 0 to 12 gives 30.
int32_t ShaderCapsForGLLevel(int32_t level)
{
    static const int32_t kShaderCaps[13] = {30, 30, 40, 50, 50, 40, 40, 40, 41, 41, 50, 50, 50};
    return level >= 0 && level <= 12 ? kShaderCaps[level] : 30;
}

// Finds the highest level the context version stands for and returns the smaller of that and the
// request, so a level is never raised. Desktop level 12 on a 4.1 context gives 7 + 1 = 8; ES level
// 4 on a 3.0 context gives 2. Versions without a case keep 12 as the bound, which leaves a request
// up to 12 as it is.
int32_t ClampGLLevelToContextVersion(int32_t level, int32_t major, int32_t minor)
{
    int32_t own = 12;
    if (level >= 5)
    {
        if (major == 3)
            own = minor < 3 ? 5 : 6;
        else if (major == 4)
            own = 7 + minor;
    }
    else if (major == 2)
    {
        own = 1;
    }
    else if (major == 3 && minor == 0)
    {
        own = 2;
    }
    return level < own ? level : own;
}

void GetPrimaryDisplayPciIds(int32_t& vendorId, int32_t& deviceId)
{
    // The display source of this machine carries no PCI identifiers.
    vendorId = 0;
    deviceId = 0;
}

// Runs its numbered steps in a fixed order, because later ones read the level, the clamp flag and
// the features set by earlier ones. The level parameter is input and output: it comes back lowered
// if the context offers less. The context must be current, as the driver is queried throughout.
void InitGLCaps(ApiGLES* api, GraphicsCaps* caps, int32_t* level)
{
    GLCaps& gl = caps->gl;
    // 1.
    gGLCaps = &gl;
    gl.glMajorVersion = 0;
    gl.glMinorVersion = 0;
    // ES 2.0 has no query for GL_MAJOR_VERSION and GL_MINOR_VERSION, so level 1 takes 2.0 as
    // given.
    if (*level == 1)
    {
        gl.glMajorVersion = 2;
        gl.glMinorVersion = 0;
    }
    else
    {
        // A negative answer counts as 0 (it would lower the level below 0).
        const GLint major = api->GetInteger(GL_MAJOR_VERSION);
        const GLint minor = api->GetInteger(GL_MINOR_VERSION);
        gl.glMajorVersion = major < 0 ? 0 : major;
        gl.glMinorVersion = minor < 0 ? 0 : minor;
    }
    // 2.
    const int32_t clampedLevel = ClampGLLevelToContextVersion(*level, gl.glMajorVersion, gl.glMinorVersion);
    *level = clampedLevel;
    gl.glLevel = clampedLevel;
    const int32_t L = clampedLevel;
    const bool desktop = InRange(L, 5, 12);
    // 3.
    caps->shaderCaps = ShaderCapsForGLLevel(L);
    // 4.
    GetPrimaryDisplayPciIds(caps->vendorID, caps->rendererID);
    // 5.
    const char* vendor = api->GetString(0);
    const char* renderer = api->GetString(1);
    const char* version = api->GetString(2);
    // The stored strings replace null by an empty text, but the raw pointers are used again below,
    // which is why SplitVersion and Contains accept null.
    caps->vendorString = vendor != nullptr ? vendor : "";
    caps->rendererString = renderer != nullptr ? renderer : "";
    caps->driverString = version != nullptr ? version : "";
    // 6.
    gl.forceClamped = HasCommandLineArgument("force-clamped");
    // 7.
    caps->driverVersionString = "n/a";
    gl.esMajorVersion = 0;
    CoreString words[4];
    const int wordCount = SplitVersion(version, words);
    // "OpenGL ES 3.2 V1" gives esMajorVersion 3 and driver version V1. A desktop string such as
    // "4.5.0 Build" leaves them at 0 and "n/a".
    if (wordCount >= 3 && words[0] == "OpenGL" && words[1] == "ES")
    {
        gl.esMajorVersion = LeadingInteger(words[2]);
        if (wordCount == 4)
            caps->driverVersionString = words[3];
    }
    // The prefix is added only where the driver left it out: "4.5.0" becomes "OpenGL 4.5.0", while
    // an ES string is kept unchanged.
    if (wordCount >= 1 && words[0] == "OpenGL")
        caps->fullVersionString = caps->driverString;
    else
    {
        caps->fullVersionString = "OpenGL ";
        caps->fullVersionString += caps->driverString;
    }
    // 8.
    gl.defaultBackBufferFormat = 0;
    caps->usesNativeDepthRange = true;
    // 9.
    gl.isPvrGpu = Contains(renderer, "PowerVR");
    gl.isMaliGpu = Contains(renderer, "Mali");
    gl.isAdrenoGpu = Contains(renderer, "Adreno");
    gl.isTegraGpu = Contains(renderer, "Tegra");
    gl.isIntelGpu = Contains(renderer, "Intel");
    gl.isNvidiaGpu = Contains(renderer, "NVIDIA");
    gl.isAmdGpu = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gl.isVivanteGpu = Contains(vendor, "Vivante");
    gl.isLowEndES2Renderer = IsLowEndES2Renderer(*api, L);
    // Desktop levels get tier 2 whatever the renderer is; otherwise a low-end ES 2 renderer gets 0
    // and the others 1.
    caps->activeTier = desktop ? 2 : (gl.isLowEndES2Renderer ? 0 : 1);
    caps->isMobileGpuVendor = gl.isPvrGpu || gl.isAdrenoGpu || gl.isMaliGpu || gl.isVivanteGpu;
    caps->isVendor104A = gl.isPvrGpu;
    gl.isAdrenoCopy = gl.isAdrenoGpu;
    gl.isPvrOrMali = gl.isPvrGpu || gl.isMaliGpu;
    gl.hasLegacyFlag = true;
    // 10.
    caps->videoMemoryMB = s_VideoMemoryQuery != nullptr ? s_VideoMemoryQuery() : 64.0f;
    // 11. Stereo, the limits and the feature rules.
    gl.hasStereo = desktop && api->GetInteger(GL_STEREO) == 1;
    auto limit = [api](GLenum parameter) {
        const GLint value = api->GetInteger(parameter);
        return value < 0 ? 0 : value;
    };
    const GLint attributes = limit(GL_MAX_VERTEX_ATTRIBS);
    gl.maxVertexAttribs = attributes > 15 ? 15 : attributes;
    gl.hasVertexTextures = limit(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0 ? 1 : 0;
    // ES 2.0 reports this limit in vectors of four components, the other levels in single
    // components: 128 vectors become 512.
    gl.maxVertexUniforms =
        L == 1 ? 4 * limit(GL_MAX_VERTEX_UNIFORM_VECTORS) : limit(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    const GLint units = limit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    gl.maxCombinedTextureUnits = units > 32 ? 32 : units;
    caps->maxTextureImageUnits = gl.maxCombinedTextureUnits;
    caps->maxTextureSize = limit(GL_MAX_TEXTURE_SIZE);
    caps->maxCubeMapSize = limit(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps->maxRenderTextureSize = limit(GL_MAX_RENDERBUFFER_SIZE);
    const bool anisotropic = !gl.forceClamped && (api->HasExtension("GL_EXT_texture_filter_anisotropic") ||
                                                  api->HasExtension("WEBKIT_EXT_texture_filter_anisotropic"));
    // The limit may only be queried with the extension present. The value 1 stands for no
    // anisotropy and keeps hasAnisoFilter false.
    caps->maxAnisotropy = anisotropic ? limit(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    caps->hasAnisoFilter = caps->maxAnisotropy > 1;
    // Decides the features that the rest of this method reads, among them compute support and the
    // multisample flags, so it has to stay ahead of those tests.
    DecideGLFeatures(*api, *caps, L);
    gl.maxShaderStorageBufferBindings = 0;
    gl.maxAtomicCounterBufferBindings = 0;
    caps->maxRandomWriteTargets = 0;
    if (caps->supportsComputeShaders)
    {
        const GLint storage = limit(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS);
        gl.maxShaderStorageBufferBindings = storage > 24 ? 24 : storage;
        const GLint counters = limit(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS);
        gl.maxAtomicCounterBufferBindings = counters > 8 ? 8 : counters;
        const GLint images = limit(GL_MAX_IMAGE_UNITS);
        // The smaller limit wins: 96 storage bindings, capped to 24, and 8 image units give 8.
        caps->maxRandomWriteTargets =
            gl.maxShaderStorageBufferBindings < images ? gl.maxShaderStorageBufferBindings : images;
    }
    // 12.
    PrintCapsLog(*api, *caps);
    // 13.
    if (gl.hasMultisampleRenderToTexture || gl.hasMSAARenderTargets)
    {
        const bool img = api->HasExtension("GL_IMG_multisampled_render_to_texture");
        gl.maxSamples = limit(img ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A limit of 0 means that multisampling cannot be used despite the flags, so both are
        // withdrawn. After this step maxSamples is at least 1 on each path.
        if (gl.maxSamples == 0)
        {
            gl.hasMultisampleRenderToTexture = false;
            gl.hasMSAARenderTargets = false;
            gl.maxSamples = 1;
        }
    }
    else
    {
        gl.maxSamples = 1;
    }
    // 14.
    FillTextureFormats(*api, *caps, L);
    // 15.
    for (bool& entry : caps->supportsRandomWriteRenderTextureFormat)
        entry = false;
    // The table was cleared just above, so without compute shaders no format allows random writes.
    if (caps->supportsComputeShaders)
    {
        for (int id : {0, 2, 11, 14, 17, 19})
            caps->supportsRandomWriteRenderTextureFormat[id] = true;
        if (desktop)
        {
            for (int id : {8, 12, 13, 15, 16, 18})
                caps->supportsRandomWriteRenderTextureFormat[id] = true;
        }
    }
    // 16.
    gl.multiviewMode = desktop ? 1 : (api->HasExtension("GL_OVR_multiview") ? 3 : 0);
    // The accepted GPU program types.
    int32_t count = 0;
    auto add = [&gl, &count](int32_t type) { gl.glProgramTypes[count++] = type; };
    // Level 12 gives the types 6, 7, 8, level 7 only 6, and level 4 gives 4, 3, 2. Level 0 matches
    // no case and ends with a count of 0.
    if (desktop)
    {
        add(6);
        if (InRange(L, 8, 12))
            add(7);
        if (InRange(L, 10, 12))
            add(8);
    }
    else if (L == 1)
    {
        add(5);
    }
    else if (InRange(L, 2, 4))
    {
        add(4);
        if (L >= 3)
            add(3);
        if (L == 4)
            add(2);
    }
    gl.glProgramTypeCount = count;
}

// Tests a format by using it: a 16 x 16 texture is attached to a new framebuffer, and the driver
// says whether that is complete. A format without a translation gives false before anything is
// created. Afterwards the 2D binding of texture unit 0 and the draw framebuffer are 0, whatever
// was bound before.
bool IsRenderTextureFormatRenderableGL(ApiGLES* api, GraphicsCaps*, int32_t format)
{
    const TranslateGLES::Format gl = api->Translate().RenderTextureFormat(format);
    if (gl.internalFormat == 0 || api->gl.glGenTextures == nullptr || api->gl.glGenFramebuffers == nullptr ||
        api->gl.glTexImage2D == nullptr || api->gl.glFramebufferTexture2D == nullptr ||
        api->gl.glCheckFramebufferStatus == nullptr)
        return false;
    GLuint texture = 0;
    api->gl.glGenTextures(1, &texture);
    api->BindTextureOnUnit(0, texture, GL_TEXTURE_2D);
    constexpr GLenum kTextureMaxLevel = 0x813D;
    // Only level 0 is filled, so the maximum level is set to 0 to keep the texture complete
    // without mipmaps.
    api->gl.glTexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, 0);
    api->gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.internalFormat), 16, 16, 0, gl.format, gl.type,
                         nullptr);
    GLuint framebuffer = 0;
    api->gl.glGenFramebuffers(1, &framebuffer);
    api->gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    api->gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = api->gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Both objects are unbound before they are deleted.
    api->gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    api->BindTextureOnUnit(0, 0, GL_TEXTURE_2D);
    api->gl.glDeleteTextures(1, &texture);
    api->gl.glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

// Needs InitGLCaps first, for glLevel, forceClamped and hasDepthRenderTexture. Level and extension
// conditions stand before the probe, so formats already ruled out cost no framebuffer. Entries 7,
// 9, 20 and 21 are not written here.
void InitRenderTextureFormatSupportGL(ApiGLES* api, GraphicsCaps* caps)
{
    const GLCaps& gl = caps->gl;
    const int32_t L = gl.glLevel;
    const bool clamped = gl.forceClamped;
    const bool desktopOrES3 = InRange(L, 2, 12);
    auto has = [api, clamped](const char* name) { return !clamped && api->HasExtension(name); };
    auto probe = [api, caps](int32_t format) { return IsRenderTextureFormatRenderableGL(api, caps, format); };
    const bool rg = desktopOrES3 || has("GL_EXT_texture_rg") || has("GL_ARB_texture_rg");
    const bool halfColour = desktopOrES3 || has("GL_EXT_color_buffer_half_float") || has("GL_ARB_texture_float");
    const bool floatColour = desktopOrES3 || has("GL_EXT_color_buffer_float") || has("GL_ARB_texture_float") ||
                             has("WEBGL_color_buffer_float");
    // The Apple route needs both extensions, one for the texture format and one for rendering to
    // it.
    const bool packedFloat = desktopOrES3 ||
                             (has("GL_APPLE_color_buffer_packed_float") && has("GL_APPLE_texture_packed_float")) ||
                             has("GL_EXT_packed_float");
    const bool rgb10a2 = L != 1 || has("GL_EXT_texture_type_2_10_10_10_REV");
    const bool norm16 = InRange(L, 5, 12) || api->HasExtension("GL_EXT_texture_norm16");
    bool* support = caps->supportsRenderTextureFormat;
    support[0] = true;
    support[1] = caps->hasDepthRenderTexture;
    support[3] = L != 1;
    // No level or extension rule covers these three, so the probe alone decides.
    for (int id : {4, 5, 6})
        support[id] = probe(id);
    support[2] = halfColour && probe(2);
    support[11] = floatColour && probe(11);
    support[12] = rg && floatColour && probe(12);
    support[14] = rg && floatColour && probe(14);
    support[13] = rg && halfColour && probe(13);
    support[15] = rg && halfColour && probe(15);
    support[8] = rgb10a2 && probe(8);
    support[10] = support[23] = norm16;
    support[16] = rg;
    for (int id : {17, 18, 19})
        support[id] = L != 1 && probe(id);
    support[22] = packedFloat && probe(22);
}
