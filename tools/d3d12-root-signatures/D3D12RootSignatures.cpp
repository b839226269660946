// The Direct3D 12 back end's root signatures read back by an independent
// reader: asks the back end's root-signature cache for random keys on a
// device of the kit (vkd3d on whatever Vulkan driver the machine has),
// catches the blob each miss serializes, reads it back with vkd3d's own
// deserializer and prints what it holds:
//   key <32 hex digits>
//   tables <resource table of each stage> <sampler table of each stage> <unordered-access table>
//   signature flags <flags> static samplers <count> parameters <count>
//   parameter <type> <visibility> ranges <count>
//   range <type> <descriptors> <base register> <space> <offset>
// then asks for every key again ("again <keys> <serializations>": a hit
// serializes nothing). Counts 0-16 in every byte of a stage, the
// unordered-access count 0-16 and the dispatch bit at random.
//   d3d12-root-signatures <keys> <seed>
// Exits 2 when the machine has no Direct3D 12, 1 on any other failure.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineCaches.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"

namespace
{
using namespace d3d12backend;

// The blob the last serialization made, and how many there were.
std::vector<uint8_t> g_Serialized;
int g_Serializations = 0;

d3d12::HResult SerializeAndKeep(const d3d12::RootSignatureDesc* desc, uint32_t version, d3d12::Blob** blob,
                                d3d12::Blob** error)
{
    const d3d12::HResult result = d3d12kit::SerializeRootSignatureExport(desc, version, blob, error);
    ++g_Serializations;
    g_Serialized.clear();
    if (d3d12::Succeeded(result) && *blob != nullptr)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>((*blob)->GetBufferPointer());
        g_Serialized.assign(bytes, bytes + (*blob)->GetBufferSize());
    }
    return result;
}

bool Describe(const RootSignatureKey& key, const RootSignatureRecord& record)
{
    std::printf("key ");
    for (uint8_t byte : key.bytes)
        std::printf("%02x", byte);
    std::printf("\ntables");
    for (uint8_t index : record.resourceTable)
        std::printf(" %u", index);
    for (uint8_t index : record.samplerTable)
        std::printf(" %u", index);
    std::printf(" %u\n", record.unorderedAccessTable);
    if (record.signature == nullptr || g_Serialized.empty())
    {
        std::fprintf(stderr, "d3d12-root-signatures: no root signature was made\n");
        return false;
    }
    d3d12kit::DeserializedRootSignature read;
    const d3d12::HResult result = d3d12kit::DeserializeRootSignature(g_Serialized.data(), g_Serialized.size(), read);
    if (!d3d12::Succeeded(result))
    {
        std::fprintf(stderr, "d3d12-root-signatures: the blob does not read back (0x%08x)\n",
                     static_cast<unsigned>(result));
        return false;
    }
    std::printf("signature flags %u static samplers %u parameters %zu\n", read.flags, read.staticSamplerCount,
                read.parameters.size());
    for (const d3d12kit::DeserializedRootParameter& parameter : read.parameters)
    {
        std::printf("parameter %u %u ranges %zu\n", parameter.parameterType, parameter.shaderVisibility,
                    parameter.ranges.size());
        for (const d3d12::DescriptorRange& range : parameter.ranges)
            std::printf("range %u %u %u %u %u\n", range.rangeType, range.numDescriptors, range.baseShaderRegister,
                        range.registerSpace, range.offsetInDescriptorsFromTableStart);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: d3d12-root-signatures <keys> <seed>\n");
        return 1;
    }
    const int keys = std::atoi(argv[1]);
    std::mt19937 random(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    if (!d3d12kit::RegisterD3D12KitModules())
    {
        std::printf("d3d12: no D3D12 installed.\n");
        return 2;
    }
    void* made = nullptr;
    if (d3d12kit::CreateDeviceExport(nullptr, d3d12::kFeatureLevel11_0, d3d12::kIidDevice, &made) != d3d12::kOk ||
        made == nullptr)
    {
        std::fprintf(stderr, "d3d12-root-signatures: no device\n");
        d3d12kit::UnregisterD3D12KitModules();
        return 1;
    }
    d3d12::Device* device = static_cast<d3d12::Device*>(made);
    bool ok = true;
    {
        RootSignatureCache cache;
        std::vector<RootSignatureKey> asked;
        std::uniform_int_distribution<int> count(0, 16);
        for (int i = 0; i < keys && ok; ++i)
        {
            RootSignatureKey key = {};
            for (int b = 0; b < 15; ++b)
                key.bytes[b] = static_cast<uint8_t>(count(random));
            key.bytes[15] = static_cast<uint8_t>(count(random) | ((random() & 1) << 7));
            g_Serialized.clear();
            const int before = g_Serializations;
            RootSignatureRecord* record = cache.Get(key, device, &SerializeAndKeep);
            // A key drawn twice is a hit: nothing serialized, nothing new.
            if (g_Serializations == before)
                continue;
            asked.push_back(key);
            ok = record != nullptr && Describe(key, *record);
        }
        const int before = g_Serializations;
        for (const RootSignatureKey& key : asked)
            ok = cache.Get(key, device, &SerializeAndKeep) != nullptr && ok;
        std::printf("again %zu %d\n", asked.size(), g_Serializations - before);
    }
    device->Release();
    d3d12kit::UnregisterD3D12KitModules();
    return ok ? 0 : 1;
}
