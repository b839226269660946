/*
 * Exposes a behaviour's enabled state to animation curves as a float, through one stateless
 * binding object that the register and unregister functions manage by way of the shared s_Binding
 * pointer.
 */
#include "Runtime/Mono/MonoBehaviourEnabledBinding.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"

namespace
{
constexpr float kEnabledThreshold = 0.001f;

class MonoBehaviourEnabledBinding : public AnimationBinding
{
public:
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        // Set even when the curve is refused; the other methods ignore it because a single
        // property is bound.
        attribute = 0;
        return !pptrCurve && attributeName != nullptr && std::strcmp(attributeName, "m_Enabled") == 0;
    }

    const RuntimeTypeRecord* GetValueType(uint32_t) const override { return &MessageParameterTypes::Bool; }

    float GetFloatValue(Object* target, uint32_t) const override
    {
        // The cast is unchecked, so a non-null target must be a MonoBehaviour; null reads as 0.0.
        return target != nullptr && static_cast<MonoBehaviour*>(target)->GetEnabled() ? 1.0f : 0.0f;
    }

    void SetFloatValue(Object* target, uint32_t, float value) const override
    {
        // Both comparisons are strict: 0.001f itself disables, -0.5 enables, and NaN fails both,
        // so it disables.
        if (target != nullptr)
            static_cast<MonoBehaviour*>(target)->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
    }
};

MonoBehaviourEnabledBinding* s_Binding = nullptr;
} // namespace

void RegisterMonoBehaviourEnabledBinding()
{
    RegisterClassAnimationBinding(s_Binding, MonoBehaviour::GetTypeStatic(), kMonoBehaviourEnabledBindingKind);
}

void UnregisterMonoBehaviourEnabledBinding()
{
    ReleaseClassAnimationBinding(s_Binding);
}

AnimationBinding* GetMonoBehaviourEnabledBinding()
{
    // Callers must handle null before registration.
    return s_Binding;
}
