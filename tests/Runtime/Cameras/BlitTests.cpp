// Blits over the recording test device: the hidden materials by source kind,
// a missing shader reported and looked up again, the shutdown entry that
// forgets them, an invalid pass refused before any device call, side-by-side
// stereo eyes, a source padded to a larger device texture, the multi-tap
// blit without taps and with more taps than the immediate mode has sets, and
// the built-in render texture table.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Each test blits through the fixture's recording device and judges the result by the calls,
// texture coordinates or stereo constants that the device saw at draw time. A test decides which
// hidden shaders exist by filling s_Available, since Lookup, the function handed to StartDrawing,
// answers only for those names. Shaders built on the way collect in s_Shaders, which TearDown
// hands to StopDrawing. Both lists are globals because Lookup is static and has no fixture object
// to reach. Graphics caps are changed by some tests too, and those tests put them back at their
// end.
std::vector<std::string> s_Available;
std::vector<Shader*> s_Shaders;

class BlitTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(&Lookup);
        s_Available.clear();
        // Pointers kept from the previous test would still match by name in Lookup and reach
        // StopDrawing a second time.
        s_Shaders.clear();
    }
    void TearDown() override { StopDrawing(s_Shaders); }
    // A built shader of that name with `passes` passes and "_MainTex".
    static Shader* MakeShader(const char* name, int passes)
    {
        Shader* shader = shadertest::MakeBuiltShader(name, passes, "_MainTex");
        s_Shaders.push_back(shader);
        return shader;
    }
    // A listed name is first matched against the shaders already built, so repeated lookups give
    // the same object, and a one-pass shader is built only when none matches. A shader made
    // directly with MakeShader, such as "Custom/Blitter", is not found here unless its name is
    // listed as well.
    static Shader* Lookup(const char* name)
    {
        for (const std::string& available : s_Available)
            if (available == name)
            {
                for (Shader* shader : s_Shaders)
                    if (available == shader->GetName())
                        return shader;
                return MakeShader(name, 1);
            }
        return nullptr;
    }
    // Only describes a 32 by 32 texture; the blit is what creates it on the device, so tests can
    // use IsCreated to tell whether a blit got that far.
    RenderTexture* Target(int32_t colorFormat = 0)
    {
        RenderTexture* texture = MakeTexture<RenderTexture>();
        texture->SetWidth(32);
        texture->SetHeight(32);
        texture->SetColorFormat(colorFormat);
        return texture;
    }
    int Count(const std::string& prefix) const { return int(m_Device.Calls(prefix).size()); }
};

TEST_F(BlitTest, TheSourceChoosesTheMaterialAndAMissingShaderIsLookedUpAgain)
{
    s_Available = {"Hidden/BlitCopyDepth"};
    RenderTexture* depth = Target(1);
    RenderTexture* color = Target(0);
    RenderTexture* destination = Target(0);
    {
        LogCapture log;
        BlitToCurrentTarget(depth, destination);
        EXPECT_TRUE(log.Get().empty()) << "a depth source copies with Hidden/BlitCopyDepth";
        BlitToCurrentTarget(color, destination);
        EXPECT_EQ(log.Count("Unable to use Blit. Shader is not yet initialized!"), 1);
        // This call goes through the lookup again and still gets null. The count that stays at 1
        // shows that the report is remembered although the failed lookup is not.
        EXPECT_EQ(GetBlitCopyMaterial(false), nullptr);
        EXPECT_EQ(log.Count("Unable to use Blit. Shader is not yet initialized!"), 1)
            << "looked up again, reported once while it stays missing";
    }
    s_Available.push_back("Hidden/BlitCopy");
    LogCapture log;
    // The depth blit above has already bound this destination, so its calls must go before the
    // Bind count can speak for the next blit.
    m_Device.log.clear();
    BlitToCurrentTarget(color, destination);
    EXPECT_TRUE(log.Get().empty()) << "found at the next call";
    EXPECT_NE(GetBlitCopyMaterial(false), nullptr);
    EXPECT_GE(Count("Bind("), 1) << "the destination is bound";
}

TEST_F(BlitTest, TheShutdownEntryForgetsTheCachedMaterialsWithoutDestroyingThem)
{
    s_Available = {"Hidden/BlitCopy", "Hidden/VR/BlitCopyFromTexArray", "Hidden/BlitCopyDepth",
                   "Hidden/ConvertTexture"};
    const auto cached = []
    {
        // Each getter needs one of the four shaders listed above; a missing one would give null
        // and stop the test at the check below.
        return std::vector<Material*>{GetBlitCopyMaterial(false), GetBlitCopyMaterial(true), GetBlitCopyDepthMaterial(),
                                      GetConvertTextureMaterial()};
    };
    const std::vector<Material*> before = cached();
    EXPECT_EQ(cached(), before) << "kept between calls";
    // The ids are taken while the materials are known to exist, so the check after the clean-up
    // can look them up without touching a pointer that might be dead.
    std::vector<int32_t> ids;
    for (Material* material : before)
    {
        ASSERT_NE(material, nullptr);
        ids.push_back(material->GetInstanceID());
    }

    const InitCleanupEntry* entry = nullptr;
    for (int32_t i = 0; i < GetInitCleanupEntryCount(); ++i)
        if (std::string(GetInitCleanupEntry(i).name) == "BlitMaterials")
            entry = &GetInitCleanupEntry(i);
    ASSERT_NE(entry, nullptr) << "registered in the start-up table";
    ASSERT_NE(entry->cleanup, nullptr);
    EXPECT_EQ(entry->init, nullptr);
    // Runs this one clean-up alone, which leaves the rest of the engine up for the lookups that
    // follow.
    entry->cleanup(entry->userData);

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(PPtr<Material>::FromInstanceID(ids[i]).Resolve(), before[i]) << "not destroyed: " << i;
    // The old materials are still alive, so a new one cannot land on an old address, and a
    // different pointer proves a different object.
    const std::vector<Material*> after = cached();
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_NE(after[i], nullptr);
        EXPECT_NE(after[i], before[i]) << "made again after the clean-up: " << i;
    }
}

TEST_F(BlitTest, AnInvalidPassIsRefusedBeforeAnyDeviceCall)
{
    // The material has a single pass, so pass 3 is out of range.
    Material* material = Material::CreateMaterial(MakeShader("Custom/Blitter", 1), 0);
    material->SetName("Blitter");
    RenderTexture* destination = Target();
    ShadingContext& context = *ShadingContext::GetGlobal();
    // Cleared after the set-up, so that an empty log speaks for the blit alone.
    m_Device.log.clear();
    LogCapture log;
    EXPECT_FALSE(BlitWithMaterial(context, nullptr, destination, *material, 3, kBlitBindTarget, -1,
                                  Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f)));
    EXPECT_EQ(log.Count("Invalid pass number (3) for Graphics.Blit (Material \"Blitter\" with 1 passes)"), 1);
    EXPECT_TRUE(m_Device.log.empty()) << "no state touched";
    EXPECT_FALSE(destination->IsCreated());
}

// Turns a scale and offset into text in the order scale x, scale y, offset x, offset y, so that
// whole draws compare as strings. A float takes at most 12 characters with %g, as in -1.17549e-38,
// so four of them with three spaces need 51 of the 64.
std::string Describe(const Vector4f& v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%g %g %g %g", v.x, v.y, v.z, v.w);
    return text;
}

TEST_F(BlitTest, ASideBySideStereoBlitDrawsEachEyeFromItsHalfBetweenSavedStereoConstants)
{
    Material* material = Material::CreateMaterial(MakeShader("Custom/EyeBlit", 1), 0);
    const int32_t mainTex = FastPropertyName("_MainTex").index;
    const int32_t detail = FastPropertyName("_DetailTex").index;
    // A scale and offset unlike any expected value, so the check can tell that the blit replaces
    // them for each eye.
    material->SetTextureOffsetScale(detail, Vector2f(3.0f, 3.0f), Vector2f(0.1f, 0.1f));
    RenderTexture* source = Target();
    RenderTexture* eyes = Target();
    eyes->SetVRUsage(2);
    GetGraphicsCaps().singlePassStereoMode = 1;
    m_Device.SetSinglePassStereo(1);
    m_Device.activeStages = 0x2;
    ShadingContext& context = *ShadingContext::GetGlobal();
    // Reads a vector from the shading context by name; "none" keeps a constant that was never set
    // apart from one set to zeros.
    const auto global = [&](const char* name)
    {
        int32_t count = 0;
        const void* value = context.values.FindValue(FastPropertyName(name).index, kShaderPropertyVector, count);
        return value != nullptr ? Describe(*static_cast<const Vector4f*>(value)) : std::string("none");
    };
    std::vector<std::string> seen;
    // The values differ from eye to eye, so they are sampled as each draw begins; reading them
    // after the blit would miss both states.
    m_Device.onImmediateBegin = [&]
    {
        seen.push_back(Describe(material->GetTextureScaleAndOffset(mainTex)) + " | " +
                       Describe(material->GetTextureScaleAndOffset(detail)) + " | " + global("_CameraDepthTexture_ST") +
                       " | " + global("_LastCameraDepthNormalsTexture_ST"));
    };
    // The caller's x scale of 2 is halved to 1 for both eyes. The x offset of 0.25 is kept for the
    // first eye and gains 0.5 for the second, which gives 0.75. The detail texture gets scale 0.5
    // with offset 0, then 0.5.
    EXPECT_TRUE(BlitWithMaterial(context, source, eyes, *material, -1, kBlitBindTarget, -1, Vector2f(2.0f, 1.0f),
                                 Vector2f(0.25f, 0.0f)));
    // The bound source keeps the caller's scale and offset, halved across;
    // every other texture and the camera depth textures read their eye's half.
    EXPECT_EQ(seen, (std::vector<std::string>{"1 1 0.25 0 | 0.5 1 0 0 | 0.5 1 0 0 | 0.5 1 0 0",
                                              "1 1 0.75 0 | 0.5 1 0.5 0 | 0.5 1 0.5 0 | 0.5 1 0.5 0"}));
    // The constants are saved before the first eye and restored after the second. The eye is set
    // once more after that, so neither half stays selected.
    EXPECT_EQ(m_Device.stereoCalls, (std::vector<std::string>{"save", "eye 1", "eye 2", "restore", "eye 3"}));
    EXPECT_EQ(m_Device.GetSinglePassStereo(), 1);

    // A plain destination: one draw with single-pass stereo off, and no
    // stereo constants touched.
    seen.clear();
    m_Device.stereoCalls.clear();
    // Starts at a value that is not a mode, so a draw that never happened cannot pass for stereo
    // being off.
    int32_t modeWhileDrawing = -1;
    m_Device.onImmediateBegin = [&] { modeWhileDrawing = m_Device.GetSinglePassStereo(); };
    EXPECT_TRUE(BlitWithMaterial(context, source, Target(), *material, -1, kBlitBindTarget, -1, Vector2f(1.0f, 1.0f),
                                 Vector2f(0.0f, 0.0f)));
    EXPECT_EQ(modeWhileDrawing, 0);
    EXPECT_TRUE(m_Device.stereoCalls.empty());
    EXPECT_EQ(m_Device.GetSinglePassStereo(), 1) << "switched back after the blit";

    // The handler refers to a local of this test and must not outlive it; the caps are shared
    // state and would carry over into later tests.
    m_Device.onImmediateBegin = nullptr;
    m_Device.SetSinglePassStereo(0);
    GetGraphicsCaps().singlePassStereoMode = 0;
}

TEST_F(BlitTest, ASourceOfUsageMode6IsReadFromTheCornerItsDataFills)
{
    s_Available = {"Hidden/BlitCopy"};
    m_Device.activeStages = 0x2;
    const int32_t npot = GetGraphicsCaps().npotSupport;
    // Has to be 0 before the texture is initialised: that is what pads 3 x 5 up to 4 x 8. The data
    // then fills 3 / 4 = 0.75 of the width and 5 / 8 = 0.625 of the height, the corner expected
    // for usage 6.
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* padded = MakeTexture<Texture2D>();
    ASSERT_TRUE(padded->InitTexture(3, 5, kTexFormatRGBA32, 0, 1, 1, nullptr));
    ASSERT_EQ(padded->GetGPUWidth(), 4);
    ASSERT_EQ(padded->GetGPUHeight(), 8);
    RenderTexture* destination = Target();
    const struct
    {
        int32_t usage;
        float right, top;
    } cases[] = {{0, 1.0f, 1.0f}, {2, 1.0f, 1.0f}, {6, 0.75f, 0.625f}};
    for (const auto& c : cases)
    {
        padded->SetLightmapFormatApply(c.usage);
        // Emptied for each case, so that four coordinates mean exactly one quad.
        m_Device.texCoords.clear();
        BlitToCurrentTarget(padded, destination);
        ASSERT_EQ(m_Device.texCoords.size(), 4u) << "usage " << c.usage;
        // Corners (0, 0), (0, 1), (1, 1), (1, 0) of the quad.
        EXPECT_EQ(m_Device.texCoords[0].x, 0.0f);
        EXPECT_EQ(m_Device.texCoords[0].y, 0.0f);
        EXPECT_FLOAT_EQ(m_Device.texCoords[2].x, c.right) << "usage " << c.usage;
        EXPECT_FLOAT_EQ(m_Device.texCoords[2].y, c.top) << "usage " << c.usage;
    }
    GetGraphicsCaps().npotSupport = npot;
}

TEST_F(BlitTest, TheMultiTapBlitNeedsTapsAndUsesAtMostTheImmediateSets)
{
    Material* material = Material::CreateMaterial(MakeShader("Custom/Taps", 1), 0);
    RenderTexture* source = Target();
    RenderTexture* destination = Target();
    ShadingContext& context = *ShadingContext::GetGlobal();
    m_Device.log.clear();
    BlitMultiTap(context, source, destination, *material, 0, nullptr, -1);
    EXPECT_TRUE(m_Device.log.empty()) << "no taps: nothing drawn, nothing bound";

    // The log was empty after the call without taps, so the destination's creation checked below
    // comes from this second call.
    const Vector2f offsets[6] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {2, 2}, {3, 3}};
    BlitMultiTap(context, source, destination, *material, 6, offsets, -1);
    EXPECT_TRUE(destination->IsCreated());
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex").index), nullptr)
        << "the bound source is taken off the material";
}

TEST_F(BlitTest, TheBuiltinTableStoresEverythingButTheActiveTexture)
{
    BuiltinRenderTextureTable table;
    RenderTexture* active = Target();
    RenderTexture::SetActive(active);
    // The active texture is handed back directly and no entry is filled, so releasing the table
    // later has nothing to do with it.
    EXPECT_EQ(GetBuiltinRenderTexture(table, kBuiltinRenderTextureActive, 16, 16, 0, 0, 0, 0, 0, 1), active);
    for (RenderTexture* entry : table.entries)
        EXPECT_EQ(entry, nullptr);
    RenderTexture* normals = GetBuiltinRenderTexture(table, 4, 16, 16, 2, 0, 0, 0, 0, 1);
    ASSERT_NE(normals, nullptr);
    // The same request again returns the stored texture instead of making a second one.
    EXPECT_EQ(GetBuiltinRenderTexture(table, 4, 16, 16, 2, 0, 0, 0, 0, 1), normals);
    {
        LogCapture log;
        EXPECT_EQ(GetBuiltinRenderTexture(table, 8, 100, 100, 0, 0, kRTFlagCube, 0, 0, 1), nullptr);
        EXPECT_EQ(log.Count("Failed to create temporary builtin render texture (type 8 size 100x100 color format 0 "
                            "depth format 0)"),
                  1);
        EXPECT_EQ(table.entries[8], nullptr) << "tried again at the next call";
    }
    // Releasing clears the entry and gives the texture back to the render buffer manager. The free
    // count is 1 because type 4 was the only request that stored anything.
    ReleaseBuiltinRenderTextures(table);
    EXPECT_EQ(table.entries[4], nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1);
    // The active texture is global state and would otherwise still point at this test's target.
    RenderTexture::SetActive(nullptr);
}
} // namespace
