#include "Runtime/Animation/GenericAnimationBindings.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"

void GenericAnimationBindingRegistry::RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind,
                                                             AnimationBinding* binding)
{
    if (binding == nullptr)
        return;
    for (const ClassAnimationBinding& entry : m_Registrations)
    {
        if (entry.binding == binding)
            return;
        // One binder per binding kind: a second class asking for a kind
        // already taken is refused, never silently put in its place.
        if (entry.bindingKind == bindingKind)
        {
            ORVEX_ERROR("The animation binding kind %d of class %s is already taken by class %s.", bindingKind,
                        type.className, entry.type->className);
            return;
        }
    }
    m_Registrations.push_back({&type, bindingKind, binding});
}

void GenericAnimationBindingRegistry::UnregisterGenericBinding(AnimationBinding* binding)
{
    std::erase_if(m_Registrations, [binding](const ClassAnimationBinding& entry) { return entry.binding == binding; });
}

bool GenericAnimationBindingRegistry::FindFloatBinding(const RuntimeTypeRecord& type, const char* attribute,
                                                       Match& match) const
{
    for (const RuntimeTypeRecord* klass = &type; klass != nullptr; klass = klass->base)
        for (const ClassAnimationBinding& entry : m_Registrations)
        {
            uint32_t bound = 0;
            if (entry.type == klass && entry.binding->GenerateBinding(attribute, false, bound))
            {
                match = {entry.bindingKind, entry.binding, bound};
                return true;
            }
        }
    return false;
}

GenericAnimationBindingRegistry& GetGenericAnimationBindingRegistry()
{
    static GenericAnimationBindingRegistry s_Registry;
    return s_Registry;
}

void InstallGenericAnimationBindings()
{
    GenericAnimationBindingRegistry& registry = GetGenericAnimationBindingRegistry();
    registry.Clear();
    for (const ClassAnimationBinding& entry : GetClassAnimationBindings())
        registry.RegisterGenericBinding(*entry.type, entry.bindingKind, entry.binding);
    SetAnimationModuleInterface(&registry);
}

void UninstallGenericAnimationBindings()
{
    if (GetAnimationModuleInterface() == &GetGenericAnimationBindingRegistry())
        SetAnimationModuleInterface(nullptr);
    GetGenericAnimationBindingRegistry().Clear();
}
