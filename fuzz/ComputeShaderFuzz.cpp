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
