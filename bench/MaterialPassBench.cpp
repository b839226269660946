#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBuild.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "bench/BenchShaderPass.h"

// A material pass applied through its per-pass cache (a hit: one replay of
// the recorded list) beside the uncached ShaderPass::ApplyPass of the same
// pass (a vertex and a fragment program reading 64 vector properties of the
// material's sheet), on a null device that records; and Material::SetFloat
// followed by AcquireSharedData, with and without a reference held
// elsewhere (the held one copies the shared data every time).

namespace
{
// The null device, recording lists of one byte and replaying them at no cost.
class RecordingNullDevice : public NullGfxDevice
{
public:
    bool BeginRecording() override { return true; }
    bool EndRecording(GfxDisplayList** list, const ShaderPropertySource*) override
    {
        GfxRecordingContext context(kMemGfxDevice);
        const uint8_t byte = 0;
        *list = ORVEX_NEW(GfxDisplayList, kMemGfxDevice, &byte, 1, context);
        return true;
    }
    int32_t CallDisplayList(GfxDisplayList&, const ShaderPropertySource*) override { return 0; }
};

RecordingNullDevice* s_Device = nullptr;

void StartOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       InitializeCore();
                       InitializeObjectModel();
                       FastPropertyName::StaticInitialize();
                       ShaderModule::StaticInitialize();
                       InstallShadersWiring();
                       s_Device = ORVEX_NEW(RecordingNullDevice, kMemGfxDevice);
                       SetMainGfxDevice(s_Device);
                       SetGfxDeviceForCurrentThread(s_Device);
                       GetGraphicsCaps().maxTexturesPerProgram = 16;
                       ShadingContext::CreateGlobal(false);
                   });
}

struct PassSetup
{
    ShaderPass* pass = nullptr;
    MaterialSharedData* data = nullptr;
    ShadingContext context;
};

PassSetup& Setup()
{
    static PassSetup* setup = []
    {
        StartOnce();
        PassSetup* out = new PassSetup();
        out->data = ORVEX_NEW_ALIGNED(MaterialSharedData, kMemMaterial, 16);
        out->pass = MakeBenchPass(out->data->properties);
        // The first application records: the timed ones hit.
        ApplyPassCached(*out->data, out->context, nullptr, out->pass, nullptr, true, nullptr);
        return out;
    }();
    return *setup;
}

void BM_ApplyMaterialPassCacheHit(benchmark::State& state)
{
    PassSetup& setup = Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ApplyPassCached(*setup.data, setup.context, nullptr, setup.pass, nullptr, true, nullptr));
}
BENCHMARK(BM_ApplyMaterialPassCacheHit);

// The figure to beat.
void BM_ApplyPassUncached(benchmark::State& state)
{
    PassSetup& setup = Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            setup.pass->ApplyPass(0, &setup.data->properties, setup.context, nullptr, nullptr, nullptr));
}
BENCHMARK(BM_ApplyPassUncached);

Material& BenchMaterial()
{
    static Material* material = []
    {
        StartOnce();
        Material* out = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        out->AwakeAfterLoad(0);
        for (int i = 0; i < 64; ++i)
            out->SetFloat(GetPropertyNameId(("_BenchFloat" + std::to_string(i)).c_str()), float(i));
        return out;
    }();
    return *material;
}

void BM_SetFloatAndAcquire(benchmark::State& state)
{
    Material& material = BenchMaterial();
    const int32_t name = GetPropertyNameId("_BenchFloat7");
    const bool held = state.range(0) != 0;
    float value = 0.0f;
    for (auto _ : state)
    {
        MaterialSharedData* job = held ? material.AcquireSharedData() : nullptr;
        material.SetFloat(name, value += 1.0f);
        MaterialSharedData* data = material.AcquireSharedData();
        benchmark::DoNotOptimize(data);
        data->Release();
        if (job != nullptr)
            job->Release();
    }
}
BENCHMARK(BM_SetFloatAndAcquire)->Arg(0)->Arg(1)->ArgName("held");
} // namespace
