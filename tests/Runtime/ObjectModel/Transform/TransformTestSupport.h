#pragma once

// A process registry with the core classes (the real Transform among them)
// and a probe component that records the Transform messages its game object
// receives as "name:Message" texts ("name:OnTransformChanged(flags)"), plus
// helpers that build named game objects with a Transform and a probe, and a
// fixture for RectTransform trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyTree.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Support/EngineFixture.h"

namespace transform_test
{
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

inline RuntimeTypeRecord& ProbeType()
{
    static RuntimeTypeRecord record;
    return record;
}

class ProbeComponent : public Component
{
public:
    ProbeComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &ProbeType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(ProbeComponent, label, label, mode);
    }
    void AwakeAfterLoad(int32_t awakeMode) override
    {
        if (record)
            Events().push_back(std::string(GetName()) + ":awake" + std::to_string(awakeMode));
    }
    void Deactivate(int32_t) override
    {
        if (onDeactivate)
            onDeactivate();
    }
    bool record = false;
    std::function<void()> onDeactivate;
};

inline void RecordTransformMessage(Object* receiver, int32_t messageIndex, MessageData& data)
{
    std::string text = std::string(receiver->GetName()) + ":" + GetMessageByIndex(messageIndex)->GetName();
    if (messageIndex == kOnTransformChanged.GetMessageIndex())
        text += "(" + std::to_string(int(data.data)) + ")";
    Events().push_back(text);
}

// Every node of the root's block names a Transform that points back at it,
// and parent indices, fathers and subtree counts agree with the links.
inline void ExpectStorageMatchesLinks(Transform& root)
{
    const TransformAccess access = root.GetTransformAccess();
    const TransformHierarchy& h = *access.hierarchy;
    uint32_t visited = 0;
    for (int node = 0; node != -1; node = h.nextIndices[node], ++visited)
    {
        Transform* transform = h.transforms[node];
        ASSERT_NE(transform, nullptr);
        EXPECT_EQ(transform->GetTransformAccess().hierarchy, &h);
        EXPECT_EQ(transform->GetTransformAccess().index, node);
        const int parent = h.parentIndices[node];
        EXPECT_EQ(parent == -1 ? nullptr : h.transforms[parent], transform->GetParent());
        EXPECT_EQ(h.deepChildCount[node], CountSubtree(transform));
    }
    EXPECT_EQ(visited, h.deepChildCount[0]);
}

class TransformTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        Events().clear();
        StartObjectModel();
    }

    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&ProbeType(), &Component::GetTypeStatic(), "TransformProbe", 5001, 16,
                                     ProbeComponent::Create);
    }

    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        for (const ScriptMessageId* message :
             {&kOnTransformChanged, &kOnBeforeTransformParentChanged, &kOnTransformParentChanged,
              &kOnTransformChildrenChanged, &kOnRectTransformDimensionsChange, &kOnRectTransformRemoved})
            handler.RegisterMessageCallback(ProbeType(), *message, RecordTransformMessage, message->GetParameterType());
    }

    void TearDown() override
    {
        // Off the integration stack, last pushed first, then out of the manager.
        for (auto scene = m_Scenes.rbegin(); scene != m_Scenes.rend(); ++scene)
            GetSceneManager().SceneLoadFinished(*scene, kSceneLoadAdditive);
        for (Scene* scene : m_Scenes)
            GetSceneManager().RemoveScene(scene);
        // Roots first: a root frees its tree's storage, the others only forget it.
        std::stable_partition(m_Objects.begin(), m_Objects.end(),
                              [](Object* object)
                              {
                                  return object->GetType()->IsDerivedFrom(Transform::GetTypeStatic()) &&
                                         static_cast<Transform*>(object)->GetParent() == nullptr;
                              });
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        StopObjectModel();
    }

    template<class T>
    T* Produce(const RuntimeTypeRecord& type)
    {
        T* object = static_cast<T*>(Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return object;
    }

    // A game object with a Transform (awake, with storage) and a probe,
    // active unless asked otherwise, re-parented under `father` (option 0).
    Transform* Node(const char* name, Transform* father = nullptr, bool active = true,
                    const RuntimeTypeRecord& type = Transform::GetTypeStatic())
    {
        GameObject* gameObject = Produce<GameObject>(GameObject::GetTypeStatic());
        gameObject->SetName(name);
        Transform* transform = Produce<Transform>(type);
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(Produce<ProbeComponent>(ProbeType()));
        if (father != nullptr)
            transform->SetParent(father, 0);
        if (active)
            gameObject->Activate();
        Events().clear();
        return transform;
    }

    // A game object and a Transform that were never awakened (no storage, no
    // cached activity), linked under `father` through the lists only.
    Transform* LinkedNode(const char* name, Transform* father)
    {
        GameObject* gameObject = Produce<GameObject>(GameObject::GetTypeStatic());
        gameObject->SetName(name);
        Transform* transform = Produce<Transform>(Transform::GetTypeStatic());
        transform->Reset();
        gameObject->AppendComponentPair(transform);
        if (father != nullptr)
            transform->SetParent(father, kTransformLinksOnly);
        return transform;
    }

    // A loaded scene on top of the integration stack: new roots join it.
    Scene* NewLoadedScene()
    {
        Scene* scene = GetSceneManager().CreateScene();
        GetSceneManager().PushIntegratingScene(scene);
        m_Scenes.push_back(scene);
        return scene;
    }

    void Forget(Object* object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object)); }
    // Forgets the game objects and components of the Transform's subtree.
    void ForgetHierarchy(Transform* transform)
    {
        std::vector<Transform*> pending{transform};
        while (!pending.empty())
        {
            Transform* next = pending.back();
            pending.pop_back();
            GameObject& owner = Owner(next);
            for (uint32_t i = 0; i < owner.GetComponentCount(); ++i)
                Forget(owner.GetComponentPtrAtIndex(i));
            Forget(&owner);
            for (uint32_t i = 0; i < next->GetChildrenCount(); ++i)
                pending.push_back(next->GetChild(i));
        }
    }

    static GameObject& Owner(Transform* transform) { return *transform->GetGameObjectPtr(); }

    std::vector<Object*> m_Objects;
    std::vector<Scene*> m_Scenes;
};

class RectTransformTest : public TransformTest
{
protected:
    RectTransform* Rect(const char* name, Transform* father = nullptr)
    {
        return static_cast<RectTransform*>(Node(name, father, true, RectTransform::GetTypeStatic()));
    }
    // A RectTransform father whose rectangle is (-200, -100, 400, 200).
    RectTransform* Panel()
    {
        RectTransform* panel = Rect("Panel", Node("Canvas"));
        panel->SetSizeDelta(Vector2f(400, 200));
        Events().clear();
        return panel;
    }
};

// The Transform through the binary stream kinds over memory.
inline dynamic_array<uint8_t> Write(Transform& transform, TransferFlags flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(flags);
    cursor.InitWrite(backend);
    transform.TransferWrite(writer);
    EXPECT_TRUE(cursor.CompleteWriting());
    return bytes;
}

inline void Read(Transform& transform, dynamic_array<uint8_t>& bytes, TransferFlags flags)
{
    MemoryCacheReader source(bytes);
    BinaryStreamReader binary(flags);
    binary.GetCachedReader().InitRead(source, 0, bytes.size());
    transform.TransferRead(binary);
    binary.GetCachedReader().End();
}

// The float `steps` units in the last place away (same sign).
inline float StepULPs(float value, int steps)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits += uint32_t(steps);
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline bool IsQueued(const TransformHierarchy* hierarchy)
{
    const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch()->GetQueue();
    return std::find(queue.begin(), queue.end(), hierarchy) != queue.end();
}
} // namespace transform_test
