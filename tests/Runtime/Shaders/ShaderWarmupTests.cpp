// Shader warm-up on a Direct3D 11 test device whose dynamic geometry buffer
// records its chunk and draws: which keyword sets a full warm-up draws, its
// summary line, the frame bracket and the saved matrices, and what a
// variant collection draws once per change.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/UnsupportedShaders.h"
#include "ShaderTestSupport.h"

namespace
{
using shadertest::Variant;

// Keeps its one chunk in memory and records each draw's shader channels.
class WarmupBuffer : public DynamicGeometryBuffer
{
public:
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                  DynamicGeometryChunk& chunk) override
    {
        // Plays a device that has no room for a chunk; nothing is recorded in that case.
        if (refuse)
            return false;
        // Filled with a value other than zero, so that a test finding zeros knows that the warm-up
        // wrote them.
        std::memset(bytes, 0xCD, sizeof(bytes));
        chunk.vertices = bytes;
        request = {stride, maxVertices, maxIndices, uint32_t(topology)};
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunk&, uint32_t vertices, uint32_t indices) override
    {
        released = {vertices, indices};
    }
    // The warm-up is expected to reuse its one chunk and to pass the same mesh channels and no
    // ranges with each draw. The shader channels are what differs, so they alone are kept.
    void DrawChunk(const DynamicGeometryChunk& chunk, ChannelAssigns shaderChannels, uint32_t meshChannels,
                   VertexDeclaration*, const DrawBufferRange* ranges, int32_t) override
    {
        EXPECT_EQ(chunk.vertices, bytes);
        EXPECT_EQ(meshChannels, 0x9Fu);
        EXPECT_EQ(ranges, nullptr);
        draws.push_back(shaderChannels);
    }

    bool refuse = false;
    // Has to hold stride times vertices of the chunk asked for, 60 * 3 = 180 bytes in these tests;
    // a larger request would need a larger array.
    uint8_t bytes[256];
    std::vector<uint32_t> request;
    std::vector<uint32_t> released;
    std::vector<uint32_t> draws;
};

class WarmupDevice : public shadertest::ScopedRendererDevice
{
public:
    explicit WarmupDevice(int32_t renderer) : ScopedRendererDevice(renderer, 5) {}
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override { return ORVEX_NEW(WarmupBuffer, m_MemoryLabel); }
    // Begin and end go into one list, so a test can check their order as well as their number.
    void BeginFrame() override
    {
        frames.push_back("begin");
        ScopedRendererDevice::BeginFrame();
    }
    void EndFrame() override
    {
        frames.push_back("end");
        ScopedRendererDevice::EndFrame();
    }
    bool IsValidState() override { return valid; }
    // The cast holds because CreateDynamicGeometryBuffer above makes no other type.
    WarmupBuffer& Buffer() { return *static_cast<WarmupBuffer*>(GetDynamicGeometryBuffer()); }

    bool valid = true;
    std::vector<std::string> frames;
};

// Variants of one stage with these keyword texts; the vertex ones carry
// channel mask 1 << (index + 1) so a draw names the vertex variant chosen.
void AddVariants(SerializedPass& pass, int32_t stage, const std::vector<const char*>& keywords)
{
    SerializedProgram& program = pass.m_Programs[stage];
    // Drops the single variant that AddPass put in, so that the masks below count from the first
    // text in the list.
    program.m_SubPrograms.clear();
    for (const char* text : keywords)
    {
        program.m_SubPrograms.push_back(Variant(stage == 1 ? 15 : 16, stage == 1 ? "vs" : "ps", text));
        // The size is read after the push, so the variants get 2, 4, 8, 16 in turn; a recorded
        // draw of 4 means the second one. Fragment variants get masks too, but the tests read the
        // draws as vertex variants.
        program.m_SubPrograms.back().m_Channels.m_SourceMap = 1u << program.m_SubPrograms.size();
    }
    // Worked out again from both stages, since an empty list removes a program: both present give
    // 0x6, the vertex program alone 0x2.
    pass.m_ProgramMask =
        (pass.m_Programs[1].m_SubPrograms.empty() ? 0u : 0x2u) | (pass.m_Programs[2].m_SubPrograms.empty() ? 0u : 0x4u);
}

// The largest 32-bit signed number, so no sub-shader's LOD can lie above the limit.
constexpr int32_t kNoLODLimit = 2147483647;

class ShaderWarmupTest : public ShaderFixture
{
protected:
    // The built-in shader state, the unsupported lists and the LOD limit outlive a test, so they
    // are reset here and again in TearDown. No device is made: a test calls UseDevice before it
    // builds a shader.
    void SetUp() override
    {
        ShaderFixture::SetUp();
        InstallShadersWiring();
        shadertest::GiveUsualCaps();
        ResetBuiltinShaderState();
        ClearUnsupportedShaderLists();
        Shader::SetGlobalMaximumLOD(kNoLODLimit);
    }
    void TearDown() override
    {
        ClearUnsupportedShaderLists();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        ResetBuiltinShaderState();
        Shader::SetGlobalMaximumLOD(kNoLODLimit);
        // The device goes after the shaders that were built on it, and before the base class ends
        // the object world.
        m_Device.reset();
        ShaderFixture::TearDown();
    }
    // Devices install themselves over the previous one: the old one goes first.
    void UseDevice(int32_t renderer)
    {
        // Assigning alone would build the new device first: it would remember the old one as its
        // predecessor, and the old one's destructor would then put back the device before it,
        // leaving the new one uninstalled.
        m_Device.reset();
        m_Device = std::make_unique<WarmupDevice>(renderer);
    }
    template<class Fill>
    Shader* Build(Fill fill)
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        shader->SetName("Warm");
        shader->GetParsedForm()->m_Name = "Warm";
        // The form is filled before AwakeAfterLoad, which builds the runtime shader from it; later
        // changes to the form would not be part of that build.
        fill(*shader->GetParsedForm());
        shader->AwakeAfterLoadOnLoadingThread();
        // Registered before the build, so TearDown frees the shader whatever the build does.
        m_Objects.push_back(shader);
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        return shader;
    }
    std::string WarmupAll()
    {
        testing::internal::CaptureStdout();
        Shader::WarmupAllShaders();
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<WarmupDevice> m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(ShaderWarmupTest, EveryShaderWarmsTheVariantsOfItsLargerProgramOnce)
{
    struct Case
    {
        std::vector<const char*> vertex;
        std::vector<const char*> fragment;
        std::vector<uint32_t> draws; // the vertex variant each draw chose
    };
    // In the first case the vertex program's own sets would have ended in 16, so the final 2 shows
    // that a tie goes to the fragment program. The second has three against two and the third two
    // against one, so there the vertex sets are drawn: 2, 4, 8 and 2, 4.
    const Case cases[] = {
        // Four and four: the fragment program's sets (KW_C picks the plain
        // vertex variant).
        {{"", "KW_A", "KW_B", "KW_D"}, {"", "KW_A", "KW_B", "KW_C"}, {2, 4, 8, 2}},
        {{"", "KW_A", "KW_B"}, {"", "KW_C"}, {2, 4, 8}},
        {{"", "KW_A"}, {"KW_A"}, {2, 4}},
    };
    for (const Case& c : cases)
    {
        UseDevice(kGfxRendererD3D11);
        Build(
            [&](SerializedShader& form)
            {
                SerializedPass& pass = shadertest::AddPass(form.m_SubShaders.emplace_back(), "P");
                AddVariants(pass, 1, c.vertex);
                AddVariants(pass, 2, c.fragment);
            });
        const std::string line = WarmupAll();
        EXPECT_EQ(m_Device->Buffer().draws, c.draws) << c.vertex.size() << "/" << c.fragment.size();
        // Finding the text at position 0 tests how the line begins; what follows the number of
        // combinations is left open.
        EXPECT_EQ(line.rfind("Shader warmup: 1 shaders " + std::to_string(c.draws.size()) + " combinations ", 0), 0u)
            << line;
        // Freed inside the loop because a full warm-up covers the shaders that exist: one left
        // over would turn "1 shaders" into 2 in the next case. The list is cleared so that
        // TearDown does not destroy them again.
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
    }
}

TEST_F(ShaderWarmupTest, AFullWarmupDrawsOneZeroChunkInsideItsOwnFrameAndRestoresTheMatrices)
{
    UseDevice(kGfxRendererD3D11);
    Shader* shader =
        Build([](SerializedShader& form) { shadertest::AddPass(form.m_SubShaders.emplace_back(), "Lit"); });
    // A pass without programs (a build would drop it).
    shader->GetRuntimeShader()->GetSubShader(0)->AddPass(ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal));
    // A view matrix that is not identity, so the 2 read back at the end proves it was restored.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    m_Device->SetViewMatrix(view);
    const std::string line = WarmupAll();
    // One combination is the Lit pass's variant and the other the empty pass. The empty pass draws
    // nothing, which is why a single draw is recorded below.
    EXPECT_EQ(line.rfind("Shader warmup: 1 shaders 2 combinations ", 0), 0u) << "a pass without programs counts one";
    WarmupBuffer& buffer = m_Device->Buffer();
    EXPECT_EQ(buffer.request, (std::vector<uint32_t>{60, 3, 0, uint32_t(kPrimitiveTriangleStrip)}));
    EXPECT_EQ(buffer.released, (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(std::vector<uint8_t>(buffer.bytes, buffer.bytes + 180), std::vector<uint8_t>(180, 0));
    EXPECT_EQ(buffer.draws.size(), 1u);
    EXPECT_EQ(m_Device->frames, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(m_Device->GetViewMatrix().GetPosition().y, 2.0f);

    // The test opens the frame itself and clears the list, so anything recorded afterwards would
    // come from the warm-up.
    m_Device->BeginFrame();
    m_Device->frames.clear();
    WarmupAll();
    EXPECT_TRUE(m_Device->frames.empty()) << "a frame already begun is left to its owner";
    // The test's frame is ended and the list cleared, so the begin and end found below are the
    // warm-up's own: it brackets a frame even when the device's state makes it skip the work and
    // print no line.
    m_Device->valid = false;
    m_Device->EndFrame();
    m_Device->frames.clear();
    EXPECT_EQ(WarmupAll(), "") << "an invalid device skips the warm-up";
    EXPECT_EQ(m_Device->frames, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(ShaderWarmupTest, WithoutAChunkThePassesAreAppliedAndCountedButNothingDrawn)
{
    // Two ways to end up without a draw: the null renderer, whose buffer here would grant a chunk,
    // and Direct3D 11 with a buffer that refuses one. The pass is counted in both.
    for (int32_t renderer : {int32_t(kGfxRendererNull), int32_t(kGfxRendererD3D11)})
    {
        UseDevice(renderer);
        m_Device->Buffer().refuse = renderer != kGfxRendererNull;
        Build([](SerializedShader& form) { shadertest::AddPass(form.m_SubShaders.emplace_back(), "P"); });
        EXPECT_EQ(WarmupAll().rfind("Shader warmup: 1 shaders 1 combinations ", 0), 0u);
        EXPECT_TRUE(m_Device->Buffer().draws.empty());
        // Destroyed while their device is still installed, as the next round's UseDevice replaces
        // it.
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
    }
}

TEST_F(ShaderWarmupTest, ACollectionDrawsItsVariantsOncePerChange)
{
    UseDevice(kGfxRendererD3D11);
    // Sub-shader 0 (LOD 300): a shadow caster; sub-shader 1 (LOD 100): a
    // plain pass and another shadow caster with a KW_LOW variant.
    Shader* shader = Build(
        [](SerializedShader& form)
        {
            SerializedSubShader& high = form.m_SubShaders.emplace_back();
            high.m_LOD = 300;
            SerializedPass& highCaster = shadertest::AddPass(high, "HighCaster");
            // The LightMode tag is what makes this a shadow caster pass, and the collection's
            // light mode is matched against it.
            highCaster.m_State.m_Tags.tags.emplace_back(CoreString("LightMode"), CoreString("ShadowCaster"));
            AddVariants(highCaster, 1, {"KW_HIGH"});
            SerializedSubShader& low = form.m_SubShaders.emplace_back();
            low.m_LOD = 100;
            AddVariants(shadertest::AddPass(low, "Plain"), 1, {""});
            SerializedPass& lowCaster = shadertest::AddPass(low, "LowCaster");
            lowCaster.m_State.m_Tags.tags.emplace_back(CoreString("LightMode"), CoreString("ShadowCaster"));
            AddVariants(lowCaster, 1, {"", "KW_LOW"});
        });
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(&ShaderVariantCollection::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Objects.push_back(collection);

    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_TRUE(m_Device->frames.empty()) << "an empty collection leaves the device alone";

    const ShaderKeywordBits none;
    ShaderKeywordBits lowKeyword;
    lowKeyword.Enable(ShaderKeywordMap::Create("KW_LOW"));
    // No LOD limit is set yet, so the first sub-shader is used. Its caster has just the KW_HIGH
    // variant, which is chosen even for the empty keyword set and draws with mask 2.
    ASSERT_TRUE(collection->Add(shader, kLightModeShadowCaster, none));
    collection->WarmUp();
    EXPECT_EQ(m_Device->Buffer().draws, (std::vector<uint32_t>{2})) << "the first sub-shader's caster";
    collection->WarmUp();
    EXPECT_EQ(m_Device->Buffer().draws.size(), 1u) << "nothing changed since";

    // 300 is above the limit and 100 within it, so the second sub-shader is used from here on.
    Shader::SetGlobalMaximumLOD(200);
    m_Device->Buffer().draws.clear();
    ASSERT_TRUE(collection->Add(shader, kLightModeAlways, none));
    ASSERT_TRUE(collection->Add(shader, kLightModeShadowCaster, lowKeyword));
    ASSERT_TRUE(collection->Add(shader, 5, none)) << "a light mode no pass has";
    collection->WarmUp();
    // Adding variants makes the whole collection due again, the one drawn earlier included. Plain
    // gives 2, the low caster 2 without keywords and 4 with KW_LOW, its second variant; mode 5
    // matches no pass and adds no draw.
    EXPECT_EQ(m_Device->Buffer().draws, (std::vector<uint32_t>{2, 2, 4}))
        << "the plain pass, then the caster within the LOD with each keyword set";

    m_Device->valid = false;
    m_Device->Buffer().draws.clear();
    // The removal is a change, so the next WarmUp does not stop at the mark left by the last one
    // and really meets the invalid device.
    collection->Remove(shader, 5, none);
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp()) << "warmed up even when the device could not draw";
    EXPECT_TRUE(m_Device->Buffer().draws.empty());
}
} // namespace
