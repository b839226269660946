// The light probe sampling of a file laid out from outside.
//
//   light-probe-probe wrap <object bytes> <file>
//       wraps the bytes, as given, as object 1 of class LightProbes (258) in
//       a serialized file without type trees;
//   light-probe-probe sample <file> <points>
//       loads object 1 of the file through the player's reader and, for each
//       "x y z" line of <points> (each query hinted with the cell the one
//       before ended in), prints "<cell> <27 coefficients>" of the
//       interpolated probe (ambient probe zero);
//   light-probe-probe volume <file> <cx> <cy> <cz> <ex> <ey> <ez> <mode>
//       fills a 2 x 2 x 2 proxy volume over the box (centre, extent, in
//       world space; probe position mode <mode>) from the file's probes on
//       worker jobs and prints each of its 32 texels as "<index> x y z w".
//
// Checked by light_probe_check.py.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/LightProbes.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
bool Wrap(const char* bytesPath, const char* outPath)
{
    std::ifstream in(bytesPath, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "error: %s: not readable\n", bytesPath);
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SerializedFileWriter writer;
    writer.typeTrees = false;
    writer.AddRawObject(1, 258, bytes);
    return writer.WriteToFile(outPath);
}

// Object 1 of the file, read through the player's reader; null when the
// file does not open.
LightProbes* LoadProbes(const char* filePath)
{
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    if (file->OpenForRead(filePath, nullptr, 7168, 2, 0) != kSerializedFileOpened)
    {
        std::fprintf(stderr, "error: %s: not readable\n", filePath);
        file->Release();
        return nullptr;
    }
    LightProbes* probes = ProduceProbeObject<LightProbes>();
    bool converted = false;
    const TypeTree* stored = nullptr;
    ReadSerializedObject(*file, 1, false, false, &stored, &converted, *probes);
    file->Release();
    std::printf("probes %d cells %d\n", probes->GetProbeCount(), probes->GetTetrahedronCount());
    return probes;
}

bool FillVolume(const char* filePath, char** box)
{
    LightProbes* probes = LoadProbes(filePath);
    if (probes == nullptr)
        return false;
    LightProbeSampler sampler;
    sampler.Init(probes, SphericalHarmonicsL2(), 1.0f);
    ProxyVolumeGrid grid;
    grid.resolution[0] = grid.resolution[1] = grid.resolution[2] = 2;
    const AABB bounds(
        Vector3f(std::strtof(box[0], nullptr), std::strtof(box[1], nullptr), std::strtof(box[2], nullptr)),
        Vector3f(std::strtof(box[3], nullptr), std::strtof(box[4], nullptr), std::strtof(box[5], nullptr)));
    grid.box = ProxyVolumeSamplingBox(bounds, grid.resolution, int32_t(std::strtol(box[6], nullptr, 10)));
    std::vector<float> pixels(4 * 8 * 4, -1.0f);
    CreateJobSystem("Job", "Worker Thread", 3);
    FillProxyVolumeGrid(sampler, grid, -1, pixels.data(), true);
    ShutdownJobSystem();
    for (size_t texel = 0; texel < 32; ++texel)
        std::printf("%zu %.9g %.9g %.9g %.9g\n", texel, double(pixels[4 * texel]), double(pixels[4 * texel + 1]),
                    double(pixels[4 * texel + 2]), double(pixels[4 * texel + 3]));
    DestroyAndFreeObject(probes);
    return true;
}

bool Sample(const char* filePath, const char* pointsPath)
{
    LightProbes* probes = LoadProbes(filePath);
    if (probes == nullptr)
        return false;

    LightProbeSampler sampler;
    sampler.Init(probes, SphericalHarmonicsL2(), 1.0f);
    std::ifstream points(pointsPath);
    float x = 0, y = 0, z = 0;
    int32_t hint = -1;
    while (points >> x >> y >> z)
    {
        LightProbeInterpolation result;
        InterpolateLightProbe(sampler, Vector3f(x, y, z), hint, result);
        hint = result.tetrahedronIndex;
        SphericalHarmonicsL2 sh;
        sampler.GetInterpolatedSH(result, sh);
        std::printf("%d", result.tetrahedronIndex);
        for (float v : sh.sh)
            std::printf(" %.9g", double(v));
        std::printf("\n");
    }
    DestroyAndFreeObject(probes);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartFileProbe())
        return 1;
    bool ok = false;
    if (argc == 4 && std::strcmp(argv[1], "wrap") == 0)
        ok = Wrap(argv[2], argv[3]);
    else if (argc == 4 && std::strcmp(argv[1], "sample") == 0)
        ok = Sample(argv[2], argv[3]);
    else if (argc == 10 && std::strcmp(argv[1], "volume") == 0)
        ok = FillVolume(argv[2], argv + 3);
    else
        std::fprintf(
            stderr,
            "usage: light-probe-probe wrap <bytes> <file> | sample <file> <points> | volume <file> <box> <mode>\n");
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
