#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

namespace
{
AnimationModuleInterface* s_AnimationModuleInterface = nullptr;
} // namespace

AnimationModuleInterface* GetAnimationModuleInterface()
{
    return s_AnimationModuleInterface;
}

void SetAnimationModuleInterface(AnimationModuleInterface* moduleInterface)
{
    s_AnimationModuleInterface = moduleInterface;
}
