#pragma once

// The value arrays of the animation runtime: every animated quantity that is
// not a skeleton transform (controller parameters, generic curves, playable
// outputs) travels as a ValueArray whose slots a ValueArrayConstant
// describes (per value its ID, its type and its slot). This is the small
// library that creates them with their flag (ValueArrayMask) and weight
// (ValueArrayWeight) companions, copies values between them and blends them:
// the weighted accumulation of mixers, the layer blend of layer mixers and
// the difference operations of additive animation.
//
// Value types: 1 float, 3 int, 4 bool, 6 position, 7 rotation, 8 scale,
// 9 trigger (a bool); other codes have no slot. Masks and weights have no
// array for bools; the weight record keeps ints before floats.
//
// Quaternions blend in the hemisphere of the running value (the sign bit of
// the four-component dot product, -0 counting as negative) and are
// normalised through PoseMath.h's approximate normalisation, so a zero sum
// stays zero. An int slot takes the heaviest input (accumulation) or the
// layer's value above half weight (layer blend); bools are never blended.
//
// Threading: the operations touch only the records passed in and allocate
// nothing; they run in the evaluation jobs. The creators allocate from the
// arena passed in, which owns the memory.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

enum ValueType : uint32_t
{
    kValueFloat = 1,
    kValueInt = 3,
    kValueBool = 4,
    kValuePosition = 6,
    kValueQuaternion = 7,
    kValueScale = 8,
    kValueTrigger = 9,
    kValueUntyped = 10,
};

struct ValueArrayMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<bool> m_IntValues;
};

struct ValueArrayWeight
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
};

// Creation; null when the arena has no memory. CreateValueArray carves the
// header and all six arrays from one 64-byte aligned block: positions
// (0, 0, 0, 0), quaternions (0, 0, 0, 1), scales (1, 1, 1, 1), floats, ints
// and bools 0; an empty array has a null pointer.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator);
// Release through the allocator that made them; null does nothing.
void DestroyValueArray(ValueArray* values, BlobAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, BlobAllocator& allocator);
// count values of one type, IDs 0, slots 0, 1, 2, ...
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator);
bool InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, BlobAllocator& allocator);
// Copies of the first count values of source.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, BlobAllocator& allocator);

// The first value with the ID, -1 when none or the constant is null.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

void ValueArrayMaskFill(ValueArrayMask& mask, uint8_t value);
void ValueArrayMaskClear(ValueArrayMask& mask);
// As many flags as the destination's counts.
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source);
void ValueArrayMaskAnd(ValueArrayMask& mask, const ValueArrayMask& other);
void ValueArrayMaskInvert(ValueArrayMask& mask);
// Fills the bytes of the five weight arrays (used with 0).
void ValueArrayWeightFill(ValueArrayWeight& weights, uint8_t value);

// The first min(source, destination) elements of each array.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// The flagged position, quaternion, scale, float and int slots; not bools.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// map[destination value] = source value or -1; only values of equal types.
void ValueArrayCopyMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                          const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// map[source value] = destination value or -1.
void ValueArrayCopyMappedReverse(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                 const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                 const int32_t* map);

// Adds values * w to a running weighted sum over the slots flagged in mask;
// `started` marks the slots this accumulation has opened.
void ValueArrayAccumulate(ValueArray& sum, ValueArrayWeight& weights, ValueArrayMask& started, const ValueArray& values,
                          const ValueArrayMask& mask, float w);
// Tops up the slots whose weight is below 1 with the defaults (when given)
// and normalises the quaternions.
void ValueArrayAccumulateFinalize(ValueArray& sum, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                                  const ValueArray* defaults);
// Blends a layer into the output over the layer mask's slots; the base of a
// slot is the default while its unwritten flag is set, else the output.
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float w,
                          bool additive, ValueArray& output, ValueArrayMask& unwritten);
// values -= reference over the flagged slots (rotations: conj(reference) * value).
void ValueArraySubtract(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// output += w * (a - b) over the flagged slots.
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, float w,
                             const ValueArrayMask& mask);
