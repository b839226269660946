// Level-of-detail selection: thresholds from the levels' heights, the level
// a relative distance selects with bias and maximum level, CrossFade bands,
// SpeedTree percentages, animated cross-fades over time (into a level, out
// of it, towards culling), forced masks, the 1 ms reuse and the purge of a
// camera's cache on the manager clock, record removal with the camera
// caches, and the renderer fades ComputeLODFade gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Seconds, which the tests move by hand. The clock hook is a plain function without a context
// argument, so the time has to live at file scope.
double s_Now = 0.0;
double TestClock()
{
    return s_Now;
}

// Turns a small number into a camera identity. No Camera exists at such an address, so the manager
// may compare these pointers but must not read through them.
const Camera* CameraKey(uintptr_t value)
{
    return reinterpret_cast<const Camera*>(value);
}

// The view height at distance one of a 60 degree camera.
const float kView60 = 2.0f * std::tan(30.0f * 3.14159265f / 180.0f);

// Each test gets its own manager with no groups, while the clock is shared state that has to be
// set before a test and reset after it. AddGroup registers a group and fills in its levels; Select
// then moves the clock, places a 60 degree camera on the z axis and returns that camera's
// selection. The masks in a selection hold one bit per level, bit 0 being the most detailed, and
// are indexed by the value AddGroup returned.
class LODGroupManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Now = 10.0;
        SetLODGroupManagerClock(&TestClock);
    }
    void TearDown() override { SetLODGroupManagerClock(nullptr); }

    // A group of size 2 at the origin with heights (0.6, 0.3, 0.1).
    uint32_t AddGroup(int32_t fadeMode = 0, std::vector<float> widths = {0.0f, 0.0f, 0.0f}, bool animate = false,
                      std::vector<float> heights = {0.6f, 0.3f, 0.1f}, float size = 2.0f, bool billboard = false)
    {
        // This call only reserves the record and yields its index; the levels arrive with
        // UpdateLODGroupParameters below.
        const uint32_t index = m_Manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), size);
        LODGroupDescription description;
        description.fadeMode = fadeMode;
        description.animateCrossFading = animate;
        description.lastLevelIsSingleBillboard = billboard;
        description.lodCount = uint32_t(heights.size());
        // The description carries bare pointers, so the arrays are kept in members that outlive
        // this function's by-value arguments. The next AddGroup overwrites them.
        m_Heights = heights;
        // Missing widths become 0, so a caller may pass an empty list with any number of heights.
        widths.resize(heights.size(), 0.0f);
        m_Widths = widths;
        description.screenRelativeHeights = m_Heights.data();
        description.fadeTransitionWidths = m_Widths.data();
        m_Manager.UpdateLODGroupParameters(index, nullptr, description, Vector3f(0, 0, 0), size);
        return index;
    }

    // The camera `distance` units from the group, 60 degrees; the clock moves
    // on by 10 ms first unless told otherwise.
    LODSelection Select(float distance, float deltaTime = 0.0f, uintptr_t camera = 1, double advance = 0.01)
    {
        // A step under 1 ms would return the camera's previous selection and ignore the new
        // distance, so the default step is well above that.
        s_Now += advance;
        CullingCameraProperties params;
        params.fieldOfView = 60.0f;
        // The groups stand at the origin, so z alone is the distance. Relative distance is
        // distance × 1.1547 / bias: 4 units give 4.62 at bias 1 and 2.31 at bias 2.
        params.cameraPosition = Vector3f(0, 0, distance);
        return m_Manager.GetCameraLODData(params, CameraKey(camera), deltaTime);
    }
    // The camera distance that gives relative distance d at bias 1.
    static float At(float d) { return d / kView60; }

    // A fade parameter is a 32-bit word holding either one of the kLODFade markers or the bits of
    // a float band length. Copying the bytes reads the float without breaking the aliasing rules;
    // the result means nothing for a marker.
    static float Parameter(const LODGroupRecord& record, int level)
    {
        float value;
        std::memcpy(&value, &record.fadeParameters[level], sizeof(value));
        return value;
    }

    LODGroupManager m_Manager{kMemRenderer};
    std::vector<float> m_Heights;
    std::vector<float> m_Widths;
};
} // namespace

TEST_F(LODGroupManagerTest, ThresholdsAndTheSelectedLevelFollowDistanceBiasAndMaximumLevel)
{
    const uint32_t group = AddGroup();
    // Record 0 is reserved, so the first group gets index 1 and a selection's groupCount is one
    // more than the number of groups.
    ASSERT_EQ(group, 1u);
    const LODGroupRecord& record = m_Manager.GetRecord(group);
    // A threshold is size / height: 2 / 0.6 = 3.333, 2 / 0.3 = 6.667 and 2 / 0.1 = 20. The last
    // one is also the cull distance.
    EXPECT_NEAR(record.thresholds[0], 3.3333f, 1e-3f);
    EXPECT_NEAR(record.thresholds[1], 6.6667f, 1e-3f);
    EXPECT_NEAR(record.thresholds[2], 20.0f, 1e-4f);
    EXPECT_NEAR(record.cullDistance, 20.0f, 1e-4f);

    // Distances here are camera units, not relative ones. At bias 1, 10 units give 11.55, between
    // 6.667 and 20, so level 2 (0x4); 20 units give 23.09 and are culled, but bias 2 halves that
    // to 11.55 and brings level 2 back. The maximum level raises the selected level to at least
    // its value: 1 turns level 0 into level 1, and 3 leaves nothing to draw in a group of three
    // levels.
    const struct
    {
        float bias;
        int32_t maximumLevel;
        float distance;
        uint8_t mask;
    } cases[] = {
        {1.0f, 0, 2.0f, 0x1}, {1.0f, 0, 4.0f, 0x2}, {1.0f, 0, 10.0f, 0x4}, {1.0f, 0, 20.0f, 0x0}, {2.0f, 0, 20.0f, 0x4},
        {2.0f, 0, 4.0f, 0x1}, {1.0f, 1, 2.0f, 0x2}, {1.0f, 3, 2.0f, 0x0},  {1.0f, 2, 10.0f, 0x4}, {1.0f, 1, 20.0f, 0x0},
    };
    for (const auto& c : cases)
    {
        m_Manager.SetLODBias(c.bias);
        m_Manager.SetMaximumLODLevel(c.maximumLevel);
        const LODSelection selection = Select(c.distance);
        ASSERT_EQ(selection.groupCount, 2);
        EXPECT_EQ(selection.activeMasks[0], 0);
        EXPECT_EQ(selection.activeMasks[group], c.mask)
            << "bias " << c.bias << " maximum " << c.maximumLevel << " at " << c.distance;
        EXPECT_EQ(selection.fades[group], 0.0f);
    }

    // An orthographic camera: d = 2 x size / bias, wherever it stands.
    CullingCameraProperties ortho;
    ortho.orthographic = true;
    ortho.orthographicSize = 2.5f; // d = 5: level 1
    // In perspective this position would be far beyond the cull distance of 20, so the expected
    // level 1 shows that the position does not count.
    ortho.cameraPosition = Vector3f(0, 0, 500);
    m_Manager.SetLODBias(1.0f);
    m_Manager.SetMaximumLODLevel(0);
    s_Now += 0.01;
    EXPECT_EQ(m_Manager.GetCameraLODData(ortho, CameraKey(9), 0.0f).activeMasks[group], 0x2);
}

TEST_F(LODGroupManagerTest, CrossFadeBandsGiveTwoLevelsAndTheRenderersShareTheWeight)
{
    const uint32_t group = AddGroup(kLODFadeModeCrossFade, {0.5f, 0.0f, 0.0f});
    const LODGroupRecord& record = m_Manager.GetRecord(group);
    // The width applies to screen heights, not distances: level 0 spans heights 1 to 0.6, half of
    // that starts the band at 0.8, and 2 / 0.8 = 2.5. The band length is then 3.3333 - 2.5 =
    // 0.8333.
    EXPECT_NEAR(Parameter(record, 0), 0.8333f, 1e-3f);
    EXPECT_EQ(record.fadeParameters[1], 0u) << "no width, no band";

    LODSelection selection = Select(At(3.0f));
    EXPECT_EQ(selection.activeMasks[group], 0x3);
    // The fade is the part of the band still ahead: (3.3333 - 3) / 0.8333 = 0.4. It is the weight
    // of the more detailed level, and the other level takes the remaining 0.6.
    EXPECT_NEAR(selection.fades[group], 0.4f, 1e-4f);
    EXPECT_NEAR(ComputeLODFade(0x1, 0x3, selection.fades[group]), 0.4f, 1e-4f);
    EXPECT_NEAR(ComputeLODFade(0x2, 0x3, selection.fades[group]), 0.6f, 1e-4f);

    // Before the band the level draws alone; the band starts at 2.5.
    selection = Select(At(2.4f));
    EXPECT_EQ(selection.activeMasks[group], 0x1);
    EXPECT_EQ(selection.fades[group], 0.0f);
    selection = Select(At(2.6f));
    EXPECT_EQ(selection.activeMasks[group], 0x3);
}

TEST(ComputeLODFade, RendererFadesStayClearOfZeroHalfAndOne)
{
    // With two adjacent group bits, the lower level gets the fade and the upper one 1 - fade, kept
    // within 0.0001 to 0.9999 and pushed off 0.5 to 0.4999 or 0.5001. A renderer in both levels
    // gets 0, since it is drawn throughout. A single group bit gives the negated fade, or 0 when
    // the fade is negative. Masks with no bit or three bits give 0.
    const struct
    {
        uint8_t renderer;
        uint8_t group;
        float fade;
        float expected;
    } cases[] = {
        {0x1, 0x3, 0.5f, 0.4999f},     {0x2, 0x3, 0.5f, 0.4999f}, {0x1, 0x3, 0.0f, 0.0001f}, {0x1, 0x3, 1.0f, 0.9999f},
        {0x2, 0x3, 0.0f, 0.9999f},     {0x4, 0xC, 0.75f, 0.75f},  {0x8, 0xC, 0.75f, 0.25f},  {0x3, 0x3, 0.4f, 0.0f},
        {0x1, 0x1, 0.25f, -0.25f},     {0x1, 0x1, -0.5f, 0.0f},   {0x1, 0x7, 0.3f, 0.0f},    {0x1, 0x0, 0.3f, 0.0f},
        {0x1, 0x3, 0.50005f, 0.5001f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ComputeLODFade(c.renderer, c.group, c.fade), c.expected, 1e-6f)
            << int(c.renderer) << " in " << int(c.group) << " at " << c.fade;
}

TEST_F(LODGroupManagerTest, SpeedTreeLevelsHandOnTheirPercentageAndABillboardLastLevelMovesTheFirstFade)
{
    const uint32_t plain = AddGroup(kLODFadeModeSpeedTree, {0.2f, 0.2f, 0.2f});
    const LODGroupRecord& first = m_Manager.GetRecord(plain);
    EXPECT_EQ(first.fadeParameters[0], kLODFadeSpeedTree);
    EXPECT_EQ(first.fadeParameters[1], kLODFadeSpeedTree);
    EXPECT_GT(Parameter(first, 2), 0.0f) << "the first fading level is the last one";

    const uint32_t billboard =
        AddGroup(kLODFadeModeSpeedTree, {0.2f, 0.2f, 0.2f}, false, {0.6f, 0.3f, 0.1f}, 2.0f, true);
    const LODGroupRecord& second = m_Manager.GetRecord(billboard);
    EXPECT_EQ(second.fadeParameters[0], kLODFadeSpeedTree);
    EXPECT_GT(Parameter(second, 1), 0.0f) << "a billboard last level: level 1 fades";
    EXPECT_GT(Parameter(second, 2), 0.0f);

    // Level 0 runs from the size (2) to its threshold (3.333).
    const LODSelection selection = Select(At(2.5f));
    EXPECT_EQ(selection.activeMasks[plain], 0x1);
    // This is 0.5 / 1.3333 = 0.375, the progress through the level. Only one mask bit is set, so
    // ComputeLODFade returns it negated, and the sign tells a percentage from a cross-fade weight.
    EXPECT_NEAR(selection.fades[plain], (2.5f - 2.0f) / (3.3333333f - 2.0f), 1e-4f);
    EXPECT_NEAR(ComputeLODFade(0x1, 0x1, selection.fades[plain]), -selection.fades[plain], 1e-6f);
}

TEST_F(LODGroupManagerTest, AnimatedCrossFadesAdvanceByDeltaTimeOverTheDuration)
{
    const uint32_t group = AddGroup(kLODFadeModeCrossFade, {0, 0, 0}, true);
    const LODGroupRecord& record = m_Manager.GetRecord(group);
    EXPECT_EQ(record.fadeParameters[0], kLODFadeAnimated);
    EXPECT_EQ(record.fadeParameters[1], kLODFadeAnimatedBothWays);
    EXPECT_EQ(record.fadeParameters[2], kLODFadeAnimatedBothWays);

    // Entering for the first time never animates.
    LODSelection selection = Select(2.0f, 0.1f);
    EXPECT_EQ(selection.activeMasks[group], 0x1);
    // Level 0 to level 1: both drawn, the more detailed level fading out.
    std::vector<float> fades;
    // The mask is still 0x1 from the selection above, so the empty list lets the first pass in.
    // After that the loop ends once a single level is left; the limit of 8 stops a fade that never
    // finishes.
    for (int frame = 0; frame < 8 && (fades.empty() || selection.activeMasks[group] == 0x3); ++frame)
    {
        selection = Select(4.0f, 0.1f);
        if (selection.activeMasks[group] == 0x3)
            fades.push_back(selection.fades[group]);
    }
    EXPECT_EQ(selection.activeMasks[group], 0x2);
    EXPECT_EQ(selection.fades[group], 0.0f);
    // The first frame shows 1.0 without advancing, then each 0.1 s takes off 0.2, a duration of
    // 0.5 s. Rounding may leave a tiny remainder after 0.2, hence the possible sixth entry.
    ASSERT_GE(fades.size(), 5u);
    ASSERT_LE(fades.size(), 6u);
    const float expected[] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(fades[i], expected[i], 1e-5f) << i;

    // Without a delta time nothing advances: the level switches directly.
    selection = Select(2.0f, 0.0f);
    EXPECT_EQ(selection.activeMasks[group], 0x1);

    // Towards culling from the last level: the bit above the last level.
    selection = Select(10.0f, 0.1f);
    selection = Select(10.0f, 0.1f);
    ASSERT_EQ(selection.activeMasks[group], 0x4);
    selection = Select(30.0f, 0.1f);
    // Level 2 (0x4) fades against 0x8, which stands for the culled state and has no renderers in
    // this three-level group.
    EXPECT_EQ(selection.activeMasks[group], 0xC);
    EXPECT_EQ(selection.fades[group], 1.0f);
    for (int frame = 0; frame < 6 && selection.activeMasks[group] == 0xC; ++frame)
        selection = Select(30.0f, 0.1f);
    // An animated group rests at 0x8 when culled, where a group without animation gives 0. Code
    // that asks whether a group is visible cannot just test the mask for zero.
    EXPECT_EQ(selection.activeMasks[group], 0x8) << "nothing drawn";
    // Coming back in: the fade rises from 0.
    selection = Select(10.0f, 0.1f);
    EXPECT_EQ(selection.activeMasks[group], 0xC);
    // The fade still belongs to the lower bit, here level 2, so it rises on the way in where it
    // fell on the way out.
    EXPECT_EQ(selection.fades[group], 0.0f);
    selection = Select(10.0f, 0.1f);
    EXPECT_NEAR(selection.fades[group], 0.2f, 1e-5f);
}

TEST_F(LODGroupManagerTest, EightLevelsRefuseAnimationAndLongerListsAreCutAtTheRecord)
{
    // The capture must exist before AddGroup, because the message is logged while the parameters
    // are updated.
    LogCapture log;
    // Level 7 already takes bit 0x80, so a byte-wide mask has no bit above it for the fade towards
    // culling.
    const uint32_t eight = AddGroup(kLODFadeModeCrossFade, {}, true, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f});
    EXPECT_EQ(log.Count("Animated Cross-fading is disabled for LODGroups with 8 LODs."), 1);
    for (int level = 0; level < 8; ++level)
        EXPECT_EQ(m_Manager.GetRecord(eight).fadeParameters[level], 0u) << level;

    // A group that skipped its consistency check: twelve levels, eight kept.
    const uint32_t twelve =
        AddGroup(0, {}, false, {0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f, 0.01f});
    EXPECT_EQ(m_Manager.GetRecord(twelve).lodCount, 8u);
    // The eighth height, 0.3, now sets the cull distance at 6.667. The relative distance 2 / 0.35
    // = 5.714 below lies past level 6's threshold of 2 / 0.4 = 5, so it selects level 7.
    EXPECT_NEAR(m_Manager.GetRecord(twelve).cullDistance, 2.0f / 0.3f, 1e-4f);
    const LODSelection selection = Select(At(2.0f / 0.35f));
    EXPECT_EQ(selection.activeMasks[twelve], 0x80);
}

TEST_F(LODGroupManagerTest, ForcedMasksZeroSizeAndEmptyGroups)
{
    const uint32_t group = AddGroup();
    m_Manager.SetForcedMask(group, 0x4);
    EXPECT_EQ(Select(2.0f).activeMasks[group], 0x4);
    EXPECT_EQ(Select(500.0f, 0.0f, 2).activeMasks[group], 0x4) << "every camera";
    // Mask 0 lifts the force rather than hiding the group, and selection by distance resumes.
    m_Manager.SetForcedMask(group, 0);
    EXPECT_EQ(Select(2.0f).activeMasks[group], 0x1);

    const uint32_t zero = AddGroup(kLODFadeModeCrossFade, {0.5f, 0.5f, 0.5f}, false, {0.6f, 0.3f, 0.1f}, 0.0f);
    EXPECT_EQ(m_Manager.GetRecord(zero).fadeParameters[0], 0u);
    // Each threshold is 0 / height = 0, and a distance has to be below a threshold to select its
    // level, so even a camera at the group's centre finds none.
    EXPECT_EQ(Select(0.0f).activeMasks[zero], 0) << "a zero-size group is culled everywhere";
    const uint32_t empty = AddGroup(0, {}, false, {});
    EXPECT_EQ(Select(1.0f).activeMasks[empty], 0);
}

TEST_F(LODGroupManagerTest, CullingsWithinAMillisecondReuseTheSelectionAndStaleCachesArePurged)
{
    const uint32_t group = AddGroup(kLODFadeModeCrossFade, {0, 0, 0}, true);
    Select(2.0f, 0.1f);
    LODSelection selection = Select(4.0f, 0.1f);
    ASSERT_EQ(selection.activeMasks[group], 0x3);
    ASSERT_EQ(selection.fades[group], 1.0f);
    // Half a millisecond later: the same selection, the fade not advanced.
    selection = Select(20.0f, 0.1f, 1, 0.0005);
    EXPECT_EQ(selection.activeMasks[group], 0x3);
    EXPECT_EQ(selection.fades[group], 1.0f);
    selection = Select(4.0f, 0.1f, 1, 0.002);
    // Only one step of 0.2 has been taken since 1.0: the delta time passed to the reused call is
    // dropped, not saved up.
    EXPECT_NEAR(selection.fades[group], 0.8f, 1e-5f);

    // A second camera has its own cache; both go when stale.
    Select(4.0f, 0.1f, 2);
    EXPECT_EQ(m_Manager.GetCameraDataCount(), 2u);
    s_Now += 0.3;
    m_Manager.PurgeStaleCameraData();
    EXPECT_EQ(m_Manager.GetCameraDataCount(), 2u) << "younger than the duration";
    s_Now += 0.3;
    // This refreshes camera 2 at the current time, while camera 1 was last used about 0.6 s ago
    // and is past the 0.5 s duration.
    Select(4.0f, 0.1f, 2, 0.0);
    m_Manager.PurgeStaleCameraData();
    EXPECT_EQ(m_Manager.GetCameraDataCount(), 1u);
    // A camera that comes back starts without animation.
    selection = Select(2.0f, 0.1f, 1);
    // Camera 1 was last at level 1. Had its cache survived, this would be the start of a
    // cross-fade with mask 0x3.
    EXPECT_EQ(selection.activeMasks[group], 0x1);
    m_Manager.RemoveCameraData(CameraKey(1));
    m_Manager.RemoveCameraData(CameraKey(2));
    EXPECT_EQ(m_Manager.GetCameraDataCount(), 0u);
}

TEST_F(LODGroupManagerTest, RemovingARecordMovesTheLastRecordAndTheCameraEntries)
{
    const uint32_t near = AddGroup();
    const uint32_t far = AddGroup(0, {}, false, {0.6f, 0.3f, 0.1f}, 20.0f);
    const uint32_t last = AddGroup(0, {}, false, {0.6f, 0.3f, 0.1f}, 200.0f);
    LODSelection selection = Select(10.0f);
    ASSERT_EQ(selection.groupCount, 4);
    // All three see relative distance 11.55. The first thresholds of the larger groups are 20 /
    // 0.6 = 33.3 and 200 / 0.6 = 333, so both are still at level 0.
    EXPECT_EQ(selection.activeMasks[near], 0x4);
    EXPECT_EQ(selection.activeMasks[far], 0x1);
    EXPECT_EQ(selection.activeMasks[last], 0x1);
    // The last record fills the gap, so the group that had index 3 now answers to index 1 and the
    // value in `last` is stale. Whoever stores an index has to follow such moves.
    m_Manager.RemoveLODGroup(near);
    EXPECT_EQ(m_Manager.GetRecordCount(), 3u);
    EXPECT_EQ(m_Manager.GetRecord(near).worldSize, 200.0f);
    // The clock stands still, so no new selection is made and the smaller count must come from the
    // removal itself.
    selection = Select(10.0f, 0.0f, 1, 0.0);
    EXPECT_EQ(selection.groupCount, 3) << "the cache shrank with the records";
    m_Manager.RemoveLODGroup(0);
    m_Manager.RemoveLODGroup(7);
    EXPECT_EQ(m_Manager.GetRecordCount(), 3u) << "record 0 and unknown indices stay";
    const uint32_t again = AddGroup();
    // New records go at the end, which is index 3 again after the removal.
    EXPECT_EQ(again, 3u);
    EXPECT_EQ(Select(2.0f, 0.0f, 1, 0.0).groupCount, 4) << "new records reach the existing caches";
    m_Manager.Clear();
    // The reserved record 0 survives Clear, so indices start at 1 again afterwards.
    EXPECT_EQ(m_Manager.GetRecordCount(), 1u);
    EXPECT_EQ(Select(2.0f).groupCount, 1);
}

TEST_F(LODGroupManagerTest, ManagersTakeSlotsFromOneTableAndReturnThem)
{
    const int32_t first = m_Manager.GetSlot();
    int32_t second;
    {
        // The inner scope destroys this manager before the next one is built, and its destructor
        // is what gives the slot back. m_Manager keeps its own slot throughout.
        LODGroupManager other(kMemRenderer);
        second = other.GetSlot();
        EXPECT_NE(second, first);
    }
    LODGroupManager again(kMemRenderer);
    EXPECT_EQ(again.GetSlot(), second) << "a returned slot is reused";
}
