/*
 * Keeps one process-wide list of class bindings in registration order, holding the binding
 * pointers without owning them.
 */
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"

#include <algorithm>

namespace
{
std::vector<ClassAnimationBinding>& ClassBindings()
{
    // Built on the first call, so registering works whatever the order of static initialisation.
    static std::vector<ClassAnimationBinding> s_Bindings;
    return s_Bindings;
}
} // namespace

const std::vector<ClassAnimationBinding>& GetClassAnimationBindings()
{
    return ClassBindings();
}

void AddClassAnimationBinding(const RuntimeTypeRecord& type, int32_t bindingKind, AnimationBinding* binding)
{
    ClassBindings().push_back({&type, bindingKind, binding});
}

void RemoveClassAnimationBinding(AnimationBinding* binding)
{
    // Matches by pointer; an unknown binding leaves the list unchanged.
    std::erase_if(ClassBindings(), [binding](const ClassAnimationBinding& entry) { return entry.binding == binding; });
}
