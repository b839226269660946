#pragma once

// The occlusion benchmarks' scene: the writer's box rooms on a regular grid
// (every room a cell, every two rooms sharing a face joined by an open
// doorway in the middle half of that face), loaded through the occlusion
// module, with a camera in the first room at the height of the doorways,
// looking along +x down a row of doorways (90 degrees, near 0.2, far 100).
// The camera's culling matrix maps world z to clip x, world y to clip y and
// the distance along x to w, so a pixel's ray runs along (1, y, x) of its
// clip coordinates.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

namespace occlusionbench
{
using Box = std::array<float, 6>;

// The numbers after each "key" of the manifest's list `list`, six a box, in
// order (the manifest's object boxes).
inline std::vector<Box> ManifestBoxes(const std::string& manifest, const char* list)
{
    std::vector<Box> boxes;
    size_t at = manifest.find(list);
    if (at == std::string::npos)
        return boxes;
    const char* p = manifest.c_str() + manifest.find('[', at) + 1;
    while (*p == '[' || *p == ' ' || *p == ',')
    {
        p = std::strchr(p, '[') + 1;
        Box box{};
        for (float& v : box)
        {
            char* end = nullptr;
            v = std::strtof(p, &end);
            p = end + 1;
        }
        boxes.push_back(box);
        while (*p == ' ')
            ++p;
        if (*p != ',')
            break;
        ++p;
    }
    return boxes;
}

// Every room's box from the manifest, by the cell's global index: the numbers
// after each cell's "global" and "box" keys.
inline std::vector<Box> RoomBoxes(const std::string& manifest)
{
    std::vector<Box> boxes;
    for (size_t at = manifest.find("\"global\""); at != std::string::npos; at = manifest.find("\"global\"", at + 1))
    {
        const uint32_t global = uint32_t(std::strtoul(manifest.c_str() + manifest.find(':', at) + 1, nullptr, 10));
        const char* p = manifest.c_str() + manifest.find('[', manifest.find("\"box\"", at)) + 1;
        Box box{};
        for (float& v : box)
        {
            char* end = nullptr;
            v = std::strtof(p, &end);
            p = end + 1;
        }
        if (boxes.size() <= global)
            boxes.resize(global + 1);
        boxes[global] = box;
    }
    return boxes;
}

// Whether a's high face on some axis is b's low face, with positive area.
inline bool ShareFace(const Box& a, const Box& b)
{
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(a[3 + axis] - b[axis]) > 1e-3f)
            continue;
        bool overlap = true;
        for (int32_t k = 0; k < 3; ++k)
            if (k != axis)
                overlap = overlap && std::min(a[3 + k], b[3 + k]) - std::max(a[k], b[k]) > 1e-3f;
        if (overlap)
            return true;
    }
    return false;
}

// The occlusion module, made once for every scene of the program (making it
// again would free the one the scenes hold) and released after them.
inline OcclusionModuleInterface* SharedOcclusionModule()
{
    static struct Holder
    {
        Holder() { CreateOcclusionCullingInterface(); }
        ~Holder() { ReleaseOcclusionCullingInterface(); }
    } holder;
    return GetOcclusionModuleInterface();
}

struct RoomScene
{
    // 2^depth tiles of 2^cellDepth rooms each, objectsPerRoom boxes a room.
    RoomScene(uint32_t depth, uint32_t cellDepth, uint32_t objectsPerRoom, bool clusters)
    {
        OcclusionSceneDescription::TileGrid grid;
        grid.depth = depth;
        grid.cellDepth = cellDepth;
        grid.cellClusters = clusters;
        std::string firstManifest;
        WriteBoxRooms(grid, objectsPerRoom, &firstManifest);
        rooms = RoomBoxes(firstManifest);
        for (uint32_t i = 0; i < rooms.size(); ++i)
            for (uint32_t j = i + 1; j < rooms.size(); ++j)
                if (ShareFace(rooms[i], rooms[j]) || ShareFace(rooms[j], rooms[i]))
                    grid.doors.push_back({i, j, -1});
        doors = int32_t(grid.doors.size());
        bytes = WriteBoxRooms(grid, objectsPerRoom, &manifest);
        objects = ManifestBoxes(manifest, "\"objectBoxes\"");
        module = SharedOcclusionModule();
        data = module->LoadOcclusionData(bytes.data(), int32_t(bytes.size()));
        bits = module->CreatePortalStateBits(data);

        const Box& first = rooms[0];
        roomWidth = first[3] - first[0];
        eye[0] = first[0] + 0.3f * roomWidth;
        eye[1] = 0.5f * (first[1] + first[4]);
        eye[2] = 0.5f * (first[2] + first[5]);
        const float n = 0.2f, f = 100.0f;
        const float rows[16] = {0, 0, 1, -eye[2], 0, 1, 0, -eye[1], f / (f - n), 0, 0,
                                -eye[0] * f / (f - n) - n * f / (f - n), 1, 0, 0, -eye[0]};
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                params.cullingMatrix.Get(r, c) = rows[r * 4 + c];
        params.camera.cameraPosition = Vector3f(eye[0], eye[1], eye[2]);
        ExtractProjectionPlanes(params.cullingMatrix, params.cullingPlanes);
        params.cullingPlaneCount = 6;
        params.occlusionData = data;
        params.sceneOcclusionHandle = bits;
        output.occlusionActive = output.useOcclusion = true;
        params.visibility = &output;
    }
    ~RoomScene()
    {
        module->DestroyPortalStateBits(bits);
        module->FreeOcclusionData(data);
    }
    RoomScene(const RoomScene&) = delete;
    RoomScene& operator=(const RoomScene&) = delete;

    std::vector<uint8_t> bytes;
    std::string manifest;
    std::vector<Box> rooms;
    std::vector<Box> objects;
    int32_t doors = 0;
    float roomWidth = 0.0f;
    float eye[3] = {};
    OcclusionModuleInterface* module = nullptr;
    OcclusionDataHeader* data = nullptr;
    PortalStateBits* bits = nullptr;
    CullingSceneParams params;
    CullingOutput output;
};
} // namespace occlusionbench
