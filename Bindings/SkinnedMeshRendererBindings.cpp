// The internal calls of OrvexEngine.SkinnedMeshRenderer (in the graphics
// group): bones and root bone, quality, shared mesh, off-screen update,
// skinned motion vectors, local bounds, blend shape weights and BakeMesh.
// A null bone array sets no bones. Calls on a wrapper without a native
// component raise NullReferenceException, as does BakeMesh with a null
// target; transform and mesh arguments of another class read as null. Main
// thread.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
using Bindings::GetRef;

// Turns a wrapper argument into a T*, or null when it has no native object or belongs to another
// class. Unlike GetRef, which the calls use for self, a mismatch raises nothing here: the setters
// pass the null on to the renderer.
template<class T>
T* Argument(MonoObject* wrapper)
{
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(wrapper));
    // The null test has to come first because IsDerivedFrom is a member call, and the class test
    // has to precede the static_cast, which checks nothing at run time. A Mesh wrapper given as a
    // root bone fails the class test and comes out as null.
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// Lets the getters hand an unset or unresolved reference to script as null without each testing
// for it.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Builds a new managed array on each call, with the length and order of the renderer's list.
// Writing to an element of the result therefore leaves the renderer alone until the array goes
// back through set_bones.
MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    if (renderer == nullptr)
        return nullptr;
    const dynamic_array<PPtr<Transform>>& bones = renderer->GetBones();
    MonoArray* array =
        Scripting::NewArray(Scripting::ManagedClassForType(&Transform::GetTypeStatic()), uintptr_t(bones.size()));
    // Has to stay ahead of the loop, which would otherwise store into an array that was not made.
    if (array == nullptr)
        return nullptr;
    // A bone that no longer resolves still takes its slot, as null, so the later bones keep their
    // indices.
    for (uint32_t i = 0; i < bones.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperOf(bones[i].Resolve()));
    return array;
}

// A null array raises; missing entries are kept as null bones.
void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* bones)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    if (renderer == nullptr)
        return;
    // A null array sets no bones.
    dynamic_array<PPtr<Transform>> list(kMemTempAlloc);
    const uintptr_t length = Scripting::GetArrayLength(bones);
    // One entry is pushed per element, whatever Argument returns. For {hip, null, knee} the list
    // has three entries and knee stays at index 2; skipping the null would move it to 1.
    for (uintptr_t i = 0; i < length; ++i)
        list.push_back(PPtr<Transform>(Argument<Transform>(Scripting::GetArrayElementObject(bones, i))));
    // The list and its temporary memory end with this call, so the renderer must not keep a
    // reference to it.
    renderer->SetBones(list);
}

MonoObject* SkinnedMeshRenderer_get_rootBone(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    return renderer != nullptr ? WrapperOf(renderer->GetRootBone()) : nullptr;
}

// A null from Argument still reaches SetRootBone; the call is not skipped.
void SkinnedMeshRenderer_set_rootBone(MonoObject* self, MonoObject* bone)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        renderer->SetRootBone(Argument<Transform>(bone));
}

int32_t SkinnedMeshRenderer_get_quality(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    return renderer != nullptr ? renderer->GetQuality() : 0;
}

// The value is passed on as it came, so any limit on it is SetQuality's to apply.
void SkinnedMeshRenderer_set_quality(MonoObject* self, int32_t quality)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        renderer->SetQuality(quality);
}

MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    return renderer != nullptr ? WrapperOf(renderer->GetMesh()) : nullptr;
}

void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        renderer->SetSharedMesh(Argument<Mesh>(mesh));
}

bool SkinnedMeshRenderer_get_updateWhenOffscreen(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    return renderer != nullptr && renderer->GetUpdateWhenOffscreen();
}

void SkinnedMeshRenderer_set_updateWhenOffscreen(MonoObject* self, bool value)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        renderer->SetUpdateWhenOffscreen(value);
}

bool SkinnedMeshRenderer_get_skinnedMotionVectors(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    return renderer != nullptr && renderer->GetSkinnedMotionVectors();
}

void SkinnedMeshRenderer_set_skinnedMotionVectors(MonoObject* self, bool value)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        renderer->SetSkinnedMotionVectors(value);
}

// The box goes back through a pointer, not as a return value. Without a renderer, out is left
// unwritten.
void SkinnedMeshRenderer_INTERNAL_get_localBounds(MonoObject* self, AABB* out)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        Bindings::WriteStruct(renderer->GetLocalBounds(), out);
}

void SkinnedMeshRenderer_INTERNAL_set_localBounds(MonoObject* self, const AABB* box)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        renderer->SetLocalBounds(Bindings::ReadStruct(box));
}

// The target goes through GetRef and not Argument, because BakeMesh takes a reference and needs a
// real mesh. The renderer is looked up first, so when both are missing the target is never
// examined.
void SkinnedMeshRenderer_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    if (renderer == nullptr)
        return;
    if (Mesh* target = GetRef<Mesh>(mesh))
        renderer->BakeMesh(*target);
}

// The cast wraps a negative index to a large unsigned one: -1 arrives as 4294967295. A range test
// on the native side thus needs only the upper bound. SetBlendShapeWeight converts the same way.
float SkinnedMeshRenderer_GetBlendShapeWeight(MonoObject* self, int32_t index)
{
    SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self);
    return renderer != nullptr ? renderer->GetBlendShapeWeight(uint32_t(index)) : 0.0f;
}

void SkinnedMeshRenderer_SetBlendShapeWeight(MonoObject* self, int32_t index, float weight)
{
    if (SkinnedMeshRenderer* renderer = GetRef<SkinnedMeshRenderer>(self))
        renderer->SetBlendShapeWeight(uint32_t(index), weight);
}

// Joins the class prefix to the stringized name: SKINNED_CALL(get_bones) gives
// "OrvexEngine.SkinnedMeshRenderer::get_bones".
#define SKINNED_CALL(name) "OrvexEngine.SkinnedMeshRenderer::" #name
// Names pair by position with kSkinnedMeshRendererCallFunctions, so a new call goes at the same
// place in both arrays, ahead of the closing nullptr.
const char* const kSkinnedMeshRendererCallNames[] = {
    SKINNED_CALL(get_bones),
    SKINNED_CALL(set_bones),
    SKINNED_CALL(get_rootBone),
    SKINNED_CALL(set_rootBone),
    SKINNED_CALL(get_quality),
    SKINNED_CALL(set_quality),
    SKINNED_CALL(get_sharedMesh),
    SKINNED_CALL(set_sharedMesh),
    SKINNED_CALL(get_updateWhenOffscreen),
    SKINNED_CALL(set_updateWhenOffscreen),
    SKINNED_CALL(get_skinnedMotionVectors),
    SKINNED_CALL(set_skinnedMotionVectors),
    SKINNED_CALL(INTERNAL_get_localBounds),
    SKINNED_CALL(INTERNAL_set_localBounds),
    SKINNED_CALL(BakeMesh),
    SKINNED_CALL(GetBlendShapeWeight),
    SKINNED_CALL(SetBlendShapeWeight),
    nullptr,
};
#undef SKINNED_CALL
// The casts erase the signatures, so the compiler can't compare a function with its managed
// declaration; parameter and return types must be kept matching by hand.
const void* const kSkinnedMeshRendererCallFunctions[] = {
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_get_bones),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_set_bones),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_get_rootBone),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_set_rootBone),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_get_quality),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_set_quality),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_get_sharedMesh),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_set_sharedMesh),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_get_updateWhenOffscreen),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_set_updateWhenOffscreen),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_get_skinnedMotionVectors),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_set_skinnedMotionVectors),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_INTERNAL_get_localBounds),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_INTERNAL_set_localBounds),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_BakeMesh),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_GetBlendShapeWeight),
    reinterpret_cast<const void*>(&SkinnedMeshRenderer_SetBlendShapeWeight),
    nullptr,
};
// Both arrays hold pointers, so equal sizes mean equal counts, here 17 calls and the terminator.
// An entry missing from one array stops the build, but two swapped entries pass.
static_assert(sizeof(kSkinnedMeshRendererCallNames) == sizeof(kSkinnedMeshRendererCallFunctions),
              "one function per name");

// The table object is a temporary, while the two arrays it points to have static storage and
// outlive it.
void RegisterSkinnedMeshRendererBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSkinnedMeshRendererCallNames, kSkinnedMeshRendererCallFunctions});
}

// Constructed during static initialization, handing over the function that registers the table.
// The arrays hold only constant addresses, so they are ready whatever order the static objects are
// built in.
const CoreInternalCallRegistration s_SkinnedMeshRenderer(kCallsGraphics, RegisterSkinnedMeshRendererBindings,
                                                         "SkinnedMeshRenderer");
} // namespace
