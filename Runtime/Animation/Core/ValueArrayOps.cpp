/*
 * Stores and blends sets of animation values kept as one packed array per type, with a
 * ValueArrayConstant table that gives the type and slot of each value. The create functions count
 * the table's types to size values, masks and weights, so records made from one table have
 * matching slots. A weighted mix starts with a cleared `started` mask, runs ValueArrayAccumulate
 * once per input, then ValueArrayAccumulateFinalize. Layers are stacked with ValueArrayLayerBlend,
 * which in additive mode takes differences such as ValueArraySubtract makes. Masks and weights
 * have no bool array, so masked operations leave bools as they were.
 */
#include "Runtime/Animation/Core/ValueArrayOps.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/PoseMath.h"

using math::float3;
using math::float4;

namespace
{
// Number of slots each storage array needs. Triggers are included in `bools` because they are
// stored in the same array.
struct ValueCounts
{
    uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
};

// Tallies the table by type in one pass. An entry of an unlisted type gets no storage, and
// CopySlot skips such types too. m_Index is not consulted, so in arrays sized from these counts
// each entry's m_Index must stay below the count for its type.
ValueCounts CountValues(const ValueArrayConstant& constant)
{
    ValueCounts counts;
    for (uint32_t i = 0; i < constant.m_Count; ++i)
    {
        switch (constant.m_ValueArray[i].m_Type)
        {
        case kValuePosition:
            ++counts.positions;
            break;
        case kValueQuaternion:
            ++counts.quaternions;
            break;
        case kValueScale:
            ++counts.scales;
            break;
        case kValueFloat:
            ++counts.floats;
            break;
        case kValueInt:
            ++counts.ints;
            break;
        case kValueBool:
        case kValueTrigger:
            ++counts.bools;
            break;
        default:
            break;
        }
    }
    return counts;
}

uint32_t Smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// q aligned to p: negated when the sign bit of dot(p, q) is set.
float4 AlignedTo(const float4& p, const float4& q)
{
    // q and -q describe the same rotation, but adding opposite signs cancels instead of blending.
    // For p = (0,0,0,1) and q = (0,0,0,-1) the dot product is -1, so q is flipped and the sum
    // grows to length 2 rather than collapsing to 0.
    return std::signbit(math::Dot4(p, q)) ? -q : q;
}

// Adds three components and keeps the fourth float of `base`, so whatever sits in delta.w cannot
// leak into the stored vector.
float3 AddXYZ(const float3& base, const float4& delta)
{
    float3 r = base;
    r.x += delta.x;
    r.y += delta.y;
    r.z += delta.z;
    return r;
}

// Points `pointer` at count elements carved from `block`, each `value`.
template<class T>
bool Carve(LinearBlobAllocator& block, uint32_t& countField, OffsetPtr<T>& pointer, uint32_t count, const T& value,
           size_t alignment)
{
    // The count is set and the pointer cleared before allocating, so a failed call leaves a
    // non-zero count with a null pointer. The caller must discard the whole record in that case.
    countField = count;
    pointer.Set(nullptr);
    if (count == 0)
        return true;
    T* elements = static_cast<T*>(block.Allocate(sizeof(T) * count, alignment));
    if (elements == nullptr)
        return false;
    // The carved memory is raw, so elements are constructed in place rather than assigned.
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T(value);
    pointer.Set(elements);
    return true;
}

// One header of five counted arrays of E (masks: bool, weights: float)
// filled with 0 from one block.
template<class Record, class E>
Record* CreateFlagRecord(BlobAllocator& allocator, uint32_t Record::*const (&counts)[5],
                         OffsetPtr<E> Record::*const (&arrays)[5], const uint32_t (&wanted)[5])
{
    Record* record = allocator.Construct<Record>();
    if (record == nullptr)
        return nullptr;
    // One allocation covers all five arrays, which is why DestroyValueArrayMask frees just one
    // array pointer. With a total of 0 no block is requested, and null then means empty rather
    // than out of memory.
    const uint32_t total = wanted[0] + wanted[1] + wanted[2] + wanted[3] + wanted[4];
    E* block = total != 0 ? static_cast<E*>(allocator.Allocate(sizeof(E) * total, alignof(E))) : nullptr;
    if (total != 0 && block == nullptr)
        return nullptr;
    // Hands out consecutive pieces of the block in table order. Wanted counts {2,0,1,3,0} give
    // starts at elements 0, null, 2, 3 and null; an empty array must be null so that the first
    // non-null pointer is the block's start.
    for (int a = 0; a < 5; ++a)
    {
        record->*counts[a] = wanted[a];
        (record->*arrays[a]).Set(wanted[a] != 0 ? block : nullptr);
        for (uint32_t i = 0; i < wanted[a]; ++i)
            block[i] = E();
        block += wanted[a];
    }
    return record;
}

// Runs `apply` on the five arrays in turn, passing `context` through untouched. An empty array
// arrives as a null pointer with count 0, so callbacks must not touch memory before checking the
// count.
template<class Record>
void ForEachMaskArray(Record& mask, void (*apply)(bool* flags, uint32_t count, const void* context),
                      const void* context)
{
    apply(mask.m_PositionValues.Get(), mask.m_PositionCount, context);
    apply(mask.m_QuaternionValues.Get(), mask.m_QuaternionCount, context);
    apply(mask.m_ScaleValues.Get(), mask.m_ScaleCount, context);
    apply(mask.m_FloatValues.Get(), mask.m_FloatCount, context);
    apply(mask.m_IntValues.Get(), mask.m_IntCount, context);
}

// Copies the slot of one type between value arrays.
void CopySlot(uint32_t type, const ValueArray& source, uint32_t from, ValueArray& destination, uint32_t to)
{
    // `from` and `to` are slots inside the array of this type, not positions in the constant
    // table. They are not range-checked here.
    switch (type)
    {
    case kValueFloat:
        destination.m_FloatValues[to] = source.m_FloatValues[from];
        break;
    case kValueInt:
        destination.m_IntValues[to] = source.m_IntValues[from];
        break;
    case kValueBool:
    case kValueTrigger:
        destination.m_BoolValues[to] = source.m_BoolValues[from];
        break;
    case kValuePosition:
        destination.m_PositionValues[to] = source.m_PositionValues[from];
        break;
    case kValueQuaternion:
        destination.m_QuaternionValues[to] = source.m_QuaternionValues[from];
        break;
    case kValueScale:
        destination.m_ScaleValues[to] = source.m_ScaleValues[from];
        break;
    default:
        break;
    }
}

// Turns two table positions into typed slots through m_Index and copies one value. A position of
// -1 on either side means unmapped and leaves the destination as it was; other positions must lie
// inside their tables.
void CopyMappedValue(const ValueArrayConstant& sourceConstant, const ValueArray& source, int32_t from,
                     const ValueArrayConstant& destinationConstant, ValueArray& destination, int32_t to)
{
    if (from == -1 || to == -1)
        return;
    const ValueConstant& s = sourceConstant.m_ValueArray[from];
    const ValueConstant& d = destinationConstant.m_ValueArray[to];
    // Types must be equal, not merely share storage: a bool entry mapped to a trigger entry is
    // skipped although both live in m_BoolValues.
    if (s.m_Type == d.m_Type)
        CopySlot(d.m_Type, source, s.m_Index, destination, d.m_Index);
}

// A vector slot of a running sum: opened (weight 0, sum 0) the first time.
bool Open(bool& started, float& weight)
{
    // The result tells the caller to zero its sum, since the slot may still hold data from an
    // earlier run. Later calls return false and keep the running totals.
    if (started)
        return false;
    started = true;
    weight = 0.0f;
    return true;
}
} // namespace

// Builds the record and its six arrays in a single block, with positions, floats, ints and bools
// at zero, rotations at identity and scales at one. Returns null if memory runs out. The result
// must be released with DestroyValueArray, because the pointer returned is not the one the
// allocator gave out.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    const ValueCounts counts = CountValues(constant);
    // Widened before adding, so the sum of three 32-bit counts cannot wrap where size_t is 64
    // bits.
    const size_t vectors = size_t(counts.positions) + counts.quaternions + counts.scales;
    // 64 bytes pay for the shift to the aligned start and 16 for padding between the record and
    // the first vector. Arrays follow in falling order of alignment, so no further padding is
    // needed. With 2 positions, 1 quaternion, 3 floats, 1 int and 5 bools the size is
    // sizeof(ValueArray) + 80 + 48 + 16 + 5.
    const size_t size =
        64 + sizeof(ValueArray) + 16 + 16 * vectors + 4 * (size_t(counts.floats) + counts.ints) + counts.bools;
    // The arena aligns to 16 at most: the block is aligned to 64 inside.
    uint8_t* raw = static_cast<uint8_t*>(allocator.Allocate(size, 16));
    if (raw == nullptr)
        return nullptr;
    // The byte before the record keeps its distance from the block's start,
    // so the block can be freed again.
    uint8_t* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 64) & ~uintptr_t(63));
    // Adding 64 before rounding down always moves forward, so this byte lies inside the block, and
    // the distance is at most 64, so it fits. A raw address ending in 0x10 within a 64-byte line
    // moves up 48 bytes; one already aligned moves up the full 64.
    start[-1] = uint8_t(start - raw);
    LinearBlobAllocator block(start, size - size_t(start - raw));
    // The record has to be the first thing carved, at `start` itself, because DestroyValueArray
    // looks for the distance byte directly before it.
    ValueArray* values = new (block.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    float3 zero3;
    float3 one3(1.0f, 1.0f, 1.0f);
    // The padding float is set as well, so a scale slot holds 1 in all four floats.
    one3.unused = 1.0f;
    // The carving order must follow the size calculation: 16-byte elements, then 4-byte ones, then
    // bools. Carving bools earlier would add padding that the size does not include. The chain
    // stops at the first failure.
    const bool carved = Carve(block, values->m_PositionCount, values->m_PositionValues, counts.positions, zero3, 16) &&
                        Carve(block, values->m_QuaternionCount, values->m_QuaternionValues, counts.quaternions,
                              float4(0.0f, 0.0f, 0.0f, 1.0f), 16) &&
                        Carve(block, values->m_ScaleCount, values->m_ScaleValues, counts.scales, one3, 16) &&
                        Carve(block, values->m_FloatCount, values->m_FloatValues, counts.floats, 0.0f, 4) &&
                        Carve(block, values->m_IntCount, values->m_IntValues, counts.ints, int32_t(0), 4) &&
                        Carve(block, values->m_BoolCount, values->m_BoolValues, counts.bools, false, 1);
    return carved ? values : nullptr;
}

// Accepts only null or a pointer from CreateValueArray; for other memory the byte before the
// record would not be a valid distance.
void DestroyValueArray(ValueArray* values, BlobAllocator& allocator)
{
    if (values == nullptr)
        return;
    uint8_t* start = reinterpret_cast<uint8_t*>(values);
    allocator.Deallocate(start - start[-1]);
}

// Releases the shared flag block and then the record. The block goes first because its address is
// read from the record.
void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator)
{
    if (mask == nullptr)
        return;
    // The five arrays share one block that starts with the first present.
    for (bool* flags : {mask->m_PositionValues.Get(), mask->m_QuaternionValues.Get(), mask->m_ScaleValues.Get(),
                        mask->m_FloatValues.Get(), mask->m_IntValues.Get()})
        if (flags != nullptr)
        {
            // Exactly one free is correct here, as the later pointers lead into the middle of the
            // same block. The list above must keep the array order used in CreateValueArrayMask,
            // or the first non-null pointer would not be the block's start. A mask with no slots
            // has no block.
            allocator.Deallocate(flags);
            break;
        }
    allocator.Deallocate(mask);
}

// All flags start false. Bool and trigger entries are counted but get no flags.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    // Entry n of kCounts, kArrays and `wanted` must describe the same type, since CreateFlagRecord
    // pairs them purely by position.
    static uint32_t ValueArrayMask::*const kCounts[5] = {
        &ValueArrayMask::m_PositionCount, &ValueArrayMask::m_QuaternionCount, &ValueArrayMask::m_ScaleCount,
        &ValueArrayMask::m_FloatCount, &ValueArrayMask::m_IntCount};
    static OffsetPtr<bool> ValueArrayMask::*const kArrays[5] = {
        &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_ScaleValues,
        &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_IntValues};
    const ValueCounts c = CountValues(constant);
    const uint32_t wanted[5] = {c.positions, c.quaternions, c.scales, c.floats, c.ints};
    return CreateFlagRecord(allocator, kCounts, kArrays, wanted);
}

// Weights start at 0.0f. Here ints come before floats in the shared block, unlike in the mask, so
// code that depends on block order cannot treat the two records alike.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    static uint32_t ValueArrayWeight::*const kCounts[5] = {
        &ValueArrayWeight::m_PositionCount, &ValueArrayWeight::m_QuaternionCount, &ValueArrayWeight::m_ScaleCount,
        &ValueArrayWeight::m_IntCount, &ValueArrayWeight::m_FloatCount};
    static OffsetPtr<float> ValueArrayWeight::*const kArrays[5] = {
        &ValueArrayWeight::m_PositionValues, &ValueArrayWeight::m_QuaternionValues, &ValueArrayWeight::m_ScaleValues,
        &ValueArrayWeight::m_IntValues, &ValueArrayWeight::m_FloatValues};
    const ValueCounts c = CountValues(constant);
    const uint32_t wanted[5] = {c.positions, c.quaternions, c.scales, c.ints, c.floats};
    return CreateFlagRecord(allocator, kCounts, kArrays, wanted);
}

// Makes a table in which every entry has the same type, which is why the slot index simply equals
// the table position. IDs all start at 0, so until they are assigned FindValueIndex matches entry
// 0 for ID 0 and nothing else.
bool InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, BlobAllocator& allocator)
{
    if (!BlobArray::Allocate(&allocator, constant.m_Count, constant.m_ValueArray, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        constant.m_ValueArray[i].m_ID = 0;
        constant.m_ValueArray[i].m_Type = type;
        constant.m_ValueArray[i].m_Index = i;
    }
    return true;
}

// The null test comes first in the chain, so the table is filled only if its record exists. A
// failure at either step yields null.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = allocator.Construct<ValueArrayConstant>();
    return constant != nullptr && InitValueArrayConstant(*constant, type, count, allocator) ? constant : nullptr;
}

// Copies the leading entries, at most `count` and never more than the source has: asking for 10
// from a table of 6 gives 6. Slot indices are carried over unchanged.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = allocator.Construct<ValueArrayConstant>();
    const uint32_t copied = Smaller(count, source.m_Count);
    if (constant == nullptr || !BlobArray::Allocate(&allocator, constant->m_Count, constant->m_ValueArray, copied))
        return nullptr;
    for (uint32_t i = 0; i < copied; ++i)
        constant->m_ValueArray[i] = source.m_ValueArray[i];
    return constant;
}

// Linear search in which the first of several equal IDs wins. The result is a position in the
// table, not a slot in a typed array; -1 for a miss or a null table is the same marker the mapped
// copies skip.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return int32_t(i);
    return -1;
}

// Writes `value` as raw bytes into bools, so it has to be 0 or 1. Passing the address of the
// parameter is fine because the callbacks finish before this function returns.
void ValueArrayMaskFill(ValueArrayMask& mask, uint8_t value)
{
    ForEachMaskArray(
        mask,
        [](bool* flags, uint32_t count, const void* context)
        {
            // memset must not be given a null pointer even for zero bytes, and an empty array may
            // be null.
            if (count != 0)
                std::memset(flags, *static_cast<const uint8_t*>(context), count);
        },
        &value);
}

void ValueArrayMaskClear(ValueArrayMask& mask)
{
    ValueArrayMaskFill(mask, 0);
}

// Lengths come from the destination, so the source needs at least as many flags of each type.
// Masks made from the same constant meet this.
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source)
{
    auto copy = [](bool* to, uint32_t count, const bool* from)
    {
        for (uint32_t i = 0; i < count; ++i)
            to[i] = from[i];
    };
    copy(destination.m_PositionValues.Get(), destination.m_PositionCount, source.m_PositionValues.Get());
    copy(destination.m_QuaternionValues.Get(), destination.m_QuaternionCount, source.m_QuaternionValues.Get());
    copy(destination.m_ScaleValues.Get(), destination.m_ScaleCount, source.m_ScaleValues.Get());
    copy(destination.m_FloatValues.Get(), destination.m_FloatCount, source.m_FloatValues.Get());
    copy(destination.m_IntValues.Get(), destination.m_IntCount, source.m_IntValues.Get());
}

// Narrows `mask` in place; `other` must be at least as long in each type. A flag that is already
// false stays false whatever `other` holds.
void ValueArrayMaskAnd(ValueArrayMask& mask, const ValueArrayMask& other)
{
    auto both = [](bool* flags, uint32_t count, const bool* with)
    {
        for (uint32_t i = 0; i < count; ++i)
            flags[i] = flags[i] && with[i];
    };
    both(mask.m_PositionValues.Get(), mask.m_PositionCount, other.m_PositionValues.Get());
    both(mask.m_QuaternionValues.Get(), mask.m_QuaternionCount, other.m_QuaternionValues.Get());
    both(mask.m_ScaleValues.Get(), mask.m_ScaleCount, other.m_ScaleValues.Get());
    both(mask.m_FloatValues.Get(), mask.m_FloatCount, other.m_FloatValues.Get());
    both(mask.m_IntValues.Get(), mask.m_IntCount, other.m_IntValues.Get());
}

void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    ForEachMaskArray(
        mask,
        [](bool* flags, uint32_t count, const void*)
        {
            for (uint32_t i = 0; i < count; ++i)
                flags[i] = !flags[i];
        },
        nullptr);
}

// `value` is a byte pattern, not a weight: it is repeated over all four bytes of each float. 0
// gives 0.0f, but 1 gives the bit pattern 0x01010101, a number near 2.4e-38 rather than 1.0f.
void ValueArrayWeightFill(ValueArrayWeight& weights, uint8_t value)
{
    auto fill = [value](float* data, uint32_t count)
    {
        if (count != 0)
            std::memset(data, value, sizeof(float) * count);
    };
    fill(weights.m_PositionValues.Get(), weights.m_PositionCount);
    fill(weights.m_QuaternionValues.Get(), weights.m_QuaternionCount);
    fill(weights.m_ScaleValues.Get(), weights.m_ScaleCount);
    fill(weights.m_IntValues.Get(), weights.m_IntCount);
    fill(weights.m_FloatValues.Get(), weights.m_FloatCount);
}

// Copies slot by slot up to the shorter length of each type, so arrays of different layout are
// accepted. Extra destination slots keep their values. Bools are included here, unlike in
// ValueArrayMaskedCopy.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    for (uint32_t i = 0, n = Smaller(source.m_PositionCount, destination.m_PositionCount); i < n; ++i)
        destination.m_PositionValues[i] = source.m_PositionValues[i];
    for (uint32_t i = 0, n = Smaller(source.m_QuaternionCount, destination.m_QuaternionCount); i < n; ++i)
        destination.m_QuaternionValues[i] = source.m_QuaternionValues[i];
    for (uint32_t i = 0, n = Smaller(source.m_ScaleCount, destination.m_ScaleCount); i < n; ++i)
        destination.m_ScaleValues[i] = source.m_ScaleValues[i];
    for (uint32_t i = 0, n = Smaller(source.m_FloatCount, destination.m_FloatCount); i < n; ++i)
        destination.m_FloatValues[i] = source.m_FloatValues[i];
    for (uint32_t i = 0, n = Smaller(source.m_IntCount, destination.m_IntCount); i < n; ++i)
        destination.m_IntValues[i] = source.m_IntValues[i];
    for (uint32_t i = 0, n = Smaller(source.m_BoolCount, destination.m_BoolCount); i < n; ++i)
        destination.m_BoolValues[i] = source.m_BoolValues[i];
}

// Copies just the flagged slots. The destination sets the lengths, so both the source and the mask
// must cover them.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    for (uint32_t i = 0; i < destination.m_PositionCount; ++i)
        if (mask.m_PositionValues[i])
            destination.m_PositionValues[i] = source.m_PositionValues[i];
    for (uint32_t i = 0; i < destination.m_QuaternionCount; ++i)
        if (mask.m_QuaternionValues[i])
            destination.m_QuaternionValues[i] = source.m_QuaternionValues[i];
    for (uint32_t i = 0; i < destination.m_ScaleCount; ++i)
        if (mask.m_ScaleValues[i])
            destination.m_ScaleValues[i] = source.m_ScaleValues[i];
    for (uint32_t i = 0; i < destination.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            destination.m_FloatValues[i] = source.m_FloatValues[i];
    for (uint32_t i = 0; i < destination.m_IntCount; ++i)
        if (mask.m_IntValues[i])
            destination.m_IntValues[i] = source.m_IntValues[i];
}

// `map` has one entry per destination value, holding the source table position or -1. With
// {2,-1,0}, destination 0 takes source 2, destination 1 is kept and destination 2 takes source 0.
// One source value may feed several destinations.
void ValueArrayCopyMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                          const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant.m_Count; ++i)
        CopyMappedValue(sourceConstant, source, map[i], destinationConstant, destination, int32_t(i));
}

// Here `map` is indexed by source value and holds destination positions. If two sources name the
// same destination, the later one overwrites the earlier.
void ValueArrayCopyMappedReverse(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                 const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                 const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant.m_Count; ++i)
        CopyMappedValue(sourceConstant, source, int32_t(i), destinationConstant, destination, map[i]);
}

// Adds one input, scaled by w, to the running sums of the slots flagged in `mask`. `started` must
// be cleared before the first input and then left alone, as it decides whether a slot is reset or
// continued. Float inputs 10 at 0.25 and 20 at 0.5 leave a sum of 12.5 and a weight of 0.75.
void ValueArrayAccumulate(ValueArray& sum, ValueArrayWeight& weights, ValueArrayMask& started, const ValueArray& values,
                          const ValueArrayMask& mask, float w)
{
    auto vectors = [w](float3* out, float* weight, bool* open, const float3* in, const bool* flags, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!flags[i])
                continue;
            // Opening has to come before the weight is increased, because it resets that weight to
            // 0.
            if (Open(open[i], weight[i]))
                out[i] = float3();
            weight[i] += w;
            out[i] = AddXYZ(out[i], math::Load(in[i]) * w);
        }
    };
    vectors(sum.m_PositionValues.Get(), weights.m_PositionValues.Get(), started.m_PositionValues.Get(),
            values.m_PositionValues.Get(), mask.m_PositionValues.Get(), sum.m_PositionCount);
    vectors(sum.m_ScaleValues.Get(), weights.m_ScaleValues.Get(), started.m_ScaleValues.Get(),
            values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), sum.m_ScaleCount);
    for (uint32_t i = 0; i < sum.m_QuaternionCount; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        float4& out = sum.m_QuaternionValues[i];
        if (Open(started.m_QuaternionValues[i], weights.m_QuaternionValues[i]))
            out = float4();
        weights.m_QuaternionValues[i] += w;
        // Each input is turned to the sign of the sum so far, so the result depends on input order
        // only through which sign is picked first. The sum is not unit length until
        // ValueArrayAccumulateFinalize normalizes it.
        out = out + AlignedTo(out, values.m_QuaternionValues[i]) * w;
    }
    for (uint32_t i = 0; i < sum.m_FloatCount; ++i)
    {
        if (!mask.m_FloatValues[i])
            continue;
        if (Open(started.m_FloatValues[i], weights.m_FloatValues[i]))
            sum.m_FloatValues[i] = 0.0f;
        weights.m_FloatValues[i] += w;
        sum.m_FloatValues[i] += values.m_FloatValues[i] * w;
    }
    for (uint32_t i = 0; i < sum.m_IntCount; ++i)
    {
        if (!mask.m_IntValues[i])
            continue;
        if (Open(started.m_IntValues[i], weights.m_IntValues[i]))
        {
            // Ints cannot be averaged, so the value with the largest weight is kept and the weight
            // slot holds that maximum, not a total. Starting at -1 lets a first input win even
            // with w = 0.
            weights.m_IntValues[i] = -1.0f;
            sum.m_IntValues[i] = 0;
        }
        // The strict comparison keeps the earlier value on a tie: weights 0.3, 0.5 and 0.5 select
        // the second input.
        if (w > weights.m_IntValues[i])
        {
            weights.m_IntValues[i] = w;
            sum.m_IntValues[i] = values.m_IntValues[i];
        }
    }
}

// Completes the sums of the flagged slots: missing weight is filled from `defaults` if given, and
// rotations are normalized. Flagged slots must hold a valid sum and weight, which is true of those
// marked in a `started` mask that was cleared before accumulation. Ints are already final and are
// not touched.
void ValueArrayAccumulateFinalize(ValueArray& sum, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                                  const ValueArray* defaults)
{
    if (defaults != nullptr)
    {
        auto vectors = [](float3* out, const float* weight, const float3* fallback, const bool* flags, uint32_t count)
        {
            // A sum of 12.5 with weight 0.75 and a default of 4 becomes 12.5 + 4 * 0.25 = 13.5.
            // Totals above 1 are not scaled back; the slot keeps its sum.
            for (uint32_t i = 0; i < count; ++i)
                if (flags[i] && weight[i] < 1.0f)
                    out[i] = AddXYZ(out[i], math::Load(fallback[i]) * (1.0f - weight[i]));
        };
        vectors(sum.m_PositionValues.Get(), weights.m_PositionValues.Get(), defaults->m_PositionValues.Get(),
                mask.m_PositionValues.Get(), sum.m_PositionCount);
        vectors(sum.m_ScaleValues.Get(), weights.m_ScaleValues.Get(), defaults->m_ScaleValues.Get(),
                mask.m_ScaleValues.Get(), sum.m_ScaleCount);
        for (uint32_t i = 0; i < sum.m_FloatCount; ++i)
            if (mask.m_FloatValues[i] && weights.m_FloatValues[i] < 1.0f)
                sum.m_FloatValues[i] += defaults->m_FloatValues[i] * (1.0f - weights.m_FloatValues[i]);
        for (uint32_t i = 0; i < sum.m_QuaternionCount; ++i)
        {
            if (!mask.m_QuaternionValues[i] || !(weights.m_QuaternionValues[i] < 1.0f))
                continue;
            float4& out = sum.m_QuaternionValues[i];
            out = out + AlignedTo(out, defaults->m_QuaternionValues[i]) * (1.0f - weights.m_QuaternionValues[i]);
        }
    }
    // Runs even without defaults, and has to follow the fill above, which changes the length
    // again.
    for (uint32_t i = 0; i < sum.m_QuaternionCount; ++i)
        if (mask.m_QuaternionValues[i])
            sum.m_QuaternionValues[i] = math::Normalize4(sum.m_QuaternionValues[i]);
}

// Blends one layer into `output` for the slots in `layerMask`. `unwritten` should be all true
// before the first layer: a flagged slot starts from `defaults`, then its flag is cleared so later
// layers build on the output. Flags still true after the last layer mark slots that no layer wrote
// and whose output is unchanged.
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float w,
                          bool additive, ValueArray& output, ValueArrayMask& unwritten)
{
    auto vectors = [w, additive](const float3* fallback, const float3* in, const bool* flags, float3* out, bool* empty,
                                 uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!flags[i])
                continue;
            // Read before the output is overwritten, and chosen per slot, so layers with different
            // masks can each be the first to write some slots.
            const float4 base = math::Load(empty[i] ? fallback[i] : out[i]);
            const float4 value = math::Load(in[i]);
            // Additive input is treated as a difference and scaled onto the base. Otherwise w
            // moves the base toward the layer, and from w = 1 upward the layer value is copied,
            // which avoids rounding and overshoot.
            if (additive)
                out[i] = math::Store3(base + value * w);
            else if (w < 1.0f)
                out[i] = math::Store3(base + (value - base) * w);
            else
                out[i] = in[i];
            empty[i] = false;
        }
    };
    vectors(defaults.m_PositionValues.Get(), layer.m_PositionValues.Get(), layerMask.m_PositionValues.Get(),
            output.m_PositionValues.Get(), unwritten.m_PositionValues.Get(), output.m_PositionCount);
    vectors(defaults.m_ScaleValues.Get(), layer.m_ScaleValues.Get(), layerMask.m_ScaleValues.Get(),
            output.m_ScaleValues.Get(), unwritten.m_ScaleValues.Get(), output.m_ScaleCount);
    for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
    {
        if (!layerMask.m_QuaternionValues[i])
            continue;
        const float4 base =
            unwritten.m_QuaternionValues[i] ? defaults.m_QuaternionValues[i] : output.m_QuaternionValues[i];
        const float4 value = layer.m_QuaternionValues[i];
        // Additive rotation scales only x, y and z and renormalizes, a cheap approximation of a
        // partial turn. (0,0,0.6,0.8) at w = 0.5 becomes (0,0,0.3,0.8), then about
        // (0,0,0.351,0.936). The product order, base then difference, matches how
        // ValueArraySubtract forms differences.
        if (additive)
            output.m_QuaternionValues[i] =
                math::QuatMul(base, math::Normalize4(float4(value.x * w, value.y * w, value.z * w, value.w)));
        else if (w < 1.0f)
            output.m_QuaternionValues[i] = math::Normalize4(base + (AlignedTo(base, value) - base) * w);
        else
            output.m_QuaternionValues[i] = value;
        unwritten.m_QuaternionValues[i] = false;
    }
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
    {
        if (!layerMask.m_FloatValues[i])
            continue;
        const float base = unwritten.m_FloatValues[i] ? defaults.m_FloatValues[i] : output.m_FloatValues[i];
        const float value = layer.m_FloatValues[i];
        // With base 10, value 20 and w = 0.25, the additive result is 15 and the ordinary blend
        // 12.5.
        output.m_FloatValues[i] = additive ? base + value * w : (w < 1.0f ? base + (value - base) * w : value);
        unwritten.m_FloatValues[i] = false;
    }
    for (uint32_t i = 0; i < output.m_IntCount; ++i)
    {
        if (!layerMask.m_IntValues[i])
            continue;
        const int32_t base = unwritten.m_IntValues[i] ? defaults.m_IntValues[i] : output.m_IntValues[i];
        // Ints switch instead of blending, and `additive` has no effect on them. At exactly 0.5
        // the base stays. Storing the base still matters for an unwritten slot, as it puts the
        // default into the output before the flag is cleared.
        output.m_IntValues[i] = w > 0.5f ? layer.m_IntValues[i] : base;
        unwritten.m_IntValues[i] = false;
    }
}

// Turns `values` in place into differences from `reference`, ready for additive layering. Scales
// are subtracted as well, so an unchanged scale becomes 0, not 1. Ints keep their original values.
void ValueArraySubtract(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    auto vectors = [](const float3* from, float3* in, const bool* flags, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (flags[i])
                in[i] = AddXYZ(in[i], -math::Load(from[i]));
    };
    vectors(reference.m_PositionValues.Get(), values.m_PositionValues.Get(), mask.m_PositionValues.Get(),
            values.m_PositionCount);
    vectors(reference.m_ScaleValues.Get(), values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), values.m_ScaleCount);
    // The conjugate is the inverse only for unit quaternions, so the reference rotations must be
    // normalized. Multiplying the reference by this difference gives the original rotation back.
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        if (mask.m_QuaternionValues[i])
            values.m_QuaternionValues[i] = math::Normalize4(
                math::QuatMul(math::QuatConj(reference.m_QuaternionValues[i]), values.m_QuaternionValues[i]));
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
}

// Adds w times the change from `b` to `a` onto `output`: for floats a = 7, b = 5 and w = 0.5 this
// adds 1. The output sets the lengths, so `a`, `b` and `mask` must cover its slots. Ints are left
// alone.
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, float w,
                             const ValueArrayMask& mask)
{
    auto vectors = [w](const float3* first, const float3* second, float3* out, const bool* flags, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (flags[i])
                out[i] = AddXYZ(out[i], (math::Load(first[i]) - math::Load(second[i])) * w);
    };
    vectors(a.m_PositionValues.Get(), b.m_PositionValues.Get(), output.m_PositionValues.Get(),
            mask.m_PositionValues.Get(), output.m_PositionCount);
    vectors(a.m_ScaleValues.Get(), b.m_ScaleValues.Get(), output.m_ScaleValues.Get(), mask.m_ScaleValues.Get(),
            output.m_ScaleCount);
    for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        // The rotation that leads from b to a, in the same order as in ValueArraySubtract; b has
        // to be unit length. Equal unit inputs give the identity, which has no turn to scale.
        const float4 d = math::QuatMul(math::QuatConj(b.m_QuaternionValues[i]), a.m_QuaternionValues[i]);
        const float4 scaled = math::Normalize4(float4(d.x * w, d.y * w, d.z * w, d.w));
        // Normalized again because output is updated in place, and repeated calls would otherwise
        // let its length drift.
        output.m_QuaternionValues[i] = math::Normalize4(math::QuatMul(output.m_QuaternionValues[i], scaled));
    }
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            output.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * w;
}
