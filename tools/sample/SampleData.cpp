// Developer tool: writes the sample game's data folder, and reads one back.
//
//   sample-data [--type-trees] [--unsupported-shader] [--streamed-texture]
//               [--navmesh] [--legacy-particles] [--no-splash] [--cluster <server>]
//               [--analytics <collector>]
//               [--script <[Namespace.]Class> [--scene <description>]]
//               <output folder>
//       writes <output folder>/Sample_Data/ from tools/sample/sample.json
//       through the data-folder builder (tools/scene-builder): the global
//       managers, "globalgamemanagers.assets" (PreloadData at 1, the game
//       script's MonoScript at 2), "level0" (the scene's registered managers,
//       then "Main Camera", "Directional Light" and "Cube" and the showcase
//       around them),
//       "sharedassets0.assets" (its PreloadData) and the built-in resource
//       files. Beside what the description gives, this tool adds what only
//       the sample has: the resource table's TextAsset "greeting" (at 3) and
//       compute shader "compute" (at 5). The assemblies of "Managed/" are the
//       build's, copied there by the build target before the tool runs: when
//       they are there, the tool starts the scripting runtime and the cube's
//       Spinner gets the description's field values; without them the
//       behaviour carries no script fields. --script puts another class of
//       Assembly-CSharp.dll on the cube in the Spinner's place (a check's own
//       game script, with its fields at their defaults) and writes the scene
//       of tools/sample/check_scene.json: the camera, the sun and the cube
//       alone, or with --scene the game of another description (a check's
//       own scene, its scripts named relative to tools/sample, its
//       behaviours taking the --script class). --unsupported-shader
//       adds to level0 a shader whose only sub-shader has no fragment program
//       (the player reports it and switches it to the error shader's form).
//       --streamed-texture makes the player settings' default cursor a
//       16 x 16 texture whose pixels stay in "globalgamemanagers.assets.resS".
//       --legacy-particles puts an ellipsoid particle emitter, a particle
//       animator and a particle renderer on the cube (the values of
//       kLegacyParticleComponents, world space, a fixed seed of its own).
//       --navmesh adds two empty scenes ("level1", "level2") whose
//       navigation settings name one NavMeshData of "globalgamemanagers.assets"
//       (at 6): two tiles of 3 x 3 unit quads side by side along x, the first
//       without its quads (1, 0) and (1, 1), so paths from its near corner
//       bend around that hole.
//       --cluster sets the build settings' "hasClusterRendering" and gives
//       the cluster input manager one input "axis" (channel 0 of the analog
//       device "Stick" at the device server <server>, "host:port").
//       --no-splash turns the player settings' splash screen off: the game
//       starts on its scene (checks that draw in a window and only wait
//       through the splash).
//       --analytics turns the connect settings' analytics on in test mode,
//       with the test event URL <collector>/events and the test
//       configuration URL <collector>/config (<collector>: "http://host:port"),
//       turns crash reporting on with the event URL <collector>/crash,
//       and gives the player settings the cloud project id
//       "analytics-check".
//   sample-data --verify <data folder>
//       reads every file of the folder (the extra built-in resources too)
//       through the engine's reader, object by object, writes each object
//       again (a shader's compiled programs, which the engine does not write,
//       go back in from the stored bytes) and the whole file again, and
//       reports any object or file whose bytes differ; with "Managed/" beside
//       the files it loads the assemblies first and checks that the Spinner's
//       fields read back with the description's values.
//
// A class this build does not register is not written (one line names it)
// and references to it are written null. Nothing depends on time or chance:
// two runs write the same bytes. The tool writes only below the output
// folder and refuses "/" and the source tree.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshSettings.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Support/NavMeshTileFixture.h"
#include "tools/scene-builder/GameBuilder.h"
#include "tools/serialized/SerializedFileWriter.h"
#include "tools/shaders/ShaderBaker.h"

#if defined(ORVEX_SANITIZER_ADDRESS)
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
const char kDescription[] = ORVEX_SOURCE_DIR "/tools/sample/sample.json";
// With --script: the sample's camera, sun and cube alone, without the
// showcase around them, so the checks' pictures hold only what their own
// scripts add.
const char kCheckDescription[] = ORVEX_SOURCE_DIR "/tools/sample/check_scene.json";
const char kScriptClass[] = "Spinner";
// The files of the sample: the name scenes refer to them by, and where each
// lies in the data folder.
struct SampleFileName
{
    std::string name;
    std::string path;
};
const SampleFileName kSampleFiles[] = {{kGlobalManagersFile, kGlobalManagersFile},
                                       {kGlobalAssetsFile, kGlobalAssetsFile},
                                       {SceneFileName(0), SceneFileName(0)},
                                       {SharedAssetsFileName(0), SharedAssetsFileName(0)},
                                       {kExtraResourcesFile, kBuiltinExtraResourceFilePath},
                                       {kDefaultResourcesFile, kBuiltinResourceFilePath}};

// With --streamed-texture the global assets hold a 16 x 16 RGBA32 texture
// whose pixels stay in "globalgamemanagers.assets.resS", the player
// settings' default cursor.
bool s_StreamedTexture = false;
const char kStreamedTextureFile[] = "globalgamemanagers.assets.resS";
const int32_t kStreamedTextureSide = 16;
// --navmesh: the two scenes and their navigation data.
bool s_NavMesh = false;
// --cluster: the device server of the cluster input "axis" (empty: none).
std::string s_ClusterServer;
// --analytics: the collector of the connect session's test mode (empty: none).
std::string s_AnalyticsCollector;
const char kAnalyticsProjectId[] = "analytics-check";
const int64_t kNavMeshDataPathID = 6;
// --no-splash: the game starts on its first scene (checks that only wait
// through the splash screen).
bool s_SplashScreen = true;
// --legacy-particles: the components added to the cube, as a description
// of their own (its document stays alive through the build).
bool s_LegacyParticles = false;
const char kLegacyParticleComponents[] = R"({
    "name": "Legacy particles",
    "scenes": [{"name": "Main", "objects": [{"name": "Cube", "components": [
        {"class": "EllipsoidParticleEmitter", "fields": {
            "minSize": 0.2, "maxSize": 0.4, "minEnergy": 1.5, "maxEnergy": 2.5,
            "minEmission": 40, "maxEmission": 60, "worldVelocity": [0, 2, 0], "localVelocity": [0, 0, 1],
            "rndVelocity": [0.5, 0.25, 0.5], "emitterVelocityScale": 0.05, "tangentVelocity": [0, 0, 0],
            "angularVelocity": 15, "rndAngularVelocity": 30, "rndRotation": true,
            "Simulate in Worldspace?": true, "m_OneShot": false,
            "m_Ellipsoid": [0.5, 0.25, 0.5], "m_MinEmitterRange": 0.2}},
        {"class": "ParticleAnimator", "fields": {"damping": 0.8, "force": [0, -1, 0], "sizeGrow": 0.1}},
        {"class": "ParticleRenderer", "fields": {"m_Materials": ["Default-Material"], "m_MaxParticleSize": 0.5}}
    ]}]}]
})";

// Appends the legacy particle components to the first scene's cube.
bool AddLegacyParticles(GameDescription& description, GameDescription& extra)
{
    DescriptionError error;
    if (!ReadGameDescription(kLegacyParticleComponents, sizeof(kLegacyParticleComponents) - 1, extra, error))
    {
        std::fprintf(stderr, "sample-data: legacy particles: %s: %s\n", error.path.c_str(), error.message.c_str());
        return false;
    }
    if (!description.scenes.empty())
        for (ObjectDescription& object : description.scenes[0].objects)
            if (object.name == "Cube")
            {
                for (const ComponentDescription& component : extra.scenes[0].objects[0].components)
                    object.components.push_back(component);
                return true;
            }
    std::fprintf(stderr, "sample-data: legacy particles: the scene has no cube\n");
    return false;
}

// --script: the class the cube's behaviour takes in the Spinner's place.
std::string s_CubeScript;
// --scene: the description written in place of check_scene.json.
std::string s_SceneDescription;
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
// The one resource: a text asset under this path, with this text.
const char kGreetingPath[] = "greeting";
const char kGreetingText[] = "Hello from the resources";

// The Spinner's serialized fields as sample.json stores them, none at the
// script's default, in the text Spinner's Start prints them with.
const char kSpinnerFields[] = "degreesPerSecond=45 label=sample turns=7 axis=(0, 1, 0)";

MonoClassField* ScriptField(MonoObject* instance, const char* name)
{
    return g_MonoFunctions.mono_class_get_field_from_name(g_MonoFunctions.mono_object_get_class(instance), name);
}

template<class T>
T GetScriptField(MonoObject* instance, const char* name)
{
    T value{};
    if (MonoClassField* field = ScriptField(instance, name))
        g_MonoFunctions.mono_field_get_value(instance, field, &value);
    return value;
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

// The navigation data of --navmesh, named by the navigation settings of
// level1 and level2.
void AddSampleNavMesh(DataFolderContents& contents, DataFile& assets)
{
    NavMeshData* data =
        static_cast<NavMeshData*>(contents.Make("NavMeshData", assets, kNavMeshDataPathID, "asset class"));
    if (data == nullptr)
        return;
    data->SetName("sample navmesh");
    orvex::NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 3;
    data->SetNavMeshBuildSettings(settings);
    for (int x = 0; x < 2; ++x)
    {
        orvex::NavMeshTileFixture fixture;
        fixture.tileX = x;
        fixture.quadsX = fixture.quadsZ = 3;
        if (x == 0)
            fixture.hole = [](int i, int k) { return i == 1 && k < 2; };
        const std::vector<uint32_t> words = fixture.Build();
        NavMeshTileData tile;
        tile.m_MeshData.resize_uninitialized(uint32_t(words.size() * 4));
        std::memcpy(tile.m_MeshData.data(), words.data(), words.size() * 4);
        data->GetNavMeshTiles().push_back(tile);
    }
    for (int scene = 1; scene <= 2; ++scene)
        if (DataFile* level = contents.FindFile(SceneFileName(scene)))
            for (const PlacedObject& placed : level->objects)
                if (placed.object->IsDerivedFrom(NavMeshSettings::GetTypeStatic()))
                    static_cast<NavMeshSettings*>(placed.object)->SetNavMeshData(PPtr<NavMeshData>(data));
}

// What only the sample has, added to the global assets and level0.
void AddSampleExtras(DataFolderContents& contents, const BuiltGame& built)
{
    DataFile& assets = *built.globalAssets;
    if (built.resources != nullptr)
        if (TextAsset* greeting = static_cast<TextAsset*>(contents.Make("TextAsset", assets, 3, "asset class")))
        {
            greeting->SetName(kGreetingPath);
            greeting->SetText(kGreetingText);
            built.resources->AddEntry(kGreetingPath, PPtr<Object>(greeting));
        }
    if (built.resources != nullptr)
        if (ComputeShader* compute =
                static_cast<ComputeShader*>(contents.Make("ComputeShader", assets, 5, "asset class")))
        {
            const bool ownNames = !HasShaderPropertyNameMap();
            if (ownNames)
                FastPropertyName::StaticInitialize();
            MakeSampleComputeShader(*compute);
            if (ownNames)
                FastPropertyName::StaticDestroy();
            built.resources->AddEntry(kComputePath, PPtr<Object>(compute));
        }
    if (s_StreamedTexture && built.playerSettings != nullptr)
        if (Texture2D* cursor = static_cast<Texture2D*>(contents.Make("Texture2D", assets, 4, "asset class")))
        {
            cursor->SetName("cursor");
            cursor->InitTexture(kStreamedTextureSide, kStreamedTextureSide, kTexFormatRGBA32, 0);
            StreamingInfo stream;
            stream.size = uint32_t(kStreamedTextureSide * kStreamedTextureSide * 4);
            stream.path = CoreString(kStreamedTextureFile);
            cursor->SetStreamedData(stream);
            built.playerSettings->defaultCursor = PPtr<Object>(cursor);
        }
    if (s_NavMesh)
        AddSampleNavMesh(contents, assets);
    if (!s_ClusterServer.empty() && built.managers != nullptr)
        for (const PlacedObject& placed : built.managers->objects)
        {
            if (placed.object->IsDerivedFrom(BuildSettings::GetTypeStatic()))
                static_cast<BuildSettings*>(placed.object)->hasClusterRendering = true;
            if (placed.object->IsDerivedFrom(ClusterInputManager::GetTypeStatic()))
            {
                ClusterInput input;
                input.m_Name = "axis";
                input.m_DeviceName = "Stick";
                input.m_ServerUrl = s_ClusterServer.c_str();
                input.m_Index = 0;
                input.m_Type = kClusterInputAxis;
                static_cast<ClusterInputManager*>(placed.object)->GetStoredInputs().push_back(input);
            }
        }
    if (!s_AnalyticsCollector.empty() && built.managers != nullptr)
        for (const PlacedObject& placed : built.managers->objects)
        {
            if (placed.object->IsDerivedFrom(PlayerSettings::GetTypeStatic()))
                static_cast<PlayerSettings*>(placed.object)->cloudProjectId = kAnalyticsProjectId;
            if (placed.object->IsDerivedFrom(OrvexConnectSettings::GetTypeStatic()))
            {
                OrvexConnectSettings& connect = *static_cast<OrvexConnectSettings*>(placed.object);
                connect.m_Enabled = true;
                connect.m_TestMode = true;
                connect.m_TestEventUrl = (s_AnalyticsCollector + "/events").c_str();
                connect.m_TestConfigUrl = (s_AnalyticsCollector + "/config").c_str();
                connect.GetAnalyticsSettings().m_Enabled = true;
                connect.GetCrashReportingSettings().m_Enabled = true;
                connect.GetCrashReportingSettings().m_EventUrl = (s_AnalyticsCollector + "/crash").c_str();
            }
        }
    DataFile* level = contents.FindFile(SceneFileName(0));
    if (s_UnsupportedShader && level != nullptr)
    {
        int64_t next = 1;
        for (const PlacedObject& placed : level->objects)
            next = std::max(next, placed.pathID + 1);
        if (Shader* shader = static_cast<Shader*>(contents.Make("Shader", *level, next, "asset class")))
            MakeUnsupportedShader(*shader);
    }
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
    const char* const file = s_CubeScript.empty()
                                 ? kDescription
                                 : (s_SceneDescription.empty() ? kCheckDescription : s_SceneDescription.c_str());
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameDescription description;
    DescriptionError error;
    if (!in || !ReadGameDescription(text.data(), text.size(), description, error))
    {
        std::fprintf(stderr, "%s: %s: %s\n", file, error.path.c_str(), error.message.c_str());
        return 2;
    }
    GameDescription legacyParticles;
    if (s_LegacyParticles && !AddLegacyParticles(description, legacyParticles))
        return 2;
    if (s_NavMesh)
        for (const char* name : {"NavA", "NavB"})
        {
            SceneEntry scene;
            scene.name = name;
            description.scenes.push_back(scene);
        }

    const std::string absoluteData = AbsoluteFolder(dataFolder);
    if (HasManagedAssemblies(absoluteData) && !StartScripting(absoluteData, "sample-data"))
        return 1;
    DataStore store;
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    int result = 0;
    {
        DataFolderContents contents(store);
        GameBuildOptions options;
        options.descriptionFolder = ORVEX_SOURCE_DIR "/tools/sample";
        options.scriptOverride = s_CubeScript;
        // The build copies the assemblies in first; without them the
        // Spinner carries no fields.
        options.requireScripts = false;
        options.splashScreen = s_SplashScreen;
        BuiltGame built;
        if (!BuildGame(description, options, contents, built, error))
        {
            std::fprintf(stderr, "%s: %s: %s\n", file, error.path.c_str(), error.message.c_str());
            result = 2;
        }
        else
        {
            AddSampleExtras(contents, built);
            if (!contents.Write(absoluteData, typeTrees))
                result = 1;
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
int VerifyFile(DataStore& store, const std::string& folder, const SampleFileName& sample, std::vector<Object*>& kept)
{
    const char* name = sample.name.c_str();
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
    // Scripts are read first: a behaviour knows its fields from its script's
    // class (the built-in skin lies before its script in path-id order).
    std::stable_partition(objects.begin(), objects.end(),
                          [](const auto& placed) { return dynamic_cast<MonoScript*>(placed.first) != nullptr; });
    for (auto& [object, entry] : objects)
    {
        ReadSerializedObject(*file, entry->pathID, false, true, nullptr, nullptr, *object);
        if (!IsScriptingRunning())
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
        // The sample's script behaviours (not the built-in skin).
        MonoBehaviour* behaviour = IsScriptingRunning() ? dynamic_cast<MonoBehaviour*>(object) : nullptr;
        const MonoScript* script = behaviour != nullptr ? behaviour->GetScript() : nullptr;
        if (script != nullptr && script->GetScriptClassName() != kScriptClass)
            continue;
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
    if (HasManagedAssemblies(folder) && !StartScripting(folder, "sample-data"))
        return 1;
    DataStore store;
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
        else if (std::strcmp(argv[i], "--navmesh") == 0)
            s_NavMesh = true;
        else if (std::strcmp(argv[i], "--legacy-particles") == 0)
            s_LegacyParticles = true;
        else if (std::strcmp(argv[i], "--no-splash") == 0)
            s_SplashScreen = false;
        else if (std::strcmp(argv[i], "--cluster") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
            s_ClusterServer = argv[++i];
        else if (std::strcmp(argv[i], "--analytics") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
            s_AnalyticsCollector = argv[++i];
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
            s_CubeScript = name;
            custom = true;
            usable &= dot == std::string::npos || dot + 1 < name.size();
        }
        else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
            s_SceneDescription = argv[++i];
        else if (folder == nullptr && argv[i][0] != '\0')
            folder = argv[i];
        else
            usable = false;
    }
    usable &= s_SceneDescription.empty() || custom;
    if (!usable || folder == nullptr ||
        (verify && (typeTrees || custom || s_UnsupportedShader || s_StreamedTexture || s_NavMesh || s_LegacyParticles ||
                    !s_SplashScreen || !s_ClusterServer.empty() || !s_AnalyticsCollector.empty())))
    {
        std::fprintf(
            stderr,
            "usage: sample-data [--type-trees] [--unsupported-shader] [--streamed-texture] "
            "[--navmesh] [--legacy-particles] [--no-splash] [--cluster <server>] [--analytics <collector>] "
            "[--script <[Namespace.]Class> [--scene <description>]] <output folder> | "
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
