// Compute, GPU skinning and single-pass stereo of the OpenGL device on a
// headless llvmpipe context, for gl_compute_check.py:
//   gl-compute-probe <core|es> <skin matrices file> <glsl folder> <image out>
// 1. Dispatches three kernels over compute buffers of 4096 elements: one
//    stores 3i + 1, one stores the square of that, one appends the even
//    indices; prints "fill <4096 values>", "square <4096 values>",
//    "append <2048 values>" and "count <n>" (from CopyComputeBufferCount).
// 2. Skins the strip of the matrices file ("vertices N" then N lines of
//    position, normal, tangent, two bone indices and two weights; "matrices
//    M" then M lines of 16 column-major floats) through SkinOnGPU and
//    QueueSkinning with bone sources 0, 1 and 2 (the latter two with the
//    uniform-component limit lowered) and prints "skin <kind> <vertex> <10
//    floats>" (position, normal, tangent).
// 3. Draws one quad double-wide into a 256 x 128 render texture, the eyes'
//    colours from their eye positions in the per-eye stereo block, left
//    (1, 0, 0) and right (0, 1, 0), and writes the RGBA8 image (the first
//    row the bottom) to <image out>.
// Exit 77 without an EGL display, 1 on a failure it can tell.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/opengles/GLKitSystem.h"

namespace
{
// Has to stay a multiple of 64, the kernels' local size, because Dispatch divides by it: 4096 / 64
// = 64 groups. The largest square, 12286 x 12286 = 150945796, still fits a uint.
constexpr uint32_t kElements = 4096;

// The kernel texts carry no #version line; Kernel puts it in front, and GLSL wants it before
// anything else.
const char* const kFill = R"(layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
void main() { uint i = gl_GlobalInvocationID.x; values[i] = 3u * i + 1u; }
)";
// Reads what kFill stored, so element 2 goes from 7 to 49.
const char* const kSquare = R"(layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer In { uint source[]; };
layout(std430, binding = 1) writeonly buffer Out { uint squares[]; };
void main() { uint i = gl_GlobalInvocationID.x; squares[i] = source[i] * source[i]; }
)";
// Slots are handed out in the order the invocations reach the counter, so the even numbers can
// land in any order. A comparison has to treat them as a set.
const char* const kAppend = R"(layout(local_size_x = 64) in;
layout(binding = 0, offset = 0) uniform atomic_uint appended;
layout(std430, binding = 2) writeonly buffer Out { uint evens[]; };
void main() { uint i = gl_GlobalInvocationID.x; if ((i & 1u) == 0u) evens[atomicCounterIncrement(appended)] = i; }
)";

int32_t InternName(const char* name)
{
    // The list lives as long as the process and only grows, so a name keeps the index it got
    // first, starting from 0.
    static std::vector<std::string> seen;
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] == name)
            return static_cast<int32_t>(i);
    seen.emplace_back(name);
    return static_cast<int32_t>(seen.size() - 1);
}

std::string ReadFile(const std::string& path)
{
    // A file that can't be opened gives an empty string and no error of its own.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Holds the device without owning it: main creates and deletes it. The three checks run on that
// same device, so each one puts back the shared state it changes.
struct Probe
{
    GfxDeviceGLES* device = nullptr;
    bool es = false;

    // Compute shaders need at least GLSL 4.30 on desktop or 3.10 on ES, hence the two version
    // lines. Compute treats a result of 0 as failure.
    intptr_t Kernel(const char* body)
    {
        const std::string source = std::string(es ? "#version 310 es\n" : "#version 430\n") + body;
        return device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    }
    // Elements are 4 bytes, one uint in the kernels' std430 arrays.
    ComputeBufferID Buffer(uint32_t count, uint32_t flags)
    {
        ComputeBufferID id = 0;
        device->CreateComputeBufferID(id);
        device->CreateComputeBuffer(id, count, 4, flags);
        return id;
    }
    // Binds one written buffer and optionally one read buffer, then runs the kernel over all
    // kElements. The read buffer takes binding 0, so a kernel that has one must write to another
    // binding, as kSquare does with 1. A negative counter means the written buffer uses none.
    void Dispatch(intptr_t kernel, ComputeBufferID written, uint32_t binding, int32_t counter, ComputeBufferID read)
    {
        // For the append kernel this is {0, 0}, the same numbers as the binding and offset
        // declared in kAppend.
        const ComputeBufferCounter writtenCounter = {counter, counter >= 0 ? 0 : -1};
        const ComputeBufferCounter noCounter = {-1, -1};
        const int32_t readBinding = 0;
        // The update only points at parameters and locals of this call, so it must not be kept
        // after the function returns.
        ComputeResourceUpdate update;
        update.outCount = 1;
        update.outBufferIds = &written;
        update.outBindPoints = &binding;
        update.outCounters = &writtenCounter;
        // Buffer id 0 stands for "nothing to read".
        if (read != 0)
        {
            update.inBufferCount = 1;
            update.inBufferIds = &read;
            update.inBufferBindPoints = &readBinding;
            update.inBufferCounters = &noCounter;
        }
        device->UpdateComputeResources(update);
        device->DispatchComputeProgram(kernel, kElements / 64, 1, 1);
    }
    void Print(const char* name, ComputeBufferID id, uint32_t count)
    {
        std::vector<uint32_t> values(count);
        device->GetComputeBufferData(id, values.data(), count * 4, 0);
        std::printf("%s", name);
        for (uint32_t v : values)
            std::printf(" %u", v);
        std::printf("\n");
    }

    bool Compute()
    {
        // All three are built before any buffer exists, so the failure return has no buffers to
        // release.
        const intptr_t fill = Kernel(kFill), square = Kernel(kSquare), append = Kernel(kAppend);
        if (fill == 0 || square == 0 || append == 0)
            return false;
        const ComputeBufferID values = Buffer(kElements, 0), squares = Buffer(kElements, 0);
        const ComputeBufferID evens = Buffer(kElements, kComputeBufferAppend), count = Buffer(1, 0);
        Dispatch(fill, values, 0, -1, 0);
        // Must follow the fill, whose output it reads.
        Dispatch(square, squares, 1, -1, values);
        // The counter has to be 0 before the dispatch, or the first even number would not go to
        // slot 0.
        device->SetComputeBufferCounterValue(evens, 0);
        Dispatch(append, evens, 2, 0, 0);
        // Moves the counter into a plain one-element buffer, so Print can read it like the others.
        // Half of the 4096 indices are even, so 2048 is expected.
        device->CopyComputeBufferCount(evens, count, 0);
        Print("fill", values, kElements);
        Print("square", squares, kElements);
        // Only the first half is printed; the slots beyond the 2048 appended values are not
        // written by the kernel.
        Print("append", evens, kElements / 2);
        Print("count", count, 1);
        for (ComputeBufferID id : {values, squares, evens, count})
            device->DestroyComputeBuffer(id);
        intptr_t kernels[3] = {fill, square, append};
        for (intptr_t& kernel : kernels)
            device->DestroyComputeProgram(kernel);
        return true;
    }

    // The data may be null, as for the skinning output, whose contents QueueSkinning supplies.
    GfxBuffer* VertexBuffer(const void* data, int32_t size, int32_t usage)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = 1;
        desc.usage = usage;
        return device->CreateBuffer(desc, data, 0);
    }

    bool Skin(const std::string& path)
    {
        std::ifstream file(path);
        std::string word;
        int32_t count = 0;
        file >> word >> count;
        // Bounding the count here keeps a malformed file from driving the allocations below.
        if (word != "vertices" || count <= 0 || count > 1024)
            return false;
        std::vector<float> source;
        std::vector<BoneWeights2> weights(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            // Three floats of position, three of normal and four of tangent: 40 bytes, the stride
            // used for the input stream and the output.
            for (int k = 0; k < 10; ++k)
            {
                float v = 0;
                file >> v;
                source.push_back(v);
            }
            file >> weights[i].boneIndex[0] >> weights[i].boneIndex[1] >> weights[i].weight[0] >> weights[i].weight[1];
        }
        int32_t boneCount = 0;
        file >> word >> boneCount;
        // A failed read leaves the stream failed, so this one test also covers the vertex lines
        // above. The test after the matrices does the same for their floats.
        if (word != "matrices" || boneCount <= 0 || boneCount > 256 || !file)
            return false;
        std::vector<Matrix4x4f> bones(static_cast<size_t>(boneCount));
        for (Matrix4x4f& m : bones)
            for (float& v : m.m_Data)
                file >> v;
        if (!file)
            return false;
        // This is the device's shared caps, not a copy, and changing it steers which bone source
        // gets chosen. The real limits are saved first, and the loop has no early return, so they
        // are restored whatever a pass gives.
        GLCaps& caps = GetGraphicsCaps().gl;
        const int32_t uniforms = caps.maxVertexUniforms, blockSize = caps.maxUniformBlockSize;
        // The first pass keeps the real limits, the second cuts the uniforms, the third cuts the
        // block size as well. 64 components hold four matrices of 16 floats, and a 64-byte block
        // holds one.
        const struct
        {
            int32_t maxUniforms, maxBlock;
        } limits[] = {{uniforms, blockSize}, {64, blockSize}, {64, 64}};
        bool ok = true;
        for (const auto& l : limits)
        {
            caps.maxVertexUniforms = l.maxUniforms;
            caps.maxUniformBlockSize = l.maxBlock;
            GfxBuffer* from = VertexBuffer(source.data(), static_cast<int32_t>(source.size() * 4), 1);
            GfxBuffer* skin =
                VertexBuffer(weights.data(), static_cast<int32_t>(weights.size() * sizeof(BoneWeights2)), 1);
            GfxBuffer* to = VertexBuffer(nullptr, count * 40, 3);
            GPUSkinningInfo* info = device->CreateGPUSkinningInfo();
            SkinMeshInfo* data = AllocateSkinMeshInfo(boneCount, 0, false);
            std::memcpy(data->boneMatrices, bones.data(), bones.size() * sizeof(Matrix4x4f));
            // Points at the info's own storage filled just above, not at the local vector.
            data->matrices = data->boneMatrices;
            data->boneCount = boneCount;
            device->SkinOnGPU(info, data);
            GPUSkinningInfoGLES* holder = dynamic_cast<GPUSkinningInfoGLES*>(info);
            // The printed kind is read back from the holder rather than taken from the pass
            // number, so the output shows what was really chosen. It is -1 when there is no
            // source.
            const int32_t kind = holder != nullptr && holder->source != nullptr ? holder->source->Kind() : -1;
            const VertexStreamSource stream = {from, 40};
            const uint32_t flags = kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent;
            ok = ok && device->QueueSkinning(stream, count, info, to, skin, 2, flags, true);
            DataBufferGLES* out = static_cast<BufferGLES*>(to)->GetDataBuffer();
            const float* mapped = static_cast<const float*>(out->Map(0, uint64_t(count) * 40, gles::GL_MAP_READ_BIT));
            for (int32_t i = 0; mapped != nullptr && i < count; ++i)
            {
                std::printf("skin %d %d", kind, i);
                // Nine significant digits are enough to restore a float exactly. Vertex 2 starts
                // at index 20, with its tangent at 26 to 29.
                for (int k = 0; k < 10; ++k)
                    std::printf(" %.9g", mapped[i * 10 + k]);
                std::printf("\n");
            }
            out->Unmap();
            device->DeleteGPUSkinningInfo(info);
            for (GfxBuffer* buffer : {from, skin, to})
                device->DeleteBuffer(buffer);
        }
        // Later work on the same device, Stereo included, must see the real limits again.
        caps.maxVertexUniforms = uniforms;
        caps.maxUniformBlockSize = blockSize;
        return ok;
    }

    bool Stereo(const std::string& glsl, const std::string& imagePath)
    {
        // ES and desktop GLSL need different sources, so the folder holds one file for each.
        const std::string source = ReadFile(glsl + (es ? "/stereo_eye_color_es.glsl" : "/stereo_eye_color.glsl"));
        GpuProgramOwnerGLES owner;
        owner.shaderName = "StereoEyeColor";
        GpuProgramGLES* program = CreateGpuProgramGLES(device->Api(), source.data(), source.size(), owner);
        // Tested before the surfaces and the vertex buffer are made, so there are none to release
        // on this path.
        if (program == nullptr || !program->IsSupported())
            return false;
        // The colour surface is made under this texture id, which is why DeleteTexture is called
        // with it during the cleanup.
        const TextureID id = 900;
        RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 256, 128, 1, 1, 2, 0, 0);
        RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 256, 128, 1, 1, 2, 2, 0);
        // Clockwise: the engine's front faces.
        const float quad[] = {-1, -1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0, -1, 1, 0, 1, 1, 0};
        GfxBuffer* vertices = VertexBuffer(quad, sizeof(quad), 0);
        device->BeginFrame();
        device->SetRenderTargets(1, &color, depth, 0, -1, 0);
        device->SetViewport(Rectf(0, 0, 256, 128));
        const float black[4] = {0, 0, 0, 1};
        device->Clear(7, black, 1.0f, 0);
        Matrix4x4f left, right;
        left.SetIdentity();
        right.SetIdentity();
        // In column-major order, elements 12 and 13 are the x and y translation. The left matrix
        // moves by (1, 0, 0) and the right by (0, 1, 0), the same numbers as the two colours
        // expected in the image.
        left.m_Data[12] = 1.0f;
        right.m_Data[13] = 1.0f;
        device->SetStereoMatrix(0, 5, left);
        device->SetStereoMatrix(1, 5, right);
        // The eyes share the 256-pixel target side by side: columns 0 to 127 are the left, 128 to
        // 255 the right.
        device->SetStereoViewport(0, Rectf(0, 0, 128, 128));
        device->SetStereoViewport(1, Rectf(128, 0, 128, 128));
        // Only the first stage is filled; the other five pointers are null through the
        // initialiser, in both arrays.
        GpuProgram* stages[6] = {program};
        const GpuProgramParamLayout* layouts[6] = {owner.layout};
        device->SetShadersMainThread(stages, layouts);
        // Switched on just for this draw, after both eyes' matrices and viewports are set, and off
        // again before the readback.
        device->SetSinglePassStereo(1);
        VertexChannelsInfo channels;
        channels.channels[0] = {0, 0, kVertexFormatFloat, 3};
        // Three floats per vertex, 12 bytes, matching the channel declared above and the quad's
        // layout.
        const VertexStreamSource stream = {vertices, 12};
        DrawBufferRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 6;
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(channels), 0);
        device->SetSinglePassStereo(0);
        std::vector<uint8_t> pixels(256 * 128 * 4);
        // Has to happen while the surfaces are still bound, before they are released below. 256 x
        // 4 = 1024 bytes per row make 131072 in all.
        const bool read = device->ReadbackImage(0, 0, 256, 128, pixels.data(), 256 * 4, kTexFormatRGBA32);
        device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
        device->EndFrame();
        device->DestroyRenderSurface(color);
        device->DestroyRenderSurface(depth);
        device->DeleteTexture(id);
        device->DeleteBuffer(vertices);
        device->DestroyGpuProgram(program);
        // The layout is freed separately from the program and after it, because the draw used it
        // through the owner.
        ORVEX_DELETE(owner.layout, kMemShader);
        // Checked only now, so a failed readback still goes through the whole cleanup.
        if (!read)
            return false;
        std::ofstream image(imagePath, std::ios::binary);
        image.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        // False if the file could not be opened or the stream reported a failed write.
        return static_cast<bool>(image);
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: gl-compute-probe <core|es> <skin matrices> <glsl folder> <image out>\n");
        return 2;
    }
    if (!BeginGLDeviceTest())
    {
        std::fprintf(stderr, "gl-compute-probe: no EGL display with llvmpipe\n");
        return 77;
    }
    // Takes the current hooks and replaces just the name lookup, so the others stay as they were.
    // It is installed before the device is created, and the local stays alive until main ends.
    GfxDeviceHooks hooks = GetGfxDeviceHooks();
    hooks.internShaderPropertyName = &InternName;
    SetGfxDeviceHooks(&hooks);
    Probe probe;
    probe.es = std::strcmp(argv[1], "es") == 0;
    probe.device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(probe.es ? 11 : 17));
    if (probe.device == nullptr || !GetGraphicsCaps().supportsComputeShaders)
    {
        std::fprintf(stderr, "gl-compute-probe: no OpenGL device with compute\n");
        return 1;
    }
    bool ok = probe.Compute();
    // The call stands before "&& ok" so that a failed earlier check does not skip it; one run
    // reports on all three.
    ok = probe.Skin(argv[2]) && ok;
    ok = probe.Stereo(argv[3], argv[4]) && ok;
    // The device goes before the test context is ended, as its GL objects need that context to be
    // released.
    ORVEX_DELETE(probe.device, kMemGfxDevice);
    EndGLDeviceTest();
    // Comes last, so output without this line means the run broke off early.
    std::printf("done %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
