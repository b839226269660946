// The avatar script classes: the avatar's queries and the edits of its
// human axes and tuning values ("OrvexEngine.Avatar::<method>"), the avatar
// masks ("OrvexEngine.AvatarMask::<method>": a mask made by a script's
// constructor, its body-part switches, its transform paths and their
// weights), the human pose handler ("OrvexEngine.HumanPoseHandler::...")
// and the avatar builder's two entries ("OrvexEngine.AvatarBuilder::...").
// Registered from the animation module's internal-call entry. Calls on a
// wrapper without a native object raise NullReferenceException; a null
// transform raises it before the mask is looked at. Bone arguments are
// script bone indices; out-of-range bones and muscles change nothing and
// answer the neutral values. Descriptions, pose arrays and indices come from
// scripts: the builder validates a description before it makes anything, and
// a muscles array shorter than 95 values (or null) is refused.
// Main thread, but for the pose handler's Dispose, which its finalizer runs
// on the collector's thread and which there only queues the native handler.

#include "Bindings/AvatarBindings.h"

#include <mutex>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/HumanPoseHandler.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

// The script side's description and bone records (sequential layouts, the
// fields in the order the builder reads them).
struct ScriptHumanLimit
{
    // These records are laid over the script arrays' memory with a cast, not filled field by
    // field. Reordering, adding or resizing a field here without the same change on the script
    // side would make FromScript read wrong values.
    Vector3f min;
    Vector3f max;
    Vector3f center;
    float axisLength;
    // Held as an integer and not as a bool. FromScript compares it with 1.
    int32_t useDefaultValues;
};

struct ScriptHumanBone
{
    // The strings are still script objects at this point. FromScript converts them into native
    // UTF-8 text.
    MonoString* boneName;
    MonoString* humanName;
    ScriptHumanLimit limit;
};

struct ScriptSkeletonBone
{
    MonoString* name;
    MonoString* parentName;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

struct ScriptHumanDescription
{
    // Either array may be null, which FromScript treats like an empty one.
    MonoArray* human;
    MonoArray* skeleton;
    float armTwist;
    float foreArmTwist;
    float upperLegTwist;
    float legTwist;
    float armStretch;
    float legStretch;
    float feetSpacing;
    bool hasTranslationDoF;
};

// Copies the script's description into native strings, vectors and numbers, so the builder can
// work without the script's objects. The root motion bone name has no counterpart in the script
// record and isn't set here; only the generic avatar's entry fills it.
HumanDescription HumanDescription::FromScript(const ScriptHumanDescription& script)
{
    HumanDescription description;
    const uintptr_t humanCount = script.human != nullptr ? Scripting::GetArrayLength(script.human) : 0;
    for (uintptr_t i = 0; i < humanCount; ++i)
    {
        // The element size passed here is the step between bones. It must equal the script array's
        // real element size, or each bone after the first would be read from the wrong place.
        const ScriptHumanBone& from = *reinterpret_cast<const ScriptHumanBone*>(
            Scripting::GetArrayElementPtr(script.human, i, int(sizeof(ScriptHumanBone))));
        // The reference into the vector is used only until the next emplace_back, which may move
        // the elements.
        HumanBone& bone = description.m_Human.emplace_back();
        bone.m_BoneName = Scripting::StringToUTF8(from.boneName);
        bone.m_HumanName = Scripting::StringToUTF8(from.humanName);
        bone.m_Limit.m_Min = math::float3(from.limit.min.x, from.limit.min.y, from.limit.min.z);
        bone.m_Limit.m_Max = math::float3(from.limit.max.x, from.limit.max.y, from.limit.max.z);
        // The script's `center` goes into m_Value.
        bone.m_Limit.m_Value = math::float3(from.limit.center.x, from.limit.center.y, from.limit.center.z);
        bone.m_Limit.m_Length = from.limit.axisLength;
        // The meaning is turned round: 1 (use the defaults) gives false, while 0, or any value
        // other than 1, marks the limit as modified.
        bone.m_Limit.m_Modified = from.limit.useDefaultValues != 1;
    }
    const uintptr_t skeletonCount = script.skeleton != nullptr ? Scripting::GetArrayLength(script.skeleton) : 0;
    for (uintptr_t i = 0; i < skeletonCount; ++i)
    {
        // The same scheme as for the human bones, with this record's own size as the step.
        const ScriptSkeletonBone& from = *reinterpret_cast<const ScriptSkeletonBone*>(
            Scripting::GetArrayElementPtr(script.skeleton, i, int(sizeof(ScriptSkeletonBone))));
        SkeletonBone& bone = description.m_Skeleton.emplace_back();
        bone.m_Name = Scripting::StringToUTF8(from.name);
        bone.m_ParentName = Scripting::StringToUTF8(from.parentName);
        bone.m_Position = math::float3(from.position.x, from.position.y, from.position.z);
        // Components are copied in x, y, z, w order and aren't normalized here.
        bone.m_Rotation = math::float4(from.rotation.x, from.rotation.y, from.rotation.z, from.rotation.w);
        bone.m_Scale = math::float3(from.scale.x, from.scale.y, from.scale.z);
    }
    description.m_ArmTwist = script.armTwist;
    description.m_ForeArmTwist = script.foreArmTwist;
    description.m_UpperLegTwist = script.upperLegTwist;
    description.m_LegTwist = script.legTwist;
    description.m_ArmStretch = script.armStretch;
    description.m_LegStretch = script.legStretch;
    description.m_FeetSpacing = script.feetSpacing;
    description.m_HasTranslationDoF = script.hasTranslationDoF;
    return description;
}

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;

// Runs for the script's constructor: makes the native mask, brings it to its initial state and
// ties it to the wrapper that already exists.
void AvatarMask_Internal_Create(MonoObject* self)
{
    AvatarMask* mask = static_cast<AvatarMask*>(
        Object::Produce(&AvatarMask::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The wrapper stays without a native object in this case, so later calls on it take the null
    // path of NativeObjectOrRaise.
    if (mask == nullptr)
        return;
    mask->Reset();
    mask->AwakeAfterLoad(kAwakeModeAddComponent);
    // The wrapper is connected last, so a script can't reach the mask through it before Reset and
    // AwakeAfterLoad have run.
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
    // The pointer is taken from the wrapper directly, so the raise can be done here, ahead of any
    // check on the mask.
    Transform* native = static_cast<Transform*>(Scripting::GetCachedNativePointer(transform));
    if (native == nullptr)
        Scripting::RaiseNullException();
    // Control comes back to the caller after the raise, so each caller has to test for null and
    // return.
    return native;
}

void AvatarMask_Internal_AddTransformPath(MonoObject* self, MonoObject* transform, bool recursive)
{
    Transform* native = TransformArgument(transform);
    // Returning here also keeps it to one exception: with both the transform and the mask missing,
    // the mask is never looked at.
    if (native == nullptr)
        return;
    if (AvatarMask* mask = NativeObjectOrRaise<AvatarMask>(self))
        mask->AddTransformPath(*native, recursive);
}

// Mirrors AddTransformPath, with the same order of checks.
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
    // The path is kept in a local so that its characters outlive the creation of the script
    // string, which is given the length explicitly.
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
    // The mask stores a weight and the script sees a switch. The comparison is strict: 0.5 reads
    // as inactive and 0.75 as active.
    return mask != nullptr && mask->GetTransformActive(index) > 0.5f;
}

// Writes only the two ends, 1 and 0, which lie on either side of the getter's 0.5 threshold.
// Setting a value through here replaces any weight in between.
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

// --- Avatar ---

// The axes of a script bone in the avatar's human skeleton, or null.
Axes* BoneAxes(Avatar& avatar, int32_t scriptBone)
{
    // The script's bone index is translated to the skeleton's numbering before the lookup. Null is
    // an ordinary answer, so each caller has to supply its own neutral value: length 0, the
    // identity rotation or signs of 1.
    return avatar.GetHumanBoneAxes(HumanTrait::ScriptToBone(scriptBone));
}

// Normalizes on the way out, so scripts receive a unit rotation even when the stored or computed
// one has drifted. ToFloat4, the opposite direction, copies the components as they are.
Quaternionf ToQuaternion(const math::float4& q)
{
    const math::float4 unit = NormalizedOrIdentity(q);
    return Quaternionf(unit.x, unit.y, unit.z, unit.w);
}

math::float4 ToFloat4(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}

bool Avatar_get_isValid(MonoObject* self)
{
    const Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    return avatar != nullptr && avatar->IsValid();
}

bool Avatar_get_isHuman(MonoObject* self)
{
    const Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    return avatar != nullptr && avatar->IsHuman();
}

void Avatar_SetMuscleMinMax(MonoObject* self, int32_t muscle, float minimum, float maximum)
{
    if (Avatar* avatar = NativeObjectOrRaise<Avatar>(self))
        avatar->SetMuscleMinMax(muscle, minimum, maximum);
}

void Avatar_SetParameter(MonoObject* self, int32_t parameter, float value)
{
    if (Avatar* avatar = NativeObjectOrRaise<Avatar>(self))
        avatar->SetParameter(parameter, value);
}

float Avatar_GetAxisLength(MonoObject* self, int32_t bone)
{
    Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    // BoneAxes takes the avatar by reference, so the avatar has to be tested before the call.
    const Axes* axes = avatar != nullptr ? BoneAxes(*avatar, bone) : nullptr;
    return axes != nullptr ? axes->m_Length : 0.0f;
}

void Avatar_GetPreRotation(MonoObject* self, int32_t bone, Quaternionf* value)
{
    Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    // Without an avatar the output is left unwritten. With an avatar but no axes for the bone, the
    // identity is written below. The other functions here that return through a pointer follow the
    // same rule.
    if (avatar == nullptr)
        return;
    const Axes* axes = BoneAxes(*avatar, bone);
    Bindings::WriteStruct(axes != nullptr ? ToQuaternion(axes->m_PreQ) : Quaternionf(0, 0, 0, 1), value);
}

void Avatar_GetPostRotation(MonoObject* self, int32_t bone, Quaternionf* value)
{
    Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    if (avatar == nullptr)
        return;
    const Axes* axes = BoneAxes(*avatar, bone);
    Bindings::WriteStruct(axes != nullptr ? ToQuaternion(axes->m_PostQ) : Quaternionf(0, 0, 0, 1), value);
}

void Avatar_GetLimitSign(MonoObject* self, int32_t bone, Vector3f* value)
{
    Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    if (avatar == nullptr)
        return;
    const Axes* axes = BoneAxes(*avatar, bone);
    // Signs of 1 are the neutral answer because they flip no axis, as the sign tests in ZYRoll
    // show.
    Bindings::WriteStruct(
        axes != nullptr ? Vector3f(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z) : Vector3f(1.0f, 1.0f, 1.0f), value);
}

// The swing-then-twist rotation of three muscle values through the axes'
// limits and signs, without the conversion out of the muscle frame.
math::float4 ZYRoll(const Axes& axes, const Vector3f& uvw)
{
    // Turns the three muscle values into angles within the axes' limits. The fourth component is
    // only padding.
    const math::float4 angles = LimitDenormalize(axes.m_Limit, math::float4(uvw.x, uvw.y, uvw.z, 0.0f));
    math::float4 t = HalfAngleTangent(angles);
    // Tangent is an odd function, so negating the half-angle tangent is the same as negating the
    // angle. This is how an axis with a negative sign turns the other way.
    if (axes.m_Sgn.x < 0.0f)
        t.x = -t.x;
    if (axes.m_Sgn.y < 0.0f)
        t.y = -t.y;
    if (axes.m_Sgn.z < 0.0f)
        t.z = -t.z;
    // This is the product of the swing (0, y, z, 1) and the twist (x, 0, 0, 1), written out; the
    // cross terms come from the quaternion product. With tangents (1, 0, 1), a quarter turn about
    // both x and z, it gives (1, 1, 1, 1), which normalizes to 0.5 in each component.
    return math::Normalize4(math::float4(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f));
}

void Avatar_GetZYRoll(MonoObject* self, int32_t bone, const Vector3f* uvw, Quaternionf* value)
{
    Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    if (avatar == nullptr)
        return;
    const Axes* axes = BoneAxes(*avatar, bone);
    // Only the chosen branch is evaluated, so `uvw` is read only when the bone has axes.
    Bindings::WriteStruct(
        axes != nullptr ? ToQuaternion(ZYRoll(*axes, Bindings::ReadStruct(uvw))) : Quaternionf(0, 0, 0, 1), value);
}

// The rotation relative to the parent with the twist dropped, back in the
// parent's space with the post-rotation applied.
math::float4 ZYPostQ(const Axes& axes, const math::float4& parentQ, const math::float4& q)
{
    // The conjugate stands in for the inverse of the parent's rotation. For a parent that isn't of
    // unit length the two differ only by a scale, and normalizing removes it.
    const math::float4 relative = math::Normalize4(math::QuatMul(math::QuatConj(parentQ), q));
    math::float4 muscles = AxesMusclesFromQuaternion(relative, axes);
    // x is the twist component, as in ZYRoll, so clearing it leaves just the two swing values for
    // the way back to a quaternion.
    muscles.x = 0.0f;
    const math::float4 untwisted = AxesQuaternionFromMuscles(muscles, axes);
    // The order matters, since quaternion products don't commute: the parent's rotation, then the
    // untwisted local one, then the post-rotation on the right.
    return math::QuatMul(math::QuatMul(parentQ, untwisted), axes.m_PostQ);
}

void Avatar_GetZYPostQ(MonoObject* self, int32_t bone, const Quaternionf* parentQ, const Quaternionf* q,
                       Quaternionf* value)
{
    Avatar* avatar = NativeObjectOrRaise<Avatar>(self);
    if (avatar == nullptr)
        return;
    const Axes* axes = BoneAxes(*avatar, bone);
    // Both input rotations are read only when the bone has axes. ToQuaternion then normalizes the
    // product, whose length follows that of the parent's rotation.
    Bindings::WriteStruct(axes != nullptr ? ToQuaternion(ZYPostQ(*axes, ToFloat4(Bindings::ReadStruct(parentQ)),
                                                                 ToFloat4(Bindings::ReadStruct(q))))
                                          : Quaternionf(0, 0, 0, 1),
                          value);
}

// --- HumanPoseHandler ---

// Native handlers whose managed owner was collected off the main thread:
// destroying one unhooks it from the bound transforms, which only the main
// thread may do, so the next handler call there destroys them.
std::mutex& FinalizedHandlersLock()
{
    // A function's static is built on first use, and the language makes that step thread-safe, so
    // either thread may be the first to ask for it.
    static std::mutex lock;
    return lock;
}

// The list must be touched only while FinalizedHandlersLock is held, since the collector's thread
// appends to it while the main thread empties it.
std::vector<HumanPoseHandler*>& FinalizedHandlers()
{
    static std::vector<HumanPoseHandler*> handlers;
    return handlers;
}

// Must run on the main thread. It empties the queue in one step and then destroys what it took.
void DestroyFinalizedHandlers()
{
    std::vector<HumanPoseHandler*> finalized;
    {
        std::lock_guard<std::mutex> lock(FinalizedHandlersLock());
        // The swap keeps the lock short, so a finalizer never waits for handlers to be destroyed.
        // With two handlers queued, both move into the local list and the shared one is left
        // empty; a third that arrives during the loop below waits for the next call.
        finalized.swap(FinalizedHandlers());
    }
    for (HumanPoseHandler* handler : finalized)
        HumanPoseHandler::Destroy(handler);
}

// The native handler in the managed handler's first field; a main-thread
// call first destroys the handlers queued by the finalizer.
HumanPoseHandler* HandlerOf(MonoObject* self)
{
    // Runs before `self` is looked at, so even a call on a null or disposed handler clears the
    // queue. Because of this step HandlerOf must not be used off the main thread.
    DestroyFinalizedHandlers();
    // Null is a normal answer, for a null `self` or a cleared field. Nothing is raised here, so
    // callers have to test the result.
    return self != nullptr ? static_cast<HumanPoseHandler*>(Scripting::GetCachedNativePointer(self)) : nullptr;
}

void HumanPoseHandler_Internal_HumanPoseHandler(MonoObject* self, MonoObject* avatar, MonoObject* root)
{
    DestroyFinalizedHandlers();
    if (self == nullptr)
        return;
    Avatar* nativeAvatar = static_cast<Avatar*>(ObjectBindingSupport::NativeObjectOf<Avatar>(avatar));
    Transform* nativeRoot = static_cast<Transform*>(ObjectBindingSupport::NativeObjectOf<Transform>(root));
    // The field owns the native handler from here on, until Dispose destroys or queues it and
    // clears the field.
    Scripting::SetCachedNativePointer(self, HumanPoseHandler::Create(nativeAvatar, nativeRoot));
}

// Dispose, and the finalizer's release: on the main thread the handler goes
// at once; on another (the collector's) it is queued for the main thread.
// The field is cleared either way, so a second run finds nothing.
void HumanPoseHandler_Dispose(MonoObject* self)
{
    // This branch reads the field itself and doesn't call HandlerOf, which would destroy queued
    // handlers on the wrong thread.
    if (!IsMainThread())
    {
        HumanPoseHandler* handler =
            self != nullptr ? static_cast<HumanPoseHandler*>(Scripting::GetCachedNativePointer(self)) : nullptr;
        if (handler == nullptr)
            return;
        // The field is cleared before the handler enters the queue, so from then on the queue
        // alone holds it and it can't be released a second time through this wrapper.
        Scripting::SetCachedNativePointer(self, nullptr);
        std::lock_guard<std::mutex> lock(FinalizedHandlersLock());
        FinalizedHandlers().push_back(handler);
        return;
    }
    // HandlerOf first destroys what finalizers have queued, then gives this wrapper's own handler.
    // A second Dispose gets null and does nothing more.
    if (HumanPoseHandler* handler = HandlerOf(self))
    {
        HumanPoseHandler::Destroy(handler);
        Scripting::SetCachedNativePointer(self, nullptr);
    }
}

// The muscles array's values, or null when it holds fewer than 95.
float* MuscleValues(MonoArray* muscles)
{
    // The null test comes first because the length can't be asked of a null array. An array of 94
    // values is refused, while one of 95 or more is accepted.
    if (muscles == nullptr || Scripting::GetArrayLength(muscles) < HumanPoseHandler::kMuscleCount)
        return nullptr;
    // This points into the script's own array and isn't a copy, so what the native handler writes
    // through it lands in the script's muscles.
    return reinterpret_cast<float*>(Scripting::GetArrayElementPtr(muscles, 0, int(sizeof(float))));
}

bool HumanPoseHandler_GetHumanPose(MonoObject* self, Vector3f* bodyPosition, Quaternionf* bodyRotation,
                                   MonoArray* muscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    float* values = MuscleValues(muscles);
    // A missing handler and an unusable array both answer false, before anything is written to the
    // outputs.
    if (handler == nullptr || values == nullptr)
        return false;
    math::float3 position;
    math::float4 rotation;
    // The body's position and rotation go to locals first, so when the handler refuses, the
    // script's two body values keep what they held.
    if (!handler->GetHumanPose(position, rotation, values))
        return false;
    Bindings::WriteStruct(Vector3f(position.x, position.y, position.z), bodyPosition);
    Bindings::WriteStruct(Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w), bodyRotation);
    return true;
}

bool HumanPoseHandler_SetHumanPose(MonoObject* self, const Vector3f* bodyPosition, const Quaternionf* bodyRotation,
                                   MonoArray* muscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    const float* values = MuscleValues(muscles);
    if (handler == nullptr || values == nullptr)
        return false;
    const Vector3f position = Bindings::ReadStruct(bodyPosition);
    // The position and rotation are passed on as the script gave them, without normalizing here,
    // and the handler's own answer is returned.
    return handler->SetHumanPose(math::float3(position.x, position.y, position.z),
                                 ToFloat4(Bindings::ReadStruct(bodyRotation)), values);
}

// --- AvatarBuilder ---

MonoObject* BuildAvatar(MonoObject* go, const HumanDescription& description, AvatarBuilder::AvatarType type,
                        bool filter)
{
    // `go` must have passed GameObjectArgument already: the pointer is dereferenced below without
    // another test, and both callers make that check first.
    GameObject* gameObject = static_cast<GameObject*>(ObjectBindingSupport::NativeObjectOf<GameObject>(go));
    Avatar* avatar =
        static_cast<Avatar*>(Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (avatar == nullptr)
        return nullptr;
    avatar->Reset();
    CoreString error(kMemTempAlloc);
    AvatarBuilder::BuildAvatar(error, *avatar, *gameObject, description, type, filter);
    // An error is logged but doesn't end the call: the avatar is still awakened and its wrapper
    // returned, so a script can't take a non-null result as proof of success. The text goes in as
    // an argument of "%s", so a percent sign in it isn't read as a format.
    if (!error.empty())
        ORVEX_REPORT(kLogModeError, 0, "%s", error.c_str());
    // Comes after the build, so the avatar wakes with its built data in place.
    avatar->AwakeAfterLoad(kAwakeModeAddComponent);
    return Scripting::ScriptingWrapperFor(avatar);
}

// Raises and answers false when there is no native game object, and each entry then returns null
// at once. This is what lets BuildAvatar dereference the object.
bool GameObjectArgument(MonoObject* go)
{
    if (ObjectBindingSupport::NativeObjectOf<GameObject>(go) != nullptr)
        return true;
    Scripting::RaiseNullExceptionFormatted("go is null");
    return false;
}

MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* go, MonoString* rootMotionTransformName)
{
    if (!GameObjectArgument(go))
        return nullptr;
    // Only the root motion bone's name is filled in for a generic avatar. All other members keep
    // the values that HumanDescription's constructor gives them.
    HumanDescription description;
    description.m_RootMotionBoneName = Scripting::StringToUTF8(rootMotionTransformName);
    return BuildAvatar(go, description, AvatarBuilder::kGeneric, false);
}

MonoObject* AvatarBuilder_BuildHumanAvatarMono(MonoObject* go, const ScriptHumanDescription* description)
{
    if (!GameObjectArgument(go))
        return nullptr;
    // Checked after the game object, so when both are missing the exception is the one about `go`.
    if (description == nullptr)
    {
        Scripting::RaiseArgumentNullException("description");
        return nullptr;
    }
    // The script's record is turned into a native description before the avatar is produced. The
    // human path passes true for `filter`, the generic one false.
    return BuildAvatar(go, HumanDescription::FromScript(*description), AvatarBuilder::kHuman, true);
}
} // namespace

void RegisterAvatarMaskBindings()
{
    // The names have to match the script class's methods exactly. The Internal_ entries belong to
    // the constructor and to the add and remove calls.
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

void RegisterAvatarBindings()
{
    // The entries with the INTERNAL_CALL_ prefix are the ones whose functions take vectors or
    // quaternions by pointer, for input as well as for results. The others pass plain numbers and
    // return their result directly.
    const BindingEntry avatar[] = {
        {"get_isValid", BindingFunction(&Avatar_get_isValid)},
        {"get_isHuman", BindingFunction(&Avatar_get_isHuman)},
        {"SetMuscleMinMax", BindingFunction(&Avatar_SetMuscleMinMax)},
        {"SetParameter", BindingFunction(&Avatar_SetParameter)},
        {"GetAxisLength", BindingFunction(&Avatar_GetAxisLength)},
        {"INTERNAL_CALL_GetPreRotation", BindingFunction(&Avatar_GetPreRotation)},
        {"INTERNAL_CALL_GetPostRotation", BindingFunction(&Avatar_GetPostRotation)},
        {"INTERNAL_CALL_GetLimitSign", BindingFunction(&Avatar_GetLimitSign)},
        {"INTERNAL_CALL_GetZYRoll", BindingFunction(&Avatar_GetZYRoll)},
        {"INTERNAL_CALL_GetZYPostQ", BindingFunction(&Avatar_GetZYPostQ)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.Avatar", avatar);
}

void RegisterHumanPoseHandlerBindings()
{
    // Dispose is the one entry here that may arrive on a thread other than the main one. Both pose
    // calls go through HandlerOf and so must stay on the main thread.
    const BindingEntry handler[] = {
        {"Internal_HumanPoseHandler", BindingFunction(&HumanPoseHandler_Internal_HumanPoseHandler)},
        {"Dispose", BindingFunction(&HumanPoseHandler_Dispose)},
        {"INTERNAL_CALL_Internal_GetHumanPose", BindingFunction(&HumanPoseHandler_GetHumanPose)},
        {"INTERNAL_CALL_Internal_SetHumanPose", BindingFunction(&HumanPoseHandler_SetHumanPose)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.HumanPoseHandler", handler);
}

void RegisterAvatarBuilderBindings()
{
    // Only the human entry has the prefix, as its description is a struct passed by pointer; the
    // generic one takes just an object and a string.
    const BindingEntry builder[] = {
        {"BuildGenericAvatar", BindingFunction(&AvatarBuilder_BuildGenericAvatar)},
        {"INTERNAL_CALL_BuildHumanAvatarMono", BindingFunction(&AvatarBuilder_BuildHumanAvatarMono)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AvatarBuilder", builder);
}
