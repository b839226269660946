// The meta pass on the recording device: the META pass found from the last
// pass back, the albedo image refused by the null device with its message,
// and the render to an image that reads the target back swizzled and puts
// the device's state back; the skybox's faces rendered as the GI
// environment.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Reads back a known ARGB pattern: texel i is (i, 10 + i, 20 + i, 30 + i).
struct MetaPassDevice : SliceRecordingDevice
{
    // Fills the destination whether or not readbackWorks is set, so a failed read-back shows in
    // the return value alone. Rows step by pitch while i counts by width, so row padding does not
    // shift the pattern: in a 2 x 2 read the second row starts at i = 2 with the bytes 2, 12, 22,
    // 32.
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t pitch, int32_t format) override
    {
        Log("ReadbackImage(%d, %d, %d, %d, format=%d)", left, bottom, width, height, format);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                uint8_t* texel = destination + y * pitch + x * 4;
                const uint8_t i = uint8_t(y * width + x);
                texel[0] = i;
                texel[1] = uint8_t(10 + i);
                texel[2] = uint8_t(20 + i);
                texel[3] = uint8_t(30 + i);
            }
        return readbackWorks;
    }
    // Answers with the value last set rather than a constant, so a caller that saves the state,
    // changes it and puts it back can be followed in the log. The state starts as true, which is
    // why a restore is logged as SetSRGBWrite(1).
    bool GetSRGBWrite() override { return srgb; }
    void SetSRGBWrite(bool enable) override
    {
        srgb = enable;
        SliceRecordingDevice::SetSRGBWrite(enable);
    }
    // Gives the logged calls that start with the prefix, in call order. rfind with position 0 can
    // match at the start of a line only, and an opening bracket in the prefix, as in "Clear(",
    // shuts out calls whose longer names begin the same way.
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    bool srgb = true;
    bool readbackWorks = true;
};

class GIMetaPassTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(nullptr);
        // The recorder takes the place of the fixture's device after StartDrawing, both as the
        // main device and as this thread's, so that code asking for either one reaches the log.
        SetMainGfxDevice(&m_Recorder);
        SetGfxDeviceForCurrentThread(&m_Recorder);
    }
    void TearDown() override
    {
        // The fixture's device goes back first: the shaders are then torn down on it, and neither
        // pointer is left on m_Recorder, which dies with the test object.
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        StopDrawing(m_Shaders);
    }
    // A built shader whose passes have these light modes ("" for none).
    Material* MaterialWithPasses(std::initializer_list<const char*> lightModes)
    {
        Shader* shader = shadertest::ProduceReadShader("Meta test");
        SerializedSubShader& subShader = shader->GetParsedForm()->m_SubShaders.emplace_back();
        for (const char* mode : lightModes)
        {
            SerializedPass& pass = shadertest::AddPass(subShader, "Pass");
            // An empty mode leaves the pass without a LightMode tag instead of giving it an empty
            // one.
            if (*mode != 0)
                pass.m_State.m_Tags.Set("LightMode", mode);
        }
        // What the load prints is captured and dropped, so it does not mix with the test's own
        // output.
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        // Listed here so that TearDown can hand the shader to StopDrawing; the material refers to
        // it until then.
        m_Shaders.push_back(shader);
        // The fixture's tear-down destroys every material.
        Material* material = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->SetShader(shader);
        return material;
    }

    MetaPassDevice m_Recorder;
    std::vector<Shader*> m_Shaders;
};

TEST_F(GIMetaPassTest, TheLastMetaPassOfTheActiveSubShaderIsFound)
{
    // Two META passes in the first case tell the direction of the search: from the front the
    // answer would be 0, not 2. The second case shows that index 0 is a hit, distinct from the -1
    // for none.
    const struct
    {
        std::initializer_list<const char*> modes;
        int32_t expected;
    } cases[] = {
        {{"Meta", "ForwardBase", "Meta"}, 2},
        {{"Meta", "ShadowCaster"}, 0},
        {{"ForwardBase", ""}, -1},
    };
    for (const auto& c : cases)
    {
        Material* material = MaterialWithPasses(c.modes);
        // A non-null start value shows that a failed search writes null to pass, since a pointer
        // left alone would fail the check below. The address is not that of a pass, and the test
        // never reads through it.
        ShaderPass* pass = reinterpret_cast<ShaderPass*>(&m_Recorder);
        EXPECT_EQ(FindMetaPassIndex(material, &pass), c.expected);
        EXPECT_EQ(pass == nullptr, c.expected < 0);
    }
    EXPECT_EQ(FindMetaPassIndex(nullptr, nullptr), -1);
}

TEST_F(GIMetaPassTest, TheNullDeviceRendersNoAlbedoAndSaysSo)
{
    const dynamic_array<MetaPassRendererEntry> entries(kMemTempAlloc);
    std::vector<uint8_t> output(4 * 4 * 4, 0xEE);
    LogCapture logs;
    EXPECT_FALSE(RenderAlbedoImage(4, 4, entries, output.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    EXPECT_EQ(logs.Count("Error: Global Illumination requires a graphics device to render albedo."), 1);
    EXPECT_TRUE(m_Recorder.Lines("ReadbackImage").empty()) << "nothing is drawn or read";
    // The emission image makes no such test.
    EXPECT_TRUE(RenderEmissionImage(4, 4, entries, output.data(), 1, 0, kMetaPassRealtimeEmission, true, nullptr));
    // The capture spans both calls, so a count that is still 1 means the emission image added no
    // message.
    EXPECT_EQ(logs.Count("requires a graphics device"), 1);
}

TEST_F(GIMetaPassTest, TheTargetIsReadBackSwizzledAndTheDeviceStateIsPutBack)
{
    // The view first: setting it resets the world matrix.
    m_Recorder.SetViewMatrix(Matrix4x4f().SetTranslate(Vector3f(5, 0, 0)));
    m_Recorder.SetWorldMatrix(Matrix4x4f().SetTranslate(Vector3f(3, 0, 0)));
    m_Recorder.log.clear();
    const dynamic_array<MetaPassRendererEntry> entries(kMemTempAlloc);
    for (const bool emission : {false, true})
    {
        // Cleared in each round, so the counts below belong to one render.
        m_Recorder.log.clear();
        Image image(2, 2, kTexFormatARGB32);
        ASSERT_TRUE(RenderMetaPassToImage(emission, entries, emission ? kMetaPassRealtimeEmission : kMetaPassAlbedo,
                                          image, true));
        const uint8_t* texels = image.GetData();
        // Texel 1, for example, is read as 1, 11, 21, 31 and must be held as 11, 21, 31, 1.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(texels[i * 4 + 0], 10 + i) << "R is the second byte read, texel " << i;
            EXPECT_EQ(texels[i * 4 + 3], i) << "A is the first byte read, texel " << i;
        }
        EXPECT_EQ(m_Recorder.Lines("ReadbackImage"),
                  std::vector<std::string>{"ReadbackImage(0, 0, 2, 2, format=5)"});
        EXPECT_EQ(m_Recorder.Lines("SetWireframe"),
                  (std::vector<std::string>{"SetWireframe(1)", "SetWireframe(0)"}))
            << "the second pass in wireframe";
        const std::vector<std::string> srgb = m_Recorder.Lines("SetSRGBWrite");
        // One call sets the state for the render and one restores it. The albedo round logs 1
        // twice, so it is the emission round, 0 and then 1, that shows a real change being undone.
        ASSERT_EQ(srgb.size(), 2u);
        EXPECT_EQ(srgb[0], emission ? "SetSRGBWrite(0)" : "SetSRGBWrite(1)");
        EXPECT_EQ(srgb[1], "SetSRGBWrite(1)") << "the saved state back";
        EXPECT_EQ(m_Recorder.Lines("Clear(").size(), 1u);
        // Element 12 is the x translation of the column-major matrix. The different values, 3 for
        // the world and 5 for the view, would also show the two being swapped.
        EXPECT_EQ(m_Recorder.GetWorldMatrix().m_Data[12], 3.0f) << "the world matrix is put back";
        EXPECT_EQ(m_Recorder.GetViewMatrix().m_Data[12], 5.0f) << "the view matrix is put back";
        EXPECT_EQ(GetActiveRenderTexture(), nullptr) << "the back buffer is the target again";
    }
    m_Recorder.readbackWorks = false;
    Image image(2, 2, kTexFormatARGB32);
    EXPECT_FALSE(RenderMetaPassToImage(false, entries, kMetaPassAlbedo, image, true));
    EXPECT_EQ(m_Recorder.GetWorldMatrix().m_Data[12], 3.0f) << "a failed read-back restores the state too";
}

TEST_F(GIMetaPassTest, ASixPassSkyDrawsEachFaceWithItsPassAndIsReadBackTopRowFirst)
{
    Material* sky = MaterialWithPasses({"", "", "", "", "", ""});
    m_Recorder.SetViewMatrix(Matrix4x4f().SetTranslate(Vector3f(5, 0, 0)));
    m_Recorder.log.clear();
    m_Recorder.drawnRanges.clear();
    const int32_t n = 2;
    // Filled with -1, so that a float the render did not write stands out against the expected
    // buffer.
    std::vector<float> buffer(size_t(6 * n * n * 4), -1.0f);
    ASSERT_TRUE(RenderSkyboxEnvironment(*sky, n, buffer.data(), 1.0f));
    std::vector<uint32_t> firstVertices;
    for (const DrawBufferRange& range : m_Recorder.drawnRanges)
        firstVertices.push_back(range.firstVertex);
    // A face is drawn from six vertices, so firstVertex / 6 gives its place in the vertex data: 12
    // is 2 and 30 is 5.
    EXPECT_EQ(firstVertices, (std::vector<uint32_t>{12, 18, 24, 30, 0, 6})) << "faces 0..5 with passes 2, 3, 4, 5, 0, 1";
    EXPECT_EQ(m_Recorder.Lines("ReadbackImage").size(), 6u);
    // The device's bottom row (texels 0, 1) is the face's last row: each
    // face converted from the read-back texels turned upside down.
    const uint8_t flipped[16] = {2, 12, 22, 32, 3, 13, 23, 33, 0, 10, 20, 30, 1, 11, 21, 31};
    std::vector<float> expected(size_t(6 * n * n * 4));
    // The device returns the same four texels for each face, so one flipped block serves all six.
    // The expected floats come from the shared conversion function, which lets the buffers be
    // compared exactly and not within a tolerance.
    for (int32_t face = 0; face < 6; ++face)
        ConvertFaceBytes(flipped, n, face, expected.data(), 1.0f / 255.0f, GetActiveColorSpace() == kGammaColorSpace);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(m_Recorder.GetViewMatrix().m_Data[12], 5.0f) << "the view matrix is put back";
    EXPECT_EQ(GetActiveRenderTexture(), nullptr) << "the back buffer is the target again";
    m_Recorder.readbackWorks = false;
    EXPECT_FALSE(RenderSkyboxEnvironment(*sky, n, buffer.data(), 1.0f)) << "a failed read-back";
}

TEST_F(GIMetaPassTest, TheMaterialHashSkipsTheTextureItselfButNotItsPlacement)
{
    Material* a = MaterialWithPasses({""});
    Material* b = MaterialWithPasses({""});
    const int32_t slot = GetPropertyNameId("_FrontTex");
    a->GetSavedProperties().m_TexEnvs[slot].scale = Vector2f(2.0f, 1.0f);
    b->GetSavedProperties().m_TexEnvs[slot].scale = Vector2f(2.0f, 1.0f);
    // The material's own instance ID serves as a texture reference that the other material does
    // not have.
    b->GetSavedProperties().m_TexEnvs[slot].texture.SetInstanceID(b->GetInstanceID());
    EXPECT_EQ(ComputeMaterialHash(a), ComputeMaterialHash(b)) << "another texture, the same scale and offset";
    b->GetSavedProperties().m_TexEnvs[slot].offset = Vector2f(0.5f, 0.0f);
    EXPECT_NE(ComputeMaterialHash(a), ComputeMaterialHash(b));
    a->GetSavedProperties().m_Colors[GetPropertyNameId("_Tint")] = ColorRGBAf(1, 0, 0, 1);
    // The hash is taken with the colour entry already present, so the change to green alters a
    // stored value and not the set of properties.
    const Hash128 tinted = ComputeMaterialHash(a);
    a->GetSavedProperties().m_Colors[GetPropertyNameId("_Tint")] = ColorRGBAf(0, 1, 0, 1);
    EXPECT_NE(ComputeMaterialHash(a), tinted);
    EXPECT_EQ(ComputeMaterialHash(nullptr), Hash128());
}
} // namespace
