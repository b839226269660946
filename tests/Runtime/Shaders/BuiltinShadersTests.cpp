// The error and clear shaders asked for through the built-in shader hook,
// the two global sub-shader choice values, and the lists of shaders found
// unusable with their per-frame processing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/ImmediateDrawingRecord.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/UnsupportedShaders.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"
#include "tests/Support/EngineFixture.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
// Tests what happens to shaders found through the built-in shader hook, to the two global
// sub-shader choice values, and to shaders marked unusable. The hook is a plain function, Answer,
// that looks a name up in the static table s_Answer and logs each request in s_Asked, so a test
// decides which resources exist and then checks how often they were wanted. Every test starts from
// reset global state with that hook installed. Shaders made through MakeShader belong to the
// fixture until Destroy or TearDown frees them, and global values a test changes have to be put
// back before the next one runs.
class BuiltinShadersTest : public EngineFixture
{
protected:
    // The engine's built-in shader state, the two marked lists and the static vectors all outlive
    // a single test, so they are emptied here before the hook goes in.
    void SetUp() override
    {
        EngineFixture::SetUp();
        ResetBuiltinShaderState();
        ClearUnsupportedShaderLists();
        s_Asked.clear();
        s_Answer.clear();
        const BuiltinShaderHooks hooks = {&Answer};
        SetBuiltinShaderHooks(&hooks);
    }
    void TearDown() override
    {
        // With the hook removed first, no later step of the teardown can be answered with a shader
        // that the loop below is about to destroy.
        SetBuiltinShaderHooks(nullptr);
        ClearUnsupportedShaderLists();
        // Shaders first: a shader may still point to the shared default
        // runtime shader that the reset destroys.
        for (Shader* shader : m_Shaders)
            if (shader != nullptr)
                DestroyAndFreeObject(shader);
        m_Shaders.clear();
        ResetBuiltinShaderState();
        EngineFixture::TearDown();
    }

    // The shader comes back with neither a parsed form nor a runtime shader; a test reads or sets
    // one when it needs it.
    Shader* MakeShader()
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Shaders.push_back(shader);
        return shader;
    }
    // The entry is set to null instead of erased, which is why the loop takes a reference to the
    // pointer. TearDown skips null entries, so the shader is not freed twice.
    void Destroy(Shader* shader)
    {
        for (Shader*& kept : m_Shaders)
            if (kept == shader)
                kept = nullptr;
        DestroyAndFreeObject(shader);
    }

    // The resource the hook answers for a name, and every name asked for.
    static Shader* Answer(const char* name)
    {
        // The name is logged before the search, so requests that find nothing are counted too.
        s_Asked.push_back(name);
        for (const auto& [resource, shader] : s_Answer)
            if (resource == name)
                return shader;
        return nullptr;
    }
    // Both vectors are static because the hook has no pointer to the fixture it serves.
    static inline std::vector<std::string> s_Asked;
    static inline std::vector<std::pair<std::string, Shader*>> s_Answer;

    shadertest::ScopedPropertyNames m_Names;
    std::vector<Shader*> m_Shaders;
};

TEST_F(BuiltinShadersTest, TheErrorAndClearShadersLoadOnceAndAMissingOneIsAskedForOnce)
{
    SetBuiltinShaderHooks(nullptr);
    EXPECT_EQ(Shader::GetDefault(), nullptr) << "by default there is no built-in shader";
    const BuiltinShaderHooks hooks = {&Answer};
    SetBuiltinShaderHooks(&hooks);

    EXPECT_EQ(Shader::GetDefault(), nullptr);
    EXPECT_EQ(Shader::GetDefault(), nullptr);
    EXPECT_EQ(s_Asked, (std::vector<std::string>{"Internal-ErrorShader.shader"}))
        << "a missing resource is asked for once, not at every draw that needs it";

    // Hooks set again may have what the last ones lacked.
    Shader* error = MakeShader();
    Shader* clear = MakeShader();
    // Filling the table is not enough by itself, since the earlier miss is remembered; installing
    // the hooks again is what makes the next GetDefault ask once more.
    s_Answer = {{"Internal-ErrorShader.shader", error}, {"Internal-Clear.shader", clear}};
    SetBuiltinShaderHooks(&hooks);
    s_Asked.clear();
    EXPECT_EQ(Shader::GetDefault(), error);
    EXPECT_EQ(Shader::GetDefault(), error);
    EXPECT_EQ(Shader::GetClearShader(), clear);
    EXPECT_EQ(Shader::GetClearShader(), clear);
    EXPECT_EQ(s_Asked, (std::vector<std::string>{"Internal-ErrorShader.shader", "Internal-Clear.shader"}))
        << "a loaded shader is held";

    // The table still holds the destroyed pointer until its entry is replaced two lines below, so
    // nothing may ask for the error shader in between.
    Destroy(error);
    Shader* again = MakeShader();
    s_Answer[0].second = again;
    EXPECT_EQ(Shader::GetDefault(), again) << "a destroyed error shader is loaded again";
    EXPECT_EQ(Shader::GetClearShader(), clear);
}

// The baker's resource file, read back through the engine's reader at the
// table's local ids: the shaders, their passes and each pass's own programs.
TEST_F(BuiltinShadersTest, TheBakedResourceFileHoldsItsShadersAtTheirTableIds)
{
    OpenedFile opened(WriteBuiltinResourcesFile({kShaderCompPlatformD3D11, kShaderCompPlatformD3D9}));
    ASSERT_EQ(opened.result, kSerializedFileOpened);
    struct Expected
    {
        int64_t pathID;
        const char* name;
        size_t passes;
        const char* lastMarker;
    };
    const Expected expected[] = {
        {17, "Hidden/InternalErrorShader", 1, "ps:error"},
        {68, "Hidden/Internal-Clear", 8, "ps:clear7"},
        {10101, "Orvex/Font", 1, "ps:font"},
    };
    for (const Expected& e : expected)
    {
        Shader* shader = MakeShader();
        ReadSerializedObject(*opened.file, e.pathID, false, false, nullptr, nullptr, *shader);
        ASSERT_NE(shader->GetParsedForm(), nullptr);
        const SerializedShader& form = *shader->GetParsedForm();
        EXPECT_STREQ(form.m_Name.c_str(), e.name);
        ASSERT_EQ(form.m_SubShaders.size(), 1u);
        EXPECT_EQ(form.m_SubShaders[0].m_Passes.size(), e.passes);
        const SerializedPass& last = form.m_SubShaders[0].m_Passes[e.passes - 1];
        // Mask 0x6 has bits 1 and 2 set, so a pass carries two programs, and passes take their
        // blob entries in pairs. The last entry of the clear shader's eight passes is therefore 2
        // * 8 - 1 = 15, and that of a single pass is 1.
        EXPECT_EQ(last.m_ProgramMask, 0x6u);
        EXPECT_EQ(last.m_Programs[2].m_SubPrograms[0].m_BlobIndex, uint32_t(2 * e.passes - 1));
        // Built from an iterator range because the blob is binary: a zero byte would end a C
        // string before the marker is reached.
        const std::string blob(shader->GetProgramBlob().begin(), shader->GetProgramBlob().end());
        EXPECT_NE(blob.find(e.lastMarker), std::string::npos) << e.name;
        EXPECT_TRUE(shader->IsBaked());
    }
    // The font shader blends the text over what is drawn, on both faces,
    // whatever the depth.
    Shader* font = MakeShader();
    ReadSerializedObject(*opened.file, 10101, false, false, nullptr, nullptr, *font);
    const SerializedShaderState& text = font->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_State;
    EXPECT_EQ(text.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(text.rtBlend[0].destBlend.val, 10.0f);
    EXPECT_EQ(text.culling.val, 0.0f);
    EXPECT_EQ(text.zTest.val, 8.0f);
    EXPECT_EQ(text.zWrite.val, 0.0f);
    // Clear pass i writes colour with bit 0, depth with bit 1, stencil with
    // bit 2.
    Shader* clear = MakeShader();
    ReadSerializedObject(*opened.file, 68, false, false, nullptr, nullptr, *clear);
    const auto& passes = clear->GetParsedForm()->m_SubShaders[0].m_Passes;
    for (size_t i = 0; i < passes.size(); ++i)
    {
        const SerializedShaderState& state = passes[i].m_State;
        // Pass 5 is binary 101, so it must have colour mask 15, depth writing 0 and a named
        // stencil reference; pass 0 must have none of the three.
        EXPECT_EQ(state.rtBlend[0].colMask.val, (i & 1) != 0 ? 15.0f : 0.0f) << i;
        EXPECT_EQ(state.zWrite.val, (i & 2) != 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(state.stencilRef.name.IsValid(), (i & 4) != 0) << i;
    }
}

TEST_F(BuiltinShadersTest, TheGlobalMaximumLODAndRenderPipelineStartUnsetAndKeepWhatIsSet)
{
    // This is the largest 32-bit signed value, so a limit that was never set excludes no
    // sub-shader.
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 2147483647);
    EXPECT_STREQ(Shader::GetGlobalRenderPipeline().c_str(), "");
    Shader::SetGlobalMaximumLOD(200);
    Shader::SetGlobalRenderPipeline("OrvexPipeline");
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 200);
    EXPECT_STREQ(Shader::GetGlobalRenderPipeline().c_str(), "OrvexPipeline");
    // A null name is accepted and leaves the empty string, the same as the unset state.
    Shader::SetGlobalRenderPipeline(nullptr);
    EXPECT_STREQ(Shader::GetGlobalRenderPipeline().c_str(), "");
    ResetBuiltinShaderState();
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 2147483647);
}

TEST_F(BuiltinShadersTest, MarksFromSeveralThreadsAreAllKeptAndProcessingEmptiesBothLists)
{
    Shader* purged = MakeShader();
    Shader* replaced = MakeShader();
    Shader* gone = MakeShader();
    // The id is taken now because the pointer cannot be used once the shader is destroyed, while
    // the list is still expected to hold the id.
    const int32_t goneID = gone->GetInstanceID();
    constexpr int kMarksPerThread = 200;
    std::vector<std::thread> threads;
    // Threads 0 and 2 mark for purge, 1 and 3 for replacement, so each list receives 2 * 200 = 400
    // marks. The thread number is captured by value because the loop variable changes while the
    // threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kMarksPerThread; ++i)
                {
                    if (t % 2 == 0)
                        Shader::MarkForPurge(purged);
                    else
                        Shader::MarkForReplacement(replaced);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // The null mark must add nothing, so the purge list stays at 400. The mark for the shader
    // destroyed next makes the other list 401 long, with its id at the end.
    Shader::MarkForPurge(nullptr);
    Shader::MarkForReplacement(gone);
    Destroy(gone);

    const dynamic_array<int32_t> purge = GetShadersMarkedForPurge();
    const dynamic_array<int32_t> replace = GetShadersMarkedForReplacement();
    // The same shader marked 400 times gives 400 entries: marking does not filter duplicates, it
    // only must not lose any when threads collide.
    ASSERT_EQ(purge.size(), size_t(2 * kMarksPerThread));
    ASSERT_EQ(replace.size(), size_t(2 * kMarksPerThread + 1));
    EXPECT_EQ(purge[0], purged->GetInstanceID());
    EXPECT_EQ(replace.back(), goneID);

    // Neither shader has a runtime shader: both stay without one, and the
    // recorded immediate-drawing pass is untouched.
    GetImmediateDrawingRecord() = {replaced->GetInstanceID(), 3};
    // One listed id no longer belongs to a live shader, so processing has to look ids up and pass
    // over those that find nothing.
    Shader::ProcessUnsupportedShaders();
    EXPECT_TRUE(GetShadersMarkedForPurge().empty());
    EXPECT_TRUE(GetShadersMarkedForReplacement().empty());
    EXPECT_EQ(GetImmediateDrawingRecord().pass, 3);
    // The record is global, so it is emptied again for the tests that follow.
    GetImmediateDrawingRecord() = {};
}

// A runtime shader whose sub-shaders each hold one pass: a grab pass (usable
// with render textures of any size) when the entry is true, else a pass
// without programs.
RuntimeShader* MakeRuntimeShader(std::initializer_list<bool> usable)
{
    // Sub-shaders are added in the order of the list, so {false, true} puts the usable one at
    // index 1.
    RuntimeShader* runtimeShader = ORVEX_NEW(RuntimeShader, kMemShader);
    for (bool supported : usable)
    {
        SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
        subShader->AddPass(ORVEX_NEW(ShaderPass, kMemShader, supported ? kPassTypeGrab : kPassTypeNormal));
        runtimeShader->AddSubShader(subShader);
    }
    return runtimeShader;
}

TEST_F(BuiltinShadersTest, ProcessingPurgesUnusableSubShadersAndSwitchesEmptiedShadersToTheErrorShaders)
{
    // The capabilities are global and are changed on the next line, so the whole structure is kept
    // and put back at the end of the test.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().npotRenderTextureSupport = 1;
    // Whatever processing prints is captured and then dropped, keeping it out of the test output.
    testing::internal::CaptureStdout();

    Shader* error = MakeShader();
    // The error shader gets an unusable sub-shader on purpose. Were it treated like other marked
    // shaders, it would end up empty, so a count still at 1 afterwards proves the exemption.
    RuntimeShader* shared = MakeRuntimeShader({false});
    error->SetRuntimeShader(shared);
    s_Answer = {{"Internal-ErrorShader.shader", error}};
    ASSERT_EQ(Shader::GetDefault(), error);
    EXPECT_EQ(GetDefaultRuntimeShader(), shared);

    Shader* partly = MakeShader();
    RuntimeShader* kept = MakeRuntimeShader({false, true});
    partly->SetRuntimeShader(kept);
    Shader* emptied = MakeShader();
    emptied->SetRuntimeShader(MakeRuntimeShader({false}));
    Shader* replaced = MakeShader();
    // This shader is usable and is replaced all the same: a replacement mark does not depend on
    // what its sub-shaders support.
    replaced->SetRuntimeShader(MakeRuntimeShader({true}));
    Shader::MarkForPurge(partly);
    Shader::MarkForPurge(emptied);
    Shader::MarkForPurge(error);
    Shader::MarkForReplacement(replaced);
    Shader::MarkForReplacement(error);
    // The record names pass 2 of a shader that is about to get another runtime shader. That pass
    // number means nothing for the new one, so processing must set it to -1.
    GetImmediateDrawingRecord() = {emptied->GetInstanceID(), 2};
    Shader::ProcessUnsupportedShaders();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(partly->GetRuntimeShader(), kept);
    EXPECT_EQ(kept->GetSubShaderCount(), 1);
    // The usable sub-shader stood at index 1 and moves to 0 once the unusable one before it is
    // taken out.
    EXPECT_EQ(kept->GetSubShader(0)->GetPass(0)->type, kPassTypeGrab);
    EXPECT_EQ(kept->GetRemovedSubShaderCount(), 1u) << "removed sub-shaders wait until purged";
    EXPECT_EQ(emptied->GetRuntimeShader(), shared) << "a shader left without sub-shaders is replaced";
    EXPECT_EQ(GetImmediateDrawingRecord().pass, -1);
    EXPECT_EQ(replaced->GetRuntimeShader(), shared);
    EXPECT_EQ(error->GetRuntimeShader(), shared);
    EXPECT_EQ(shared->GetSubShaderCount(), 1) << "the shared default is never purged";
    GetImmediateDrawingRecord() = {};
    GetGraphicsCaps() = savedCaps;
}
} // namespace
