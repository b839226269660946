// The avatar masks for scripts ("OrvexEngine.AvatarMask::<method>"): a mask
// made by a script's constructor, its body-part switches, its transform
// paths and their weights. Registered from the animation module's
// internal-call entry. Calls on a wrapper without a native mask raise
// NullReferenceException; a null transform raises it before the mask is
// looked at.

#include "Bindings/AvatarBindings.h"

#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;

void AvatarMask_Internal_Create(MonoObject* self)
{
    AvatarMask* mask = static_cast<AvatarMask*>(
        Object::Produce(&AvatarMask::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mask == nullptr)
        return;
    mask->Reset();
    mask->AwakeAfterLoad(kAwakeModeAddComponent);
    Scripting::ConnectScriptingWrapperToObject(self, mask);
}

bool AvatarMask_GetHumanoidBodyPartActive(MonoObject* self, int32_t index)
{
    const AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self);
    return mask != nullptr && mask->GetHumanoidBodyPartActive(index);
}

void AvatarMask_SetHumanoidBodyPartActive(MonoObject* self, int32_t index, bool value)
{
    if (AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self))
        mask->SetHumanoidBodyPartActive(index, value);
}

int32_t AvatarMask_get_transformCount(MonoObject* self)
{
    const AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self);
    return mask != nullptr ? mask->GetTransformCount() : 0;
}

void AvatarMask_set_transformCount(MonoObject* self, int32_t count)
{
    if (AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self))
        mask->SetTransformCount(count);
}

// The transform first: a null one raises before the mask is checked.
Transform* TransformArgument(MonoObject* transform)
{
    Transform* native = static_cast<Transform*>(Scripting::GetCachedNativePointer(transform));
    if (native == nullptr)
        Scripting::RaiseNullException();
    return native;
}

void AvatarMask_Internal_AddTransformPath(MonoObject* self, MonoObject* transform, bool recursive)
{
    Transform* native = TransformArgument(transform);
    if (native == nullptr)
        return;
    if (AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self))
        mask->AddTransformPath(*native, recursive);
}

void AvatarMask_Internal_RemoveTransformPath(MonoObject* self, MonoObject* transform, bool recursive)
{
    Transform* native = TransformArgument(transform);
    if (native == nullptr)
        return;
    if (AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self))
        mask->RemoveTransformPath(*native, recursive);
}

MonoString* AvatarMask_GetTransformPath(MonoObject* self, int32_t index)
{
    const AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self);
    if (mask == nullptr)
        return nullptr;
    const CoreString path = mask->GetTransformPath(index);
    return Scripting::NewStringWithLength(path.c_str(), uint32_t(path.size()));
}

void AvatarMask_SetTransformPath(MonoObject* self, int32_t index, MonoString* path)
{
    if (AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self))
        mask->SetTransformPath(index, Scripting::StringToUTF8(path));
}

bool AvatarMask_GetTransformActive(MonoObject* self, int32_t index)
{
    const AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self);
    return mask != nullptr && mask->GetTransformActive(index) > 0.5f;
}

void AvatarMask_SetTransformActive(MonoObject* self, int32_t index, bool value)
{
    if (AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self))
        mask->SetTransformActive(index, value ? 1.0f : 0.0f);
}

bool AvatarMask_get_hasFeetIK(MonoObject* self)
{
    const AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self);
    return mask != nullptr && mask->GetHasFeetIK();
}
} // namespace

void RegisterAvatarMaskBindings()
{
    const BindingEntry mask[] = {
        {"Internal_Create", BindingFunction(&AvatarMask_Internal_Create)},
        {"GetHumanoidBodyPartActive", BindingFunction(&AvatarMask_GetHumanoidBodyPartActive)},
        {"SetHumanoidBodyPartActive", BindingFunction(&AvatarMask_SetHumanoidBodyPartActive)},
        {"get_transformCount", BindingFunction(&AvatarMask_get_transformCount)},
        {"set_transformCount", BindingFunction(&AvatarMask_set_transformCount)},
        {"Internal_AddTransformPath", BindingFunction(&AvatarMask_Internal_AddTransformPath)},
        {"Internal_RemoveTransformPath", BindingFunction(&AvatarMask_Internal_RemoveTransformPath)},
        {"GetTransformPath", BindingFunction(&AvatarMask_GetTransformPath)},
        {"SetTransformPath", BindingFunction(&AvatarMask_SetTransformPath)},
        {"GetTransformActive", BindingFunction(&AvatarMask_GetTransformActive)},
        {"SetTransformActive", BindingFunction(&AvatarMask_SetTransformActive)},
        {"get_hasFeetIK", BindingFunction(&AvatarMask_get_hasFeetIK)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AvatarMask", mask);
}
