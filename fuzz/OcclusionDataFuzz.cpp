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
// clusters of the data, a valid depth record holds finite depths in 0..1.
// The six jobs' results merge with each object and cluster once; boxes from
// the input's bytes test against the merged record, spheres with seeded
// flags are culled (only indices of the range, each once), and a seeded
// light is prepared over those boxes as receivers and its casters culled
// over every node group and job range (never more than a range holds, only
// indices of the group).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"

#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "Runtime/Occlusion/OcclusionQuery.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionShadowCulling.h"
#include "Runtime/Occlusion/OcclusionSphereCulling.h"
#include "Runtime/Occlusion/OcclusionValidation.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
void CheckVisibility(const OcclusionVisibility& v, int32_t objects, int32_t clusters)
{
    FUZZ_CHECK(v.objects->count >= 0);
    for (int32_t i = 0; i < GetIndexListSize(*v.objects); ++i)
        FUZZ_CHECK(v.objects->entries[i] >= 0 && v.objects->entries[i] < objects);
    for (int32_t i = 0; i < GetIndexListSize(*v.clusters); ++i)
        FUZZ_CHECK(v.clusters->entries[i] >= 0 && v.clusters->entries[i] < clusters);
    const OcclusionDepthRecord* record = v.depthRecord;
    if (record->valid)
        for (float depth : record->depthData)
            FUZZ_CHECK(depth >= 0.0f && depth <= 1.0f);
}

void CheckOnce(const OcclusionIndexList& list, int32_t count)
{
    std::vector<uint8_t> seen(size_t(count) + 1, 0);
    for (int32_t i = 0; i < GetIndexListSize(list); ++i)
    {
        FUZZ_CHECK(seen[size_t(list.entries[i])] == 0);
        seen[size_t(list.entries[i])] = 1;
    }
}

// The input's first 240 bytes as six-float records: boxes against the
// depth record; spheres (centre, |radius|, a flag from the sixth float's
// low byte) culled by the record and the clusters; and the light of the
// last record prepared over the boxes as receivers, its casters culled
// over every node group.
void CullSeeded(const uint8_t* data, size_t size, OcclusionDataHeader* block, PortalStateBits* states,
                CullingOutput& output, OcclusionVisibility* camera, const OcclusionDepthRecord* record)
{
    std::vector<AABB> boxes;
    std::vector<Vector4f> spheres;
    std::vector<uint8_t> flags;
    std::vector<Vector3f> receivers;
    float light[3] = {0.3f, -1.0f, 0.2f};
    for (size_t at = 0; at + 24 <= std::min<size_t>(size, 240); at += 24)
    {
        float numbers[6];
        std::memcpy(numbers, data + at, 24);
        const AABB box(Vector3f(numbers[0], numbers[1], numbers[2]),
                       Vector3f(std::fabs(numbers[3]), std::fabs(numbers[4]), std::fabs(numbers[5])));
        const float min[3] = {box.m_Center.x - box.m_Extent.x, box.m_Center.y - box.m_Extent.y,
                              box.m_Center.z - box.m_Extent.z};
        const float max[3] = {box.m_Center.x + box.m_Extent.x, box.m_Center.y + box.m_Extent.y,
                              box.m_Center.z + box.m_Extent.z};
        TestBoxAgainstDepthRecord(record, min, max);
        boxes.push_back(box);
        spheres.emplace_back(numbers[0], numbers[1], numbers[2], std::fabs(numbers[3]));
        flags.push_back(data[at + 20] & 1);
        receivers.emplace_back(min[0], min[1], min[2]);
        receivers.emplace_back(max[0], max[1], max[2]);
        std::copy(numbers + 3, numbers + 6, light);
    }
    CullingSceneParams params;
    params.occlusionData = block;
    params.sceneOcclusionHandle = states;
    params.visibility = &output;
    const int32_t count = int32_t(spheres.size());
    std::vector<int32_t> entries(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
        entries[size_t(i)] = i;
    OcclusionSphereCullingJob lights;
    lights.params = &params;
    lights.spheres = spheres.data();
    lights.sphereCount = count;
    lights.flags = flags.data();
    lights.entries = entries.data();
    OcclusionIndexRange range{0, count, 1};
    CullSpheresWithOcclusion(lights, range);
    FUZZ_CHECK(range.count >= 0 && range.count <= count);
    std::vector<uint8_t> seen(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < range.count; ++i)
    {
        FUZZ_CHECK(entries[size_t(i)] >= 0 && entries[size_t(i)] < count);
        FUZZ_CHECK(seen[size_t(entries[size_t(i)])] == 0);
        seen[size_t(entries[size_t(i)])] = 1;
    }

    ShadowCullingWorkspace* workspace = CreateShadowCullingWorkspace();
    if (workspace == nullptr)
        return;
    PrepareShadowCasterCulling(*workspace, camera, params, light, receivers.empty() ? nullptr : &receivers[0].x,
                               int32_t(receivers.size() / 2));
    const int32_t objects = GetStaticObjectCount(block);
    for (int32_t group = 0; group < kCullingNodeSetCount; ++group)
    {
        const int32_t nodes = group == 0 ? objects : count;
        params.nodeSets[group].bounds = boxes.data();
        params.nodeSets[group].count = group == 0 ? 0 : count;
        std::vector<int32_t> indices(size_t(nodes) + 1, -1);
        CullingVisibleList list{indices.data(), 0, nodes};
        OcclusionShadowCasterJob job;
        job.params = &params;
        job.workspace = workspace;
        job.nodeGroup = group;
        job.entries = &list;
        for (int32_t ranges : {1, 3})
            for (int32_t k = 0; k < ranges; ++k)
            {
                const SplitRangeResult part = SplitRange(1, ranges, k, nodes);
                const int32_t kept = CullShadowCasters(job, OcclusionIndexRange{part.first, part.count, ranges}, k);
                FUZZ_CHECK(kept >= 0 && kept <= part.count);
                for (int32_t i = 0; i < kept; ++i)
                    FUZZ_CHECK(indices[size_t(part.first + i)] >= 0 && indices[size_t(part.first + i)] < nodes);
                FUZZ_CHECK(indices[size_t(nodes)] == -1);
            }
    }
    DestroyShadowCullingWorkspace(workspace);
}
} // namespace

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
        OcclusionVisibility* extra[6] = {nullptr};
        for (int32_t j = 1; j < 6; ++j)
            extra[j] = CreateOcclusionVisibility(block, nullptr, kMemTempJobAlloc);
        PortalStateBits* states = CreatePortalStateBits(block);
        const int32_t clusters = int32_t(occlusion::HeaderWord(block, occlusion::kHeaderClusterCount));
        for (bool open : {true, false})
        {
            for (int32_t i = 0; states != nullptr && i < portals; ++i)
                SetPortalStateBit(states, uint32_t(i), open);
            query->SetPortalStateBits(states);
            for (uint32_t flags : {0u, 0x2u, 0x6u})
                for (int32_t jobs : {1, 6})
                {
                    bool answered = true;
                    for (int32_t job = 0; job < jobs; ++job)
                    {
                        OcclusionVisibility* target = job == 0 ? camera : extra[job];
                        OcclusionView copy = view;
                        const int32_t result =
                            QueryOcclusionVisibility(*query, flags, *target, copy, 0.0f, -1.0f, nullptr, job, jobs, 0);
                        FUZZ_CHECK(result == kOcclusionResultOk || result == kOcclusionResultOutOfMemory ||
                                   result == kOcclusionResultInvalidArgument || result == kOcclusionResultOutsideData ||
                                   result == kOcclusionResultNoCells);
                        FUZZ_CHECK(query->arena.cursor <= query->arena.end);
                        if (result != kOcclusionResultOk)
                        {
                            answered = false;
                            continue;
                        }
                        CheckVisibility(*target, objects, clusters);
                        FUZZ_CHECK(target->depthRecord->valid);
                    }
                    if (!answered)
                        continue;
                    // The jobs merged into the main object: each object and
                    // cluster once, depths still in 0..1.
                    CullingOutput output;
                    output.occlusionActive = true;
                    output.occlusionVisibility = camera;
                    output.visible[0] = {camera->objects->entries, 0, camera->objects->capacity};
                    OcclusionVisibility* parts[6] = {camera, extra[1], extra[2], extra[3], extra[4], extra[5]};
                    MergeOcclusionVisibility(output, block, parts, jobs);
                    FUZZ_CHECK(output.visible[0].count <= output.visible[0].capacity);
                    CheckVisibility(*camera, objects, clusters);
                    CheckOnce(*camera->objects, objects);
                    CheckOnce(*camera->clusters, clusters);
                    const OcclusionDepthRecord* record = camera->depthRecord;
                    // Boxes, spheres with seeded flags, and a seeded light.
                    CullSeeded(data, size, block, states, output, camera, record);
                }
        }
        query->SetPortalStateBits(nullptr);
        if (states != nullptr)
            DestroyPortalStateBits(states);
        DestroyOcclusionVisibility(camera, true, kMemTempJobAlloc);
        for (int32_t j = 1; j < 6; ++j)
            DestroyOcclusionVisibility(extra[j], true, kMemTempJobAlloc);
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
    // Rooms in a row with clusters: an open doorway and a gated door, the
    // camera in the first room.
    {
        OcclusionSceneDescription::TileGrid grid;
        grid.depth = 2;
        grid.cellDepth = 2;
        grid.cellClusters = true;
        grid.doors = {{0, 2, -1}, {2, 8, 0}, {8, 10, 1}};
        std::vector<uint8_t> bytes = WriteBoxRooms(grid, 2);
        const float n = 0.5f, f = 100.0f, x = -7.5f, y = -7.5f, z = -9.5f;
        const float camera[16] = {1, 0, 0, -x, 0, 1, 0, -y, 0, 0, f / (f - n), -z * f / (f - n) - n * f / (f - n),
                                  0, 0, 1, -z};
        const uint8_t* matrix = reinterpret_cast<const uint8_t*>(camera);
        bytes.insert(bytes.end(), matrix, matrix + sizeof(camera));
        FuzzSeed(folder, "occlusion_data", "box-rooms-clusters-camera", bytes);
    }
    for (const char* variant : {"v18", "v18-swapped", "v17"})
        FuzzSeed(folder, "occlusion_data", (std::string("game-") + variant).c_str(), WriteOcclusionGameData(variant));
}
FUZZ_SEEDS(SeedOcclusionData)
