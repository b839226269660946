/*
 * Holds the process-wide pointers through which lower code reaches installed modules. One macro
 * expands the header's slot list into storage, getter and setter, so a name added to that list
 * gets all three. The setters only overwrite a pointer: the previous object is neither deleted nor
 * told, and passing null empties the slot.
 */
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

// For AudioModuleInterface this yields s_AudioModuleInterface, GetAudioModuleInterface and
// SetAudioModuleInterface. Forward declarations suffice, since only pointers are copied.
#define ORVEX_DEFINE_MODULE_SLOT(NAME)                                                                                 \
    namespace                                                                                                          \
    {                                                                                                                  \
    NAME* s_##NAME = nullptr;                                                                                          \
    }                                                                                                                  \
    NAME* Get##NAME()                                                                                                  \
    {                                                                                                                  \
        return s_##NAME;                                                                                               \
    }                                                                                                                  \
    void Set##NAME(NAME* moduleInterface)                                                                              \
    {                                                                                                                  \
        s_##NAME = moduleInterface;                                                                                    \
    }
ORVEX_MODULE_SLOTS(ORVEX_DEFINE_MODULE_SLOT)
#undef ORVEX_DEFINE_MODULE_SLOT

namespace
{
SkinnedMeshAnimationFunction s_SkinnedMeshAnimationFunction = nullptr;
} // namespace

// Written by hand because its name is not in the slot list: it has no storage and no setter.
AuxiliaryModuleInterface* GetAuxiliaryModuleInterface()
{
    return nullptr;
}

SkinnedMeshAnimationFunction GetSkinnedMeshAnimationFunction()
{
    return s_SkinnedMeshAnimationFunction;
}

// Null withdraws the function; jobs already scheduled are not waited for here.
void SetSkinnedMeshAnimationFunction(SkinnedMeshAnimationFunction function)
{
    s_SkinnedMeshAnimationFunction = function;
}
