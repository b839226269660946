#pragma once

// What the Animator's calls and the controller playable's calls hand to
// scripts alike: the one name hash ("StringToHash" of both classes), the
// clip record (the clip's instance id and its weight), the reference-free
// state and transition records copied whole into the managed value type
// when its size is the native record's (the engine assembly's load logs a
// drifted one, and nothing is copied then), and the parameter list as new
// AnimatorControllerParameter objects with their fields found by name.
//
// Threading: the managed caller's thread.
// Ownership: the arrays and objects made are the script heap's.

#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace AnimatorScriptRecords
{
// The managed clip record.
struct ClipRecord
{
    int32_t clipInstanceID;
    float weight;
};
static_assert(sizeof(ClipRecord) == 8, "the managed clip record is two words");

// The managed string's hash (ASCII units directly, others through UTF-8).
int32_t StringToHash(MonoString* name);

// True when the managed value type holds exactly `size` bytes.
bool ManagedSizeIs(MonoClass* managedClass, size_t size);

// Copies the record whole into `out` when the managed type has its size.
template<class T>
void WriteRecord(MonoClass* managedClass, const T& value, T* out)
{
    if (out != nullptr && ManagedSizeIs(managedClass, sizeof(T)))
        std::memcpy(out, &value, sizeof(T));
}

void AppendClipRecords(const dynamic_array<AnimatorClipInfo>& clips, dynamic_array<ClipRecord>& records);
// A new AnimatorClipInfo[] of the records; null when the managed record is
// missing or of another size.
MonoArray* NewClipArray(const dynamic_array<ClipRecord>& records);
// The records into the caller's List<AnimatorClipInfo>; nothing when the
// managed record is missing or of another size.
void FillClipList(MonoObject* list, const dynamic_array<ClipRecord>& records);

// One new AnimatorControllerParameter per parameter, in order; null when
// the managed class or one of its fields is missing.
MonoArray* NewParameterArray(const dynamic_array<AnimatorControllerParameter>& parameters);
} // namespace AnimatorScriptRecords
