// Texture conversion through a pooled temporary: the refusals (destination
// format, mismatched and unsupported types, the missing conversion shader)
// each with the temporary back in the pool, a 2D conversion with the default
// blit, mips and the device copy, a cube map face by face through
// "_faceIndex", and a cube map face into one slice of a cube map array.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/TextureConversion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture3D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// One blit as the listener saw it. The face index is kept beside the call because the shared
// context holds a single value, which the next face overwrites before a test could look at it.
struct SeenBlit
{
    BlitCall call;
    float faceIndex;
};
// File-level because the blit listener is a plain function pointer with no place for a fixture
// object. SetUp empties it, and the cube map test empties it again between its two conversions.
std::vector<SeenBlit> s_Blits;

// Runs while the conversion is under way, so it reads "_faceIndex" as it stands for that draw. It
// stores -1 when there is no global context or the property was never set, a value that cannot be
// mistaken for a face from 0 to 5.
void RecordBlit(const BlitCall& call)
{
    const ShadingContext* context = ShadingContext::GetGlobal();
    const int32_t index =
        context != nullptr ? context->values.FindIndex(FastPropertyName("_faceIndex").index, kShaderPropertyFloat) : -1;
    const float face = index >= 0 ? context->values.GetFloatByIndex(index) : -1.0f;
    s_Blits.push_back({call, face});
}

class TextureConversion : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // The conversions make their property names as they run: without
        // the name map each would wait, on the stack, for the map's start.
        m_OwnNames = !HasShaderPropertyNameMap();
        // The map is made here only if nobody made it before, and the flag lets TearDown destroy
        // it only in that case.
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        GraphicsCaps& caps = GetGraphicsCaps();
        gfxtest::AllowRenderTextures(caps);
        caps.supportsCubemapArrayTextures = true;
        caps.maxCubeMapSize = 4096;
        caps.maxTextureArraySlices = 64;
        caps.supportsTextureFormat[kTexFormatRGBA32] = true;
        caps.supportsTextureFormat[kTexFormatAlpha8] = true;
        ShadingContext::CreateGlobal(false);
        SetShaderLookupByName(&Lookup);
        SetBlitListener(&RecordBlit);
        s_Blits.clear();
        // Tests start without a shader, which the last refusal case depends on. A test that wants
        // a conversion to succeed calls ProvideShader first.
        s_Shader = nullptr;
    }
    void TearDown() override
    {
        // The listener and the lookup are global, so they are taken out before anything they could
        // be asked about is destroyed.
        SetBlitListener(nullptr);
        SetShaderLookupByName(nullptr);
        GetRenderBufferManager().Cleanup();
        // The conversion material is kept for the process.
        std::vector<Object*> materials;
        // The materials are gathered into a list of their own first, so destroying them does not
        // disturb the search that finds them.
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        TextureFixture::TearDown();
        // The context goes before the name map, the reverse of SetUp, since its values are keyed
        // by property names.
        ShadingContext::DestroyGlobal();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
    }
    bool m_OwnNames = false;
    // Serves one shader for both the conversion and the default blit. Any other name gets null,
    // and so do these two until ProvideShader has run.
    static Shader* Lookup(const char* name)
    {
        const std::string text(name);
        return text == "Hidden/ConvertTexture" || text == "Hidden/BlitCopy" ? s_Shader : nullptr;
    }
    void ProvideShader() { s_Shader = MakeTexture<Shader>(); }
    // Checks with EXPECT because the ASSERT macros return nothing and so cannot stand in a
    // function that returns a pointer.
    Texture2D* Plain(int32_t side, TextureFormat format, bool mips)
    {
        Texture2D* texture = MakeTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(side, side, format, mips ? uint32_t(kTextureCreateMipMap) : 0u));
        return texture;
    }
    Cubemap* Cube(int32_t side)
    {
        Cubemap* texture = MakeTexture<Cubemap>();
        EXPECT_TRUE(texture->InitTexture(side, side, kTexFormatRGBA32, 0));
        return texture;
    }
    // Compared with the total below: equal counts mean no temporary is still taken, which also
    // holds for an empty pool.
    static int32_t FreeTemporaries() { return GetRenderBufferManager().GetFreeCount(); }
    static int32_t Temporaries() { return GetRenderBufferManager().GetTextureCount(); }

    static inline Shader* s_Shader = nullptr;
};

TEST_F(TextureConversion, RefusalsLogOnceAndLeaveNoTemporaryTaken)
{
    Texture2D* source = Plain(16, kTexFormatRGBA32, false);
    Cubemap* cube = Cube(16);
    Texture3D* volume = MakeTexture<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    Texture3D* otherVolume = MakeTexture<Texture3D>();
    ASSERT_TRUE(otherVolume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    struct Case
    {
        Texture* source;
        Texture* destination;
        const char* text;
    };
    // The numbers in the messages are the texture types, so a cube map into a 2D texture reads
    // src=4 dst=2. Two volumes do match, hence the different refusal. The last pair is convertible
    // and fails just because this test never calls ProvideShader.
    const Case cases[] = {
        {source, Plain(16, kTexFormatAlpha8, false), "Unsupported destination format in Graphics.ConvertTexture (1)"},
        {cube, Plain(16, kTexFormatRGBA32, false),
         "Graphics.ConvertTexture called with mismatched texture types (src=4 dst=2)"},
        {volume, otherVolume,
         "Graphics.ConvertTexture called with unsupported source and destination texture types (src=3 dst=3)"},
        {nullptr, source, "Graphics.CopyTexture called with null source texture"},
        {cube, Cube(16), "Unable to use Blit. Shader is not yet initialized!"},
    };
    for (const Case& c : cases)
    {
        LogCapture logs;
        EXPECT_FALSE(ConvertTexture(c.source, c.destination)) << c.text;
        // Exactly one entry: a refusal deep in the conversion must not be reported a second time
        // on the way out.
        ASSERT_EQ(logs.Get().size(), 1u) << c.text;
        EXPECT_EQ(logs.Count(c.text), 1) << logs.Get()[0];
        EXPECT_EQ(FreeTemporaries(), Temporaries()) << c.text;
    }
    // The opening parenthesis keeps "CopyTextureElement" calls out of the match.
    EXPECT_TRUE(Calls("CopyTexture(").empty());
}

TEST_F(TextureConversion, A2DTextureIsBlittedIntoATemporaryWithMipsThenCopied)
{
    Texture2D* source = Plain(32, kTexFormatRGBA32, false);
    Texture2D* destination = Plain(32, kTexFormatRGBA32, true);
    ProvideShader();
    // Drops what making the textures logged, so the counts below belong to the conversion alone.
    device.log.clear();
    ASSERT_TRUE(ConvertTexture(source, destination));
    ASSERT_EQ(s_Blits.size(), 1u);
    EXPECT_EQ(s_Blits[0].call.source, source);
    EXPECT_EQ(s_Blits[0].call.material, nullptr) << "the default blit";
    // The conversion has already given this texture back. It can still be read because the pool
    // goes on holding it, as the free count at the end shows.
    RenderTexture* temporary = s_Blits[0].call.destination;
    EXPECT_EQ(temporary->GetWidth(), 32);
    EXPECT_TRUE(temporary->GetMipMap()) << "the destination has mips";
    // With automatic generation off, the mips come from the one explicit GenerateMips call. The
    // source has no mips that could have been used instead.
    EXPECT_FALSE(temporary->GetAutoGenerateMips());
    EXPECT_EQ(Calls("GenerateMips").size(), 1u);
    const std::vector<std::string> copies = Calls("CopyTexture(");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], "CopyTexture(" + std::to_string(temporary->GetTextureID()) + ", " +
                             std::to_string(destination->GetTextureID()) + ")");
    // One free texture means the whole conversion used a single temporary and returned it.
    EXPECT_EQ(FreeTemporaries(), 1);
}

TEST_F(TextureConversion, CubeMapsAreDrawnFaceByFaceAndASliceOnlyItsFace)
{
    ProvideShader();
    ASSERT_TRUE(ConvertTexture(Cube(8), Cube(8)));
    ASSERT_EQ(s_Blits.size(), 6u);
    // The blits must come in face order, and the shader value must follow the target face, for
    // example 4 and 4.0 for the fifth blit.
    for (int32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(s_Blits[size_t(face)].call.face, face);
        EXPECT_EQ(s_Blits[size_t(face)].faceIndex, float(face));
        EXPECT_NE(s_Blits[size_t(face)].call.material, nullptr);
    }
    EXPECT_EQ(s_Blits[0].call.destination->GetDimension(), kTexDimCube) << "a cube target";

    CubemapArray* array = MakeTexture<CubemapArray>();
    ASSERT_TRUE(array->InitTexture(8, 8, 2, kTexFormatRGBA32, false));
    s_Blits.clear();
    device.log.clear();
    // The array holds two cubes of six faces, so its elements run from 0 to 11 and element 9 is
    // face 3 of the second cube (1 * 6 + 3).
    ASSERT_TRUE(ConvertTextureSlice(Cube(8), 3, array, 9));
    ASSERT_EQ(s_Blits.size(), 1u);
    EXPECT_EQ(s_Blits[0].call.face, 3);
    EXPECT_EQ(s_Blits[0].faceIndex, 3.0f);
    const std::vector<std::string> copies = Calls("CopyTextureElement");
    ASSERT_EQ(copies.size(), 1u);
    // The copy reads element 3 of the temporary, the face just drawn, and writes element 9 of the
    // array. The other five faces of the temporary were not drawn for this conversion.
    EXPECT_EQ(copies[0], "CopyTextureElement(" + std::to_string(s_Blits[0].call.destination->GetTextureID()) +
                             " 3 0, " + std::to_string(array->GetTextureID()) + " 9 0)")
        << "the drawn face is copied";

    // A cube map into a 2D texture slice is not a conversion there is.
    LogCapture logs;
    // The slice form calls this pair unsupported, where the whole-texture form above calls the
    // same types mismatched.
    EXPECT_FALSE(ConvertTextureSlice(Cube(8), 0, Plain(8, kTexFormatRGBA32, false), 0));
    EXPECT_EQ(logs.Count("unsupported source and destination texture types (src=4 dst=2)"), 1);
    EXPECT_EQ(FreeTemporaries(), Temporaries());
}
} // namespace
