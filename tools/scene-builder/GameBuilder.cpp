/*
 * Builds the objects of a player's data folder in memory from a parsed game description. BuildGame
 * installs an occlusion module that only keeps bytes, then runs a Builder through five stages:
 * global managers, scripts, shared assets, prefabs, scenes. The order matters, because the earlier
 * stages fill the name maps and the file and manager pointers that the later ones look names up
 * in. Prefabs and scenes make their game objects first, then lay the description's field values
 * over them, and link parents last, so a reference may name an object listed further down.
 * Problems go into one shared DescriptionError as a JSON path and a message, and a stage that
 * returns false ends the build with whatever was made so far left in the contents.
 */
#include "tools/scene-builder/GameBuilder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <unistd.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "Runtime/Video/VideoClip.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "tools/scene-builder/FieldOverlay.h"
#include "tools/scene-builder/ObjMesh.h"
#include "tools/scene-builder/SoundFile.h"

namespace
{
// Parallel to kGraphicsAPINames: SetUpBuildSettings takes the value at the index where a name
// matched. A new renderer has to go in at the same position in both lists; the assert below checks
// only the length, so two swapped entries would still compile.
const int32_t kGraphicsAPIValues[] = {kGfxRendererVulkan,     kGfxRendererD3D11,      kGfxRendererD3D9,
                                      kGfxRendererOpenGLCore, kGfxRendererNull,       kGfxRendererOpenGLES3x,
                                      kGfxRendererOpenGLES20, kGfxRendererD3D12};
static_assert(std::size(kGraphicsAPIValues) == 8, "one renderer for each name of kGraphicsAPINames");

// The tags and layers every game has, by name.
const std::pair<const char*, int32_t> kBuiltinTags[] = {{"Untagged", 0},      {"Respawn", 1},    {"Finish", 2},
                                                        {"EditorOnly", 3},    {"MainCamera", 5}, {"Player", 6},
                                                        {"GameController", 7}};
// Layer 3 has no name here, so a description reaches it by the number "3" or through a name in the
// TagManager's own layers.
const std::pair<const char*, int32_t> kBuiltinLayers[] = {
    {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}};
// A tag of the tag manager's own list is stored as this plus its index.
const int32_t kFirstCustomTag = 20000;

// A fresh mixer has no constant, and writing a mixer without one is an error
// of its own: the overlay's write of the fresh mixer gets a one-group
// placeholder, which the description's constant replaces. A description
// that gives none leaves the mixer without, as it came, so writing it into
// the data folder still says so.
void GivePlaceholderConstant(AudioMixer& mixer)
{
    // Group and snapshot are tied by index: volumeIndex 0 and pitchIndex 1 point into the
    // snapshot's values, so the two values pushed below give volume 0 and pitch 1. Fewer values
    // than indices would leave the group pointing past the end.
    AudioMixerConstantData data;
    GroupConstantData master;
    master.volumeIndex = 0;
    master.pitchIndex = 1;
    data.groups.push_back(master);
    data.groupGUIDs.push_back(GUID(1, 0, 0, 0));
    SnapshotConstantData snapshot;
    snapshot.values.push_back(0.0f);
    snapshot.values.push_back(1.0f);
    data.snapshots.push_back(snapshot);
    data.snapshotGUIDs.push_back(GUID(2, 0, 0, 0));
    for (const char* name : {"Master", "Snapshot"})
    {
        // The first letter picks the buffer: 'M' for the group's name, anything else for the
        // snapshot's.
        dynamic_array<char>& buffer = name[0] == 'M' ? data.groupNameBuffer : data.snapshotNameBuffer;
        // The loop runs up to and including the terminating zero, so "Master" adds 7 bytes and
        // "Snapshot" adds 9. The zero is what ends the name inside the buffer.
        for (const char* c = name; c <= name + std::strlen(name); ++c)
            buffer.push_back(*c);
    }
    // Built with the mixer's own allocator, because the mixer keeps the constant after the local
    // data here is gone.
    mixer.SetConstant(data.Build(mixer.GetAllocator()));
}

// Stands in for ApplyFieldValues where an asset's values are applied. That function writes the
// object out before it reads the changed bytes back, which a mixer without a constant does not
// allow, so such a mixer gets the placeholder for the length of the call.
bool ApplyAssetFieldValues(Object& object, const FieldValues& values, const ReferenceResolver& resolve,
                           DescriptionError& error)
{
    AudioMixer* mixer = object.IsDerivedFrom(AudioMixer::GetTypeStatic()) ? static_cast<AudioMixer*>(&object) : nullptr;
    // Other classes, mixers that already hold a constant and descriptions without fields need no
    // placeholder and go straight through.
    if (mixer == nullptr || mixer->GetConstant() != nullptr || values.fields == nullptr)
        return ApplyFieldValues(object, values, resolve, error);
    GivePlaceholderConstant(*mixer);
    const bool applied = ApplyFieldValues(object, values, resolve, error);
    // After the overlay the constant itself does not tell whether it is the description's or still
    // the placeholder, so the JSON decides: it stays only if the values were applied and name
    // m_MixerConstant. IsObject is tested first because FindMember may only be called on a JSON
    // object.
    if (!applied || !values.fields->IsObject() ||
        values.fields->FindMember("m_MixerConstant") == values.fields->MemberEnd())
        mixer->SetConstant(nullptr);
    return applied;
}

// The first script is where the sample always had it; further ones follow
// the ids the sample uses for its other global assets.
int64_t ScriptPathID(size_t index)
{
    // Index 0 gives path id 2, index 1 gives 101, index 2 gives 102. Id 1 of the global assets is
    // the preload list, and the prefabs begin at 1048576, so the two ranges would meet only at
    // index 1048476.
    return index == 0 ? 2 : int64_t(100 + index);
}

// The prefabs' game objects and components in the global assets, after the
// scripts'.
constexpr int64_t kFirstPrefabPathID = int64_t(1) << 20;

// A GUID from the 32 hexadecimal digits GUIDToString writes (each word's
// lowest digit first); the description checked the digits.
GUID ParseGUID(const std::string& text)
{
    // Digit i lands in word i / 8 at bit 4 * (i % 8), so a text starting "12" followed by zeros
    // gives data[0] = 0x21. The digits are OR-ed in, which relies on a default GUID being zero. A
    // shorter text leaves the remaining digits zero, and anything past 32 digits is ignored.
    GUID guid;
    for (size_t i = 0; i < 32 && i < text.size(); ++i)
    {
        const char c = text[i];
        // Setting bit 0x20 turns an upper-case letter into its lower-case one: 'F' becomes 'f',
        // and 'f' - 'a' + 10 is 15. The digits come before the letters in ASCII, so the comparison
        // with '9' is enough to separate the two.
        const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        guid.data[i / 8] |= digit << (4 * (i % 8));
    }
    return guid;
}

// The result is false in each case, so a caller can record the problem and leave with a single
// "return Fail(...)". A later call overwrites an earlier path and message.
bool Fail(DescriptionError& error, const std::string& path, const std::string& message)
{
    error.path = path;
    error.message = message;
    return false;
}

// Extends a JSON path by one key, so that an error points at the member and not just at the object
// around it: path P and key "file" give "P.file".
std::string Member(const std::string& path, const char* key)
{
    return path + "." + key;
}

// Replaces the contents of `bytes` with the whole file. An empty file counts as read and gives no
// bytes, so callers that need content test for that themselves.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// File names in a description are relative to its folder: "a.png" with the folder "demo" gives
// "demo/a.png". Absolute and empty names come back unchanged, and without a folder the name stays
// relative to the working directory.
std::string Resolve(const GameBuildOptions& options, const std::string& file)
{
    if (file.empty() || file[0] == '/' || options.descriptionFolder.empty())
        return file;
    return options.descriptionFolder + "/" + file;
}

// The names of a list of strings among a manager's field values.
std::vector<std::string> ManagerList(const GameDescription& description, const char* className, const char* field)
{
    // Reads the description's JSON rather than the manager object, so the names are there whether
    // or not this build has the manager. Several entries for the same class are appended one after
    // the other.
    std::vector<std::string> names;
    for (const ManagerDescription& manager : description.managers)
    {
        if (manager.className != className || manager.values.fields == nullptr)
            continue;
        auto found = manager.values.fields->FindMember(field);
        if (found == manager.values.fields->MemberEnd() || !found->value.IsArray())
            continue;
        // An entry that is not a string becomes an empty name instead of being skipped: the
        // callers use the position as the layer number or the tag index, and dropping one would
        // shift those after it.
        for (rapidjson::SizeType i = 0; i < found->value.Size(); ++i)
            names.push_back(found->value[i].IsString() ? found->value[i].GetString() : "");
    }
    return names;
}

// A GLSL stage (".vert" or ".frag") compiled for Vulkan 1.0 by
// glslangValidator; false with the compiler's lines.
bool CompileGlsl(const std::string& file, std::vector<uint32_t>& words, std::string& output)
{
#ifdef ORVEX_GLSLANG_VALIDATOR
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/orvex-build-data-glsl.XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        output = "no temporary folder for the compiler's output";
        return false;
    }
    const std::string module = std::string(folder) + "/stage.spv";
    // Quotes a path for the shell that popen starts. Inside single quotes only the quote itself is
    // special, so it is written as close, escaped quote, reopen: it's becomes 'it'\''s'. Spaces
    // and dollar signs then pass through as plain text.
    auto quote = [](const std::string& text)
    {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    };
    // "2>&1" sends the error stream into the pipe as well, so `output` holds the compiler's
    // messages whichever stream it uses.
    const std::string command =
        quote(ORVEX_GLSLANG_VALIDATOR) + " -V --target-env vulkan1.0 -o " + quote(module) + " " + quote(file) + " 2>&1";
    bool compiled = false;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[4096];
        size_t count;
        // Read to the end before pclose: closing the pipe early could stop a compiler that is
        // still writing its messages.
        while ((count = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            output.append(chunk, count);
        // pclose returns the command's exit status, and 0 means it ran to its end and reported
        // success.
        compiled = pclose(pipe) == 0;
    }
    std::vector<uint8_t> bytes;
    // A SPIR-V module is a sequence of 32-bit words, so an empty file or a length that is no
    // multiple of 4 is taken as a failed compile even after exit status 0.
    compiled = compiled && ReadFile(module, bytes) && !bytes.empty() && bytes.size() % 4 == 0;
    if (compiled)
    {
        words.resize(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
    }
    // The module goes first, since rmdir removes only an empty folder. Both calls run after a
    // failed compile too; if no module was written, the first simply fails and its result is not
    // used.
    std::remove(module.c_str());
    rmdir(folder);
    return compiled;
#else
    (void)file, (void)words;
    output = "this build has no GLSL compiler (no glslangValidator when it was configured)\n";
    return false;
#endif
}

// A square of side `size` through the origin, facing `normal`, split into
// `cells` x `cells` quads; u runs along `u`, v along `v`.
void AddGrid(std::vector<Vector3f>& positions, std::vector<Vector3f>& normals, std::vector<float>& uv,
             std::vector<int32_t>& indices, const Vector3f& u, const Vector3f& v, const Vector3f& normal, float size,
             int32_t cells)
{
    // Indices count from the vertices already in the lists, so several grids can be added to the
    // same lists. One call adds (cells + 1) * (cells + 1) vertices and 6 * cells * cells indices.
    const int32_t first = int32_t(positions.size());
    for (int32_t j = 0; j <= cells; ++j)
        for (int32_t i = 0; i <= cells; ++i)
        {
            // a and b run from 0 to 1 and serve as the texture coordinates; less one half and
            // times the size they centre the square on the origin. With size 10 the positions run
            // from -5 to 5 along both directions.
            const float a = float(i) / float(cells), b = float(j) / float(cells);
            positions.push_back(u * ((a - 0.5f) * size) + v * ((b - 0.5f) * size));
            normals.push_back(normal);
            uv.insert(uv.end(), {a, b});
        }
    for (int32_t j = 0; j < cells; ++j)
        for (int32_t i = 0; i < cells; ++i)
        {
            // Vertices lie in rows of cells + 1, so corner + cells + 1 is the one above and corner
            // + cells + 2 the one diagonally opposite. With one cell the triangles are 0, 3, 1 and
            // 0, 2, 3. This winding matches `normal` only while the normal is the negated cross
            // product of u and v, as in the calls below; exchanging u and v would turn the faces
            // round.
            const int32_t corner = first + j * (cells + 1) + i;
            indices.insert(indices.end(),
                           {corner, corner + cells + 2, corner + 1, corner, corner + cells + 1, corner + cells + 2});
        }
}

// Builds the grid-like shapes from AddGrid; any other name ends up as a sphere of radius 0.5,
// without a second UV channel. The name "cube" does not get here, because MakeMeshes maps it to
// the built-in mesh.
bool FillPrimitive(Mesh& mesh, const std::string& primitive, bool lightmapUVs)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<int32_t> indices;
    if (primitive == "quad")
        // Side 1, facing the camera that looks along +z.
        AddGrid(positions, normals, uv, indices, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1), 1.0f, 1);
    else if (primitive == "plane")
        // Side 10 on the ground, facing up.
        AddGrid(positions, normals, uv, indices, Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), 10.0f, 10);
    else if (primitive == "grid")
        // 20 x 20 vertices 0.1 apart on the ground, facing up (a cloth).
        AddGrid(positions, normals, uv, indices, Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0), 1.9f, 19);
    else
        return FillSphereMesh(mesh, 0.5f);
    // The lightmap channel can reuse the first channel's coordinates, because the cells of a grid
    // cover 0 to 1 without overlapping. It is set after FillMesh has given the mesh its vertices;
    // uv holds two floats for each of them.
    return FillMesh(mesh, positions, normals, uv, indices) &&
           (!lightmapUVs || mesh.SetUV(1, uv.data(), 2, uint32_t(positions.size())));
}

// Carries the state of one build. The stages talk to each other through the maps and pointers at
// the end of the class, and the constructor keeps references to its arguments, so those have to
// outlive the Builder.
class Builder
{
public:
    Builder(const GameDescription& description, const GameBuildOptions& options, DataFolderContents& contents,
            BuiltGame& built, DescriptionError& error)
        : m_Description(description), m_Options(options), m_Contents(contents), m_Built(built), m_Error(error),
          m_Store(contents.GetStore())
    {
    }

    // Scripts need the global assets file made with the managers, assets need the default
    // material's id, prefabs need both scripts and assets, and scenes may refer to prefabs by
    // name. The && chain stops at the first stage that returns false.
    bool Build() { return MakeManagers() && MakeScripts() && MakeAssets() && MakePrefabs() && MakeScenes(); }

private:
    // Makes the global managers and gives them defaults first, then the description's values, then
    // sets up the built-in resources and the script assemblies. It fails when the description
    // names a manager this build lacks, when a value does not apply, or when the GUI skin cannot
    // be filled.
    bool MakeManagers()
    {
        DataFile& managers = m_Contents.AddFile(kGlobalManagersFile, kGlobalManagersFile);
        DataFile& assets = m_Contents.AddFile(kGlobalAssetsFile, kGlobalAssetsFile);
        m_Built.managers = &managers;
        // Both pointers are used long after further AddFile calls, this one again in MakePrefabs,
        // so a DataFile must not move in memory when files are added.
        m_Built.globalAssets = &assets;
        // The resource table refers to assets of the global assets file, the
        // script mapper to the hidden shaders of the extra resources.
        managers.externals = {kGlobalAssetsFile, kExtraResourcesFile};
        LoadManagerTableTypes();
        ScriptMapper* mapper = nullptr;
        GraphicsSettings* graphics = nullptr;
        std::map<std::string, Object*> byClass;
        for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            // The path id follows the slot (slot 0 is id 1), so a manager missing from this build
            // leaves a gap and the ids after it stay where they are.
            Object* manager = m_Contents.Make(GetManagerSlotClassName(slot), managers, slot + 1, "global manager");
            if (manager == nullptr)
                continue;
            byClass[manager->GetType()->className] = manager;
            // Found by its type rather than by slot. It stays null in a build without networking,
            // which matters only once a prefab has a GUID.
            if (NetworkManager* network = dynamic_cast<NetworkManager*>(manager))
                m_Network = network;
            if (slot == kPlayerSettingsSlot)
            {
                PlayerSettings& settings = *static_cast<PlayerSettings*>(manager);
                m_Built.playerSettings = &settings;
                // The player keys its saved screen settings by company and
                // product: a game without a company takes its own name.
                settings.companyName =
                    CoreString((m_Description.company.empty() ? m_Description.name : m_Description.company).c_str());
                settings.productName =
                    CoreString((m_Description.product.empty() ? m_Description.name : m_Description.product).c_str());
                // The option can only switch the splash screen off; when it is set, the value the
                // settings came with is kept.
                if (!m_Options.splashScreen)
                    settings.m_SplashScreen.m_ShowOrvexSplashScreen = false;
            }
            else if (slot == kMonoManagerSlot)
            {
                dynamic_array<CoreString> names;
                // Index 1 is reserved (an editor assembly); the game's
                // assembly follows when it has scripts.
                names.push_back(CoreString(kEngineAssembly));
                // Without scripts the list is just the engine assembly. If scripts are not
                // required, the game's assembly is named even when none are listed, because
                // MakeScripts then still makes script objects that refer to kScriptAssembly.
                if (!m_Description.scripts.empty() || !m_Options.requireScripts)
                {
                    // The empty name holds index 1, so that the game's assembly lands at index 2.
                    names.push_back(CoreString());
                    names.push_back(CoreString(kScriptAssembly));
                }
                static_cast<MonoManager*>(manager)->SetAssemblyNames(names);
            }
            else if (slot == kBuildSettingsSlot)
                SetUpBuildSettings(*static_cast<BuildSettings*>(manager));
            else if (slot == kScriptMapperSlot)
            {
                mapper = static_cast<ScriptMapper*>(manager);
                // Kept for MakeShaders, which registers the game's own shaders here by name.
                m_Mapper = mapper;
            }
            else if (slot == kGraphicsSettingsSlot)
            {
                graphics = static_cast<GraphicsSettings*>(manager);
                m_Graphics = graphics;
                // Every tier renders forward (the lit default shader's
                // passes), directional shadows in one map without cascades;
                // a description's own values come over these.
                for (TierGraphicsSettings& tier : graphics->m_TierSettings)
                {
                    tier.renderingPath = 1;
                    tier.useCascadedShadowMaps = false;
                }
            }
            else if (slot == kResourceManagerSlot)
                m_Built.resources = static_cast<ResourceManager*>(manager);
        }
        // Runs after the whole slot loop, so the description may list managers in any order and
        // its values replace the defaults set above. No asset has been made yet, so a setting that
        // names an object is refused.
        for (const ManagerDescription& description : m_Description.managers)
        {
            auto found = byClass.find(description.className);
            if (found == byClass.end())
                return Fail(m_Error, description.path,
                            "no global manager of class \"" + description.className + "\" in this build");
            if (!ApplyFieldValues(*found->second, description.values, NoReferences(), m_Error))
                return false;
        }
        // Either pointer is null when this build lacks that manager.
        m_Contents.MakeBuiltinResources(mapper, graphics);
        // The built-in material and cube are entered under their names, so a description can refer
        // to them like its own assets. An asset later made under the same name takes over the map
        // entry, while m_DefaultMaterial keeps the built-in material's id for the preload list.
        m_DefaultMaterial = m_Store.Placeholder(kExtraResourcesFile, kDefaultMaterialID);
        m_Assets[kDefaultMaterialName] = m_DefaultMaterial;
        m_Assets[kBuiltinCubeMeshName] = m_Store.Placeholder(kDefaultResourcesFile, kBuiltinCubeMeshID);
        // The assemblies load before any script object exists, as in the player.
        if (IsScriptingRunning())
            if (MonoManager* scripts = GetMonoManagerPtr())
                scripts->AwakeAfterLoad(0);
        // The path is empty because this failure belongs to no place in the description.
        if (!m_Contents.FillBuiltinSkin())
            return Fail(m_Error, "", "the built-in GUI skin could not be filled");
        return true;
    }

    // Fills in the scene list, the engine version and the graphics APIs. Scene i of the list is
    // the one MakeScenes writes to SceneFileName(i), so both have to go through the description's
    // scenes in the same order.
    void SetUpBuildSettings(BuildSettings& settings)
    {
        std::vector<CoreString> scenes;
        // A scene "Main" is listed as "Assets/Scenes/Main.orvex".
        for (const SceneEntry& scene : m_Description.scenes)
            scenes.push_back(CoreString(("Assets/Scenes/" + scene.name + ".orvex").c_str()));
        settings.SetScenes(scenes.data(), uint32_t(scenes.size()));
        settings.SetVersion(kPlayerEngineVersion);
        // The graphics APIs the data carries programs for, in the order the
        // player tries them: by default Vulkan, Direct3D 11, Direct3D 9.
        std::vector<int32_t> apis;
        // The outer loop follows the description, so its order becomes the order in which the
        // player tries the APIs. A name found in no table entry adds nothing, and if nothing is
        // added at all, the default list below is used.
        for (const std::string& name : m_Description.graphicsAPIs)
            for (size_t i = 0; i < kGraphicsAPINameCount; ++i)
                if (name == kGraphicsAPINames[i])
                    apis.push_back(kGraphicsAPIValues[i]);
        if (apis.empty())
            apis = {kGfxRendererVulkan, kGfxRendererD3D11, kGfxRendererD3D9};
        settings.SetGraphicsAPIs(apis.data(), uint32_t(apis.size()));
    }

    // The resolver for the global managers' values. Those are applied before any asset or game
    // object exists, so every name is answered with a message instead of an id.
    static ReferenceResolver NoReferences()
    {
        return [](const std::string& name, const std::string&, int32_t&, std::string& problem)
        {
            problem = "no object named \"" + name + "\" a setting could refer to";
            return false;
        };
    }

    // One MonoScript for each script class the behaviours name, in the
    // global assets with the scene's preload list naming them.
    bool MakeScripts()
    {
        // The preload list takes path id 1 here; the scripts get theirs from ScriptPathID, which
        // starts at 2 and so leaves that id free.
        DataFile& assets = *m_Built.globalAssets;
        PreloadData* preload = static_cast<PreloadData*>(m_Contents.Make("PreloadData", assets, 1, "asset class"));
        std::vector<int32_t> ids;
        // The order of this list decides the scripts' path ids: the first script class met gets 2,
        // the next new one 101. Reordering it would renumber the scripts in the written data.
        std::vector<const ObjectDescription*> objects;
        for (const PrefabDescription& prefab : m_Description.prefabs)
            objects.push_back(&prefab.object);
        for (const SceneEntry& scene : m_Description.scenes)
            for (const ObjectDescription& object : scene.objects)
                objects.push_back(&object);
        for (const ObjectDescription* object : objects)
                for (const ComponentDescription& component : object->components)
                {
                    // With an override set, the behaviours share one name, so a single script
                    // object is made for them. AddComponent works the name out in the same way,
                    // and the two have to agree or its lookup in m_Scripts misses.
                    const std::string name =
                        m_Options.scriptOverride.empty() ? component.script : m_Options.scriptOverride;
                    if (component.className != "MonoBehaviour" || m_Scripts.count(name) != 0)
                        continue;
                    // When scripts are not required, the script object is still made without the
                    // runtime, carrying only its names; the class check below is then left out.
                    if (!IsScriptingRunning() && m_Options.requireScripts)
                        return Fail(m_Error, Member(component.path, "script"),
                                    "a behaviour's class comes from the game's scripts, and the description "
                                    "lists none (\"scripts\")");
                    MonoScript* script = static_cast<MonoScript*>(
                        m_Contents.Make("MonoScript", assets, ScriptPathID(m_Scripts.size()), "asset class"));
                    if (script == nullptr)
                        return Fail(m_Error, component.path, "this build has no scripts");
                    // "Game.Ui.Menu" splits at its last dot into the class "Menu" and the
                    // namespace "Game.Ui"; a plain "Menu" has an empty namespace.
                    const size_t dot = name.rfind('.');
                    const std::string className = dot == std::string::npos ? name : name.substr(dot + 1);
                    const std::string space = dot == std::string::npos ? std::string() : name.substr(0, dot);
                    script->SetName(className.c_str());
                    script->SetScriptNames(className.c_str(), space.c_str(), kScriptAssembly);
                    if (MonoManager* scripts = GetMonoManagerPtr())
                        scripts->AddScript(*script);
                    if (IsScriptingRunning())
                    {
                        // Rebuild looks the class up in the loaded assemblies, so a null class
                        // afterwards means that they contain none of this name.
                        script->Rebuild();
                        if (script->GetClass() == nullptr)
                            return Fail(m_Error, Member(component.path, "script"),
                                        "the scripts have no class \"" + name + "\"");
                    }
                    // Stored under the full name with its namespace, the key the behaviours use.
                    // The map's size also numbers the next script, so exactly one entry has to be
                    // added for each script made.
                    m_Scripts[name] = script;
                    ids.push_back(script->GetInstanceID());
                }
        if (preload != nullptr && !ids.empty())
            preload->SetAssetInstanceIDs(ids.data(), uint32_t(ids.size()));
        return true;
    }

    // Makes the shared assets of the whole game in the first scene's shared file. The order
    // follows the lookups: sprites need textures, controllers need animations, and materials need
    // shaders and textures, including textures made as plain object assets. An object asset's
    // fields can therefore name what was made before them, but no material of the description.
    bool MakeAssets()
    {
        DataFile& shared = m_Contents.AddFile(SharedAssetsFileName(0), SharedAssetsFileName(0));
        m_Shared = &shared;
        // Materials refer to the extra resources' shaders.
        shared.externals = {kExtraResourcesFile};
        PreloadData* preload = static_cast<PreloadData*>(m_Contents.Make("PreloadData", shared, 1, "asset class"));
        // Path id 1 is the preload list, so the assets count up from 2. Each Make function takes
        // the counter by reference and leaves it at the next free id.
        int64_t next = 2;
        // The scene loads these (the default material, and through each
        // material its shader) before its own objects.
        std::vector<int32_t> preloaded = {m_DefaultMaterial};
        // Shader property names are turned into ids through a global map. It is started here only
        // if nobody has done so yet, and only then taken down again. The result is held in `made`
        // instead of returned at once, so that the map goes down after a failure as well.
        const bool ownNames = !HasShaderPropertyNameMap();
        if (ownNames)
            FastPropertyName::StaticInitialize();
        bool made = MakeTextures(next, preloaded) && MakeSprites(next, preloaded) && MakeMeshes(next, preloaded) &&
                    MakeSounds(next, preloaded) && MakeMovies(next, preloaded) && MakeAnimations(next, preloaded) &&
                    MakeControllers(next, preloaded) && MakeShaders(next, preloaded) &&
                    MakeComputeShaders(next, preloaded) && MakeObjectAssets(next, preloaded) &&
                    MakeMaterials(next, preloaded);
        if (ownNames)
            FastPropertyName::StaticDestroy();
        if (preload != nullptr)
            preload->SetAssetInstanceIDs(preloaded.data(), uint32_t(preloaded.size()));
        // Later scenes repeat this list in their own shared file, so that loading one of them
        // brings in the same assets.
        m_Preloaded = preloaded;
        return made;
    }

    // Makes one asset in the shared file, then enters its id under its name and in the preload
    // list. The path id is used up even when the class cannot be made and null comes back. A name
    // used twice leaves the later asset in the map.
    Object* MakeAsset(const char* className, const std::string& name, int64_t& next, std::vector<int32_t>& preloaded)
    {
        Object* object = m_Contents.Make(className, *m_Shared, next++, "asset class");
        if (object == nullptr)
            return nullptr;
        object->SetName(name.c_str());
        m_Assets[name] = object->GetInstanceID();
        preloaded.push_back(object->GetInstanceID());
        return object;
    }

    bool MakeTextures(int64_t& next, std::vector<int32_t>& preloaded)
    {
        for (const TextureDescription& description : m_Description.textures)
        {
            std::vector<uint8_t> bytes;
            const std::string file = Resolve(m_Options, description.file);
            if (!ReadFile(file, bytes) || bytes.empty())
                return Fail(m_Error, Member(description.path, "file"), "cannot read the image file " + file);
            // A cheap look at the first byte, 0x89 for PNG and 0xFF for JPEG, so that another kind
            // of file gets a clear message instead of a failed decode. The check for an empty file
            // above makes reading bytes[0] valid.
            if (bytes[0] != 0x89 && bytes[0] != 0xFF)
                return Fail(m_Error, Member(description.path, "file"), file + " is neither a PNG nor a JPEG file");
            Texture2D* texture = static_cast<Texture2D*>(MakeAsset("Texture2D", description.name, next, preloaded));
            if (texture == nullptr)
                return Fail(m_Error, description.path, "this build has no Texture2D");
            // The 1 x 1 size is only a start that fixes the format and whether there are mip
            // levels; the image loaded next brings its own size.
            texture->InitTexture(1, 1, kTexFormatRGBA32, description.mipmaps ? kTextureCreateMipMap : 0u);
            if (!LoadImageData(*texture, bytes.data(), bytes.size(), kImageCompressionNone, false))
                return Fail(m_Error, Member(description.path, "file"), "the image file " + file + " does not decode");
            texture->SetName(description.name.c_str());
            // The mip levels are made before the compression step, while the pixels are still
            // uncompressed.
            if (texture->HasMipMap())
                texture->RebuildMipMap();
            if (description.compressed)
            {
                // The run-time compressor runs where the device samples DXT5;
                // the builder has no device, so it says the format is there.
                bool& dxt5 = GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5];
                // The capabilities are global, so the flag is raised only for the one Compress
                // call and then put back to what it was.
                const bool had = dxt5;
                dxt5 = true;
                texture->Compress(true);
                dxt5 = had;
                // Compress reports nothing here, so the texture's format afterwards shows whether
                // it worked.
                if (!IsAnyCompressedTextureFormat(texture->GetTextureFormat()))
                    return Fail(m_Error, Member(description.path, "compressed"), "the texture could not be compressed");
            }
        }
        return true;
    }

    bool MakeSprites(int64_t& next, std::vector<int32_t>& preloaded)
    {
        for (const SpriteDescription& description : m_Description.sprites)
        {
            // Asset gives 0 for an unknown name and the cast gives null for an asset of another
            // class; both end in the same message. The textures have to be made before this runs.
            Texture2D* texture = dynamic_cast<Texture2D*>(InstanceIDToObject(Asset(description.texture)));
            if (texture == nullptr)
                return Fail(m_Error, Member(description.path, "texture"),
                            "no texture named \"" + description.texture + "\"");
            Sprite* sprite = static_cast<Sprite*>(MakeAsset("Sprite", description.name, next, preloaded));
            if (sprite == nullptr)
                return Fail(m_Error, description.path, "this build has no Sprite");
            // The sprite covers the whole image with its pivot in the middle: a 64 x 32 texture
            // gives the rectangle 0, 0, 64, 32.
            const Rectf rect(0.0f, 0.0f, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
            sprite->CreateFromTexture(texture, rect, Vector2f(0.5f, 0.5f), description.pixelsPerUnit, 0, 0,
                                      Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, false, nullptr);
        }
        return true;
    }

    bool MakeMeshes(int64_t& next, std::vector<int32_t>& preloaded)
    {
        for (const MeshDescription& description : m_Description.meshes)
        {
            // The cube is the built-in one; the name refers to it.
            if (description.primitive == "cube")
            {
                // No object is made for a cube, so it uses no path id and adds nothing to the
                // preload list.
                m_Assets[description.name] = m_Store.Placeholder(kDefaultResourcesFile, kBuiltinCubeMeshID);
                continue;
            }
            ObjMeshData obj;
            if (!description.file.empty())
            {
                std::vector<uint8_t> bytes;
                const std::string file = Resolve(m_Options, description.file);
                std::string problem;
                if (!ReadFile(file, bytes))
                    return Fail(m_Error, Member(description.path, "file"), "cannot read the OBJ file " + file);
                // The file is read and parsed before the mesh asset is made, so a bad file leaves
                // no empty mesh in the shared assets.
                if (!ReadObjMesh(reinterpret_cast<const char*>(bytes.data()), bytes.size(), obj, problem))
                    return Fail(m_Error, Member(description.path, "file"), file + ": " + problem);
            }
            Mesh* mesh = static_cast<Mesh*>(MakeAsset("Mesh", description.name, next, preloaded));
            if (mesh == nullptr)
                return Fail(m_Error, description.path, "this build has no Mesh");
            bool filled;
            if (description.file.empty())
                filled = FillPrimitive(*mesh, description.primitive, description.lightmapUVs);
            else
            {
                // Positions are plain floats, three to a vertex: 72 floats make 24 vertices. The
                // casts below rely on Vector3f being three packed floats.
                const uint32_t count = uint32_t(obj.positions.size() / 3);
                // The vertices go in first, as the other channels are given for the same count.
                // Normals and UVs may be missing, but where they are present they need an entry
                // for each vertex. The lightmap channel repeats the file's UVs and is left out
                // when the file has none.
                filled = mesh->SetVertices(reinterpret_cast<const Vector3f*>(obj.positions.data()), count) &&
                         (obj.normals.empty() ||
                          mesh->SetNormals(reinterpret_cast<const Vector3f*>(obj.normals.data()), count)) &&
                         (obj.uv.empty() || mesh->SetUV(0, obj.uv.data(), 2, count)) &&
                         (obj.uv.empty() || !description.lightmapUVs || mesh->SetUV(1, obj.uv.data(), 2, count)) &&
                         mesh->SetIndicesForSubMesh(obj.indices.data(), uint32_t(obj.indices.size()), -1,
                                                    kPrimitiveTriangles, true);
            }
            if (!filled)
                return Fail(m_Error, description.path, "the mesh could not be filled");
        }
        return true;
    }

    // Sounds: each file's bytes in the shared assets' resource file, where
    // the clip's resource names them; the clip's numbers from the file.
    bool MakeSounds(int64_t& next, std::vector<int32_t>& preloaded)
    {
        for (const SoundDescription& description : m_Description.sounds)
        {
            std::vector<uint8_t> bytes;
            const std::string file = Resolve(m_Options, description.file);
            if (!ReadFile(file, bytes) || bytes.empty())
                return Fail(m_Error, Member(description.path, "file"), "cannot read the sound file " + file);
            SoundFileInfo info;
            std::string problem;
            // Channels, frequency, length and format come from the file's own header. An
            // unreadable one is refused before a clip is made.
            if (!ReadSoundFileInfo(bytes.data(), bytes.size(), info, problem))
                return Fail(m_Error, Member(description.path, "file"), file + ": " + problem);
            AudioClip* clip = static_cast<AudioClip*>(MakeAsset("AudioClip", description.name, next, preloaded));
            if (clip == nullptr)
                return Fail(m_Error, description.path, "this build has no AudioClip");
            clip->m_LoadType = description.loadType;
            clip->m_PreloadAudioData = description.preload;
            clip->m_Channels = info.channels;
            clip->m_Frequency = info.frequency;
            clip->m_BitsPerSample = info.bitsPerSample;
            clip->m_Length = info.length;
            clip->m_CompressionFormat = info.compressionFormat;
            clip->m_Resource.m_Source = CoreString(kSharedResourceFile);
            // AppendResource returns where the bytes begin in the resource file, which sounds and
            // video clips share. The clip stores that offset together with the size, and the bytes
            // go in as they are in the file.
            clip->m_Resource.m_Offset = m_Contents.AppendResource(kSharedResourceFile, bytes);
            clip->m_Resource.m_Size = bytes.size();
            // Applied last, so a description can override the numbers taken from the file. The
            // name is a field as well, which is why it is set again afterwards.
            if (!ApplyAssetFieldValues(*clip, description.values, AssetReferences(), m_Error))
                return false;
            clip->SetName(description.name.c_str());
        }
        return true;
    }

    // Movies: each file's bytes as the texture's stored movie data.
    bool MakeMovies(int64_t& next, std::vector<int32_t>& preloaded)
    {
        for (const MovieDescription& description : m_Description.movies)
        {
            std::vector<uint8_t> bytes;
            const std::string file = Resolve(m_Options, description.file);
            if (!ReadFile(file, bytes) || bytes.empty())
                return Fail(m_Error, Member(description.path, "file"), "cannot read the movie file " + file);
            MovieTexture* movie = static_cast<MovieTexture*>(MakeAsset("MovieTexture", description.name, next, preloaded));
            if (movie == nullptr)
                return Fail(m_Error, description.path, "this build has no MovieTexture");
            // The buffer need not be cleared, as the copy on the next line fills all of it.
            movie->GetMovieData().resize_uninitialized(bytes.size());
            std::memcpy(movie->GetMovieData().data(), bytes.data(), bytes.size());
            movie->SetLoop(description.loop);
            movie->SetName(description.name.c_str());
        }
        return true;
    }

    // A float curve's component class and its field: one the class stores
    // as a number or a flag.
    bool ResolveCurveField(const AnimationCurveDescription& description, ClipCurveDefinition& curve)
    {
        // Checks both halves of a float curve's target before touching the curve: a class that is
        // registered, concrete and a component, and a field of it that can be animated. The
        // curve's type and attribute are written only when both hold.
        const RuntimeTypeRecord* type = GetTypeRegistry().FindTypeByName(description.component.c_str());
        const RuntimeTypeRecord* base = GetTypeRegistry().FindTypeByName("Component");
        if (type == nullptr || type->isAbstract || base == nullptr || !type->IsDerivedFrom(*base))
            return Fail(m_Error, Member(description.jsonPath, "component"),
                        "unknown class \"" + description.component + "\" (no component class of this build)");
        // Filled with the names that can be animated, so that the message can offer them when the
        // field is not one of them.
        std::vector<std::string> fields;
        if (!FindAnimatableField(*type, description.field, fields))
            return Fail(m_Error, Member(description.jsonPath, "field"),
                        "\"" + description.field + "\" is no number or flag of " + description.component +
                            " (its animatable fields: " + JoinNames(fields) + ")");
        curve.type = type;
        curve.attribute = description.field;
        return true;
    }

    bool MakeAnimations(int64_t& next, std::vector<int32_t>& preloaded)
    {
        for (const AnimationDescription& description : m_Description.animations)
        {
            ClipDefinition definition;
            definition.name = description.name;
            definition.frameRate = description.frameRate;
            definition.loop = description.loop;
            definition.legacy = description.legacy;
            for (const AnimationCurveDescription& curveDescription : description.curves)
            {
                // The reference points into the vector and holds only until the next emplace_back,
                // so this curve is finished before another one is added.
                ClipCurveDefinition& curve = definition.curves.emplace_back();
                curve.kind = curveDescription.kind;
                curve.path = curveDescription.path;
                curve.keys = curveDescription.keys;
                // Only float curves name a component and a field; the other kinds are described by
                // their path and keys alone.
                if (curve.kind == ClipCurveKind::kFloat && !ResolveCurveField(curveDescription, curve))
                    return false;
            }
            AnimationClip* clip =
                static_cast<AnimationClip*>(MakeAsset("AnimationClip", description.name, next, preloaded));
            if (clip == nullptr)
                return Fail(m_Error, description.path, "this build has no AnimationClip");
            std::string problem;
            if (!FillAnimationClip(*clip, definition, problem))
                return Fail(m_Error, Member(description.path, "curves"), problem);
            // Entered once the clip is filled. MakeControllers takes the loop flag from here, and
            // also uses the entry as proof that a name is one of the description's animations.
            m_ClipLoops[description.name] = description.loop;
        }
        return true;
    }

    bool MakeControllers(int64_t& next, std::vector<int32_t>& preloaded)
    {
        for (const ControllerDescription& description : m_Description.controllers)
        {
            // clips and loops run parallel to the description's clip list, and the states' motions
            // index into that same list. No entry may be skipped, so a clip that does not fit ends
            // the build.
            dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
            std::vector<bool> loops;
            for (size_t i = 0; i < description.clips.size(); ++i)
            {
                AnimationClip* clip = dynamic_cast<AnimationClip*>(InstanceIDToObject(Asset(description.clips[i])));
                if (clip == nullptr || m_ClipLoops.count(description.clips[i]) == 0)
                    return Fail(m_Error, description.clipPaths[i],
                                "no animation named \"" + description.clips[i] +
                                    "\" (a controller plays the "
                                    "description's animations)");
                if (clip->IsLegacy())
                    return Fail(m_Error, description.clipPaths[i],
                                "the animation \"" + description.clips[i] + "\" is legacy: an Animator cannot play it");
                clips.push_back(PPtr<AnimationClip>(clip));
                loops.push_back(m_ClipLoops[description.clips[i]]);
            }
            // A state loops as its clip does (a blend tree as its first
            // child's).
            ControllerDefinition definition = description.definition;
            // Works on a copy, because the description is const and the loop flags are filled in
            // here.
            for (LayerDefinition& layer : definition.layers)
                for (StateDefinition& state : layer.states)
                {
                    // A negative clip marks a blend tree, which needs at least one child. With
                    // clip -1 and childClips {2, 0} the state takes loops[2].
                    const int32_t clip =
                        state.motion.clip >= 0 ? state.motion.clip : int32_t(state.motion.childClips.front());
                    state.loop = loops[size_t(clip)];
                }
            AnimatorController* controller =
                static_cast<AnimatorController*>(MakeAsset("AnimatorController", description.name, next, preloaded));
            if (controller == nullptr)
                return Fail(m_Error, description.path, "this build has no AnimatorController");
            std::string problem;
            if (!FillAnimatorController(*controller, definition, clips, problem))
                return Fail(m_Error, description.path, problem);
            controller->SetName(description.name.c_str());
        }
        return true;
    }

    // A game's own shaders: its GLSL stages compiled for Vulkan and baked
    // with the built-in shaders' platforms. They take consecutive path ids
    // in the list's order, so a shader names the others it depends on by
    // theirs.
    bool MakeShaders(int64_t& next, std::vector<int32_t>& preloaded)
    {
        // Shader i of the list gets the id first + i, since each pass of the loop makes exactly
        // one asset. This gives a dependency its id before the shader it names exists: with first
        // = 7, the third shader is 9.
        const int64_t first = next;
        for (const ShaderDescription& description : m_Description.shaders)
        {
            std::vector<GameShaderDependency> dependencies;
            for (const auto& [role, name] : description.dependencies)
            {
                // Searches the description rather than m_GameShaders, because a shader may depend
                // on one further down the list that has not been made yet.
                auto named = std::find_if(m_Description.shaders.begin(), m_Description.shaders.end(),
                                          [&](const ShaderDescription& other) { return other.name == name; });
                if (named == m_Description.shaders.end())
                    return Fail(m_Error, Member(Member(description.path, "dependencies"), role.c_str()),
                                "names no shader of the game: \"" + name + "\"");
                dependencies.push_back({role, name, first + (named - m_Description.shaders.begin())});
            }
            std::vector<uint32_t> stages[2];
            std::string texts[2];
            for (int stage = 0; stage < 2; ++stage)
            {
                const std::string& given = stage == 0 ? description.vertex : description.fragment;
                const char* key = stage == 0 ? "vertex" : "fragment";
                if (given.empty())
                {
                    stages[stage] = BuiltinVertexModule();
                    continue;
                }
                const std::string file = Resolve(m_Options, given);
                std::vector<uint8_t> source;
                if (!ReadFile(file, source))
                    return Fail(m_Error, Member(description.path, key), "cannot read the GLSL file " + file);
                // The source is read as text in addition to being compiled: the compiler gets the
                // file's path, while SetGameShaderGLSL below takes the text itself.
                texts[stage].assign(source.begin(), source.end());
                std::string output;
                if (!CompileGlsl(file, stages[stage], output))
                {
                    // Trailing line breaks are cut so that the message ends with the compiler's
                    // last words. The cast matters because isspace is undefined for negative char
                    // values.
                    while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back())))
                        output.pop_back();
                    return Fail(m_Error, Member(description.path, key), "the GLSL does not compile:\n" + output);
                }
            }
            SetGameShaderGLSL(description.name, texts[0], texts[1]);
            std::string problem;
            // Both modules are moved out and are not used again in this pass. An empty result is
            // the sign of failure, with the reason in `problem`.
            std::vector<uint8_t> bytes = BakeGameShader(description.name, description.uv, description.properties,
                                                        dependencies, std::move(stages[0]), std::move(stages[1]),
                                                        problem, description.channels, description.twoSided);
            if (bytes.empty())
                return Fail(m_Error, description.path, problem);
            Shader* shader = static_cast<Shader*>(MakeAsset("Shader", description.name, next, preloaded));
            if (shader == nullptr)
                return Fail(m_Error, description.path, "this build has no Shader");
            // MakeAsset has just appended this shader, so back() is its entry, and the baked bytes
            // are attached there directly. The assert checks that it received the id its
            // dependents were told. Counting by the map's size works only while shader names are
            // distinct, since a repeated name would not make the map grow.
            ORVEX_ASSERT(m_Shared->objects.back().pathID == first + int64_t(m_GameShaders.size()));
            m_Shared->objects.back().bytes = std::move(bytes);
            m_GameShaders[description.name] = shader;
            // Found by name as the built-in ones are (terrain details look
            // their shaders up so).
            if (m_Mapper != nullptr)
                m_Mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(description.name.c_str()));
        }
        return true;
    }

    // A game's own compute shaders: each kernel's GLSL, read from its file,
    // behind the version line of OpenGL core 4.3 and of OpenGL ES 3.1, one
    // variant each. The devices read the kernels' resources from the
    // linked programs, so the variants carry the kernels' names and text
    // alone.
    bool MakeComputeShaders(int64_t& next, std::vector<int32_t>& preloaded)
    {
        struct Target
        {
            int32_t renderer;
            int32_t level;
            const char* header;
        };
        // GLSL wants the version line before any other code, so it is put in front of the kernel's
        // text below. A kernel's file therefore carries no version line of its own, and its code
        // has to compile for both targets.
        static const Target kTargets[] = {{kGfxRendererOpenGLCore, 10, "#version 430\n"},
                                          {kGfxRendererOpenGLES3x, 3, "#version 310 es\n"}};
        for (const ComputeShaderDescription& description : m_Description.computeShaders)
        {
            std::vector<std::string> texts;
            for (const auto& [kernel, given] : description.kernels)
            {
                const std::string file = Resolve(m_Options, given);
                std::vector<uint8_t> source;
                if (!ReadFile(file, source))
                    return Fail(m_Error, Member(Member(description.path, "kernels"), kernel.c_str()),
                                "cannot read the GLSL file " + file);
                // A zero byte is taken as the sign of a file that is not text.
                if (source.empty() || std::find(source.begin(), source.end(), uint8_t(0)) != source.end())
                    return Fail(m_Error, Member(Member(description.path, "kernels"), kernel.c_str()),
                                "the GLSL file " + file + " is empty or not text");
                texts.emplace_back(source.begin(), source.end());
            }
            ComputeShader* shader =
                static_cast<ComputeShader*>(MakeAsset("ComputeShader", description.name, next, preloaded));
            if (shader == nullptr)
                return Fail(m_Error, description.path, "this build has no ComputeShader");
            for (const Target& target : kTargets)
            {
                // A shader with three kernels ends up with two variants of three kernels each. The
                // kernels keep the description's order in both, and texts[k] belongs to
                // description.kernels[k].
                ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
                variant.targetRenderer = target.renderer;
                variant.targetLevel = target.level;
                for (size_t k = 0; k < texts.size(); ++k)
                {
                    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
                    kernel.name = GetPropertyNameId(description.kernels[k].first.c_str());
                    for (const std::string& part : {std::string(target.header), texts[k]})
                        for (const char c : part)
                            kernel.code.push_back(static_cast<uint8_t>(c));
                }
            }
        }
        return true;
    }

    // Assets of any registered class, at their class's defaults with the
    // description's field values over them. All of them are made first, so
    // a reference names an asset made before or any asset of this list
    // (a mixer and its groups name each other).
    bool MakeObjectAssets(int64_t& next, std::vector<int32_t>& preloaded)
    {
        // Runs in two passes: make each object, then fill them. A class has to be registered,
        // concrete and derived from NamedObject, because MakeAsset gives the object a name and a
        // place among the assets.
        const RuntimeTypeRecord* base = GetTypeRegistry().FindTypeByName("NamedObject");
        std::vector<Object*> made;
        for (const ObjectAssetDescription& description : m_Description.objects)
        {
            const RuntimeTypeRecord* type = GetTypeRegistry().FindTypeByName(description.className.c_str());
            if (type == nullptr || type->isAbstract || base == nullptr || !type->IsDerivedFrom(*base))
                return Fail(m_Error, Member(description.path, "class"),
                            "unknown class \"" + description.className + "\" (no asset class of this build)");
            Object* object = MakeAsset(description.className.c_str(), description.name, next, preloaded);
            if (object == nullptr)
                return Fail(m_Error, description.path, "this build cannot make a " + description.className);
            made.push_back(object);
        }
        const ReferenceResolver resolve = AssetReferences();
        // made[i] belongs to description i: the first pass either added one object for a
        // description or left the function.
        for (size_t i = 0; i < made.size(); ++i)
        {
            const ObjectAssetDescription& description = m_Description.objects[i];
            if (!ApplyAssetFieldValues(*made[i], description.values, resolve, m_Error))
                return false;
            // Placed after the field values, so the range of the appended file replaces any the
            // description's fields gave.
            if (!description.file.empty() && !PlaceMediaFile(description, *made[i]))
                return false;
            // The name is a field too: the description's holds.
            made[i]->SetName(description.name.c_str());
        }
        return true;
    }

    // A video clip's file: its bytes in the shared assets' resource file,
    // the clip's resource range naming them.
    bool PlaceMediaFile(const ObjectAssetDescription& description, Object& object)
    {
        // Called only for a description that gives a file, so an object of another class is an
        // error here and not a case to skip.
        VideoClip* clip = dynamic_cast<VideoClip*>(&object);
        if (clip == nullptr)
            return Fail(m_Error, Member(description.path, "file"), "only a VideoClip takes a file");
        std::vector<uint8_t> bytes;
        const std::string file = Resolve(m_Options, description.file);
        if (!ReadFile(file, bytes) || bytes.empty())
            return Fail(m_Error, Member(description.path, "file"), "cannot read the video file " + file);
        // The same resource file holds the sounds, so the clip needs the returned offset as well
        // as its own size.
        clip->m_ExternalResources.m_Source = CoreString(kSharedResourceFile);
        clip->m_ExternalResources.m_Offset = m_Contents.AppendResource(kSharedResourceFile, bytes);
        clip->m_ExternalResources.m_Size = bytes.size();
        return true;
    }

    bool MakeMaterials(int64_t& next, std::vector<int32_t>& preloaded)
    {
        const std::vector<BuiltinShaderEntry> shaders = BuiltinMaterialShaders();
        for (const MaterialDescription& description : m_Description.materials)
        {
            // A shader of the game comes before a built-in one with the same name: the loop below
            // takes a built-in shader only while none has been found.
            auto game = m_GameShaders.find(description.shader);
            Shader* shader = game != m_GameShaders.end() ? game->second : nullptr;
            std::string known;
            for (const BuiltinShaderEntry& entry : shaders)
            {
                // The loop goes through the whole list even after a match, because it also gathers
                // the names for the error message.
                known += std::string(known.empty() ? "" : ", ") + "\"" + entry.name + "\"";
                if (shader == nullptr && description.shader == entry.name)
                    shader = dynamic_cast<Shader*>(
                        InstanceIDToObject(m_Store.Placeholder(kExtraResourcesFile, entry.pathID)));
            }
            if (shader == nullptr)
                return Fail(m_Error, Member(description.path, "shader"),
                            "no shader named \"" + description.shader +
                                "\" (neither the game's own nor a built-in one: " + known + ")");
            Material* material = static_cast<Material*>(MakeAsset("Material", description.name, next, preloaded));
            if (material == nullptr)
                return Fail(m_Error, description.path, "this build has no Material");
            material->SetShader(shader);
            OrvexPropertySheet& properties = material->GetSavedProperties();
            // Writing by name id adds the entry or replaces the one already there; whether the
            // shader has a property of that name is not checked.
            for (const auto& [name, color] : description.colors)
                properties.m_Colors[GetPropertyNameId(name.c_str())] =
                    ColorRGBAf(color[0], color[1], color[2], color[3]);
            for (const auto& [name, value] : description.floats)
                properties.m_Floats[GetPropertyNameId(name.c_str())] = value;
            for (const auto& [name, texture] : description.textures)
            {
                Object* found = InstanceIDToObject(Asset(texture));
                // Any texture class will do, a movie texture as well as an image. The cast also
                // gives null when the object was not found.
                if (dynamic_cast<Texture*>(found) == nullptr)
                    return Fail(m_Error, Member(Member(description.path, "textures"), name.c_str()),
                                "no texture named \"" + texture + "\"");
                properties.m_TexEnvs[GetPropertyNameId(name.c_str())].texture =
                    PPtr<Texture>(static_cast<Texture*>(found));
            }
            for (const std::string& keyword : description.keywords)
                material->EnableKeyword(keyword.c_str());
            // A negative value means the description gives no flags, and the material keeps those
            // it came with.
            if (description.lightmapFlags >= 0)
                material->SetGlobalIlluminationFlags(uint32_t(description.lightmapFlags));
        }
        return true;
    }

    // References of an asset's fields name other assets.
    ReferenceResolver AssetReferences() const
    {
        // Looks names up when it is called, not when it is made, so it also finds assets added in
        // between. It captures this and can be used only while the Builder exists. The reference's
        // type is not compared with the asset found.
        return [this](const std::string& name, const std::string&, int32_t& id, std::string& problem)
        {
            id = Asset(name);
            if (id == 0)
                problem = "no asset named \"" + name + "\"";
            return id != 0;
        };
    }

    // Returns 0 for a name that is not in the map, which callers treat as "no such asset".
    int32_t Asset(const std::string& name) const
    {
        auto found = m_Assets.find(name);
        return found == m_Assets.end() ? 0 : found->second;
    }

    // Tries the text as a number, then as a built-in name, then as one of the TagManager's names.
    // No text means layer 0. Because the number comes first, a custom layer named "7" cannot be
    // reached by that name.
    bool Layer(const ObjectDescription& object, uint32_t& layer)
    {
        layer = 0;
        if (object.layer.empty())
            return true;
        char* end = nullptr;
        const long number = std::strtol(object.layer.c_str(), &end, 10);
        // The text counts as a number only if strtol used all of it: "5" is layer 5, while "2D"
        // stops at the D and is looked up as a name. "40" is a number but out of range, so it is
        // also tried as a name.
        if (*end == '\0' && number >= 0 && number < 32)
        {
            layer = uint32_t(number);
            return true;
        }
        for (const auto& [name, value] : kBuiltinLayers)
            if (object.layer == name)
            {
                layer = uint32_t(value);
                return true;
            }
        const std::vector<std::string> custom = ManagerList(m_Description, "TagManager", "layers");
        // The position in the list is the layer number, and only 32 layers exist. Empty entries
        // are unnamed layers that merely keep the positions right.
        for (size_t i = 0; i < custom.size() && i < 32; ++i)
            if (!custom[i].empty() && custom[i] == object.layer)
            {
                layer = uint32_t(i);
                return true;
            }
        return Fail(m_Error, Member(object.path, "layer"),
                    "no layer \"" + object.layer +
                        "\" (a number below 32, a built-in layer or one of the "
                        "TagManager's layers)");
    }

    // Looks for a built-in tag first, then in the TagManager's list. An object without a tag gets
    // 0, which is "Untagged".
    bool Tag(const ObjectDescription& object, uint16_t& tag)
    {
        tag = 0;
        if (object.tag.empty())
            return true;
        for (const auto& [name, value] : kBuiltinTags)
            if (object.tag == name)
            {
                tag = uint16_t(value);
                return true;
            }
        const std::vector<std::string> custom = ManagerList(m_Description, "TagManager", "tags");
        for (size_t i = 0; i < custom.size(); ++i)
            if (custom[i] == object.tag)
            {
                // The second custom tag of the list is stored as 20001. The sum has to fit 16
                // bits, so the index can go up to 45535.
                tag = uint16_t(kFirstCustomTag + int32_t(i));
                return true;
            }
        return Fail(m_Error, Member(object.path, "tag"),
                    "no tag \"" + object.tag + "\" (a built-in tag or one of the TagManager's tags)");
    }

    // Ties a made game object to its description for the later passes. components[0] is the
    // Transform, which FillObjects relies on when it links parents. The description pointers are
    // not owned, so what they point to has to stay alive while the list is in use.
    struct MadeObject
    {
        const ObjectDescription* description;
        GameObject* gameObject;
        std::vector<std::pair<const ComponentDescription*, Object*>> components;
    };

    // The prefabs as game objects of the global assets, named as assets
    // are, and the network manager's map of those with a GUID.
    bool MakePrefabs()
    {
        std::vector<MadeObject> made;
        // Starts at 1048576, well above the script ids in the same file, and counts on through
        // roots and children.
        int64_t next = kFirstPrefabPathID;
        // A prefab's references may name the shared and built-in assets.
        std::vector<std::string>& externals = m_Built.globalAssets->externals;
        // New names go at the end and only when they are not listed yet, so entries already there
        // keep their positions.
        if (!m_Description.prefabs.empty())
            for (const std::string& file : {SharedAssetsFileName(0), std::string(kDefaultResourcesFile),
                                            std::string(kExtraResourcesFile)})
                if (std::find(externals.begin(), externals.end(), file) == externals.end())
                    externals.push_back(file);
        // The roots first, in order, then every prefab's children.
        for (const PrefabDescription& prefab : m_Description.prefabs)
            if (!MakeGameObject(prefab.object, *m_Built.globalAssets, next, made))
                return false;
        // The children wait until the roots of all prefabs are made, so that made[i] is the root
        // of prefab i; the loop at the end depends on it.
        for (const PrefabDescription& prefab : m_Description.prefabs)
            for (const ObjectDescription& child : prefab.children)
                if (!MakeGameObject(child, *m_Built.globalAssets, next, made))
                    return false;
        const ReferenceResolver resolve =
            [&](const std::string& name, const std::string& typeName, int32_t& id, std::string& problem)
        { return ResolveReference(made, name, typeName, id, problem); };
        if (!FillObjects(made, resolve))
            return false;
        // Root names enter the asset map only after the field values are set. References between
        // prefabs are found through `made` instead; the map is what lets the scenes refer to them.
        for (size_t i = 0; i < m_Description.prefabs.size(); ++i)
        {
            const PrefabDescription& prefab = m_Description.prefabs[i];
            m_Assets[prefab.object.name] = made[i].gameObject->GetInstanceID();
            if (prefab.guid.empty())
                continue;
            if (m_Network == nullptr)
                return Fail(m_Error, Member(prefab.object.path, "guid"), "this build has no NetworkManager");
            m_Network->AddPrefab(ParseGUID(prefab.guid), PPtr<GameObject>(made[i].gameObject));
        }
        return true;
    }

    bool MakeScenes()
    {
        for (size_t index = 0; index < m_Description.scenes.size(); ++index)
        {
            const SceneEntry& scene = m_Description.scenes[index];
            if (index > 0)
            {
                // Each scene has its shared assets file: its preload list.
                DataFile& shared = m_Contents.AddFile(SharedAssetsFileName(index), SharedAssetsFileName(index));
                // A later scene's shared file holds just a preload list. The assets it names are
                // in the first shared file and the built-in ones, which is why those are listed
                // here.
                shared.externals = {SharedAssetsFileName(0), kExtraResourcesFile, kDefaultResourcesFile};
                if (PreloadData* preload =
                        static_cast<PreloadData*>(m_Contents.Make("PreloadData", shared, 1, "asset class")))
                    preload->SetAssetInstanceIDs(m_Preloaded.data(), uint32_t(m_Preloaded.size()));
            }
            DataFile& level = m_Contents.AddFile(SceneFileName(index), SceneFileName(index));
            level.externals = {SharedAssetsFileName(index), kGlobalAssetsFile, kDefaultResourcesFile,
                               kExtraResourcesFile};
            // For the first scene this file is already the first entry of the list; later scenes
            // have to name it as well, because the game's assets are in there.
            if (index > 0)
                level.externals.push_back(SharedAssetsFileName(0));
            if (!MakeScene(scene, level))
                return false;
        }
        return true;
    }

    bool MakeScene(const SceneEntry& scene, DataFile& level)
    {
        // The scene's managers, game objects and components share one run of ids starting at 1.
        int64_t next = 1;
        std::map<std::string, Object*> managers;
        // Continues in the slot table where the global managers stop. Here the id advances only
        // for a manager that was made, so unlike in the global file a class missing from this
        // build leaves no gap.
        for (int32_t slot = kGlobalManagerCount; slot < kManagerSlotCount; ++slot)
            if (Object* manager = m_Contents.Make(GetManagerSlotClassName(slot), level, next, "scene manager"))
            {
                managers[GetManagerSlotClassName(slot)] = manager;
                ++next;
            }
        // Checked before any object is made, so the lookup by class name below finds an entry for
        // each description.
        for (const ManagerDescription& description : scene.managers)
            if (managers.count(description.className) == 0)
                return Fail(m_Error, description.path,
                            "no scene manager of class \"" + description.className + "\" in this build");
        std::vector<MadeObject> made;
        for (const ObjectDescription& object : scene.objects)
            if (!MakeGameObject(object, level, next, made))
                return false;
        // The field values once every object exists: they may refer to any.
        const ReferenceResolver resolve =
            [&](const std::string& name, const std::string& typeName, int32_t& id, std::string& problem)
        { return ResolveReference(made, name, typeName, id, problem); };
        for (const ManagerDescription& description : scene.managers)
            if (!ApplyFieldValues(*managers[description.className], description.values, resolve, m_Error))
                return false;
        return FillObjects(made, resolve);
    }

    // A game object of the description with its components, the transform
    // first, placed in `file` from path id `next` on.
    bool MakeGameObject(const ObjectDescription& object, DataFile& file, int64_t& next, std::vector<MadeObject>& made)
    {
        GameObject* gameObject = static_cast<GameObject*>(m_Contents.Make("GameObject", file, next++, "class"));
        uint16_t tag;
        uint32_t layer;
        if (gameObject == nullptr || !Tag(object, tag) || !Layer(object, layer))
            return gameObject != nullptr || Fail(m_Error, object.path, "this build has no GameObject");
        gameObject->SetName(object.name.c_str());
        gameObject->SetTag(tag);
        gameObject->SetLayer(layer);
        // Only the stored flag is set; the player activates the objects
        // when the scene loads, and nothing is awoken here.
        gameObject->SetActiveFlagRecursively(object.active);
        // The reference points into `made`, so it is valid only until the next object is added
        // there. AddComponent extends this entry's own component list and leaves `made` alone.
        MadeObject& entry = made.emplace_back(MadeObject{&object, gameObject, {}});
        // The transform comes first, whether the description names it or not.
        const ComponentDescription* transform = nullptr;
        for (const ComponentDescription& component : object.components)
            if (component.className == "Transform")
            {
                if (transform != nullptr)
                    return Fail(m_Error, Member(component.path, "class"), "a second Transform");
                transform = &component;
            }
        // Static because the made object keeps the address of its component description after this
        // function returns. The class name has to be there, since AddComponent and the
        // "Object/Class" references read it.
        static const ComponentDescription kNoFields = {"Transform", "", {}, ""};
        if (!AddComponent(entry, transform != nullptr ? *transform : kNoFields, file, next))
            return false;
        // Compared by address, which skips exactly the Transform that was added above.
        for (const ComponentDescription& component : object.components)
            if (&component != transform && !AddComponent(entry, component, file, next))
                return false;
        return true;
    }

    // The made objects' field values, then their parents.
    bool FillObjects(const std::vector<MadeObject>& made, const ReferenceResolver& resolve)
    {
        // Two passes over the made objects: first the fields of each component, then the links
        // between transforms. The caller has made all the objects before this, so that the
        // resolver can find any of them.
        for (const MadeObject& object : made)
            for (const auto& [description, component] : object.components)
            {
                const bool scriptFields = component->GetType() == GetTypeRegistry().FindTypeByName("MonoBehaviour");
                // Without the runtime (no "Managed/") a behaviour carries no
                // script fields, and with another script class than the
                // description's its fields stay at their defaults.
                const bool otherScript =
                    !m_Options.scriptOverride.empty() && m_Options.scriptOverride != description->script;
                if (scriptFields && (otherScript || !IsScriptingRunning()))
                    continue;
                if (!ApplyFieldValues(*component, description->values, resolve, m_Error))
                    return false;
                // A transform's pose lives in its hierarchy once it has one:
                // the stored fields just read go there.
                if (Transform* transform = dynamic_cast<Transform*>(component))
                {
                    // The three stored values are read before the first is set, so that no setter
                    // can change one that is still to be read.
                    const Vector3f position = transform->GetSerializedLocalPosition();
                    const Quaternionf rotation = transform->GetSerializedLocalRotation();
                    const Vector3f scale = transform->GetSerializedLocalScale();
                    transform->SetLocalPosition(position);
                    transform->SetLocalRotation(rotation);
                    transform->SetLocalScale(scale);
                }
            }
        for (const MadeObject& object : made)
        {
            // An object without a parent name stays at the top level.
            if (object.description->parent.empty())
                continue;
            // The transform is each object's first component.
            Transform* child = static_cast<Transform*>(object.components[0].second);
            // The parent is searched by name among the objects made together with this one. The
            // loop goes on after a match, so a parent's name has to be unique there.
            for (const MadeObject& other : made)
                if (other.description->name == object.description->parent)
                {
                    Transform* father = static_cast<Transform*>(other.components[0].second);
                    // A link has two sides, the child's parent and the parent's list of children,
                    // and both are set here by hand. The children end up in the order in which the
                    // description lists them.
                    child->SetParentInternal(father);
                    father->GetChildrenInternal().push_back(child);
                }
        }
        return true;
    }

    bool AddComponent(MadeObject& object, const ComponentDescription& component, DataFile& level, int64_t& next)
    {
        // An unknown, abstract or non-component class is refused before anything is made; this
        // check is also what justifies the cast to Component below.
        const RuntimeTypeRecord* type = GetTypeRegistry().FindTypeByName(component.className.c_str());
        const RuntimeTypeRecord* base = GetTypeRegistry().FindTypeByName("Component");
        if (type == nullptr || type->isAbstract || base == nullptr || !type->IsDerivedFrom(*base))
            return Fail(m_Error, Member(component.path, "class"),
                        "unknown class \"" + component.className + "\" (no component class of this build)");
        Object* made = m_Contents.Make(component.className.c_str(), level, next++, "component class");
        object.gameObject->AddComponentInternal(static_cast<Component*>(made));
        // Keeps the address of the description, so `component` must refer to the description's own
        // storage or to a static. The order of these entries is what makes the Transform
        // components[0].
        object.components.emplace_back(&component, made);
        // A sprite renderer takes the sprites' default material as one a
        // script adds does, from the graphics settings; the description's
        // materials come over it.
        if (SpriteRenderer* sprite = dynamic_cast<SpriteRenderer*>(made))
        {
            // ResetFromContext reads the graphics settings from the manager table, so this game's
            // settings are put there for the call and the previous manager is restored right after
            // it.
            Object* previous = GetManagerFromTable(kGraphicsSettingsSlot);
            SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
            sprite->ResetFromContext();
            SetManagerInContext(kGraphicsSettingsSlot, previous);
        }
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(made);
        if (behaviour == nullptr)
            return true;
        const std::string name = m_Options.scriptOverride.empty() ? component.script : m_Options.scriptOverride;
        // The script has to be known before FillObjects runs, because the fields a description may
        // set on a behaviour come from its script.
        behaviour->SetScript(m_Scripts[name]);
        // The script's instance holds its fields, at the script's defaults.
        if (IsScriptingRunning() && Scripting::ScriptingWrapperFor(behaviour) == nullptr)
            return Fail(m_Error, Member(component.path, "script"),
                        "the behaviour of \"" + name + "\" has no script instance");
        return true;
    }

    // Searches in a fixed order: the "Object#Class" form, the made objects, the assets, the
    // scripts, and last the "Object/Class" form. The first object that fits the reference's type
    // wins; `id` is written only on success, and `problem` explains a failure.
    bool ResolveReference(const std::vector<MadeObject>& made, const std::string& name, const std::string& typeName,
                          int32_t& id, std::string& problem)
    {
        // "PPtr<Class>"; a script's own references name the managed class,
        // "PPtr<$GameObject>" or "PPtr<$SomeScript>" (a behaviour).
        std::string className = typeName.substr(5, typeName.size() - 6);
        // The substr above cuts "PPtr<" and ">" off: "PPtr<Material>" has 14 characters, so 8
        // remain from position 5. For "PPtr<$SomeScript>" the "$" goes too, and as no registered
        // class has that name, the reference accepts any MonoBehaviour.
        if (!className.empty() && className[0] == '$')
        {
            className.erase(0, 1);
            if (GetTypeRegistry().FindTypeByName(className.c_str()) == nullptr)
                className = "MonoBehaviour";
        }
        // Null when this build has no such class; any object that exists then fits.
        const RuntimeTypeRecord* wanted = GetTypeRegistry().FindTypeByName(className.c_str());
        auto fits = [&](Object* object)
        { return object != nullptr && (wanted == nullptr || object->GetType()->IsDerivedFrom(*wanted)); };
        // "<game object>#<Class>": that object's component of the class, for
        // a reference of a wider type (an object reference would otherwise
        // take the game object itself).
        const size_t mark = name.rfind('#');
        // "Lamp#Light" is split only if Light is a registered class that the reference accepts.
        // For a PPtr<Material> the text stays one whole name, so names that merely contain a "#"
        // can still be found below.
        const RuntimeTypeRecord* component =
            mark != std::string::npos ? GetTypeRegistry().FindTypeByName(name.substr(mark + 1).c_str()) : nullptr;
        if (component != nullptr && (wanted == nullptr || component->IsDerivedFrom(*wanted)))
        {
            const std::string owner = name.substr(0, mark);
            for (const MadeObject& object : made)
                if (object.description->name == owner)
                    for (const auto& [description, candidate] : object.components)
                        if (candidate != nullptr && candidate->GetType()->IsDerivedFrom(*component))
                        {
                            id = candidate->GetInstanceID();
                            return true;
                        }
            // Once the text has been read as this form, the other forms are not tried.
            problem = "no game object \"" + owner + "\" with a " + component->className;
            return false;
        }
        for (const MadeObject& object : made)
        {
            if (object.description->name != name)
                continue;
            // The game object itself is tried before its components: for a PPtr<GameObject> "Lamp"
            // means the object, for a PPtr<Transform> its Transform. If nothing fits, the search
            // goes on to further objects of that name.
            if (fits(object.gameObject))
            {
                id = object.gameObject->GetInstanceID();
                return true;
            }
            for (const auto& [description, component] : object.components)
                if (fits(component))
                {
                    id = component->GetInstanceID();
                    return true;
                }
            // An asset of the same name may fit.
            problem = "the game object \"" + name + "\" has no " + className;
        }
        // Id 0 means there is no asset of this name and skips the block. A found asset of the
        // wrong class ends the search, so scripts and the "/" form are not tried after it.
        if (int32_t asset = Asset(name))
        {
            Object* object = InstanceIDToObject(asset);
            // Built-in objects of files not made here are taken on trust.
            if (object == nullptr || fits(object))
            {
                id = asset;
                return true;
            }
            // A message left by a game object of the same name is kept, as that is the more likely
            // target.
            if (problem.empty())
                problem = "the asset \"" + name + "\" is a " + object->GetType()->className + ", not a " + className;
            return false;
        }
        // Lets a reference name a script itself, by the same full name the behaviours use.
        auto found = m_Scripts.find(name);
        if (found != m_Scripts.end() && fits(found->second))
        {
            id = found->second->GetInstanceID();
            return true;
        }
        // "Object/Class": the component of that class or script class on a
        // made object (a game object's name alone gives its first fitting
        // component, its Transform for a Component).
        const size_t slash = name.rfind('/');
        // Both parts must be non-empty, so "Lamp/" and "/Light" are not split. The last slash
        // counts: "A/B/C" means the object "A/B" and the class "C".
        if (slash != std::string::npos && slash > 0 && slash + 1 < name.size())
        {
            const std::string owner = name.substr(0, slash);
            const std::string kind = name.substr(slash + 1);
            for (const MadeObject& object : made)
            {
                if (object.description->name != owner)
                    continue;
                // The text has to equal the described class or script name exactly, while the "#"
                // form also accepts derived classes. Only the first object with the owner's name
                // is looked at.
                for (const auto& [description, component] : object.components)
                    if ((description->className == kind || description->script == kind) && fits(component))
                    {
                        id = component->GetInstanceID();
                        return true;
                    }
                problem = "the game object \"" + owner + "\" has no " + kind + " that is a " + className;
                return false;
            }
        }
        if (problem.empty())
            problem = "no game object of the scene nor asset named \"" + name + "\"";
        return false;
    }

    // These belong to the caller of BuildGame; what the build produces goes into the contents and
    // the BuiltGame, and outlives the Builder.
    const GameDescription& m_Description;
    const GameBuildOptions& m_Options;
    DataFolderContents& m_Contents;
    BuiltGame& m_Built;
    DescriptionError& m_Error;
    DataStore& m_Store;
    // Set at the start of MakeAssets; MakeAsset may not be called before that.
    DataFile* m_Shared = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    NetworkManager* m_Network = nullptr;
    // The built-in material's instance id, the first entry of the preload list.
    int32_t m_DefaultMaterial = 0;
    // Whether each of the description's animations loops, by name.
    std::map<std::string, bool> m_ClipLoops;
    // Instance ids by name, for the description's assets, the two built-in ones entered by
    // MakeManagers and the prefabs' roots. They share one set of names, so a later entry replaces
    // an earlier one of the same name.
    std::map<std::string, int32_t> m_Assets;
    // By full class name, or by the override's name alone when one is set.
    std::map<std::string, MonoScript*> m_Scripts;
    std::map<std::string, Shader*> m_GameShaders;
    // The first shared file's preload list, repeated for the scenes after the first.
    std::vector<int32_t> m_Preloaded;
};
} // namespace

namespace
{
// The occlusion data of a description, kept as given: an occlusion culling
// data asset writes back the bytes it was handed, in the byte order and
// version they came in, whatever the player will make of them (the player
// is the one that loads and checks them).
class KeptOcclusionBytes : public OcclusionModuleInterface
{
public:
    // The handle is the copy itself (the asset writes back from it), its
    // length in the 16 bytes before it.
    OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size) override
    {
        // For 100 bytes this allocates 116: the length in the first 4, 12 unused, then the data
        // from byte 16 on, which is the address handed out. Copying frees the caller to drop its
        // buffer.
        uint8_t* copy = new uint8_t[size_t(size) + kLengthBytes];
        std::memcpy(copy, &size, sizeof(size));
        std::memcpy(copy + kLengthBytes, bytes, size_t(size));
        return reinterpret_cast<OcclusionDataHeader*>(copy + kLengthBytes);
    }
    void FreeOcclusionData(OcclusionDataHeader* data) override
    {
        // Steps back to the address that new returned, the only one delete[] accepts. This holds
        // only for handles that came from LoadOcclusionData above.
        if (data != nullptr)
            delete[](reinterpret_cast<uint8_t*>(data) - kLengthBytes);
    }
    // Reads the length back from in front of the data; a null handle has size 0.
    int32_t GetOcclusionDataSize(const OcclusionDataHeader* data) override
    {
        int32_t size = 0;
        if (data != nullptr)
            std::memcpy(&size, reinterpret_cast<const uint8_t*>(data) - kLengthBytes, sizeof(size));
        return size;
    }
    // Nothing is rendered while building, so no casters are reported.
    int32_t CullShadowCasters(const OcclusionShadowCasterJob&, const OcclusionIndexRange&, int32_t) override
    {
        return 0;
    }

private:
    // Shared by the three methods above, which must agree on it. It has to hold an int32_t, and as
    // a multiple of 16 it leaves the data aligned as well as the allocation itself, up to 16
    // bytes.
    static constexpr size_t kLengthBytes = 16;
};
} // namespace

bool BuildGame(const GameDescription& description, const GameBuildOptions& options, DataFolderContents& contents,
               BuiltGame& built, DescriptionError& error)
{
    // For the rest of the tool's run: the data folder is written later.
    static KeptOcclusionBytes s_KeptOcclusionBytes;
    // Installed before the Builder runs, since occlusion data may be read while field values are
    // applied. The interface keeps this pointer after the function returns, hence the static
    // object.
    SetOcclusionModuleInterface(&s_KeptOcclusionBytes);
    return Builder(description, options, contents, built, error).Build();
}
