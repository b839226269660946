// Object loading of the player's store over files written to a scratch
// folder: the progress record, producing and reading objects into the
// activation map, the three ways in (a dereference, a list of ids, a whole
// file with or without a reserved range), integration in class order, the
// hand-over to a load operation, re-reading from disk and the scripting hooks
// of behaviours; and the store used from a second thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/Loading/ObjectIntegrationQueue.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"
#include "tests/Runtime/Serialization/Store/StoreTestFixture.h"

// A value and a reference held as the object; records its reads and awakes.
class LoadThing : public Object
{
    DECLARE_OBJECT_SERIALIZE()

public:
    LoadThing(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_CLASS(LoadThing, Object)

    void AwakeAfterLoadOnLoadingThread() override
    {
        // Runs as part of the load itself, before the object is integrated. A test can hang code
        // here to act in the middle of a read.
        if (s_OnLoadingThreadAwake != nullptr)
            s_OnLoadingThreadAwake(*this);
    }
    void AwakeAfterLoad(int32_t mode) override
    {
        ++awakes;
        awakeMode = mode;
        // Records the value and not the id. Tests give each object its own value, so the list
        // shows the order of the awakes directly.
        s_AwakeOrder.push_back(m_Value);
    }

    int32_t m_Value = 0;
    LoadThing* m_Ref = nullptr;
    int reads = 0;
    int awakes = 0;
    // Stays -1 until the first awake; integration and reloading are expected to pass 3.
    int32_t awakeMode = -1;

    // Shared by all instances, including the Named classes, and therefore cleared in the fixture's
    // SetUp.
    static inline std::vector<int32_t> s_AwakeOrder;
    static inline void (*s_OnLoadingThreadAwake)(LoadThing& thing) = nullptr;
};

// The order of the fields is the file layout that ThingFile writes: the value first, then the
// reference. Changing one means changing the other.
template<class TransferFunction>
void LoadThing::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    TransferDirectObjectRef(transfer, m_Ref, "m_Ref", kNoTransferFlags);
    // The same template also serves passes that do not read, so only reading ones are counted.
    // Tests use the count to show that an object was read once, or not at all.
    if constexpr (TransferFunction::IsReading())
        ++reads;
}
IMPLEMENT_OBJECT_SERIALIZE(LoadThing)
ORVEX_IMPLEMENT_UNLISTED_CLASS(LoadThing, 1410)

namespace
{
// Classes named as the activation rules name them, all LoadThings.
struct NamedRecords
{
    // One type record for each class. Its address is the identity of the type, as the
    // isScriptObject hook below relies on.
    RuntimeTypeRecord texture, shader, material, behaviour, script;
} s_Records;

// The pointer to member picks a record, so each instantiation is a class of its own with the
// behaviour of LoadThing. GetType returns that record, which makes the store treat the object as a
// texture, a shader and so on.
template<RuntimeTypeRecord NamedRecords::*kRecord>
class Named : public LoadThing
{
public:
    Named(MemoryLabel label, ObjectCreationMode mode) : LoadThing(label, mode) {}
    static Object* Create(MemoryLabel label, ObjectCreationMode mode) { return ORVEX_NEW(Named, label, label, mode); }
    const RuntimeTypeRecord* GetType() const override { return &(s_Records.*kRecord); }
};

enum : int32_t
{
    kThingClass = 1410,
    kTextureClass = 28,
    kShaderClass = 48,
    kMaterialClass = 21,
    kScriptClass = 115,
};

// One object of a test file: its value, its class and the path id it refers
// to in the same file (0 none).
struct ThingEntry
{
    // Path ids are unique within a file. The reference names another entry of the same list by its
    // path id; the target may stand later in the list.
    int64_t pathID;
    int32_t value;
    int32_t classID = kThingClass;
    int64_t refPathID = 0;
};

// Builds a file in memory with one 16-byte object for each entry. Several entries of one class
// share a type record. The caller may still change the writer before passing it to Write.
SerializedFileWriter ThingFile(std::initializer_list<ThingEntry> things)
{
    SerializedFileWriter writer;
    writer.typeTrees = false;
    for (const ThingEntry& thing : things)
    {
        const int32_t record = RecordOfClass(writer, thing.classID);
        // The 64-bit path id is stored as two words, the low one first, after a file index of 0,
        // which means the same file. Value 30 with a reference to path id 2 becomes the words 30,
        // 0, 2, 0.
        const uint64_t ref = uint64_t(thing.refPathID);
        writer.objects.push_back(MakeObject(
            thing.pathID, record, Words({uint32_t(thing.value), 0, uint32_t(ref), uint32_t(ref >> 32)})));
    }
    return writer;
}

// Appends the loaded object's value to the vector passed as user data, which must be a
// std::vector<int32_t>. The tests thus see which objects were reported and in what order.
void CountCallback(Object* object, void* userData)
{
    static_cast<std::vector<int32_t>*>(userData)->push_back(static_cast<LoadThing*>(object)->m_Value);
}

// Registers the test classes, clears their shared state and collects whatever a test leaves
// behind, so a test need not integrate or destroy everything it loads.
class ObjectLoadingTest : public PlayerStoreFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // Comes first because the classes below name this type as their base. That base also lets
        // one search for LoadThing find objects of all of them.
        LoadThing::RegisterClass(registry);
        const RuntimeTypeRecord* thing = &LoadThing::GetTypeStatic();
        registry.RegisterObjectClass(&s_Records.texture, thing, "Texture", kTextureClass, 0,
                                     Named<&NamedRecords::texture>::Create);
        registry.RegisterObjectClass(&s_Records.shader, thing, "Shader", kShaderClass, 0,
                                     Named<&NamedRecords::shader>::Create);
        registry.RegisterObjectClass(&s_Records.material, thing, "Material", kMaterialClass, 0,
                                     Named<&NamedRecords::material>::Create);
        registry.RegisterObjectClass(&s_Records.behaviour, thing, "MonoBehaviour", kMonoBehaviourPersistentTypeID, 0,
                                     Named<&NamedRecords::behaviour>::Create);
        registry.RegisterObjectClass(&s_Records.script, thing, "MonoScript", kScriptClass, 0,
                                     Named<&NamedRecords::script>::Create);
    }

    void SetUp() override
    {
        PlayerStoreFixture::SetUp();
        LoadThing::s_AwakeOrder.clear();
        LoadThing::s_OnLoadingThreadAwake = nullptr;
    }
    void TearDown() override
    {
        // Cleared before the integration below, so that a test's hook cannot run during the
        // clean-up; it may refer to ids of that test.
        LoadThing::s_OnLoadingThreadAwake = nullptr;
        SetScriptLayoutHooks(ScriptLayoutHooks());
        // Whatever is still in the activation map, then every live thing.
        m_Store->IntegrateThreadedObjects();
        dynamic_array<Object*> things(kMemTempAlloc);
        Object::FindObjectsOfType(LoadThing::GetTypeStatic(), things);
        // An object that is already listed is not added again, so m_Objects holds each one once
        // when the base class takes over.
        for (Object* thing : things)
            if (std::find(m_Objects.begin(), m_Objects.end(), thing) == m_Objects.end())
                m_Objects.push_back(thing);
        PlayerStoreFixture::TearDown();
    }

    // Gives the instance id of an object in a file. The object need not exist: tests also ask for
    // path ids that the file does not contain and get an id that leads to nothing.
    int32_t IDOf(const std::string& path, int64_t pathID)
    {
        return m_Store->GetInstanceIDFromPathAndPathID(path.c_str(), pathID);
    }
    // Finds an object that has been read but not integrated, and returns null for one that was
    // only produced. The cast holds because every class registered here derives from LoadThing.
    LoadThing* Threaded(int32_t instanceID) { return static_cast<LoadThing*>(m_Store->FindThreadedObject(instanceID)); }
};
} // namespace

TEST(LoadProgressTest, StepsClampToTheTotalAndScaleTheOutput)
{
    struct Case
    {
        float total, scale;
        std::vector<float> outputs;
    };
    const Case cases[] = {
        {0.0f, 0.9f, {1.0f, 1.0f}},
        {2.0f, 0.9f, {0.45f, 0.9f, 0.9f}},
        {4.0f, 1.0f, {0.25f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        float output = -1.0f;
        LoadProgress progress;
        progress.output = &output;
        progress.total = c.total;
        progress.scale = c.scale;
        for (float expected : c.outputs)
        {
            progress.Step();
            EXPECT_FLOAT_EQ(expected, output) << c.total;
        }
        EXPECT_LE(progress.current, c.total);
    }
    // Without an output pointer Step must still work. The callbacks run in the order in which they
    // were added, and Call hands on even a null object.
    LoadProgress silent;
    silent.Step();
    std::vector<int32_t> order;
    silent.callbacks.push_back({[](Object*, void* user) { static_cast<std::vector<int32_t>*>(user)->push_back(1); },
                                &order});
    silent.callbacks.push_back({[](Object*, void* user) { static_cast<std::vector<int32_t>*>(user)->push_back(2); },
                                &order});
    silent.Call(nullptr);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), order);
}

TEST_F(ObjectLoadingTest, AFilePassReadsWhatItsReferencesProducedAndIntegratesInClassOrder)
{
    // The material refers to the shader, the shader to the texture; only the
    // material is asked for.
    const std::string path = Write("assets", ThingFile({{1, 30, kMaterialClass, 2},
                                                        {2, 20, kShaderClass, 3},
                                                        {3, 10, kTextureClass, 0}}));
    // Only path id 1 is requested. Reading it produces the shader, and reading the shader produces
    // the texture, so the pass has to go on until nothing produced is left unread.
    const int64_t pathIDs[] = {1};
    int32_t instanceIDs[1] = {};
    LoadProgress progress;
    progress.total = 1;
    ASSERT_EQ(0, m_Store->LoadFileCompletelyThreaded(path.c_str(), pathIDs, instanceIDs, 1, false, progress));
    EXPECT_EQ(IDOf(path, 1), instanceIDs[0]);
    LoadThing* material = Threaded(instanceIDs[0]);
    LoadThing* shader = Threaded(IDOf(path, 2));
    LoadThing* texture = Threaded(IDOf(path, 3));
    ASSERT_TRUE(material && shader && texture);
    // References already point at the final objects before integration, although no instance id
    // lookup can find those objects yet.
    EXPECT_EQ(shader, material->m_Ref);
    EXPECT_EQ(texture, shader->m_Ref);
    EXPECT_EQ(10, texture->m_Value);
    EXPECT_EQ(1, texture->reads);
    EXPECT_TRUE(material->IsPersistent());
    // Until it is integrated the object is known to the store's activation map alone. The active
    // stream is back at -1, so a later dereference is not taken for a recursive one.
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(instanceIDs[0]));
    EXPECT_EQ(-1, m_Store->GetActiveLoadingStream());

    m_Store->IntegrateThreadedObjects();
    // The values are 10 for the texture, 20 for the shader and 30 for the material. The reading
    // order was the reverse, so this order comes from the classes.
    EXPECT_EQ((std::vector<int32_t>{10, 20, 30}), LoadThing::s_AwakeOrder);
    EXPECT_EQ(material, FindObjectInInstanceIDMap(instanceIDs[0]));
    EXPECT_EQ(3, material->awakeMode);
    EXPECT_EQ(0u, m_Store->GetActivationMapSize());
}

TEST_F(ObjectLoadingTest, AListReadsOnlyWhatIsNeitherZeroUnknownNorLiveAndStepsEveryPosition)
{
    const std::string path = Write("assets", ThingFile({{1, 1}, {2, 2}, {3, 3}}));
    // Produced and registered at once, without being read: a live object under an id that the file
    // also holds data for.
    LoadThing* live = static_cast<LoadThing*>(
        Object::Produce(&LoadThing::GetTypeStatic(), IDOf(path, 3), kMemBaseObject, kObjectCreateRegisterLocked));
    // Five positions, of which only the second and the last are to be read: the others are zero,
    // an id that no file maps, and the live object.
    const int32_t ids[] = {0, IDOf(path, 1), 999998, live->GetInstanceID(), IDOf(path, 2)};
    float output = 0.0f;
    std::vector<int32_t> called;
    LoadProgress progress;
    progress.output = &output;
    progress.total = 5;
    progress.callbacks.push_back({CountCallback, &called});
    m_Store->LoadObjects(ids, 5, progress);
    // Skipped positions count as steps too, so the bar reaches 5 of 5. The callback, by contrast,
    // runs only for the two objects that were read.
    EXPECT_FLOAT_EQ(5.0f, progress.current);
    EXPECT_FLOAT_EQ(1.0f, output);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), called);
    // The stored data must not overwrite an object that is already live.
    EXPECT_EQ(0, live->reads);
    EXPECT_NE(nullptr, Threaded(ids[1]));
    // The list itself is left as the caller gave it.
    EXPECT_EQ(999998, ids[2]);
}

TEST_F(ObjectLoadingTest, AnUnknownClassIsReportedAndSkipped)
{
    // Class 9999 is not registered, so no object can be made for path id 1. The failure is logged
    // once and leaves no entry in the map, and the rest of the list is still read.
    const std::string path = Write("assets", ThingFile({{1, 1, 9999}, {2, 2}}));
    const int32_t ids[] = {IDOf(path, 1), IDOf(path, 2)};
    LogCapture logs;
    LoadProgress progress;
    m_Store->LoadObjects(ids, 2, progress);
    EXPECT_EQ(1, logs.Count("Could not produce class with ID 9999."));
    EXPECT_EQ(nullptr, m_Store->FindProducedObject(ids[0]));
    EXPECT_NE(nullptr, Threaded(ids[1]));
}

TEST_F(ObjectLoadingTest, ADereferenceReadsTheObjectAndIntegratesWhatItProduced)
{
    const std::string path = Write("assets", ThingFile({{1, 1, kThingClass, 2}, {2, 2}}));
    // Goes through the global lookup, which finds no live object and turns to the store. Unlike
    // the list and the file pass, this way in also integrates, so the object and its reference are
    // registered and awake on return.
    LoadThing* first = static_cast<LoadThing*>(InstanceIDToObject(IDOf(path, 1)));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->m_Ref);
    EXPECT_EQ(first, FindObjectInInstanceIDMap(IDOf(path, 1)));
    EXPECT_EQ(first->m_Ref, FindObjectInInstanceIDMap(IDOf(path, 2)));
    EXPECT_EQ(1, first->awakes);
    EXPECT_EQ(1, first->m_Ref->awakes);
    EXPECT_EQ(0u, m_Store->GetActivationMapSize());
    // The file has no object with path id 7, so the id is valid but the load yields null.
    EXPECT_EQ(nullptr, m_Store->LoadObjectByInstanceID(IDOf(path, 7)));
}

TEST_F(ObjectLoadingTest, ADereferenceInsideAReadIsTheRecursionErrorWhileTheStreamIsActive)
{
    static const char* kRecursion =
        "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
        "classes may not load objects either. See stacktrace.)";
    // The hook below is a plain function pointer and cannot capture, so its input and its result
    // go through statics.
    static int32_t s_Target;
    static Object* s_Found;
    enum Road
    {
        kList,
        kFilePass,
        kFromFile,
        kReload
    };
    // Three of the ways in keep their stream active while the hook runs, so the nested load is
    // refused with the error and returns null. LoadFromFile is expected to have no active stream
    // at that point, so there the nested load succeeds.
    const struct
    {
        Road road;
        int errors;
    } cases[] = {{kList, 1}, {kFilePass, 1}, {kFromFile, 0}, {kReload, 1}};
    for (const auto& c : cases)
    {
        // Each way in gets a file of its own, so its ids are new and no object from an earlier
        // case is found in place of a load.
        const std::string path =
            Write(("assets" + std::to_string(int(c.road))).c_str(), ThingFile({{1, 1}, {2, 2}}));
        const int32_t id = IDOf(path, 1);
        s_Target = IDOf(path, 2);
        s_Found = nullptr;
        LoadThing::s_OnLoadingThreadAwake = [](LoadThing& thing)
        {
            // Only object 1 starts the nested load. Where that load succeeds, object 2 runs this
            // same hook, and without the test on the value it would ask for itself.
            if (thing.m_Value == 1)
                s_Found = LoadObjectByInstanceID(s_Target);
        };
        LogCapture logs;
        LoadProgress progress;
        const int64_t pathIDs[] = {1};
        switch (c.road)
        {
        case kList:
            m_Store->LoadObjects(&id, 1, progress);
            break;
        case kFilePass:
            m_Store->LoadFileCompletelyThreaded(path.c_str(), pathIDs, nullptr, 1, false, progress);
            break;
        case kFromFile:
            m_Store->LoadFromFile(id);
            break;
        case kReload:
        {
            // Reloading works on an existing object, so one is made under the stored id first. The
            // refused dereference inside the reload does not stop the object's own data from being
            // restored.
            LoadThing* thing = static_cast<LoadThing*>(
                Object::Produce(&LoadThing::GetTypeStatic(), id, kMemBaseObject, kObjectCreateRegisterLocked));
            thing->SetIsPersistent(true);
            EXPECT_TRUE(m_Store->ReloadFromDisk(*thing));
            EXPECT_EQ(1, thing->m_Value);
            break;
        }
        }
        LoadThing::s_OnLoadingThreadAwake = nullptr;
        EXPECT_EQ(c.errors, logs.Count(kRecursion)) << int(c.road);
        EXPECT_EQ(c.errors == 0, s_Found != nullptr) << int(c.road);
        // Empties the activation map, so that objects read in this case do not carry over into the
        // next.
        m_Store->IntegrateAllThreadedObjects();
    }
}

TEST_F(ObjectLoadingTest, ReloadFromDiskRestoresStoredDataOrNamesWhyNot)
{
    const std::string path = Write("assets", ThingFile({{1, 5}}));
    LoadThing* stored = static_cast<LoadThing*>(
        Object::Produce(&LoadThing::GetTypeStatic(), IDOf(path, 1), kMemBaseObject, kObjectCreateRegisterLocked));
    // Has an id that maps to the file, but the file holds no object 9. The third object was never
    // mapped to a file at all, which gives the other message.
    LoadThing* missing = static_cast<LoadThing*>(
        Object::Produce(&LoadThing::GetTypeStatic(), IDOf(path, 9), kMemBaseObject, kObjectCreateRegisterLocked));
    LoadThing* runtime = Make<LoadThing>();
    // 77 differs from the stored 5, so a reload shows as 5 and a failure as an untouched 77.
    stored->m_Value = missing->m_Value = runtime->m_Value = 77;
    const struct
    {
        LoadThing* object;
        bool reloaded;
        const char* error;
        int32_t value;
    } cases[] = {
        {stored, true, nullptr, 5},
        {missing, false, "Trying to reload asset but can't find object on disk", 77},
        {runtime, false, "Trying to reload asset from disk that is not stored on disk", 77},
    };
    for (const auto& c : cases)
    {
        LogCapture logs;
        EXPECT_EQ(c.reloaded, m_Store->ReloadFromDisk(*c.object));
        EXPECT_EQ(c.value, c.object->m_Value);
        // A failed reload must not awake the object, as nothing in it has changed.
        EXPECT_EQ(c.reloaded ? 1 : 0, c.object->awakes);
        if (c.error != nullptr)
        {
            EXPECT_EQ(1u, logs.Logs().size());
            EXPECT_EQ(1, logs.Count(c.error));
            EXPECT_EQ(kLogTypeError, logs.Logs()[0].type);
        }
    }
    EXPECT_EQ(3, stored->awakeMode);
}

TEST_F(ObjectLoadingTest, PreallocatedPassesTakeDisjointRangesAndLeaveNoMapping)
{
    // Path ids with gaps, and object 2 refers to object 5, to show that the ids follow the path
    // ids and not the positions in the list.
    const std::string first = Write("level0", ThingFile({{1, 1}, {2, 2, kThingClass, 5}, {5, 5}}));
    const std::string second = Write("level1", ThingFile({{1, 1}, {3, 3}}));
    const int64_t firstIDs[] = {1, 2, 5};
    const int64_t secondIDs[] = {1, 3};
    int32_t a[3] = {}, b[2] = {};
    LoadProgress progress;
    ASSERT_EQ(0, m_Store->LoadFileCompletelyThreaded(first.c_str(), firstIDs, a, 3, true, progress));
    ASSERT_EQ(0, m_Store->LoadFileCompletelyThreaded(second.c_str(), secondIDs, b, 2, true, progress));
    // Ids in a reserved range are spaced by twice the path id. Path ids 1, 2 and 5 lie 2 and 8
    // above the first, and 1 and 3 in the second file lie 4 apart. The second range starts beyond
    // the largest id of the first.
    EXPECT_EQ(a[0] + 2, a[1]);
    EXPECT_EQ(a[0] + 8, a[2]);
    EXPECT_EQ(b[0] + 4, b[1]);
    EXPECT_GT(b[0], a[2]);
    for (int32_t id : {a[0], a[1], a[2], b[0], b[1]})
    {
        ASSERT_NE(nullptr, Threaded(id));
        // Objects of a reserved range are not persistent, and the remapper does not know their
        // ids, so they cannot be traced back to the file.
        EXPECT_FALSE(Threaded(id)->IsPersistent());
        EXPECT_FALSE(m_Store->GetRemapper().IsKnown(id));
    }
    // The in-file reference resolved inside the range.
    EXPECT_EQ(Threaded(a[2]), Threaded(a[1])->m_Ref);
    // The range is active only during the pass. If it stayed, later references could be resolved
    // into it.
    EXPECT_FALSE(m_Store->GetRemapper().HasActiveRange());
}

TEST_F(ObjectLoadingTest, PreallocationThatLeavesInt32LoadsWithMappedIDsThatThePassForgets)
{
    // Each pair has one ordinary path id and one that cannot be placed in a range. For 2^30 the
    // doubled value is 2^31, already one more than INT32_MAX. The pass must then succeed by
    // another way and not fail.
    const int64_t tooLarge[][2] = {
        {1, int64_t(1) << 30},  // start + 2 x largest passes INT32_MAX
        {1, int64_t(1) << 31},  // does not fit in 31 bits
        {1, -5},                // negative
    };
    int file = 0;
    for (const auto& pathIDs : tooLarge)
    {
        const std::string path =
            Write(("level" + std::to_string(file++)).c_str(), ThingFile({{pathIDs[0], 1}, {pathIDs[1], 2}}));
        // Collects the ids of both passes over one file, so the second pass can be checked against
        // the first.
        std::vector<int32_t> seen;
        for (int pass = 0; pass < 2; ++pass)
        {
            int32_t ids[2] = {};
            LoadProgress progress;
            ASSERT_EQ(0, m_Store->LoadFileCompletelyThreaded(path.c_str(), pathIDs, ids, 2, true, progress));
            for (int32_t id : ids)
            {
                ASSERT_NE(nullptr, Threaded(id)) << pathIDs[1];
                // The fallback ids keep the form of the others, positive and even. The mapping
                // used during the pass is gone afterwards, which leaves the objects as independent
                // of the file as those from a range.
                EXPECT_GT(id, 0);
                EXPECT_EQ(0, id % 2);
                EXPECT_FALSE(Threaded(id)->IsPersistent());
                EXPECT_FALSE(m_Store->GetRemapper().IsKnown(id));
                // A second load of the same file (an additive load twice)
                // gets objects of its own.
                EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), id));
                seen.push_back(id);
            }
            // The ids come back in the order of the path ids given, so the second belongs to the
            // object with the difficult path id.
            EXPECT_EQ(2, Threaded(ids[1])->m_Value);
        }
        EXPECT_FALSE(m_Store->GetRemapper().HasActiveRange());
    }
}

TEST_F(ObjectLoadingTest, TheOperationHandOverGoesInClassOrderAndQueuedObjectsLeaveTheMap)
{
    const std::string path = Write("assets", ThingFile({{1, 30, kMaterialClass},
                                                        {2, 20, kShaderClass},
                                                        {3, 10, kTextureClass},
                                                        {4, 40}}));
    LoadProgress progress;
    // A count of -1 without a list asks for every object of the file. The pass then sets the total
    // itself, here to 4.
    ASSERT_EQ(0, m_Store->LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, progress));
    EXPECT_FLOAT_EQ(4.0f, progress.total);
    ActivationQueue scene(kMemTempAlloc);
    const int32_t other = IDOf(path, 4);
    // Moves object 4 out of the activation map into the scene's queue. From then on the store no
    // longer finds it, and the hand-over below must not post it a second time.
    m_Store->QueueForActivation(&other, 1, scene);
    EXPECT_EQ(1u, scene.GetClass(7).size());
    EXPECT_EQ(nullptr, m_Store->FindProducedObject(other));

    ObjectIntegrationQueue queue;
    m_Store->PostThreadedObjectsToOperation(queue);
    std::vector<int32_t> posted;
    int32_t id = 0;
    while (queue.PeekInstanceID(id))
    {
        posted.push_back(id);
        queue.PopInstanceID();
        // TakeAndAwakeThreadedObject expects the activation lock to be held and releases it
        // itself, so the lock is taken anew for each object.
        ASSERT_TRUE(m_Store->TryLockActivation());
        ASSERT_NE(nullptr, m_Store->TakeAndAwakeThreadedObject(id));
    }
    // Path ids 3, 2 and 1 are the texture, the shader and the material. Object 4 is missing
    // because the scene's queue has it.
    EXPECT_EQ((std::vector<int32_t>{IDOf(path, 3), IDOf(path, 2), IDOf(path, 1)}), posted);
    EXPECT_EQ((std::vector<int32_t>{10, 20, 30}), LoadThing::s_AwakeOrder);
    // Taken once: a second take finds nothing and still releases the lock.
    m_Store->LockActivation();
    EXPECT_EQ(nullptr, m_Store->TakeAndAwakeThreadedObject(IDOf(path, 3)));
    EXPECT_FALSE(m_Store->IsLoadingLockHeldByCurrentThread());
    // Objects are registered before any of them is awoken. The value 40 comes too late for the
    // awake order checked above.
    scene.RegisterAll();
    scene.AwakeAll();
}

TEST_F(ObjectLoadingTest, ABehaviourGetsItsScriptReferenceAndInstanceBeforeItsDataIsRead)
{
    SerializedFileWriter writer = ThingFile({{1, 1, kMonoBehaviourPersistentTypeID}, {2, 2, kMonoBehaviourPersistentTypeID}});
    // ThingFile gives both behaviours the same type record. A second record is needed because the
    // script index is kept in the type, and object 1 is then pointed at it.
    writer.types.push_back(MakeType(kMonoBehaviourPersistentTypeID));
    writer.types[0].scriptTypeIndex = 0;
    writer.types[1].scriptTypeIndex = 1;
    writer.objects[1].type = 1;
    // Each entry is a file index, 0 for this file, and a path id. The file holds no object 40 or
    // 41; the ids alone matter.
    writer.scriptTypes.push_back({0, 40});
    writer.scriptTypes.push_back({0, 41});
    const std::string path = Write("assets", writer);
    // Makes script 41 live under the id the file refers to, while 40 stays without an object. This
    // gives one behaviour with a script and one without.
    Object* script = Object::Produce(&s_Records.script, IDOf(path, 41), kMemBaseObject, kObjectCreateRegisterLocked);

    struct Created
    {
        int32_t scriptID;
        Object* script;
        int32_t valueAtCreation;
    };
    // Static because the hooks cannot capture, and cleared at the start since it outlives the
    // test.
    static std::vector<Created> s_Created;
    s_Created.clear();
    ScriptLayoutHooks hooks;
    hooks.isScriptObject = [](Object& object) { return object.GetType() == &s_Records.script; };
    // Notes the value as it is at the moment of creation. The 0 seen there, against the 1 found
    // after the load, proves that the instance was made before the data was read.
    hooks.createBehaviourInstance = [](Object& behaviour, int32_t scriptID, Object* found)
    { s_Created.push_back({scriptID, found, static_cast<LoadThing&>(behaviour).m_Value}); };
    SetScriptLayoutHooks(hooks);
    const int32_t ids[] = {IDOf(path, 1), IDOf(path, 2)};
    LoadProgress progress;
    m_Store->LoadObjects(ids, 2, progress);
    ASSERT_EQ(2u, s_Created.size());
    // Script 40 is neither live nor produced: its id without a script.
    EXPECT_EQ(IDOf(path, 40), s_Created[0].scriptID);
    EXPECT_EQ(nullptr, s_Created[0].script);
    EXPECT_EQ(IDOf(path, 41), s_Created[1].scriptID);
    EXPECT_EQ(script, s_Created[1].script);
    EXPECT_EQ(0, s_Created[0].valueAtCreation);
    EXPECT_EQ(1, Threaded(ids[0])->m_Value);
}

TEST_F(ObjectLoadingTest, TheActivationMapGrowsPastHalfAndShrinksAtTheNextInsertionUnderAFifth)
{
    SerializedFileWriter writer = ThingFile({});
    // ThingFile takes an initializer list, which a loop cannot fill, so the type record and the 40
    // objects are added by hand in the same four-word layout.
    writer.types.push_back(MakeType(kThingClass));
    for (int64_t pathID = 1; pathID <= 40; ++pathID)
        writer.objects.push_back(MakeObject(pathID, 0, Words({uint32_t(pathID), 0, 0, 0})));
    const std::string path = Write("assets", writer);
    EXPECT_EQ(32u, m_Store->GetActivationMapBucketCount());
    std::vector<int32_t> ids;
    for (int64_t pathID = 1; pathID <= 40; ++pathID)
    {
        ids.push_back(IDOf(path, pathID));
        // Produces without reading, which is enough to put an entry into the map.
        ASSERT_NE(nullptr, m_Store->FindOrProduceObjectThreaded(ids.back()));
        // 16 entries are exactly half of 32 buckets and still fit; the 17th doubles the map to 64.
        // The 33rd passes half of 64 in the same way, so 40 entries end in 128 buckets.
        if (pathID == 16 || pathID == 17)
        {
            EXPECT_EQ(pathID == 16 ? 32u : 64u, m_Store->GetActivationMapBucketCount());
        }
    }
    EXPECT_EQ(128u, m_Store->GetActivationMapBucketCount());
    ActivationQueue moved(kMemTempAlloc);
    // Leaves 2 entries in 128 buckets. Removal alone does not shrink the map, so the count stays
    // until the next insertion finds it under a fifth full and goes back to 32.
    m_Store->QueueForActivation(ids.data(), 38, moved);
    EXPECT_EQ(128u, m_Store->GetActivationMapBucketCount());
    const std::string other = Write("other", ThingFile({{1, 1}}));
    ASSERT_NE(nullptr, m_Store->FindOrProduceObjectThreaded(IDOf(other, 1)));
    EXPECT_EQ(32u, m_Store->GetActivationMapBucketCount());
    // The 38 moved objects are no longer in the activation map, where the integration in TearDown
    // would reach them, so they are registered here.
    moved.RegisterAll();
}

// The store between the loading thread and the main thread.
class ObjectLoadingThreadTest : public ObjectLoadingTest
{
};

TEST_F(ObjectLoadingThreadTest, AnObjectReadOnTheLoadingThreadIsTakenNotReadAgain)
{
    const std::string path = Write("assets", ThingFile({{1, 1}}));
    const int32_t id = IDOf(path, 1);
    std::thread loading(
        [&]
        {
            LoadProgress progress;
            m_Store->LoadObjects(&id, 1, progress);
        });
    // Joined before anything is checked, so the object is complete and the main thread is the only
    // one using the store.
    loading.join();
    LoadThing* read = Threaded(id);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(id));
    // The same pointer comes back and the read count stays at 1: the main thread only integrates
    // what the other thread has read. A second read would make the object's data change under
    // anyone already holding it.
    EXPECT_EQ(read, m_Store->LoadObjectByInstanceID(id));
    EXPECT_EQ(read, FindObjectInInstanceIDMap(id));
    EXPECT_EQ(1, read->reads);
    EXPECT_EQ(1, read->awakes);
    EXPECT_EQ(3, read->awakeMode);
}

TEST_F(ObjectLoadingThreadTest, AnEmptyListTakesNoLockAndReadsNothing)
{
    const std::string path = Write("assets", ThingFile({{1, 1}}));
    const int32_t id = IDOf(path, 1);
    // Produced but not read, so there is work waiting. A call that went on to read what is left
    // over would show in the checks below.
    ASSERT_NE(nullptr, m_Store->FindOrProduceObjectThreaded(id));
    // A handshake: the holder sets 1 once it has the store lock and gives it up only after the
    // test sets 2.
    std::atomic<int> step{0};
    std::thread holder(
        [&]
        {
            m_Store->Lock();
            step.store(1);
            while (step.load() != 2)
                std::this_thread::yield();
            m_Store->Unlock();
        });
    while (step.load() != 1)
        std::this_thread::yield();
    // Would wait for the holder forever if it took the store lock.
    LoadProgress progress;
    // The pointer is valid and names a loadable object; only the count of 0 makes the list empty.
    m_Store->LoadObjects(&id, 0, progress);
    // The lock is still held by the other thread here, so neither lookup may need it. The object
    // is found as produced but not as read.
    EXPECT_EQ(nullptr, m_Store->FindThreadedObject(id));
    EXPECT_NE(nullptr, m_Store->FindProducedObject(id));
    step.store(2);
    holder.join();
    // Reads the object left over from above. It comes after the join, when the store lock is free
    // again.
    m_Store->LoadRemainingProducedObjects();
    EXPECT_NE(nullptr, Threaded(id));
}
