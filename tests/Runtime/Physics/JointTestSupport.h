#pragma once

// The joint suites' fixture: a physics manager, game objects made with their
// components (a joint's frames follow the spawn position), fixed steps, and
// a probe component that hears "OnJointBreak".

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace physicstest
{
// Hears "OnJointBreak"; may deactivate another game object when it does.
class BreakProbe : public Component
{
public:
    BreakProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(BreakProbe, Component)
    // The interest mask holds the first 32 messages; a later one has no bit.
    uint32_t GetMessageInterestMask() const override
    {
        const int32_t index = kOnJointBreak.GetMessageIndex();
        return index >= 0 && index < 32 ? 1u << index : 0u;
    }
    GameObject* deactivateOnBreak = nullptr;
};

struct BreakHeard
{
    std::string receiver;
    float force;
    bool jointStillThere;
};
inline std::vector<BreakHeard> s_Breaks;

inline void OnJointBreak(Object* receiver, int32_t, MessageData& data)
{
    BreakProbe* probe = static_cast<BreakProbe*>(receiver);
    float force = 0.0f;
    std::memcpy(&force, &data.data, sizeof(force));
    GameObject* gameObject = probe->GetGameObjectPtr();
    s_Breaks.push_back(
        {gameObject->GetName(), force, gameObject->QueryComponentByType(Joint::GetTypeStatic()) != nullptr});
    if (probe->deactivateOnBreak != nullptr)
        probe->deactivateOnBreak->SetActive(false);
}

inline float Radians(float degrees)
{
    return float(double(degrees) / 360.0 * 2.0 * double(3.1415927f));
}

// The stored fields every joint layout begins with, for the suites' older or
// damaged layouts.
struct StoredJointHead
{
    PPtr<Object> m_GameObject;
    PPtr<Object> m_ConnectedBody;
    Vector3f m_Anchor = Vector3f(0, 0, 0);
    Vector3f m_Axis = Vector3f(1, 0, 0);
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_ConnectedAnchor = Vector3f(0, 0, 0);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Axis, "m_Axis");
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    }
};

class JointTest : public PhysicsFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { BreakProbe::RegisterClass(registry); }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(BreakProbe::GetTypeStatic(), kOnJointBreak, &OnJointBreak,
                                        &MessageParameterTypes::Float);
    }
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        s_Breaks.clear();
        m_Manager = &MakeManager();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            if (InstanceIDToObject(gameObject->GetInstanceID()) != nullptr)
                DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        PhysicsFixture::TearDown();
    }

    GameObject& Spawn(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        std::vector<const char*> names(components);
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        m_Roots.push_back(gameObject);
        // The joint was made at the origin: its frames follow the move (a
        // loaded scene has its poses before the joints wake).
        if (Joint* joint = static_cast<Joint*>(gameObject->QueryComponentByType(Joint::GetTypeStatic())))
            joint->SetAutoConfigureConnectedAnchor(true);
        return *gameObject;
    }
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.QueryTransform());
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }

    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Roots;
};

} // namespace physicstest
