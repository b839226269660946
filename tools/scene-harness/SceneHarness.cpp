// A headless run of scene loading over a data folder it writes itself: a
// first scene ("level0" with "sharedassets0.assets", whose preload list names
// its material) loaded synchronously, then "level1" loaded asynchronously and
// additively frame by frame, then the scripts' unused-asset collection. Every
// object of the folder is of a registered test class that prints its awake
// ("awake <class> <value>"); while the second scene loads the harness looks
// for the loading thread among the process's threads and prints
// "loading thread: OrvexPreload" when it is there.
//
// Usage: scene-harness <data folder to create>. Exit 0 when every load
// finished; the output is checked by scene_harness_check.sh.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "tools/scene-harness/SceneHarnessSupport.h"
#include "tools/serialized/SerializedFileWriter.h"

// One 32-bit value; prints its awake.
class HarnessObject : public Object
{
    DECLARE_OBJECT_SERIALIZE()

public:
    HarnessObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_CLASS(HarnessObject, Object)

    void AwakeAfterLoad(int32_t) override { ConsolePrintf("awake %s %d\n", GetType()->className, m_Value); }

    int32_t m_Value = 0;
};

template<class TransferFunction>
void HarnessObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
}
IMPLEMENT_OBJECT_SERIALIZE(HarnessObject)
ORVEX_IMPLEMENT_UNLISTED_CLASS(HarnessObject, 1500)

namespace
{
enum : int32_t
{
    kLevelObjectClass = 1500,
    kTextureClass = 28,
    kShaderClass = 48,
    kMaterialClass = 21,
    kPreloadDataClass = 150,
};

// The asset classes the loading steps and the awake order name, all
// HarnessObjects.
struct HarnessRecords
{
    RuntimeTypeRecord texture, shader, material;
} s_Records;

template<RuntimeTypeRecord HarnessRecords::*kRecord>
class Named : public HarnessObject
{
public:
    Named(MemoryLabel label, ObjectCreationMode mode) : HarnessObject(label, mode) {}
    static Object* Create(MemoryLabel label, ObjectCreationMode mode) { return ORVEX_NEW(Named, label, label, mode); }
    const RuntimeTypeRecord* GetType() const override { return &(s_Records.*kRecord); }
};

void RegisterHarnessClasses(TypeRegistry& registry, void*)
{
    HarnessObject::RegisterClass(registry);
    const RuntimeTypeRecord* base = &HarnessObject::GetTypeStatic();
    registry.RegisterObjectClass(&s_Records.texture, base, "Texture", kTextureClass, 0,
                                 Named<&HarnessRecords::texture>::Create);
    registry.RegisterObjectClass(&s_Records.shader, base, "Shader", kShaderClass, 0,
                                 Named<&HarnessRecords::shader>::Create);
    registry.RegisterObjectClass(&s_Records.material, base, "Material", kMaterialClass, 0,
                                 Named<&HarnessRecords::material>::Create);
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(word >> (8 * i)));
    return out;
}

void Add(SerializedFileWriter& writer, int64_t pathID, int32_t classID, std::vector<uint8_t> bytes)
{
    writer.AddRawObject(pathID, classID, std::move(bytes));
}

bool WriteDataFolder(const std::string& folder)
{
    SerializedFileWriter shared;
    shared.typeTrees = false;
    // The preload list: no name, the material (path id 2), no bundles.
    Add(shared, 1, kPreloadDataClass, Words({0, 1, 0, 2, 0, 0}));
    Add(shared, 2, kMaterialClass, Words({10}));
    Add(shared, 3, kShaderClass, Words({20}));
    Add(shared, 4, kTextureClass, Words({30}));

    SerializedFileWriter level0;
    level0.typeTrees = false;
    Add(level0, 1, kLevelObjectClass, Words({100}));

    SerializedFileWriter level1;
    level1.typeTrees = false;
    Add(level1, 1, kLevelObjectClass, Words({101}));
    Add(level1, 2, kTextureClass, Words({130}));

    return shared.WriteToFile((folder + "/sharedassets0.assets").c_str()) &&
           level0.WriteToFile((folder + "/level0").c_str()) && level1.WriteToFile((folder + "/level1").c_str());
}

bool ProcessHasThreadNamed(const char* name)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        FILE* comm = std::fopen(path.c_str(), "r");
        if (comm == nullptr)
            continue;
        char text[64] = {};
        if (std::fgets(text, sizeof(text), comm) != nullptr)
        {
            text[std::strcspn(text, "\n")] = '\0';
            found = found || std::strcmp(text, name) == 0;
        }
        std::fclose(comm);
    }
    closedir(tasks);
    return found;
}

// Frames until the operation is done, looking for the loading thread in
// each.
bool RunFrames(AsyncOperation& operation, bool& sawLoadingThread)
{
    return RunFramesUntilDone(
        operation,
        [](void* seen)
        {
            bool& saw = *static_cast<bool*>(seen);
            saw = saw || ProcessHasThreadNamed("OrvexPreload");
        },
        &sawLoadingThread);
}

int Run(const std::string& folder)
{
    if (!WriteDataFolder(folder))
    {
        std::fprintf(stderr, "scene-harness: cannot write the data folder %s\n", folder.c_str());
        return 1;
    }
    StartSceneHarness(folder.c_str());

    int result = 0;
    ConsolePrintf("loading level0\n");
    Scene* first = GetSceneManager().LoadFirstScene(false);
    if (first == nullptr || first->GetLoadState() != kSceneLoaded)
        result = 1;

    ConsolePrintf("loading level1 additively\n");
    bool sawLoadingThread = false;
    AsyncOperation* second = GetSceneManager().LoadSceneAsync("Level1", -1, true, false);
    if (second == nullptr || !RunFrames(*second, sawLoadingThread))
        result = 1;
    if (second != nullptr)
        second->Release();
    if (sawLoadingThread)
        ConsolePrintf("loading thread: OrvexPreload\n");

    // What a script's call to unload unused assets queues.
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    AsyncOperation* collection = hooks.createUnloadUnusedAssetsOperation();
    hooks.queueOperation(collection);
    if (!RunFrames(*collection, sawLoadingThread))
        result = 1;
    collection->Release();

    ConsolePrintf("loaded scenes: %u\n", GetSceneManager().GetLoadedSceneCount());
    EndSceneHarness();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: scene-harness <data folder to create>\n");
        return 2;
    }
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    ObjectModelStartupOptions options;
    options.registerClasses = &RegisterHarnessClasses;
    int result = 1;
    if (InitializeObjectModel(options))
    {
        mkdir(argv[1], 0755);
        result = Run(argv[1]);
    }
    if (CleanupObjectModel() != 0)
        result = 1;
    CleanupAsyncReadManager();
    DestroyFileSystem();
    return result;
}
