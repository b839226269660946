// CPU time of recording draws on the Vulkan device (Mesa's software device
// when VK_ICD_FILENAMES names it): 10,000 draws of one triangle into a
// 64 x 64 render texture, each after one constant changed, through
// ApplyShaderParameters and DrawBuffers (whose BeforeDrawCall hands the
// constant buffer to the descriptor record) until the command buffer ends;
// beside a plain Vulkan loop recorded into the same command buffer with the
// same pipeline: vkCmdBindDescriptorSets with a dynamic offset and vkCmdDraw.
// Counters: ns per draw of both and their ratio. The GPU work is not timed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include <unistd.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "bench/ConsoleToStderr.h"

using namespace vkapi;

namespace
{
#include "tests/Runtime/GfxDevice/vulkan/VulkanDrawModules.inc"

// Large enough that the cost of starting and ending a round nearly vanishes when divided per draw.
constexpr int kDraws = 10000;

// An id is an index into this list and names are never removed. A deque leaves existing elements
// in place when it grows at the end, so text pointers handed out by NameText stay valid while
// Intern adds names.
std::deque<std::string> s_Names;
// Returns the existing index for a known name, so equal names share one id; a new name gets the
// next index. The linear search is fine for the few names used here.
int32_t Intern(const char* name)
{
    for (size_t i = 0; i < s_Names.size(); ++i)
        if (s_Names[i] == name)
            return int32_t(i);
    s_Names.emplace_back(name);
    return int32_t(s_Names.size() - 1);
}
// Rejects negative ids before the conversion to size_t, which would turn them into huge indices;
// an unknown id gives null.
const char* NameText(int32_t id)
{
    return id >= 0 && size_t(id) < s_Names.size() ? s_Names[size_t(id)].c_str() : nullptr;
}

// The size is in bytes, as Vulkan expects for codeSize, although the code pointer counts 32-bit
// words.
VkShaderModule Module(VkDevice device, const uint32_t* words, size_t size)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = size;
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(device, &info, nullptr, &module);
    return module;
}

// Rewrites the whole six-word list for stage 0, in which only the third word depends on the
// argument. That word holds the float's bit pattern, so 1.0f is stored as 0x3F800000. The
// uninitialized resize is fine because the copy fills all 24 bytes.
void SetA(ShaderParameterPack& pack, float a)
{
    uint32_t bits;
    std::memcpy(&bits, &a, 4);
    const uint32_t words[] = {kPackedListEnd, 0u | 1u << 16, bits, kPackedListEnd, 0, 0xFFFFFFFFu};
    dynamic_array<uint8_t>& values = pack.BeginStage(0).values;
    values.resize_uninitialized(sizeof(words));
    std::memcpy(values.data(), words, sizeof(words));
}

// In a round the device path records first and the plain loop second, because the plain loop
// borrows the pipeline, descriptor set and open command buffer that the device's draws leave
// behind.
void RecordDraws(benchmark::State& state)
{
    const ConsoleToStderr console;
    SetVulkanLibraryName(nullptr);
    GfxDeviceVK* device = static_cast<GfxDeviceVK*>(CreateGfxDeviceVK());
    if (device == nullptr)
    {
        state.SkipWithError("no Vulkan device (install Mesa's software device, set VK_ICD_FILENAMES)");
        return;
    }
    if (GetTextureIdMap() == nullptr)
        CreateTextureIdMap();
    // Works on a copy of the current hooks and replaces two of them, so the others keep their
    // values.
    GfxDeviceHooks hooks = GetGfxDeviceHooks();
    hooks.internShaderPropertyName = &Intern;
    hooks.shaderPropertyNameText = &NameText;
    SetGfxDeviceHooks(&hooks);

    GpuProgramParamLayout layout;
    const int32_t globals = layout.AddConstantBuffer("Globals", int32_t(1u << 26), 16, kConstantBufferOrdinary);
    layout.AddVectorParam("a", 0, 0, 0, 1, globals, nullptr);
    layout.CalculateValuesBufferSize();
    VkDevice vk = GetVulkanProgramDevice();
    // Stages other than vertex (0) and fragment (1) stay null handles.
    VkShaderModule modules[kVKProgramStageCount] = {};
    modules[0] = Module(vk, kDrawVertexModule, sizeof(kDrawVertexModule));
    modules[1] = Module(vk, kDrawFragmentModule, sizeof(kDrawFragmentModule));
    GpuProgramVK* program = ORVEX_NEW(GpuProgramVK, kMemGfxDevice, vk, modules, 0, -1);
    program->SetUpProgramResources(layout, 256);
    program->m_InputBindings[kVertexChannelPosition] = 0;
    program->m_InputBindings[kVertexChannelColor] = 1;

    RenderSurfaceHandle target = device->CreateRenderColorSurface(5000, 64, 64, 1, 1, 2, 0, 0);
    // Three vertices of seven floats: a position of three, then a colour of four. That gives the
    // 28-byte stride and puts the colour at byte 12, which the channel descriptions below must
    // match.
    const float vertices[21] = {-1, -1, 0.5f, 1, 1, 1, 1, 1, -1, 0.5f, 1, 1, 1, 1, -1, 1, 0.5f, 1, 1, 1, 1};
    GfxBufferDesc desc;
    desc.size = sizeof(vertices);
    desc.target = 1;
    desc.stride = 28;
    GfxBuffer* buffer = device->CreateBuffer(desc, vertices, 0);
    VertexChannelsInfo channels;
    channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    channels.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(channels);
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = 28;
    DrawBufferRange range;
    range.vertexCount = 3;
    const ChannelAssigns used = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor);
    ShaderParameterPack pack(kMemTempAlloc);

    double deviceSeconds = 0.0, plainSeconds = 0.0;
    int64_t rounds = 0;
    for (auto _ : state)
    {
        // Set again in each round, since the previous one left the render pass and finished
        // rendering.
        device->SetRenderTargets(1, &target, nullptr, 0, -1, 0);
        device->SetViewport(Rectf(0, 0, 64, 64));
        device->SetGpuProgramSet(program, &layout, nullptr, 0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kDraws; ++i)
        {
            // Values 0 to 9999 are exact as floats and differ from draw to draw, so no draw can
            // reuse the constants of the one before it.
            SetA(pack, float(i));
            device->ApplyShaderParameters(&pack);
            device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, used);
        }
        const auto deviceEnd = std::chrono::steady_clock::now();
        // The plain loop: the pipeline and set the device bound last.
        VkCommandBuffer commands = device->GetCurrentCommandBuffer()->GetOpenBuffer();
        // Valid only after at least one device draw: this is the set that draw used.
        const VkDescriptorSet set = device->GetDescriptorBindings().GetSet(0).lastSet;
        const VkPipelineLayout pipelineLayout = program->GetPipelineLayout();
        // Bound once and ahead of the plain clock, so the loop times descriptor binds and draws.
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, device->GetRecordedState().pipeline);
        const auto plainStart = std::chrono::steady_clock::now();
        for (int i = 0; i < kDraws; ++i)
        {
            // Offsets step through 0, 256, up to 3840 and return to 0 at draw 16. Vulkan lets no
            // device demand a uniform offset alignment above 256, so multiples of 256 are accepted
            // everywhere.
            const uint32_t offset = uint32_t(i % 16) * 256;
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &set, 1, &offset);
            vkCmdDraw(commands, 3, 1, 0, 0);
        }
        // Leaving the render pass falls inside the plain measurement. Spread over 10,000 draws it
        // weighs little: 1 microsecond adds 0.1 ns per draw.
        device->SwitchCommandBufferMode(kVKModeOutsideRenderPass);
        const auto plainEnd = std::chrono::steady_clock::now();
        deviceSeconds += std::chrono::duration<double>(deviceEnd - start).count();
        plainSeconds += std::chrono::duration<double>(plainEnd - plainStart).count();
        ++rounds;
        // The reported iteration time is the device loop alone; the plain loop appears just in the
        // counters.
        state.SetIterationTime(std::chrono::duration<double>(deviceEnd - start).count());
        state.PauseTiming();
        device->FinishRendering();
        state.ResumeTiming();
    }
    // Five rounds make 50,000 draws, so 0.01 s in total would show as 200 ns per draw.
    const double draws = double(rounds) * kDraws;
    state.counters["device_ns_per_draw"] = deviceSeconds * 1e9 / draws;
    state.counters["plain_ns_per_draw"] = plainSeconds * 1e9 / draws;
    state.counters["ratio"] = plainSeconds > 0.0 ? deviceSeconds / plainSeconds : 0.0;

    // The program is unbound and rendering finished before the target and program are destroyed,
    // so neither is still in use; the device goes last because the other objects belong to it.
    device->SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    device->DeleteBuffer(buffer);
    device->FinishRendering();
    device->DestroyRenderSurface(target);
    device->DestroyGpuProgram(program);
    ORVEX_DELETE(device, kMemGfxDevice);
}
} // namespace

// Manual time makes the library use the value given to SetIterationTime. The fixed count spares it
// from calling the function repeatedly to find one, which would create a new device each time.
BENCHMARK(RecordDraws)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
