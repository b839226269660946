// Developer tool: writes the sample game's data folder, and reads one back.
//
//   sample-data [--type-trees] [--unsupported-shader] [--streamed-texture]
//               [--script <[Namespace.]Class>] <output folder>
//       writes <output folder>/Sample_Data/: "globalgamemanagers" (every
//       global manager whose class this build registers, slot i at local id
//       i + 1; the resource table holds one entry, "greeting"),
//       "globalgamemanagers.assets" (PreloadData at 1, the game script's
//       MonoScript, the TextAsset "greeting" at 3), "level0" (the scene's registered managers, then
//       "Main Camera", "Directional Light" and "Cube") and
//       "sharedassets0.assets" (its PreloadData), and the built-in resource
//       files "Library/orvex default resources" with the error and clear
//       shaders (tools/shaders' baker), the built-in cube mesh "Cube" at
//       10202 the scene's cube draws and the splash logo, and
//       "Resources/orvex_builtin_extra" (scenes name it
//       "resources/orvex_builtin_extra", with type trees) with the cube's
//       white "Default-Material" at 10300 and its lit shader
//       "Orvex/Default Lit" at 10301,
//       and the hidden shaders "Hidden/Internal-GUITexture"
//       (10302), "Hidden/BlitCopy" (10303), "Hidden/CubeCopy" (10304),
//       "Hidden/CubeBlur" (10305) and "Hidden/CubeBlend" (10306) the global
//       managers' script mapper lists by name, and the graphics settings'
//       light halo (10307) and lens flare (10308) shaders, the shaders a
//       game finds by name ("Orvex/Default Unlit" 10309, "Sprites/Default"
//       10310, "Orvex/Unlit Transparent" 10311, "Skybox/Gradient" 10312)
//       and the graphics settings' default sprite material
//       "Sprites-Default" (10313), baked as the other built-in shaders are. The assemblies of
//       "Managed/" are the build's, copied there by the build target before
//       the tool runs: when they are there, the tool starts the scripting
//       runtime, loads them as the player does and writes the cube's Spinner
//       with its serialized fields (values other than the script's
//       defaults, kSpinnerFields); without them the behaviour carries no
//       script fields. --script puts another class of Assembly-CSharp.dll
//       on the cube in the Spinner's place (a check's own game script, with
//       its fields at their defaults). --unsupported-shader adds to level0 a
//       shader whose only sub-shader has no fragment program (the player
//       reports it and switches it to the error shader's form).
//   sample-data --verify <data folder>
//       reads every file of the folder the tables make (the extra built-in
//       resources too) through the engine's reader, object by object, writes
//       each object again (a shader's compiled programs, which the engine
//       does not write, go back in from the stored bytes) and the whole file
//       again, and reports any object or file whose bytes differ; with "Managed/"
//       beside the files it loads the assemblies first and checks that the
//       Spinner's fields read back with the written values.
//
// The game is the tables below: objects with their field values, each made
// in memory, written through its class's own write transfer and laid out by
// the serialized-file writer. A class this build does not register is not
// written (one line names it) and references to it are written null. Nothing
// depends on time or chance: two runs write the same bytes. The tool writes
// only below the output folder and refuses "/" and the source tree.
//
// The script fields go through the runtime (the script's class, the field
// serializer's commands) rather than as bytes laid out here: the class
// decides which fields are stored, in which order and with which padding,
// so the written data follows Spinner.cs as it is compiled, and the
// type-tree variant gets the fields' type tree from the same walk.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "tools/serialized/SerializedFileWriter.h"
#include "tools/shaders/ShaderBaker.h"
#if ORVEX_SAMPLE_VULKAN_PROGRAMS
#include "tools/sample/VulkanSamplePrograms.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// The tool starts the scripting runtime, as the player does, and never shuts
// it down (it cannot start again): what the runtime holds at exit is not a
// leak of the tool's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0.so.1\n";
}
#endif

namespace
{
const char kDataFolderName[] = "Sample_Data";
const char kGlobalManagersFile[] = "globalgamemanagers";
const char kGlobalAssetsFile[] = "globalgamemanagers.assets";
const char kFirstSceneFile[] = "level0";
const char kSharedAssetsFile[] = "sharedassets0.assets";
const char kDefaultResourcesFile[] = "library/orvex default resources";
const char kExtraResourcesFile[] = "resources/orvex_builtin_extra";
// The files the tool writes from its tables: the name scenes refer to them
// by, and where each lies in the data folder.
struct SampleFileName
{
    const char* name;
    const char* path;
};
const SampleFileName kSampleFiles[] = {{kGlobalManagersFile, kGlobalManagersFile},
                                       {kGlobalAssetsFile, kGlobalAssetsFile},
                                       {kFirstSceneFile, kFirstSceneFile},
                                       {kSharedAssetsFile, kSharedAssetsFile},
                                       {kExtraResourcesFile, kBuiltinExtraResourceFilePath},
                                       {kDefaultResourcesFile, kBuiltinResourceFilePath}};

// The built-in cube of the default resources; the local ids of the extra
// resources are this code base's choice.
const int64_t kBuiltinCubeMeshID = 10202;
const int64_t kDefaultMaterialID = 10300;
const int64_t kDefaultShaderID = 10301;
// The hidden shaders of the extra resources: those the engine finds by name
// through the script mapper of the global managers, and those a built-in
// shader record of the graphics settings names.
struct HiddenShader
{
    int64_t pathID;
    void (*make)(SerializedShader&);
    // The graphics settings' record, or -1: listed by name.
    int32_t builtinRecord = -1;
};
const HiddenShader kHiddenShaders[] = {
    {10302, &MakeGUITextureShaderParsedForm},
    {10303, &MakeBlitCopyShaderParsedForm},
    {10304, &MakeCubeCopyShaderParsedForm},
    {10305, &MakeCubeBlurShaderParsedForm},
    {10306, &MakeCubeBlendShaderParsedForm},
    {10307, &MakeHaloShaderParsedForm, kBuiltinShaderLightHalo},
    {10308, &MakeFlareShaderParsedForm, kBuiltinShaderLensFlare},
    // The shaders a game finds by name: the unlit default, the sprite shader
    // (its material is the default sprite material), the unlit transparent
    // one and the gradient skybox.
    {10309, &MakeDefaultShaderParsedForm},
    {10310, &MakeSpriteShaderParsedForm},
    {10311, &MakeUnlitTransparentShaderParsedForm},
    {10312, &MakeSkyboxShaderParsedForm},
};
// The graphics settings' default sprite material, drawn with the sprite
// shader (10310).
const int64_t kSpriteMaterialID = 10313;
const int64_t kSpriteShaderID = 10310;
const char kSpriteMaterialName[] = "Sprites-Default";
// The splash screen's engine logo in the default resources: its texture and
// its sprite, both named "OrvexSplash-cube.png".
const int64_t kSplashLogoTextureID = 10403;
const int64_t kSplashLogoSpriteID = 10404;
const char kSplashLogoName[] = "OrvexSplash-cube.png";
const int32_t kSplashLogoSide = 128;
const char kBuiltinCubeMeshName[] = "Cube";

// The built-in cube the scene's cube draws: side 1 around the origin, four
// vertices a face (position, the face's normal, texture coordinates over the
// whole face) and two triangles a face, wound clockwise as seen from outside
// (the front faces of the engine's left-handed world). Seen from outside a
// face, u runs to the right and v up, so a texture reads as it is: in the
// left-handed world right x up points into the face, u x v = -n.
bool FillBuiltinCubeMesh(Mesh& mesh)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<int32_t> indices;
    const Vector3f axes[3] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    for (int32_t axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            const Vector3f n = axes[axis] * sign;
            const Vector3f u = axes[(axis + 1) % 3] * -sign;
            const Vector3f v = axes[(axis + 2) % 3];
            const int32_t first = int32_t(positions.size());
            for (const auto& [a, b] : {std::pair(0.0f, 0.0f), {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}})
            {
                positions.push_back(n * 0.5f + u * (a - 0.5f) + v * (b - 0.5f));
                normals.push_back(n);
                uv.insert(uv.end(), {a, b});
            }
            for (int32_t corner : {0, 2, 1, 0, 3, 2})
                indices.push_back(first + corner);
        }
    const uint32_t count = uint32_t(positions.size());
    return mesh.SetVertices(positions.data(), count) && mesh.SetNormals(normals.data(), count) &&
           mesh.SetUV(0, uv.data(), 2, count) &&
           mesh.SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
}

// The engine logo's art: a white cube seen from a corner on transparent
// pixels, its top face opaque and the two side faces fainter.
void SplashLogoPixel(uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float dx = float(x) + 0.5f - float(width) * 0.5f;
    const float dy = float(y) + 0.5f - float(height) * 0.5f;
    const float radius = float(width) * 0.45f;
    const float slope = 0.57735026f; // tan 30 degrees
    const float halfWidth = radius * 0.8660254f;
    const float ax = dx < 0.0f ? -dx : dx;
    const bool inside = ax <= halfWidth && (dy < 0.0f ? -dy : dy) <= radius - ax * slope;
    uint8_t alpha = 0;
    if (inside)
        alpha = dy >= ax * slope ? 255 : (dx < 0.0f ? 170 : 110);
    pixel[0] = pixel[1] = pixel[2] = 255;
    pixel[3] = alpha;
}
const char kDefaultMaterialName[] = "Default-Material";

const char kScriptClass[] = "Spinner";
const char kScriptNamespace[] = "Sample";
// With --streamed-texture the global assets hold a 16 x 16 RGBA32 texture
// whose pixels stay in "globalgamemanagers.assets.resS", the player
// settings' default cursor.
bool s_StreamedTexture = false;
const char kStreamedTextureFile[] = "globalgamemanagers.assets.resS";
const int32_t kStreamedTextureSide = 16;
// The cube's script class: the Spinner unless --script names another.
std::string s_CubeScriptClass = kScriptClass;
// --unsupported-shader: level0 also holds kUnsupportedShaderName.
bool s_UnsupportedShader = false;
const char kUnsupportedShaderName[] = "Orvex/Sample Unsupported";

// A compute shader under this resource path: one kernel "CSMain" (groups of
// 64 x 1 x 1) with its texture, buffers and a constant buffer, compiled for
// the null device and for Direct3D 11.
const char kComputePath[] = "compute";
void MakeSampleComputeShader(ComputeShader& shader)
{
    shader.SetName(kComputePath);
    for (int32_t renderer : {int32_t(kGfxRendererNull), int32_t(kGfxRendererD3D11)})
    {
        ComputeShaderVariant& variant = shader.GetVariants().emplace_back();
        variant.targetRenderer = renderer;
        ComputeShaderCB& params = variant.constantBuffers.emplace_back();
        params.name = GetPropertyNameId("Params");
        params.byteSize = 32;
        ComputeShaderParam& scale = params.params.emplace_back();
        scale.name = GetPropertyNameId("_Scale");
        ComputeShaderParam& offset = params.params.emplace_back();
        offset.name = GetPropertyNameId("_Offset");
        offset.offset = 16;
        offset.colCount = 4;
        ComputeShaderKernel& kernel = variant.kernels.emplace_back();
        kernel.name = GetPropertyNameId("CSMain");
        kernel.cbs.emplace_back().name = params.name;
        kernel.textures.emplace_back().name = GetPropertyNameId("_Source");
        kernel.inBuffers.emplace_back().name = GetPropertyNameId("_Input");
        kernel.outBuffers.emplace_back().name = GetPropertyNameId("_Result");
        for (const char c : std::string("cs:sample"))
            kernel.code.push_back(static_cast<uint8_t>(c));
        kernel.threadGroupSize[0] = 64;
        kernel.threadGroupSize[1] = 1;
        kernel.threadGroupSize[2] = 1;
    }
}

// A shader whose only sub-shader's pass has a vertex program and no fragment
// program: the player cannot use it and shares the error shader's form.
void MakeUnsupportedShader(Shader& shader)
{
    shader.SetName(kUnsupportedShaderName);
    SerializedShader& form = *shader.GetParsedForm();
    form.m_Name = kUnsupportedShaderName;
    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.m_Name = "VERTEXONLY";
    pass.m_ProgramMask = 0x2u;
    SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms.emplace_back();
    vertex.m_GpuProgramType = 15;
    vertex.m_ShaderHardwareTier = 3;
    for (const char c : std::string("vs:unsupported"))
        vertex.m_ProgramCode.push_back(static_cast<uint8_t>(c));
}
std::string s_CubeScriptNamespace = kScriptNamespace;
const char kScriptAssembly[] = "Assembly-CSharp.dll";
const char kEngineAssembly[] = "OrvexEngine.dll";
const char kScenePath[] = "Assets/Scenes/Main.orvex";
// The one resource: a text asset under this path, with this text.
const char kGreetingPath[] = "greeting";
const char kGreetingText[] = "Hello from the resources";

// The Spinner's serialized fields as the sample stores them, none at the
// script's default, in the text Spinner's Start prints them with.
const float kSpinnerDegreesPerSecond = 45.0f;
const char kSpinnerLabel[] = "sample";
const int32_t kSpinnerTurns = 7;
const float kSpinnerAxis[3] = {0.0f, 0.0f, 1.0f};
const char kSpinnerFields[] = "degreesPerSecond=45 label=sample turns=7 axis=(0, 0, 1)";

// Instance ids that stand for objects of files the tool does not write
// (built-in resources, externals met while verifying); above the ids of
// objects made in memory.
const int32_t kPlaceholderIDStart = 0x40000000;

struct Location
{
    std::string file;
    int64_t pathID = 0;
    bool operator<(const Location& other) const
    {
        return file != other.file ? file < other.file : pathID < other.pathID;
    }
};

// Converts references between instance ids and (file id, path id) of the
// file being written or read, through a fixed table of locations and the
// file's externals. Ids not in the table are written null.
class SampleStore final : public PersistentObjectStore
{
public:
    void Bind(int32_t instanceID, const std::string& file, int64_t pathID)
    {
        const Location location{file, pathID};
        m_ByID[instanceID] = location;
        m_ByLocation[location] = instanceID;
    }
    int32_t Placeholder(const std::string& file, int64_t pathID)
    {
        const Location location{file, pathID};
        auto found = m_ByLocation.find(location);
        if (found != m_ByLocation.end())
            return found->second;
        const int32_t id = m_NextPlaceholder++;
        Bind(id, file, pathID);
        return id;
    }
    void SetCurrentFile(const std::string& file, std::vector<std::string> externals)
    {
        m_Current = file;
        m_Externals = std::move(externals);
    }

    int32_t LocalFileIDToInstanceID(int32_t fileID, int64_t pathID) override
    {
        if (pathID == 0 || fileID < 0 || size_t(fileID) > m_Externals.size())
            return 0;
        return Placeholder(fileID == 0 ? m_Current : m_Externals[size_t(fileID) - 1], pathID);
    }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        fileID = 0;
        pathID = 0;
        auto found = m_ByID.find(instanceID);
        if (found == m_ByID.end())
            return;
        const Location& location = found->second;
        if (location.file == m_Current)
        {
            pathID = location.pathID;
            return;
        }
        for (size_t i = 0; i < m_Externals.size(); ++i)
            if (m_Externals[i] == location.file)
            {
                fileID = int32_t(i + 1);
                pathID = location.pathID;
                return;
            }
    }
    Object* FindOrProduceObjectThreaded(int32_t instanceID) override { return InstanceIDToObject(instanceID); }

private:
    std::map<int32_t, Location> m_ByID;
    std::map<Location, int32_t> m_ByLocation;
    std::string m_Current;
    std::vector<std::string> m_Externals;
    int32_t m_NextPlaceholder = kPlaceholderIDStart;
};

// --- the scripting runtime ---

// True once the runtime runs with the data folder as the file system's
// current folder, so that the script manager finds "Managed/<name>".
bool s_Scripting = false;

bool HasManagedAssemblies(const std::string& dataFolder)
{
    struct stat info;
    const std::string engine = dataFolder + "/Managed/" + kEngineAssembly;
    return stat(engine.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder as an absolute path (empty when it does not exist): the file
// system's current folder changes once the runtime runs.
std::string AbsoluteFolder(const std::string& folder)
{
    char absolute[PATH_MAX];
    return realpath(folder.c_str(), absolute) != nullptr ? std::string(absolute) : std::string();
}

// Starts the installed runtime (as the player does without a runtime of its
// own in the data folder) with `dataFolder` (absolute) as the file system's
// current folder; false, with a line, when it does not start.
bool StartScripting(const std::string& dataFolder)
{
    dynamic_array<CoreString> folders;
    folders.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(folders, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
    {
        std::fprintf(stderr, "sample-data: the scripting runtime did not start\n");
        return false;
    }
    SetFileSystemCurrentDirectory(dataFolder.c_str());
    s_Scripting = true;
    return true;
}

MonoClassField* ScriptField(MonoObject* instance, const char* name)
{
    return g_MonoFunctions.mono_class_get_field_from_name(g_MonoFunctions.mono_object_get_class(instance), name);
}

template<class T>
bool SetScriptField(MonoObject* instance, const char* name, T value)
{
    MonoClassField* field = ScriptField(instance, name);
    if (field != nullptr)
        g_MonoFunctions.mono_field_set_value(instance, field, &value);
    return field != nullptr;
}

template<class T>
T GetScriptField(MonoObject* instance, const char* name)
{
    T value{};
    if (MonoClassField* field = ScriptField(instance, name))
        g_MonoFunctions.mono_field_get_value(instance, field, &value);
    return value;
}

// False when the class lacks one of the fields.
bool SetSpinnerFields(MonoObject* instance)
{
    bool found = SetScriptField(instance, "degreesPerSecond", kSpinnerDegreesPerSecond);
    found &= SetScriptField(instance, "turns", kSpinnerTurns);
    found &= SetScriptField(instance, "axis", Vector3f(kSpinnerAxis[0], kSpinnerAxis[1], kSpinnerAxis[2]));
    // A reference is stored by its value, not its address.
    MonoClassField* label = ScriptField(instance, "label");
    if (label != nullptr)
        g_MonoFunctions.mono_field_set_value(instance, label, Scripting::NewStringUTF8(kSpinnerLabel));
    return found && label != nullptr;
}

// The fields in the text of kSpinnerFields.
std::string DescribeSpinnerFields(MonoObject* instance)
{
    const Vector3f axis = GetScriptField<Vector3f>(instance, "axis");
    const CoreString label = Scripting::StringToUTF8(GetScriptField<MonoString*>(instance, "label"));
    char text[256];
    std::snprintf(text, sizeof(text), "degreesPerSecond=%g label=%s turns=%d axis=(%g, %g, %g)",
                  double(GetScriptField<float>(instance, "degreesPerSecond")), label.c_str(),
                  GetScriptField<int32_t>(instance, "turns"), double(axis.x), double(axis.y), double(axis.z));
    return text;
}

// The objects the scene's components refer to outside their own file.
struct SampleReferences
{
    int32_t cubeMesh = 0;
    int32_t defaultMaterial = 0;
    MonoScript* script = nullptr;
};

typedef void (*SetupFunction)(Object& object, const SampleReferences& references);

struct ComponentDeclaration
{
    const char* className;
    SetupFunction setup;
};

struct GameObjectDeclaration
{
    const char* name;
    std::vector<ComponentDeclaration> components;
    // The built-in tag (0 "Untagged", 5 "MainCamera", which Camera.main finds).
    uint16_t tag = 0;
};

Quaternionf Degrees(float x, float y, float z)
{
    const float toRadians = 3.14159265358979f / 180.0f;
    return EulerToQuaternion(Vector3f(x * toRadians, y * toRadians, z * toRadians));
}

// The scene: a camera looking at a cube lit by one directional light.
const std::vector<GameObjectDeclaration>& SceneDeclaration()
{
    static const std::vector<GameObjectDeclaration> scene = {
        {"Main Camera",
         {{"Transform", [](Object& o, const SampleReferences&)
           { static_cast<Transform&>(o).SetLocalPosition(Vector3f(0.0f, 1.0f, -10.0f)); }},
          {"Camera",
           [](Object& o, const SampleReferences&)
           {
               CameraSettings& camera = static_cast<Camera&>(o).GetSettings();
               camera.depth = -1.0f;
               camera.farClip = 100.0f;
           }}},
         5},
        {"Directional Light",
         {{"Transform",
           [](Object& o, const SampleReferences&)
           {
               Transform& transform = static_cast<Transform&>(o);
               transform.SetLocalPosition(Vector3f(0.0f, 3.0f, 0.0f));
               transform.SetLocalRotation(Degrees(50.0f, -30.0f, 0.0f));
           }},
          {"Light",
           [](Object& o, const SampleReferences&)
           {
               LightRenderData& light = static_cast<Light&>(o).GetWritableLightData();
               light.m_Type = 1;
               light.m_Color = ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f);
               light.m_Shadows.type = 2;
           }}}},
        {"Cube",
         {{"Transform", [](Object& o, const SampleReferences&)
           { static_cast<Transform&>(o).SetLocalRotation(Degrees(0.0f, 30.0f, 0.0f)); }},
          {"MeshFilter", [](Object& o, const SampleReferences& references)
           { static_cast<MeshFilter&>(o).SetSharedMesh(PPtr<Object>::FromInstanceID(references.cubeMesh)); }},
          {"MeshRenderer",
           [](Object& o, const SampleReferences& references)
           {
               RendererSettings& renderer = static_cast<MeshRenderer&>(o).GetSettings();
               renderer.materials.push_back(PPtr<Material>::FromInstanceID(references.defaultMaterial));
           }},
          {"MonoBehaviour",
           [](Object& o, const SampleReferences& references)
           {
               MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(o);
               behaviour.SetScript(references.script);
               if (!s_Scripting || s_CubeScriptClass != kScriptClass)
                   return;
               MonoObject* instance = Scripting::ScriptingWrapperFor(&behaviour);
               if (instance == nullptr || !SetSpinnerFields(instance))
                   std::fprintf(stderr, "sample-data: the %s script has not the fields %s\n", kScriptClass,
                                kSpinnerFields);
           }}}},
    };
    return scene;
}

// Field values of the global managers, by slot; the others keep their reset
// values.
void SetupGlobalManager(int32_t slot, Object& manager)
{
    if (slot == kPlayerSettingsSlot)
    {
        PlayerSettings& settings = static_cast<PlayerSettings&>(manager);
        settings.companyName = "Orvex Samples";
        settings.productName = "Sample";
    }
    else if (slot == kMonoManagerSlot)
    {
        dynamic_array<CoreString> assemblies;
        // Index 1 is reserved (an editor assembly); game assemblies follow.
        assemblies.push_back(CoreString(kEngineAssembly));
        assemblies.push_back(CoreString());
        assemblies.push_back(CoreString(kScriptAssembly));
        static_cast<MonoManager&>(manager).SetAssemblyNames(assemblies);
    }
    else if (slot == kGraphicsSettingsSlot)
    {
        // Every tier renders forward (the lit default shader's passes), its
        // directional shadows one map without cascades.
        for (TierGraphicsSettings& tier : static_cast<GraphicsSettings&>(manager).m_TierSettings)
        {
            tier.renderingPath = 1;
            tier.useCascadedShadowMaps = false;
        }
    }
    else if (slot == kBuildSettingsSlot)
    {
        BuildSettings& settings = static_cast<BuildSettings&>(manager);
        const CoreString scenes[] = {CoreString(kScenePath)};
        settings.SetScenes(scenes, 1);
        settings.SetVersion(kPlayerEngineVersion);
        // The graphics APIs the data carries programs for, in the order the
        // player tries them: Vulkan, Direct3D 11, Direct3D 9.
        const int32_t apis[] = {kGfxRendererVulkan, kGfxRendererD3D11, kGfxRendererD3D9};
        settings.SetGraphicsAPIs(apis, 3);
    }
}

struct PlacedObject
{
    Object* object;
    int64_t pathID;
    // When set, written in place of the object's own write (a shader with
    // compiled programs, which the engine never writes).
    std::vector<uint8_t> bytes;
};

struct SampleFile
{
    const char* name;
    // Below the data folder.
    const char* path;
    // Written with type trees whatever the tool's option (the built-in
    // resources are).
    bool typeTrees = false;
    std::vector<std::string> externals;
    std::vector<PlacedObject> objects;
};

bool s_VulkanProgramsFailed = false;

#if ORVEX_SAMPLE_VULKAN_PROGRAMS
std::vector<uint8_t> VulkanBlock(const SerializedShader& form)
{
    std::string error;
    std::vector<uint8_t> blob = MakeVulkanBuiltinProgramBlob(form, &error);
    s_VulkanProgramsFailed |= blob.empty();
    if (blob.empty())
        std::fprintf(stderr, "sample-data: no Vulkan programs for '%s': %s\n", form.m_Name.c_str(), error.c_str());
    return blob;
}
#endif

// The platforms of the built-in shaders: Direct3D 11 and Direct3D 9 from
// the baker, and Vulkan when the build compiled the GLSL sources of
// tools/sample/vulkan/.
const std::vector<uint32_t> kBuiltinPlatforms = {kShaderCompPlatformD3D11, kShaderCompPlatformD3D9};
std::vector<BuiltinExternalPlatform> BuiltinExternalPlatforms()
{
    std::vector<BuiltinExternalPlatform> external;
#if ORVEX_SAMPLE_VULKAN_PROGRAMS
    external.push_back({kShaderCompPlatformVulkan, kGpuProgramTypeVulkan, &VulkanBlock});
#endif
    return external;
}

class SampleBuilder
{
public:
    explicit SampleBuilder(SampleStore& store) : m_Store(store) {}
    ~SampleBuilder()
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyAndFreeObject(*it);
    }

    // Null (and one line) for a class this build does not register.
    Object* Make(const char* className, SampleFile& file, int64_t pathID, const char* what)
    {
        const RuntimeTypeRecord* type = GetTypeRegistry().FindTypeByName(className);
        if (type == nullptr || type->isAbstract)
        {
            std::printf("sample-data: %s \"%s\" is not registered in this build: not written\n", what, className);
            return nullptr;
        }
        Object* object = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        m_Made.push_back(object);
        Place(*object, file, pathID);
        return object;
    }
    void Place(Object& object, SampleFile& file, int64_t pathID)
    {
        file.objects.push_back({&object, pathID, {}});
        m_Store.Bind(object.GetInstanceID(), file.name, pathID);
    }

    std::vector<SampleFile> Build()
    {
        std::vector<SampleFile> files(std::size(kSampleFiles));
        for (size_t i = 0; i < files.size(); ++i)
        {
            files[i].name = kSampleFiles[i].name;
            files[i].path = kSampleFiles[i].path;
        }
        SampleFile& managers = files[0];
        SampleFile& assets = files[1];
        SampleFile& level = files[2];
        SampleFile& shared = files[3];
        SampleFile& extra = files[4];
        SampleFile& builtin = files[5];
        builtin.typeTrees = true;
        extra.typeTrees = true;
        // The resource table refers to assets of the global assets file, the
        // script mapper to the hidden shaders of the extra resources.
        managers.externals = {kGlobalAssetsFile, kExtraResourcesFile};
        level.externals = {kSharedAssetsFile, kGlobalAssetsFile, kDefaultResourcesFile, kExtraResourcesFile};
        // The scene's preload list names the assets of other files it uses.
        shared.externals = {kExtraResourcesFile};

        LoadManagerTableTypes();
        ResourceManager* resources = nullptr;
        PlayerSettings* playerSettings = nullptr;
        ScriptMapper* scriptMapper = nullptr;
        GraphicsSettings* graphicsSettings = nullptr;
        for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
            if (Object* manager = Make(GetManagerSlotClassName(slot), managers, slot + 1, "global manager"))
            {
                SetupGlobalManager(slot, *manager);
                if (slot == kResourceManagerSlot)
                    resources = static_cast<ResourceManager*>(manager);
                if (slot == kPlayerSettingsSlot)
                    playerSettings = static_cast<PlayerSettings*>(manager);
                if (slot == kScriptMapperSlot)
                    scriptMapper = static_cast<ScriptMapper*>(manager);
                if (slot == kGraphicsSettingsSlot)
                    graphicsSettings = static_cast<GraphicsSettings*>(manager);
            }
        // The assemblies load before any script object exists, as in the player.
        if (s_Scripting)
            if (MonoManager* scripts = GetMonoManagerPtr())
                scripts->AwakeAfterLoad(0);

        SampleReferences references;
        references.cubeMesh = m_Store.Placeholder(kDefaultResourcesFile, kBuiltinCubeMeshID);
        references.defaultMaterial = m_Store.Placeholder(kExtraResourcesFile, kDefaultMaterialID);
        PreloadData* globalPreload = static_cast<PreloadData*>(Make("PreloadData", assets, 1, "asset class"));
        references.script = static_cast<MonoScript*>(Make("MonoScript", assets, 2, "asset class"));
        if (references.script != nullptr)
        {
            references.script->SetName(s_CubeScriptClass.c_str());
            references.script->SetScriptNames(s_CubeScriptClass.c_str(), s_CubeScriptNamespace.c_str(),
                                              kScriptAssembly);
            if (MonoManager* scripts = GetMonoManagerPtr())
                scripts->AddScript(*references.script);
            if (s_Scripting)
                references.script->Rebuild();
            const int32_t scriptID = references.script->GetInstanceID();
            if (globalPreload != nullptr)
                globalPreload->SetAssetInstanceIDs(&scriptID, 1);
        }

        if (resources != nullptr)
            if (TextAsset* greeting = static_cast<TextAsset*>(Make("TextAsset", assets, 3, "asset class")))
            {
                greeting->SetName(kGreetingPath);
                greeting->SetText(kGreetingText);
                resources->AddEntry(kGreetingPath, PPtr<Object>(greeting));
            }
        if (resources != nullptr)
            if (ComputeShader* compute = static_cast<ComputeShader*>(Make("ComputeShader", assets, 5, "asset class")))
            {
                MakeSampleComputeShader(*compute);
                resources->AddEntry(kComputePath, PPtr<Object>(compute));
            }

        if (s_StreamedTexture && playerSettings != nullptr)
            if (Texture2D* cursor = static_cast<Texture2D*>(Make("Texture2D", assets, 4, "asset class")))
            {
                cursor->SetName("cursor");
                cursor->InitTexture(kStreamedTextureSide, kStreamedTextureSide, kTexFormatRGBA32, 0);
                StreamingInfo stream;
                stream.size = uint32_t(kStreamedTextureSide * kStreamedTextureSide * 4);
                stream.path = CoreString(kStreamedTextureFile);
                cursor->SetStreamedData(stream);
                playerSettings->defaultCursor = PPtr<Object>(cursor);
            }

        int64_t nextPathID = 1;
        for (int32_t slot = kGlobalManagerCount; slot < kManagerSlotCount; ++slot)
            if (Make(GetManagerSlotClassName(slot), level, nextPathID, "scene manager") != nullptr)
                ++nextPathID;
        for (const GameObjectDeclaration& declaration : SceneDeclaration())
        {
            GameObject* gameObject = static_cast<GameObject*>(Make("GameObject", level, nextPathID++, "class"));
            gameObject->SetName(declaration.name);
            gameObject->SetTag(declaration.tag);
            // Stored active, as a scene's game objects are: the player
            // activates them when the scene loads. Only the stored flag is
            // set here; nothing is awoken in the writer.
            gameObject->SetActiveFlagRecursively(true);
            for (const ComponentDeclaration& component : declaration.components)
            {
                Object* made = Make(component.className, level, nextPathID, "component class");
                if (made == nullptr)
                    continue;
                ++nextPathID;
                gameObject->AddComponentInternal(static_cast<Component*>(made));
                component.setup(*made, references);
            }
        }
        if (s_UnsupportedShader)
            if (Shader* shader = static_cast<Shader*>(Make("Shader", level, nextPathID++, "asset class")))
                MakeUnsupportedShader(*shader);
        // The scene loads the default material (and through it its shader)
        // before its own objects.
        if (PreloadData* preload = static_cast<PreloadData*>(Make("PreloadData", shared, 1, "asset class")))
            preload->SetAssetInstanceIDs(&references.defaultMaterial, 1);
        MakeDefaultMaterial(extra, scriptMapper);
        MakeHiddenShaders(extra, scriptMapper, graphicsSettings);
        MakeBuiltinResources(builtin);
        return files;
    }

private:
    // The built-in resource file beside the data ("Library/orvex default
    // resources"): the error and clear shaders the player loads at graphics
    // start-up, with the Direct3D 11, Direct3D 9 and (when the build
    // compiled the GLSL sources of tools/sample/vulkan/) Vulkan program
    // blocks, the built-in cube mesh the scene's cube refers to, and the
    // splash screen's engine logo.
    void MakeBuiltinResources(SampleFile& builtin)
    {
        const bool ownNames = !HasShaderPropertyNameMap();
        if (ownNames)
            FastPropertyName::StaticInitialize();
        for (const BakedShaderObject& baked : WriteBuiltinShaderObjects(kBuiltinPlatforms, BuiltinExternalPlatforms()))
            if (Make("Shader", builtin, baked.pathID, "asset class") != nullptr)
                builtin.objects.back().bytes = baked.bytes;
        if (ownNames)
            FastPropertyName::StaticDestroy();

        if (Mesh* cube = static_cast<Mesh*>(Make("Mesh", builtin, kBuiltinCubeMeshID, "asset class")))
        {
            cube->SetName(kBuiltinCubeMeshName);
            if (!FillBuiltinCubeMesh(*cube))
                std::fprintf(stderr, "sample-data: the built-in cube mesh could not be filled\n");
        }

        Texture2D* texture = static_cast<Texture2D*>(Make("Texture2D", builtin, kSplashLogoTextureID, "asset class"));
        if (texture == nullptr || !texture->InitTexture(kSplashLogoSide, kSplashLogoSide, kTexFormatRGBA32, 0))
            return;
        texture->SetName(kSplashLogoName);
        SharedTextureData* data = texture->GetTextureData();
        uint8_t* cursor = data->data.data();
        for (int32_t y = 0; y < kSplashLogoSide; ++y)
            for (int32_t x = 0; x < kSplashLogoSide; ++x, cursor += 4)
                SplashLogoPixel(cursor, x, y, kSplashLogoSide, kSplashLogoSide);
        Sprite* sprite = static_cast<Sprite*>(Make("Sprite", builtin, kSplashLogoSpriteID, "asset class"));
        if (sprite == nullptr)
            return;
        sprite->SetName(kSplashLogoName);
        const Rectf rect(0.0f, 0.0f, float(kSplashLogoSide), float(kSplashLogoSide));
        sprite->CreateFromTexture(texture, rect, Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
                                  0.0f, false, nullptr);
    }

    // The extra built-in resources: the default material (white) of the
    // cube's renderer and its lit shader, baked with the built-in shaders'
    // platforms, the shader listed by name too.
    void MakeDefaultMaterial(SampleFile& extra, ScriptMapper* mapper)
    {
        Shader* shader = static_cast<Shader*>(Make("Shader", extra, kDefaultShaderID, "asset class"));
        if (shader != nullptr)
        {
            shader->SetName(kLitShaderName);
            extra.objects.back().bytes =
                WriteBuiltinShaderObject(&MakeLitShaderParsedForm, kBuiltinPlatforms, BuiltinExternalPlatforms());
            if (mapper != nullptr)
                mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(kLitShaderName));
        }
        MakeWhiteMaterial(extra, kDefaultMaterialID, kDefaultMaterialName, shader);
    }

    // A material of `shader` with a white "_Color".
    Material* MakeWhiteMaterial(SampleFile& extra, int64_t pathID, const char* name, Shader* shader)
    {
        Material* material = static_cast<Material*>(Make("Material", extra, pathID, "asset class"));
        if (material == nullptr)
            return nullptr;
        material->SetName(name);
        material->SetShader(shader);
        material->GetSavedProperties().m_Colors[GetPropertyNameId("_Color")] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        return material;
    }

    // The hidden shaders in the extra resources, baked with the built-in
    // shaders' platforms, each listed under its name by the script mapper or
    // named by its record of the graphics settings.
    void MakeHiddenShaders(SampleFile& extra, ScriptMapper* mapper, GraphicsSettings* graphics)
    {
        for (const HiddenShader& hidden : kHiddenShaders)
        {
            Shader* shader = static_cast<Shader*>(Make("Shader", extra, hidden.pathID, "asset class"));
            if (shader == nullptr)
                continue;
            SerializedShader form;
            hidden.make(form);
            shader->SetName(form.m_Name.c_str());
            extra.objects.back().bytes =
                WriteBuiltinShaderObject(hidden.make, kBuiltinPlatforms, BuiltinExternalPlatforms());
            if (hidden.builtinRecord >= 0)
            {
                if (graphics != nullptr)
                    graphics->GetBuiltinShaderSetting(hidden.builtinRecord).m_Shader = PPtr<Shader>(shader);
            }
            else if (mapper != nullptr)
                mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(form.m_Name.c_str()));
            if (hidden.pathID == kSpriteShaderID)
                if (Material* sprites = MakeWhiteMaterial(extra, kSpriteMaterialID, kSpriteMaterialName, shader))
                    if (graphics != nullptr)
                        graphics->m_SpritesDefaultMaterial = sprites;
        }
    }

    SampleStore& m_Store;
    std::vector<Object*> m_Made;
};

// The file's object list in path-id order.
SerializedFileWriter LayOut(SampleStore& store, const SampleFile& file, bool typeTrees)
{
    store.SetCurrentFile(file.name, file.externals);
    SerializedFileWriter writer;
    writer.typeTrees = typeTrees || file.typeTrees;
    std::vector<PlacedObject> ordered = file.objects;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const PlacedObject& a, const PlacedObject& b) { return a.pathID < b.pathID; });
    for (const PlacedObject& placed : ordered)
    {
        writer.AddObject(*placed.object, placed.pathID);
        if (!placed.bytes.empty())
            writer.objects.back().bytes = placed.bytes;
        // A script's records name the script asset among the file's script
        // types.
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(placed.object);
        if (behaviour == nullptr || behaviour->GetScript() == nullptr)
            continue;
        ScriptTypeReference script;
        store.InstanceIDToFileAndPathID(behaviour->GetScript()->GetInstanceID(), script.localFileIndex, script.pathID);
        int16_t index = -1;
        for (size_t i = 0; i < writer.scriptTypes.size(); ++i)
            if (writer.scriptTypes[i].localFileIndex == script.localFileIndex &&
                writer.scriptTypes[i].pathID == script.pathID)
                index = int16_t(i);
        if (index < 0)
        {
            writer.scriptTypes.push_back(script);
            index = int16_t(writer.scriptTypes.size() - 1);
        }
        writer.types[size_t(writer.objects.back().type)].scriptTypeIndex = index;
    }
    const uint32_t noGUID[4] = {0, 0, 0, 0};
    for (const std::string& external : file.externals)
        writer.AddExternal(external.c_str(), noGUID);
    return writer;
}

bool IsSameFolder(const char* a, const char* b)
{
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int Write(const char* outputFolder, bool typeTrees)
{
    if (IsSameFolder(outputFolder, "/") || IsSameFolder(outputFolder, ORVEX_SOURCE_DIR))
    {
        std::fprintf(stderr, "sample-data: refusing to write into %s\n", outputFolder);
        return 2;
    }
    mkdir(outputFolder, 0755);
    const std::string dataFolder = std::string(outputFolder) + "/" + kDataFolderName;
    mkdir(dataFolder.c_str(), 0755);
    // A link there could lead the files out of the output folder.
    struct stat info;
    if (lstat(dataFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        std::fprintf(stderr, "sample-data: cannot create the folder %s\n", dataFolder.c_str());
        return 1;
    }

    const std::string absoluteData = AbsoluteFolder(dataFolder);
    if (HasManagedAssemblies(absoluteData) && !StartScripting(absoluteData))
        return 1;
    SampleStore store;
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    int result = 0;
    {
        SampleBuilder builder(store);
        for (const char* resourceFile : {kBuiltinExtraResourceFilePath, kBuiltinResourceFilePath})
        {
            const std::string resources = absoluteData + "/" + resourceFile;
            mkdir(resources.substr(0, resources.rfind('/')).c_str(), 0755);
        }
        for (const SampleFile& file : builder.Build())
        {
            const std::string path = absoluteData + "/" + file.path;
            // A fresh file: an old entry (a link among them) is replaced, not
            // written through.
            unlink(path.c_str());
            if (!LayOut(store, file, typeTrees).WriteToFile(path.c_str()))
            {
                std::fprintf(stderr, "sample-data: cannot write %s\n", path.c_str());
                result = 1;
            }
        }
    }
    SetPersistentObjectStore(previous);
    if (result == 0 && s_StreamedTexture)
    {
        // The streamed texture's pixels: a diagonal gradient.
        std::vector<uint8_t> pixels(size_t(kStreamedTextureSide) * kStreamedTextureSide * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i % 4 == 3 ? 255 : i / 4 % 256);
        const std::string path = absoluteData + "/" + kStreamedTextureFile;
        unlink(path.c_str());
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size())
            result = 1;
        if (out != nullptr)
            std::fclose(out);
    }
    if (result == 0 && s_VulkanProgramsFailed)
        result = 1;
    if (result == 0)
        std::printf("sample-data: wrote %s%s\n", dataFolder.c_str(), typeTrees ? " (with type trees)" : "");
    return result;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        out.insert(out.end(), chunk, chunk + count);
    std::fclose(file);
    return true;
}

// A shader as read, written again: the engine writes no compiled programs,
// so its write (`written`, with empty tables) must equal the baker's layout
// of what was read with empty tables, and the stored tables, read back from
// the stored bytes, go in. Answers the engine's write when the two layouts
// differ (the comparison then reports the object).
dynamic_array<uint8_t> RewriteShader(Shader& shader, const std::vector<uint8_t>& stored,
                                     const dynamic_array<uint8_t>& written, const char* file)
{
    SerializedShader* form = shader.GetParsedForm();
    BakedBlockTables tables;
    if (form == nullptr || !ReadShaderObjectTables(stored, tables))
        return written;
    const std::vector<uint8_t> empty = WriteShaderObject(shader.GetName(), *form, BakedBlockTables(), true);
    if (empty.size() != written.size() || !std::equal(empty.begin(), empty.end(), written.begin()))
    {
        std::printf("verify: %s: shader '%s' is laid out by the engine otherwise than by the baker\n", file,
                    shader.GetName());
        return written;
    }
    const std::vector<uint8_t> full = WriteShaderObject(shader.GetName(), *form, tables, true);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.resize_uninitialized(full.size());
    std::copy(full.begin(), full.end(), out.begin());
    return out;
}

// One file: every object produced under its location's id (so references
// inside the file resolve), read through the engine's reader, written again;
// then the file laid out again from what was read. The objects stay in
// `kept` (references of later files resolve to them) and are destroyed by
// the caller. With the runtime, the script manager loads the assemblies
// once its file is read, scripts resolve their classes and every script
// behaviour's fields must read back as written.
int VerifyFile(SampleStore& store, const std::string& folder, const SampleFileName& sample, std::vector<Object*>& kept)
{
    const char* name = sample.name;
    const std::string path = folder + "/" + sample.path;
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    if (file->OpenForRead(path.c_str(), nullptr, 7168, 2, 0) != kSerializedFileOpened)
    {
        std::printf("verify: %s: not a readable serialized file\n", name);
        file->Release();
        return 1;
    }
    std::vector<std::string> externals;
    for (const ExternalFileReference& external : file->GetExternals())
        externals.emplace_back(external.pathName.c_str());
    store.SetCurrentFile(name, externals);

    int failures = 0;
    std::vector<std::pair<Object*, const ObjectTableEntry*>> objects;
    for (const ObjectTableEntry& entry : file->GetObjects())
    {
        const RuntimeTypeRecord* type = GetTypeOfSerializedObject(*file, entry.pathID);
        if (type == nullptr)
        {
            std::printf("verify: %s: object %lld has a class this build cannot produce\n", name,
                        static_cast<long long>(entry.pathID));
            ++failures;
            continue;
        }
        const int32_t id = store.Placeholder(name, entry.pathID);
        objects.emplace_back(Object::Produce(type, id, kMemBaseObject, kObjectCreateRegisterLocked), &entry);
        kept.push_back(objects.back().first);
    }
    for (auto& [object, entry] : objects)
    {
        ReadSerializedObject(*file, entry->pathID, false, true, nullptr, nullptr, *object);
        if (!s_Scripting)
            continue;
        if (MonoManager* scripts = dynamic_cast<MonoManager*>(object))
            scripts->AwakeAfterLoad(0);
        else if (MonoScript* script = dynamic_cast<MonoScript*>(object))
            script->Rebuild();
    }

    SerializedFileWriter rewritten = SerializedFileWriter::FromFile(*file);
    for (auto& [object, entry] : objects)
    {
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToMemory(again, *object, kTransferFileReferences);
        std::vector<uint8_t> stored(entry->byteSize);
        if (entry->byteSize != 0)
            ReadFileCache(*file->GetReader(), stored.data(), size_t(file->GetStart()) + entry->byteStart,
                          entry->byteSize);
        if (Shader* shader = dynamic_cast<Shader*>(object))
            again = RewriteShader(*shader, stored, again, name);
        if (stored.size() != again.size() || !std::equal(stored.begin(), stored.end(), again.begin()))
        {
            std::printf("verify: %s: object %lld (%s) reads back differently\n", name,
                        static_cast<long long>(entry->pathID), object->GetType()->className);
            ++failures;
        }
        for (WrittenObject& written : rewritten.objects)
            if (written.pathID == entry->pathID)
                written.bytes.assign(again.begin(), again.end());
        MonoBehaviour* behaviour = s_Scripting ? dynamic_cast<MonoBehaviour*>(object) : nullptr;
        if (behaviour == nullptr)
            continue;
        MonoObject* instance =
            behaviour->GetScriptClass() != nullptr ? Scripting::ScriptingWrapperFor(behaviour) : nullptr;
        const std::string fields = instance != nullptr ? DescribeSpinnerFields(instance) : "(no script instance)";
        if (fields != kSpinnerFields)
        {
            std::printf("verify: %s: the %s fields read back as %s, not %s\n", name, kScriptClass, fields.c_str(),
                        kSpinnerFields);
            ++failures;
        }
        else
            std::printf("verify: %s: the %s fields read back as %s\n", name, kScriptClass, fields.c_str());
    }
    std::vector<uint8_t> original;
    if (!ReadWholeFile(path, original) || original != rewritten.Write())
    {
        std::printf("verify: %s: rewriting what was read gives other bytes\n", name);
        ++failures;
    }
    if (failures == 0)
        std::printf("verify: %s: %zu objects read back and rewritten byte for byte\n", name, objects.size());
    file->Release();
    return failures;
}

int Verify(const char* given)
{
    std::string folder = AbsoluteFolder(given);
    if (folder.empty())
        folder = given;
    if (HasManagedAssemblies(folder) && !StartScripting(folder))
        return 1;
    SampleStore store;
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    int failures = 0;
    std::vector<Object*> objects;
    for (const SampleFileName& sample : kSampleFiles)
        failures += VerifyFile(store, folder, sample, objects);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyAndFreeObject(*it);
    SetPersistentObjectStore(previous);
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    bool typeTrees = false;
    bool verify = false;
    bool usable = true;
    bool custom = false;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--streamed-texture") == 0)
            s_StreamedTexture = true;
        else if (std::strcmp(argv[i], "--type-trees") == 0)
            typeTrees = true;
        else if (std::strcmp(argv[i], "--unsupported-shader") == 0)
            s_UnsupportedShader = true;
        else if (std::strcmp(argv[i], "--verify") == 0)
            verify = true;
        else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
        {
            const std::string name = argv[++i];
            const size_t dot = name.rfind('.');
            s_CubeScriptNamespace = dot == std::string::npos ? std::string() : name.substr(0, dot);
            s_CubeScriptClass = dot == std::string::npos ? name : name.substr(dot + 1);
            custom = true;
            usable &= !s_CubeScriptClass.empty();
        }
        else if (folder == nullptr && argv[i][0] != '\0')
            folder = argv[i];
        else
            usable = false;
    }
    if (!usable || folder == nullptr || (verify && (typeTrees || custom || s_UnsupportedShader || s_StreamedTexture)))
    {
        std::fprintf(stderr, "usage: sample-data [--type-trees] [--unsupported-shader] [--streamed-texture] "
                             "[--script <[Namespace.]Class>] <output folder> | "
                             "--verify <data folder>\n");
        return 2;
    }
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    int result = 1;
    if (InitializeObjectModel())
    {
        // Stored property names (the compute shader's) are interned while
        // objects are made, written and read back.
        const bool ownNames = !HasShaderPropertyNameMap();
        if (ownNames)
            FastPropertyName::StaticInitialize();
        // The lit shader's variants are stored under their keywords' names.
        ShaderKeywordMap::StaticInitialize();
        result = verify ? Verify(folder) : Write(folder, typeTrees);
        ShaderKeywordMap::StaticDestroy();
        if (ownNames)
            FastPropertyName::StaticDestroy();
        if (CleanupObjectModel() != 0)
            result = 1;
    }
    CleanupAsyncReadManager();
    DestroyFileSystem();
    return result;
}
