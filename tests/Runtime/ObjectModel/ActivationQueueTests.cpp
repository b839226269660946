#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<std::string> s_Awakes;
// The scripting slot each awake found (with slot hooks installed); each awake
// leaves its own object in the slot.
void* s_Slot = nullptr;
std::vector<void*> s_SlotsSeen;

struct QueueRecords
{
    RuntimeTypeRecord texture, texture2D, shader, material, monoBehaviour, navMeshAgent, renderer;
} s_Records;

// Records "tag:mode" on awake; may destroy another object from its awake.
template<class Base, RuntimeTypeRecord QueueRecords::*kRecord>
class Recorder : public Base
{
public:
    Recorder(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(Recorder, label, label, mode);
    }
    const RuntimeTypeRecord* GetType() const override { return &(s_Records.*kRecord); }
    void AwakeAfterLoad(int32_t mode) override
    {
        s_Awakes.push_back(tag + ":" + std::to_string(mode) + (IsDestroyImmediateForbidden() ? "!" : ""));
        if (const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks())
        {
            s_SlotsSeen.push_back(hooks->getThreadLocalSlot());
            hooks->setThreadLocalSlot(this);
        }
        if (destroyOnAwake != nullptr)
            DestroyAndFreeObject(destroyOnAwake);
    }
    void CheckConsistency() override { s_Awakes.push_back(tag + ":check"); }

    std::string tag;
    Object* destroyOnAwake = nullptr;
};

typedef Recorder<NamedObject, &QueueRecords::texture2D> TestTexture2D;
typedef Recorder<NamedObject, &QueueRecords::shader> TestShader;
typedef Recorder<NamedObject, &QueueRecords::material> TestMaterial;
typedef Recorder<Component, &QueueRecords::monoBehaviour> TestMonoBehaviour;
typedef Recorder<Component, &QueueRecords::navMeshAgent> TestNavMeshAgent;
typedef Recorder<Component, &QueueRecords::renderer> TestRenderer;

std::vector<std::pair<int32_t, int32_t>> s_ScriptOrders;
int s_ScriptOrderCalls = 0;

bool ScriptOrder(int32_t instanceID, int32_t& order)
{
    ++s_ScriptOrderCalls;
    for (const auto& entry : s_ScriptOrders)
        if (entry.first == instanceID)
        {
            order = entry.second;
            return true;
        }
    return false;
}

class ActivationQueueTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        s_Awakes.clear();
        s_ScriptOrders.clear();
        s_ScriptOrderCalls = 0;
        // Earlier suites may leave the id counter anywhere (even exhausted):
        // the start-up restarts it.
        StartObjectModel();
        GetClassOrderTable().Set(s_Records.navMeshAgent, 15, -100);
        GetClassOrderTable().SetScriptExecutionOrderHook(ScriptOrder);
    }

    void RegisterTestClasses(TypeRegistry& registry) override
    {
        const RuntimeTypeRecord* named = &NamedObject::GetTypeStatic();
        const RuntimeTypeRecord* component = &Component::GetTypeStatic();
        registry.RegisterObjectClass(&s_Records.texture, named, "Texture", 27, 0, nullptr);
        registry.RegisterObjectClass(&s_Records.texture2D, &s_Records.texture, "Texture2D", 28, 0,
                                     TestTexture2D::Create);
        registry.RegisterObjectClass(&s_Records.shader, named, "Shader", 48, 0, TestShader::Create);
        registry.RegisterObjectClass(&s_Records.material, named, "Material", 21, 0, TestMaterial::Create);
        registry.RegisterObjectClass(&s_Records.monoBehaviour, component, "MonoBehaviour", 114, 0,
                                     TestMonoBehaviour::Create);
        registry.RegisterObjectClass(&s_Records.navMeshAgent, component, "NavMeshAgent", 195, 0,
                                     TestNavMeshAgent::Create);
        registry.RegisterObjectClass(&s_Records.renderer, component, "Renderer", 25, 0, TestRenderer::Create);
    }

    void TearDown() override
    {
        // Some tests destroy objects themselves: go by id.
        for (int32_t instanceID : m_Objects)
            DestroyAndFreeObject(InstanceIDToObject(instanceID));
        GetClassOrderTable().Destroy();
        StopObjectModel();
    }

    template<class T>
    T* Make(const char* tag)
    {
        T* object = static_cast<T*>(
            Object::Produce(&(s_Records.*GetRecord<T>()), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->tag = tag;
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    template<class T>
    static RuntimeTypeRecord QueueRecords::*GetRecord();

    std::vector<int32_t> m_Objects;
};

template<>
RuntimeTypeRecord QueueRecords::*ActivationQueueTest::GetRecord<TestTexture2D>()
{
    return &QueueRecords::texture2D;
}
template<>
RuntimeTypeRecord QueueRecords::*ActivationQueueTest::GetRecord<TestShader>()
{
    return &QueueRecords::shader;
}
template<>
RuntimeTypeRecord QueueRecords::*ActivationQueueTest::GetRecord<TestMaterial>()
{
    return &QueueRecords::material;
}
template<>
RuntimeTypeRecord QueueRecords::*ActivationQueueTest::GetRecord<TestMonoBehaviour>()
{
    return &QueueRecords::monoBehaviour;
}
template<>
RuntimeTypeRecord QueueRecords::*ActivationQueueTest::GetRecord<TestNavMeshAgent>()
{
    return &QueueRecords::navMeshAgent;
}
template<>
RuntimeTypeRecord QueueRecords::*ActivationQueueTest::GetRecord<TestRenderer>()
{
    return &QueueRecords::renderer;
}

TEST_F(ActivationQueueTest, ClassesFollowTheRulesAndTheOverride)
{
    struct Case
    {
        const RuntimeTypeRecord* type;
        int32_t expected;
    } const cases[] = {
        {&GameObject::GetTypeStatic(), 1}, {&s_Records.texture2D, 3},          {&s_Records.shader, 4},
        {&s_Records.material, 5},          {&s_Records.renderer, 12},          {&s_Records.monoBehaviour, 15},
        {&s_Records.navMeshAgent, 15},     {&NamedObject::GetTypeStatic(), 7},
    };
    for (const Case& test : cases)
        EXPECT_EQ(GetActivationClass(*test.type), test.expected) << test.type->className;
}

TEST_F(ActivationQueueTest, IntegrationChecksEveryObjectThenAwakesAssetsBeforeTheirUsersWhateverTheFileOrder)
{
    ActivationQueue queue(kMemTempAlloc);
    queue.Add(Make<TestMaterial>("material"));
    queue.Add(Make<TestShader>("shader"));
    queue.Add(Make<TestTexture2D>("texture"));
    queue.AwakeAll();
    EXPECT_EQ(s_Awakes, (std::vector<std::string>{"texture:check", "shader:check", "material:check", "texture:3",
                                                  "shader:3", "material:3"}));
}

TEST_F(ActivationQueueTest, EveryAwakeRunsWithTheScriptingSlotClearedThenTheSlotIsRestored)
{
    ScriptingRuntimeHooks hooks{};
    hooks.getThreadLocalSlot = [] { return s_Slot; };
    hooks.setThreadLocalSlot = [](void* value) { s_Slot = value; };
    int caller = 0;
    s_Slot = &caller;
    s_SlotsSeen.clear();
    ActivationQueue queue(kMemTempAlloc);
    queue.Add(Make<TestShader>("shader"));
    queue.Add(Make<TestTexture2D>("texture"));
    SetScriptingRuntimeHooks(&hooks);
    queue.AwakeAll();
    SetScriptingRuntimeHooks(nullptr);
    EXPECT_EQ(s_SlotsSeen, (std::vector<void*>{nullptr, nullptr}));
    EXPECT_EQ(s_Slot, &caller);
}

TEST_F(ActivationQueueTest, ScriptsAwakeByExecutionOrderThenDescendingInstanceID)
{
    TestMonoBehaviour* late = Make<TestMonoBehaviour>("late");
    TestMonoBehaviour* tieA = Make<TestMonoBehaviour>("tieA");
    TestMonoBehaviour* tieB = Make<TestMonoBehaviour>("tieB");
    TestMonoBehaviour* early = Make<TestMonoBehaviour>("early");
    TestNavMeshAgent* agent = Make<TestNavMeshAgent>("agent");
    s_ScriptOrders = {{late->GetInstanceID(), 5},
                      {tieA->GetInstanceID(), 0},
                      {tieB->GetInstanceID(), 0},
                      {early->GetInstanceID(), -10}};
    ActivationQueue queue(kMemTempAlloc);
    for (Object* object : std::vector<Object*>{late, tieA, tieB, early, agent})
        queue.Add(object);
    queue.AwakeAllForActivation(8, false);
    // Runtime ids count down, so tieB (made later) has the smaller id.
    EXPECT_EQ(s_Awakes, (std::vector<std::string>{"agent:8", "early:8", "tieA:8", "tieB:8", "late:8"}));
    // The sort asks each script's order once.
    EXPECT_EQ(s_ScriptOrderCalls, 5);
}

TEST_F(ActivationQueueTest, AnObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    TestTexture2D* texture = Make<TestTexture2D>("texture");
    TestMaterial* material = Make<TestMaterial>("material");
    texture->destroyOnAwake = material;
    ActivationQueue queue(kMemTempAlloc);
    queue.Add(material);
    queue.Add(texture);
    queue.AwakeAll();
    EXPECT_EQ(s_Awakes, (std::vector<std::string>{"texture:check", "material:check", "texture:3"}));
}

// Loaded objects the queue registers itself: one whose id another object
// holds is not registered, and its id leads to that other object; one
// destroyed by an earlier awake after the registration is skipped.
TEST_F(ActivationQueueTest, RegisteredObjectsAreTheOnesTheirIdsLeadToDuringTheIntegration)
{
    TestTexture2D* texture = Make<TestTexture2D>("texture");
    const RuntimeTypeRecord* textureType = &s_Records.texture2D;
    TestTexture2D* duplicate = static_cast<TestTexture2D*>(
        Object::Produce(textureType, texture->GetInstanceID(), kMemBaseObject, kObjectCreateCallerRegisters));
    duplicate->tag = "duplicate";
    TestShader* shader = static_cast<TestShader*>(
        Object::Produce(&s_Records.shader, Object::AllocateInstanceID(), kMemBaseObject, kObjectCreateCallerRegisters));
    shader->tag = "shader";
    TestMaterial* material = static_cast<TestMaterial*>(Object::Produce(
        &s_Records.material, Object::AllocateInstanceID(), kMemBaseObject, kObjectCreateCallerRegisters));
    material->tag = "material";
    m_Objects.push_back(shader->GetInstanceID());
    m_Objects.push_back(material->GetInstanceID());
    shader->destroyOnAwake = material;
    {
        LogCapture log;
        ActivationQueue queue(kMemTempAlloc);
        queue.Add(material);
        queue.Add(duplicate);
        queue.Add(shader);
        queue.RegisterAll();
        EXPECT_EQ(1u, log.Get().size());
        queue.AwakeAll();
    }
    EXPECT_EQ(s_Awakes, (std::vector<std::string>{"texture:check", "shader:check", "material:check", "texture:3",
                                                  "shader:3"}));
    EXPECT_EQ(texture, InstanceIDToObject(texture->GetInstanceID()));
    // Unregistering leaves the entry of the object that holds the id alone.
    DestroyAndFreeObject(duplicate);
}

TEST_F(ActivationQueueTest, LiveQueuedObjectsDestroyedBeforeOrDuringTheActivationAreSkipped)
{
    // Queued live, the pointers stand in for the ids only while nothing has
    // been destroyed: the shader goes before the pass, the material in the
    // texture's awake (textures awake before materials).
    TestTexture2D* texture = Make<TestTexture2D>("texture");
    TestShader* shader = Make<TestShader>("shader");
    TestMaterial* material = Make<TestMaterial>("material");
    TestRenderer* renderer = Make<TestRenderer>("renderer");
    texture->destroyOnAwake = material;
    ActivationQueue queue(kMemTempAlloc);
    queue.AddLive(renderer);
    queue.AddLive(material);
    queue.AddLive(shader);
    queue.AddLive(texture);
    DestroyAndFreeObject(shader);
    queue.AwakeAllForActivation(8, false);
    EXPECT_EQ(s_Awakes, (std::vector<std::string>{"texture:8", "renderer:8"}));
}

TEST_F(ActivationQueueTest, ActivationChecksGameObjectsAndTransformsFirstThenEachClassBeforeItsAwake)
{
    ActivationQueue queue(kMemTempAlloc);
    queue.Add(Make<TestRenderer>("renderer"));
    queue.Add(Make<TestShader>("shader"));
    queue.AwakeAllForActivation(8, true);
    EXPECT_EQ(s_Awakes, (std::vector<std::string>{"shader:check", "shader:8", "renderer:check", "renderer:8"}));
}

TEST_F(ActivationQueueTest, GameObjectClassAwakesWithImmediateDestructionForbiddenAndTheGuardIsRestored)
{
    // The renderer class is moved into the game-object class by an override.
    GetClassOrderTable().Set(s_Records.renderer, 1, 0);
    ActivationQueue queue(kMemTempAlloc);
    queue.Add(Make<TestShader>("shader"));
    queue.Add(Make<TestRenderer>("renderer"));
    bool before = SetDestroyImmediateForbidden(false);
    queue.AwakeAll();
    EXPECT_FALSE(IsDestroyImmediateForbidden());
    SetDestroyImmediateForbidden(before);
    EXPECT_EQ(s_Awakes, (std::vector<std::string>{"renderer:check", "shader:check", "renderer:3!", "shader:3"}));
}
} // namespace

TEST_F(ActivationQueueTest, OrderTableAnswersGroupsAndOrdersOfObjects)
{
    const ClassOrderTable& table = GetClassOrderTable();
    EXPECT_EQ(table.GetGroup(s_Records.navMeshAgent), 15);
    EXPECT_EQ(table.GetGroup(s_Records.texture), kNoActivationClassOverride);

    TestNavMeshAgent* agent = Make<TestNavMeshAgent>("agent");
    TestMonoBehaviour* late = Make<TestMonoBehaviour>("late");
    TestMonoBehaviour* early = Make<TestMonoBehaviour>("early");
    TestMonoBehaviour* plain = Make<TestMonoBehaviour>("plain");
    s_ScriptOrders = {{late->GetInstanceID(), 5}, {early->GetInstanceID(), -10}};
    const int32_t gone = Make<TestRenderer>("gone")->GetInstanceID();
    DestroyAndFreeObject(InstanceIDToObject(gone));

    const struct
    {
        int32_t instanceID;
        int32_t order;
    } cases[] = {
        {agent->GetInstanceID(), -100},
        {late->GetInstanceID(), 5},
        {early->GetInstanceID(), -10},
        {plain->GetInstanceID(), 0},
        {gone, 0},
        {0, 0},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(table.GetOrderOf(entry.instanceID), entry.order) << entry.instanceID;
    // The typed form takes the given class's entry, the script's order first.
    EXPECT_EQ(table.GetOrderOfTyped(agent->GetInstanceID(), s_Records.renderer), 0);
    EXPECT_EQ(table.GetOrderOfTyped(plain->GetInstanceID(), s_Records.navMeshAgent), -100);
    EXPECT_EQ(table.GetOrderOfTyped(late->GetInstanceID(), s_Records.navMeshAgent), 5);

    EXPECT_TRUE(CompareExecutionOrder(agent->GetInstanceID(), early->GetInstanceID()));
    EXPECT_TRUE(CompareExecutionOrder(early->GetInstanceID(), late->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(late->GetInstanceID(), early->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(plain->GetInstanceID(), gone));

    // A new table starts unset, without the hook.
    GetClassOrderTable().Create(GetTypeRegistry().GetTypeCount());
    EXPECT_EQ(table.GetGroup(s_Records.navMeshAgent), kNoActivationClassOverride);
    EXPECT_EQ(table.GetOrderOf(late->GetInstanceID()), 0);
}
