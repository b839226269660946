// What the traversal's units make of writer data, for checks from outside:
//
//   occlusion-probe masks <portals>        each portal's coverage mask, 64
//                                          rows of 0/1, once per rasterizer
//                                          path
//   occlusion-probe ranks <depth>          every node's code and rank of a
//                                          writer tile grid of that depth
//   occlusion-probe start <depth> <x> <y> <z> [planes]
//                                          the start tiles and cells of a
//                                          camera at (x, y, z) looking along
//                                          +z in a writer tile grid (with
//                                          "planes", a plane tree a leaf)
//   occlusion-probe manifest <depth> [planes]
//                                          the writer's JSON manifest of
//                                          that grid
//
//   occlusion-probe rooms <data>           writes the rooms of a wall with a
//                                          gated door (portal-state bit 0)
//                                          to <data>, prints its manifest
//   occlusion-probe boxrooms <data>        the same for a 4 x 4 grid of rooms
//                                          with open and gated doors
//   occlusion-probe threerooms <data>      the same for rooms A, B, C in a
//                                          row (an open doorway A-B, a door
//                                          B-C gated by bit 0, its portal's
//                                          user id after the four objects)
//   occlusion-probe query <data> <cameras> each camera's query on one job,
//                                          the traversal, then with the
//                                          ray-cast pass: its result, object
//                                          and cluster ids, and the 64 x 64
//                                          depth as a plain PGM (depth x
//                                          65535, rounded up)
//
//   occlusion-probe camera <data folder> [workers]
//                                          loads the folder's level0 with the
//                                          occlusion module installed and two
//                                          job workers (or as many as given:
//                                          three or more make the camera's
//                                          query six jobs), culls its camera as
//                                          the engine does and prints the
//                                          culling matrix ("matrix" and 16
//                                          numbers, row after row), the
//                                          camera position, the static
//                                          visible list by node index
//                                          ("static ..."), and each mesh
//                                          renderer's visibility ("visible
//                                          <name> True|False")
//
// <cameras> is a text of numbers, 20 a camera: its position (3), its
// world-to-clip matrix row after row (16), and 1 for portal-state bit 0 set
// (an open door) or 0.
//
// <portals> is a text of numbers: the camera position (3), its world-to-clip
// matrix row after row (16), then six per portal (the box's minimum and
// maximum corner). The grids are the writer's regular ones over
// (-10..10)^3 with 4 cells a tile (OcclusionDataWriter.h).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "tests/Support/SerializedFileProbe.h"
#include "tools/scene-harness/SceneHarnessSupport.h"
#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/PortalFootprint.h"
#include "Runtime/Occlusion/PortalTraversal.h"
#include "Runtime/Occlusion/OcclusionQuery.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

namespace
{
std::vector<float> ReadNumbers(const char* path)
{
    std::ifstream in(path);
    std::vector<float> numbers;
    for (float value; in >> value;)
        numbers.push_back(value);
    return numbers;
}

int Masks(const char* path)
{
    const std::vector<float> numbers = ReadNumbers(path);
    if (numbers.size() < 19 || (numbers.size() - 19) % 6 != 0)
    {
        std::fprintf(stderr, "occlusion-probe: %s: expected 19 numbers and 6 a portal\n", path);
        return 1;
    }
    OcclusionView view;
    std::copy(numbers.begin(), numbers.begin() + 3, view.cameraPosition);
    std::copy(numbers.begin() + 3, numbers.begin() + 19, view.worldToClip);
    const OcclusionViewState state(view, 0.0f, 0, 1, 0);
    FaceSilhouetteTable table;
    BuildFaceSilhouetteTable(state, table);
    std::vector<uint32_t> full(128, 0xFFFFFFFFu);
    const CoverageMask source{0, 0, 8, 16, full.data()};
    const int32_t screen[4] = {0, 0, 64, 64};
    for (size_t at = 19, portal = 0; at < numbers.size(); at += 6, ++portal)
    {
        const float* min = &numbers[at];
        const float* max = &numbers[at + 3];
        const int32_t face = ChooseGatedPortalFace(min, max, view.cameraPosition);
        int32_t rect[4] = {0, 0, 0, 0};
        PortalQuad quad{};
        if (face >= 0)
            ProjectPortalBox(state, min, max, face, false, screen, rect, quad);
        const RasterPath paths[3] = {RasterPath::kFewBlocks, RasterPath::kBlockRows, RasterPath::kTiles};
        for (int32_t p = 0; p < 3; ++p)
        {
            std::vector<uint32_t> words(128, 0u);
            CoverageMask target{0, 0, 8, 16, words.data()};
            if (face >= 0)
                RasterizePortal(target, rect, quad, table.records[face], source, paths[p]);
            std::printf("portal %zu path %d face %d\n", portal, p, face);
            for (int32_t y = 0; y < 64; ++y)
            {
                char row[65];
                for (int32_t x = 0; x < 64; ++x)
                    row[x] =
                        (target.Word(x / 8, y / 4) >> (((x % 8) / 4) * 16 + (y % 4) * 4 + x % 4) & 1) != 0 ? '1' : '0';
                row[64] = '\0';
                std::printf("%s\n", row);
            }
        }
    }
    return 0;
}

std::vector<uint8_t> GridData(uint32_t depth, bool planes = false, std::string* manifest = nullptr)
{
    OcclusionSceneDescription d;
    for (int32_t i = 0; i < 8; ++i)
    {
        OcclusionSceneDescription::StaticObject object;
        object.boxMax[0] = object.boxMax[1] = object.boxMax[2] = 1.0f;
        object.userId = i;
        d.objects.push_back(object);
    }
    d.tiles.depth = depth;
    d.tiles.cellDepth = 2;
    d.tiles.planeSplit = planes;
    return WriteOcclusionData(d, manifest);
}

int Ranks(uint32_t depth)
{
    const std::vector<uint8_t> bytes = GridData(depth);
    OcclusionDataHeader* block = LoadOcclusionData(bytes.data(), int32_t(bytes.size()));
    if (block == nullptr)
        return 1;
    TreeDescription tree;
    tree.nodeCount = occlusion::HeaderWord(block, occlusion::kHeaderTileNodeCount) >> 5;
    tree.codes = occlusion::HeaderPart(block, occlusion::kHeaderTileCodes);
    for (uint32_t node = 0; node < tree.nodeCount; ++node)
        std::printf("node %u code %u rank %u\n", node, tree.Code(node), NodeRank(tree, node));
    FreeOcclusionData(block);
    return 0;
}

int Start(uint32_t depth, const float camera[3], bool planes)
{
    const std::vector<uint8_t> bytes = GridData(depth, planes);
    OcclusionDataHeader* block = LoadOcclusionData(bytes.data(), int32_t(bytes.size()));
    if (block == nullptr)
        return 1;
    std::vector<uint8_t> storage(kOcclusionQueryBlockSize + 16);
    OcclusionQuery* query = CreateOcclusionQuery(storage.data(), block);
    int status = 0;
    {
        OcclusionQueryScope scope(*query, 0);
        OcclusionView view;
        const float n = 0.5f, f = 100.0f;
        const float rows[16] = {1, 0,          0, -camera[0], 0,           1,
                                0, -camera[1], 0, 0,          f / (f - n), -camera[2] * f / (f - n) - n * f / (f - n),
                                0, 0,          1, -camera[2]};
        std::copy(rows, rows + 16, view.worldToClip);
        std::copy(camera, camera + 3, view.cameraPosition);
        const OcclusionViewState state(view, 0.0f, 0, 1, 0);
        auto* traversal = new (OcclusionArenaAlloc(scope.arena, sizeof(PortalTraversal)))
            PortalTraversal(scope, state, -1.0f, nullptr, 1024, 4096);
        const float none[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        const float empty[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        if (traversal->Start(false, true, none, empty, -1))
        {
            int32_t node = -1;
            for (uint32_t item; (item = traversal->NextTile(node)) != 0;)
            {
                for (uint16_t slot = traversal->items[item] & 0x3FFF; slot != 0; slot = traversal->slots[slot].next)
                    std::printf("tile %d cell %u\n", node, traversal->slots[slot].cell);
                traversal->items[item] = 0;
            }
        }
        else
            std::printf("result %d\n", scope.result);
        traversal->Release();
        traversal->~PortalTraversal();
    }
    FreeOcclusionData(block);
    return status;
}
// The rooms of a wall with a gated door, or with `grid` a 4 x 4 grid of
// tall rooms (5 x 5 x 20), two objects each, and doors: open ones 0-2, 2-3,
// 3-6, 9-11, 12-13, 13-15, gated by bit 0 ones 0-1, 2-8, 8-9, 6-12.
std::vector<uint8_t> RoomsData(int32_t kind, std::string& manifest)
{
    if (kind == 0)
        return occlusiontest::Rooms(2, 0, true, &manifest);
    if (kind == 2)
    {
        // Rooms A, B, C (and a fourth, walled off) in a row along x, one
        // object each: A-B an open doorway, B-C a door gated by bit 0. The
        // portal's user id follows the four static renderers.
        OcclusionSceneDescription::TileGrid row;
        row.depth = 1;
        row.cellDepth = 1;
        row.cellClusters = true;
        row.doors = {{0, 1, -1}, {1, 2, 0}};
        std::vector<uint8_t> bytes = WriteBoxRooms(row, 1, &manifest);
        const uint32_t ids = occlusiontest::WordAt(bytes, occlusion::kHeaderPortalUserIds);
        occlusiontest::SetWord(bytes, ids, occlusiontest::WordAt(bytes, occlusion::kHeaderStaticObjectCount));
        return bytes;
    }
    OcclusionSceneDescription::TileGrid rooms;
    rooms.depth = 2;
    rooms.cellDepth = 2;
    rooms.doors = {{0, 2, -1}, {2, 3, -1}, {3, 6, -1}, {9, 11, -1}, {12, 13, -1}, {13, 15, -1},
                   {0, 1, 0},  {2, 8, 0},  {8, 9, 0},  {6, 12, 0}};
    return WriteBoxRooms(rooms, 2, &manifest);
}

int WriteRooms(const char* path, int32_t kind)
{
    std::string manifest;
    const std::vector<uint8_t> bytes = RoomsData(kind, manifest);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "occlusion-probe: %s: cannot be written\n", path);
        return 1;
    }
    std::fputs(manifest.c_str(), stdout);
    return 0;
}

void PrintList(const char* name, const OcclusionIndexList& list)
{
    std::printf("%s", name);
    for (int32_t i = 0; i < GetIndexListSize(list); ++i)
        std::printf(" %d", list.entries[i]);
    std::printf("\n");
}

int Query(const char* dataPath, const char* camerasPath)
{
    std::ifstream in(dataPath, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<float> cameras = ReadNumbers(camerasPath);
    if (cameras.empty() || cameras.size() % 20 != 0)
    {
        std::fprintf(stderr, "occlusion-probe: %s: expected 20 numbers a camera\n", camerasPath);
        return 1;
    }
    OcclusionDataHeader* block = LoadOcclusionData(bytes.data(), int32_t(bytes.size()));
    if (block == nullptr)
    {
        std::fprintf(stderr, "occlusion-probe: %s: not usable occlusion data\n", dataPath);
        return 1;
    }
    std::vector<uint8_t> storage(kOcclusionQueryBlockSize + 16);
    OcclusionQuery* query = CreateOcclusionQuery(storage.data(), block);
    OcclusionVisibility* visibility = CreateOcclusionVisibility(block, nullptr, kMemTempJobAlloc);
    PortalStateBits* bits = CreatePortalStateBits(block);
    query->SetPortalStateBits(bits);
    for (size_t at = 0, camera = 0; at < cameras.size(); at += 20, ++camera)
    {
        OcclusionView view;
        std::copy(&cameras[at], &cameras[at + 3], view.cameraPosition);
        std::copy(&cameras[at + 3], &cameras[at + 19], view.worldToClip);
        if (bits != nullptr)
            SetPortalStateBit(bits, 0, cameras[at + 19] != 0.0f);
        for (const uint32_t flags : {0x2u, 0x6u})
        {
            const int32_t result = QueryOcclusionVisibility(*query, flags, *visibility, view, 0.0f, -1.0f, nullptr, 0, 1, 0);
            std::printf("camera %zu flags %u result %d\n", camera, flags, result);
            PrintList("objects", *visibility->objects);
            PrintList("clusters", *visibility->clusters);
            std::printf("P2\n64 64\n65535\n");
            const float* depth = visibility->depthRecord->depthData;
            for (int32_t y = 0; y < 64; ++y)
            {
                for (int32_t x = 0; x < 64; ++x)
                {
                    const float d = depth[(y >> 2) * 256 + (x >> 2) * 16 + (y & 3) * 4 + (x & 3)];
                    const double scaled = std::ceil(double(std::clamp(d, 0.0f, 1.0f)) * 65535.0);
                    std::printf(x == 0 ? "%d" : " %d", int32_t(scaled));
                }
                std::printf("\n");
            }
        }
    }
    DestroyPortalStateBits(bits);
    DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc);
    FreeOcclusionData(block);
    return 0;
}
void SquareScreen(int32_t& width, int32_t& height)
{
    width = 256;
    height = 256;
}

int CullCamera(const char* folder, int32_t workers)
{
    FillManagerTableTypes();
    StartSceneHarness(folder);
    InstallRenderingWiring();
    ShellScreenHooks screen;
    screen.getScreenSize = SquareScreen;
    SetShellScreenHooks(screen);
    CreateOcclusionCullingInterface();
    // Two workers: the camera's query runs as one job; three or more: six.
    CreateJobSystem("Culling Jobs", "Worker Thread", workers);
    int result = 0;
    Scene* level = GetSceneManager().LoadFirstScene(false);
    Camera* camera = nullptr;
    for (Camera* candidate : AllCameraObjects())
        camera = candidate;
    if (level == nullptr || level->GetLoadState() != kSceneLoaded || camera == nullptr)
    {
        std::fprintf(stderr, "occlusion-probe: %s has no loaded level0 with a camera\n", folder);
        result = 1;
    }
    else
    {
        camera->SetAspect(1.0f);
        // As the render manager before each camera: the static part of the
        // renderer scene bound to the occlusion data.
        RendererScene& scene = GetRendererScene();
        scene.ApplyPendingRemovals();
        if (scene.IsStaticMappingDirty())
            scene.RebuildStaticMapping();
        std::printf("data %d static nodes %d\n", GetRendererScene().GetOcclusionData() != nullptr ? 1 : 0,
                    GetRendererScene().GetStaticNodeCount());
        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(MeshRenderer::GetTypeStatic(), renderers, true);
        for (Object* renderer : renderers)
            static_cast<MeshRenderer*>(renderer)->UpdateTransformInfo(1);
        CullResults results;
        camera->Cull(results);
        results.SyncJobs();
        const CullingSceneParams& params = results.sceneParams;
        std::printf("matrix");
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                std::printf(" %.9g", params.cullingMatrix.Get(r, c));
        const Vector3f& position = params.camera.cameraPosition;
        std::printf("\nposition %.9g %.9g %.9g\nocclusion %d\nstatic", position.x, position.y, position.z,
                    results.output.occlusionActive ? 1 : 0);
        const CullingVisibleList& statics = results.output.visible[kCullingStaticNodes];
        std::vector<int32_t> seen(statics.indices, statics.indices + statics.count);
        std::sort(seen.begin(), seen.end());
        for (int32_t index : seen)
            std::printf(" %d", index);
        std::printf("\n");
        for (Object* object : renderers)
        {
            const auto* renderer = static_cast<MeshRenderer*>(object);
            const GameObject* owner = renderer->GetGameObjectPtr();
            std::printf("visible %s %s\n", owner != nullptr ? owner->GetName() : "", 
                        renderer->IsVisibleInScene() ? "True" : "False");
        }
    }
    ShutdownJobSystem();
    ReleaseOcclusionCullingInterface();
    SetShellScreenHooks(ShellScreenHooks());
    UninstallRenderingWiring();
    UninstallPlayerWiringEntry("playerloop");
    EndSceneHarness();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "camera") == 0)
    {
        if (!StartFileProbe())
            return 1;
        const int result = CullCamera(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 2);
        return CleanupObjectModel() != 0 ? 1 : result;
    }
    InitializeCore();
    if (argc == 3 && std::strcmp(argv[1], "masks") == 0)
        return Masks(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "ranks") == 0)
        return Ranks(uint32_t(std::atoi(argv[2])));
    const bool planes = argc >= 4 && std::strcmp(argv[argc - 1], "planes") == 0;
    if ((argc == 3 || (argc == 4 && planes)) && std::strcmp(argv[1], "manifest") == 0)
    {
        std::string manifest;
        GridData(uint32_t(std::atoi(argv[2])), planes, &manifest);
        std::fputs(manifest.c_str(), stdout);
        return 0;
    }
    if ((argc == 6 || (argc == 7 && planes)) && std::strcmp(argv[1], "start") == 0)
    {
        const float camera[3] = {float(std::atof(argv[3])), float(std::atof(argv[4])), float(std::atof(argv[5]))};
        return Start(uint32_t(std::atoi(argv[2])), camera, planes);
    }
    if (argc == 3 && std::strcmp(argv[1], "rooms") == 0)
        return WriteRooms(argv[2], 0);
    if (argc == 3 && std::strcmp(argv[1], "boxrooms") == 0)
        return WriteRooms(argv[2], 1);
    if (argc == 3 && std::strcmp(argv[1], "threerooms") == 0)
        return WriteRooms(argv[2], 2);
    if (argc == 4 && std::strcmp(argv[1], "query") == 0)
        return Query(argv[2], argv[3]);
    std::fprintf(stderr, "usage: occlusion-probe masks <portals> | ranks <depth> | start <depth> <x> <y> <z> [planes] | "
                 "manifest <depth> [planes] | rooms <data> | boxrooms <data> | threerooms <data> | query <data> <cameras> | camera <folder> [workers]\n");
    return 2;
}
