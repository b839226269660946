// Compute shaders read from bytes (reader choice and round trip:
// ShaderAssetRoundTrip.h) and awoken on a null device that makes a program
// of every non-empty blob. Whatever the data: every value of every constant
// buffer takes an oversized write inside the staging block, every resource
// name binds, every kernel dispatches or is refused, and the shader written
// back reads again to the same writing.

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "fuzz/SeedSupport.h"
#include "fuzz/ShaderAssetRoundTrip.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_ShaderTree = nullptr;

class ProgramDevice : public NullGfxDevice
{
public:
    intptr_t CreateComputeProgram(const uint8_t*, size_t size) override { return size > 0 ? 1 : 0; }
    void DestroyComputeProgram(intptr_t& program) override { program = 0; }
};

void Setup()
{
    Initialize();
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    GfxDevice* device = ORVEX_NEW(ProgramDevice, kMemGfxDevice);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    GetGraphicsCaps().supportsComputeShaders = true;
    s_ShaderTree = MakeClassTypeTree<ComputeShader>();
}

void Use(ComputeShader& shader)
{
    shader.AwakeAfterLoad(0);
    const std::vector<uint8_t> value(1024, 0xAB);
    FUZZ_CHECK(shader.GetStagingSize() <= 16u * 65536u);
    for (const ComputeShaderVariant& variant : shader.GetVariants())
        for (const ComputeShaderCB& cb : variant.constantBuffers)
            for (const ComputeShaderParam& param : cb.params)
                shader.SetValueParam(param.name, int32_t(value.size()), value.data());
    const ComputeShaderVariant& current = shader.FindVariant(ComputeShader::kCurrentRenderer, 0);
    FUZZ_CHECK(int32_t(current.kernels.size()) == shader.GetKernelCount());
    for (int32_t k = 0; k < shader.GetKernelCount(); ++k)
    {
        const ComputeShaderKernel& kernel = current.kernels[k];
        for (const auto* list : {&kernel.textures, &kernel.inBuffers, &kernel.outBuffers})
            for (const ComputeShaderResource& resource : *list)
            {
                shader.SetTextureParam(k, resource.name, 5, 2);
                shader.SetBufferParam(k, resource.name, 7);
            }
        shader.Dispatch(k, 1, 1, 1);
        uint32_t x, y, z;
        FUZZ_CHECK(shader.GetKernelThreadGroupSizes(k, x, y, z));
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadUseAndRoundTrip<ComputeShader>(data, size, *s_ShaderTree, [](ComputeShader& object) { Use(object); });
    return 0;
}

namespace
{
// compute_shader: mode byte (bit 0 converting reader, bit 1 swapped), then
// a stored compute shader with a variant for the null device (two constant
// buffers, a kernel using both with a texture, a writable entry and a
// buffer, a second kernel without code) and one for Direct3D 11, for each
// reader; and a copy whose first parameter sits past its buffer.
std::vector<uint8_t> WrittenComputeShader(int32_t firstOffset)
{
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    fuzzobjects::TypedObjectHolder<ComputeShader> holder;
    ComputeShader& shader = *holder.object;
    shader.SetName("SeedCompute");
    for (int32_t renderer : {int32_t(kGfxRendererNull), int32_t(kGfxRendererD3D11)})
    {
        ComputeShaderVariant& variant = shader.GetVariants().emplace_back();
        variant.targetRenderer = renderer;
        const std::pair<const char*, int32_t> buffers[] = {{"Globals", 64}, {"PerPass", 32}};
        for (auto [name, size] : buffers)
        {
            ComputeShaderCB& cb = variant.constantBuffers.emplace_back();
            cb.name = GetPropertyNameId(name);
            cb.byteSize = size;
            ComputeShaderParam& matrix = cb.params.emplace_back();
            matrix.name = GetPropertyNameId(size == 64 ? "_Matrix" : "_Weights");
            matrix.offset = size == 64 ? firstOffset : 0;
            matrix.rowCount = size == 64 ? 4 : 1;
            matrix.colCount = 4;
            matrix.arraySize = size == 64 ? 0 : 2;
        }
        ComputeShaderKernel& main = variant.kernels.emplace_back();
        main.name = GetPropertyNameId("CSMain");
        for (const char* name : {"Globals", "PerPass"})
        {
            ComputeShaderResource& cb = main.cbs.emplace_back();
            cb.name = GetPropertyNameId(name);
            cb.bindPoint = int32_t(main.cbs.size()) - 1;
        }
        main.textures.emplace_back().name = GetPropertyNameId("_Source");
        ComputeShaderResource& out = main.outBuffers.emplace_back();
        out.name = GetPropertyNameId("_Result");
        out.counter.bindpoint = 1;
        main.inBuffers.emplace_back().name = GetPropertyNameId("_Input");
        ComputeShaderBuiltinSampler& sampler = main.builtinSamplers.emplace_back();
        sampler.sampler = 3;
        sampler.bindPoint = 2;
        main.code.push_back(0x44);
        main.code.push_back(0x58);
        main.threadGroupSize[0] = 64;
        main.threadGroupSize[1] = 1;
        main.threadGroupSize[2] = 1;
        variant.kernels.emplace_back().name = GetPropertyNameId("Empty");
    }
    return fuzzobjects::Write(shader);
}
} // namespace

void SeedComputeShader(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> shader = WrittenComputeShader(0);
    FuzzSeed(folder, "compute_shader", "two-variants-binary", FuzzWith(0, shader));
    FuzzSeed(folder, "compute_shader", "two-variants-converting", FuzzWith(1, shader));
    FuzzSeed(folder, "compute_shader", "two-variants-swapped", FuzzWith(2, shader));
    FuzzSeed(folder, "compute_shader", "offset-past-buffer", FuzzWith(0, WrittenComputeShader(60)));
}
FUZZ_SEEDS(SeedComputeShader)
