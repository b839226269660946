// The light probe sampling of a file laid out from outside.
//
//   light-probe-probe wrap <object bytes> <file>
//       wraps the bytes, as given, as object 1 of class LightProbes (258) in
//       a serialized file without type trees;
//   light-probe-probe sample <file> <points>
//       loads object 1 of the file through the player's reader and, for each
//       "x y z" line of <points> (each query hinted with the cell the one
//       before ended in), prints "<cell> <27 coefficients>" of the
//       interpolated probe (ambient probe zero).
//
// Checked by light_probe_check.py.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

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

bool Sample(const char* filePath, const char* pointsPath)
{
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    if (file->OpenForRead(filePath, nullptr, 7168, 2, 0) != kSerializedFileOpened)
    {
        std::fprintf(stderr, "error: %s: not readable\n", filePath);
        file->Release();
        return false;
    }
    LightProbes* probes = ProduceProbeObject<LightProbes>();
    bool converted = false;
    const TypeTree* stored = nullptr;
    ReadSerializedObject(*file, 1, false, false, &stored, &converted, *probes);
    file->Release();
    std::printf("probes %d cells %d\n", probes->GetProbeCount(), probes->GetTetrahedronCount());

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
    else
        std::fprintf(stderr, "usage: light-probe-probe wrap <bytes> <file> | sample <file> <points>\n");
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
