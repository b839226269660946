/*
 * Checks the containers for animated values, which keep one array per value type, and the
 * operations that copy, mask, accumulate and blend them. A ValueArrayConstant gives each value an
 * ID, a type and a slot in that type's array, and the values, masks and weights are created to
 * match it. Masks select the slots an operation touches, while weights carry what each slot has
 * received from ValueArrayAccumulate to the later ValueArrayAccumulateFinalize. All of these live
 * in an arena, so tests free nothing by hand but must keep the arena alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

using math::float3;
using math::float4;
using skeletontest::ExpectNear;

namespace
{
// Values of the given types, each in its type's next slot, IDs 1000 + i.
ValueArrayConstant* MakeConstant(BlobAllocator& arena, const std::vector<uint32_t>& types)
{
    ValueArrayConstant* constant = arena.Construct<ValueArrayConstant>();
    BlobArray::Allocate(&arena, constant->m_Count, constant->m_ValueArray, uint32_t(types.size()));
    // The next free slot per type, indexed by the type's number, so the types passed in must be
    // below 16.
    uint32_t next[16] = {};
    for (uint32_t i = 0; i < types.size(); ++i)
    {
        const uint32_t type = types[i];
        // Bools and triggers share the bool array.
        const uint32_t slotType = type == kValueTrigger ? uint32_t(kValueBool) : type;
        // Slots count per type and not over the whole list: {position, float, position} gets the
        // slots 0, 0 and 1, with IDs 1000, 1001 and 1002.
        constant->m_ValueArray[i] = ValueConstant{1000 + i, type, next[slotType]++};
    }
    return constant;
}

// A constant with one value array and one mask to match it, all in an arena owned by the struct.
// The pointers are valid as long as the struct is.
struct Values
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* constant;
    ValueArray* values;
    ValueArrayMask* mask;

    explicit Values(const std::vector<uint32_t>& types)
    {
        constant = MakeConstant(arena, types);
        values = CreateValueArray(*constant, arena);
        mask = CreateValueArrayMask(*constant, arena);
        // Starts with all flags set, so an operation reaches each masked slot unless a test clears
        // its flag.
        ValueArrayMaskFill(*mask, 1);
    }
    // Gives a new array with the type defaults, not a copy of the current values.
    ValueArray* Another() { return CreateValueArray(*constant, arena); }
};

uintptr_t Address(const void* p)
{
    // As integers, addresses can be tested for alignment and ordered even when they point into
    // different arrays, which plain pointer comparison does not guarantee.
    return reinterpret_cast<uintptr_t>(p);
}

// The angle is in radians; the expected values below that use atan2, tan and half angles depend on
// it.
float4 Rotation(double x, double y, double z, double angle)
{
    return skeletontest::ToFloat4(skeletontest::AxisAngle(x, y, z, angle));
}
} // namespace

// One 64-aligned block: header, positions, quaternions, (no scales), floats,
// ints, bools, in that order with their defaults.
TEST(ValueArrays, CreatedArrayIsOneBlockInTheFixedOrder)
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* constant =
        MakeConstant(arena, {kValuePosition, kValueFloat, kValueQuaternion, kValueBool, kValueFloat, kValueInt,
                             kValuePosition, kValueTrigger, kValueFloat, kValueUntyped});
    // Taken before the creation, so the check of the block's end can compare it with the bytes the
    // arena has handed out since.
    const size_t before = arena.GetUsedSize();
    ValueArray* values = CreateValueArray(*constant, arena);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(Address(values) % 64, 0u);
    EXPECT_EQ(values->m_PositionCount, 2u);
    EXPECT_EQ(values->m_QuaternionCount, 1u);
    EXPECT_EQ(values->m_ScaleCount, 0u);
    // A type without values gets a null array, not an empty one inside the block.
    EXPECT_TRUE(values->m_ScaleValues.IsNull());
    EXPECT_EQ(values->m_FloatCount, 3u);
    EXPECT_EQ(values->m_IntCount, 1u);
    // The bool and the trigger share one array. The untyped value is counted nowhere: the counts
    // add up to 9 for 10 entries.
    EXPECT_EQ(values->m_BoolCount, 2u);
    const uintptr_t order[] = {Address(values),
                               Address(values->m_PositionValues.Get()),
                               Address(values->m_QuaternionValues.Get()),
                               Address(values->m_FloatValues.Get()),
                               Address(values->m_IntValues.Get()),
                               Address(values->m_BoolValues.Get())};
    for (size_t i = 1; i < 6; ++i)
        EXPECT_LT(order[i - 1], order[i]) << i;
    // The positions start on a 16-byte boundary, beyond the alignment of the block itself.
    EXPECT_EQ(order[1] % 16, 0u);
    // The two bools come last, so their end must still lie inside the memory taken for this array.
    EXPECT_LE(order[5] + 2, Address(values) + (arena.GetUsedSize() - before));
    EXPECT_EQ(values->m_PositionValues[1], float3());
    EXPECT_EQ(values->m_QuaternionValues[0], float4(0, 0, 0, 1));
    EXPECT_EQ(values->m_FloatValues[2], 0.0f);
    EXPECT_FALSE(values->m_BoolValues[1]);

    ValueArrayConstant* scales = MakeConstant(arena, {kValueScale});
    // Scales start at 1, the neutral value for a scale, where positions start at 0.
    EXPECT_EQ(CreateValueArray(*scales, arena)->m_ScaleValues[0], float3(1, 1, 1));

    // Masks and weights: no bool array; the weights keep ints before floats.
    ValueArrayMask* mask = CreateValueArrayMask(*constant, arena);
    EXPECT_EQ(mask->m_FloatCount, 3u);
    EXPECT_EQ(mask->m_IntCount, 1u);
    EXPECT_TRUE(mask->m_ScaleValues.IsNull());
    // A new mask has its flags off, so it selects nothing until it is filled.
    EXPECT_FALSE(mask->m_FloatValues[0]);
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant, arena);
    EXPECT_LT(Address(weights->m_IntValues.Get()), Address(weights->m_FloatValues.Get()));
    EXPECT_EQ(weights->m_FloatValues[2], 0.0f);
}

// Covers the small helpers: making and copying constants, finding a value by ID, and the
// operations that work on a whole mask or weight array.
TEST(ValueArrays, ConstantsLookupsAndFlagOperations)
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* floats = CreateValueArrayConstant(kValueFloat, 3, arena);
    ASSERT_EQ(floats->m_Count, 3u);
    EXPECT_EQ(floats->m_ValueArray[2].m_Index, 2u);
    EXPECT_EQ(floats->m_ValueArray[2].m_Type, uint32_t(kValueFloat));
    // Constants made for a single type have the ID 0 in their entries, so they cannot be told
    // apart by FindValueIndex.
    EXPECT_EQ(floats->m_ValueArray[2].m_ID, 0u);
    ValueArrayConstant* mixed = MakeConstant(arena, {kValueInt, kValueFloat, kValueFloat});
    // Entries 1 and 2 now share the ID 1001, and the lookup must return the lower index.
    mixed->m_ValueArray[2].m_ID = 1001;
    EXPECT_EQ(FindValueIndex(mixed, 1001), 1);
    EXPECT_EQ(FindValueIndex(mixed, 7), -1);
    // A null constant counts as one without the ID and gives -1.
    EXPECT_EQ(FindValueIndex(nullptr, 1001), -1);
    // The count may be smaller than the source's: here the first 2 of 3 entries are copied.
    ValueArrayConstant* copy = CopyValueArrayConstant(*mixed, 2, arena);
    ASSERT_EQ(copy->m_Count, 2u);
    EXPECT_EQ(copy->m_ValueArray[1].m_ID, 1001u);

    ValueArrayMask* a = CreateValueArrayMask(*mixed, arena);
    ValueArrayMask* b = CreateValueArrayMask(*mixed, arena);
    ValueArrayMaskFill(*a, 1);
    b->m_FloatValues[1] = true;
    // The result goes into the first mask. It was all ones, so just the flag set in b, the second
    // float, remains.
    ValueArrayMaskAnd(*a, *b);
    EXPECT_EQ(std::vector<bool>({a->m_FloatValues[0], a->m_FloatValues[1], a->m_IntValues[0]}),
              std::vector<bool>({false, true, false}));
    ValueArrayMaskInvert(*a);
    EXPECT_EQ(std::vector<bool>({a->m_FloatValues[0], a->m_FloatValues[1], a->m_IntValues[0]}),
              std::vector<bool>({true, false, true}));
    // The destination comes first here, while ValueArrayCopy takes the source first.
    ValueArrayMaskCopy(*b, *a);
    EXPECT_TRUE(b->m_IntValues[0]);
    ValueArrayMaskClear(*b);
    EXPECT_FALSE(b->m_FloatValues[0] || b->m_FloatValues[1] || b->m_IntValues[0]);
    ValueArrayWeight* weights = CreateValueArrayWeight(*mixed, arena);
    weights->m_FloatValues[1] = 3.0f;
    ValueArrayWeightFill(*weights, 0);
    EXPECT_EQ(weights->m_FloatValues[1], 0.0f);
}

TEST(ValueArrays, CopiesTakeTheSmallerCountFlagsAndMatchingTypes)
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* three = CreateValueArrayConstant(kValueFloat, 3, arena);
    ValueArrayConstant* five = CreateValueArrayConstant(kValueFloat, 5, arena);
    ValueArray* small = CreateValueArray(*three, arena);
    ValueArray* large = CreateValueArray(*five, arena);
    for (uint32_t i = 0; i < 5; ++i)
        large->m_FloatValues[i] = float(i + 1);
    // Copies min(5, 3) = 3 floats, so the smaller destination is not overrun.
    ValueArrayCopy(*large, *small);
    EXPECT_EQ(std::vector<float>(small->m_FloatValues.Get(), small->m_FloatValues.Get() + 3),
              (std::vector<float>{1, 2, 3}));

    Values source({kValueFloat, kValueInt, kValueBool, kValuePosition});
    Values destination({kValuePosition, kValueBool, kValueFloat, kValueInt});
    source.values->m_FloatValues[0] = 4.5f;
    source.values->m_IntValues[0] = 7;
    source.values->m_BoolValues[0] = true;
    source.values->m_PositionValues[0] = float3(1, 2, 3);
    // Destination 0 <- source 3 (positions), 1 <- source 2 (bools), 2 <- source
    // 1 (an int into a float: skipped), 3 unmapped.
    const int32_t map[] = {3, 2, 1, -1};
    ValueArrayCopyMapped(*source.constant, *source.values, *destination.constant, *destination.values, map);
    EXPECT_EQ(destination.values->m_PositionValues[0], float3(1, 2, 3));
    EXPECT_TRUE(destination.values->m_BoolValues[0]);
    EXPECT_EQ(destination.values->m_FloatValues[0], 0.0f);
    EXPECT_EQ(destination.values->m_IntValues[0], 0);
    // This map is indexed by source entry and gives the destination: source 1, the int, goes to
    // destination 3, also an int. The map above is indexed by destination.
    const int32_t reverse[] = {-1, 3, 1, 0};
    ValueArrayCopyMappedReverse(*source.constant, *source.values, *destination.constant, *destination.values, reverse);
    EXPECT_EQ(destination.values->m_IntValues[0], 7);

    // Masked: only flagged slots, never bools.
    ValueArray* target = destination.Another();
    ValueArrayMaskClear(*destination.mask);
    destination.mask->m_PositionValues[0] = true;
    // The float now differs from the target's default but its flag is clear, so the target must
    // keep 0.
    destination.values->m_FloatValues[0] = 9.0f;
    ValueArrayMaskedCopy(*destination.values, *target, *destination.mask);
    EXPECT_EQ(target->m_PositionValues[0], float3(1, 2, 3));
    EXPECT_EQ(target->m_FloatValues[0], 0.0f);
    // The source bool is true, yet masks have no bool array, so a masked copy leaves bools alone.
    EXPECT_FALSE(target->m_BoolValues[0]);
}

// One input at w 0.25 tops up with 0.75 of the defaults; ints take the
// heaviest input (the earlier on a tie); a zero rotation sum stays zero.
TEST(ValueArrays, AccumulationWeightsInputsAndFinalizeTopsUpWithDefaults)
{
    Values v({kValuePosition, kValueQuaternion, kValueFloat, kValueInt, kValueQuaternion});
    ValueArray* sum = v.Another();
    ValueArray* defaults = v.Another();
    ValueArrayWeight* weights = CreateValueArrayWeight(*v.constant, v.arena);
    ValueArrayMask* started = CreateValueArrayMask(*v.constant, v.arena);
    v.values->m_PositionValues[0] = float3(4, 8, -4);
    defaults->m_PositionValues[0] = float3(1, 1, 1);
    v.values->m_FloatValues[0] = 2.0f;
    defaults->m_FloatValues[0] = 10.0f;
    const float4 value = Rotation(0, 0, 1, 1.0);
    // The negated quaternion stands for the same rotation. Summed without aligning the signs, the
    // two would partly cancel instead of blending.
    const float4 fallback = -Rotation(0, 0, 1, 0.2); // the other hemisphere
    v.values->m_QuaternionValues[0] = value;
    defaults->m_QuaternionValues[0] = fallback;
    // Input and default are both zero here, so the sum has no length to normalize by and must come
    // out as zero, not as NaN.
    v.values->m_QuaternionValues[1] = float4(0, 0, 0, 0);
    defaults->m_QuaternionValues[1] = float4(0, 0, 0, 0);
    v.values->m_IntValues[0] = 5;
    // Adds 0.25 x (4, 8, -4) = (1, 2, -1) to an empty sum and records 0.25 as the weight reached
    // so far.
    ValueArrayAccumulate(*sum, *weights, *started, *v.values, *v.mask, 0.25f);
    ExpectNear(sum->m_PositionValues[0], float3(1, 2, -1), 1e-6f);

    // The recorded weight is 0.25, so 0.75 of the defaults is added: 1 + 0.75 x 1 = 1.75 for x,
    // and 0.25 x 2 + 0.75 x 10 = 8 for the float.
    ValueArrayAccumulateFinalize(*sum, *v.mask, *weights, defaults);
    ExpectNear(sum->m_PositionValues[0], float3(1.75f, 2.75f, -0.25f), 1e-6f);
    EXPECT_FLOAT_EQ(sum->m_FloatValues[0], 0.5f + 7.5f);
    // normalize(0.25 value + 0.75 fallback aligned to it), about z.
    const double blended =
        2.0 * std::atan2(0.25 * std::sin(0.5) + 0.75 * std::sin(0.1), 0.25 * std::cos(0.5) + 0.75 * std::cos(0.1));
    // A quaternion holds the sine and cosine of half its angle, so the angles 1.0 and 0.2 enter as
    // 0.5 and 0.1, and the atan2 result is doubled.
    skeletontest::ExpectSameRotation(sum->m_QuaternionValues[0], skeletontest::AxisAngle(0, 0, 1, blended), 1e-5);
    EXPECT_EQ(sum->m_QuaternionValues[1], float4(0, 0, 0, 0));

    ValueArray* ints = v.Another();
    ValueArrayMaskClear(*started);
    // 5 at 0.3 gives way to 9 at 0.7, and 2 at the same 0.7 does not replace it. Ints are chosen
    // and not averaged.
    for (auto [w, value] : {std::pair<float, int32_t>{0.3f, 5}, {0.7f, 9}, {0.7f, 2}})
    {
        v.values->m_IntValues[0] = value;
        ValueArrayAccumulate(*ints, *weights, *started, *v.values, *v.mask, w);
    }
    EXPECT_EQ(ints->m_IntValues[0], 9);
}

// A slot that no layer has written starts from the defaults, one already written starts from the
// output. The unwritten mask keeps track of this from one call to the next.
TEST(ValueArrays, LayerBlendMixesFromTheDefaultsOrTheEarlierLayers)
{
    Values v({kValueFloat, kValueInt, kValueQuaternion, kValuePosition, kValueFloat});
    ValueArray* defaults = v.Another();
    ValueArray* output = v.Another();
    ValueArrayMask* unwritten = CreateValueArrayMask(*v.constant, v.arena);
    ValueArrayMaskFill(*unwritten, 1);
    defaults->m_FloatValues[0] = 2.0f;
    defaults->m_IntValues[0] = 3;
    defaults->m_PositionValues[0] = float3(1, 1, 1);
    v.values->m_FloatValues[0] = 6.0f;
    v.values->m_IntValues[0] = 8;
    v.values->m_PositionValues[0] = float3(3, 5, 1);
    v.values->m_QuaternionValues[0] = Rotation(1, 0, 0, 0.8);
    // This slot is masked out. The 42 has to survive all three blends below.
    output->m_FloatValues[1] = 42.0f;
    v.mask->m_FloatValues[1] = false;

    // Half weight from the defaults; the int keeps the base.
    ValueArrayLayerBlend(*defaults, *v.values, *v.mask, 0.5f, false, *output, *unwritten);
    // Halfway from the default to the layer: 2 + 0.5 x (6 - 2) = 4.
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 4.0f);
    // An int cannot be mixed, so at this weight it takes the default 3 and not the layer's 8.
    EXPECT_EQ(output->m_IntValues[0], 3);
    ExpectNear(output->m_PositionValues[0], float3(2, 3, 1), 1e-6f);
    // The default rotation is the identity, so half of the layer's 0.8 rad is 0.4 rad about the
    // same axis.
    skeletontest::ExpectSameRotation(output->m_QuaternionValues[0], skeletontest::AxisAngle(1, 0, 0, 0.4), 1e-4);
    EXPECT_EQ(output->m_FloatValues[1], 42.0f);
    EXPECT_FALSE(unwritten->m_FloatValues[0]);
    // A masked-out slot stays marked as unwritten, so a later layer that does write it would still
    // start from the defaults.
    EXPECT_TRUE(unwritten->m_FloatValues[1]);

    // A second, additive layer builds on the output, not the defaults.
    ValueArrayLayerBlend(*defaults, *v.values, *v.mask, 0.5f, true, *output, *unwritten);
    // The additive layer adds half of its own value, 0.5 x 6 = 3, to the 4 left by the first
    // blend.
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 4.0f + 3.0f);
    // The layer's rotation with its vector part halved: 2 atan(0.5 tan 0.4).
    const double added = 2.0 * std::atan(0.5 * std::tan(0.4));
    skeletontest::ExpectSameRotation(output->m_QuaternionValues[0], skeletontest::AxisAngle(1, 0, 0, 0.4 + added),
                                     1e-5);

    // Full weight copies the layer's flagged slots.
    ValueArrayLayerBlend(*defaults, *v.values, *v.mask, 1.0f, false, *output, *unwritten);
    EXPECT_EQ(output->m_FloatValues[0], 6.0f);
    EXPECT_EQ(output->m_IntValues[0], 8);
    // Exact comparison holds because at weight 1 the value is copied and not calculated.
    EXPECT_EQ(output->m_QuaternionValues[0], v.values->m_QuaternionValues[0]);
    EXPECT_EQ(output->m_FloatValues[1], 42.0f);
}

// The difference from a reference, added back with weight 1, restores
// output + difference.
TEST(ValueArrays, SubtractThenAddDifferenceRestores)
{
    Values v({kValuePosition, kValueQuaternion, kValueFloat, kValueScale});
    ValueArray* reference = v.Another();
    ValueArray* original = v.Another();
    ValueArray* output = v.Another();
    reference->m_PositionValues[0] = float3(1, 2, 3);
    v.values->m_PositionValues[0] = float3(4, 4, 4);
    reference->m_QuaternionValues[0] = Rotation(0, 1, 0, 0.3);
    v.values->m_QuaternionValues[0] = Rotation(0, 1, 0, 1.0);
    reference->m_FloatValues[0] = 1.5f;
    v.values->m_FloatValues[0] = 4.0f;
    output->m_PositionValues[0] = float3(10, 0, 0);
    output->m_QuaternionValues[0] = Rotation(1, 0, 0, 0.5);
    output->m_FloatValues[0] = 1.0f;
    // ValueArraySubtract overwrites the values with the difference, but ValueArrayAddDifference
    // needs the full ones, so they are saved first.
    ValueArrayCopy(*v.values, *original);

    // Subtracts the first argument from the second in place: (4, 4, 4) - (1, 2, 3) = (3, 2, 1).
    // About one axis the rotations reduce to 1.0 - 0.3 = 0.7 rad.
    ValueArraySubtract(*reference, *v.values, *v.mask);
    ExpectNear(v.values->m_PositionValues[0], float3(3, 2, 1), 1e-6f);
    skeletontest::ExpectSameRotation(v.values->m_QuaternionValues[0], skeletontest::AxisAngle(0, 1, 0, 0.7), 1e-5);
    EXPECT_FLOAT_EQ(v.values->m_FloatValues[0], 2.5f);

    // Takes the full values and the reference and forms the difference itself: the float gets 1 +
    // (4 - 1.5) = 3.5.
    ValueArrayAddDifference(*original, *reference, *output, 1.0f, *v.mask);
    ExpectNear(output->m_PositionValues[0], float3(13, 2, 1), 1e-5f);
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 3.5f);
    // The difference is multiplied on the right of the output's rotation. The two axes differ, so
    // the reverse order would give another rotation.
    skeletontest::ExpectSameRotation(
        output->m_QuaternionValues[0],
        skeletontest::Mul(skeletontest::AxisAngle(1, 0, 0, 0.5), skeletontest::AxisAngle(0, 1, 0, 0.7)), 1e-5);
    // Half the difference.
    ValueArray* half = v.Another();
    half->m_FloatValues[0] = 1.0f;
    ValueArrayAddDifference(*original, *reference, *half, 0.5f, *v.mask);
    // 1 + 0.5 x (4 - 1.5) = 2.25.
    EXPECT_FLOAT_EQ(half->m_FloatValues[0], 2.25f);
}
