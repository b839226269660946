// terrain-data-probe <serialized file> <output folder>: loads every object of
// a data folder's asset file through the player's store, as the player does
// (the loading-thread step, the consistency step and the awakening
// included), and prints, for the first TerrainData:
//   log <text>                         every message logged while it loads
//   terrain <width> <levels> <sx> <sy> <sz>
//   height <u> <v> <height>            interpolated heights at a fixed grid
//   normal <u> <v> <x> <y> <z>         interpolated normals there
//   patch <x> <y> <level> <error> <min> <max>   every patch, finest first
//   tree <x> <y> <z> <width> <height> <rotation> <index>   validated trees
//   layers <x> <y> <w> <h> <count> <layer>...  supported detail layers
// and writes its base map and companion as basemap.png and companion.png
// into the output folder. terrain_data_check.py computes each of them from
// its own description.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
bool PrintLog(LogType, const char* format, va_list args)
{
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, args);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::printf("log %s\n", line.c_str());
    return true;
}

bool WritePng(Texture2D* texture, const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    if (texture == nullptr || !texture->EncodeTo(bytes, 0, 0))
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void Print(TerrainData& terrain)
{
    const Heightmap& heightmap = terrain.GetHeightmap();
    const Vector3f scale = heightmap.GetScale();
    std::printf("terrain %d %d %.9g %.9g %.9g\n", heightmap.GetWidth(), heightmap.GetLevels(), scale.x, scale.y,
                scale.z);
    const float steps[] = {0.0f, 0.1f, 0.23f, 0.5f, 0.61f, 0.777f, 0.9f, 1.0f};
    for (float u : steps)
        for (float v : steps)
        {
            std::printf("height %.9g %.9g %.9g\n", u, v, heightmap.GetInterpolatedHeight(u, v));
            const Vector3f n = heightmap.GetInterpolatedNormal(u, v);
            std::printf("normal %.9g %.9g %.9g %.9g %.9g\n", u, v, n.x, n.y, n.z);
        }
    const dynamic_array<float>& minMax = heightmap.GetMinMaxPatchHeights();
    for (int32_t level = 0; level <= heightmap.GetLevels(); ++level)
    {
        const int32_t side = 1 << (heightmap.GetLevels() - level);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
            {
                const uint32_t index = uint32_t(heightmap.GetPatchIndex(x, y, level));
                std::printf("patch %d %d %d %.9g %.9g %.9g\n", x, y, level, heightmap.GetPatchError(x, y, level),
                            minMax[2 * index], minMax[2 * index + 1]);
            }
    }
    for (const TreeInstance& tree : terrain.GetTreeDatabase().GetInstances())
        std::printf("tree %.9g %.9g %.9g %.9g %.9g %.9g %d\n", tree.position.x, tree.position.y, tree.position.z,
                    tree.widthScale, tree.heightScale, tree.rotation, tree.index);
    const DetailDatabase& details = terrain.GetDetailDatabase();
    const int32_t rectangles[][4] = {{0, 0, 8, 8}, {0, 0, 9, 1}, {8, 8, 8, 8}, {0, 0, 32, 32}, {20, 3, 1, 1}};
    for (const int32_t* r : rectangles)
    {
        int32_t layers[256];
        const int32_t count = details.GetSupportedLayers(r[0], r[1], r[2], r[3], layers);
        std::printf("layers %d %d %d %d %d", r[0], r[1], r[2], r[3], count);
        for (int32_t i = 0; i < count; ++i)
            std::printf(" %d", layers[i]);
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: terrain-data-probe <serialized file> <output folder>\n");
        return 2;
    }
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    if (!InitializeObjectModel())
        return 1;
    AddLogListener(&PrintLog);
    PlayerPersistentObjectStore* store = CreatePlayerPersistentObjectStore();
    if (store->LoadFileCompletely(argv[1]) != 0)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<Object*> found;
    Object::FindObjectsOfType(TerrainData::GetTypeStatic(), found);
    if (found.empty())
    {
        std::fprintf(stderr, "no TerrainData in %s\n", argv[1]);
        return 1;
    }
    TerrainData& terrain = *static_cast<TerrainData*>(found[0]);
    Print(terrain);
    const std::filesystem::path folder(argv[2]);
    std::filesystem::create_directories(folder);
    const SplatDatabase& splats = terrain.GetSplatDatabase();
    if (!WritePng(splats.GetBaseMap(), folder / "basemap.png") ||
        !WritePng(splats.GetMetallicBaseMap(), folder / "companion.png"))
    {
        std::fprintf(stderr, "the base textures could not be written\n");
        return 1;
    }
    return 0;
}
