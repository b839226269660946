#pragma once

// The Shader asset (persistent id 48): its name, its parsed form
// (SerializedShader.h), the compiled programs of the one platform the running
// device uses, and the shaders it depends on.
//
// Stored, in order: the name, "m_ParsedForm", four parallel tables
// ("platforms", "offsets", "compressedLengths", "decompressedLengths") that
// describe one block per compiler platform inside "compressedBlob", then
// "m_Dependencies" ("PPtr<Shader>" each) and "m_ShaderIsBaked". Each block is
// an LZ4 block (compression format 3) whose content is that platform's
// program blob: word 0 the entry count, then an offset and a size per entry,
// each entry a binary sub-program (SerializedSubProgram.h).
//
// A read picks the block of the running device (ChooseShaderPlatform) and
// decodes only that one into the program blob; the tables and the compressed
// bytes are dropped at once. A block is decoded only when its index lies in
// all four tables, its bytes lie inside the blob, its length is plausible for
// LZ4 and the decode fills exactly that length; anything else is a damaged
// asset: an error naming the shader, and an empty program blob. A write
// stores no compiled programs: empty tables, and "m_ShaderIsBaked" true.
//
// Lifecycle: a shader starts on the shared default runtime shader;
// AwakeAfterLoadOnLoadingThread marks a read shader still on it as needing
// its build; AwakeAfterLoad builds it (SetDefaultShaderOnError,
// ShaderBuild.h), which consumes the parsed form and the program blob
// whether it succeeds or not, then lets it choose its active sub-shaders.
// A shader with nothing usable keeps the shared default and prints
// "Unsupported: '%s' - Setting to default shader.";
// CleanupBeforeDestroy releases the parsed form and the runtime shader.
//
// The runtime shader (RuntimeShader.h) is null only while none exists (no
// error shader loaded yet, or during the build); a shader owns it unless it
// is the shared default (the error shader's, BuiltinShaders.h), which no
// shader releases.
//
// Dependencies: with a baked list only the listed shaders are candidates;
// otherwise the shader lookup by name (SetShaderLookupByName) is asked and
// each shader it finds is appended to the list once.
//
// Threading: read and AwakeAfterLoadOnLoadingThread on the loading thread;
// everything else on the main thread.
//
// Where the pieces live (shader assets): Runtime/Shaders/Shader.h,
// SerializedShader.h, SerializedShaderState.h, SerializedSubProgram.h; their
// maker and printer: tools/shaders (ShaderBaker.h, `shader-baker`,
// `shader-dump`, `variant-probe`; the baker also writes the built-in resource
// file the sample carries and bakes the default material's shader of its
// "Resources/orvex_builtin_extra", and there the hidden shaders (GUI texture,
// blit copy, cube copy, blur and blend, found by name through the global
// managers' script mapper; light halo and lens flare, named by the graphics
// settings' records); the player maps both files' names to their fixed places
// in the data folder with `LoadDefaultResources`,
// Runtime/PlayerLoop/Player/PlayerStartup.h). Shaders by name: ScriptMapper.h;
// the error and clear shaders and the global LOD and render pipeline:
// BuiltinShaders.h; shaders found unusable: UnsupportedShaders.h;
// ImmediateDrawingRecord.h.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Decompressor;
class Matrix4x4f;
class RuntimeShader;
class ShaderPass;
struct Vector4f;
struct SerializedShader;

// Shader compiler platform ids of the devices.
enum ShaderCompilerPlatform : uint32_t
{
    kShaderCompPlatformD3D9 = 1,
    kShaderCompPlatformD3D11 = 4,
    kShaderCompPlatformD3D11_9x = 8,
    kShaderCompPlatformVulkan = 18,
    // A renderer without a platform of its own.
    kShaderCompPlatformNone = 20,
};

class Shader : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    ORVEX_DECLARE_CLASS(Shader, NamedObject)

    void AwakeAfterLoadOnLoadingThread() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // Null once released.
    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    const SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }
    bool NeedsBuild() const { return m_NeedsBuild; }
    // Null while none is set. Setting releases the previous one unless it is
    // the shared default, and takes ownership of the new one unless it is.
    RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    void SetRuntimeShader(RuntimeShader* runtimeShader);
    // Looks the first shadow-caster pass up again (after sub-shaders were
    // removed).
    void UpdateShadowCasterPass();

    // The shader playing the named dependency role of this one, or null.
    Shader* GetDependency(const char* roleName);

    // The build (ShaderBuild.cpp): the runtime shader from the parsed form,
    // or the shared default when nothing is usable; drops the parsed form and
    // the program blob.
    void SetDefaultShaderOnError();
    // At least one sub-shader, or null (after the "not supported" message
    // unless the form disables it).
    static RuntimeShader* CreateRuntimeShader(const SerializedShader& parsedForm,
                                              dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader);
    // Possibly without sub-shaders.
    static RuntimeShader* BuildFromSerialized(const SerializedShader& parsedForm,
                                              dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader);

    // Not on the shared default.
    bool IsSupported() const;
    void SetMaximumLOD(int32_t lod);
    int32_t GetMaximumLOD() const;
    int32_t GetActiveSubShaderIndex() const;
    // The first sub-shader whose tag `tag` has the value `value` (tag ids),
    // or -1.
    int32_t GetSubShaderWithTagValue(int32_t tag, int32_t value) const;
    // Null when that sub-shader casts no shadows; its own shadow-caster pass,
    // else the shader's first.
    ShaderPass* GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const;

    // The error shader and the clear shader, loaded from the built-in
    // resources on first use; null while they cannot be loaded. The global
    // values every shader chooses its sub-shaders by. (BuiltinShaders.h)
    static Shader* GetDefault();
    static Shader* GetClearShader();
    static int32_t GetGlobalMaximumLOD();
    // Draws every variant of every normal pass of every loaded shader once
    // (each pass and program once) and prints the summary line
    // (ShaderWarmup.cpp).
    static void WarmupAllShaders();
    static void SetGlobalMaximumLOD(int32_t lod);
    static const CoreString& GetGlobalRenderPipeline();
    static void SetGlobalRenderPipeline(const char* name);
    // The global values of the script class; they require the global
    // shading context (ORVEX_ASSERT) and do nothing without it. Getters of
    // absent names answer 0, the zero vector, the identity matrix and texture
    // identifier 0. (ShadingContext.h)
    static void SetGlobalFloat(int32_t name, float value);
    static void SetGlobalVector(int32_t name, const Vector4f& value);
    static void SetGlobalMatrix(int32_t name, const Matrix4x4f& value);
    // The texture by its device identifier and dimension (0: none).
    static void SetGlobalTexture(int32_t name, TextureID textureId, int32_t dimension);
    static void SetGlobalBuffer(int32_t name, ComputeBufferID buffer);
    static float GetGlobalFloat(int32_t name);
    static Vector4f GetGlobalVector(int32_t name);
    static Matrix4x4f GetGlobalMatrix(int32_t name);
    static TextureID GetGlobalTextureId(int32_t name);
    static void EnableKeyword(const char* keyword);
    static void DisableKeyword(const char* keyword);
    static bool IsKeywordEnabled(const char* keyword);
    // Shaders found unusable while applying passes, dealt with once per
    // frame on the main thread. (UnsupportedShaders.h)
    static void MarkForPurge(Shader* shader);
    static void MarkForReplacement(Shader* shader);
    static void ProcessUnsupportedShaders();

private:
    SerializedShader* m_ParsedForm;
    RuntimeShader* m_RuntimeShader = nullptr;
    dynamic_array<uint8_t> m_ProgramBlob;
    dynamic_array<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsBuild = false;
    ShaderPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
};

// The compiler platform of a renderer id (0..22); kShaderCompPlatformNone
// for ids outside the table.
uint32_t GetShaderCompilerPlatformForRenderer(int32_t renderer);

// The index of the block to use for the running device: 0 at once on the
// null device (and with no device); otherwise the first block of the
// device's platform, or 0 after the error "Desired shader compiler platform
// %u is not available in shader blob" (attached to `instanceID`).
uint32_t ChooseShaderPlatform(const dynamic_array<uint32_t>& platforms, int32_t instanceID = 0);

// Decodes one block of `compressedBlob` into `programBlob`. False, with an
// error naming `shaderName` and an empty program blob, when the block lies
// outside the blob, its lengths are implausible or the decode does not fill
// exactly `decompressedLength` bytes. A block of length 0 decodes to an
// empty blob with no message.
bool DecompressPlatformBlob(Decompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
                            uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset,
                            dynamic_array<uint8_t>& programBlob, const char* shaderName, int32_t instanceID = 0);

// The dependency search: with `baked` only the listed shaders (loaded when
// needed) whose name is `name` or its current name after a legacy rename;
// otherwise the shader lookup by name, whose find is appended to
// `dependencies` when not yet listed. A found shader that still needs its
// build is built first. Null when nothing matches; no message.
Shader* FindShaderForDependency(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked);

// The current name of an old built-in shader name, or null.
const char* FindLegacyShaderRename(const char* name);

// Finds a loaded or findable shader by name (legacy renames included); the
// default finds nothing.
typedef Shader* (*ShaderLookupByName)(const char* name);
void SetShaderLookupByName(ShaderLookupByName lookup);
// The installed lookup's answer; null without one.
Shader* FindShaderByName(const char* name);
