// Command buffers: the recorded stream (record sizes, alignment, payloads,
// property-block snapshots, refused counts), copies that carry no
// per-execution state, the event lists of cameras and lights with their
// masks and refused events, and execution over the recording device
// (targets, temporaries, unknown numbers, invalid passes, what is restored
// and what persists).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// The command numbers of a stream, walked by the record sizes.
std::vector<int32_t> Numbers(const CommandBuffer& buffer, std::vector<uint32_t>* offsets = nullptr)
{
    // The walk starts at offset 0 and stops once fewer than 4 bytes remain, so an empty stream
    // gives an empty list. It trusts the record sizes: one wrong size would make a later read land
    // in the middle of a record.
    std::vector<int32_t> numbers;
    const uint8_t* data = buffer.GetData();
    uint32_t offset = 0;
    while (offset + 4 <= buffer.GetSizeInBytes())
    {
        int32_t number;
        // Copied out byte by byte because the stream is plain bytes, and reading through a cast
        // int32_t pointer would break the aliasing rules.
        std::memcpy(&number, data + offset, 4);
        numbers.push_back(number);
        if (offsets != nullptr)
            offsets->push_back(offset);
        uint32_t next = offset + 4 + RenderCommandRecordSize(number);
        // The record size of this command leaves out the values that follow it; their length is
        // known only from byteCount inside the record, so the record is read before the next
        // offset can be found.
        if (number == kRenderCommandSetComputeValueParam)
        {
            RecordSetComputeValueParam r;
            std::memcpy(&r, data + offset + 4, sizeof(r));
            next += uint32_t(r.byteCount);
        }
        // Rounds up to the next multiple of 4. A compute record at offset 0 with 3 payload bytes
        // ends at 4 + 12 + 3 = 19, so the next number is read at 20.
        offset = (next + 3u) & ~3u;
    }
    return numbers;
}

// Overwrites the number of command `index` (a stream our recorder never
// writes).
void PatchNumber(CommandBuffer& buffer, size_t index, int32_t number)
{
    // Finds the command's offset with Numbers and replaces only its 4-byte number. The old record
    // stays behind it and the stream keeps its length, so earlier commands still run as recorded.
    // An index past the last command makes at() throw.
    std::vector<uint32_t> offsets;
    Numbers(buffer, &offsets);
    std::memcpy(const_cast<uint8_t*>(buffer.GetData()) + offsets.at(index), &number, 4);
}

// Names a target by its shader property index and leaves the other fields at their defaults.
// Execution looks the name up among the temporaries made by GetTemporaryRT, so the same index must
// be used for both.
RenderTargetIdentifier Temporary(int32_t name)
{
    RenderTargetIdentifier id;
    id.nameID = name;
    return id;
}

// Selects a target by type instead of by name or instance ID, as the blit to the camera target
// does below.
RenderTargetIdentifier Builtin(int32_t type)
{
    RenderTargetIdentifier id;
    id.type = type;
    return id;
}

// One draw with a block and one global float make the node count, the block count and the stream
// non-zero first, so the zeros after Clear show a real reset. The name is the one thing expected
// to survive.
TEST(CommandBufferStream, ANewBufferIsEmptyAndUnnamedAndClearKeepsTheName)
{
    CommandBuffer buffer;
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_STREQ(buffer.GetName().c_str(), "Unnamed command buffer");
    buffer.SetName("Outline");
    ShaderPropertySheet block(kMemShader);
    block.SetFloat(5, 1.0f);
    buffer.DrawMesh(1, Matrix4x4f(), 2, 0, -1, &block);
    buffer.SetGlobalFloat(3, 2.0f);
    EXPECT_EQ(buffer.GetRenderNodeCount(), 1);
    EXPECT_EQ(buffer.GetPropertyBlockCount(), 1);
    buffer.Clear();
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer.GetRenderNodeCount(), 0);
    EXPECT_EQ(buffer.GetPropertyBlockCount(), 0);
    EXPECT_STREQ(buffer.GetName().c_str(), "Outline");
}

// Each case records into a fresh buffer, checks the size, then appends a SetGlobalFloat as a
// marker. Where the walk finds the marker shows whether the recorder left the end of the stream
// aligned.
TEST(CommandBufferStream, RecordsHaveTheirSizesAndPayloadsKeepTheNextCommandAligned)
{
    const float three[3] = {1.0f, 2.0f, 3.0f};
    const struct
    {
        const char* what;
        // A plain function pointer, which lambdas convert to only when they capture nothing; that
        // is why the float values come in as a parameter.
        void (*record)(CommandBuffer&, const float*);
        // The expected size counts the 4-byte number, the record and its payload with padding.
        // CopyCounterValue needs 8 + 8 + 4 = 20 bytes of record on a 64-bit target, so it is
        // stored without the tail padding that 8-byte alignment would add.
        uint32_t bytes;
    } cases[] = {
        {"ClearRenderTarget",
         [](CommandBuffer& b, const float*) { b.ClearRenderTarget(true, true, Vector4f(0, 0, 0, 1), 1.0f); }, 32},
        {"SetComputeFloats with 3 values: 12-byte record and 12-byte payload",
         [](CommandBuffer& b, const float* v) { b.SetComputeValueParam(7, 8, v, 12); }, 4 + 12 + 12},
        {"3 payload bytes, the end rounded up to 4",
         [](CommandBuffer& b, const float* v) { b.SetComputeValueParam(7, 8, v, 3); }, 4 + 12 + 4},
        {"SetGlobalFloat", [](CommandBuffer& b, const float*) { b.SetGlobalFloat(1, 2.0f); }, 12},
        {"a float array of 3", [](CommandBuffer& b, const float* v) { b.SetGlobalArray(0, 1, v, 3); }, 4 + 8 + 12},
        {"GetTemporaryRT", [](CommandBuffer& b, const float*) { b.GetTemporaryRT(1, 64, 64, 24, 1, 0, 0, 1, false); },
         4 + 52},
        {"ReleaseTemporaryRT records nothing", [](CommandBuffer& b, const float*) { b.ReleaseTemporaryRT(1); }, 0},
        {"CopyCounterValue holds two pointers",
         [](CommandBuffer& b, const float*) { b.CopyCounterValue(nullptr, nullptr, 4); }, 4 + 20},
    };
    for (const auto& c : cases)
    {
        CommandBuffer buffer;
        c.record(buffer, three);
        EXPECT_EQ(buffer.GetSizeInBytes(), c.bytes) << c.what;
        // After ReleaseTemporaryRT, which records nothing, this marker is itself the first
        // command, at offset 0.
        buffer.SetGlobalFloat(9, 1.0f);
        std::vector<uint32_t> offsets;
        const std::vector<int32_t> numbers = Numbers(buffer, &offsets);
        EXPECT_EQ(offsets.back(), (c.bytes + 3u) & ~3u) << c.what << ": the next number is 4-byte aligned";
        EXPECT_EQ(numbers.back(), kRenderCommandSetGlobalFloat) << c.what;
    }
}

// Reads three records back from the raw bytes to pin what the recorder derives from its arguments,
// such as flags and formats, and what it fills in for a missing one.
TEST(CommandBufferStream, RecordFieldsAsStored)
{
    CommandBuffer buffer;
    // Depth is cleared and colour is not, yet the colour is still stored in the record, which the
    // check of its third component relies on.
    buffer.ClearRenderTarget(true, false, Vector4f(0.25f, 0.5f, 0.75f, 1.0f), 0.5f);
    buffer.GetTemporaryRT(11, 128, 64, 16, 2, 7, 1, 4, true);
    const Matrix4x4f view = Matrix4x4f().SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    buffer.SetViewProjectionMatrices(&view, nullptr);
    std::vector<uint32_t> offsets;
    Numbers(buffer, &offsets);

    RecordClearRenderTarget clear;
    // The added 4 steps over the command number to the record itself. The copy avoids reading a
    // struct in place from a byte stream that guarantees only 4-byte alignment.
    std::memcpy(&clear, buffer.GetData() + offsets[0] + 4, sizeof(clear));
    EXPECT_EQ(clear.flags, kCommandClearDepth | kCommandClearStencil) << "depth asked gives depth and stencil";
    EXPECT_EQ(clear.stencil, 0u);
    EXPECT_FLOAT_EQ(clear.color[2], 0.75f);

    RecordGetTemporaryRT temp;
    std::memcpy(&temp, buffer.GetData() + offsets[1] + 4, sizeof(temp));
    EXPECT_EQ(temp.depthFormat, 1) << "16 bits";
    EXPECT_EQ(temp.flags, 0x82u | 0x10u) << "linear: no sRGB; random write";
    EXPECT_EQ(temp.volumeDepth, 1);
    EXPECT_EQ(temp.dimension, 2);
    EXPECT_EQ(temp.shadowSamplingMode, 2);
    EXPECT_EQ(temp.stereo, 1);

    RecordSetViewProjectionMatrices vp;
    // The cast to void* marks the raw byte copy as intended, since the record holds matrices with
    // constructors of their own and compilers may warn about overwriting such a type.
    std::memcpy(static_cast<void*>(&vp), buffer.GetData() + offsets[2] + 4, sizeof(vp));
    EXPECT_EQ(vp.hasProjection, 0);
    EXPECT_EQ(vp.hasView, 1);
    const Matrix4x4f identity;
    EXPECT_EQ(std::memcmp(&vp.projection, &identity, sizeof(Matrix4x4f)), 0) << "a missing matrix is identity";
}

// The two procedural draws leave the node count at 0. Two mesh draws, one renderer draw and one
// indirect instanced draw then add one node each, which gives 4. Only the mesh draws pass a block,
// hence 2 blocks.
TEST(CommandBufferStream, OnlyNodeUsingDrawsCountNodesAndBlocksAreSnapshotAtRecording)
{
    CommandBuffer buffer;
    buffer.DrawProcedural(Matrix4x4f(), 1, 0, 0, 3, 1, nullptr);
    buffer.DrawProceduralIndirect(Matrix4x4f(), 1, 0, 0, 5, 0, nullptr);
    EXPECT_EQ(buffer.GetRenderNodeCount(), 0);
    ShaderPropertySheet block(kMemShader);
    block.SetFloat(40, 1.0f);
    buffer.DrawMesh(1, Matrix4x4f(), 2, 0, 0, &block);
    // Changing the caller's block between the draws tells a snapshot from a shared reference: the
    // first recorded block must still hold 1 while the second holds 2.
    block.SetFloat(40, 2.0f);
    buffer.DrawMesh(1, Matrix4x4f(), 2, 0, 0, &block);
    buffer.DrawRenderer(3, 2, 0, -1);
    buffer.DrawMeshInstancedIndirect(1, 0, 2, 0, 5, 0, nullptr);
    EXPECT_EQ(buffer.GetRenderNodeCount(), 4);
    // An ASSERT, because the lines below index both blocks and dereference what they find.
    ASSERT_EQ(buffer.GetPropertyBlockCount(), 2);
    int32_t count = 0;
    EXPECT_EQ(*static_cast<const float*>(buffer.GetPropertyBlock(0)->FindValue(40, kShaderPropertyFloat, count)), 1.0f);
    EXPECT_EQ(*static_cast<const float*>(buffer.GetPropertyBlock(1)->FindValue(40, kShaderPropertyFloat, count)), 2.0f);
    EXPECT_EQ(block.GetRefCount(), 1) << "the caller's block is not held";
}

// One to eight colours are accepted. The counts 0 and 9 sit just outside that range, and 8 is
// checked as the upper end that still records a full command.
TEST(CommandBufferStream, SetRenderTargetWithNoneOrNineColoursRecordsNothing)
{
    // Nine entries, so even the refused count of 9 describes an array that really is that long.
    RenderTargetIdentifier colors[9];
    for (const int32_t count : {0, 9})
    {
        CommandBuffer buffer;
        LogCapture log;
        EXPECT_FALSE(buffer.SetRenderTargetMulti(count, colors, RenderTargetIdentifier(), 0, -1, 0));
        EXPECT_EQ(log.Count("Invalid color buffer count for SetRenderTarget"), 1) << count;
        EXPECT_EQ(buffer.GetSizeInBytes(), 0u) << count;
    }
    CommandBuffer buffer;
    EXPECT_TRUE(buffer.SetRenderTargetMulti(8, colors, RenderTargetIdentifier(), 0, -1, 0));
    EXPECT_EQ(buffer.GetSizeInBytes(), 4u + 124u);
}

// The copy has a byte-identical stream and points to the same property blocks, adding a reference
// to each instead of duplicating them. The temporaries, the active list and the held materials
// belong to one buffer's execution and start out empty in the copy.
TEST(CommandBufferStream, ACopyTakesTheStreamAndBlocksButNoExecutionState)
{
    CommandBuffer buffer;
    buffer.SetName("Source");
    ShaderPropertySheet block(kMemShader);
    buffer.DrawMesh(1, Matrix4x4f(), 2, 0, 0, &block);
    buffer.GetTemporaryRT(3, 16, 16, 0, 0, 0, 0, 1, false);
    // Per-execution state as an execution leaves it.
    buffer.GetOwnTemporaries().push_back({3, nullptr});
    // The caller owns the one reference the copy starts with and has to release it. That release
    // also drops the copy's hold on the shared block, which brings the block's count from 2 back
    // to 1.
    CommandBuffer* copy = CommandBuffer::Copy(buffer);
    EXPECT_EQ(copy->GetSizeInBytes(), buffer.GetSizeInBytes());
    EXPECT_EQ(std::memcmp(copy->GetData(), buffer.GetData(), buffer.GetSizeInBytes()), 0);
    EXPECT_EQ(copy->GetRenderNodeCount(), 1);
    EXPECT_STREQ(copy->GetName().c_str(), "Source");
    EXPECT_EQ(copy->GetPropertyBlock(0), buffer.GetPropertyBlock(0));
    EXPECT_EQ(buffer.GetPropertyBlock(0)->GetRefCount(), 2);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_TRUE(copy->GetOwnTemporaries().empty());
    EXPECT_EQ(copy->GetActiveTemporaries(), nullptr);
    EXPECT_EQ(copy->GetHeldMaterialCount(), 0);
    copy->Release();
    EXPECT_EQ(buffer.GetPropertyBlock(0)->GetRefCount(), 1);
    // The entry was pushed by hand with a null texture, not made by an execution, so it is taken
    // out before the buffer is destroyed.
    buffer.GetOwnTemporaries().clear();
}

// The list holds one reference per entry, not per distinct buffer. Added twice, the first buffer
// stands at 1 + 2 = 3, and one Remove drops both entries and brings it back to 1.
TEST(CommandBufferLists, ABufferAddedTwiceIsListedTwiceAndOneRemoveTakesBoth)
{
    CommandBufferList list(kCameraEventCount);
    // Made on the heap because the buffers are reference counted: the creator's reference is the
    // one given up by Release at the end of the test.
    CommandBuffer* a = ORVEX_NEW(CommandBuffer, kMemRenderer);
    CommandBuffer* b = ORVEX_NEW(CommandBuffer, kMemRenderer);
    EXPECT_TRUE(list.Add(20, a, ~0u));
    EXPECT_TRUE(list.Add(20, b, ~0u));
    EXPECT_TRUE(list.Add(20, a, ~0u));
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_EQ(list.Count(), 3);
    list.Remove(20, a);
    EXPECT_EQ(a->GetRefCount(), 1);
    ASSERT_EQ(list.GetBuffers(20).size(), 1u);
    EXPECT_EQ(list.GetBuffers(20)[0], b);
    // A different event from the one used so far, so RemoveAll has to empty two events, and the
    // counts show that both references are returned.
    list.Add(3, a, ~0u);
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    a->Release();
    b->Release();
}

// A refused event must change nothing: the list takes no reference and its count stays 0. Add and
// Remove log one message each, hence 2, and GetBuffers still answers with an empty list.
TEST(CommandBufferLists, EventsOutsideTheListAreRefused)
{
    CommandBuffer* buffer = ORVEX_NEW(CommandBuffer, kMemRenderer);
    const struct
    {
        int32_t events, event;
    } cases[] = {{kCameraEventCount, 23}, {kCameraEventCount, -1}, {kLightEventCount, 6}};
    for (const auto& c : cases)
    {
        CommandBufferList list(c.events);
        LogCapture log;
        EXPECT_FALSE(list.Add(c.event, buffer, ~0u));
        list.Remove(c.event, buffer);
        EXPECT_EQ(log.Logs().size(), 2u) << c.event;
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(buffer->GetRefCount(), 1);
        EXPECT_TRUE(list.GetBuffers(c.event).empty());
    }
    buffer->Release();
}

// A buffer runs in a pass when its own mask and the pass's mask share a bit. A buffer with 0x40
// therefore runs for cascade 0, but ANDed with the mask of cascade 1 it gives 0 and is skipped.
TEST(CommandBufferLists, ShadowPassMasksSelectTheLightsPasses)
{
    // A directional light's buffer of cascade 0 runs with the whole-light
    // mask, the screen-space mask (all ones) and cascade 0's pass only; a
    // point light never reaches bit 6.
    const uint32_t cascade0 = 0x40;
    EXPECT_NE(LightShadowWholeMask(kLightDirectional) & cascade0, 0u);
    EXPECT_NE(LightShadowPassMask(kLightDirectional, 0) & cascade0, 0u);
    EXPECT_EQ(LightShadowPassMask(kLightDirectional, 1) & cascade0, 0u);
    EXPECT_NE(kShadowPassMaskAll & cascade0, 0u);
    EXPECT_EQ(LightShadowWholeMask(kLightPoint) & cascade0, 0u);
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(LightShadowPassMask(kLightPoint, face) & cascade0, 0u) << face;
    EXPECT_EQ(LightShadowWholeMask(kLightSpot), 0x400u);
    // A cascade index past the last one yields an empty mask, which can match no buffer, instead
    // of a bit belonging to something else.
    EXPECT_EQ(LightShadowPassMask(kLightDirectional, 4), 0u) << "only four cascades";
}

// The recording device of the null renderer (the test shaders' programs are
// made for it) that lets a test look at the context when a pass chooses its
// programs.
class PassWatchingDevice : public gfxtest::TestGfxDevice
{
public:
    PassWatchingDevice() : TestGfxDevice(kGfxRendererNull) {}
    // The hook runs before the base class takes the programs, so it sees the shading context as
    // the pass leaves it at that moment. The test for null is needed because calling an empty
    // std::function throws.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* parameters) override
    {
        if (onSetShaders)
            onSetShaders();
        TestGfxDevice::SetShadersMainThread(programs, parameters);
    }
    // Kept, so clears of the whole target use the device's own clear.
    void SetViewport(const Rectf& rect) override
    {
        TestGfxDevice::SetViewport(rect);
        m_Viewport = rect;
    }
    Rectf GetViewport() const override { return m_Viewport; }
    // A callback may capture a test's locals by reference, so the test has to set it back to null
    // before those locals go out of scope.
    std::function<void()> onSetShaders;

private:
    Rectf m_Viewport;
};

// Execution over the recording device with render textures, shaders and a
// global shading context.
class CommandBufferExecuteTest : public texturetest::TextureFixture
{
protected:
    // The recording device is made current before the shader module, the wiring and the global
    // context are set up, so that they come up on this device. The base fixture goes first because
    // the rest replaces part of what it set.
    void SetUp() override
    {
        TextureFixture::SetUp();
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        // Remembers whether this fixture made the property name map. TearDown then destroys the
        // map only if it was made here and leaves one that already existed alone.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Destroyed first so that the module starts afresh for each test instead of carrying over
        // state made for another device.
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        InstallShadersWiring();
        shadertest::GiveUsualCaps();
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        ShadingContext::CreateGlobal(false);
        SetShaderLookupByName(&LookupShader);
        // Messages logged once per text need the set the start-up table
        // makes.
        if (!HasLogMessageOnceSet())
            RunInitCallbacks();
        // Without this, a message already logged by an earlier test would be held back here, and
        // the tests that expect exactly one report would count 0.
        ClearLogMessageOnceSet();
    }
    // Runs from the dependents to what they depend on: materials before shaders, textures after
    // they stop being active, the context before the shader module, and the module before the
    // property names.
    void TearDown() override
    {
        SetShaderLookupByName(nullptr);
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        // Materials that a test did not make itself, such as those created while executing a blit,
        // are not in m_Objects and are destroyed here. The listed ones are skipped, because the
        // loop over m_Objects destroys them later and they must not be freed twice.
        for (Object* material : materials)
            if (std::find(m_Objects.begin(), m_Objects.end(), material) == m_Objects.end())
                DestroyAndFreeObject(material);
        if (s_BlitShader != nullptr)
            DestroyAndFreeObject(s_BlitShader);
        // The pointer is static and outlives the fixture, so it is reset to make the next test
        // build a new shader instead of returning a destroyed one.
        s_BlitShader = nullptr;
        GetRenderBufferManager().Cleanup();
        // No texture may still be the active target when the loop below releases the render
        // textures.
        RenderTexture::SetActive(nullptr);
        std::vector<Object*> objects;
        Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), objects);
        for (Object* texture : objects)
            static_cast<RenderTexture*>(texture)->Release();
        // Reverse order of creation. MakeMaterial pushes the shader before its material, so the
        // material is destroyed while its shader still exists.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyAndFreeObject(*it);
        ShadingContext::DestroyGlobal();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        // m_Device is a member and dies with the fixture, so both current-device pointers are
        // turned away from it before the base class tears down.
        SetGfxDeviceForCurrentThread(&device);
        SetMainGfxDevice(&device);
        TextureFixture::TearDown();
    }
    // Builds a shader with one subshader and the given number of passes. The passes go into the
    // parsed form before AwakeAfterLoad, which works from that form. The caller owns the result.
    static Shader* MakeShader(const char* name, int passes)
    {
        Shader* shader = shadertest::ProduceReadShader(name);
        SerializedSubShader& subShader = shader->GetParsedForm()->m_SubShaders.emplace_back();
        for (int i = 0; i < passes; ++i)
            shadertest::AddPass(subShader, "Pass");
        // Keeps what loading prints out of the test output. GoogleTest allows one stdout capture
        // at a time, so this helper must not be called inside another capture.
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        return shader;
    }
    // The blit copy shader, made on first use.
    static Shader* LookupShader(const char* name)
    {
        if (std::string(name) != "Hidden/BlitCopy")
            return nullptr;
        if (s_BlitShader == nullptr)
            s_BlitShader = MakeShader(name, 1);
        return s_BlitShader;
    }
    // Shader and material both go into m_Objects, so tests never free them. Valid pass indices run
    // from 0 to passes - 1.
    Material* MakeMaterial(int passes)
    {
        Shader* shader = MakeShader("Custom/Passes", passes);
        m_Objects.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        return material;
    }
    // Draw commands name meshes by instance ID, so the mesh is produced as a registered object
    // instead of being built on the stack. TearDown destroys it through m_Objects.
    Mesh* MakeTriangle()
    {
        Mesh* mesh =
            static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const int32_t indices[3] = {0, 1, 2};
        mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
        m_Objects.push_back(mesh);
        return mesh;
    }
    // Executes against the global context with a new, empty node queue each time. Temporaries are
    // not handed back here, so they pile up in the buffer until something calls
    // ReleaseExecutionResources.
    void Run(CommandBuffer& buffer)
    {
        RenderNodeQueue queue(kMemTempAlloc);
        ExecuteCommandBuffer(buffer, *ShadingContext::GetGlobal(), queue, 0, nullptr);
    }
    int Count(const std::string& prefix) const { return int(m_Device.Calls(prefix).size()); }

    static inline Shader* s_BlitShader = nullptr;
    PassWatchingDevice m_Device;
    std::vector<Object*> m_Objects;
    bool m_OwnNames = false;
};

// The active temporaries exist only while a buffer executes. Outside of that the lookup returns
// null and reports the property by its name, not by its index.
TEST_F(CommandBufferExecuteTest, FindTempRTOutsideAnExecutionIsAnError)
{
    CommandBuffer buffer;
    LogCapture log;
    EXPECT_EQ(buffer.FindTempRT(FastPropertyName("_Outline").index), nullptr);
    EXPECT_EQ(log.Count("CommandBuffer Unnamed command buffer FindTempRT _Outline called while command buffer is not "
                        "setup for execution (m_ActiveTempRTs is NULL)"),
              1);
}

TEST_F(CommandBufferExecuteTest, AnEmptyBufferTouchesNothing)
{
    CommandBuffer buffer;
    // Drops the calls recorded while the fixture was set up, so the log holds only what this run
    // does.
    m_Device.log.clear();
    Run(buffer);
    EXPECT_TRUE(m_Device.log.empty());
    EXPECT_EQ(buffer.GetActiveTemporaries(), nullptr) << "returns before anything is set up";
}

// The first buffer meets the unknown number at once. The second meets it after one depth bias
// command has run, so there is changed device state to restore and a command left over that must
// not run.
TEST_F(CommandBufferExecuteTest, AnUnknownNumberEndsTheWalkAndTheStateIsStillRestored)
{
    m_Device.SetGlobalDepthBias(1.0f, 2.0f);
    CommandBuffer first;
    first.SetGlobalFloat(1, 0.0f);
    PatchNumber(first, 0, 99);
    {
        LogCapture log;
        Run(first);
        EXPECT_EQ(log.Count("Unknown RenderingCommandBuffer command: 99 (previous command: 33) in Unnamed command "
                            "buffer"),
                  1);
    }
    CommandBuffer later;
    later.SetName("Later");
    later.SetGlobalDepthBias(5.0f, 6.0f);
    later.SetGlobalDepthBias(7.0f, 8.0f);
    later.SetGlobalFloat(FastPropertyName("_Never").index, 3.0f);
    // Index 1 is the second depth bias command. The first one still sets 5 and 6, and its number,
    // 28, is what the message reports as the previous command.
    PatchNumber(later, 1, 99);
    LogCapture log;
    Run(later);
    EXPECT_EQ(log.Count("Unknown RenderingCommandBuffer command: 99 (previous command: 28) in Later"), 1);
    float bias = 0.0f, slope = 0.0f;
    // The bias reads 1 and 2 again, the values set before the run, although the walk ended early
    // after changing them.
    m_Device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.0f);
    EXPECT_EQ(slope, 2.0f);
    int32_t count = 0;
    EXPECT_EQ(
        ShadingContext::GetGlobal()->values.FindValue(FastPropertyName("_Never").index, kShaderPropertyFloat, count),
        nullptr)
        << "nothing after the unknown number runs";
}

// A name that was never allocated makes SetRenderTarget a logged no-op. The buffer runs twice to
// show that the same message text is reported a single time.
TEST_F(CommandBufferExecuteTest, AMissingTemporaryLeavesTheTargetAsItWas)
{
    RenderTexture* target = MakeTexture<RenderTexture>();
    RenderTexture::SetActive(target);
    CommandBuffer buffer;
    buffer.SetRenderTarget(Temporary(FastPropertyName("_Missing").index), 0, -1, 0);
    m_Device.log.clear();
    LogCapture log;
    Run(buffer);
    Run(buffer);
    EXPECT_EQ(log.Count("CommandBuffer: temporary render texture _Missing not found while executing Unnamed command "
                        "buffer (SetRenderTarget)"),
              1)
        << "once per text";
    EXPECT_EQ(Count("SetRenderTargets("), 0) << "neither the command nor the restore binds anything";
    EXPECT_EQ(GetActiveRenderTexture(0), target);
}

// Checks the order of binds and clears in the device log, then the lifetime of the temporary: it
// outlives the run, a second run adds another, and releasing hands both back to the buffer
// manager.
TEST_F(CommandBufferExecuteTest, TheClearGoesIntoTheTemporaryThenTheBlitToTheCameraTarget)
{
    const int32_t name = FastPropertyName("_Glow").index;
    CommandBuffer buffer;
    buffer.GetTemporaryRT(name, 32, 16, 0, 1, 0, 0, 1, false);
    buffer.SetRenderTarget(Temporary(name), 0, -1, 0);
    buffer.ClearRenderTarget(false, true, Vector4f(1, 0, 0, 1), 1.0f);
    buffer.Blit(Temporary(name), Builtin(kBuiltinRTCameraTarget), 0, -1);
    m_Device.log.clear();
    Run(buffer);
    std::vector<std::string> binds;
    for (const std::string& line : m_Device.log)
        if (line.rfind("SetRenderTargets(", 0) == 0 || line.rfind("Clear(", 0) == 0)
            binds.push_back(line.substr(0, line.find(", depth=")));
    // At least three, not exactly three, because restoring the previous target after the commands
    // may bind again.
    ASSERT_GE(binds.size(), 3u);
    EXPECT_EQ(binds[0], "SetRenderTargets(count=1, color0=32x16");
    EXPECT_EQ(binds[1], "Clear(flags=1, r=1");
    EXPECT_NE(binds[2].find("back"), std::string::npos) << "the blit binds the back buffer: " << binds[2];
    ASSERT_EQ(buffer.GetOwnTemporaries().size(), 1u);
    RenderTexture* temporary = buffer.GetOwnTemporaries()[0].second;
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->GetFilterMode(), 1);
    EXPECT_EQ(ShadingContext::GetGlobal()->values.GetTextureId(name), temporary->GetColorTextureID())
        << "set as the global texture of its name";
    Run(buffer);
    EXPECT_EQ(buffer.GetOwnTemporaries().size(), 2u) << "every execution appends its own";
    buffer.ReleaseExecutionResources();
    EXPECT_TRUE(buffer.GetOwnTemporaries().empty());
    EXPECT_EQ(buffer.GetActiveTemporaries(), nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 2);
}

// Separates two kinds of state. Target, depth bias and view matrix belong to the device and go
// back to their earlier values, while global values and keywords live in the shading context and
// stay for whatever renders next.
TEST_F(CommandBufferExecuteTest, GlobalsAndKeywordsStayWhileDeviceStateIsRestored)
{
    RenderTexture* target = MakeTexture<RenderTexture>();
    RenderTexture* other = MakeTexture<RenderTexture>();
    other->SetWidth(8);
    RenderTexture::SetActive(target);
    m_Device.SetGlobalDepthBias(0.5f, 0.25f);
    const Matrix4x4f view = Matrix4x4f().SetTranslate(Vector3f(4, 0, 0));
    m_Device.SetViewMatrix(view);
    const int32_t keyword = ShaderKeywordMap::Create("OUTLINE_ON");
    const int32_t value = FastPropertyName("_OutlineWidth").index;

    CommandBuffer buffer;
    RenderTargetIdentifier id;
    id.instanceID = other->GetInstanceID();
    buffer.SetRenderTarget(id, 0, -1, 0);
    buffer.SetGlobalDepthBias(9.0f, 9.0f);
    const Matrix4x4f moved = Matrix4x4f().SetTranslate(Vector3f(7, 0, 0));
    buffer.SetViewProjectionMatrices(&moved, &moved);
    buffer.SetShaderKeyword(keyword, true);
    // This index does not come from the keyword map. Enabling it is expected to show up as the
    // context's passStencil flag, checked below.
    buffer.SetShaderKeyword(300, true);
    buffer.SetGlobalFloat(value, 2.5f);
    Run(buffer);

    EXPECT_EQ(GetActiveRenderTexture(0), target);
    float bias = 0.0f, slope = 0.0f;
    m_Device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 0.5f);
    // Element 12 is the x translation of a column-major matrix: 4 from the view set before the
    // run, not 7 from the buffer.
    EXPECT_EQ(m_Device.GetViewMatrix().m_Data[12], 4.0f);
    ShadingContext& context = *ShadingContext::GetGlobal();
    EXPECT_TRUE(context.keywords.IsEnabled(keyword));
    EXPECT_TRUE(context.passStencil);
    int32_t count = 0;
    const void* stored = context.values.FindValue(value, kShaderPropertyFloat, count);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*static_cast<const float*>(stored), 2.5f);
    context.keywords.Disable(keyword);
}

// The 3-byte payload ends at byte 19 and is padded to 20, where the array command starts. If the
// walk or the copy lost that padding, neither the array nor the float after it would arrive.
TEST_F(CommandBufferExecuteTest, ACopyReplaysTheSameCommandsPastAnOddPayload)
{
    const float three[3] = {1.0f, 2.0f, 3.0f};
    const int32_t array = FastPropertyName("_CopyArray").index;
    const int32_t value = FastPropertyName("_CopyValue").index;
    CommandBuffer buffer;
    buffer.SetComputeValueParam(0, 8, three, 3); // no compute shader: a 3-byte payload skipped
    buffer.SetGlobalArray(0, array, three, 3);
    buffer.SetGlobalFloat(value, 2.5f);
    CommandBuffer* copy = CommandBuffer::Copy(buffer);
    ASSERT_EQ(copy->GetSizeInBytes(), buffer.GetSizeInBytes());
    Run(*copy);
    // Released before the values are read, so the context must hold its own copy of the array and
    // not a pointer into the stream.
    copy->Release();

    ShadingContext& context = *ShadingContext::GetGlobal();
    int32_t count = 0;
    const float* stored = static_cast<const float*>(context.values.FindValue(array, kShaderPropertyFloat, count));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(stored[2], 3.0f);
    const void* single = context.values.FindValue(value, kShaderPropertyFloat, count);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(*static_cast<const float*>(single), 2.5f);
}

// The material has two passes, so 5 and 7 are both out of range. The two draws give different
// texts, and each is reported once although the buffer runs twice.
TEST_F(CommandBufferExecuteTest, AnInvalidPassIsReportedOncePerTextAndDrawsNothing)
{
    Material* material = MakeMaterial(2);
    Mesh* mesh = MakeTriangle();
    CommandBuffer buffer;
    buffer.DrawMesh(mesh->GetInstanceID(), Matrix4x4f(), material->GetInstanceID(), 0, 5, nullptr);
    const Matrix4x4f matrices[2];
    buffer.DrawMeshInstanced(mesh->GetInstanceID(), 0, material->GetInstanceID(), 7, matrices, 2, nullptr);
    // Taken by value, so it keeps the keyword bits as they were before the run for the byte
    // comparison at the end.
    const ShaderKeywordBits before = ShadingContext::GetGlobal()->keywords;
    m_Device.log.clear();
    LogCapture log;
    Run(buffer);
    Run(buffer);
    EXPECT_EQ(log.Count("RenderingCommandBuffer: invalid pass index 5 in DrawMesh"), 1);
    EXPECT_EQ(log.Count("RenderingCommandBuffer: invalid pass index 7 in DrawMeshInstanced"), 1);
    EXPECT_EQ(Count("DrawBuffers("), 0);
    EXPECT_EQ(std::memcmp(&before, &ShadingContext::GetGlobal()->keywords, sizeof(before)), 0)
        << "no INSTANCING_ON left behind";
}

// Each applied pass of a mesh or procedural draw gets the command's block
// right before its draw; a draw without a block applies none.
TEST_F(CommandBufferExecuteTest, TheDrawsBlockReachesTheDeviceBeforeEachPassDraws)
{
    Material* material = MakeMaterial(2);
    Mesh* mesh = MakeTriangle();
    const int32_t name = GetPropertyNameId("_BlockValue");
    CommandBuffer buffer;
    ShaderPropertySheet block(kMemShader);
    block.SetFloat(name, 3.5f);
    // Pass -1 draws every pass, so this single command applies its block twice, once for each of
    // the material's two passes.
    buffer.DrawMesh(mesh->GetInstanceID(), Matrix4x4f(), material->GetInstanceID(), 0, -1, &block);
    // Set after the first draw was recorded, so 7.25 reaches only the procedural draw and the mesh
    // passes still get 3.5.
    block.SetFloat(name, 7.25f);
    buffer.DrawProcedural(Matrix4x4f(), material->GetInstanceID(), 1, kPrimitiveTriangles, 3, 1, &block);
    buffer.DrawMesh(mesh->GetInstanceID(), Matrix4x4f(), material->GetInstanceID(), 0, 0, nullptr);
    m_Device.log.clear();
    m_Device.appliedSheets.clear();
    Run(buffer);

    ASSERT_EQ(m_Device.appliedSheets.size(), 3u) << "two passes of the mesh, one of the procedural draw";
    const float expected[3] = {3.5f, 3.5f, 7.25f};
    for (size_t i = 0; i < 3; ++i)
    {
        const gfxtest::TestGfxDevice::SheetCopy::Value* value = m_Device.appliedSheets[i].Find(name);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->floats, std::vector<float>{expected[i]}) << i;
    }
    // Every block comes after its pass's set-up and right before its draw.
    std::vector<std::string> sequence;
    for (const std::string& line : m_Device.log)
        for (const char* prefix : {"ApplyPropertySheet(", "DrawBuffers(", "DrawNullGeometry("})
            if (line.rfind(prefix, 0) == 0)
                sequence.push_back(prefix);
    // Three pairs of block and draw, then a lone DrawBuffers for the last mesh draw, which was
    // recorded without a block.
    const std::vector<std::string> want = {"ApplyPropertySheet(", "DrawBuffers(",        "ApplyPropertySheet(",
                                           "DrawBuffers(",        "ApplyPropertySheet(", "DrawNullGeometry(",
                                           "DrawBuffers("};
    EXPECT_EQ(sequence, want);
}

// The three entries in s_Seen arrive in recording order: the instanced draw's pass, the plugin
// event, then the plain draw's pass. The size of 3 also shows that each draw chose its programs
// once.
TEST_F(CommandBufferExecuteTest, InstancingIsOnOnlyForTheInstancedDraws)
{
    Material* material = MakeMaterial(1);
    Mesh* mesh = MakeTriangle();
    const int32_t instancing = ShaderKeywordMap::Create("INSTANCING_ON");
    // Static so that the plugin event's lambda can reach it without a capture and still convert to
    // a plain function pointer. It keeps its contents between runs of the test, hence the clear.
    static std::vector<bool> s_Seen;
    s_Seen.clear();
    CommandBuffer buffer;
    const Matrix4x4f matrices[3];
    buffer.DrawMeshInstanced(mesh->GetInstanceID(), 0, material->GetInstanceID(), 0, matrices, 3, nullptr);
    buffer.IssuePluginEvent([](int32_t) { s_Seen.push_back(false); }, 0);
    buffer.DrawMesh(mesh->GetInstanceID(), Matrix4x4f(), material->GetInstanceID(), 0, 0, nullptr);
    // The pass application sees the keyword through the context's set: read
    // it at the device's program choice.
    m_Device.onSetShaders = [&] { s_Seen.push_back(ShadingContext::GetGlobal()->keywords.IsEnabled(instancing)); };
    Run(buffer);
    // The callback refers to a local of this test, so it is removed before TearDown could reach
    // the device with that local gone.
    m_Device.onSetShaders = nullptr;
    ASSERT_EQ(s_Seen.size(), 3u);
    EXPECT_TRUE(s_Seen[0]) << "the instanced draw's pass";
    EXPECT_FALSE(s_Seen[2]) << "the plain draw's pass";
    EXPECT_FALSE(ShadingContext::GetGlobal()->keywords.IsEnabled(instancing));
    EXPECT_GE(Count("DrawBuffers("), 1) << "the plain mesh draws";
}
// Follows one buffer through a camera's list and then a light's list, checking the temporaries,
// the masks and the references held. The buffer count starts at 1 for the creator.
TEST_F(CommandBufferExecuteTest, TwoRunsInOneCameraRenderTakeTwoTemporariesReturnedWhenTheCameraFinishes)
{
    // The class name list ends with a null pointer, which takes the place of a count.
    const char* classes[] = {"Camera", "Light", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
    Camera& camera = *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    Light& light = *static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
    CommandBuffer* buffer = ORVEX_NEW(CommandBuffer, kMemRenderer);
    buffer->GetTemporaryRT(FastPropertyName("_Blur").index, 16, 16, 0, 1, 0, 0, 1, false);
    camera.GetCommandBuffers().Add(kCameraEventAfterEverything, buffer, kShadowPassMaskAll);
    camera.GetCommandBuffers().Add(kCameraEventAfterEverything, buffer, kShadowPassMaskAll);
    ExecuteCameraEvent(camera, kCameraEventAfterEverything);
    EXPECT_EQ(buffer->GetOwnTemporaries().size(), 2u) << "the buffer added twice runs twice";
    EXPECT_NE(buffer->GetOwnTemporaries()[0].second, buffer->GetOwnTemporaries()[1].second);
    // Finishing the camera's render is what returns the temporaries. Both textures then lie free
    // in the buffer manager, ready for reuse.
    camera.CleanupAfterRender(nullptr);
    EXPECT_TRUE(buffer->GetOwnTemporaries().empty());
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 2);

    {
        LogCapture log;
        EXPECT_FALSE(light.AddCommandBuffer(kLightEventBeforeShadowMap, nullptr, kShadowPassMaskAll));
        EXPECT_EQ(log.Count("null CommandBuffer passed to Light.AddCommandBuffer"), 1);
    }
    EXPECT_TRUE(light.AddCommandBuffer(kLightEventBeforeShadowMapPass, buffer, 0x40));
    RenderNodeQueue queue(kMemTempAlloc);
    // The pass mask comes from the argument and not from the light's own type, so one light can
    // stand in for a point light here and for a directional one below. Face 0 of a point light
    // shares no bit with 0x40.
    light.ExecuteCommandBuffers(kLightEventBeforeShadowMapPass, LightShadowPassMask(kLightPoint, 0),
                                *ShadingContext::GetGlobal(), queue);
    EXPECT_TRUE(buffer->GetOwnTemporaries().empty()) << "a point light's face never runs a cascade buffer";
    light.ExecuteCommandBuffers(kLightEventBeforeShadowMapPass, LightShadowPassMask(kLightDirectional, 0),
                                *ShadingContext::GetGlobal(), queue);
    EXPECT_EQ(buffer->GetOwnTemporaries().size(), 1u);
    // No camera finishes in this part, so the light's list returns the temporary itself.
    light.GetCommandBufferList().ReleaseTempResources();

    // One reference from the creator, two from the camera's list and one from the light's list.
    EXPECT_EQ(buffer->GetRefCount(), 4);
    DestroyObjectHighLevel(gameObject, true);
    EXPECT_EQ(buffer->GetRefCount(), 1) << "the camera's and the light's lists go with them";
    buffer->Release();
}
} // namespace
