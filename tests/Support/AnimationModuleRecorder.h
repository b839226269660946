#pragma once

// An animation module that records the generic bindings classes register
// with it; install it (SetAnimationModuleInterface) before the classes start.

#include <cstdint>
#include <vector>

#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"

struct RegisteredAnimationBinding
{
    const RuntimeTypeRecord* type;
    int32_t kind;
    AnimationBinding* binding;
};

class RecordingAnimationModule : public AnimationModuleInterface
{
public:
    void RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind, AnimationBinding* binding) override
    {
        registered.push_back({&type, bindingKind, binding});
    }

    // The registrations of one class.
    std::vector<RegisteredAnimationBinding> Of(const RuntimeTypeRecord& type) const
    {
        std::vector<RegisteredAnimationBinding> found;
        for (const RegisteredAnimationBinding& entry : registered)
            if (entry.type == &type)
                found.push_back(entry);
        return found;
    }

    std::vector<RegisteredAnimationBinding> registered;
};
