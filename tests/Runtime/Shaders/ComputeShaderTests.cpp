// Compute shaders and compute buffers on a device that logs its compute
// calls: variant choice, kernel states and the staging block, values,
// bindings and dispatch checks, the limits on damaged assets, the stored
// form, and the sizes of buffer transfers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "ShaderTestSupport.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// Runs compute shaders and compute buffers against a device that does no work and writes each call
// as a line of text. Most tests build a variant with BlurVariant, load it through Loaded, call the
// shader and compare the device's log word for word. What a kernel binds goes to a second list,
// kernelResources, so the log keeps only the other calls. The renderer and capabilities a test
// sets must be in place before the shader awakes or looks for its variant, because both read the
// device's present state.
class ComputeTestDevice : public shadertest::ScopedRendererDevice
{
public:
    explicit ComputeTestDevice(int32_t renderer) : ScopedRendererDevice(renderer, 5)
    {
        GetGraphicsCaps().supportsComputeShaders = true;
    }
    // A change affects later lookups and awakes; a shader that is already loaded keeps the kernels
    // it built.
    void SetRendererForTest(int32_t renderer) { m_Renderer = renderer; }
    // Lines longer than 255 characters are cut by snprintf. Tests compare these lines exactly, so
    // changing a format here means changing the expected text too.
    template<class... Args>
    void Log(const char* format, Args... args)
    {
        char line[256];
        std::snprintf(line, sizeof(line), format, args...);
        log.push_back(line);
    }
    // A program per non-empty blob; its handle is 0x1000 + its first byte.
    intptr_t CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        Log("CreateComputeProgram(%zu)", size);
        // Code byte 0x11 gives handle 0x1011, which the log prints in hexadecimal as 1011, while
        // QueryComputeProgramInfo subtracts 0x1000 and prints 17. Empty code gives 0, which the
        // shader must treat as no program.
        return size > 0 ? 0x1000 + code[0] : 0;
    }
    // What each kernel binds where, one line per program, apart from the log.
    void QueryComputeProgramInfo(intptr_t program, const ComputeKernelResources& resources) override
    {
        std::string line = std::to_string(program - 0x1000) + " cb";
        for (int32_t i = 0; i < resources.cbCount; ++i)
            line += " " + std::to_string(resources.cbBindPoints[i]);
        line += " tex";
        for (int32_t i = 0; i < resources.textureCount; ++i)
            line += " " + std::to_string(resources.textureBindPoints[i]);
        line += " in";
        for (int32_t i = 0; i < resources.inBufferCount; ++i)
            line += " " + std::to_string(resources.inBufferBindPoints[i]);
        line += " out";
        for (int32_t i = 0; i < resources.outCount; ++i)
            line += " " + std::to_string(resources.outBindPoints[i]) + "/" +
                    std::to_string(resources.outCounters[i].bindpoint);
        kernelResources.push_back(line);
    }
    // The handle is logged before it is cleared, and it is cleared through the reference, so the
    // caller's copy becomes 0 as well.
    void DestroyComputeProgram(intptr_t& program) override
    {
        Log("DestroyComputeProgram(%lx)", long(program));
        program = 0;
    }
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out) override
    {
        std::string line = "CreateComputeConstantBuffers(";
        for (int32_t i = 0; i < count; ++i)
        {
            // The handles only need to be non-null and distinct; nothing in this device follows
            // them.
            static_cast<void**>(out)[i] = reinterpret_cast<void*>(intptr_t(0x100 + i));
            line += std::to_string(sizes[i]) + (i + 1 < count ? " " : ")");
        }
        log.push_back(line);
    }
    void DestroyComputeConstantBuffers(int32_t count, void*) override
    {
        Log("DestroyComputeConstantBuffers(%d)", count);
    }
    // The mask is printed in hexadecimal with one bit per constant buffer: buffers 0 and 2 changed
    // gives 5.
    void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update) override
    {
        Log("UpdateComputeConstantBuffers(%d, dirty %x, %zu bytes)", update.count, update.dirtyMask, update.dataSize);
    }
    void UpdateComputeResources(const ComputeResourceUpdate& update) override
    {
        Log("UpdateComputeResources(%d %d %d %d)", update.textureCount, update.samplerCount, update.inBufferCount,
            update.outCount);
    }
    void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) override
    {
        Log("DispatchComputeProgram(%lx, %d %d %d)", long(program), x, y, z);
    }
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override
    {
        Log("CreateComputeBuffer(%d, %zu, %zu, %x)", id, count, stride, flags);
    }
    void DestroyComputeBuffer(ComputeBufferID id) override { Log("DestroyComputeBuffer(%d)", id); }
    void SetComputeBufferData(ComputeBufferID id, const void*, size_t size, size_t) override
    {
        Log("SetComputeBufferData(%d, %zu)", id, size);
    }
    // Only the size is recorded and the destination is left as it was, so tests can check how much
    // is moved but not what.
    void GetComputeBufferData(ComputeBufferID id, void*, size_t size, size_t) override
    {
        Log("GetComputeBufferData(%d, %zu)", id, size);
    }
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override
    {
        Log("SetComputeBufferCounterValue(%d, %u)", id, value);
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        Log("CopyComputeBufferCount(%d, %d, %u)", source, destination, offset);
    }

    std::vector<std::string> log;
    std::vector<std::string> kernelResources;
};

// Names are stored as property ids, so two resources made with the same text match each other. The
// counter keeps its default.
ComputeShaderResource Resource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.name = GetPropertyNameId(name);
    resource.bindPoint = bindPoint;
    return resource;
}

// The offset counts bytes from the start of the parameter's own constant buffer, and an array size
// of 0 means a single value. Rows and columns give its extent: 4 by 4 floats take 64 bytes.
ComputeShaderParam Param(const char* name, int32_t offset, int32_t arraySize, int32_t rows, int32_t cols)
{
    ComputeShaderParam param;
    param.name = GetPropertyNameId(name);
    param.offset = offset;
    param.arraySize = arraySize;
    param.rowCount = rows;
    param.colCount = cols;
    return param;
}

class ComputeShaderTest : public ShaderFixture
{
protected:
    // The device is a member of the fixture and so outlives this method, which lets the shaders
    // still call it while they are destroyed.
    void TearDown() override
    {
        for (ComputeShader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        ShaderFixture::TearDown();
    }
    ComputeShader* Make()
    {
        ComputeShader* shader = static_cast<ComputeShader*>(
            Object::Produce(&ComputeShader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        shader->SetName("Blur");
        m_Shaders.push_back(shader);
        return shader;
    }
    // A Direct3D 11 variant: constant buffers "A" (64 bytes: "_Shared" at
    // 0, "_Matrix" float4x4 at 0), "B" (16: "_Shared" at 0) and "C" (80:
    // "_Floats" an array of 4 at 0, "_Tail" a float4 at 72); kernel "Main"
    // uses A and C, kernel "Side" only B, with a texture, writable entry
    // and buffers named "_Tex" and "_Data".
    static ComputeShaderVariant BlurVariant()
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererD3D11;
        // Laid end to end in the staging block, these start at 0, 64 and 80 and fill 160 bytes.
        // The tests rely on these offsets.
        const std::pair<const char*, int32_t> buffers[] = {{"A", 64}, {"B", 16}, {"C", 80}};
        for (auto [name, size] : buffers)
        {
            ComputeShaderCB& cb = variant.constantBuffers.emplace_back();
            cb.name = GetPropertyNameId(name);
            cb.byteSize = size;
        }
        variant.constantBuffers[0].params.push_back(Param("_Shared", 0, 0, 1, 1));
        variant.constantBuffers[0].params.push_back(Param("_Matrix", 0, 0, 4, 4));
        variant.constantBuffers[1].params.push_back(Param("_Shared", 0, 0, 1, 1));
        variant.constantBuffers[2].params.push_back(Param("_Floats", 0, 4, 1, 1));
        // A float4 at 72 would end at 88, past this buffer's 80 bytes and, as the buffer is the
        // last, past the staging block too. It is there to test that writes are cut.
        variant.constantBuffers[2].params.push_back(Param("_Tail", 72, 0, 1, 4));
        ComputeShaderKernel& main = variant.kernels.emplace_back();
        main.name = GetPropertyNameId("Main");
        main.cbs.push_back(Resource("A", 3));
        main.cbs.push_back(Resource("C", 5));
        // No constant buffer has this name, so its bind point 7 must not turn up in what the
        // device is told.
        main.cbs.push_back(Resource("Undeclared", 7));
        // The name appears twice among the textures and once among the writable entries, so one
        // call to bind it has to reach three slots.
        main.textures.push_back(Resource("_Tex", 0));
        main.textures.push_back(Resource("_Tex", 1));
        main.outBuffers.push_back(Resource("_Tex", 2));
        main.inBuffers.push_back(Resource("_Data", 4));
        main.code.push_back(0x11);
        main.threadGroupSize[0] = 8;
        main.threadGroupSize[1] = 8;
        main.threadGroupSize[2] = 1;
        ComputeShaderKernel& side = variant.kernels.emplace_back();
        side.name = GetPropertyNameId("Side");
        side.cbs.push_back(Resource("B", 1));
        side.code.push_back(0x22);
        return variant;
    }
    // The variant is copied into the shader before it awakes, since awaking is what builds the
    // programs and constant buffers from it.
    ComputeShader* Loaded(const ComputeShaderVariant& variant)
    {
        ComputeShader* shader = Make();
        shader->GetVariants().push_back(variant);
        shader->AwakeAfterLoad(0);
        return shader;
    }
    // The position counts bytes across the whole staging block, so 64 is the first float of buffer
    // B. Copying the bytes avoids reading a byte array through a float pointer.
    float Staged(const ComputeShader& shader, uint32_t at) const
    {
        float value;
        std::memcpy(&value, shader.GetStagingData() + at, sizeof(value));
        return value;
    }

    ComputeTestDevice m_Device{kGfxRendererD3D11};
    std::vector<ComputeShader*> m_Shaders;
};

TEST_F(ComputeShaderTest, TheVariantOfTheRunningDeviceIsChosen)
{
    struct Case
    {
        int32_t renderer;
        int32_t level;
        std::vector<std::pair<int32_t, int32_t>> variants; // renderer, level
        size_t chosen;                                     // == size: appended
    };
    // Direct3D 11 matches by renderer alone, ignoring level 7. In the OpenGL rows the highest
    // level not above the device's wins: at level 10, 8 is taken over 5, and 10 over 8 while 11 is
    // passed over. With only level 6 on offer to a device at level 3 nothing fits, so the result
    // is index 1, one past the single stored variant.
    const Case cases[] = {
        {kGfxRendererD3D11, 0, {{kGfxRendererOpenGLCore, 10}, {kGfxRendererD3D11, 7}}, 1},
        {kGfxRendererOpenGLCore, 10, {{kGfxRendererOpenGLCore, 5}, {kGfxRendererOpenGLCore, 8}, {17, 11}}, 1},
        {kGfxRendererOpenGLCore, 10, {{17, 5}, {17, 8}, {17, 11}, {17, 10}}, 3},
        {kGfxRendererOpenGLES3x, 3, {{kGfxRendererOpenGLES3x, 6}}, 1},
        {kGfxRendererOpenGLES3x, 3, {{kGfxRendererOpenGLES3x, 1}, {kGfxRendererOpenGLES3x, 2}}, 1},
    };
    for (const Case& c : cases)
    {
        m_Device.SetRendererForTest(c.renderer);
        GetGraphicsCaps().gl.glLevel = c.level;
        ComputeShader* shader = Make();
        for (auto [renderer, level] : c.variants)
        {
            ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
            variant.targetRenderer = renderer;
            variant.targetLevel = level;
        }
        // The lookup may append to the array and move it, so the index is worked out afterwards
        // from the array's current start.
        ComputeShaderVariant& chosen = shader->FindVariant(ComputeShader::kCurrentRenderer, 0);
        EXPECT_EQ(size_t(&chosen - shader->GetVariants().data()), c.chosen) << c.renderer << " at " << c.level;
        // When a stored variant is chosen the count stays the same; when one is appended, the
        // chosen index equals the old count and the new count is one more.
        EXPECT_EQ(shader->GetVariants().size(), std::max(c.variants.size(), c.chosen + 1));
    }
}

TEST_F(ComputeShaderTest, AwakeBuildsProgramsConstantBuffersAndBindPoints)
{
    ComputeShader* shader = Loaded(BlurVariant());
    // Programs are made in kernel order, and the constant buffers follow in one call for the whole
    // shader.
    EXPECT_EQ(m_Device.log, (std::vector<std::string>{"CreateComputeProgram(1)", "CreateComputeProgram(1)",
                                                      "CreateComputeConstantBuffers(64 16 80)"}));
    EXPECT_EQ(shader->GetStagingSize(), 160u);
    EXPECT_EQ(shader->GetConstantBufferOffset(1), 64u);
    EXPECT_EQ(shader->GetConstantBufferOffset(2), 80u);
    const ComputeKernelState* side = shader->GetKernelState(1);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->program, 0x1022);
    // The array is indexed by the shader's constant buffer and holds the bind point. Kernel "Side"
    // uses only buffer 1, at bind point 1, so the rest are -1.
    EXPECT_EQ((std::vector<int32_t>(side->cbBindPoints, side->cbBindPoints + 4)),
              (std::vector<int32_t>{-1, 1, -1, -1}));
    // Before any texture is set, a slot already counts as two-dimensional.
    EXPECT_EQ(shader->GetKernelState(0)->textureDimensions[0], 2);

    // The starting value 99 would show an output that was not written. Sizes 8, 8 and 1 then add
    // up to 800 + 80 + 1 = 881, checking all three at once.
    uint32_t x = 99, y = 99, z = 99;
    EXPECT_TRUE(shader->GetKernelThreadGroupSizes(0, x, y, z));
    EXPECT_EQ(x * 100 + y * 10 + z, 881u);
    EXPECT_FALSE(shader->GetKernelThreadGroupSizes(2, x, y, z));
    EXPECT_EQ(x, 8u) << "outputs left alone";

    m_Device.log.clear();
    shader->AwakeAfterLoad(0);
    // Two programs are destroyed first, which puts the release of the constant buffers at index 2,
    // ahead of anything made anew.
    EXPECT_EQ(m_Device.log.front(), "DestroyComputeProgram(1011)") << "a second awake releases first";
    EXPECT_EQ(m_Device.log[2], "DestroyComputeConstantBuffers(3)");
}

// Each kernel with a program tells the device its bind points once: the
// constant buffers by the shader's buffer index (-1 unused), the written
// entries with their counters and the texture bit cleared.
TEST_F(ComputeShaderTest, EachKernelsBindPointsReachTheDevice)
{
    ComputeShaderVariant variant = BlurVariant();
    // The stored bind point carries the texture bit, but the device must receive plain 2, shown
    // with its counter as "2/3". The extra kernel has no code and hence no program, so it adds no
    // third line.
    variant.kernels[0].outBuffers[0].bindPoint = int32_t(2u | kComputeBindPointTextureBit);
    variant.kernels[0].outBuffers[0].counter.bindpoint = 3;
    variant.kernels.emplace_back().name = GetPropertyNameId("NoCode");
    Loaded(variant);
    EXPECT_EQ(m_Device.kernelResources,
              (std::vector<std::string>{"17 cb 3 -1 5 tex 0 1 in 4 out 2/3", "34 cb -1 1 -1 tex in out"}));
}

// The OpenGL family's kernels take their constant buffers and bind points
// from their programs through the back end's reflection, each program made
// once; a second awake refills by name.
TEST_F(ComputeShaderTest, OpenGLKernelsAreReflectedFromTheirPrograms)
{
    // Static so that the function below can reach it without capturing anything, and emptied
    // because it would otherwise keep lines from an earlier run.
    static std::vector<std::string> calls;
    calls.clear();
    SetComputeKernelReflection(
        [](intptr_t program, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>& buffers, bool refill)
        {
            calls.push_back(std::to_string(program - 0x1000) + (refill ? " refill" : " fill"));
            // On a first fill the kernel's stored tables are dropped, so the bind points seen
            // later can only come from reflection.
            if (!refill)
            {
                kernel.cbs.clear();
                kernel.textures.clear();
                kernel.inBuffers.clear();
                kernel.outBuffers.clear();
            }
            // The kernels share one buffer list. The first finds it empty, without the variant's
            // own three buffers, and adds the 32-byte one; the second finds that one there and
            // adds nothing.
            if (buffers.empty())
            {
                ComputeShaderCB& cb = buffers.emplace_back();
                cb.name = GetPropertyNameId("Reflected");
                cb.byteSize = 32;
            }
            // On a refill the kernel keeps its entry from the first fill, so the check prevents a
            // second one.
            if (kernel.cbs.empty())
                kernel.cbs.push_back(Resource("Reflected", 2));
        });
    m_Device.SetRendererForTest(kGfxRendererOpenGLCore);
    GetGraphicsCaps().gl.glLevel = 12;
    ComputeShaderVariant variant = BlurVariant();
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = 12;
    ComputeShader* shader = Loaded(variant);
    EXPECT_EQ(m_Device.log, (std::vector<std::string>{"CreateComputeProgram(1)", "CreateComputeProgram(1)",
                                                      "CreateComputeConstantBuffers(32)"}));
    EXPECT_EQ(m_Device.kernelResources, (std::vector<std::string>{"17 cb 2 tex in out", "34 cb 2 tex in out"}));
    EXPECT_EQ(shader->GetStagingSize(), 32u);
    shader->AwakeAfterLoad(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"17 fill", "34 fill", "17 refill", "34 refill"}));
    // The reflection function is global and has to be removed, or shaders loaded by later tests
    // would call it.
    SetComputeKernelReflection(nullptr);
}

TEST_F(ComputeShaderTest, KernelsAreFoundByName)
{
    ComputeShader* shader = Loaded(BlurVariant());
    EXPECT_EQ(shader->FindKernel(GetPropertyNameId("Side")), 1);
    LogCapture logs;
    EXPECT_EQ(shader->FindKernel(GetPropertyNameId("Missing")), -1);
    EXPECT_EQ(logs.Count("Kernel 'Missing' not found"), 1);
    // HasKernel is the quiet form of the lookup: the log still holds just the message from
    // FindKernel.
    EXPECT_FALSE(shader->HasKernel(GetPropertyNameId("Missing")));
    EXPECT_EQ(logs.Logs().size(), 1u);

    // The renderer is switched before loading, so the only stored variant, made for Direct3D 11,
    // no longer fits.
    m_Device.SetRendererForTest(kGfxRendererVulkan);
    ComputeShader* other = Loaded(BlurVariant());
    EXPECT_EQ(other->GetVariants().size(), 2u) << "no Vulkan variant: an empty one appended";
    EXPECT_FALSE(other->HasKernel(GetPropertyNameId("Main")));
}

TEST_F(ComputeShaderTest, ValuesLandInTheFirstMatchingParameterCutToItsSize)
{
    ComputeShader* shader = Loaded(BlurVariant());
    const float shared = 2.5f;
    // Buffers are searched in order, so A's parameter takes the value although B has one of the
    // same name. Only bit 0, for A, becomes dirty.
    EXPECT_TRUE(shader->SetValueParam(GetPropertyNameId("_Shared"), 4, &shared));
    EXPECT_EQ(Staged(*shader, 0), 2.5f);
    EXPECT_EQ(Staged(*shader, 64), 0.0f) << "the second buffer's parameter stays";
    EXPECT_EQ(shader->GetDirtyMask(), 1u);

    // 25 floats are 100 bytes, more than any parameter here takes, so each write below is limited
    // by the size offered, the parameter or the end of its buffer.
    std::vector<float> values(25, 7.0f);
    shader->SetValueParam(GetPropertyNameId("_Matrix"), 100, values.data());
    // Byte 60 is the last float of the 64-byte matrix; the next float, at 64, belongs to buffer B.
    EXPECT_EQ(Staged(*shader, 60), 7.0f);
    EXPECT_EQ(Staged(*shader, 64), 0.0f) << "a float4x4 takes 64 bytes";

    // Buffer C starts at 80, so the 16 bytes cover 80 to 95: the float at 92 is the last one
    // written and the one at 96 is untouched.
    shader->SetValueParam(GetPropertyNameId("_Floats"), 16, values.data());
    EXPECT_EQ(Staged(*shader, 80 + 12), 7.0f);
    EXPECT_EQ(Staged(*shader, 80 + 16), 0.0f) << "16 bytes offered, 16 written";

    // The parameter starts at 80 + 72 = 152 and the block ends at 160, so two of the four floats
    // fit and the other 8 bytes are dropped.
    shader->SetValueParam(GetPropertyNameId("_Tail"), 16, values.data());
    EXPECT_EQ(Staged(*shader, 80 + 76), 7.0f) << "kept inside its buffer";
    EXPECT_EQ(shader->GetDirtyMask(), 0b101u);
    // A name that no buffer holds still gives true, so the result does not tell a caller whether
    // the value landed anywhere.
    EXPECT_TRUE(shader->SetValueParam(GetPropertyNameId("_Nowhere"), 4, &shared));
}

TEST_F(ComputeShaderTest, DispatchChecksThenSendsOnlyWhatChanged)
{
    ComputeShader* shader = Loaded(BlurVariant());
    const float value = 1.0f;
    // These names mark buffers A and C, which gives mask 5, and kernel "Main" uses both, so its
    // dispatch leaves nothing dirty.
    for (const char* name : {"_Shared", "_Floats"})
        shader->SetValueParam(GetPropertyNameId(name), 4, &value);
    m_Device.log.clear();
    ASSERT_TRUE(shader->Dispatch(0, 4, 2, 1));
    // The resource counts are two textures, no samplers, one input buffer and one writable entry.
    // Constants and resources have to reach the device before the program is dispatched.
    EXPECT_EQ(m_Device.log,
              (std::vector<std::string>{"UpdateComputeConstantBuffers(3, dirty 5, 160 bytes)",
                                        "UpdateComputeResources(2 0 1 1)", "DispatchComputeProgram(1011, 4 2 1)"}));
    EXPECT_EQ(shader->GetDirtyMask(), 0u);

    ComputeShaderVariant variant = BlurVariant();
    // With A's parameters gone, "_Shared" lands in B, which "Main" does not use. Dispatching sends
    // C and clears bit 2, turning 0b110 into 0b010.
    variant.constantBuffers[0].params.clear();
    ComputeShader* second = Loaded(variant);
    second->SetValueParam(GetPropertyNameId("_Shared"), 4, &value);
    second->SetValueParam(GetPropertyNameId("_Floats"), 4, &value);
    ASSERT_EQ(second->GetDirtyMask(), 0b110u);
    second->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(second->GetDirtyMask(), 0b010u) << "a buffer the kernel does not use stays dirty";

    struct Case
    {
        bool compute;
        int32_t kernel;
        const char* message;
    };
    // The first case is wrong in two ways, lacking compute support and asking for kernel 7. A
    // single message about the platform shows that support is checked before the index.
    const Case failures[] = {
        {false, 7, "Platform does not support compute shaders"},
        {true, 5, "Kernel index (5) out of range"},
        {true, -1, "Kernel index (-1) out of range"},
    };
    for (const Case& failure : failures)
    {
        GetGraphicsCaps().supportsComputeShaders = failure.compute;
        LogCapture logs;
        m_Device.log.clear();
        EXPECT_FALSE(shader->Dispatch(failure.kernel, 1, 1, 1));
        EXPECT_EQ(logs.Logs().size(), 1u);
        EXPECT_EQ(logs.Count(failure.message), 1);
        // A refused dispatch must stop before any constants or resources are sent, not just before
        // the program runs.
        EXPECT_TRUE(m_Device.log.empty());
    }
}

TEST_F(ComputeShaderTest, TexturesAndBuffersBindByNamePerKernel)
{
    ComputeShader* shader = Loaded(BlurVariant());
    const int32_t tex = GetPropertyNameId("_Tex");
    // One call fills both texture slots of that name and the writable entry, whose bind point
    // gains the texture bit to show what kind of resource it now holds.
    EXPECT_TRUE(shader->SetTextureParam(0, tex, 42, 3));
    const ComputeKernelState& state = *shader->GetKernelState(0);
    EXPECT_EQ(state.textureIds[0], 42);
    EXPECT_EQ(state.textureIds[1], 42) << "every texture entry of the name";
    EXPECT_EQ(state.textureDimensions[1], 3);
    EXPECT_EQ(state.outTextureIds[0], 42);
    EXPECT_EQ(state.outBindPoints[0], 2u | kComputeBindPointTextureBit);

    // The name has no input buffer in this kernel, so only the writable entry changes. Clearing
    // the texture bit matters because the same slot can hold either kind.
    EXPECT_TRUE(shader->SetBufferParam(0, tex, 9));
    EXPECT_EQ(state.outBufferIds[0], 9);
    EXPECT_EQ(state.outBindPoints[0], 2u) << "the writable entry holds a buffer again";
    EXPECT_TRUE(shader->SetBufferParam(0, GetPropertyNameId("_Data"), 5));
    EXPECT_EQ(state.inBufferIds[0], 5);
    EXPECT_EQ(shader->GetKernelState(1)->inBufferIds[0], 0) << "bindings belong to one kernel";

    // Two kernels have indices 0 and 1, so 2 is the first index that must be refused.
    EXPECT_FALSE(shader->SetTextureParam(2, tex, 42, 2));
    LogCapture logs;
    EXPECT_FALSE(shader->SetBufferParam(5, tex, 9));
    EXPECT_EQ(logs.Count("Kernel index (5) out of range"), 1);
}

TEST_F(ComputeShaderTest, DamagedAssetsAreRefusedWithinTheSixteenSlots)
{
    ComputeShaderVariant tooManyBuffers = BlurVariant();
    // Seventeen is one more than the sixteen slots, the smallest count that must be refused.
    tooManyBuffers.constantBuffers.resize_initialized(17);
    ComputeShaderVariant tooManyTextures = BlurVariant();
    tooManyTextures.kernels[0].textures.resize_initialized(17);
    ComputeShaderVariant hugeBuffer = BlurVariant();
    hugeBuffer.constantBuffers[1].byteSize = -16;
    ComputeShaderVariant emptyCode = BlurVariant();
    emptyCode.kernels[0].code.clear();

    LogCapture logs;
    ComputeShader* shader = Loaded(tooManyBuffers);
    EXPECT_EQ(logs.Count("has 17 constant buffers"), 1);
    // One excess or a bad size drops the whole staging block instead of the offending buffer
    // alone, since the later offsets depend on the earlier sizes.
    EXPECT_EQ(shader->GetStagingSize(), 0u);
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1)) << "the kernels still run";
    EXPECT_EQ(Loaded(hugeBuffer)->GetStagingSize(), 0u);
    EXPECT_EQ(logs.Count("a constant buffer of -16 bytes"), 1);

    for (const ComputeShaderVariant* variant : {&tooManyTextures, &emptyCode})
    {
        ComputeShader* refused = Loaded(*variant);
        // The refused kernel keeps its name and index, so the other kernel's index does not shift.
        // It accepts a texture and fails only when dispatched, while kernel 1 still runs.
        EXPECT_EQ(refused->FindKernel(GetPropertyNameId("Main")), 0);
        EXPECT_TRUE(refused->SetTextureParam(0, GetPropertyNameId("_Tex"), 1, 2));
        EXPECT_FALSE(refused->Dispatch(0, 1, 1, 1));
        EXPECT_TRUE(refused->Dispatch(1, 1, 1, 1));
    }
    EXPECT_EQ(logs.Count("uses more than 16 resources of one kind"), 1);
    // Each of the two refused variants is dispatched once at index 0, which gives two messages.
    EXPECT_EQ(logs.Count("Kernel at index (0) is invalid"), 2);

    ComputeShaderVariant oddOffset = BlurVariant();
    // B starts at 64, so offset -4 would reach byte 60, inside A. Emptying A's parameters makes
    // the search get as far as B's.
    oddOffset.constantBuffers[1].params[0].offset = -4;
    oddOffset.constantBuffers[0].params.clear();
    ComputeShader* odd = Loaded(oddOffset);
    const float value = 1.0f;
    odd->SetValueParam(GetPropertyNameId("_Shared"), 4, &value);
    // The whole block is compared with zeros, so a write that strayed into a neighbouring buffer
    // would be seen as well.
    EXPECT_EQ(std::vector<uint8_t>(odd->GetStagingData(), odd->GetStagingData() + odd->GetStagingSize()),
              std::vector<uint8_t>(odd->GetStagingSize(), 0))
        << "a negative offset writes nothing";
}

// The stored form with a thread group size of any count.
struct StoredKernel
{
    CoreString name{kMemTempAlloc};
    dynamic_array<uint32_t> threadGroupSize{kMemTempAlloc};
    // Reports the engine's type name, so the stored data looks like the real kernel type to the
    // reader.
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        // Stored under the "staticvector" type name but backed by a growable array, which lets a
        // test write four sizes or one where the engine's kernel holds three.
        transfer.TransferWithTypeString(threadGroupSize, "threadGroupSize", "staticvector", kNoTransferFlags);
    }
};
// Only the fields the test needs are stored. The reader matches fields by name, so an asset
// without the others must still load.
struct StoredVariant
{
    int32_t targetRenderer = kGfxRendererD3D11;
    dynamic_array<StoredKernel> kernels{kMemTempAlloc};
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(kernels, "kernels");
    }
};
struct StoredComputeShader
{
    CoreString m_Name{kMemTempAlloc};
    dynamic_array<StoredVariant> variants{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(variants, "variants");
    }
};

TEST_F(ComputeShaderTest, TheStoredFormReadsNamesAndAtMostThreeGroupSizes)
{
    StoredComputeShader old;
    old.m_Name = "Old";
    // Four sizes must be cut to {4, 2, 1}, without writing the 9 past the kernel's fixed array; a
    // single 16 must leave the other two at 0.
    for (std::vector<uint32_t> sizes : {std::vector<uint32_t>{4, 2, 1, 9}, std::vector<uint32_t>{16}})
    {
        StoredKernel& kernel = old.variants.emplace_back().kernels.emplace_back();
        kernel.name = sizes.size() == 4 ? "Wide" : "Short";
        for (uint32_t size : sizes)
            kernel.threadGroupSize.push_back(size);
    }
    StoredObject stored(old, "ComputeShader");
    ComputeShader* shader = Make();
    stored.Read([&](TypeTreeMatchingReader& reader) { shader->TransferMatchingRead(reader); });
    ASSERT_EQ(shader->GetVariants().size(), 2u);
    const ComputeShaderKernel& wide = shader->GetVariants()[0].kernels[0];
    // The asset stores the name as text, and reading turns it into the property id that kernel
    // lookups compare.
    EXPECT_EQ(wide.name, GetPropertyNameId("Wide"));
    EXPECT_EQ((std::vector<uint32_t>(wide.threadGroupSize, wide.threadGroupSize + 3)),
              (std::vector<uint32_t>{4, 2, 1}));
    const ComputeShaderKernel& narrow = shader->GetVariants()[1].kernels[0];
    EXPECT_EQ((std::vector<uint32_t>(narrow.threadGroupSize, narrow.threadGroupSize + 3)),
              (std::vector<uint32_t>{16, 0, 0}));

    // The opposite direction: a variant built in memory is written by the engine and read through
    // the test's own types, which shows the name going back to text and exactly three sizes being
    // stored.
    shader->GetVariants()[0] = BlurVariant();
    StoredObject written(*shader, "ComputeShader");
    StoredComputeShader seen;
    written.ReadInto(seen, 0, "ComputeShader");
    ASSERT_EQ(seen.variants.size(), 2u);
    EXPECT_EQ(seen.variants[0].kernels[1].name, CoreString("Side"));
    EXPECT_EQ(seen.variants[0].kernels[0].threadGroupSize.size(), 3u);
}

class ComputeBufferTest : public ShaderFixture
{
protected:
    ComputeTestDevice m_Device{kGfxRendererD3D11};
};

TEST_F(ComputeBufferTest, TransfersAreCutToTheBufferInWholeElements)
{
    struct Case
    {
        int32_t count, stride;
        size_t offered, moved;
    };
    // Ten elements of 12 bytes make 120. An offer of 100 moves eight whole elements, 96 bytes; 200
    // is cut to 120; 11 is less than one element and moves nothing. A stride of 0 can be created
    // but must move nothing rather than divide by zero.
    const Case cases[] = {{10, 12, 100, 96}, {10, 12, 200, 120}, {10, 12, 11, 0}, {4, 0, 64, 0}, {3, 4, 0, 0}};
    uint8_t bytes[256] = {};
    for (const Case& c : cases)
    {
        ComputeBuffer buffer;
        ASSERT_TRUE(buffer.InitBuffer(c.count, c.stride, 0));
        EXPECT_EQ(buffer.SetData(bytes, c.offered), c.moved) << c.offered;
        EXPECT_EQ(buffer.GetData(bytes, c.offered), c.moved) << c.offered;
        // Without data nothing is moved, whatever size is offered.
        EXPECT_EQ(buffer.SetData(nullptr, c.offered), 0u);
    }
    ComputeBuffer destroyed;
    destroyed.InitBuffer(2, 4, 0);
    destroyed.DestroyBuffer();
    // Id 0 means no device buffer, and later transfers on such a buffer move nothing.
    EXPECT_EQ(destroyed.GetID(), 0);
    EXPECT_EQ(destroyed.SetData(bytes, 8), 0u);
}

TEST_F(ComputeBufferTest, SizesAreCheckedInSixtyFourBitsAndCountersNeedACounterType)
{
    LogCapture logs;
    ComputeBuffer huge;
    // The product is 4295032832 bytes. In 32 bits it would wrap to 65536 and look like a small
    // buffer, so it has to be worked out in 64 bits.
    EXPECT_FALSE(huge.InitBuffer(0x10000, 0x10001, 0));
    EXPECT_FALSE(huge.InitBuffer(-1, 4, 0));
    EXPECT_EQ(logs.Count("too large or negative"), 2);
    EXPECT_EQ(huge.GetID(), 0);
    // The sizes are refused before the device is asked for anything.
    EXPECT_TRUE(m_Device.log.empty());

    ComputeBuffer plain, raw, append, counter;
    plain.InitBuffer(4, 4, kComputeBufferTypeDefault);
    raw.InitBuffer(4, 4, kComputeBufferTypeRaw);
    append.InitBuffer(4, 4, kComputeBufferTypeAppend);
    counter.InitBuffer(4, 4, kComputeBufferTypeCounter);
    EXPECT_NE(plain.GetID(), raw.GetID());
    m_Device.log.clear();
    // Only the append and counter buffers have a counter, so two of these four calls reach the
    // device.
    for (ComputeBuffer* buffer : {&plain, &raw, &append, &counter})
        buffer->SetCounterValue(3);
    // The first copy has a source without a counter and the second has no destination. Both are
    // dropped, leaving the third as the only logged copy.
    ComputeBuffer::CopyCount(&plain, &raw, 0);
    ComputeBuffer::CopyCount(&append, nullptr, 0);
    ComputeBuffer::CopyCount(&append, &raw, 8);
    const std::string a = std::to_string(append.GetID());
    EXPECT_EQ(m_Device.log,
              (std::vector<std::string>{"SetComputeBufferCounterValue(" + a + ", 3)",
                                        "SetComputeBufferCounterValue(" + std::to_string(counter.GetID()) + ", 3)",
                                        "CopyComputeBufferCount(" + a + ", " + std::to_string(raw.GetID()) + ", 8)"}));
}
// A script's buffer finalized unreleased: the finalizer thread only queues
// it; the main thread's next creation destroys its device buffer.
TEST_F(ComputeBufferTest, BuffersFinalizedOffTheMainThreadAreDestroyedOnIt)
{
    // Allocated on the heap because the finalizer release takes the object over; the test never
    // deletes it.
    ComputeBuffer* dropped = ORVEX_NEW(ComputeBuffer, kMemShader);
    ASSERT_TRUE(dropped->InitBuffer(8, 4, 0));
    const ComputeBufferID id = dropped->GetID();
    m_Device.log.clear();
    std::thread finalizer([dropped] { ComputeBuffer::ReleaseFromFinalizer(dropped); });
    // The thread has to finish before the log is read, both to see all it did and to avoid reading
    // while it writes.
    finalizer.join();
    EXPECT_TRUE(m_Device.log.empty()) << "the finalizer thread touched the device";
    // Until the main thread gets to it, the queued buffer is still alive and can be found by its
    // id.
    EXPECT_EQ(ComputeBuffer::FindLive(id), dropped);

    ComputeBuffer next;
    // The queue is emptied before the new buffer is made, so the destruction comes first in the
    // log. From here on the dropped pointer must not be used.
    ASSERT_TRUE(next.InitBuffer(2, 4, 0));
    EXPECT_EQ(ComputeBuffer::FindLive(id), nullptr);
    ASSERT_FALSE(m_Device.log.empty());
    EXPECT_EQ(m_Device.log[0], "DestroyComputeBuffer(" + std::to_string(id) + ")");
    // A null buffer is ignored, and emptying a queue with nothing in it does no harm.
    ComputeBuffer::ReleaseFromFinalizer(nullptr);
    ComputeBuffer::DestroyFinalized();
}

} // namespace
