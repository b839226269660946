// Wind zones, wind assets and trees read from bytes. The first byte picks
// the reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order) and the class (bits 2-3 modulo 3: WindZone,
// SpeedTreeWindAsset, Tree); the rest is the object's data. Whatever the
// data: the object written back reads again to the same writing; a read
// zone linked into the active list blows on trees (with a stand-in wind for
// ten frames through the manager's update and the wind sheets) and leaves
// the list again; a read wind asset registers, is advanced for ten frames
// under a directional and a spherical stand-in zone, fills mesh and
// billboard sheets of their fixed sizes, and unregisters; a tree without a
// game object draws no wind.

#include <cmath>

#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_ZoneTree = nullptr;
TypeTree* s_AssetTree = nullptr;
TypeTree* s_TreeTree = nullptr;

void InitializeWindTarget()
{
    fuzzobjects::Initialize();
    FastPropertyName::StaticInitialize();
    RunInitCallbacks();
    FUZZ_CHECK(GetWindZones() != nullptr && GetSpeedTreeWindManager() != nullptr);
    s_ZoneTree = MakeClassTypeTree<WindZone>();
    s_AssetTree = MakeClassTypeTree<SpeedTreeWindAsset>();
    s_TreeTree = MakeClassTypeTree<Tree>();
}

// Ten frames of `wind` through a manager and both sheet layouts, for a tree
// at `bounds`.
void BlowTenFrames(SpeedTreeWind& wind, const AABB& bounds)
{
    SpeedTreeWindManager manager;
    manager.AddWind(wind);
    TreeWindOffsets offsets;
    SpeedTreeLocalWind* local = nullptr;
    ShaderPropertySheet mesh(kMemTempAlloc);
    ShaderPropertySheet billboard(kMemTempAlloc);
    for (int32_t frame = 0; frame < 10; ++frame)
    {
        const SpeedTreeWind* used = manager.GetTreeWind(offsets, local, bounds, wind);
        SetWindProperties(mesh, false, used, offsets);
        SetWindProperties(billboard, true, used, offsets);
        FUZZ_CHECK(mesh.GetValueSize() == uint32_t(kMeshWindValueFloats) * 4u);
        FUZZ_CHECK(billboard.GetValueSize() == uint32_t(kBillboardWindValueFloats) * 4u);
        manager.Update(float(frame + 1) / 30.0f);
    }
    manager.ReleaseLocalWind(local);
    manager.RemoveWind(wind);
}

void CheckZone(WindZone& zone)
{
    zone.RegisterActive();
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 4.0f, 0.5f));
    const Vector4f total = WindZoneList::ComputeTotalWindAt(box, 12.5f);
    (void)total;
    Vector3f direction;
    float strength;
    if (zone.ComputeDirection(box, direction, strength))
        FUZZ_CHECK(!(SqrMagnitude(direction) > 1.0001f));
    SpeedTreeWind wind;
    BlowTenFrames(wind, box);
    zone.UnregisterActive();
    FUZZ_CHECK(GetWindZones()->empty());
}

void CheckAsset(SpeedTreeWindAsset& asset)
{
    asset.AwakeAfterLoad(0);
    FUZZ_CHECK(GetSpeedTreeWindManager()->GetEntries().size() == 1);
    fuzzobjects::TypedObjectHolder<WindZone> directional;
    fuzzobjects::TypedObjectHolder<WindZone> spherical;
    spherical.object->m_Mode = kWindZoneSpherical;
    directional.object->RegisterActive();
    spherical.object->RegisterActive();
    BlowTenFrames(asset.m_Wind, AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    directional.object->UnregisterActive();
    spherical.object->UnregisterActive();
    asset.CleanupBeforeDestroy();
    FUZZ_CHECK(GetSpeedTreeWindManager()->GetEntries().empty());
}

void CheckTree(Tree& tree)
{
    FUZZ_CHECK(!tree.OnWillRenderObject());
    FUZZ_CHECK(tree.GetLocalWind() == nullptr);
}
} // namespace

FUZZ_INITIALIZER(InitializeWindTarget())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    switch ((mode >> 2) % 3)
    {
    case 0:
        ReadCheckAndRewrite<WindZone>(*s_ZoneTree, stored, mode & 3, CheckZone);
        break;
    case 1:
        ReadCheckAndRewrite<SpeedTreeWindAsset>(*s_AssetTree, stored, mode & 3, CheckAsset);
        break;
    default:
        ReadCheckAndRewrite<Tree>(*s_TreeTree, stored, mode & 3, CheckTree);
        break;
    }
    return 0;
}

namespace
{
// Each reader's seed of `object` with the class bits `which`.
void SeedClass(const std::filesystem::path& folder, const std::string& name, Object& object, uint8_t which)
{
    const std::vector<uint8_t> native = Write(object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, 0);
    TreeSwapper swapper(native);
    const std::vector<uint8_t> swapped = swapper.Run(tree) ? swapper.Result() : native;
    const char* const suffixes[] = {"-binary", "-converting", "-swapped", "-converting-swapped"};
    for (uint8_t mode = 0; mode < 4; ++mode)
        FuzzSeed(folder, "wind_assets", (name + suffixes[mode]).c_str(),
                 FuzzWith(uint8_t(which << 2 | mode), (mode & 2) != 0 ? swapped : native));
}
} // namespace

// wind_assets: a directional and a spherical zone, a full wind asset (every
// parameter set, some flags) and a tree, each for every reader, and the
// asset's data without "LeafGroup2" for the plain and the converting reader.
void SeedWindAssets(const std::filesystem::path& folder)
{
    TypedObjectHolder<WindZone> zone;
    zone.object->m_Radius = 4.0f;
    zone.object->m_WindMain = 2.0f;
    SeedClass(folder, "zone-directional", *zone.object, 0);
    zone.object->m_Mode = kWindZoneSpherical;
    SeedClass(folder, "zone-spherical", *zone.object, 0);

    TypedObjectHolder<SpeedTreeWindAsset> asset;
    float* values = reinterpret_cast<float*>(&asset.object->m_Wind.m_sParams);
    for (int32_t i = 0; i < 333; ++i)
        values[i] = 0.01f * float(i % 97) + 0.1f;
    asset.object->m_Wind.BranchWindAnchor1 = 2.0f;
    asset.object->m_Wind.m_fMaxBranchLevel1Length = 3.0f;
    asset.object->m_Wind.SetOption(BRANCH_DIRECTIONAL_1, true);
    SeedClass(folder, "asset", *asset.object, 1);
    // An older layout without "LeafGroup2": its 56 floats cut out of the
    // stored parameters (which end before the anchors, the length and the
    // 28 flags).
    std::vector<uint8_t> older = Write(*asset.object);
    const size_t params = older.size() - 28 - 16 - 333 * 4;
    older.erase(older.begin() + long(params + 248 * 4), older.begin() + long(params + 304 * 4));
    FuzzSeed(folder, "wind_assets", "asset-without-leafgroup2-binary", FuzzWith(uint8_t(1 << 2), older));
    FuzzSeed(folder, "wind_assets", "asset-without-leafgroup2-converting", FuzzWith(uint8_t(1 << 2 | 1), older));

    TypedObjectHolder<Tree> tree;
    SeedClass(folder, "tree", *tree.object, 2);
}
FUZZ_SEEDS(SeedWindAssets)
