// line-raster-probe <folder>: ribbons drawn by the Vulkan device, for the
// check run from outside (line_raster_check.py), which points the loader at
// Mesa's software device.
//
// Each line of standard input is one ribbon (LineStripCase.h) in pixel
// units, its x-y plane facing the viewer (local alignment). The ribbon goes
// the engine's way: one line-geometry job scheduled into the device's
// dynamic geometry buffer (ScheduleLineGeometryJobs running BuildLineStrip),
// then a render node over the written vertices drawn by the line node's draw
// (DrawLineGeometryNode). The program is the built-in shaders' vertex stage
// (object position through orvex_ObjectToWorld and orvex_MatrixVP) with an
// opaque white fragment stage, culling off; the camera is an orthographic
// projection of pixel units onto a 64 x 64 RGBA32 render texture cleared to
// black; the device keeps a render texture's rows bottom up, so the point
// (x, y) lands at pixel position (x, y) from the texture's bottom-left
// corner, its first row in memory.
//
// For each ribbon the target is read back (rows from the bottom) and
// "<folder>/<name>.txt" written: "line <name> <count> 64 64 <bits>" (bits:
// the device's sub-pixel precision, which vertex positions snap to), the <count>
// vertices the job wrote (PrintLineVertex), then 64 rows of '0' and '1'
// (covered: red above one half), the bottom row first. Prints "drawn <name>"
// for each. Exit status 0 on success, 1 when the device or the program cannot
// be made or a ribbon cannot be drawn.

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LineStripCase.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/vulkan/VulkanShaderModule.h"
#include "tests/Runtime/GfxDevice/vulkan/VulkanSoftwareDevice.h"

namespace
{
// glslangValidator --vn of tools/sample/vulkan/builtin.vert and
// tests/Runtime/Renderers/vulkan/solid.frag.
#include "builtin.vert.h"
#include "solid.frag.h"

constexpr int32_t kSize = 64;
constexpr uint32_t kVertexStageUse = 1u << 26;

struct RasterJob
{
    LineStripInput input;
    std::vector<LineVertex>* written;
};

// The job: the ribbon into the range the scheduler gave it, and a copy of
// what was written for the file.
void BuildRasterJob(DynamicGeometryRequest* request)
{
    RasterJob& job = *static_cast<RasterJob*>(request->userData);
    if (request->vertices == nullptr)
        return;
    LineVertex* out = reinterpret_cast<LineVertex*>(request->vertices);
    job.input.output = out;
    BuildLineStrip(job.input);
    job.written->assign(out, out + request->vertexCount);
}

// Draws one ribbon and writes its file; false when nothing could be drawn.
bool DrawCase(GfxDeviceVK& device, const LineStripCase& line, const std::string& folder, uint32_t subPixelBits)
{
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kClearColor, black, 1.0f, 0);
    const int64_t count = line.VertexCount();
    if (count <= 0 || count > kLineMaxVertexCount)
        return false;

    std::vector<LineVertex> written;
    LineGeometryRecord record;
    LineCameraState camera;
    LineGeometryJobList<RasterJob> list;
    list.Add(RasterJob{line.Input(nullptr), &written}, count, record);
    list.Schedule(&BuildRasterJob, camera);
    if (!record.chunk.IsValid() || written.size() != size_t(count))
    {
        std::printf("%s: no geometry written (%zu of %lld vertices)\n", line.name, written.size(),
                    static_cast<long long>(count));
        return false;
    }

    RenderNode node;
    node.geometryChunk = &record.chunk;
    node.firstVertex = record.firstVertexOffset / kLineVertexStride;
    node.vertexCount = uint32_t(count);
    node.geometryTopology = kPrimitiveTriangleStrip;
    DrawLineGeometryNode(&node, 0, 1u << kVertexChannelPosition, 0);

    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    if (!device.ReadbackImage(0, 0, kSize, kSize, pixels.data(), kSize * 4, kTexFormatRGBA32))
    {
        std::printf("%s: the target could not be read back\n", line.name);
        return false;
    }
    FILE* file = std::fopen((folder + "/" + line.name + ".txt").c_str(), "w");
    if (file == nullptr)
        return false;
    std::fprintf(file, "line %s %lld %d %d %u\n", line.name, static_cast<long long>(count), kSize, kSize, subPixelBits);
    for (const LineVertex& v : written)
        PrintLineVertex(file, v);
    for (int32_t row = 0; row < kSize; ++row)
    {
        for (int32_t x = 0; x < kSize; ++x)
            std::fputc(pixels[size_t(row * kSize + x) * 4] > 127 ? '1' : '0', file);
        std::fputc('\n', file);
    }
    std::fclose(file);
    std::printf("drawn %s\n", line.name);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: line-raster-probe <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The software driver held loaded for the whole run (its process-lifetime
    // allocations would otherwise read as leaks once the loader unloads it).
    const std::string unavailable = VulkanDeviceUnavailableReason();
    if (!unavailable.empty())
    {
        std::printf("no Vulkan device: %s\n", unavailable.c_str());
        return 1;
    }
    InitializeCore();
    // Render textures keep their images under their texture ids.
    CreateTextureIdMap();
    // The device keeps its pipeline cache in the temporary folder: the
    // probe's own.
    const std::string cache = folder + "/vulkan-cache";
    mkdir(cache.c_str(), 0700);
    SetSystemTempFolder(CoreString(cache.c_str()));
    GfxDevice* created = CreateGfxDeviceVK();
    if (created == nullptr)
    {
        std::printf("no Vulkan device\n");
        return 1;
    }
    SetMainGfxDevice(created);
    SetGfxDeviceForCurrentThread(created);
    // As the player's start-up does once the device exists.
    InitializeStaticVertexFormats();
    GfxDeviceVK& device = *static_cast<GfxDeviceVK*>(created);
    CreateJobSystem("Line Raster Probe", "Worker Thread", 2);

    GpuProgramParamLayout layout;
    const int32_t perDraw =
        layout.AddConstantBuffer("OrvexPerDraw", int32_t(kVertexStageUse), 128, kConstantBufferOrdinary);
    layout.AddMatrixParam("orvex_ObjectToWorld", 0, 0, 0, 4, 4, perDraw, nullptr);
    layout.AddMatrixParam("orvex_MatrixVP", 64, 0, 0, 4, 4, perDraw, nullptr);
    VkDevice vkDevice = GetVulkanProgramDevice();
    VkShaderModule modules[kVKProgramStageCount] = {};
    modules[0] = MakeTestShaderModule(vkDevice, kBuiltinVertexModule, sizeof(kBuiltinVertexModule));
    modules[1] = MakeTestShaderModule(vkDevice, kSolidFragmentModule, sizeof(kSolidFragmentModule));
    GpuProgramVK* program = ORVEX_NEW(GpuProgramVK, kMemGfxDevice, vkDevice, modules, 0, -1);
    int result = 0;
    if (layout.CalculateValuesBufferSize() < 0 || !program->SetUpProgramResources(layout, 256))
    {
        std::printf("the program could not be made\n");
        result = 1;
    }
    program->m_InputBindings[kVertexChannelPosition] = 0;

    RenderSurfaceHandle target = device.CreateRenderColorSurface(3000, kSize, kSize, 1, 1, kVKDim2D, 0, 0);
    DynamicGeometryBuffer* dynamic = device.GetDynamicGeometryBuffer();
    if (result == 0 && dynamic != nullptr)
    {
        const uint32_t frame = DynamicGeometryBuffer::NextFrameCounter();
        dynamic->AdvanceFrame(frame);
        dynamic->BeginFrame(frame);
        device.SetRenderTargets(1, &target, nullptr, 0, -1, 0);
        device.SetViewport(Rectf(0, 0, kSize, kSize));
        RasterStateDesc noCulling;
        noCulling.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(noCulling));
        Matrix4x4f projection;
        // View depth 0 lies between near and far whatever depth range the
        // device converts to.
        projection.SetOrtho(0.0f, float(kSize), 0.0f, float(kSize), -9.0f, 1.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f());
        device.SetGpuProgramSet(program, &layout, nullptr, 0);
        VkPhysicalDeviceProperties properties = {};
        vkapi::vkGetPhysicalDeviceProperties(GetVKContext().physicalDevice, &properties);
        LineStripCase line;
        while (result == 0 && line.Read(stdin))
            if (!DrawCase(device, line, folder, properties.limits.subPixelPrecisionBits))
            {
                std::printf("%s could not be drawn\n", line.name);
                result = 1;
            }
        device.SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    }
    device.FinishRendering();
    device.DestroyRenderSurface(target);
    device.DestroyGpuProgram(program);
    ShutdownJobSystem();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    ORVEX_DELETE(created, kMemGfxDevice);
    ReleaseTextureIdMap();
    return result;
}
