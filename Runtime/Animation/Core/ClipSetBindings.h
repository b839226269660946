#pragma once

// The merge of a clip set's bindings (the clips a controller plays through
// one set of output values): the generic bindings of every clip become one
// sorted list of distinct bindings, split by kind (transform positions,
// rotations, scales, generic floats, object references), each with a slot
// in its kind's value array; every clip gets the tables that map those
// slots to its curve numbers (ClipBindings, which ValuesFromClip reads); and
// the transform bindings whose value is the same constant in every clip are
// marked so they need not be evaluated. The controller builds its
// AnimationSetBindings record (Runtime/Animation/RuntimeAnimatorController.h)
// from the result.
//
// Threading: main thread, while a controller is built. Ownership: the
// per-clip tables live in the allocator passed in; the lists are the
// caller's.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

// Binding kinds (the value types of the slots they get).
enum ClipBindingKind : uint8_t
{
    kBindingGenericFloat = 1,
    kBindingObjectReference = 3,
    kBindingPosition = 6,
    kBindingRotation = 7,
    kBindingScale = 8,
    kBindingUnusable = 10,
};

// Constant states of a distinct binding.
enum ClipBindingConstancy : uint8_t
{
    kBindingNotSeen = 0,
    kBindingConstant = 2,
    kBindingVarying = 3,
};

// One clip of the set: its muscle clip (null when it has none) and its
// generic bindings in curve order.
struct ClipSetInput
{
    const ClipMuscleConstant* muscleClip = nullptr;
    const GenericBinding* bindings = nullptr;
    uint32_t bindingCount = 0;
};

struct DistinctClipBinding
{
    GenericBinding binding;
    ClipBindingKind kind = kBindingUnusable;
    int32_t slot = -1;
    ClipBindingConstancy constancy = kBindingNotSeen;
    float values[4] = {};
};

// Per clip: the slot tables (null without a muscle clip) and the number of
// curves the clip is evaluated with.
struct ClipSetEntry
{
    ClipBindings* bindings = nullptr;
    uint32_t curveCount = 0;
};

struct ClipSetBindingLists
{
    // Transform bindings (varying ones first), then the generic float and
    // the object-reference bindings, each in slot order.
    dynamic_array<GenericBinding> transformBindings{kMemAnimation};
    uint32_t varyingTransformCount = 0;
    // The values of the constant transform bindings (4 for a rotation, 3
    // otherwise), in their order.
    dynamic_array<float> constantTransformValues{kMemAnimation};
    dynamic_array<GenericBinding> genericBindings{kMemAnimation};
    dynamic_array<GenericBinding> pptrBindings{kMemAnimation};
    uint32_t positionCount = 0, rotationCount = 0, scaleCount = 0;
};

// The float components a binding takes in a clip's curves.
uint32_t GetBindingComponentCount(const GenericBinding& binding);

// The distinct bindings of the clips with their constant state, in the
// set's sorted order (varying first, transforms first, ...).
dynamic_array<DistinctClipBinding> ClassifyConstantCurves(const ClipSetInput* clips, uint32_t clipCount);

// Merges the clips' bindings into `lists` and fills one entry per clip;
// false when the allocator has no memory for a clip's tables.
bool CollectBindings(const ClipSetInput* clips, uint32_t clipCount, ClipSetEntry* entries, ClipSetBindingLists& lists,
                     BlobAllocator& allocator);
