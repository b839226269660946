// The legacy GUI layer on the recording test device: a GUI texture's screen
// rectangle with and without inset, the layer's draw order and hit test
// (equal z by instance id, layer 2 drawn but never hit, outside the
// viewport nothing), the queued entry into the manager, DrawGUITexture's
// quads with and without borders, its refusals, its passes, the padding
// scale of non-power-of-two textures, the stored form, and the camera's GUI
// layer drawing after its image effects.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GUIElement.h"
#include "Runtime/Cameras/GUILayer.h"
#include "Runtime/Cameras/GUITexture.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
constexpr const char* kNullTexture = "DrawGUITexture: texture is null";

std::vector<Shader*> s_Shaders;
bool s_HaveGUIShader = true;

void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

class GUITextureTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(&Lookup);
        s_Shaders.clear();
        s_HaveGUIShader = true;
        m_Screen.getScreenSize = &ScreenSize;
        SetShellScreenHooks(m_Screen);
        ResetGUITextureMaterial();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        SetShellScreenHooks(ShellScreenHooks());
        StopDrawing(s_Shaders);
        ResetGUITextureMaterial();
    }
    static Shader* MakeShader(const char* name, int passes)
    {
        Shader* shader = shadertest::MakeBuiltShader(name, passes, "_MainTex");
        s_Shaders.push_back(shader);
        return shader;
    }
    static Shader* Lookup(const char* name)
    {
        if (!s_HaveGUIShader || std::strcmp(name, "Hidden/Internal-GUITexture") != 0)
            return nullptr;
        for (Shader* shader : s_Shaders)
            if (std::strcmp(shader->GetName(), name) == 0)
                return shader;
        return MakeShader(name, 1);
    }
    Texture2D* MakeImage(int32_t width, int32_t height)
    {
        Texture2D* texture = MakeTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0u));
        return texture;
    }
    // A GUI texture at (x, y, z) with scale 1 on the given layer.
    GUITexture& MakeElement(float x, float y, float z, uint32_t layer = 0)
    {
        const char* classes[] = {"GUITexture", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Element"), classes);
        m_Roots.push_back(gameObject);
        gameObject->SetLayer(layer);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(Vector3f(x, y, z));
        return *static_cast<GUITexture*>(gameObject->QueryComponentByType(GUITexture::GetTypeStatic()));
    }
    Camera& MakeCameraWithLayer()
    {
        const char* classes[] = {"Camera", "GUILayer", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        m_Roots.push_back(gameObject);
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }
    static GUILayer& LayerOf(Camera& camera)
    {
        return *static_cast<GUILayer*>(camera.GetGameObjectPtr()->QueryComponentByType(GUILayer::GetTypeStatic()));
    }
    gfxtest::TestDynamicGeometryBuffer& Geometry() { return m_Device.Geometry(); }

    std::vector<GameObject*> m_Roots;
    ShellScreenHooks m_Screen;
};

// The x of the first vertex of each drawn quad.
std::vector<float> FirstVertexX(const gfxtest::TestDynamicGeometryBuffer& geometry)
{
    std::vector<float> xs;
    for (const auto& draw : geometry.draws)
    {
        float x = 0.0f;
        std::memcpy(&x, draw.vertexBytes.data(), 4);
        xs.push_back(x);
    }
    return xs;
}
} // namespace

TEST_F(GUITextureTest, TheScreenRectFollowsTheTransformAndTheInset)
{
    GUITexture& element = MakeElement(0.5f, 0.5f, 0.0f);
    const Rectf camera(30.0f, 40.0f, 300.0f, 150.0f);
    Rectf rect = element.GetScreenRect(camera);
    EXPECT_FLOAT_EQ(rect.x, 0.0f) << "relative to the viewport";
    EXPECT_FLOAT_EQ(rect.y, 0.0f);
    EXPECT_FLOAT_EQ(rect.width, 300.0f);
    EXPECT_FLOAT_EQ(rect.height, 150.0f);

    element.SetPixelInset(Rectf(10.0f, 20.0f, -20.0f, -40.0f));
    rect = element.GetScreenRect(camera);
    EXPECT_FLOAT_EQ(rect.x, 10.0f);
    EXPECT_FLOAT_EQ(rect.y, 20.0f);
    EXPECT_FLOAT_EQ(rect.width, 280.0f);
    EXPECT_FLOAT_EQ(rect.height, 110.0f);

    // Half-open: the left and bottom edges are inside, the right and top not.
    EXPECT_TRUE(element.HitTest(10.0f, 20.0f, camera));
    EXPECT_FALSE(element.HitTest(290.0f, 50.0f, camera));
    EXPECT_FALSE(element.HitTest(50.0f, 130.0f, camera));

    element.Reset();
    EXPECT_EQ(element.GetColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(element.GetPixelInset().width, 0.0f);
}

TEST_F(GUITextureTest, TheLayerDrawsByZThenIdAndHitsTheFirstOfEqualZOutsideLayerTwo)
{
    Camera& camera = MakeCameraWithLayer();
    Texture2D* image = MakeImage(16, 16);
    // a and b at equal z, a with the lower id.
    GUITexture* first = &MakeElement(0.5f, 0.5f, 1.0f);
    GUITexture* second = &MakeElement(0.5f, 0.5f, 1.0f);
    if (second->GetInstanceID() < first->GetInstanceID())
        std::swap(first, second);
    GUITexture& a = *first;
    GUITexture& b = *second;
    GUITexture& c = MakeElement(0.5f, 0.5f, -1.0f);
    GUITexture& ignored = MakeElement(0.5f, 0.5f, 5.0f, 2);
    a.SetPixelInset(Rectf(1.0f, 0.0f, 0.0f, 0.0f));
    b.SetPixelInset(Rectf(2.0f, 0.0f, 0.0f, 0.0f));
    c.SetPixelInset(Rectf(3.0f, 0.0f, 0.0f, 0.0f));
    ignored.SetPixelInset(Rectf(4.0f, 0.0f, 0.0f, 0.0f));
    for (GUITexture* element : {&a, &b, &c, &ignored})
        element->SetTexture(image);

    GUILayer& layer = LayerOf(camera);
    EXPECT_EQ(layer.HitTest(200.0f, 100.0f), nullptr) << "queued entries are listed when the layer draws";
    ASSERT_NE(GetGUIManager(), nullptr);
    EXPECT_EQ(GetGUIManager()->GetPendingCount(), 4u);

    Geometry().draws.clear();
    GUILayer::Render(Rectf(0.0f, 0.0f, 400.0f, 200.0f), 0xFFFFFFFFu, *ShadingContext::GetGlobal());
    EXPECT_EQ(FirstVertexX(Geometry()), (std::vector<float>{3.0f, 1.0f, 2.0f, 4.0f}))
        << "ascending z, equal z in id order; layer 2 is drawn";
    // The listed ids' nodes come from the manager's pool.
    const PoolAllocator* pool = PoolNodeAllocatorPool<GUIManager>();
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(pool->GetBlockSize(), 3 * sizeof(void*) + sizeof(int32_t));
    EXPECT_GE(pool->GetChunkCount(), 1u);
    for (const auto& draw : Geometry().draws)
    {
        EXPECT_EQ(draw.vertices, kGUIBorderedVertices) << "a GUI texture always draws the nine-cell quad";
        EXPECT_EQ(draw.indices, kGUIBorderedIndices);
    }

    EXPECT_EQ(layer.HitTest(200.0f, 100.0f), &a) << "the greatest z, the first id among equals, never layer 2";
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(layer.HitTest(300.0f, 100.0f), nullptr) << "outside the camera's viewport";

    // A camera mask without the element's layer leaves it out of the draw.
    Geometry().draws.clear();
    GUILayer::Render(Rectf(0.0f, 0.0f, 400.0f, 200.0f), 1u << 2, *ShadingContext::GetGlobal());
    EXPECT_EQ(FirstVertexX(Geometry()), (std::vector<float>{4.0f}));

    // A disabled element leaves the set at the next draw.
    a.SetEnabled(false);
    EXPECT_EQ(layer.HitTest(100.0f, 100.0f), &a) << "until the layer draws again";
    GUILayer::Render(Rectf(0.0f, 0.0f, 400.0f, 200.0f), 0u, *ShadingContext::GetGlobal());
    EXPECT_EQ(layer.HitTest(100.0f, 100.0f), &b);
}

TEST_F(GUITextureTest, DrawGUITextureUsesFourVerticesWithoutBordersAndSixteenWithAny)
{
    Texture2D* image = MakeImage(32, 32);
    const Rectf screen(10.4f, 20.6f, 100.0f, 50.0f);
    const Rectf source(0.0f, 0.0f, 1.0f, 1.0f);
    const ColorRGBA32 white(255, 255, 255, 255);
    const struct
    {
        int32_t left, right, top, bottom;
        uint32_t vertices, indices;
    } cases[] = {
        {0, 0, 0, 0, kGUIQuadVertices, kGUIQuadIndices},
        {4, 0, 0, 0, kGUIBorderedVertices, kGUIBorderedIndices},
        {0, 0, 0, 1, kGUIBorderedVertices, kGUIBorderedIndices},
        {2, 2, 2, 2, kGUIBorderedVertices, kGUIBorderedIndices},
    };
    for (const auto& c : cases)
    {
        Geometry().draws.clear();
        DrawGUITextureUnitScale(screen, image, source, c.left, c.right, c.top, c.bottom, white, nullptr, -1);
        ASSERT_EQ(Geometry().draws.size(), 1u) << c.left << " " << c.bottom;
        EXPECT_EQ(Geometry().draws[0].vertices, c.vertices);
        EXPECT_EQ(Geometry().draws[0].indices, c.indices);
    }

    // The plain quad: snapped corners, y downwards, first vertex (xMin, yMax).
    Geometry().draws.clear();
    DrawGUITextureDefaultUV(screen, image, white, nullptr, -1);
    ASSERT_EQ(Geometry().draws.size(), 1u);
    float first[3];
    std::memcpy(first, Geometry().draws[0].vertexBytes.data(), sizeof(first));
    EXPECT_FLOAT_EQ(first[0], 10.0f);
    EXPECT_FLOAT_EQ(first[1], 71.0f);

    // The bordered quad: its second column is the left border in.
    Geometry().draws.clear();
    DrawGUITextureFullUV(screen, image, 4, 6, 0, 0, white, nullptr, -1);
    ASSERT_EQ(Geometry().draws.size(), 1u);
    float second[6];
    std::memcpy(second, Geometry().draws[0].vertexBytes.data() + 24, sizeof(second));
    EXPECT_FLOAT_EQ(second[0], 14.0f);
    EXPECT_FLOAT_EQ(second[4], 4.0f / 32.0f) << "u moves by the border's texels";

    // No chunk: nothing drawn, no error.
    Geometry().failChunks = true;
    Geometry().draws.clear();
    LogCapture log;
    DrawGUITextureDefaultUV(screen, image, white, nullptr, -1);
    EXPECT_TRUE(Geometry().draws.empty());
    EXPECT_TRUE(log.Get().empty());
    Geometry().failChunks = false;
}

TEST_F(GUITextureTest, DrawGUITextureRefusesANullTextureAndAPassBeyondTheMaterial)
{
    Texture2D* image = MakeImage(8, 8);
    const Rectf screen(0.0f, 0.0f, 8.0f, 8.0f);
    const ColorRGBA32 white(255, 255, 255, 255);
    {
        LogCapture log;
        Geometry().draws.clear();
        DrawGUITextureDefaultUV(screen, nullptr, white, nullptr, -1);
        EXPECT_EQ(log.Count(kNullTexture), 1);
        EXPECT_TRUE(Geometry().draws.empty());
    }

    Material* one = Material::CreateMaterial(MakeShader("Custom/OnePass", 1), 0);
    one->SetName("One");
    {
        LogCapture log;
        Geometry().draws.clear();
        DrawGUITextureDefaultUV(screen, image, white, one, 5);
        EXPECT_EQ(log.Count("Invalid pass number (5) for Graphics.DrawTexture. Material=One, npasses=1"), 1);
        EXPECT_TRUE(Geometry().draws.empty());
    }

    Material* three = Material::CreateMaterial(MakeShader("Custom/ThreePasses", 3), 0);
    Geometry().draws.clear();
    DrawGUITextureDefaultUV(screen, image, white, three, -1);
    EXPECT_EQ(Geometry().draws.size(), 3u) << "pass -1 draws every pass";
    Geometry().draws.clear();
    DrawGUITextureDefaultUV(screen, image, white, three, 1);
    EXPECT_EQ(Geometry().draws.size(), 1u);
    EXPECT_EQ(three->GetTexture(FastPropertyName("_MainTex").index), image);

    // Without the GUI-texture shader the default material is reported each
    // time it is needed; made again once the shader is there.
    s_HaveGUIShader = false;
    ResetGUITextureMaterial();
    {
        LogCapture log;
        EXPECT_EQ(GetGUITextureMaterial(), nullptr);
        EXPECT_EQ(GetGUITextureMaterial(), nullptr);
        EXPECT_EQ(log.Count("Unable to draw GUI textures. Shader Hidden/Internal-GUITexture is not found!"), 2);
    }
    s_HaveGUIShader = true;
    Material* material = GetGUITextureMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetHideFlags(), uint32_t(kHideAndDontSave));
    EXPECT_EQ(ResetGUITextureMaterial(), 0);
}

TEST_F(GUITextureTest, PaddedNonPowerOfTwoTexturesAreScaledToTheirImage)
{
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* padded = MakeImage(48, 20);
    ASSERT_EQ(padded->GetGPUWidth(), 64) << "the device pads to power-of-two sizes";
    const Vector2f scale = GUITextureScale(*padded, padded->GetDataWidth(), padded->GetDataHeight());
    EXPECT_FLOAT_EQ(scale.x, 48.0f / 64.0f);
    EXPECT_FLOAT_EQ(scale.y, 20.0f / 32.0f);
    Texture2D* square = MakeImage(32, 32);
    EXPECT_FLOAT_EQ(GUITextureScale(*square, 32, 32).x, 1.0f);
}

TEST_F(GUITextureTest, TheStoredFormKeepsEveryFieldInItsOrder)
{
    Texture2D* image = MakeImage(8, 8);
    GUITexture* element = MakeTexture<GUITexture>();
    element->SetTexture(image);
    element->SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    element->SetPixelInset(Rectf(1.0f, 2.0f, 3.0f, 4.0f));
    const int32_t borders[4] = {5, 6, 7, 8};
    element->SetBorders(borders);
    const std::vector<uint8_t> bytes = Write(*element);
    // The behaviour's game object and enabled byte (16 bytes), the texture
    // reference (12), the colour (16), the inset (16), the four borders.
    ASSERT_EQ(bytes.size(), 76u);
    int32_t stored[4];
    std::memcpy(stored, bytes.data() + 60, sizeof(stored));
    EXPECT_EQ(std::vector<int32_t>(stored, stored + 4), (std::vector<int32_t>{5, 6, 7, 8}))
        << "left, right, top, bottom";
    float color[4];
    std::memcpy(color, bytes.data() + 28, sizeof(color));
    EXPECT_FLOAT_EQ(color[3], 0.4f);

    GUITexture* copy = Read<GUITexture>(bytes);
    EXPECT_EQ(copy->GetTexture(), image);
    EXPECT_EQ(copy->GetColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FLOAT_EQ(copy->GetPixelInset().height, 4.0f);
    int32_t read[4];
    copy->GetBorders(read);
    EXPECT_EQ(std::vector<int32_t>(read, read + 4), (std::vector<int32_t>{5, 6, 7, 8}));
}
