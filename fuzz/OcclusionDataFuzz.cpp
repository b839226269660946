// Baked occlusion data bytes, as an OcclusionCullingData asset hands them to
// the runtime. Whatever the bytes: a block LoadOcclusionData answers is
// aligned, passes validation, claims no more bytes than it was given, and
// holds the static object and portal counts its arrays hold; every user id
// reads, portal bits take every portal's index and give it back, a
// visibility object over the block is made and destroyed, and a query block
// binds to it with both its array views inside the arena. Then a camera
// whose world-to-clip matrix is the input's last 64 bytes, at the centre of
// the data's bounds, runs the query (flags 0 and 0x2, as one job and as six)
// through the traversal and its flood, and the ray-cast pass (0x6), with
// the portals open and closed:
// every answer is a result code, the lists name only static objects and
// clusters of the data, a valid depth record holds finite depths in 0..1,
// and boxes and spheres seeded from the input's bytes test against it.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"

#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "Runtime/Occlusion/OcclusionQuery.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionValidation.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    OcclusionDataHeader* block = LoadOcclusionData(data, int32_t(size));
    if (block == nullptr)
        return 0;
    FUZZ_CHECK(reinterpret_cast<uintptr_t>(block) % 16 == 0);
    FUZZ_CHECK(GetOcclusionDataStatus(block) == kOcclusionDataUsable);
    FUZZ_CHECK(ValidateOcclusionData(block) == OcclusionDataCheck::kValid);
    FUZZ_CHECK(uint32_t(GetOcclusionDataSize(block)) <= size);

    const int32_t objects = GetStaticObjectCount(block);
    for (int32_t i = 0; i < objects; ++i)
        GetStaticObjectUserId(block, i);
    const int32_t portals = GetOcclusionPortalCount(block);
    for (int32_t i = 0; i < portals; ++i)
        GetOcclusionPortalUserId(block, i);
    if (PortalStateBits* bits = CreatePortalStateBits(block))
    {
        for (int32_t i = 0; i < portals; ++i)
            SetPortalStateBit(bits, uint32_t(i), (i & 1) != 0);
        for (int32_t i = 0; i < portals; ++i)
            FUZZ_CHECK(GetPortalStateBit(bits, uint32_t(i)) == ((i & 1) != 0));
        DestroyPortalStateBits(bits);
    }
    else
        FUZZ_CHECK(portals == 0);

    OcclusionVisibility* visibility = CreateOcclusionVisibility(block, nullptr, kMemTempJobAlloc);
    if (visibility != nullptr)
    {
        FUZZ_CHECK(visibility->objects->capacity == objects);
        DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc);
    }
    std::vector<uint8_t> queryBlock(kOcclusionQueryBlockSize + 16);
    OcclusionQuery* query = CreateOcclusionQuery(queryBlock.data(), block);
    FUZZ_CHECK(query->data == block);
    FUZZ_CHECK(query->arena.cursor <= query->arena.end);
    query->Bind(block);

    if (size >= 64)
    {
        OcclusionView view;
        std::memcpy(view.worldToClip, data + size - 64, 64);
        for (int32_t k = 0; k < 3; ++k)
            view.cameraPosition[k] = 0.5f * (occlusion::HeaderFloat(block, occlusion::kHeaderBoundsMin + 4 * k) +
                                             occlusion::HeaderFloat(block, occlusion::kHeaderBoundsMax + 4 * k));
        OcclusionVisibility* camera = CreateOcclusionVisibility(block, nullptr, kMemTempJobAlloc);
        PortalStateBits* states = CreatePortalStateBits(block);
        const int32_t clusters = int32_t(occlusion::HeaderWord(block, occlusion::kHeaderClusterCount));
        for (bool open : {true, false})
        {
            for (int32_t i = 0; states != nullptr && i < portals; ++i)
                SetPortalStateBit(states, uint32_t(i), open);
            query->SetPortalStateBits(states);
            for (uint32_t flags : {0u, 0x2u, 0x6u})
                for (int32_t jobs : {1, 6})
                    for (int32_t job = 0; job < jobs; ++job)
                    {
                        OcclusionView copy = view;
                        const int32_t result =
                            QueryOcclusionVisibility(*query, flags, *camera, copy, 0.0f, -1.0f, nullptr, job, jobs, 0);
                        FUZZ_CHECK(result == kOcclusionResultOk || result == kOcclusionResultOutOfMemory ||
                                   result == kOcclusionResultInvalidArgument || result == kOcclusionResultOutsideData ||
                                   result == kOcclusionResultNoCells);
                        FUZZ_CHECK(query->arena.cursor <= query->arena.end);
                        if (result != kOcclusionResultOk)
                            continue;
                        for (int32_t i = 0; i < GetIndexListSize(*camera->objects); ++i)
                            FUZZ_CHECK(camera->objects->entries[i] >= 0 && camera->objects->entries[i] < objects);
                        for (int32_t i = 0; i < GetIndexListSize(*camera->clusters); ++i)
                            FUZZ_CHECK(camera->clusters->entries[i] >= 0 && camera->clusters->entries[i] < clusters);
                        const OcclusionDepthRecord* record = camera->depthRecord;
                        FUZZ_CHECK(record->valid);
                        for (float depth : record->depthData)
                            FUZZ_CHECK(depth >= 0.0f && depth <= 1.0f);
                        // Boxes and spheres from the input's first bytes.
                        for (size_t at = 0; at + 24 <= std::min<size_t>(size, 240); at += 24)
                        {
                            float numbers[6];
                            std::memcpy(numbers, data + at, 24);
                            const AABB box(Vector3f(numbers[0], numbers[1], numbers[2]),
                                           Vector3f(std::fabs(numbers[3]), std::fabs(numbers[4]),
                                                    std::fabs(numbers[5])));
                            const float min[3] = {box.m_Center.x - box.m_Extent.x, box.m_Center.y - box.m_Extent.y,
                                                  box.m_Center.z - box.m_Extent.z};
                            const float max[3] = {box.m_Center.x + box.m_Extent.x, box.m_Center.y + box.m_Extent.y,
                                                  box.m_Center.z + box.m_Extent.z};
                            TestBoxAgainstDepthRecord(record, min, max);
                        }
                    }
        }
        query->SetPortalStateBits(nullptr);
        if (states != nullptr)
            DestroyPortalStateBits(states);
        DestroyOcclusionVisibility(camera, true, kMemTempJobAlloc);
    }
    FreeOcclusionData(block);
    return 0;
}

namespace
{
// Two objects with distance records and user ids, three portals, two
// clusters (one gated portal between them), light-direction data.
OcclusionSceneDescription SeedScene(OcclusionSceneDescription::LightForm form)
{
    OcclusionSceneDescription d;
    for (int32_t i = 0; i < 2; ++i)
    {
        OcclusionSceneDescription::StaticObject object;
        for (int k = 0; k < 3; ++k)
        {
            object.boxMin[k] = float(i) - 0.5f;
            object.boxMax[k] = float(i) + 0.5f;
            object.rangeMax[k] = 10.0f;
        }
        object.farthestSquared = 100.0f;
        object.userId = i;
        for (uint32_t cell = 0; cell < 1536; ++cell)
        {
            object.lightPasses.push_back((cell + uint32_t(i)) % 3 == 0 ? 1 : 0);
            object.lightLimits.push_back(cell % 4 == 0 ? 0x7F7F : uint16_t(0x4000 + cell % 5));
        }
        d.objects.push_back(object);
    }
    d.distanceRecords = true;
    d.portalUserIds = {2, 3, 4};
    d.lightForm = form;
    OcclusionSceneDescription::ClusterPortal open;
    open.target = 1;
    OcclusionSceneDescription::ClusterPortal gated;
    gated.gated = true;
    gated.gates = {1, -1};
    gated.geometry = {0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 1, 1, 0, -1, 1, 0, 0, -1};
    d.clusters = {{{open}}, {{gated}}};
    return d;
}
// The bytes with a camera's world-to-clip matrix after them: at the bounds'
// centre looking along +z (near 0.5, far 100).
std::vector<uint8_t> WithCamera(std::vector<uint8_t> bytes)
{
    const float n = 0.5f, f = 100.0f;
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), -n * f / (f - n), 0, 0, 1, 0};
    const uint8_t* matrix = reinterpret_cast<const uint8_t*>(camera);
    bytes.insert(bytes.end(), matrix, matrix + sizeof(camera));
    return bytes;
}
} // namespace

void SeedOcclusionData(const std::filesystem::path& folder)
{
    const struct
    {
        const char* name;
        OcclusionSceneDescription::LightForm form;
        uint32_t version;
        bool otherByteOrder;
        bool userIds;
    } seeds[] = {
        {"bits-native", OcclusionSceneDescription::kLightBits, 18, false, true},
        {"bits-swapped", OcclusionSceneDescription::kLightBits, 18, true, true},
        {"codes-native", OcclusionSceneDescription::kLightCodes, 18, false, true},
        {"codes-swapped-no-user-ids", OcclusionSceneDescription::kLightCodes, 18, true, false},
        {"version-17", OcclusionSceneDescription::kNoLight, 17, false, true},
        {"version-19", OcclusionSceneDescription::kNoLight, 19, true, true},
    };
    for (const auto& seed : seeds)
    {
        OcclusionSceneDescription d = SeedScene(seed.form);
        d.version = seed.version;
        d.otherByteOrder = seed.otherByteOrder;
        d.userIds = seed.userIds;
        FuzzSeed(folder, "occlusion_data", seed.name, WriteOcclusionData(d));
    }
    // A tile grid: 8 tiles of 4 cells sharing the objects, both byte orders.
    for (bool swapped : {false, true})
    {
        OcclusionSceneDescription d = SeedScene(OcclusionSceneDescription::kNoLight);
        d.tiles.depth = 3;
        d.tiles.cellDepth = 2;
        d.otherByteOrder = swapped;
        FuzzSeed(folder, "occlusion_data", swapped ? "tiles-swapped" : "tiles-native", WriteOcclusionData(d));
    }
    // Plane trees behind 31-bit leaf entries.
    {
        OcclusionSceneDescription d = SeedScene(OcclusionSceneDescription::kNoLight);
        d.tiles.depth = 2;
        d.tiles.cellDepth = 2;
        d.tiles.leafWidth = 31;
        d.tiles.planeSplit = true;
        FuzzSeed(folder, "occlusion_data", "tiles-planes-wide-leaves", WriteOcclusionData(d));
    }
    // The tile grid with a camera's matrix after it: the camera at the
    // bounds' centre looking along +z (near 0.5, far 100).
    {
        OcclusionSceneDescription d = SeedScene(OcclusionSceneDescription::kNoLight);
        d.tiles.depth = 4;
        d.tiles.cellDepth = 2;
        FuzzSeed(folder, "occlusion_data", "tiles-camera", WithCamera(WriteOcclusionData(d)));
    }
    // Rooms: cells joined by portals, a wall at z = 0 with a gated door,
    // the sky beyond z = 10, and the camera's matrix after the block.
    {
        OcclusionSceneDescription d = SeedScene(OcclusionSceneDescription::kLightCodes);
        d.tiles.depth = 3;
        d.tiles.cellDepth = 2;
        d.tiles.portals = true;
        d.tiles.outsideFaces = 1u << 5;
        d.tiles.wallAxis = 2;
        d.tiles.doorMin[0] = d.tiles.doorMin[1] = -10.0f;
        d.tiles.doorMax[0] = d.tiles.doorMax[1] = -5.0f;
        d.tiles.doorGate = 1;
        FuzzSeed(folder, "occlusion_data", "rooms-camera", WithCamera(WriteOcclusionData(d)));
    }
    for (const char* variant : {"v18", "v18-swapped", "v17"})
        FuzzSeed(folder, "occlusion_data", (std::string("game-") + variant).c_str(), WriteOcclusionGameData(variant));
}
FUZZ_SEEDS(SeedOcclusionData)
