// A terrain collider on the physics kit over terrain data read from bytes.
// The first byte picks the terrain data's reader (bit 0: the converting
// reader led by the class's own tree; bit 1: swapped byte order); then a
// 16-bit length and that many bytes of stored TerrainData, a 16-bit length
// and that many bytes of a stored TerrainCollider (read natively; its tree
// and enabled flags go to the live collider), then the edit: a 16-bit x and
// y base, an 8-bit width and height, and the normalised heights as raw
// floats (missing ones zero). After the data's consistency step (and its
// after-load step for data small enough), the collider takes the data: 16
// rays cast down over the terrain hit only it, at finite points (on the
// surface when the scale is a plain one), one SetHeights of the rectangle
// changes the kit's samples in place, and the rays run again.

#include <cmath>
#include <vector>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsWiring.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainWiring.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/TerrainStoredForms.h"

namespace
{
TypeTree* s_Tree = nullptr;
const Vector3f kOrigin(-5.0f, 1.0f, 2.0f);

void Initialize()
{
    fuzzobjects::Initialize();
    s_Tree = fuzzobjects::MakeClassTypeTree<TerrainData>();
    InstallPhysicsWiring();
    InstallTerrainWiring();
    InstallTerrainPhysicsWiring();
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::Produce(&PhysicsManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kPhysicsManagerSlot, manager);
    manager->AwakeAfterLoad(0);
}

std::vector<uint8_t> TakeBlock(FuzzInput& input)
{
    return input.TakeBytes(input.Take<uint16_t>());
}

// Whether the heightmap's scale is one a surface check can trust.
bool PlainScale(const Heightmap& heightmap)
{
    const Vector3f& s = heightmap.GetScale();
    for (float value : {s.x, s.y, s.z})
        if (!(value > 1e-3f && value < 1e2f))
            return false;
    return true;
}

void CastRays(const TerrainCollider& collider, const TerrainData& data)
{
    const Heightmap& heightmap = data.GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    const bool plain = PlainScale(heightmap) && collider.GetShape() != nullptr;
    for (int32_t i = 0; i < 16; ++i)
    {
        const float u = (float(i % 4) + 0.37f) / 4.0f, v = (float(i / 4) + 0.61f) / 4.0f;
        const Vector3f above(kOrigin.x + u * size.x, kOrigin.y + 2.0f * std::fabs(size.y) + 10.0f,
                             kOrigin.z + v * size.z);
        RaycastHit hit;
        if (!GetPhysicsQuery().Raycast(above, Vector3f(0, -1, 0), 1e6f, &hit, 0xFFFFFFFFu, 0))
            continue;
        FUZZ_CHECK(hit.collider == &collider);
        FUZZ_CHECK(std::isfinite(hit.point.x) && std::isfinite(hit.point.y) && std::isfinite(hit.point.z));
        if (plain)
        {
            const float surface = heightmap.GetInterpolatedHeight(u, v) + kOrigin.y;
            FUZZ_CHECK(std::fabs(hit.point.y - surface) <= 1e-3f * (1.0f + std::fabs(size.y)));
        }
    }
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzInput input(bytes, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = TakeBlock(input);
    const std::vector<uint8_t> storedCollider = TakeBlock(input);
    const int32_t xBase = input.Take<int16_t>(), yBase = input.Take<int16_t>();
    const int32_t width = input.Take<uint8_t>() % 65, height = input.Take<uint8_t>() % 65;
    std::vector<float> heights(size_t(width) * size_t(height));
    for (float& value : heights)
        value = input.Take<float>();

    fuzzobjects::TypedObjectHolder<TerrainData> data;
    fuzzobjects::ReadByMode(*data.object, *s_Tree, stored, mode & 3);
    data.object->CheckConsistency();
    const Heightmap& heightmap = data.object->GetHeightmap();
    const SplatDatabase& splats = data.object->GetSplatDatabase();
    if (heightmap.GetWidth() > 129 || splats.GetDepth() > 8 || splats.GetAlphamapResolution() > 64 ||
        splats.GetBaseMapResolution() > 64)
        return 0;
    data.object->AwakeAfterLoad(0);

    bool enableTrees = true, enabled = true;
    {
        fuzzobjects::TypedObjectHolder<TerrainCollider> read;
        fuzzobjects::Read(*read.object, storedCollider, false);
        enableTrees = read.object->GetEnableTreeColliders();
        enabled = read.object->GetEnabled();
        FUZZ_CHECK(!read.object->GetIsTrigger());
    }

    const char* const components[] = {"Transform", "TerrainCollider", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Terrain"), components);
    static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(kOrigin);
    auto* collider = static_cast<TerrainCollider*>(gameObject->QueryComponentByType(TerrainCollider::GetTypeStatic()));
    collider->SetEnableTreeColliders(enableTrees);
    collider->SetEnabled(enabled);
    collider->SetTerrainData(PPtr<TerrainData>(data.object));
    FUZZ_CHECK((collider->GetShape() != nullptr) == collider->IsLinkedToHeightmap());
    CastRays(*collider, *data.object);

    orvexpx::PxShape* before = collider->GetShape();
    data.object->GetHeightmap().SetHeights(xBase, yBase, width, height, heights.data(), false);
    FUZZ_CHECK(collider->GetShape() == before);
    CastRays(*collider, *data.object);

    DestroyObjectHighLevel(gameObject, true);
    terrainforms::DestroySampleTextures(*data.object);
    return 0;
}

void SeedTerrainCollider(const std::filesystem::path& folder)
{
    const char* const target = "terrain_collider";
    const auto block = [](const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> out = {uint8_t(bytes.size() & 0xFF), uint8_t(bytes.size() >> 8)};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    std::vector<uint8_t> collider;
    {
        fuzzobjects::TypedObjectHolder<TerrainCollider> stored;
        collider = fuzzobjects::Write(*stored.object);
    }
    // A 5 x 3 edit from (4, 6) of rising heights.
    std::vector<uint8_t> edit = {4, 0, 6, 0, 5, 3};
    for (int32_t i = 0; i < 15; ++i)
    {
        const float value = 0.05f * float(i);
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        edit.insert(edit.end(), raw, raw + 4);
    }
    const auto seed = [&](const char* name, TerrainData& data, uint8_t mode)
    {
        std::vector<uint8_t> bytes = {mode};
        const std::vector<uint8_t> stored = block(fuzzobjects::Write(data));
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        const std::vector<uint8_t> storedCollider = block(collider);
        bytes.insert(bytes.end(), storedCollider.begin(), storedCollider.end());
        bytes.insert(bytes.end(), edit.begin(), edit.end());
        FuzzSeed(folder, target, name, bytes);
    };
    {
        fuzzobjects::TypedObjectHolder<TerrainData> empty;
        seed("empty", *empty.object, 0);
    }
    fuzzobjects::TypedObjectHolder<TerrainData> filled;
    filled.object->SetName("seed");
    terrainforms::FillSample(*filled.object, 2);
    filled.object->GetSplatDatabase().SetAlphamapResolution(16);
    filled.object->GetSplatDatabase().SetBaseMapResolution(32);
    seed("filled", *filled.object, 0);
    terrainforms::DestroySampleTextures(*filled.object);
}

FUZZ_SEEDS(SeedTerrainCollider)
