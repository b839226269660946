// What the Animator's and the controller playable's calls hand to scripts
// alike (see the header).
//
// Threading: the managed caller's thread.
// Ownership: the arrays and objects made are the script heap's.

#include "Bindings/AnimatorScriptRecords.h"

#include <utility>

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
using AnimatorScriptRecords::ClipRecord;

// The managed parameter record's field offsets (from the object's start);
// null when the class or a field is missing.
struct ParameterLayout
{
    // Offsets count from the start of the object, header included, so FieldAt adds them to the
    // object pointer as they are.
    uint32_t name, type, defaultFloat, defaultInt, defaultBool;
};
// Looks the five fields up by name once per class and keeps the result in statics. A null class
// returns early and leaves the cached layout untouched.
const ParameterLayout* ParameterLayoutOf(MonoClass* klass)
{
    static MonoClass* s_Class = nullptr;
    static ParameterLayout s_Layout;
    static bool s_Complete = false;
    if (klass == nullptr)
        return nullptr;
    // A different class pointer means the kept offsets no longer apply, so they are collected
    // again. The class is remembered even when fields are missing, so later calls with it return
    // null without another search.
    if (klass != s_Class)
    {
        s_Class = klass;
        const std::pair<const char*, uint32_t ParameterLayout::*> slots[] = {
            {"m_Name", &ParameterLayout::name},
            {"m_Type", &ParameterLayout::type},
            {"m_DefaultFloat", &ParameterLayout::defaultFloat},
            {"m_DefaultInt", &ParameterLayout::defaultInt},
            {"m_DefaultBool", &ParameterLayout::defaultBool},
        };
        dynamic_array<MonoClassField*> fields(kMemTempAlloc);
        Scripting::CollectFields(klass, fields);
        // Counts slots rather than fields: the break after a match keeps one slot from being
        // counted twice.
        size_t found = 0;
        for (const auto& slot : slots)
            for (MonoClassField* field : fields)
                if (std::strcmp(Scripting::GetFieldName(field), slot.first) == 0)
                {
                    s_Layout.*slot.second = Scripting::GetFieldOffset(field);
                    ++found;
                    break;
                }
        // All five names must be found. With four of five, found is 4, the layout counts as
        // incomplete and the caller gets null instead of a stale or unset offset.
        s_Complete = found == sizeof(slots) / sizeof(slots[0]);
    }
    return s_Complete ? &s_Layout : nullptr;
}

// Nothing checks T against the managed field, so the caller must pick the type that matches the
// field's declared one.
template<class T>
T& FieldAt(MonoObject* object, uint32_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + offset);
}

// The managed clip record's class when it has the native record's size.
MonoClass* ClipRecordClass()
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorClipInfo;
    return AnimatorScriptRecords::ManagedSizeIs(klass, sizeof(ClipRecord)) ? klass : nullptr;
}
} // namespace

int32_t AnimatorScriptRecords::StringToHash(MonoString* name)
{
    // The unsigned checksum keeps its bits and changes only its reading: 0xFFFFFFFF reaches
    // scripts as -1.
    return int32_t(ScriptingStringCRC32(name));
}

bool AnimatorScriptRecords::ManagedSizeIs(MonoClass* managedClass, size_t size)
{
    // The instance size counts the object header, which a value inside an array or list does not
    // have, so it is taken off first. For ClipRecord the remainder must be exactly 8.
    return managedClass != nullptr &&
           Scripting::GetClassInstanceSize(managedClass) - int32_t(kMonoObjectHeaderSize) == int32_t(size);
}

void AnimatorScriptRecords::AppendClipRecords(const dynamic_array<AnimatorClipInfo>& clips,
                                              dynamic_array<ClipRecord>& records)
{
    // Adds to what the list already holds, so a caller can gather several sets of clips. An entry
    // without a clip is kept with instance id 0 and its own weight.
    for (const AnimatorClipInfo& clip : clips)
        records.push_back(ClipRecord{clip.m_Clip != nullptr ? clip.m_Clip->GetInstanceID() : 0, clip.m_Weight});
}

MonoArray* AnimatorScriptRecords::NewClipArray(const dynamic_array<ClipRecord>& records)
{
    MonoClass* klass = ClipRecordClass();
    // The records are handed over as raw memory, which is why the class is checked for size first.
    // No records still give an array, of length zero.
    return klass != nullptr ? Bindings::NewValueArray(klass, records.data(), records.size()) : nullptr;
}

void AnimatorScriptRecords::FillClipList(MonoObject* list, const dynamic_array<ClipRecord>& records)
{
    if (list != nullptr && ClipRecordClass() != nullptr)
        Bindings::FillValueList(list, records.data(), uint32_t(records.size()), sizeof(ClipRecord));
}

MonoArray* AnimatorScriptRecords::NewParameterArray(const dynamic_array<AnimatorControllerParameter>& parameters)
{
    // Class and layout are settled before anything is allocated, so a missing field gives null and
    // not an array of half-filled objects.
    MonoClass* klass = GetAnimationScriptingClasses().animatorControllerParameter;
    const ParameterLayout* layout = ParameterLayoutOf(klass);
    if (layout == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(klass, parameters.size());
    // A failed array allocation skips the loop and returns null through the last line.
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        MonoObject* record = Scripting::NewObject(klass);
        // When an object cannot be made, the array goes back as it stands: the earlier elements
        // are filled and the rest stay null.
        if (record == nullptr)
            return array;
        const AnimatorControllerParameter& parameter = parameters[i];
        // The name is a managed reference, so it is stored through the call that tells the
        // collector about it. The fields below are plain values and are written directly.
        Scripting::StoreManagedReference(&FieldAt<MonoObject*>(record, layout->name),
                                         reinterpret_cast<MonoObject*>(Bindings::NewString(parameter.m_Name)));
        FieldAt<int32_t>(record, layout->type) = int32_t(parameter.m_Type);
        FieldAt<float>(record, layout->defaultFloat) = parameter.m_DefaultFloat;
        FieldAt<int32_t>(record, layout->defaultInt) = parameter.m_DefaultInt;
        FieldAt<bool>(record, layout->defaultBool) = parameter.m_DefaultBool;
        // Stored last, once all fields are set, so the array never holds a partly written record.
        Scripting::SetArrayElementObject(array, i, record);
    }
    return array;
}
