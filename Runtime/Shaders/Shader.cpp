/*
 * Turns a stored shader asset into something the running device can draw with, and resolves the
 * other shaders it refers to by name. Reading goes through Transfer, which fills the parsed form
 * and passes the block tables to DecodeDevicePlatform, so that just one platform's programs stay
 * in memory. The two awake steps then split the work: the loading-thread step only sets a flag,
 * and AwakeAfterLoad runs the build and afterwards picks sub-shaders. SetRuntimeShader is the path
 * by which a runtime form is replaced or freed here, and it keeps the cached shadow-caster pass in
 * step. The installed name lookup is state shared by all shaders.
 */
#include "Runtime/Shaders/Shader.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBuild.h"

ORVEX_IMPLEMENT_CLASS(Shader, 48)

namespace
{
// Indexed by renderer id.
const uint32_t kPlatformForRenderer[kGfxRendererCount] = {
    20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19,
};

// Direct3D 11 below feature level 10.0 (classes 9.1 to 9.3).
constexpr int32_t kFirstD3D10FeatureLevelClass = 3;

// The most an LZ4 block can expand: 255 bytes per input byte, and the few
// literals a block may end with.
constexpr uint64_t kLz4MaxRatio = 255;
constexpr uint64_t kLz4BlockSlack = 16;
// Keeps an accepted length within a signed 32-bit int. The check uses >=, so the largest length
// that passes is 0x7FFFFFFE.
constexpr uint32_t kMaxDecodedBlockSize = 0x7FFFFFFFu;

// Null until SetShaderLookupByName installs one, so both users test it before calling. It is a
// plain pointer with no lock.
ShaderLookupByName s_LookupByName = nullptr;

// Both pointers refer to string literals, so a returned name stays valid for the whole run and
// must not be freed.
struct ShaderRename
{
    const char* from;
    const char* to;
};

// Names that moved under "Legacy Shaders/", then the other renames.
#define ORVEX_MOVED_TO_LEGACY(NAME)                                                                                    \
    {                                                                                                                  \
        NAME, "Legacy Shaders/" NAME                                                                                   \
    }
// Keys are compared exactly, including the leading space of the oldest names: "Diffuse" and "
// Diffuse" are separate entries. No target is itself a key, so one lookup gives the final name; a
// new entry should keep that true, because nothing follows chains.
const ShaderRename kRenamed[] = {
    ORVEX_MOVED_TO_LEGACY("Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Bumped Specular"),
    ORVEX_MOVED_TO_LEGACY("Bumped Diffuse"),
    ORVEX_MOVED_TO_LEGACY("VertexLit"),
    ORVEX_MOVED_TO_LEGACY("Parallax Specular"),
    ORVEX_MOVED_TO_LEGACY("Parallax Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Specular"),
    ORVEX_MOVED_TO_LEGACY("Diffuse Detail"),
    ORVEX_MOVED_TO_LEGACY("Decal"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Bumped Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Reflective/VertexLit"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Parallax Specular"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Parallax Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Specular"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Bumped VertexLit"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Bumped Specular"),
    ORVEX_MOVED_TO_LEGACY("Reflective/Bumped Unlit"),
    ORVEX_MOVED_TO_LEGACY("Self-Illumin/Bumped Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Self-Illumin/Parallax Specular"),
    ORVEX_MOVED_TO_LEGACY("Self-Illumin/Parallax Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Self-Illumin/Specular"),
    ORVEX_MOVED_TO_LEGACY("Self-Illumin/Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Self-Illumin/Bumped Specular"),
    ORVEX_MOVED_TO_LEGACY("Self-Illumin/VertexLit"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Bumped Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Transparent/VertexLit"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Parallax Specular"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Parallax Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Specular"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Bumped Specular"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Cutout/VertexLit"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Cutout/Soft Edge Unlit"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Cutout/Specular"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Cutout/Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Cutout/Bumped Specular"),
    ORVEX_MOVED_TO_LEGACY("Transparent/Cutout/Bumped Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Lightmapped/VertexLit"),
    ORVEX_MOVED_TO_LEGACY("Lightmapped/Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Lightmapped/Specular"),
    ORVEX_MOVED_TO_LEGACY("Lightmapped/Bumped Diffuse"),
    ORVEX_MOVED_TO_LEGACY("Lightmapped/Bumped Specular"),
    ORVEX_MOVED_TO_LEGACY("Diffuse Fast"),
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
#undef ORVEX_MOVED_TO_LEGACY
} // namespace

const char* FindLegacyShaderRename(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Linear, case-sensitive scan in which the first match wins. Null means that the name has no
    // rename, not that the shader is unknown.
    for (const ShaderRename& rename : kRenamed)
        if (std::strcmp(rename.from, name) == 0)
            return rename.to;
    return nullptr;
}

void SetShaderLookupByName(ShaderLookupByName lookup)
{
    s_LookupByName = lookup;
}

Shader* FindShaderByName(const char* name)
{
    return s_LookupByName != nullptr && name != nullptr ? s_LookupByName(name) : nullptr;
}

uint32_t GetShaderCompilerPlatformForRenderer(int32_t renderer)
{
    // Guards the table index on both sides, as the id is signed. Within range, renderer 1 gives
    // platform 1, 21 gives 18 (Vulkan), and both 2 and 18 give 4.
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return kShaderCompPlatformNone;
    return kPlatformForRenderer[renderer];
}

uint32_t ChooseShaderPlatform(const dynamic_array<uint32_t>& platforms, int32_t instanceID)
{
    // Loading threads have no device slot of their own: the main device is
    // the one that will run the programs.
    const GfxDevice* device = GetMainGfxDevice();
    // Nothing will be drawn without a real device, so a missing platform is no error here and the
    // first block is taken silently.
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
        return 0;
    const int32_t renderer = device->GetRenderer();
    uint32_t wanted = GetShaderCompilerPlatformForRenderer(renderer);
    // The table knows one platform per renderer, but Direct3D 11 has two sets of programs. Feature
    // level class 2 selects platform 8 (the 9.x programs), class 3 and above selects platform 4.
    if (renderer == kGfxRendererD3D11)
        wanted = GetGraphicsCaps().d3d11FeatureLevelClass < kFirstD3D10FeatureLevelClass ? kShaderCompPlatformD3D11_9x
                                                                                         : kShaderCompPlatformD3D11;
    for (uint32_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == wanted)
            return i;
    // With platforms {4, 18}, a wanted 18 returns 1, while a wanted 8 logs this error and returns
    // 0. Index 0 is also the answer for an empty list, so a caller must check for emptiness itself
    // before using it.
    ORVEX_REPORT(kLogModeError, instanceID, "Desired shader compiler platform %u is not available in shader blob",
                 wanted);
    return 0;
}

bool DecompressPlatformBlob(Decompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
                            uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset,
                            dynamic_array<uint8_t>& programBlob, const char* shaderName, int32_t instanceID)
{
    // Emptied before any check, so that each early return leaves no programs from an earlier read
    // behind.
    programBlob.clear_dealloc();
    if (decompressedLength == 0)
        return true;
    // The sum is widened to 64 bits because it could wrap in 32: offset 0xFFFFFFF0 plus 0x20 bytes
    // would become 0x10 and pass as inside the blob.
    if (uint64_t(offset) + compressedLength > compressedBlob.size())
    {
        ORVEX_REPORT(kLogModeError, instanceID,
                     "Shader '%s' is damaged: its program block (offset %u, %u bytes) lies outside the %u-byte blob",
                     shaderName, offset, compressedLength, compressedBlob.size());
        return false;
    }
    // Tested before the allocation, so a damaged length cannot request a huge buffer. A 10-byte
    // block may claim at most 10 * 255 + 16 = 2566 bytes; 2567 is refused. The product is 64-bit,
    // so it cannot overflow either.
    if (decompressedLength >= kMaxDecodedBlockSize ||
        decompressedLength > uint64_t(compressedLength) * kLz4MaxRatio + kLz4BlockSlack)
    {
        ORVEX_REPORT(kLogModeError, instanceID,
                     "Shader '%s' is damaged: a %u-byte program block cannot decode to %u bytes", shaderName,
                     compressedLength, decompressedLength);
        return false;
    }
    // The buffer may start uninitialized only because the decode must fill all of it; the length
    // comparison below is what enforces that.
    programBlob.resize_uninitialized(decompressedLength);
    size_t consumed = compressedLength;
    // Goes in as the room available in programBlob and is compared afterwards with the length the
    // tables promised.
    size_t produced = decompressedLength;
    const bool decoded =
        decompressor.Decompress(compressedBlob.data() + offset, &consumed, programBlob.data(), &produced);
    if (!decoded || produced != decompressedLength)
    {
        // Drops partly decoded output, so callers see either a complete program blob or an empty
        // one.
        programBlob.clear_dealloc();
        ORVEX_REPORT(kLogModeError, instanceID,
                     "Shader '%s' is damaged: its program block does not decode to its %u bytes", shaderName,
                     decompressedLength);
        return false;
    }
    return true;
}

Shader* FindShaderForDependency(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    if (name == nullptr)
        return nullptr;
    if (baked)
    {
        // Looked up once, ahead of the loop. A listed shader matches under the requested name or
        // its renamed form, and whichever comes first in the list wins.
        const char* renamed = FindLegacyShaderRename(name);
        for (const PPtr<Shader>& reference : dependencies)
        {
            if (reference.IsNull())
                continue;
            // Resolving may load the shader, so a search can cost a load for each entry ahead of
            // the match. Entries that do not resolve are skipped rather than ending the search.
            Shader* shader = reference.Resolve();
            if (shader == nullptr)
                continue;
            const char* shaderName = shader->GetName();
            if (std::strcmp(shaderName, name) == 0 || (renamed != nullptr && std::strcmp(shaderName, renamed) == 0))
            {
                // A dependency may have been read but not yet awakened, in which case it has no
                // usable passes of its own. Building it here spares the caller from depending on
                // load order.
                if (shader->NeedsBuild())
                    shader->SetDefaultShaderOnError();
                return shader;
            }
        }
        return nullptr;
    }
    // The name is passed on unchanged, as the installed lookup is expected to handle legacy
    // renames itself.
    Shader* found = s_LookupByName != nullptr ? s_LookupByName(name) : nullptr;
    if (found == nullptr)
        return nullptr;
    if (found->NeedsBuild())
        found->SetDefaultShaderOnError();
    // Compared by instance id, so asking for the same role repeatedly does not grow the list.
    for (const PPtr<Shader>& reference : dependencies)
        if (reference.GetInstanceID() == found->GetInstanceID())
            return found;
    // Changes the caller's list, which may move its storage: hold no reference or iterator into it
    // across this call.
    dependencies.push_back(PPtr<Shader>(found));
    return found;
}

// Starts on the shared default without going through SetRuntimeShader, so the cached shadow-caster
// pass stays null until a later update. The parsed form is allocated at once to give the first
// read a target.
Shader::Shader(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ParsedForm(ORVEX_NEW(SerializedShader, kMemShader)),
      m_RuntimeShader(GetDefaultRuntimeShader()), m_ProgramBlob(kMemShader), m_Dependencies(kMemShader)
{
}

Shader::~Shader()
{
    // After CleanupBeforeDestroy both pointers are already null and this destructor releases
    // nothing further; without that call it frees them itself.
    SetRuntimeShader(nullptr);
    if (m_ParsedForm != nullptr)
        ORVEX_DELETE(m_ParsedForm, kMemShader);
}

void Shader::SetRuntimeShader(RuntimeShader* runtimeShader)
{
    // Setting the current runtime shader again must not delete it, and the shared default is in
    // use by other shaders, so both cases skip the release.
    if (m_RuntimeShader != nullptr && m_RuntimeShader != runtimeShader && m_RuntimeShader != GetDefaultRuntimeShader())
    {
        // Materials key their recorded passes by pass address: they forget
        // them before the passes go (materials live on the main thread).
        if (IsMainThread())
            Material::OnShaderUnloaded(this);
        ORVEX_DELETE(m_RuntimeShader, kMemShader);
    }
    m_RuntimeShader = runtimeShader;
    // The cached pass points into the runtime shader. Without this refresh it would dangle after
    // the delete above.
    UpdateShadowCasterPass();
}

void Shader::UpdateShadowCasterPass()
{
    // Reset first, so the index is 0 whenever there is no runtime shader to search. The cached
    // pass is borrowed, never deleted through this pointer.
    m_ShadowCasterPassIndex = 0;
    m_ShadowCasterPass =
        m_RuntimeShader != nullptr
            ? FindFirstPassWithLightMode(*m_RuntimeShader, kLightModeShadowCaster, m_ShadowCasterPassIndex)
            : nullptr;
}

void Shader::AwakeAfterLoadOnLoadingThread()
{
    // Only sets the flag, since the build belongs on the main thread. A shader that already has a
    // runtime form of its own is left alone.
    if (m_RuntimeShader == nullptr || m_RuntimeShader == GetDefaultRuntimeShader())
        m_NeedsBuild = true;
}

void Shader::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Must come before the sub-shader choice, which works on the form the build leaves behind. A
    // null runtime shader also triggers it, as the error shader may have become available since
    // construction.
    if (m_NeedsBuild || m_RuntimeShader == nullptr)
        SetDefaultShaderOnError();
    // Still null after the build when there is no error shader to fall back on.
    if (m_RuntimeShader == nullptr)
        return;
    m_RuntimeShader->UpdateActiveSubShader(GetInstanceID());
    // Repeated after the choice of active sub-shaders, so that the cached pass reflects the
    // runtime shader's final state.
    UpdateShadowCasterPass();
}

bool Shader::IsSupported() const
{
    return m_RuntimeShader != nullptr && m_RuntimeShader != GetDefaultRuntimeShader();
}

void Shader::SetMaximumLOD(int32_t lod)
{
    // An unchanged value is skipped to avoid choosing the sub-shaders again for nothing.
    if (m_RuntimeShader != nullptr && lod != m_RuntimeShader->maximumLOD)
        m_RuntimeShader->SetMaximumLOD(GetInstanceID(), lod);
}

int32_t Shader::GetMaximumLOD() const
{
    // -1 means that there is no runtime shader, not that a limit of -1 was set.
    return m_RuntimeShader != nullptr ? m_RuntimeShader->maximumLOD : -1;
}

int32_t Shader::GetActiveSubShaderIndex() const
{
    // 0 is also the answer without a runtime shader, so it does not prove that a first sub-shader
    // exists.
    return m_RuntimeShader != nullptr ? m_RuntimeShader->activeSubShader : 0;
}

int32_t Shader::GetSubShaderWithTagValue(int32_t tag, int32_t value) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (int32_t i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
    {
        const ShaderTagMap& tags = m_RuntimeShader->GetSubShader(i)->tags;
        const ShaderTagMap::const_iterator at = tags.find(tag);
        // A sub-shader lacking the tag never matches, even when the value asked for is 0.
        if (at != tags.end() && at->second == value)
            return i;
    }
    return -1;
}

ShaderPass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const
{
    // Written on every path, so it holds 0 rather than a stale index when null is returned.
    passIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = *m_RuntimeShader->GetSubShader(subShaderIndex);
    if (!subShader.castsShadows)
        return nullptr;
    // A negative index means that the sub-shader casts shadows but has no pass of its own for it.
    // The fallback is the pass cached for the whole shader, which may sit in another sub-shader;
    // use the returned index only together with the returned pass.
    if (subShader.shadowCasterPass >= 0)
    {
        passIndex = subShader.shadowCasterPass;
        return subShader.GetPass(subShader.shadowCasterPass);
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

void Shader::CleanupBeforeDestroy()
{
    SetRuntimeShader(nullptr);
    if (m_ParsedForm != nullptr)
    {
        ORVEX_DELETE(m_ParsedForm, kMemShader);
        // Nulled because the destructor runs later and would otherwise delete the form a second
        // time.
        m_ParsedForm = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

Shader* Shader::GetDependency(const char* roleName)
{
    if (roleName == nullptr)
        return nullptr;
    // The build releases the parsed form; its runtime form keeps the roles.
    const CoreString* target = nullptr;
    // The parsed form is asked while it exists, the runtime form after the build. The shared
    // default is excluded because its roles would belong to the error shader, not to this one.
    if (m_ParsedForm != nullptr)
        target = m_ParsedForm->FindDependency(roleName);
    else if (m_RuntimeShader != nullptr && m_RuntimeShader != GetDefaultRuntimeShader())
        target = m_RuntimeShader->FindDependency(roleName);
    if (target == nullptr || target->empty())
        return nullptr;
    // May build the shader it finds and, when the list is not baked, append it to m_Dependencies,
    // so this getter is not free of side effects.
    return FindShaderForDependency(target->c_str(), m_Dependencies, m_ShaderIsBaked);
}

namespace
{
// Parallel arrays: entry i of the four tables describes one block within compressedBlob. They are
// read independently and can differ in length in a damaged asset. The temporary allocator fits, as
// they live only for the duration of one transfer.
struct PlatformTables
{
    dynamic_array<uint32_t> platforms{kMemTempAlloc};
    dynamic_array<uint32_t> offsets{kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths{kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths{kMemTempAlloc};
    dynamic_array<uint8_t> compressedBlob{kMemTempAlloc};
};

// The block of the running device into `programBlob`; empty when there is
// none or it is damaged.
void DecodeDevicePlatform(const PlatformTables& tables, dynamic_array<uint8_t>& programBlob, const char* shaderName,
                          int32_t instanceID)
{
    programBlob.clear_dealloc();
    // A shader written without programs has empty tables. Leaving here keeps that normal case free
    // of the errors that the platform choice and the index check would log.
    if (tables.platforms.empty())
        return;
    const uint32_t index = ChooseShaderPlatform(tables.platforms, instanceID);
    // The chosen index is valid for the platform table alone, so the other three are checked
    // separately. With two platforms but one offset, index 1 is rejected here.
    if (index >= tables.offsets.size() || index >= tables.compressedLengths.size() ||
        index >= tables.decompressedLengths.size())
    {
        ORVEX_REPORT(kLogModeError, instanceID,
                     "Shader '%s' is damaged: its block tables do not describe program block %u", shaderName, index);
        return;
    }
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    // The result needs no check: a failure has already been logged and has left programBlob empty.
    // The decompressor must be destroyed in both cases.
    DecompressPlatformBlob(*decompressor, tables.compressedBlob, tables.decompressedLengths[index],
                           tables.compressedLengths[index], tables.offsets[index], programBlob, shaderName, instanceID);
    DestroyCodec(decompressor, kMemTempAlloc);
}
} // namespace

// One body serves reading, writing and remapping, so the order of the calls is the stored layout.
// Reordering, adding or dropping a transfer makes existing assets unreadable.
template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The parsed form and the blocks hold no references.
    if constexpr (!TransferFunction::IsRemapping())
    {
        // Reading into a shader that has already been built needs a new parsed form, as the build
        // released the old one.
        if constexpr (TransferFunction::IsReading())
        {
            if (m_ParsedForm == nullptr)
                m_ParsedForm = ORVEX_NEW(SerializedShader, kMemShader);
        }
        if (m_ParsedForm != nullptr)
            transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        else
        {
            // Released by the build: an empty form keeps the stream's layout.
            SerializedShader released;
            transfer.Transfer(released, "m_ParsedForm");
        }
        // Written empty: a written shader carries no compiled programs.
        PlatformTables tables;
        transfer.Transfer(tables.platforms, "platforms");
        transfer.Transfer(tables.offsets, "offsets");
        transfer.Transfer(tables.compressedLengths, "compressedLengths");
        transfer.Transfer(tables.decompressedLengths, "decompressedLengths");
        transfer.Transfer(tables.compressedBlob, "compressedBlob");
        // The byte blob can end at any offset; the alignment puts the reader and writer at the
        // same place for the dependencies.
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // Checked before decoding, because after a failed read the tables cannot be relied on.
            // The old program blob is cleared so that it is not paired with the new, broken form.
            if (transfer.GetCachedReader().HasFailed())
            {
                m_ProgramBlob.clear_dealloc();
                ORVEX_REPORT(kLogModeError, GetInstanceID(),
                             "Shader '%s' is damaged: its stored data is cut short or holds impossible counts",
                             GetName());
            }
            else
                DecodeDevicePlatform(tables, m_ProgramBlob, GetName(), GetInstanceID());
        }
    }
    // Outside the remapping guard, since these are the references that remapping has to visit.
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::IsWriting())
    {
        // A local is written so that saving marks the stored copy as baked without changing how
        // this live shader searches its dependencies.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)
