// The Animator's internal calls ("OrvexEngine.Animator::<method>"): its
// parameters, layers, states and playback commands, its pose controls (IK
// goals and hints, look-at, body and root pose, root-motion results, target
// matching, the built-in move), its recorder and statistics, and its plain
// settings. A wrapper without a native Animator raises NullReferenceException
// before anything else. Failed parameter calls report nothing: a setter has
// no effect and a getter answers its default. Names are hashed from the
// managed string's units (ASCII directly, others through UTF-8), the same
// hash as StringToHash. State, transition and clip records hold no
// references and are copied as they are, the clip record as the clip's
// instance id and its weight.

#include "Bindings/AnimatorBindings.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Playables/AnimatorBehaviourScripting.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;

// The managed clip record: the clip's instance id and its weight.
struct ScriptClipInfo
{
    // This is an id and not a managed reference, so the record can be filled as raw bytes with no
    // reference store. 0 stands for an entry without a clip. The managed side gets the clip object
    // back through ClipInstanceToScriptingObject.
    int32_t clipInstanceID;
    float weight;
};
// These three asserts pin the native sizes at compile time, for example 4 bytes of id plus 4 bytes
// of weight give 8. They can't see the managed side, so CheckAnimatorRecordLayouts compares the
// same sizes with the managed classes at load. A field added to one of these records has to be
// added on both sides.
static_assert(sizeof(ScriptClipInfo) == 8, "the managed clip record is two words");
static_assert(sizeof(AnimatorStateInfo) == 36, "the managed state record is nine words");
static_assert(sizeof(AnimatorTransitionInfo) == 24, "the managed transition record is six words");

// Turns a managed wrapper into its native Animator. The result can be null once the exception has
// been raised, so each caller here tests it before use and then falls through to its default
// answer.
Animator* Self(MonoObject* self)
{
    return NativeObjectOrRaise<Animator>(self);
}

// The hash is unsigned, while the managed side carries it as int32_t. The casts between the two
// keep all 32 bits, so hash 0xFFFFFFFF travels as -1 and comes back as 0xFFFFFFFF. A negative id
// is therefore an ordinary id.
uint32_t Hash(MonoString* name)
{
    return ScriptingStringCRC32(name);
}

// A null managed string becomes an empty CoreString, so a caller can take c_str() of the result
// without a check of its own.
CoreString Text(MonoString* text)
{
    return text != nullptr ? Scripting::StringToUTF8(text) : CoreString();
}

// Takes no receiver, so it can't raise for a missing Animator. Its result is what the ID forms
// below expect: SetFloatID(StringToHash(name), v) reaches the same Animator::SetFloat call, with
// the same hash, as SetFloatString(name, v).
int32_t Animator_StringToHash(MonoString* name)
{
    return int32_t(Hash(name));
}

// --- Parameters ---------------------------------------------------------------

void SetFloatID(MonoObject* self, int32_t id, float value)
{
    if (Animator* animator = Self(self))
        animator->SetFloat(uint32_t(id), value);
}
// The string setters test the receiver before they hash, so the name is not read when there is no
// Animator. This holds for the other string forms of the parameter calls too.
void SetFloatString(MonoObject* self, MonoString* name, float value)
{
    if (Animator* animator = Self(self))
        animator->SetFloat(Hash(name), value);
}
// Nothing is smoothed here. Damp time and delta time go to the Animator as given, and the Animator
// works out the value that is stored.
void SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime)
{
    if (Animator* animator = Self(self))
        animator->SetFloatDamp(uint32_t(id), value, dampTime, deltaTime);
}
void SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime)
{
    if (Animator* animator = Self(self))
        animator->SetFloatDamp(Hash(name), value, dampTime, deltaTime);
}
// The Animator answers with a code and hands the value back through the reference. Only code 1 is
// accepted, by comparison and not as a truth value, because a parameter call can also return other
// nonzero codes such as the 16 used further down. With any other code the local value is dropped
// and 0 is returned, even if the call wrote to it.
float GetFloatID(MonoObject* self, int32_t id)
{
    float value = 0.0f;
    if (const Animator* animator = Self(self); animator == nullptr || animator->GetFloat(uint32_t(id), value) != 1)
        return 0.0f;
    return value;
}
// Tests the receiver first and then leaves the work to GetFloatID, which looks the Animator up a
// second time. Without the first test a missing Animator would be noticed only after the name had
// been hashed. Since the ID form is not entered in that case, the exception is raised once. The
// bool, integer and curve queries by name follow the same pattern.
float GetFloatString(MonoObject* self, MonoString* name)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? GetFloatID(self, int32_t(Hash(name))) : 0.0f;
}

void SetBoolID(MonoObject* self, int32_t id, bool value)
{
    if (Animator* animator = Self(self))
        animator->SetBool(uint32_t(id), value);
}
void SetBoolString(MonoObject* self, MonoString* name, bool value)
{
    if (Animator* animator = Self(self))
        animator->SetBool(Hash(name), value);
}
// Three conditions have to hold for true: an Animator, code 1 from the lookup, and a stored value
// of true. A false answer therefore doesn't tell a parameter that is false from one that couldn't
// be read.
bool GetBoolID(MonoObject* self, int32_t id)
{
    bool value = false;
    const Animator* animator = Self(self);
    return animator != nullptr && animator->GetBool(uint32_t(id), value) == 1 && value;
}
bool GetBoolString(MonoObject* self, MonoString* name)
{
    return Self(self) != nullptr && GetBoolID(self, int32_t(Hash(name)));
}

void SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    if (Animator* animator = Self(self))
        animator->SetInteger(uint32_t(id), value);
}
void SetIntegerString(MonoObject* self, MonoString* name, int32_t value)
{
    if (Animator* animator = Self(self))
        animator->SetInteger(Hash(name), value);
}
// Follows GetFloatID: a code other than 1 gives 0, which a script can't tell from a parameter
// whose value really is 0.
int32_t GetIntegerID(MonoObject* self, int32_t id)
{
    int32_t value = 0;
    if (const Animator* animator = Self(self); animator == nullptr || animator->GetInteger(uint32_t(id), value) != 1)
        return 0;
    return value;
}
int32_t GetIntegerString(MonoObject* self, MonoString* name)
{
    return Self(self) != nullptr ? GetIntegerID(self, int32_t(Hash(name))) : 0;
}

void SetTriggerID(MonoObject* self, int32_t id)
{
    if (Animator* animator = Self(self))
        animator->SetTrigger(uint32_t(id));
}
void SetTriggerString(MonoObject* self, MonoString* name)
{
    if (Animator* animator = Self(self))
        animator->SetTrigger(Hash(name));
}
void ResetTriggerID(MonoObject* self, int32_t id)
{
    if (Animator* animator = Self(self))
        animator->ResetTrigger(uint32_t(id));
}
void ResetTriggerString(MonoObject* self, MonoString* name)
{
    if (Animator* animator = Self(self))
        animator->ResetTrigger(Hash(name));
}

// 16 answers true; 1 and every other code false.
bool IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    const Animator* animator = Self(self);
    // The test is for equality with the constant. A check for a nonzero code would also accept 1,
    // which is the code the value getters take as an ordinary successful read.
    return animator != nullptr && animator->IsParameterControlledByCurve(uint32_t(id)) == kParameterControlledByCurve;
}
bool IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    return Self(self) != nullptr && IsParameterControlledByCurveID(self, int32_t(Hash(name)));
}

// Builds the whole parameter list and returns its length. It reads the same source as
// get_parameters, so both agree on the count as long as the controllers don't change between the
// calls. The cost grows with the number of parameters, and an Animator without a controller gives
// 0.
int32_t get_parameterCount(MonoObject* self)
{
    const Animator* animator = Self(self);
    if (animator == nullptr)
        return 0;
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    dynamic_array<AnimatorControllerPlayable*> controllers(kMemTempAlloc);
    animator->CollectScriptControllers(controllers);
    // Only the first collected controller is asked. If two controllers have 3 and 5 parameters,
    // the answer is 3 and not 8.
    if (!controllers.empty())
        controllers[0]->GetParameters(parameters);
    return int32_t(parameters.size());
}

// The managed parameter record's field offsets (from the object's start);
// null when the class or a field is missing.
struct ParameterLayout
{
    // Byte offsets that FieldAt adds to the object pointer. They mean something only after all
    // five have been found, which is why ParameterLayoutOf hands the struct out only when the
    // lookup was complete.
    uint32_t name, type, defaultFloat, defaultInt, defaultBool;
};
// Finds the managed fields by name once and keeps the offsets in function statics for the last
// class seen. A different class pointer triggers a new lookup that overwrites the same storage, so
// a returned pointer describes the class of the latest lookup and shouldn't be kept across calls.
const ParameterLayout* ParameterLayoutOf(MonoClass* klass)
{
    static MonoClass* s_Class = nullptr;
    static ParameterLayout s_Layout;
    static bool s_Complete = false;
    if (klass == nullptr)
        return nullptr;
    if (klass != s_Class)
    {
        // The class is remembered before the outcome is known, so a failed lookup is cached as
        // well. Later calls with the same class return null at once and don't scan the fields
        // again.
        s_Class = klass;
        // Pairs each managed field name with a pointer to the member that receives its offset, so
        // one loop can fill the struct. The names have to match the managed class letter for
        // letter. A new parameter field needs a member in ParameterLayout, an entry here and a
        // write in get_parameters.
        const std::pair<const char*, uint32_t ParameterLayout::*> slots[] = {
            {"m_Name", &ParameterLayout::name},
            {"m_Type", &ParameterLayout::type},
            {"m_DefaultFloat", &ParameterLayout::defaultFloat},
            {"m_DefaultInt", &ParameterLayout::defaultInt},
            {"m_DefaultBool", &ParameterLayout::defaultBool},
        };
        dynamic_array<MonoClassField*> fields(kMemTempAlloc);
        Scripting::CollectFields(klass, fields);
        // Counts the names that were found. The break after a match lets each name count at most
        // once, so the total reaches 5 only when every name was matched. With 4 of 5 found the
        // layout counts as incomplete, and no record is written through a partly filled set of
        // offsets.
        size_t found = 0;
        for (const auto& slot : slots)
            for (MonoClassField* field : fields)
                if (std::strcmp(Scripting::GetFieldName(field), slot.first) == 0)
                {
                    s_Layout.*slot.second = Scripting::GetFieldOffset(field);
                    ++found;
                    break;
                }
        s_Complete = found == sizeof(slots) / sizeof(slots[0]);
    }
    return s_Complete ? &s_Layout : nullptr;
}

// Gives a typed reference into a managed object at a raw offset. Nothing checks T against the
// field, so the caller must name a type of the same size and meaning. A write through it is a
// plain store, so a field that holds a managed reference has to go through StoreManagedReference
// instead.
template<class T>
T& FieldAt(MonoObject* object, uint32_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + offset);
}

// The first controller's parameters as new managed records, in order.
MonoArray* get_parameters(MonoObject* self)
{
    // The receiver is resolved before the class and its layout, so a missing Animator raises even
    // when the parameter class can't be used.
    const Animator* animator = Self(self);
    MonoClass* klass = GetAnimationScriptingClasses().animatorControllerParameter;
    const ParameterLayout* layout = ParameterLayoutOf(klass);
    // An unusable managed class gives null, whereas an Animator without controllers goes on and
    // produces an array of length 0.
    if (animator == nullptr || layout == nullptr)
        return nullptr;
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    dynamic_array<AnimatorControllerPlayable*> controllers(kMemTempAlloc);
    animator->CollectScriptControllers(controllers);
    if (!controllers.empty())
        controllers[0]->GetParameters(parameters);
    MonoArray* array = Scripting::NewArray(klass, parameters.size());
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        MonoObject* record = Scripting::NewObject(klass);
        // When an object can't be created, the array is returned as far as it was filled. If this
        // happens at i = 2 of 5, elements 0 and 1 hold records and elements 2 to 4 stay null.
        if (record == nullptr)
            return array;
        const AnimatorControllerParameter& parameter = parameters[i];
        // The name is the one reference among the five fields, so it is stored through the
        // runtime's helper, which lets the garbage collector learn of it. The numbers and the flag
        // below hold no references and can be written directly.
        Scripting::StoreManagedReference(&FieldAt<MonoObject*>(record, layout->name),
                                         reinterpret_cast<MonoObject*>(Bindings::NewString(parameter.m_Name)));
        // The type is written as a 32-bit integer, the width the managed enum field must have. A
        // narrower field there would let this store run into its neighbour.
        FieldAt<int32_t>(record, layout->type) = int32_t(parameter.m_Type);
        FieldAt<float>(record, layout->defaultFloat) = parameter.m_DefaultFloat;
        FieldAt<int32_t>(record, layout->defaultInt) = parameter.m_DefaultInt;
        FieldAt<bool>(record, layout->defaultBool) = parameter.m_DefaultBool;
        // The record goes into the array only after all its fields are set, so no element ever
        // refers to a half-filled record.
        Scripting::SetArrayElementObject(array, i, record);
    }
    return array;
}

// --- Layers and states ----------------------------------------------------------

int32_t get_layerCount(MonoObject* self)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? animator->GetLayerCount() : 0;
}
MonoString* GetLayerName(MonoObject* self, int32_t layer)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? Scripting::NewStringUTF8(animator->GetLayerName(layer)) : nullptr;
}
// Answers -1 for a missing Animator, because 0 is a valid layer index. The temporary string from
// Text lives until the end of the full expression, so the pointer from c_str() stays valid for the
// whole call.
int32_t GetLayerIndex(MonoObject* self, MonoString* name)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? animator->GetLayerIndex(Text(name).c_str()) : -1;
}
// A missing Animator gives -1 here and not the 0 that the other float getters use, which keeps it
// apart from a layer whose weight is 0.
float GetLayerWeight(MonoObject* self, int32_t layer)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? animator->GetLayerWeight(layer) : -1.0f;
}
void SetLayerWeight(MonoObject* self, int32_t layer, float weight)
{
    if (Animator* animator = Self(self))
        animator->SetLayerWeight(layer, weight);
}
bool IsInTransition(MonoObject* self, int32_t layer)
{
    const Animator* animator = Self(self);
    return animator != nullptr && animator->IsInTransition(layer);
}

// Shared by the current and next state calls, which differ only in the slot they pass. The output
// is written even without an Animator and then receives a default-constructed record. The vector
// getters further down behave differently and leave their output untouched in that case.
void StateInfo(MonoObject* self, int32_t layer, int32_t slot, AnimatorStateInfo* out)
{
    AnimatorStateInfo info;
    if (const Animator* animator = Self(self))
        animator->GetAnimatorStateInfo(layer, slot, info);
    if (out != nullptr)
        Bindings::WriteStruct(info, out);
}
void GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer, AnimatorStateInfo* out)
{
    StateInfo(self, layer, kStateSlotCurrent, out);
}
void GetNextAnimatorStateInfo(MonoObject* self, int32_t layer, AnimatorStateInfo* out)
{
    StateInfo(self, layer, kStateSlotNext, out);
}
void GetAnimatorTransitionInfo(MonoObject* self, int32_t layer, AnimatorTransitionInfo* out)
{
    // Works like StateInfo: the local record is filled when there is an Animator and copied out in
    // either case, unless the caller gave no output pointer.
    AnimatorTransitionInfo info;
    if (const Animator* animator = Self(self))
        animator->GetAnimatorTransitionInfo(layer, info);
    if (out != nullptr)
        Bindings::WriteStruct(info, out);
}

// The one source for the count, array and list forms, so for an unchanged layer they agree on
// number and order. It appends to the list it is given, and its callers pass a fresh, empty one.
// Without an Animator nothing is appended, which leads to a count of 0.
void ClipInfos(MonoObject* self, int32_t layer, bool current, dynamic_array<ScriptClipInfo>& records)
{
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    if (const Animator* animator = Self(self))
        animator->GetAnimatorClipInfo(layer, current, clips);
    // An entry without a clip is kept with id 0 and its weight, so the positions stay those of the
    // Animator's list. For example, a clip with id 1234 at 0.75 followed by an empty entry at 0.25
    // becomes {1234, 0.75}, {0, 0.25}, and the count is 2.
    for (const AnimatorClipInfo& clip : clips)
        records.push_back(ScriptClipInfo{clip.m_Clip != nullptr ? clip.m_Clip->GetInstanceID() : 0, clip.m_Weight});
}
// Builds the full records only to take their number, so a script that asks for the count and then
// for the array walks the clips twice.
int32_t GetCurrentAnimatorClipInfoCount(MonoObject* self, int32_t layer)
{
    dynamic_array<ScriptClipInfo> records(kMemTempAlloc);
    ClipInfos(self, layer, true, records);
    return int32_t(records.size());
}
int32_t GetNextAnimatorClipInfoCount(MonoObject* self, int32_t layer)
{
    dynamic_array<ScriptClipInfo> records(kMemTempAlloc);
    ClipInfos(self, layer, false, records);
    return int32_t(records.size());
}
// The records are collected before the class is looked at, so a missing Animator raises first. The
// native records become the array's elements as raw memory, which works only while ScriptClipInfo
// and the managed struct have the same layout. Null is returned when the managed record class
// wasn't found.
MonoArray* ClipInfoArray(MonoObject* self, int32_t layer, bool current)
{
    dynamic_array<ScriptClipInfo> records(kMemTempAlloc);
    ClipInfos(self, layer, current, records);
    MonoClass* element = GetAnimationScriptingClasses().animatorClipInfo;
    return element != nullptr ? Bindings::NewValueArray(element, records.data(), records.size()) : nullptr;
}
MonoArray* GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ClipInfoArray(self, layer, true);
}
MonoArray* GetNextAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ClipInfoArray(self, layer, false);
}

// The list form: the records into the caller's list, which grows when too
// short.
void GetAnimatorClipInfoInternal(MonoObject* self, int32_t layer, bool current, MonoObject* list)
{
    // Collecting comes before the test of the list, so a null list doesn't hide the exception for
    // a missing Animator. The record size is passed along because the fill helper receives plain
    // memory and needs the step from one element to the next.
    dynamic_array<ScriptClipInfo> records(kMemTempAlloc);
    ClipInfos(self, layer, current, records);
    if (list != nullptr)
        Bindings::FillValueList(list, records.data(), records.size(), sizeof(ScriptClipInfo));
}

bool HasState(MonoObject* self, int32_t layer, int32_t hash)
{
    const Animator* animator = Self(self);
    return animator != nullptr && animator->HasState(layer, uint32_t(hash));
}
// Goes the opposite way to StringToHash: from a hash to a new managed string holding the text the
// Animator reports for it.
MonoString* ResolveHash(MonoObject* self, int32_t hash)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? Scripting::NewStringUTF8(animator->ResolveHash(uint32_t(hash))) : nullptr;
}

// Play and PlayInFixedTime call the same Animator method and differ only in the last argument,
// which tells it how to read the time. Swapping the flags would still compile and would start
// states at the wrong point.
void Play(MonoObject* self, int32_t hash, int32_t layer, float normalizedTime)
{
    if (Animator* animator = Self(self))
        animator->Play(uint32_t(hash), layer, normalizedTime, false);
}
void PlayInFixedTime(MonoObject* self, int32_t hash, int32_t layer, float fixedTime)
{
    if (Animator* animator = Self(self))
        animator->Play(uint32_t(hash), layer, fixedTime, true);
}
// The duration comes before the layer here, unlike in Play, where the layer directly follows the
// hash. Integers and floats convert silently in C++, so a wrong order in this call would not be a
// compile error.
void CrossFade(MonoObject* self, int32_t hash, float duration, int32_t layer, float normalizedTime)
{
    if (Animator* animator = Self(self))
        animator->CrossFade(uint32_t(hash), duration, layer, normalizedTime, false);
}
void CrossFadeInFixedTime(MonoObject* self, int32_t hash, float duration, int32_t layer, float fixedTime)
{
    if (Animator* animator = Self(self))
        animator->CrossFade(uint32_t(hash), duration, layer, fixedTime, true);
}

// Reading and writing take differently named paths: the getter uses GetSpeed, the setter
// SetScriptSpeed. Keep this in mind when changing either of them in the Animator.
float get_speed(MonoObject* self)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? animator->GetSpeed() : 0.0f;
}
void set_speed(MonoObject* self, float speed)
{
    if (Animator* animator = Self(self))
        animator->SetScriptSpeed(speed);
}

// --- Plain settings ---------------------------------------------------------------

template<bool (Animator::*Get)() const>
bool GetFlag(MonoObject* self)
{
    // The Animator method is a template argument, so each instantiation is an ordinary function
    // with its own address. That address can stand in the registration table, with no need for a
    // wrapper written out per setting. A missing Animator reads as false.
    const Animator* animator = Self(self);
    return animator != nullptr && (animator->*Get)();
}
// The writing half of GetFlag. A method fits only if its type is exactly void (bool), so a setter
// that returns something or takes further arguments needs a wrapper of its own.
template<void (Animator::*Set)(bool)>
void SetFlag(MonoObject* self, bool value)
{
    if (Animator* animator = Self(self))
        (animator->*Set)(value);
}

// --- Pose controls ------------------------------------------------------------------

template<Vector3f (Animator::*Get)(int32_t) const>
void GetGoalVector(MonoObject* self, int32_t goal, Vector3f* out)
{
    // The vector goes back through a pointer supplied by the managed caller and not as a return
    // value. If the receiver or the pointer is null, the caller's vector keeps what it held
    // before. Goals and hints share this code, and the index is passed on unchanged.
    const Animator* animator = Self(self);
    if (animator != nullptr && out != nullptr)
        *out = (animator->*Get)(goal);
}
template<void (Animator::*Set)(int32_t, const Vector3f&)>
void SetGoalVector(MonoObject* self, int32_t goal, const Vector3f* value)
{
    // Self runs in the initialiser, before the value pointer is tested, so a missing Animator
    // raises even when the value is null as well. The other setters that take a pointer are built
    // the same way.
    if (Animator* animator = Self(self); animator != nullptr && value != nullptr)
        (animator->*Set)(goal, *value);
}
// Serves position, rotation and hint weights alike. The answer 0 for a missing Animator is the
// same as that for a goal with no influence.
template<float (Animator::*Get)(int32_t) const>
float GetGoalWeight(MonoObject* self, int32_t goal)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? (animator->*Get)(goal) : 0.0f;
}
template<void (Animator::*Set)(int32_t, float)>
void SetGoalWeight(MonoObject* self, int32_t goal, float weight)
{
    if (Animator* animator = Self(self))
        (animator->*Set)(goal, weight);
}
// Written out because GetGoalVector is fixed to Vector3f, and rotations are read by index in this
// one place only.
void GetIKRotation(MonoObject* self, int32_t goal, Quaternionf* out)
{
    const Animator* animator = Self(self);
    if (animator != nullptr && out != nullptr)
        *out = animator->GetIKRotation(goal);
}
void SetIKRotation(MonoObject* self, int32_t goal, const Quaternionf* value)
{
    if (Animator* animator = Self(self); animator != nullptr && value != nullptr)
        animator->SetIKRotation(goal, *value);
}
void SetLookAtPosition(MonoObject* self, const Vector3f* position)
{
    if (Animator* animator = Self(self); animator != nullptr && position != nullptr)
        animator->SetLookAtPosition(*position);
}
// Five floats in a row: the overall weight, then body, head, eyes and clamp. The compiler can't
// notice two of them swapped, so the order has to stay the same in the managed declaration, here
// and in the Animator.
void SetLookAtWeight(MonoObject* self, float weight, float body, float head, float eyes, float clamp)
{
    if (Animator* animator = Self(self))
        animator->SetLookAtWeight(weight, body, head, eyes, clamp);
}
void GetBodyPosition(MonoObject* self, Vector3f* out)
{
    const Animator* animator = Self(self);
    if (animator != nullptr && out != nullptr)
        *out = animator->GetBodyPosition();
}
void SetBodyPosition(MonoObject* self, const Vector3f* value)
{
    if (Animator* animator = Self(self); animator != nullptr && value != nullptr)
        animator->SetBodyPosition(*value);
}
// Not human: the output stays as the caller left it.
void GetBodyRotation(MonoObject* self, Quaternionf* out)
{
    const Animator* animator = Self(self);
    // The output is handed to the Animator by reference and not assigned from a result. An
    // assignment would overwrite the caller's value even when there is no rotation to report.
    if (animator != nullptr && out != nullptr)
        animator->GetBodyRotation(*out);
}
void SetBodyRotation(MonoObject* self, const Quaternionf* value)
{
    if (Animator* animator = Self(self); animator != nullptr && value != nullptr)
        animator->SetBodyRotation(*value);
}

// For getters that return by value, while GetReference below takes those returning a const
// reference. Two templates are needed because the return type is part of a member pointer's type.
// T comes first and is spelled out in the table, since the type of the method argument depends on
// it.
template<class T, T (Animator::*Get)() const>
void GetValue(MonoObject* self, T* out)
{
    const Animator* animator = Self(self);
    if (animator != nullptr && out != nullptr)
        *out = (animator->*Get)();
}
// The value is copied into the caller's memory at once, so no reference into the Animator leaves
// this function.
template<class T, const T& (Animator::*Get)() const>
void GetReference(MonoObject* self, T* out)
{
    const Animator* animator = Self(self);
    if (animator != nullptr && out != nullptr)
        *out = (animator->*Get)();
}
void SetRootPosition(MonoObject* self, const Vector3f* value)
{
    if (Animator* animator = Self(self); animator != nullptr && value != nullptr)
        animator->SetRootPosition(*value);
}
void SetRootRotation(MonoObject* self, const Quaternionf* value)
{
    if (Animator* animator = Self(self); animator != nullptr && value != nullptr)
        animator->SetRootRotation(*value);
}

// Also used for the recorder and playback times, so 0 can mean a missing Animator as well as time
// zero.
template<float (Animator::*Get)() const>
float GetFloatValue(MonoObject* self)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? (animator->*Get)() : 0.0f;
}
// Despite its name this is a weight and not a flag. It is a float in both directions, and its
// getter is registered through GetFloatValue and not GetFlag.
void set_feetPivotActive(MonoObject* self, float weight)
{
    if (Animator* animator = Self(self))
        animator->SetFeetPivotActive(weight);
}
void SetTarget(MonoObject* self, int32_t target, float targetNormalizedTime)
{
    if (Animator* animator = Self(self))
        animator->SetTarget(target, targetNormalizedTime);
}

// The managed weight mask: the position weights, then the rotation weight.
struct ScriptMatchTargetWeightMask
{
    // Three floats and then one, 16 bytes in all. The managed struct is read through a pointer to
    // this type, so order and size must match it. No static assert covers this record; its size is
    // compared at load in CheckAnimatorRecordLayouts.
    Vector3f positionXYZWeight;
    float rotationWeight;
};
void MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation, int32_t target,
                 const ScriptMatchTargetWeightMask* mask, float startNormalizedTime, float targetNormalizedTime)
{
    // All four pointers are tested before anything is passed on, so a match either starts with a
    // full set of inputs or doesn't start at all.
    Animator* animator = Self(self);
    if (animator == nullptr || position == nullptr || rotation == nullptr || mask == nullptr)
        return;
    // The weights are copied field by field into the Animator's own type. That type can then
    // change its layout without disturbing the record shared with managed code.
    Animator::MatchTargetWeightMask weights;
    weights.positionXYZWeight = mask->positionXYZWeight;
    weights.rotationWeight = mask->rotationWeight;
    animator->MatchTarget(*position, *rotation, target, weights, startNormalizedTime, targetNormalizedTime);
}
void InterruptMatchTarget(MonoObject* self, bool complete)
{
    if (Animator* animator = Self(self))
        animator->InterruptMatchTarget(complete);
}
void ApplyBuiltinRootMotion(MonoObject* self)
{
    if (Animator* animator = Self(self))
        animator->ApplyBuiltinRootMotion();
}

void SetBoneLocalRotation(MonoObject* self, int32_t scriptBone, const Quaternionf* rotation)
{
    if (Animator* animator = Self(self); animator != nullptr && rotation != nullptr)
        animator->SetBoneLocalRotation(scriptBone, *rotation);
}
// Returns the managed wrapper of the bone's Transform. Null covers both a missing Animator and a
// bone for which the Animator has no Transform.
MonoObject* GetBoneTransformInternal(MonoObject* self, int32_t scriptBone)
{
    const Animator* animator = Self(self);
    Transform* transform = animator != nullptr ? animator->GetBoneTransform(scriptBone) : nullptr;
    return transform != nullptr ? Scripting::ScriptingWrapperFor(transform) : nullptr;
}
bool IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    const Animator* animator = Self(self);
    // The argument is converted only after the receiver has been found, because && stops at a null
    // Animator.
    return animator != nullptr && animator->IsBoneTransform(ObjectBindingSupport::NativeObjectOf<Transform>(transform));
}

// The first state machine behaviour of every controller, in order, whose
// managed class is (derived from) the given type.
// The class of a managed type and the controllers of the Animator; null
// (no controllers) for a missing Animator or type, a null type raising the
// null-reference exception.
MonoClass* BehaviourQuery(MonoObject* self, MonoObject* type, dynamic_array<AnimatorControllerPlayable*>& controllers)
{
    // Shared first step of GetBehaviour and GetBehaviours. The rule its callers rely on is that a
    // null result comes with a controller list this function hasn't touched. The test for a null
    // type applies only when there is an Animator, so one bad call doesn't raise two exceptions.
    const Animator* animator = Self(self);
    if (animator != nullptr && type == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("(null)");
        return nullptr;
    }
    MonoClass* wanted = type != nullptr ? Scripting::ClassFromSystemType(type) : nullptr;
    if (animator != nullptr && wanted != nullptr)
        animator->CollectScriptControllers(controllers);
    // The class may have been resolved even though the Animator is missing, so it is dropped here
    // to keep the rule that null means no query took place. A class with an empty list means
    // something else: a valid query on an Animator without controllers.
    return animator != nullptr ? wanted : nullptr;
}
MonoObject* GetBehaviour(MonoObject* self, MonoObject* type)
{
    dynamic_array<AnimatorControllerPlayable*> controllers(kMemTempAlloc);
    // The result isn't tested, because a null class comes with an empty list and the loop below
    // then doesn't run. The search ends at the first controller that has a match.
    MonoClass* wanted = BehaviourQuery(self, type, controllers);
    for (const AnimatorControllerPlayable* controller : controllers)
        if (Object* behaviour = GetStateMachineBehaviour(*controller, wanted))
            return Scripting::ScriptingWrapperFor(behaviour);
    return nullptr;
}
// All of them, every controller's in order, as an array of that type.
MonoArray* GetBehaviours(MonoObject* self, MonoObject* type)
{
    dynamic_array<AnimatorControllerPlayable*> controllers(kMemTempAlloc);
    MonoClass* wanted = BehaviourQuery(self, type, controllers);
    // Null is returned only for a query that couldn't be made, apart from a failed array
    // allocation. A valid query without matches gives an array of length 0.
    if (wanted == nullptr)
        return nullptr;
    // The second list is reused for each controller, and the loop depends on
    // GetStateMachineBehaviours replacing its contents. If that call appended instead, matches
    // from earlier controllers would be added again. With 2 matches in the first controller and 1
    // in the second, the result has 3 elements and the first two come from the first controller.
    dynamic_array<Object*> found(kMemTempAlloc), one(kMemTempAlloc);
    for (const AnimatorControllerPlayable* controller : controllers)
    {
        GetStateMachineBehaviours(*controller, wanted, one);
        for (Object* behaviour : one)
            found.push_back(behaviour);
    }
    // The element type is the requested class, so behaviours of derived classes fit in as well.
    // The array is created once the final number is known, since a managed array can't grow.
    MonoArray* array = Scripting::NewArray(wanted, found.size());
    for (size_t i = 0; array != nullptr && i < found.size(); ++i)
        Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(found[i]));
    return array;
}

// The clip of a clip record's instance id (resolved or loaded), null when
// there is none.
MonoObject* ClipInstanceToScriptingObject(int32_t instanceID)
{
    // Takes an id and no receiver, because the managed clip record is a plain struct without a
    // native object. The id is the one ClipInfos wrote into that record.
    AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(instanceID).Resolve();
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

// No Transform is driven by anything else here; no receiver check.
bool IsControlled(MonoObject*, MonoObject*)
{
    return false;
}

// --- Recorder ---------------------------------------------------------------------

void StartRecording(MonoObject* self, int32_t frameCount)
{
    if (Animator* animator = Self(self))
        animator->StartRecording(frameCount);
}
// For commands without arguments or result. StartRecording and InterruptMatchTarget take an
// argument, which is why they have functions of their own.
template<void (Animator::*Call)()>
void Command(MonoObject* self)
{
    if (Animator* animator = Self(self))
        (animator->*Call)();
}
// The mode crosses as a plain integer, so its numbers are shared with the managed enum and have to
// change on both sides together. A missing Animator answers 0.
int32_t get_recorderMode(MonoObject* self)
{
    const Animator* animator = Self(self);
    return animator != nullptr ? animator->GetRecorderMode() : 0;
}
// This setter does reach the Animator, unlike those for the recorder's start and stop times, which
// are both bound to the empty SetRecorderTime although their getters return real values.
void set_playbackTime(MonoObject* self, float time)
{
    if (Animator* animator = Self(self))
        animator->SetPlaybackTime(time);
}
// No effect and no receiver check.
void SetRecorderTime(MonoObject*, float) {}
MonoString* GetStats(MonoObject* self)
{
    Animator* animator = Self(self);
    return animator != nullptr ? Bindings::NewString(animator->GetStats()) : nullptr;
}
// The records copied raw must have their managed layouts; a drifted one
// is named in an error when the engine assembly loads.
void CheckAnimatorRecordLayouts()
{
    // The names must be those of the managed classes, while the sizes come from the types that
    // actually cross the boundary. For clips and match weights these are the local Script structs
    // and not the Animator's own types. Only sizes are given here, so two fields of equal size
    // that trade places would not be noticed.
    const Bindings::ManagedLayout layouts[] = {
        {"AnimatorStateInfo", int32_t(sizeof(AnimatorStateInfo))},
        {"AnimatorTransitionInfo", int32_t(sizeof(AnimatorTransitionInfo))},
        {"AnimatorClipInfo", int32_t(sizeof(ScriptClipInfo))},
        {"MatchTargetWeightMask", int32_t(sizeof(ScriptMatchTargetWeightMask))},
    };
    Bindings::CheckManagedLayouts("OrvexEngine", layouts, std::size(layouts));
}

// The registration takes a pair of functions. The layout check keeps nothing between calls, so
// there is nothing for this second one to do.
void NoAnimatorLayoutCache() {}
} // namespace

void RegisterAnimatorBindings()
{
    Scripting::RegisterClassCache(&CheckAnimatorRecordLayouts, &NoAnimatorLayoutCache);
    // Each entry ties a managed method name to a function. The table holds entries of one common
    // type, so the compiler can't compare a function's parameters with the managed declaration; a
    // changed parameter has to be changed in both. In the names that start with INTERNAL_,
    // vectors, quaternions and the match mask are passed by pointer.
    const BindingEntry entries[] = {
        {"StringToHash", BindingFunction(&Animator_StringToHash)},
        {"SetFloatString", BindingFunction(&SetFloatString)},
        {"SetFloatID", BindingFunction(&SetFloatID)},
        {"SetFloatStringDamp", BindingFunction(&SetFloatStringDamp)},
        {"SetFloatIDDamp", BindingFunction(&SetFloatIDDamp)},
        {"GetFloatString", BindingFunction(&GetFloatString)},
        {"GetFloatID", BindingFunction(&GetFloatID)},
        {"SetBoolString", BindingFunction(&SetBoolString)},
        {"SetBoolID", BindingFunction(&SetBoolID)},
        {"GetBoolString", BindingFunction(&GetBoolString)},
        {"GetBoolID", BindingFunction(&GetBoolID)},
        {"SetIntegerString", BindingFunction(&SetIntegerString)},
        {"SetIntegerID", BindingFunction(&SetIntegerID)},
        {"GetIntegerString", BindingFunction(&GetIntegerString)},
        {"GetIntegerID", BindingFunction(&GetIntegerID)},
        {"SetTriggerString", BindingFunction(&SetTriggerString)},
        {"SetTriggerID", BindingFunction(&SetTriggerID)},
        {"ResetTriggerString", BindingFunction(&ResetTriggerString)},
        {"ResetTriggerID", BindingFunction(&ResetTriggerID)},
        {"IsParameterControlledByCurveString", BindingFunction(&IsParameterControlledByCurveString)},
        {"IsParameterControlledByCurveID", BindingFunction(&IsParameterControlledByCurveID)},
        {"get_parameterCount", BindingFunction(&get_parameterCount)},
        {"get_parameters", BindingFunction(&get_parameters)},
        {"get_layerCount", BindingFunction(&get_layerCount)},
        {"GetLayerName", BindingFunction(&GetLayerName)},
        {"GetLayerIndex", BindingFunction(&GetLayerIndex)},
        {"GetLayerWeight", BindingFunction(&GetLayerWeight)},
        {"SetLayerWeight", BindingFunction(&SetLayerWeight)},
        {"IsInTransition", BindingFunction(&IsInTransition)},
        {"GetCurrentAnimatorStateInfo", BindingFunction(&GetCurrentAnimatorStateInfo)},
        {"GetNextAnimatorStateInfo", BindingFunction(&GetNextAnimatorStateInfo)},
        {"GetAnimatorTransitionInfo", BindingFunction(&GetAnimatorTransitionInfo)},
        {"GetCurrentAnimatorClipInfoCount", BindingFunction(&GetCurrentAnimatorClipInfoCount)},
        {"GetNextAnimatorClipInfoCount", BindingFunction(&GetNextAnimatorClipInfoCount)},
        {"GetCurrentAnimatorClipInfo", BindingFunction(&GetCurrentAnimatorClipInfo)},
        {"GetNextAnimatorClipInfo", BindingFunction(&GetNextAnimatorClipInfo)},
        {"GetAnimatorClipInfoInternal", BindingFunction(&GetAnimatorClipInfoInternal)},
        {"HasState", BindingFunction(&HasState)},
        {"ResolveHash", BindingFunction(&ResolveHash)},
        {"Play", BindingFunction(&Play)},
        {"PlayInFixedTime", BindingFunction(&PlayInFixedTime)},
        {"CrossFade", BindingFunction(&CrossFade)},
        {"CrossFadeInFixedTime", BindingFunction(&CrossFadeInFixedTime)},
        {"get_speed", BindingFunction(&get_speed)},
        {"set_speed", BindingFunction(&set_speed)},
        {"get_applyRootMotion", BindingFunction(&GetFlag<&Animator::GetApplyRootMotion>)},
        {"set_applyRootMotion", BindingFunction(&SetFlag<&Animator::SetApplyRootMotion>)},
        {"get_linearVelocityBlending", BindingFunction(&GetFlag<&Animator::GetLinearVelocityBlending>)},
        {"set_linearVelocityBlending", BindingFunction(&SetFlag<&Animator::SetLinearVelocityBlending>)},
        {"get_fireEvents", BindingFunction(&GetFlag<&Animator::GetFireEvents>)},
        {"set_fireEvents", BindingFunction(&SetFlag<&Animator::SetFireEvents>)},
        {"get_logWarnings", BindingFunction(&GetFlag<&Animator::GetLogWarnings>)},
        {"set_logWarnings", BindingFunction(&SetFlag<&Animator::SetLogWarnings>)},
        {"INTERNAL_CALL_GetIKPositionInternal", BindingFunction(&GetGoalVector<&Animator::GetIKPosition>)},
        {"INTERNAL_CALL_SetIKPositionInternal", BindingFunction(&SetGoalVector<&Animator::SetIKPosition>)},
        {"INTERNAL_CALL_GetIKRotationInternal", BindingFunction(&GetIKRotation)},
        {"INTERNAL_CALL_SetIKRotationInternal", BindingFunction(&SetIKRotation)},
        {"GetIKPositionWeightInternal", BindingFunction(&GetGoalWeight<&Animator::GetIKPositionWeight>)},
        {"SetIKPositionWeightInternal", BindingFunction(&SetGoalWeight<&Animator::SetIKPositionWeight>)},
        {"GetIKRotationWeightInternal", BindingFunction(&GetGoalWeight<&Animator::GetIKRotationWeight>)},
        {"SetIKRotationWeightInternal", BindingFunction(&SetGoalWeight<&Animator::SetIKRotationWeight>)},
        {"INTERNAL_CALL_GetIKHintPositionInternal", BindingFunction(&GetGoalVector<&Animator::GetIKHintPosition>)},
        {"INTERNAL_CALL_SetIKHintPositionInternal", BindingFunction(&SetGoalVector<&Animator::SetIKHintPosition>)},
        {"GetHintWeightPositionInternal", BindingFunction(&GetGoalWeight<&Animator::GetIKHintPositionWeight>)},
        {"SetIKHintPositionWeightInternal", BindingFunction(&SetGoalWeight<&Animator::SetIKHintPositionWeight>)},
        {"INTERNAL_CALL_SetLookAtPositionInternal", BindingFunction(&SetLookAtPosition)},
        {"SetLookAtWeightInternal", BindingFunction(&SetLookAtWeight)},
        {"INTERNAL_CALL_GetBodyPositionInternal", BindingFunction(&GetBodyPosition)},
        {"INTERNAL_CALL_SetBodyPositionInternal", BindingFunction(&SetBodyPosition)},
        {"INTERNAL_CALL_GetBodyRotationInternal", BindingFunction(&GetBodyRotation)},
        {"INTERNAL_CALL_SetBodyRotationInternal", BindingFunction(&SetBodyRotation)},
        {"INTERNAL_get_rootPosition", BindingFunction(&GetValue<Vector3f, &Animator::GetRootPosition>)},
        {"INTERNAL_set_rootPosition", BindingFunction(&SetRootPosition)},
        {"INTERNAL_get_rootRotation", BindingFunction(&GetValue<Quaternionf, &Animator::GetRootRotation>)},
        {"INTERNAL_set_rootRotation", BindingFunction(&SetRootRotation)},
        {"INTERNAL_get_deltaPosition", BindingFunction(&GetReference<Vector3f, &Animator::GetDeltaPosition>)},
        {"INTERNAL_get_deltaRotation", BindingFunction(&GetReference<Quaternionf, &Animator::GetDeltaRotation>)},
        {"INTERNAL_get_velocity", BindingFunction(&GetReference<Vector3f, &Animator::GetVelocity>)},
        {"INTERNAL_get_angularVelocity", BindingFunction(&GetReference<Vector3f, &Animator::GetAngularVelocity>)},
        {"INTERNAL_get_pivotPosition", BindingFunction(&GetReference<Vector3f, &Animator::GetPivotPosition>)},
        {"INTERNAL_get_targetPosition", BindingFunction(&GetReference<Vector3f, &Animator::GetTargetPosition>)},
        {"INTERNAL_get_targetRotation", BindingFunction(&GetValue<Quaternionf, &Animator::GetTargetRotation>)},
        {"get_gravityWeight", BindingFunction(&GetFloatValue<&Animator::GetGravityWeight>)},
        {"get_pivotWeight", BindingFunction(&GetFloatValue<&Animator::GetPivotWeight>)},
        {"get_feetPivotActive", BindingFunction(&GetFloatValue<&Animator::GetFeetPivotActive>)},
        {"set_feetPivotActive", BindingFunction(&set_feetPivotActive)},
        {"get_stabilizeFeet", BindingFunction(&GetFlag<&Animator::GetStabilizeFeet>)},
        {"set_stabilizeFeet", BindingFunction(&SetFlag<&Animator::SetStabilizeFeet>)},
        {"get_layersAffectMassCenter", BindingFunction(&GetFlag<&Animator::GetLayersAffectMassCenter>)},
        {"set_layersAffectMassCenter", BindingFunction(&SetFlag<&Animator::SetLayersAffectMassCenter>)},
        {"CheckIfInIKPassInternal", BindingFunction(&GetFlag<&Animator::IsInIKPass>)},
        {"SetTarget", BindingFunction(&SetTarget)},
        {"INTERNAL_CALL_MatchTarget", BindingFunction(&MatchTarget)},
        {"InterruptMatchTarget", BindingFunction(&InterruptMatchTarget)},
        {"get_isMatchingTarget", BindingFunction(&GetFlag<&Animator::IsMatchingTarget>)},
        {"ApplyBuiltinRootMotion", BindingFunction(&ApplyBuiltinRootMotion)},
        {"GetBoneTransformInternal", BindingFunction(&GetBoneTransformInternal)},
        {"INTERNAL_CALL_SetBoneLocalRotationInternal", BindingFunction(&SetBoneLocalRotation)},
        {"IsBoneTransform", BindingFunction(&IsBoneTransform)},
        {"get_isRootPositionOrRotationControlledByCurves",
         BindingFunction(&GetFlag<&Animator::IsRootPositionOrRotationControlledByCurves>)},
        {"GetBehaviour", BindingFunction(&GetBehaviour)},
        {"GetBehaviours", BindingFunction(&GetBehaviours)},
        {"StartRecording", BindingFunction(&StartRecording)},
        {"StopRecording", BindingFunction(&Command<&Animator::StopRecording>)},
        {"StartPlayback", BindingFunction(&Command<&Animator::StartPlayback>)},
        {"StopPlayback", BindingFunction(&Command<&Animator::StopPlayback>)},
        {"get_recorderMode", BindingFunction(&get_recorderMode)},
        {"get_recorderStartTime", BindingFunction(&GetFloatValue<&Animator::GetRecorderStartTime>)},
        {"set_recorderStartTime", BindingFunction(&SetRecorderTime)},
        {"get_recorderStopTime", BindingFunction(&GetFloatValue<&Animator::GetRecorderStopTime>)},
        {"set_recorderStopTime", BindingFunction(&SetRecorderTime)},
        {"get_playbackTime", BindingFunction(&GetFloatValue<&Animator::GetScriptPlaybackTime>)},
        {"set_playbackTime", BindingFunction(&set_playbackTime)},
        {"GetStats", BindingFunction(&GetStats)},
        {"IsControlled", BindingFunction(&IsControlled)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.Animator", entries);
    // The clip lookup is declared on the managed clip record and not on the Animator, so it needs
    // a table under that class name. Placed in the table above, it would be registered under a
    // name that the record doesn't call.
    const BindingEntry clipInfo[] = {
        {"ClipInstanceToScriptingObject", BindingFunction(&ClipInstanceToScriptingObject)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AnimatorClipInfo", clipInfo);
}
