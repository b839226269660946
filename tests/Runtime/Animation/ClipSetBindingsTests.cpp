#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipSetBindings.h"

namespace
{
GenericBinding Binding(uint32_t path, uint32_t attribute, int32_t typeID = 4, uint8_t customType = 0,
                       uint8_t isPPtr = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.typeID = typeID;
    b.customType = customType;
    b.isPPtrCurve = isPPtr;
    return b;
}

// A muscle clip with `streamed` streamed curves (no keys) and the constants.
struct SetClip
{
    ChainedBlobAllocator arena;
    ClipMuscleConstant* muscle = nullptr;
    std::vector<GenericBinding> bindings;

    SetClip(uint32_t streamed, std::vector<float> constants, std::vector<GenericBinding> clipBindings)
        : bindings(std::move(clipBindings))
    {
        ClipCurveData data;
        data.streamedCurveCount = streamed;
        data.constants = constants.data();
        data.constantCount = uint32_t(constants.size());
        muscle = arena.Construct<ClipMuscleConstant>();
        muscle->m_Clip.Set(CreateClip(data, arena));
    }

    ClipSetInput Input() const { return ClipSetInput{muscle, bindings.data(), uint32_t(bindings.size())}; }
};

struct Merged
{
    ChainedBlobAllocator arena;
    ClipSetBindingLists lists;
    std::vector<ClipSetEntry> entries;

    explicit Merged(std::vector<ClipSetInput> inputs) : entries(inputs.size())
    {
        EXPECT_TRUE(CollectBindings(inputs.data(), uint32_t(inputs.size()), entries.data(), lists, arena));
    }
};
} // namespace

TEST(ClipSetBindings, EqualConstantScalesStayConstantAndADifferentOneVaries)
{
    const GenericBinding scale = Binding(0x1234, 3);
    SetClip a(0, {1, 1, 1}, {scale});
    SetClip b(0, {1, 1, 1}, {scale});
    SetClip c(0, {2, 2, 2}, {scale});
    {
        Merged merged({a.Input(), b.Input()});
        ASSERT_EQ(merged.lists.transformBindings.size(), 1u);
        EXPECT_EQ(merged.lists.varyingTransformCount, 0u);
        EXPECT_EQ(std::vector<float>(merged.lists.constantTransformValues.begin(),
                                     merged.lists.constantTransformValues.end()),
                  (std::vector<float>{1, 1, 1}));
        // A constant binding needs no curve evaluated.
        EXPECT_EQ(merged.entries[0].curveCount, 0u);
        EXPECT_EQ(merged.entries[0].bindings->m_ScaleIndex[0], 0);
    }
    Merged merged({a.Input(), c.Input()});
    EXPECT_EQ(merged.lists.varyingTransformCount, 1u);
    EXPECT_TRUE(merged.lists.constantTransformValues.empty());
    EXPECT_EQ(merged.entries[1].curveCount, 3u);
}

TEST(ClipSetBindings, SortedSlotsPerKindAndPerClipTables)
{
    // Clip a: a position (streamed, varying), an Euler rotation with custom
    // type 14, a float of another class, an object reference, a human
    // muscle of the animator (the last two in the constants), a constant
    // scale.
    SetClip a(7, {0, 0, 1, 1, 1},
              {Binding(9, 1), Binding(5, 4, 4, 14), Binding(3, 77, 114), Binding(2, 88, 212, 0, 1), Binding(0, 50, 95),
               Binding(9, 3)});
    // Clip b: only the float, and a position of another path.
    SetClip b(4, {}, {Binding(3, 77, 114), Binding(1, 1)});
    ClipSetInput none;
    Merged merged({a.Input(), none, b.Input()});

    // Transforms first (varying: positions by path, then the rotation; the
    // constant scale last), then the others.
    const auto& t = merged.lists.transformBindings;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].path, 1u);
    EXPECT_EQ(t[1].path, 9u);
    EXPECT_EQ(t[2].attribute, 4u);
    EXPECT_EQ(t[3].attribute, 3u);
    EXPECT_EQ(merged.lists.varyingTransformCount, 3u);
    EXPECT_EQ(merged.lists.positionCount, 2u);
    ASSERT_EQ(merged.lists.genericBindings.size(), 1u);
    EXPECT_EQ(merged.lists.genericBindings[0].attribute, 77u);
    ASSERT_EQ(merged.lists.pptrBindings.size(), 1u);

    const ClipBindings& ta = *merged.entries[0].bindings;
    EXPECT_EQ(ta.m_PositionIndex[1], 0);  // path 9 at curve 0
    EXPECT_EQ(ta.m_PositionIndex[0], -1); // path 1 is not in clip a
    EXPECT_EQ(ta.m_EulerIndex[0], 3);
    EXPECT_EQ(ta.m_EulerOrder[0], 4);
    EXPECT_EQ(ta.m_QuaternionIndex[0], -1);
    EXPECT_EQ(ta.m_FloatIndex[0], 6);
    EXPECT_EQ(ta.m_IntIndex[0], 7);
    EXPECT_EQ(ta.m_ScaleIndex[0], 9);
    // The last varying binding (the human muscle at 8) ends the curves used.
    EXPECT_EQ(merged.entries[0].curveCount, 9u);
    // A clip without a muscle clip gets no tables.
    EXPECT_EQ(merged.entries[1].bindings, nullptr);
    const ClipBindings& tb = *merged.entries[2].bindings;
    EXPECT_EQ(tb.m_FloatIndex[0], 0);
    EXPECT_EQ(tb.m_PositionIndex[0], 1);
    EXPECT_EQ(tb.m_PositionIndex[1], -1);
    EXPECT_EQ(tb.m_EulerIndex[0], -1);
}

// One clip's quaternion curve and another's Euler curve of the same path are
// one rotation binding: one slot, each clip's table naming its own curve;
// as constants of the two forms they never count as equal.
TEST(ClipSetBindings, RotationAndEulerCurvesOfOnePathAreOneBinding)
{
    SetClip a(0, {0, 0, 0, 1}, {Binding(5, 2)});
    SetClip b(0, {0, 0, 0}, {Binding(5, 4, 4, 14)});
    Merged merged({a.Input(), b.Input()});
    ASSERT_EQ(merged.lists.transformBindings.size(), 1u);
    EXPECT_EQ(merged.lists.rotationCount, 1u);
    EXPECT_EQ(merged.lists.varyingTransformCount, 1u);
    EXPECT_EQ(merged.entries[0].bindings->m_QuaternionIndex[0], 0);
    EXPECT_EQ(merged.entries[0].bindings->m_EulerIndex[0], -1);
    EXPECT_EQ(merged.entries[1].bindings->m_EulerIndex[0], 0);
    EXPECT_EQ(merged.entries[1].bindings->m_EulerOrder[0], 4);
    EXPECT_EQ(merged.entries[1].bindings->m_QuaternionIndex[0], -1);
}
