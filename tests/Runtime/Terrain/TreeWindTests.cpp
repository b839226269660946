// Tree wind: the parameter block and its stored form, the simulation
// (SetWind's blends, Advance's outputs and its handling of bad stored
// values), the wind sheets, the wind manager's shared and local winds, and
// the Tree component's handler on mesh and LOD renderers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Views the parameter struct as a flat array, so tests can address a parameter by its index. This
// holds only while SParams is nothing but 333 consecutive floats; a member of another type or size
// would shift the indices after it.
float* Floats(SParams& params)
{
    return reinterpret_cast<float*>(&params);
}
// The sheet's value bytes read as floats. Callers index the result directly, so the sheet must
// already hold the wind layout, 61 floats for a mesh or 13 for a billboard.
const float* Block(const ShaderPropertySheet& sheet)
{
    return reinterpret_cast<const float*>(sheet.GetValueData());
}

// A wind whose samples are distinct: sample j of the x10 array at `index`
// is index + j / 10.
void FillSamples(SpeedTreeWind& wind)
{
    // Each float becomes its index plus a half, for example 3.5 at index 3. The values are exact
    // in binary, differ from one another and are never zero, so a swapped field or a wrong
    // neighbour in an interpolation shows up.
    float* values = Floats(wind.m_sParams);
    for (int32_t i = 0; i < 333; ++i)
        values[i] = float(i) + 0.5f;
}

// Gives the tests two shaders, one with "_WindQuality" and one without, and builders for zones,
// trees and wind assets. Objects made through MakeObject are recorded and destroyed in TearDown,
// so a zone of one test does not blow on the trees of the next.
class TreeWindTest : public TerrainShaderFixture
{
protected:
    void SetUp() override
    {
        TerrainShaderFixture::SetUp();
        // The manager and the zone list are global to the process and outlive a test, so the
        // callbacks run only when one of the two is still missing.
        if (GetSpeedTreeWindManager() == nullptr || GetWindZones() == nullptr)
            RunInitCallbacks();
        ASSERT_NE(GetSpeedTreeWindManager(), nullptr);
        // Needed before WindSheetsAreOneBlockInLayoutOrder, which compares sheets with
        // GetZeroWindHash.
        ComputeZeroWindHashes();
        AddShader("Nature/SpeedTree", {"_MainTex", "_WindQuality"});
        AddShader("Plain", {"_MainTex"});
    }
    void TearDown() override
    {
        // The objects go before the base fixture is torn down, while what that fixture set up
        // still exists.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        TerrainShaderFixture::TearDown();
    }
    // Creates an object with a Transform plus the named components, places it and records it for
    // TearDown. The reference stays good until the object is destroyed.
    GameObject& MakeObject(const std::vector<const char*>& components, const Vector3f& position = Vector3f(0, 0, 0))
    {
        std::vector<const char*> classes = {"Transform"};
        classes.insert(classes.end(), components.begin(), components.end());
        // CreateGameObject receives a bare pointer without a length, so the list must end in a
        // null entry.
        classes.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString("Object"), classes.data());
        m_GameObjects.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    // The cast is unchecked, and the callers dereference the result, so T must be one of the
    // components the object was made with.
    template<class T>
    static T* Get(GameObject& gameObject)
    {
        return static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    // Mode 0 serves as the directional zone and mode 1 as the spherical one. The object is not
    // rotated, so a directional zone made here blows along world +z; the radius matters to the
    // spherical tests.
    WindZone* MakeZone(int32_t mode, const Vector3f& position, float radius, float main)
    {
        WindZone* zone = Get<WindZone>(MakeObject({"WindZone"}, position));
        zone->m_Mode = mode;
        zone->m_Radius = radius;
        zone->m_WindMain = main;
        return zone;
    }
    // A tree object: MeshRenderer with a material of `shader` ("_WindQuality" = quality).
    Tree* MakeTree(SpeedTreeWindAsset* asset, const char* shader = "Nature/SpeedTree", float quality = 1.0f)
    {
        GameObject& gameObject = MakeObject({"MeshFilter", "MeshRenderer", "Tree"});
        Material* material = Material::CreateMaterial(Lookup(shader), 0);
        // A quality of 0 leaves the property unset instead of storing a 0. The test with the
        // "Plain" shader uses this, as that shader does not declare "_WindQuality".
        if (quality != 0.0f)
            material->SetFloat(GetPropertyNameId("_WindQuality"), quality);
        Get<MeshRenderer>(gameObject)->SetMaterial(0, material);
        Tree* tree = Get<Tree>(gameObject);
        tree->SetWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        return tree;
    }
    SpeedTreeWindAsset* MakeAsset()
    {
        SpeedTreeWindAsset* asset = Make<SpeedTreeWindAsset>();
        // Awakens the asset as a load would. The component tests use the global manager and make
        // no AddWind call of their own, whereas the manager tests add a bare wind to a manager of
        // their own.
        asset->AwakeAfterLoad(0);
        return asset;
    }
    std::vector<GameObject*> m_GameObjects;
};

// --- parameters and stored form ------------------------------------------------------------

TEST_F(TreeWindTest, ANewWindHoldsTheTablesDefaults)
{
    SpeedTreeWind wind;
    const float* p = Floats(wind.m_sParams);
    // Pairs of float index and default value. They are a sample spread over the 333 floats, and
    // the last pair checks one that starts at zero.
    const std::pair<int32_t, float> expected[] = {{0, 5.0f},    {1, 2.5f},     {3, 1.0f},   {104, 50.0f},
                                                  {105, 2.0f},  {126 + 30, 0.3f}, {126 + 31, 0.75f},
                                                  {192 + 50, 20.0f}, {248 + 55, 1.0f}, {314, 10.0f},
                                                  {316, 0.005f}, {323, -0.5f}, {330, 4.0f}, {332, 1.0f}, {50, 0.0f}};
    for (const auto& [index, value] : expected)
        EXPECT_EQ(p[index], value) << index;
    for (uint8_t option : wind.m_Options)
        EXPECT_EQ(option, 0);
    // A negative time marks a wind that has not been advanced yet. The first Advance then takes a
    // time step of 0 instead of counting from -1.
    EXPECT_EQ(wind.m_LastTime, -1.0);
    EXPECT_EQ(wind.m_CurrentDirection.x, 1.0f);
}

// Writes a filled asset, reads it back through its type tree in four ways and compares the bytes,
// then renames one group to imitate an older layout.
TEST_F(TreeWindTest, StoredFormNamesEachSampleAndKeepsFlagsAsBytes)
{
    SpeedTreeWindAsset* source = Make<SpeedTreeWindAsset>();
    FillSamples(source->m_Wind);
    source->m_Wind.BranchWindAnchor1 = 7.0f;
    // Three scattered flags, so that an order error or a shift by one byte in the stored flags
    // changes the pattern checked below.
    for (int32_t option : {GLOBAL_WIND, BRANCH_DIRECTIONAL_2, ROLLING})
        source->m_Wind.SetOption(option, true);
    const std::vector<uint8_t> native = fuzzobjects::Write(*source);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*source, tree, 0);
    EXPECT_FALSE(tree.Root().FindByPath("m_Wind.m_sParams.Oscillation3_7").IsNull());
    EXPECT_FALSE(tree.Root().FindByPath("m_Wind.m_sParams.BranchLevel2.m_afDistance_9").IsNull());
    EXPECT_STREQ(tree.Root().FindByPath("m_Wind.ROLLING").GetTypeName(), "bool");
    // The flags are the last 28 bytes, one each, in order.
    ASSERT_GE(native.size(), 28u);
    const uint8_t* flags = native.data() + native.size() - 28;
    for (int32_t i = 0; i < kSpeedTreeWindOptionCount; ++i)
        EXPECT_EQ(flags[i], (i == GLOBAL_WIND || i == BRANCH_DIRECTIONAL_2 || i == ROLLING) ? 1 : 0) << i;

    fuzzobjects::TreeSwapper swapper(native);
    ASSERT_TRUE(swapper.Run(tree));
    // Bit 1 of the mode picks the byte-swapped data, so modes 0 and 1 read the native bytes and
    // modes 2 and 3 the swapped ones. The mode is also passed on to ReadByMode.
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        SpeedTreeWindAsset* copy = Make<SpeedTreeWindAsset>();
        fuzzobjects::ReadByMode(*copy, tree, (mode & 2) != 0 ? swapper.Result() : native, mode);
        // The comparison is with the native bytes even for swapped input, so reading must have
        // restored the byte order.
        EXPECT_EQ(fuzzobjects::Write(*copy), native) << int(mode);
        EXPECT_EQ(std::memcmp(Floats(copy->m_Wind.m_sParams), Floats(source->m_Wind.m_sParams), 333 * 4), 0);
    }

    // An older layout without "LeafGroup2" loads that group's defaults.
    tree.SetFieldName(tree.Root().FindByPath("m_Wind.m_sParams.LeafGroup2").GetNodeIndex(), "LeafGroupOld");
    // The rename comes after the round trips because those read through the same tree. The data
    // still holds FillSamples' values for the group, so seeing 20 and 1 shows that the unmatched
    // bytes were not taken, while the other groups still load.
    SpeedTreeWindAsset* old = Make<SpeedTreeWindAsset>();
    fuzzobjects::ReadMatching(*old, tree, native);
    EXPECT_EQ(old->m_Wind.m_sParams.LeafGroup2.m_fTwitchSharpness, 20.0f);
    EXPECT_EQ(old->m_Wind.m_sParams.LeafGroup2.m_fLeewardScalar, 1.0f);
    EXPECT_EQ(old->m_Wind.m_sParams.LeafGroup1.m_fLeewardScalar, source->m_Wind.m_sParams.LeafGroup1.m_fLeewardScalar);
    EXPECT_EQ(old->m_Wind.m_sParams.m_fFrondRippleTile, source->m_Wind.m_sParams.m_fFrondRippleTile);
    EXPECT_EQ(old->m_Wind.BranchWindAnchor1, 7.0f);
}

TEST_F(TreeWindTest, ATreeWithoutAnAssetStoresANullReferenceAndTakesNoLocalWind)
{
    // The tree stands at the centre of a spherical zone that would otherwise reach it, so the
    // missing local wind below is due to the missing asset alone.
    MakeZone(1, Vector3f(0, 0, 0), 100.0f, 1.0f);
    Tree* tree = MakeTree(nullptr);
    const std::vector<uint8_t> native = fuzzobjects::Write(*tree);
    TypeTree typeTree(kMemTypeTree);
    GenerateTypeTreeForObject(*tree, typeTree, 0);
    EXPECT_STREQ(typeTree.Root().FindByPath("m_SpeedTreeWindAsset").GetTypeName(), "PPtr<SpeedTreeWindAsset>");
    EXPECT_FALSE(tree->OnWillRenderObject());
    EXPECT_EQ(tree->GetLocalWind(), nullptr);
    EXPECT_EQ(tree->GetWindAsset(), nullptr);
}

// --- simulation -----------------------------------------------------------------------------

TEST_F(TreeWindTest, SetWindBlendsDirectionThroughTheMiddleAndStartsNothingForTheSameTargets)
{
    SpeedTreeWind wind;
    // Sets the wind's clock to 10. SetWind takes no time argument and measures its blends from the
    // last advance.
    wind.Advance(true, 10.0);
    // The same targets again: no blend.
    wind.SetWind(Vector3f(1, 0, 0), 0.0f);
    EXPECT_EQ(wind.m_DirectionEnd, 0.0);
    EXPECT_EQ(wind.m_StrengthEnd, 0.0);

    // A reversal: a zero middle, the whole response time (2.5 s).
    wind.SetWind(Vector3f(-1, 0, 0), 0.0f);
    EXPECT_EQ(wind.m_MiddleDirection.x, 0.0f);
    // The end is the last advance plus the response, 10 + 2.5 = 12.5.
    EXPECT_EQ(wind.m_DirectionEnd, 12.5);
    struct Step
    {
        double t;
        float x;
    };
    // The direction is expected at full length on both sides of the middle: at 10.5, a fifth of
    // the way, x is still 1, and at 12.0 it is already -1. Only at 11.25, exactly half way, is it
    // the zero vector.
    for (const Step& step : {Step{10.5, 1.0f}, Step{11.25, 0.0f}, Step{12.0, -1.0f}, Step{13.0, -1.0f}})
    {
        wind.Advance(true, step.t);
        EXPECT_FLOAT_EQ(wind.m_CurrentDirection.x, step.x) << step.t;
    }
    // A quarter turn takes less than the whole response.
    wind.SetWind(Vector3f(0, 0, 1), 0.0f);
    // From -x to +z at time 13 the blend lasts 1.875 s and so ends at 14.875.
    EXPECT_DOUBLE_EQ(wind.m_DirectionEnd - 13.0, 2.5 * 0.75);
}

// Advances a wind with distinct samples at three strengths and recomputes the expected outputs by
// hand, then switches it off and checks what changes and what is kept.
TEST_F(TreeWindTest, AdvanceWritesTheInterpolatedOutputs)
{
    SpeedTreeWind wind;
    FillSamples(wind);
    wind.m_sParams.m_fStrengthResponse = 0.0f; // a zero response follows at once
    wind.m_sParams.m_fDirectionResponse = 0.0f;
    wind.m_sParams.m_fGlobalHeight = 0.0f;
    wind.m_fMaxBranchLevel1Length = 3.0f;
    wind.SetOption(BRANCH_DIRECTIONAL_1, true);
    // First advance: dt 0, no total moves.
    wind.Advance(true, 4.0);
    for (float total : wind.m_Totals)
        EXPECT_EQ(total, 0.0f);
    // A height of 0 must give the neutral 1 here, the same value the disabled wind writes, and not
    // an infinity.
    EXPECT_EQ(wind.GetOutput(kWindGlobal).z, 1.0f) << "a global height of 0";

    struct Case
    {
        float s;
        int32_t i0, i1;
        float f;
    };
    double t = 4.0;
    // A strength s falls at 9 s within the ten samples. For 0.5 that is 4.5, half way between
    // samples 4 and 5; for 1.0 it is 9, the last sample, where the upper index must not run past
    // the array.
    for (const Case& c : {Case{0.0f, 0, 0, 0.0f}, Case{0.5f, 4, 5, 0.5f}, Case{1.0f, 9, 9, 0.0f}})
    {
        wind.SetWind(Vector3f(0, 0, 1), c.s);
        t += 1.0;
        // Read before the advance, so the difference is the growth of this step alone. Time moves
        // by exactly 1 s per case, which makes that growth equal to the interpolated curve value.
        const float before = wind.m_Totals[2];
        wind.Advance(true, t);
        const float* distance = wind.m_sParams.m_afGlobalDistance;
        const float expected = distance[c.i1] * c.f + distance[c.i0] * (1.0f - c.f);
        EXPECT_FLOAT_EQ(wind.GetOutput(kWindGlobal).y, expected) << c.s;
        EXPECT_FLOAT_EQ(wind.GetOutput(kWindVector).w, c.s);
        EXPECT_FLOAT_EQ(wind.GetOutput(kWindVector).z, 1.0f);
        // Totals grow by L(curve) x dt.
        const float* curve = wind.m_sParams.m_afOscillation[2];
        EXPECT_FLOAT_EQ(wind.m_Totals[2] - before, curve[c.i1] * c.f + curve[c.i0] * (1.0f - c.f));
        EXPECT_EQ(wind.GetOutput(kWindBranch).z, wind.m_Totals[2]);
        // The adherence is scaled by the maximum branch length, set to 3 above; at the default
        // length a missing factor could go unnoticed.
        EXPECT_FLOAT_EQ(wind.GetOutput(kWindBranchAdherences).y,
                        3.0f * (wind.m_sParams.BranchLevel1.m_afDirectionAdherence[c.i1] * c.f +
                                wind.m_sParams.BranchLevel1.m_afDirectionAdherence[c.i0] * (1.0f - c.f)));
    }
    // The anchor: direction (0, offset, 1) scaled, plus the fixed point.
    const Vector4f anchor = wind.GetOutput(kWindBranchAnchor);
    EXPECT_NEAR(anchor.x * anchor.x + anchor.y * anchor.y + anchor.z * anchor.z, 1.0f, 1e-5f);
    EXPECT_GT(anchor.w, 0.0f);

    // Disabled: the rest values, the anchor's w kept, the state untouched.
    const float totalBefore = wind.m_Totals[0];
    // A second passes, yet the totals must not grow, since a disabled advance writes outputs and
    // leaves the running state alone.
    wind.Advance(false, t + 1.0);
    EXPECT_EQ(wind.GetOutput(kWindVector), Vector4f(1, 0, 0, 0));
    EXPECT_EQ(wind.GetOutput(kWindGlobal), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(wind.GetOutput(kWindLeaf1Ripple).z, 1.0f);
    EXPECT_EQ(wind.GetOutput(kWindFrondRipple), Vector4f(0, 0, 0, 1));
    EXPECT_EQ(wind.GetOutput(kWindBranchAnchor).w, anchor.w);
    EXPECT_EQ(wind.GetOutput(kWindBranchAnchor).x, 0.0f);
    EXPECT_EQ(wind.m_Totals[0], totalBefore);
}

TEST_F(TreeWindTest, BadStoredValuesNeitherCrashNorBlow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    {
        // A strength that is not finite advances as 0.
        SpeedTreeWind wind;
        wind.m_sParams.m_fStrengthResponse = nan;
        wind.Advance(true, 0.0);
        wind.SetWind(Vector3f(1, 0, 0), 0.5f);
        wind.Advance(true, 1.0);
        // Either outcome of a response that is not a number is accepted, the target reached or the
        // old strength kept, as long as the output agrees with the state.
        EXPECT_EQ(wind.GetOutput(kWindVector).w, wind.m_CurrentStrength == 0.5f ? 0.5f : 0.0f);
        EXPECT_FALSE(std::isnan(wind.GetOutput(kWindVector).w));
        wind.m_CurrentStrength = nan;
        // The current, previous and target strengths are all spoiled, so no blend between them can
        // bring back a finite value by chance.
        wind.m_PreviousStrength = wind.m_TargetStrength = nan;
        wind.Advance(true, 2.0);
        EXPECT_EQ(wind.GetOutput(kWindVector).w, 0.0f);
    }
    {
        // An infinite response completes the blend at once.
        SpeedTreeWind wind;
        wind.m_sParams.m_fDirectionResponse = inf;
        wind.Advance(true, 0.0);
        wind.SetWind(Vector3f(0, 1, 0), 0.0f);
        // Half a second is a tiny part of an endless response, yet the turn must be complete;
        // otherwise the blend would never end.
        wind.Advance(true, 0.5);
        EXPECT_EQ(wind.m_CurrentDirection.y, 1.0f);
    }
    {
        // A wind vector that is not finite sets the wind like a zero one.
        SpeedTreeWind wind;
        wind.Advance(true, 0.0);
        // SetWindFromVector splits a vector into its length as strength and its unit vector as
        // direction. A zero length has no direction, so the earlier +x stays; (0, 0, 2) gives
        // strength 2 along +z.
        SetWindFromVector(wind, Vector3f(nan, 0, 0));
        EXPECT_EQ(wind.m_TargetStrength, 0.0f);
        EXPECT_EQ(wind.m_TargetDirection.x, 1.0f);
        SetWindFromVector(wind, Vector3f(0, 0, 2));
        EXPECT_EQ(wind.m_TargetStrength, 2.0f);
        EXPECT_EQ(wind.m_TargetDirection.z, 1.0f);
    }
    {
        // T1 is 0 below the float epsilon of L(Oscillation5).
        SpeedTreeWind wind;
        // The strength is 0, so only sample 0 of each curve counts. 1e-8 lies below the float
        // epsilon of about 1.2e-7, and the guard keeps it from being used as a divisor.
        wind.m_sParams.m_afOscillation[5][0] = 1e-8f;
        wind.m_sParams.m_afOscillation[8][0] = 2.0f;
        wind.Advance(true, 0.0);
        EXPECT_EQ(wind.GetOutput(kWindLeaf1Twitch).y, 0.0f);
        // Curve 8 holds 2, well above the epsilon, so the quotient is formed: 20 x 10 / 2 = 100.
        EXPECT_FLOAT_EQ(wind.GetOutput(kWindLeaf2Twitch).y, 20.0f * 10.0f / 2.0f);
    }
}

TEST_F(TreeWindTest, WindSheetsAreOneBlockInLayoutOrder)
{
    SpeedTreeWind wind;
    FillSamples(wind);
    wind.Advance(true, 0.0);
    wind.SetWind(Vector3f(0, 0, 1), 1.0f);
    // Time 100 lies far beyond the default responses of 5 s and 2.5 s, so both blends are finished
    // and the outputs belong to strength 1 along +z.
    wind.Advance(true, 100.0);
    TreeWindOffsets offsets;
    // The offsets run from -1 to -10, distinct and negative, so each can be recognised in the
    // sheet.
    for (int32_t k = 0; k < kWindOscillationCount; ++k)
        offsets.offsets[k] = -1.0f - float(k);

    for (bool billboard : {false, true})
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        ResetWindProperties(sheet, billboard);
        // One leading float plus four per vector: 1 + 15 x 4 = 61 for a mesh and 1 + 3 x 4 = 13
        // for a billboard.
        EXPECT_EQ(sheet.GetValueSize(), uint32_t(billboard ? 13 : 61) * 4u);
        // Without a wind an all-zero sheet stays as it is.
        SetWindProperties(sheet, billboard, nullptr, offsets);
        EXPECT_EQ(sheet.GetHash(), GetZeroWindHash(billboard));
        SetWindProperties(sheet, billboard, &wind, offsets);
        const float* v = Block(sheet);
        EXPECT_EQ(v[0], 1.0f);
        EXPECT_EQ(std::memcmp(v + 1, &wind.GetOutput(kWindVector), 16), 0);
        if (billboard)
        {
            EXPECT_EQ(v[5], 0.0f) << "a billboard carries no oscillation time";
            EXPECT_EQ(v[6], wind.GetOutput(kWindGlobal).y);
            EXPECT_EQ(std::memcmp(v + 9, &wind.GetOutput(kWindBranchAdherences), 16), 0);
        }
        else
        {
            // A slot is 1 + 4 x output + component. Slot 11 is thus output 2, component z, the
            // place where Advance writes total 2; the sheet carries the tree's own offset there
            // instead.
            const int32_t slots[] = {5, 9, 11, 33, 37, 43, 45, 49, 55, 57};
            for (int32_t k = 0; k < kWindOscillationCount; ++k)
                EXPECT_EQ(v[slots[k]], offsets.offsets[k]) << k;
            EXPECT_EQ(v[1 + kWindFrondRipple * 4 + 2], wind.GetOutput(kWindFrondRipple).z);
            const int32_t anchor = sheet.FindIndex(GetPropertyNameId("_ST_WindBranchAnchor"), kShaderPropertyVector);
            ASSERT_GE(anchor, 0);
            EXPECT_EQ(sheet.GetVectorByIndex(anchor), wind.GetOutput(kWindBranchAnchor));
        }
        // The hash stored with the sheet must match one computed afresh. The copy is hashed so
        // that the sheet under test stays untouched.
        EXPECT_EQ(sheet.GetHash(), ShaderPropertySheet(kMemTempAlloc, sheet).ComputeHash());
        SetWindProperties(sheet, billboard, nullptr, offsets);
        EXPECT_EQ(sheet.GetHash(), GetZeroWindHash(billboard));
    }

    ShaderPropertySheet mesh(kMemTempAlloc);
    SetWindProperties(mesh, false, &wind, offsets);
    ShaderPropertySheet copy(kMemTempAlloc);
    CopyBillboardWindProperties(copy, mesh);
    ShaderPropertySheet direct(kMemTempAlloc);
    SetWindProperties(direct, true, &wind, offsets);
    // The mesh sheet holds offset 0, here -1, in float 5, while a billboard needs 0 there. Equal
    // hashes therefore show that the copy drops the oscillation time as well as selecting the
    // right vectors.
    EXPECT_EQ(copy.GetHash(), direct.GetHash());
}

// --- manager ----------------------------------------------------------------------------------

TEST_F(TreeWindTest, WithoutZonesAFreshWindIsAtRestAndGivesNoWind)
{
    SpeedTreeWindManager manager;
    SpeedTreeWind wind;
    manager.AddWind(wind);
    // Adding the same wind again must not make a second entry, as one RemoveWind is expected to
    // empty the list.
    manager.AddWind(wind);
    EXPECT_EQ(manager.GetEntries().size(), 1u);
    TreeWindOffsets offsets;
    offsets.offsets[3] = 5.0f;
    SpeedTreeLocalWind* local = nullptr;
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // With no zone and a wind at rest there is nothing to show: the result is null, the offsets go
    // back to 0 and the entry is not marked as used, so a later Update has no reason to simulate
    // it.
    EXPECT_EQ(manager.GetTreeWind(offsets, local, box, wind), nullptr);
    EXPECT_EQ(offsets.offsets[3], 0.0f);
    EXPECT_EQ(manager.GetEntries()[0].used, 0);
    manager.RemoveWind(wind);
    EXPECT_TRUE(manager.GetEntries().empty());
}

TEST_F(TreeWindTest, SharedWindFollowsTheDirectionalZonesAndUnusedWindsOnlyMoveTheirClock)
{
    SpeedTreeWindManager manager;
    SpeedTreeWind wind;
    wind.m_sParams.m_fStrengthResponse = 4.0f;
    // Only the last sample is set, so total 0 grows by 2 per second at full strength and more
    // slowly below it.
    wind.m_sParams.m_afOscillation[0][9] = 2.0f;
    manager.AddWind(wind);
    WindZone* zone = MakeZone(0, Vector3f(0, 0, 0), 20, 1.0f);
    TreeWindOffsets offsets;
    SpeedTreeLocalWind* local = nullptr;
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    manager.Update(1.0f);
    // The call does more than select a wind: it marks the wind as used, and the next Update
    // simulates only marked winds. That is why these calls come before each Update whose result is
    // checked.
    EXPECT_EQ(manager.GetTreeWind(offsets, local, box, wind), &wind);
    manager.Update(2.0f);
    EXPECT_EQ(wind.m_TargetStrength, 1.0f);
    EXPECT_EQ(wind.m_TargetDirection.z, 1.0f);
    // Update sets the targets before it advances the clock, so the blend starts at the previous
    // time, 1, and not at 2.
    EXPECT_EQ(wind.m_StrengthEnd, 1.0 + 4.0);

    // Not used for a while: only the clock moves, no jump when used again.
    const float total = wind.m_Totals[0];
    manager.Update(50.0f);
    EXPECT_EQ(wind.m_LastTime, 50.0);
    EXPECT_EQ(wind.m_Totals[0], total);
    manager.GetTreeWind(offsets, local, box, wind);
    manager.Update(50.5f);
    // Half a second at a rate of 2 adds at most 1, and 0.01 is left for rounding. If the 48 idle
    // seconds were counted, the total would jump by far more.
    EXPECT_LT(wind.m_Totals[0] - total, 1.01f);

    // The last directional zone goes: target strength 0, blending down.
    zone->SetEnabled(false);
    manager.GetTreeWind(offsets, local, box, wind);
    manager.Update(51.0f);
    EXPECT_EQ(wind.m_TargetStrength, 0.0f);
    EXPECT_EQ(wind.m_TargetDirection.z, 1.0f);
    // Again counted from the previous update, 50.5. At 51 an eighth of the 4 s has passed, so some
    // strength must be left.
    EXPECT_DOUBLE_EQ(wind.m_StrengthEnd, 50.5 + 4.0);
    EXPECT_GT(wind.m_CurrentStrength, 0.0f);
    EXPECT_EQ(local, nullptr);
    // Offsets advance once per manager time.
    const float offset = offsets.offsets[0];
    // Several calls can fall within one frame. The offsets remember the manager time they were
    // last moved at, so the first call at 51 adds the increment and the second one adds nothing.
    manager.GetTreeWind(offsets, local, box, wind);
    EXPECT_EQ(offsets.time, 51.0f);
    EXPECT_EQ(offsets.offsets[0], offset + wind.m_Increments[0]);
    manager.GetTreeWind(offsets, local, box, wind);
    EXPECT_EQ(offsets.offsets[0], offset + wind.m_Increments[0]);
}

TEST_F(TreeWindTest, ATreeInASphericalZoneOwnsALocalWindUntilItSettles)
{
    SpeedTreeWindManager manager;
    SpeedTreeWind wind;
    wind.m_sParams.m_fStrengthResponse = 1.0f;
    wind.m_sParams.m_fDirectionResponse = 1.0f;
    manager.AddWind(wind);
    WindZone* zone = MakeZone(1, Vector3f(0, 0, 0), 10.0f, 1.0f);
    TreeWindOffsets offsets;
    SpeedTreeLocalWind* local = nullptr;
    // Centre and half size: this box spans x from 29 to 31, beyond the radius of 10, while the
    // next one spans 4 to 6 and lies within it.
    const AABB outside(Vector3f(30, 0, 0), Vector3f(1, 0, 1));
    const AABB inside(Vector3f(5, 0, 0), Vector3f(1, 0, 1));

    EXPECT_EQ(manager.GetTreeWind(offsets, local, outside, wind), nullptr);
    EXPECT_EQ(local, nullptr);
    // The pointer is passed by reference and filled in when the tree first needs a wind of its
    // own. The returned wind lies inside that object, so it must not be used after the release.
    const SpeedTreeWind* selected = manager.GetTreeWind(offsets, local, inside, wind);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(selected, &local->wind);
    // A spherical zone blows outward from its centre, here from the origin towards x = 5.
    EXPECT_EQ(local->wind.m_TargetDirection.x, 1.0f);
    EXPECT_EQ(manager.GetLocalWinds().size(), 1u);
    manager.Update(1.0f);
    EXPECT_EQ(local->used, 0);

    // Leaving the zone: kept while it blends back down.
    zone->SetEnabled(false);
    double t = 1.0;
    int32_t frames = 0;
    // Each round asks for the wind and then updates, as a frame does. The manager clears the
    // tree's pointer on release, which ends the loop; the limit of 100 turns a missing release
    // into a failure instead of a hang.
    while (local != nullptr && frames < 100)
    {
        manager.GetTreeWind(offsets, local, outside, wind);
        t += 0.25;
        manager.Update(float(t));
        ++frames;
    }
    EXPECT_EQ(local, nullptr);
    EXPECT_GT(frames, 2) << "released only once settled";
    EXPECT_TRUE(manager.GetLocalWinds().empty());
}

// --- the Tree component -------------------------------------------------------------------------

TEST_F(TreeWindTest, TreeObjectsGetWindOnTheirRenderers)
{
    WindZone* zone = MakeZone(0, Vector3f(0, 0, 0), 20, 0.5f);
    SpeedTreeWindAsset* asset = MakeAsset();
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    // The global manager keeps its time from earlier tests, so the step is relative; a fixed time
    // could lie in its past.
    manager.Update(manager.GetTime() + 1.0f);

    // A first material without "_WindQuality": cleared, false.
    Tree* plain = MakeTree(asset, "Plain", 0.0f);
    auto* plainRenderer = Get<MeshRenderer>(*plain->GetGameObjectPtr());
    // An unrelated property is set first to show that the renderer loses its whole block, not just
    // the wind values.
    plainRenderer->GetPropertyBlockForWrite().SetFloat(GetPropertyNameId("_Other"), 2.0f);
    EXPECT_FALSE(plain->OnWillRenderObject());
    EXPECT_EQ(plainRenderer->GetPropertyBlock(), nullptr);
    EXPECT_FALSE(plainRenderer->GetWindEnabled());
    EXPECT_EQ(plain->GetLastUpdateTime(), -1.0f);

    // Culling sends "OnWillRenderObject" to the tree's game object.
    ASSERT_TRUE(plainRenderer->IsInScene());
    EXPECT_NE(GetRendererScene().GetNode(plainRenderer->GetSceneHandle()).flags &
                  uint32_t(SceneNode::kHandlesVisibilityMessages),
              0u);

    // Two levels of one tree: one computation, identical values.
    Tree* first = MakeTree(asset);
    Tree* second = MakeTree(asset);
    auto* firstRenderer = Get<MeshRenderer>(*first->GetGameObjectPtr());
    auto* secondRenderer = Get<MeshRenderer>(*second->GetGameObjectPtr());
    LODGroup* group = Get<LODGroup>(MakeObject({"LODGroup"}));
    dynamic_array<LOD> lods(kMemTempAlloc);
    for (MeshRenderer* renderer : {firstRenderer, secondRenderer})
    {
        // The first level gets a height of 0.5 and the second 0.1, so the heights decrease.
        LOD lod(lods.empty() ? 0.5f : 0.1f, 0.0f);
        LODRenderer entry;
        entry.renderer = PPtr<Renderer>(renderer);
        lod.renderers.push_back(entry);
        lods.push_back(lod);
    }
    group->SetLODsNative(lods);
    // Sharing between levels depends on the renderers knowing their group, so these links are
    // required before the wind is checked.
    ASSERT_EQ(firstRenderer->GetLODGroup(), group);
    ASSERT_EQ(secondRenderer->GetLODGroup(), group);
    // The second level is asked first on purpose: the shared values must not depend on the first
    // level having been drawn earlier.
    EXPECT_TRUE(second->OnWillRenderObject());
    EXPECT_TRUE(first->OnWillRenderObject());
    EXPECT_TRUE(secondRenderer->GetWindEnabled());
    EXPECT_EQ(second->GetLastUpdateTime(), -1.0f) << "the first level's tree computes for both";
    ASSERT_NE(firstRenderer->GetPropertyBlock(), nullptr);
    ASSERT_NE(secondRenderer->GetPropertyBlock(), nullptr);
    EXPECT_EQ(firstRenderer->GetPropertyBlock()->GetValueSize(), 61u * 4u);
    EXPECT_EQ(std::memcmp(Block(*firstRenderer->GetPropertyBlock()), Block(*secondRenderer->GetPropertyBlock()), 61 * 4),
              0);
    EXPECT_EQ(Block(*firstRenderer->GetPropertyBlock())[0], 1.0f);

    // Without an asset: "_Wind" in the tree's local space.
    Tree* legacy = MakeTree(nullptr);
    static_cast<Transform*>(legacy->GetGameObjectPtr()->QueryTransform())
        ->SetLocalEulerAngles(Vector3f(0, 90, 0), 4);
    // Without the pulse the strength is exactly the zone's 0.5, so the vector can be compared with
    // fixed numbers.
    zone->m_WindPulseMagnitude = 0.0f;
    // False does not mean that nothing was written here: the renderer still receives a block with
    // "_Wind".
    EXPECT_FALSE(legacy->OnWillRenderObject());
    const ShaderPropertySheet* block = Get<MeshRenderer>(*legacy->GetGameObjectPtr())->GetPropertyBlock();
    ASSERT_NE(block, nullptr);
    const int32_t index = block->FindIndex(GetPropertyNameId("_Wind"), kShaderPropertyVector);
    ASSERT_GE(index, 0);
    const Vector4f local = block->GetVectorByIndex(index);
    // World +z seen from a tree turned to face +x is local -x.
    EXPECT_NEAR(local.x, -0.5f, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    EXPECT_EQ(local.w, 1.0f);

    // Destroying the tree clears its renderer's wind.
    GameObject* owner = first->GetGameObjectPtr();
    // Only the Tree component is destroyed. Its object and renderer live on, so the renderer can
    // still be examined, and TearDown removes them later.
    DestroyObjectHighLevel(first, true);
    EXPECT_EQ(firstRenderer->GetPropertyBlock(), nullptr);
    EXPECT_FALSE(firstRenderer->GetWindEnabled());
    (void)owner;
}
} // namespace

namespace
{
TEST_F(TreeWindTest, BillboardLevelsTakeTheBillboardLayoutAndTheFirstOffsetAsTheirTime)
{
    MakeZone(0, Vector3f(0, 0, 0), 20, 0.5f);
    SpeedTreeWindAsset* asset = MakeAsset();
    // Sample 0 applies when the strength is 0, so the first oscillation has a rate from the start.
    // Its offset is the one a billboard takes as wind time.
    asset->m_Wind.m_sParams.m_afOscillation[0][0] = 3.0f;
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    manager.Update(manager.GetTime() + 1.0f);

    Material* material = Material::CreateMaterial(Lookup("Nature/SpeedTree"), 0);
    material->SetFloat(GetPropertyNameId("_WindQuality"), 1.0f);
    BillboardAsset* billboard = Make<BillboardAsset>();
    billboard->SetMaterial(PPtr<Material>(material));
    // Builds a tree whose renderer is a billboard. No material is set on the renderer itself; the
    // one with "_WindQuality" comes from the shared billboard asset.
    auto makeBillboardTree = [&]() {
        GameObject& gameObject = MakeObject({"BillboardRenderer", "Tree"});
        Get<BillboardRenderer>(gameObject)->SetBillboard(PPtr<BillboardAsset>(billboard));
        Tree* tree = Get<Tree>(gameObject);
        tree->SetWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        return tree;
    };

    // Alone: its own billboard-layout sheet.
    Tree* alone = makeBillboardTree();
    EXPECT_TRUE(alone->OnWillRenderObject());
    const ShaderPropertySheet* own = Get<BillboardRenderer>(*alone->GetGameObjectPtr())->GetPropertyBlock();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetValueSize(), 13u * 4u);
    EXPECT_EQ(Block(*own)[0], 1.0f);
    EXPECT_EQ(Block(*own)[5], 0.0f);

    // The last level of a group: the mesh level computes, the billboard
    // copies its subset and takes the first offset as its wind time.
    Tree* mesh = MakeTree(asset);
    Tree* last = makeBillboardTree();
    auto* meshRenderer = Get<MeshRenderer>(*mesh->GetGameObjectPtr());
    auto* billboardRenderer = Get<BillboardRenderer>(*last->GetGameObjectPtr());
    LODGroup* group = Get<LODGroup>(MakeObject({"LODGroup"}));
    dynamic_array<LOD> lods(kMemTempAlloc);
    for (Renderer* renderer : {static_cast<Renderer*>(meshRenderer), static_cast<Renderer*>(billboardRenderer)})
    {
        LOD lod(lods.empty() ? 0.5f : 0.1f, 0.0f);
        LODRenderer entry;
        entry.renderer = PPtr<Renderer>(renderer);
        lod.renderers.push_back(entry);
        lods.push_back(lod);
    }
    group->SetLODsNative(lods);
    ASSERT_EQ(billboardRenderer->GetLODGroup(), group);
    // Only the billboard's tree is asked, yet the mesh renderer must end up with a full sheet too,
    // because the values are computed there and then copied.
    EXPECT_TRUE(last->OnWillRenderObject());
    const ShaderPropertySheet* copied = billboardRenderer->GetPropertyBlock();
    const ShaderPropertySheet* source = meshRenderer->GetPropertyBlock();
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(copied->GetValueSize(), 13u * 4u);
    EXPECT_EQ(source->GetValueSize(), 61u * 4u);
    EXPECT_EQ(std::memcmp(Block(*copied) + 1, Block(*source) + 1, 16), 0) << "_ST_WindVector";
    EXPECT_EQ(Block(*copied)[5], 0.0f);
    // The same vector sits at different places: third in the billboard's short layout, from float
    // 9, and at its output index in the mesh layout.
    EXPECT_EQ(std::memcmp(Block(*copied) + 9, Block(*source) + 1 + kWindBranchAdherences * 4, 16), 0);
    // The billboard's sheet has no place for the time, so the renderer carries it, taken from the
    // mesh tree whose offsets were advanced.
    EXPECT_EQ(billboardRenderer->GetWindTime(), mesh->GetOffsets().offsets[0]);
    EXPECT_EQ(last->GetLastUpdateTime(), -1.0f) << "the mesh level's tree computes";
}
} // namespace
