// terrain-lod-probe: a 129 x 129 terrain of two sine ridges, size (128, 30,
// 128), seen from a fixed camera at two pixel errors; prints
//   terrain <side> <sx> <sy> <sz>
//   camera <x> <y> <z> <fov> <near> <pixel height>
//   heights <raw sample>...            every sample, x major
//   frame <pixel error> <drawn patches> <indices drawn>
// for the quad tree's selection with its levels evened out (one tree, no
// neighbours) and the index count of every drawn patch's edge mask.
// terrain_lod_check.py computes the same from the heights alone.

#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainQuadTree.h"

int main()
{
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    TerrainData* data = static_cast<TerrainData*>(
        Object::Produce(&TerrainData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(129);
    heightmap.SetSize(Vector3f(128, 30, 128));
    const int32_t n = heightmap.GetWidth();
    std::vector<float> heights(size_t(n) * size_t(n));
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            heights[size_t(y) * n + x] = 0.5f + 0.25f * std::sin(x * 0.2f) + 0.2f * std::sin(y * 0.13f);
    heightmap.SetHeights(0, 0, n, n, heights.data(), false);
    const Vector3f& scale = heightmap.GetScale();
    std::printf("terrain %d %.9g %.9g %.9g\n", n, scale.x, scale.y, scale.z);
    const Vector3f camera(12.0f, 22.0f, 9.0f);
    const float fov = 60.0f, nearPlane = 0.3f, pixelHeight = 480.0f;
    std::printf("camera %.9g %.9g %.9g %.9g %.9g %.9g\n", camera.x, camera.y, camera.z, fov, nearPlane, pixelHeight);
    std::printf("heights");
    for (int16_t sample : heightmap.GetSamples())
        std::printf(" %d", int32_t(sample));
    std::printf("\n");
    for (const float pixelError : {5.0f, 50.0f})
    {
        TerrainQuadTree tree(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
        tree.PrepareLOD(camera, fov, nearPlane, pixelHeight, 0, pixelError, 1e9f);
        tree.EnforceNeighbourLevels(tree.GetRoot());
        int32_t drawn = 0;
        int64_t indices = 0;
        for (QuadTreeNode& node : tree.GetNodes())
        {
            if (node.state != kNodeDrawn)
                continue;
            ++drawn;
            dynamic_array<int32_t> list(kMemTempAlloc);
            BuildPatchIndices(tree.ComputeEdgeMask(node), list);
            indices += int64_t(list.size());
        }
        std::printf("frame %g %d %lld\n", pixelError, drawn, static_cast<long long>(indices));
    }
    DestroyAndFreeObject(data);
    CleanupObjectModel();
    return 0;
}
