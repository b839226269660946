/*
 * Gives manager tests a running object model with an in-memory store in place of files. The
 * fixture starts the model, empties the manager table, fills in its types and installs a
 * FileObjectStore as the persistent store. A test calls Put to declare what a path holds; the
 * store then answers id lookups from those entries, produces an object when it is loaded, and
 * records requests so that the test can check them. StandInManager supplies a minimal class that
 * can be registered in place of a real manager.
 */
#pragma once

// The process registry with the core classes and stand-ins for the settings
// managers that other subsystems own, a store that serves objects of named
// files, and the manager table filled from the registry.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Support/EngineFixture.h"

// One stand-in manager class per tag; Base is GlobalGameManager or
// LevelGameManager.
template<int Tag, class Base = GlobalGameManager>
class StandInManager : public Base
{
public:
    StandInManager(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &s_Type; }
    static const RuntimeTypeRecord& GetTypeStatic() { return s_Type; }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        // The first label is for the allocation, the second is the constructor's argument.
        return ORVEX_NEW(StandInManager, label, label, mode);
    }
    static void Register(const char* name, int32_t persistentTypeID)
    {
        GetTypeRegistry().RegisterObjectClass(&s_Type, &Base::GetTypeStatic(), name, persistentTypeID,
                                              static_cast<int32_t>(sizeof(StandInManager)), &Create);
    }

private:
    static RuntimeTypeRecord s_Type;
};
template<int Tag, class Base>
RuntimeTypeRecord StandInManager<Tag, Base>::s_Type;

// The player loop's own classes.
typedef TimeManager TestTimeManager;
typedef PlayerSettings TestPlayerSettings;
typedef InputManager TestInputManager;
typedef GraphicsSettings TestGraphicsSettings;
typedef QualitySettings TestQualitySettings;
typedef RuntimeInitializeOnLoadManager TestRuntimeInitializeOnLoadManager;
typedef StandInManager<26, LevelGameManager> TestRenderSettings;

// Serves (path, local id) pairs the test puts in: each gets the next positive
// even id, and its object is produced when first loaded.
class FileObjectStore : public PersistentObjectStore
{
public:
    ~FileObjectStore() override
    {
        // The store owns what it produced. A test that destroys such an object itself must call
        // Forget first, while the id can still be read, or the object would be freed again here.
        for (auto& entry : m_Produced)
            DestroyAndFreeObject(entry.second);
    }

    // In a new store the first three calls return 2, 4 and 6. Putting a pair again gives it a new
    // id, which later lookups return. Only the address of the type is kept, so the record must
    // outlive its use here.
    int32_t Put(const std::string& path, int64_t localID, const RuntimeTypeRecord& type)
    {
        int32_t instanceID = m_NextID;
        m_NextID += 2;
        m_IDs[{path, localID}] = instanceID;
        m_Types[instanceID] = &type;
        return instanceID;
    }

    int32_t AssignInstanceIDToFileObject(const char* path, int64_t localID) override
    {
        // Recorded before the lookup, so requests for unknown pairs, which are answered with 0,
        // are listed too.
        requests.push_back(std::string(path) + "#" + std::to_string(localID));
        auto found = m_IDs.find({path, localID});
        return found != m_IDs.end() ? found->second : 0;
    }
    Object* LoadObjectByInstanceID(int32_t instanceID) override
    {
        // Loading an id again returns the object made the first time instead of producing another.
        auto produced = m_Produced.find(instanceID);
        if (produced != m_Produced.end())
            return produced->second;
        auto type = m_Types.find(instanceID);
        if (type == m_Types.end())
            return nullptr;
        Object* object = Object::Produce(type->second, instanceID, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Produced[instanceID] = object;
        return object;
    }
    void LoadObjects(const int32_t* instanceIDs, uint32_t count) override
    {
        // Only records the ids; no object is produced.
        loadedLists.emplace_back(instanceIDs, instanceIDs + count);
    }
    // Answers for a PreloadData the test put at the pair.
    bool GetPreloadAssetInstanceIDs(const char* path, int64_t pathID, dynamic_array<int32_t>& out) override
    {
        // The lookup goes through AssignInstanceIDToFileObject and so adds an entry to the
        // requests as well.
        Object* object = InstanceIDToObject(AssignInstanceIDToFileObject(path, pathID));
        if (object == nullptr || !object->IsDerivedFrom(PreloadData::GetTypeStatic()))
            return false;
        static_cast<PreloadData*>(object)->GetAssetInstanceIDs(out);
        return true;
    }
    int32_t LoadFileObjects(const char* path) override
    {
        loadedFiles.push_back(path);
        return loadFileResult;
    }
    // Forgets an object the test destroyed itself.
    void Forget(Object* object) { m_Produced.erase(object->GetInstanceID()); }

    std::vector<std::string> requests;
    std::vector<std::vector<int32_t>> loadedLists;
    std::vector<std::string> loadedFiles;
    int32_t loadFileResult = 0;

private:
    int32_t m_NextID = 2;
    std::map<std::pair<std::string, int64_t>, int32_t> m_IDs;
    std::map<int32_t, const RuntimeTypeRecord*> m_Types;
    std::map<int32_t, Object*> m_Produced;
};

class ManagerTableFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        // A fatal assertion inside StartObjectModel returns from that call alone, so without this
        // check the setup would go on with a model that did not start.
        if (HasFatalFailure())
            return;
        ClearManagerTable();
        FillManagerTableTypes();
        m_Store = new FileObjectStore();
        SetPersistentObjectStore(m_Store);
    }
    void RegisterTestClasses(TypeRegistry&) override { TestRenderSettings::Register("RenderSettings", 104); }
    void TearDown() override
    {
        // The hook is cleared before the store is deleted, so it does not point at a freed store,
        // and the store destroys its objects while the object model still runs. If SetUp returned
        // early, m_Store is null and the delete does nothing.
        SetPersistentObjectStore(nullptr);
        delete m_Store;
        ClearManagerTable();
        StopObjectModel();
    }

    // The six settings managers at their local ids (slot + 1) of `path`.
    void PutSettingsManagers(const char* path);

    FileObjectStore* m_Store = nullptr;
};

// In a new store the managers get the ids 2, 4, 6, 8, 10 and 12 in the order of these calls, which
// is not the order of their local ids. Local id 11, for example, stands for slot 10.
inline void ManagerTableFixture::PutSettingsManagers(const char* path)
{
    m_Store->Put(path, 1, TestPlayerSettings::GetTypeStatic());
    m_Store->Put(path, 2, TestInputManager::GetTypeStatic());
    // The result is dereferenced at once, so a class of this name must already be registered.
    m_Store->Put(path, 11, *FindTypeByName("BuildSettings"));
    m_Store->Put(path, 7, TestGraphicsSettings::GetTypeStatic());
    m_Store->Put(path, 12, TestQualitySettings::GetTypeStatic());
    m_Store->Put(path, 20, TestRuntimeInitializeOnLoadManager::GetTypeStatic());
}
