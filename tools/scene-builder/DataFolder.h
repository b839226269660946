#pragma once

// The files of a data folder made in memory and written through the engine's
// own machinery: objects are produced from the type registry, referred to
// between files through a fixed table of locations (DataStore), written
// through their class's write transfer and laid out by the serialized-file
// writer. Also the built-in resource files every data folder carries (the
// error, clear, default and hidden shaders baked by tools/shaders, the
// built-in cube, the splash logo, the default material, the GUI's default
// font and game skin), and the
// scripting runtime the builders start to write script fields.
//
// Ownership: DataFolderContents owns every object it makes and destroys them
// in reverse order; the store must outlive it. Threading: main thread.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "tools/serialized/SerializedFileWriter.h"

class GraphicsSettings;
class Material;
class Mesh;
class MonoBehaviour;
class MonoScript;
class Object;
class ScriptMapper;
class Shader;

// The files' names as references name them.
inline constexpr char kGlobalManagersFile[] = "globalgamemanagers";
inline constexpr char kGlobalAssetsFile[] = "globalgamemanagers.assets";
inline constexpr char kDefaultResourcesFile[] = "library/orvex default resources";
inline constexpr char kExtraResourcesFile[] = "resources/orvex_builtin_extra";
inline constexpr char kScriptAssembly[] = "Assembly-CSharp.dll";
inline constexpr char kEngineAssembly[] = "OrvexEngine.dll";
// The file of raw bytes beside the shared assets that the audio clips'
// resources name (the data folder's relative path is the name).
inline constexpr char kSharedResourceFile[] = "sharedassets0.resource";
// "level<i>" and "sharedassets<i>.assets".
std::string SceneFileName(size_t index);
std::string SharedAssetsFileName(size_t index);

// Built-in objects the scenes refer to by name.
inline constexpr int64_t kBuiltinCubeMeshID = 10202;
inline constexpr char kBuiltinCubeMeshName[] = "Cube";
inline constexpr int64_t kDefaultMaterialID = 10300;
inline constexpr char kDefaultMaterialName[] = "Default-Material";

// Fills a mesh from triangles whose corners are given in any order: each
// triangle is wound clockwise as seen from outside (along its normal), the
// engine's front faces.
bool FillMesh(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
              const std::vector<float>& uv, std::vector<int32_t> indices);
// A sphere of `radius` around the origin: 24 segments around, 16 from pole
// to pole.
bool FillSphereMesh(Mesh& mesh, float radius);

// The shaders of the extra built-in resources a material may name, by name.
struct BuiltinShaderEntry
{
    const char* name;
    int64_t pathID;
};
std::vector<BuiltinShaderEntry> BuiltinMaterialShaders();

// A shader another one names for a role ("AddPassShader", say), stored in
// the same file under `pathID`.
struct GameShaderDependency
{
    std::string role;
    std::string shader;
    int64_t pathID = 0;
};

// A game's own shader baked as the built-in ones are: an opaque pass of
// object positions (and the first texture coordinates with `uv`, then the
// `channels` named, "normal", "color", "tangent" or "uv1", at the next input
// locations), the given
// properties (name, "color" / "vector" / "float" / "texture"), its
// dependencies, and for Vulkan the SPIR-V modules given; `twoSided` turns
// the pass's culling off. Empty, with `error`
// set, when the modules do not make a program or this build has no Vulkan
// programs.
std::vector<uint8_t> BakeGameShader(const std::string& name, bool uv,
                                    const std::vector<std::pair<std::string, std::string>>& properties,
                                    const std::vector<GameShaderDependency>& dependencies,
                                    std::vector<uint32_t> vertex, std::vector<uint32_t> fragment, std::string& error,
                                    const std::vector<std::string>& channels = {}, bool twoSided = false);
// The GLSL texts of a game's own shader for its OpenGL programs (an empty
// vertex text: the built-in vertex stage); nothing without GL programs.
void SetGameShaderGLSL(const std::string& name, const std::string& vertex, const std::string& fragment);
// The built-in vertex stage's module; empty without Vulkan programs.
std::vector<uint32_t> BuiltinVertexModule();

// Converts references between instance ids and (file id, path id) of the
// file being written or read, through a fixed table of locations and the
// file's externals. Ids not in the table are written null.
class DataStore final : public PersistentObjectStore
{
public:
    void Bind(int32_t instanceID, const std::string& file, int64_t pathID);
    // The id standing for an object of a file not made in memory.
    int32_t Placeholder(const std::string& file, int64_t pathID);
    void SetCurrentFile(const std::string& file, std::vector<std::string> externals);

    int32_t LocalFileIDToInstanceID(int32_t fileID, int64_t pathID) override;
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override;
    Object* FindOrProduceObjectThreaded(int32_t instanceID) override;

private:
    struct Location
    {
        std::string file;
        int64_t pathID = 0;
        bool operator<(const Location& other) const
        {
            return file != other.file ? file < other.file : pathID < other.pathID;
        }
    };
    std::map<int32_t, Location> m_ByID;
    std::map<Location, int32_t> m_ByLocation;
    std::string m_Current;
    std::vector<std::string> m_Externals;
    int32_t m_NextPlaceholder = 0x40000000;
};

struct PlacedObject
{
    Object* object;
    int64_t pathID;
    // When set, written in place of the object's own write (a shader with
    // compiled programs, which the engine never writes).
    std::vector<uint8_t> bytes;
};

struct DataFile
{
    std::string name;
    // Below the data folder.
    std::string path;
    // Written with type trees whatever the option (the built-in resources are).
    bool typeTrees = false;
    std::vector<std::string> externals;
    std::vector<PlacedObject> objects;
};

class DataFolderContents
{
public:
    explicit DataFolderContents(DataStore& store) : m_Store(store) {}
    ~DataFolderContents();
    DataFolderContents(const DataFolderContents&) = delete;
    DataFolderContents& operator=(const DataFolderContents&) = delete;

    DataStore& GetStore() { return m_Store; }
    DataFile& AddFile(const std::string& name, const std::string& path);
    DataFile* FindFile(const std::string& name);
    std::deque<DataFile>& GetFiles() { return m_Files; }

    // Appends `bytes` to the raw resource file `name` (below the data
    // folder; made on first use) at an offset a multiple of 16, and answers
    // that offset.
    uint64_t AppendResource(const std::string& name, const std::vector<uint8_t>& bytes);

    // A reset object of the class placed in the file; null (and one line)
    // for a class this build does not register.
    Object* Make(const char* className, DataFile& file, int64_t pathID, const char* what);

    // The two built-in resource files with their objects; the hidden shaders
    // are listed by the script mapper or named by the graphics settings.
    void MakeBuiltinResources(ScriptMapper* mapper, GraphicsSettings* graphics);

    // Lays the built-in skin's styles over it once the engine assembly has
    // loaded (nothing without scripts); false with a line when they cannot
    // be set.
    bool FillBuiltinSkin();

    // The files written below `dataFolder` (an existing folder); false with a
    // line naming the file that could not be written.
    bool Write(const std::string& dataFolder, bool typeTrees);

private:
    void MakeDefaultResources(DataFile& builtin);
    void MakeExtraResources(DataFile& extra, ScriptMapper* mapper, GraphicsSettings* graphics);
    Material* MakeWhiteMaterial(DataFile& extra, int64_t pathID, const char* name, Shader* shader);
    // The GUI's default font and game skin (BuiltinGUIResources.cpp).
    void MakeDefaultFont(DataFile& builtin, Shader* shader);
    void MakeBuiltinSkin(DataFile& builtin);

    DataStore& m_Store;
    // Stable addresses: files are referred to while others are added.
    std::deque<DataFile> m_Files;
    // Raw resource files by name, in the order made.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_Resources;
    std::vector<Object*> m_Made;
    MonoBehaviour* m_Skin = nullptr;
    MonoScript* m_SkinScript = nullptr;
};

// The file's object list in path-id order, with the script types of its
// behaviours.
SerializedFileWriter LayOutDataFile(DataStore& store, const DataFile& file, bool typeTrees);

// True once StartScripting ran.
bool IsScriptingRunning();
bool HasManagedAssemblies(const std::string& dataFolder);
// The folder as an absolute path (empty when it does not exist).
std::string AbsoluteFolder(const std::string& folder);
// Starts the installed runtime with `dataFolder` (absolute) as the file
// system's current folder, so that the script manager finds
// "Managed/<name>"; false, with a line, when it does not start. `tool`
// names the program in the line.
bool StartScripting(const std::string& dataFolder, const char* tool);
