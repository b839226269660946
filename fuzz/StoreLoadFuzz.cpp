// A serialized file loaded by the player's object store the two ways the
// player loads one, with every class the player registers (the engine is
// started as the player starts it, with the system's scripting runtime and
// the null graphics device: PlayerFuzzSupport.h):
// - bit 0 of the first byte clear: the whole file (LoadFileCompletely: every
//   object read, integrated and awoken);
// - set: the level file of a scene loaded synchronously (the scene load
//   operation: preallocated ids, the scene's activation queue and its awake),
//   additively, or as a single load when bit 1 is set too.
// The rest of the input is the file. Properties: no crash, no hang
// (libFuzzer's -timeout), and every object of the file whose class the
// player can make is live after the load unless the load logged an error;
// the store sees the objects the bytes hold (no input is read through an
// earlier one's file). Everything the load made is destroyed again before
// the next input.

#include <cstring>
#include <set>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "fuzz/PlayerFuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
const char* const kLevelPath = "mem:/fuzz/level";
const uint8_t kNoIdentifier[16] = {};
} // namespace

FUZZ_INITIALIZER(fuzzplayer::Initialize())

FUZZ_PLAYER_LEAK_SUPPRESSIONS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t way = input.Take<uint8_t>();
    const std::vector<uint8_t> bytes = input.TakeRest();
    if (!fuzzplayer::WriteFile(kLevelPath, bytes.data(), bytes.size()))
        return 0;
    PlayerPersistentObjectStore& store = *GetPlayerPersistentObjectStore();
    const std::set<int32_t> before = fuzzplayer::LiveIDs();

    // What the file holds, before the load (a scene load closes the file).
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const RuntimeTypeRecord*> types(kMemTempAlloc);
    store.Lock();
    store.GetPathIDsAndTypesInFile(kLevelPath, pathIDs, types);
    store.Unlock();
    // The store reads the file as it is now: the objects it can make are
    // those of the bytes opened from memory.
    {
        dynamic_array<uint8_t> copy = fuzzobjects::ToArray(bytes);
        SerializedFile* direct = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        const bool opens = direct->OpenForRead(ORVEX_NEW(MemoryCacheReader, kMemSerialization, copy), nullptr, 0) ==
                           kSerializedFileOpened;
        dynamic_array<int64_t> producible(kMemTempAlloc);
        if (opens)
            GetProducibleObjectPathIDs(*direct, producible);
        FUZZ_CHECK(pathIDs.size() == producible.size());
        direct->Release();
    }

    fuzzplayer::g_Errors = 0;
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    if ((way & 1) == 0)
    {
        store.LoadFileCompletely(kLevelPath);
        for (uint32_t i = 0; i < pathIDs.size(); ++i)
            if (types[i] != nullptr && types[i]->factory != nullptr)
                loaded.push_back(store.GetInstanceIDFromPathAndPathID(kLevelPath, pathIDs[i]));
    }
    else
    {
        const bool single = (way & 2) != 0;
        GetSceneManager().LoadSceneSync("Assets/Fuzz.scene", kLevelPath, "", kNoIdentifier, -1,
                                        single ? kSceneLoadSingle : kSceneLoadAdditive);
    }
    if (fuzzplayer::g_Errors == 0)
        for (int32_t id : loaded)
            FUZZ_CHECK(FindObjectInInstanceIDMap(id) != nullptr);

    fuzzplayer::DestroyWhatTheLoadMade(before);
    store.UnloadStream(kLevelPath, true);
    store.ForgetFileInstanceIDs(kLevelPath);
    GetFileSystem()->DeletePath(kLevelPath, false);
    return 0;
}

namespace
{
// Little-endian stored values of a scene's objects, as the binary writer
// lays them out.
class StoredBytes
{
public:
    StoredBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    StoredBytes& I32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    StoredBytes& F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return I32(int32_t(bits));
    }
    // A reference into the same file (file id 0); path id 0 is null.
    StoredBytes& Ref(int64_t pathID)
    {
        I32(0);
        I32(int32_t(uint64_t(pathID)));
        return I32(int32_t(uint64_t(pathID) >> 32));
    }
    StoredBytes& Text(const char* text)
    {
        I32(int32_t(std::strlen(text)));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        return Align();
    }
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// One node of a scene: a game object (path id 2n - 1) and its transform
// (2n) with the children and father as stored.
struct SeedSceneNode
{
    const char* name;
    std::vector<int64_t> children;
    int64_t father;
};

std::vector<uint8_t> GameObjectBytes(const char* name, const std::vector<int64_t>& components)
{
    StoredBytes out;
    out.I32(int32_t(components.size()));
    for (int64_t component : components)
        out.Ref(component);
    out.I32(0).Text(name);
    out.U8(0).U8(0).U8(1).Align();
    return out.bytes;
}

std::vector<uint8_t> TransformBytes(int64_t gameObject, const std::vector<int64_t>& children, int64_t father)
{
    StoredBytes out;
    out.Ref(gameObject);
    out.F32(0).F32(0).F32(0).F32(1);
    out.F32(1).F32(2).F32(3);
    out.F32(1).F32(1).F32(1);
    out.I32(int32_t(children.size()));
    for (int64_t child : children)
        out.Ref(child);
    out.Ref(father);
    return out.bytes;
}

// The store target's input: the way byte, then the file.
std::vector<uint8_t> SceneFile(uint8_t way, const std::vector<SeedSceneNode>& nodes)
{
    SerializedFileWriter writer;
    writer.typeTrees = false;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const int64_t go = int64_t(2 * i + 1);
        writer.AddRawObject(go, 1, GameObjectBytes(nodes[i].name, {go + 1}));
        writer.AddRawObject(go + 1, 4, TransformBytes(go, nodes[i].children, nodes[i].father));
    }
    return FuzzWith(way, writer.Write());
}

// One game object (path id 1) with a transform (2) and each scene component
// class the sample game writes in its reset state (3 on), as the store
// target's input.
std::vector<uint8_t> ComponentsFile(uint8_t way)
{
    const RuntimeTypeRecord* const classes[] = {&Camera::GetTypeStatic(), &Light::GetTypeStatic(),
                                                &MeshFilter::GetTypeStatic(), &MeshRenderer::GetTypeStatic(),
                                                &MonoBehaviour::GetTypeStatic()};
    SerializedFileWriter writer;
    writer.typeTrees = false;
    std::vector<int64_t> components = {2};
    for (size_t i = 0; i < std::size(classes); ++i)
        components.push_back(int64_t(3 + i));
    writer.AddRawObject(1, 1, GameObjectBytes("Everything", components));
    writer.AddRawObject(2, 4, TransformBytes(1, {}, 0));
    for (size_t i = 0; i < std::size(classes); ++i)
    {
        Object* object = Object::Produce(classes[i], 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        std::vector<uint8_t> bytes = fuzzobjects::Write(*object);
        // The component's first field: its game object, path id 1.
        bytes[4] = 1;
        writer.AddRawObject(int64_t(3 + i), classes[i]->persistentTypeID, bytes);
        DestroyAndFreeObject(object);
    }
    return FuzzWith(way, writer.Write());
}
} // namespace

// The store target's seeds: a scene of a root with two children and a
// grandchild, loaded each way; and the damaged scenes that crashed and hung
// the awake (a child that resolves to nothing, fathers in a loop).
void SeedStoreLoad(const std::filesystem::path& folder)
{
    const std::vector<SeedSceneNode> scene = {
        {"Root", {4, 6}, 0}, {"Child A", {8}, 2}, {"Child B", {}, 2}, {"Grandchild", {}, 4}};
    FuzzSeed(folder, "store_load", "scene-whole-file", SceneFile(0, scene));
    FuzzSeed(folder, "store_load", "scene-additive", SceneFile(1, scene));
    FuzzSeed(folder, "store_load", "scene-single", SceneFile(3, scene));
    FuzzSeed(folder, "store_load", "scene-components-whole-file", ComponentsFile(0));
    FuzzSeed(folder, "store_load", "scene-components-additive", ComponentsFile(1));
    const std::vector<SeedSceneNode> unloadable = {{"Root", {4, 99}, 0}, {"Child", {}, 2}};
    FuzzRegression(folder, "store_load", "transform-child-resolves-to-nothing-whole-file", SceneFile(0, unloadable));
    FuzzRegression(folder, "store_load", "transform-child-resolves-to-nothing-scene", SceneFile(1, unloadable));
    // A <- B <- A, and a node that is its own father.
    const std::vector<SeedSceneNode> loop = {{"A", {4}, 4}, {"B", {2}, 2}, {"Self", {6}, 6}};
    FuzzRegression(folder, "store_load", "transform-fathers-in-a-loop-whole-file", SceneFile(0, loop));
    FuzzRegression(folder, "store_load", "transform-fathers-in-a-loop-scene", SceneFile(1, loop));
}
FUZZ_SEEDS(SeedStoreLoad)
