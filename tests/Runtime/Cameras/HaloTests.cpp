// Halos: the list's handles, the strip a camera draws (fading by distance,
// culling by depth and layer, chunks of 64, no halos under a replacement
// shader), the vertex layout in mono and stereo, and the records that Halo
// components and lights keep.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/Halo.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"

namespace
{
// Follows halos from a record in the shared list to the vertices a camera draws. The fixture puts
// graphics settings with a halo shader into the manager table and makes a camera current, and Draw
// then renders once and returns the recorded strip as HaloVertex values. Records come either
// straight from AddRecord or from Halo and Light components, and both land in the list behind
// GetHaloList. That list is shared state, so tests that draw several cases take their records out
// in between. The handle rules and the vertex layout are tested without the fixture, on a local
// list and a single record.
class HaloTest : public camerastest::ShaderDrawFixture
{
protected:
    // The order matters: drawing is started first, the shader exists before the settings refer to
    // it, and the settings are in their slot before a camera renders. The list is checked before
    // the settings object is made, since it comes with the class and not with an instance.
    void SetUp() override
    {
        StartDrawing(nullptr);
        ASSERT_NE(GetHaloList(), nullptr) << "the graphics settings class makes the list";
        m_Shader = shadertest::MakeBuiltShader("Hidden/Halo", 1, "_MainTex");
        m_Shaders.push_back(m_Shader);
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Graphics->m_LightHalo.m_Shader = m_Shader;
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        m_Camera = static_cast<Camera*>(MakeObject("Camera")->QueryComponentByType(Camera::GetTypeStatic()));
        GetRenderManager().SetCurrentCameraOnly(m_Camera);
    }
    // Takes things down from the users to what they use: the current camera is dropped before its
    // object is destroyed, the manager slot is emptied before the settings go, and the shaders go
    // last because the settings refer to one of them.
    void TearDown() override
    {
        GetRenderManager().Clear();
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        StopDrawing(m_Shaders);
    }
    // The component's class name serves as the object's name too. Every object made here is
    // remembered and destroyed in TearDown, so tests do not destroy it themselves.
    GameObject* MakeObject(const char* component, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        const char* classes[] = {component, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(component), classes);
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return gameObject;
    }
    // A record straight in the list, `distance` in front of the camera.
    int32_t AddRecord(float distance, float size, ColorRGBA32 color, uint32_t layerBit = 1)
    {
        HaloList& list = *GetHaloList();
        // The camera stays at the origin, so the distance is simply the z of the record and a
        // negative one lies behind it. The layer is passed as a mask bit, not as an index.
        const int32_t handle = list.AddHalo();
        list.UpdateHalo(handle, Vector3f(0.0f, 0.0f, distance), color, size, layerBit);
        m_Handles.push_back(handle);
        return handle;
    }
    // Removes only what AddRecord put in; records of components belong to the components.
    // Forgetting the handles as well keeps a later call from removing them twice.
    void ClearRecords()
    {
        for (int32_t handle : m_Handles)
            GetHaloList()->RemoveHalo(handle);
        m_Handles.clear();
    }
    // The vertices of the halo draws of one camera render.
    std::vector<HaloVertex> Draw(Shader* replacement = nullptr)
    {
        // Cleared first, so that the recorded draws, which tests also read afterwards, belong to
        // this render alone.
        m_Device.Geometry().draws.clear();
        CullResults results;
        results.replacement.shader = replacement;
        m_Camera->RenderHalosAndFlares(results, *ShadingContext::GetGlobal(), 0);
        std::vector<HaloVertex> vertices;
        for (const gfxtest::TestDynamicGeometryBuffer::Draw& draw : m_Device.Geometry().draws)
        {
            EXPECT_EQ(draw.topology, kPrimitiveTriangleStrip);
            // The draws are appended one after another, so a test sees one run of vertices however
            // many draws there were.
            const size_t start = vertices.size();
            vertices.resize(start + draw.vertexBytes.size() / sizeof(HaloVertex));
            std::memcpy(vertices.data() + start, draw.vertexBytes.data(), draw.vertexBytes.size());
        }
        return vertices;
    }

    std::vector<Shader*> m_Shaders;
    std::vector<GameObject*> m_Roots;
    std::vector<int32_t> m_Handles;
    Shader* m_Shader = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    Camera* m_Camera = nullptr;
};

TEST(HaloListTest, HandlesFollowTheLastRecordAndSurviveRemovals)
{
    HaloList list;
    // Handles start at 1, which leaves 0 free to mean "no record", as the component test relies
    // on.
    EXPECT_EQ(list.AddHalo(), 1);
    EXPECT_EQ(list.AddHalo(), 2);
    EXPECT_EQ(list.AddHalo(), 3);
    list.RemoveHalo(2);
    // Handle 42 was never given out: removing or updating it must leave the list alone and must
    // not add a record.
    list.RemoveHalo(42);
    list.UpdateHalo(42, Vector3f(1.0f, 2.0f, 3.0f), ColorRGBA32(1, 2, 3, 4), 9.0f, 8);
    ASSERT_EQ(list.GetRecords().size(), 2u);
    EXPECT_EQ(list.GetRecords()[0].handle, 1);
    // Removing the middle record keeps the order of the others, so 3 now stands at index 1.
    EXPECT_EQ(list.GetRecords()[1].handle, 3);
    list.UpdateHalo(3, Vector3f(1.0f, 2.0f, 3.0f), ColorRGBA32(1, 2, 3, 4), 9.0f, 8);
    EXPECT_EQ(list.GetRecords()[1].size, 9.0f);
    EXPECT_EQ(list.GetRecords()[1].layerBit, 8u);
    EXPECT_EQ(list.GetRecords()[0].size, 1.0f) << "a new record has size 1";
    EXPECT_EQ(list.GetRecords()[0].color, ColorRGBA32(0, 0, 0, 255));
    // The new handle is the last record's plus one, 3 + 1 = 4. The freed 2 is not used again, and
    // counting the two records left would give 3, which is still in use.
    EXPECT_EQ(list.AddHalo(), 4);
}

TEST_F(HaloTest, NearHalosFadeAndHalosNearerThanTheirSizeAreLeftOut)
{
    const ColorRGBA32 color(200, 100, 50, 255);
    // With size 2 and distance 3, a = floor(255 x 0.5 + 0.5) = 128, and red becomes 129 x 200 >> 8
    // = 100. At distance 2, a is 0 and each byte falls to zero, yet the halo is still drawn. From
    // distance 4 on, a stays at 255 and 256 x byte >> 8 gives back the stored byte.
    struct Case
    {
        float distance;
        bool drawn;
        ColorRGBA32 expected;
    };
    // a = floor(255 x (distance / size - 1) + 0.5); each byte (a + 1) x byte >> 8.
    const Case cases[] = {
        {2.0f, true, ColorRGBA32(0, 0, 0, 0)},       // at its size: 1/256
        {3.0f, true, ColorRGBA32(100, 50, 25, 128)}, // a = 128
        {4.0f, true, color},                         // twice its size: as stored
        {9.0f, true, color},                         //
        {1.99f, false, ColorRGBA32()},               // nearer than its size
        {-5.0f, false, ColorRGBA32()},               // behind the camera
    };
    for (const Case& c : cases)
    {
        AddRecord(c.distance, 2.0f, color);
        const std::vector<HaloVertex> vertices = Draw();
        // Taken out before the checks, because the cases that draw nothing leave the loop body
        // early and the next case must see only its own record.
        ClearRecords();
        if (!c.drawn)
        {
            EXPECT_TRUE(vertices.empty()) << c.distance;
            continue;
        }
        ASSERT_EQ(vertices.size(), size_t(kHaloVertexCount)) << c.distance;
        EXPECT_EQ(vertices[0].color, c.expected.GetPacked()) << c.distance;
        // The first vertex is the centre, raised towards the camera by 0.333 of the size. Ahead is
        // negative z in view space, so distance 3 gives -3 + 0.666 = -2.334.
        EXPECT_FLOAT_EQ(vertices[0].position.z, -c.distance + 0.333f * 2.0f) << "view space in mono";
    }
}

TEST_F(HaloTest, LayersOutsideTheMaskAndReplacementShadersDrawNothing)
{
    AddRecord(10.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 1u << 3);
    // Every layer but the record's own is let through, so only the layer can be what hides it.
    m_Camera->GetSettings().cullingMask.m_Bits = ~(1u << 3);
    EXPECT_TRUE(Draw().empty());
    m_Camera->GetSettings().cullingMask.m_Bits = 1u << 3;
    EXPECT_EQ(Draw().size(), size_t(kHaloVertexCount));
    // The same record and mask have just drawn a full strip, so the replacement shader alone
    // accounts for the empty result.
    EXPECT_TRUE(Draw(m_Shader).empty()) << "a replacement shader";
}

TEST_F(HaloTest, SixtyFiveHalosSpanTwoChunksInOneStrip)
{
    // One more than a chunk holds, at distances 10 to 74. All lie well beyond their size of 1, so
    // none is faded or left out.
    for (int32_t i = 0; i < 65; ++i)
        AddRecord(10.0f + float(i), 1.0f, ColorRGBA32(255, 255, 255, 255));
    const std::vector<HaloVertex> vertices = Draw();
    // The chunks split the work, not the drawing: all 65 halos must still arrive in a single draw.
    ASSERT_EQ(m_Device.Geometry().draws.size(), 1u);
    ASSERT_EQ(vertices.size(), size_t(65 * kHaloVertexCount));
    // The last halo (the second chunk's only one) is written too.
    const HaloVertex& centre = vertices[64 * kHaloVertexCount];
    // The first vertex of halo 64 is its centre, at -74 + 0.333. The value shows that the second
    // chunk carries on where the first stopped instead of writing over it.
    EXPECT_FLOAT_EQ(centre.position.z, -74.0f + 0.333f);
    EXPECT_EQ(centre.u, 0.5f);
    ClearRecords();
}

TEST_F(HaloTest, TheStripIsDrawnThroughADeclarationOfTheHaloVertex)
{
    // Devices read vertices only through the declaration: a draw without one
    // shows nothing on a real device.
    m_Device.declareLayouts = true;
    AddRecord(10.0f, 1.0f, ColorRGBA32(255, 255, 255, 255));
    ASSERT_EQ(Draw().size(), size_t(kHaloVertexCount));
    // Switched off right after the draw; the layout is then looked up through the declaration that
    // the recorded draw names.
    m_Device.declareLayouts = false;
    ASSERT_EQ(m_Device.Geometry().draws.size(), 1u);
    const VertexChannelsInfo* layout = m_Device.DeclaredLayout(m_Device.Geometry().draws[0].declaration);
    ASSERT_NE(layout, nullptr) << "the halo draw names no vertex declaration";
    const ChannelInfo& position = layout->channels[kVertexChannelPosition];
    const ChannelInfo& color = layout->channels[kVertexChannelColor];
    const ChannelInfo& uv = layout->channels[kVertexChannelTexCoord0];
    // Offsets are compared with the struct itself, so moving a field of HaloVertex without
    // changing the declaration fails here.
    EXPECT_EQ(size_t(position.offset), offsetof(HaloVertex, position));
    EXPECT_EQ(position.format, uint8_t(kVertexFormatFloat));
    EXPECT_EQ(position.dimension, 3u);
    EXPECT_EQ(size_t(color.offset), offsetof(HaloVertex, color));
    EXPECT_EQ(color.format, uint8_t(kVertexFormatColor));
    EXPECT_EQ(size_t(uv.offset), offsetof(HaloVertex, u));
    EXPECT_EQ(uv.dimension, 2u);
    // The mask is compared as a whole, so a channel declared on top of these three fails as well.
    EXPECT_EQ(layout->GetChannelMask(), (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) |
                                            (1u << kVertexChannelTexCoord0));
    ClearRecords();
}

TEST(HaloGeometryTest, TheStripCirclesTheCentreInMonoAndStereo)
{
    HaloRecord halo;
    halo.position = Vector3f(0.0f, 0.0f, 10.0f);
    // The two positions differ on purpose: mono must take the view position and stereo the world
    // position, and a mix-up shows in the numbers.
    halo.viewPosition = Vector3f(1.0f, 2.0f, -10.0f);
    halo.size = 2.0f;
    halo.color = ColorRGBA32(10, 20, 30, 255);
    HaloVertex mono[kHaloVertexCount];
    WriteHaloVertices(halo, Vector3f(0.0f, 0.0f, 0.0f), false, mono);
    // C, C, P0, C, P1, ..., C, P7, C, P0, C, C.
    const float outer[8][4] = {{-2, 0, 0, 0.5f}, {-2, -2, 0, 0}, {0, -2, 0.5f, 0}, {2, -2, 1, 0},
                               {2, 0, 1, 0.5f},  {2, 2, 1, 1},   {0, 2, 0.5f, 1},  {-2, 2, 0, 1}};
    // The centre is repeated between the outer points so that one strip can fan around it. The
    // doubled ones at both ends join the strips of neighbouring halos with triangles of no area,
    // and the count comes to 2 + 1 + 16 + 2 = 21.
    const int32_t centres[] = {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20};
    for (int32_t i : centres)
    {
        EXPECT_EQ(mono[i].position, Vector3f(1.0f, 2.0f, -10.0f + 0.333f * 2.0f)) << i;
        EXPECT_EQ(mono[i].u, 0.5f);
        EXPECT_EQ(mono[i].v, 0.5f);
    }
    // Outer point k stands at index 2 + 2k. The ninth, at index 18, wraps to P0 through k & 7 and
    // closes the ring.
    for (int32_t k = 0; k <= 8; ++k)
    {
        const HaloVertex& p = mono[2 + 2 * k];
        const float* o = outer[k & 7];
        // The outer points keep the halo's own depth of -10, while the centre stands at -9.334.
        // Each table row holds the x and y offsets and then u and v, so an offset of -2 goes with
        // 0 and +2 with 1.
        EXPECT_EQ(p.position, Vector3f(1.0f + o[0], 2.0f + o[1], -10.0f)) << k;
        EXPECT_EQ(p.u, o[2]) << k;
        EXPECT_EQ(p.v, o[3]) << k;
        EXPECT_EQ(p.color, mono[0].color);
    }

    // Stereo: world space, the centre beyond the halo as seen from the
    // camera; right and up of the look rotation towards the camera.
    HaloVertex stereo[kHaloVertexCount];
    WriteHaloVertices(halo, Vector3f(0.0f, 0.0f, 0.0f), true, stereo);
    // The camera is at the origin and the halo at z = 10, so moving on by 0.333 x 2 away from the
    // camera gives 10.666.
    EXPECT_NEAR(stereo[0].position.z, 10.666f, 1e-5f);
    EXPECT_NEAR(stereo[2].position.x - halo.position.x, 2.0f, 1e-5f) << "P0 = p - R, R pointing to -x";
    // Index 14 is 2 + 2 x 6, the point above the centre; the halo lies at y = 0, so its y is the
    // size itself.
    EXPECT_NEAR(stereo[14].position.y, 2.0f, 1e-5f) << "P6 = p + U";
    // Straight above: the up fallback keeps the axes finite.
    WriteHaloVertices(halo, Vector3f(0.0f, 50.0f, 10.0f), true, stereo);
    // The camera stands right above the halo, so the look direction is parallel to the usual up
    // vector. Their cross product is zero, and normalising it without a fallback would give values
    // that are not finite.
    for (const HaloVertex& vertex : stereo)
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.z));
}

TEST_F(HaloTest, TheStoredFormPacksTheColourIntoOneWord)
{
    GameObject* gameObject = MakeObject("Halo");
    Halo& halo = *static_cast<Halo*>(gameObject->QueryComponentByType(Halo::GetTypeStatic()));
    TypeTree tree;
    settingstest::BuildTypeTree(halo, tree);
    std::vector<std::string> names;
    for (const TypeTreeIterator& field : settingstest::RootFields(tree))
        names.push_back(field.GetFieldName());
    // Comparing whole vectors checks the order of the stored fields as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Color", "m_Size"}));
    const TypeTreeIterator color = tree.Root().FindByPath("m_Color");
    EXPECT_STREQ(color.GetTypeName(), "ColorRGBA");
    // The version and the single unsigned rgba word together make up the stored form of the
    // colour, so a change to either changes the type tree.
    EXPECT_EQ(color.GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().FindByPath("m_Color.rgba").GetTypeName(), "unsigned int");
    EXPECT_STREQ(tree.Root().FindByPath("m_Size").GetTypeName(), "float");
}

TEST_F(HaloTest, AHaloComponentKeepsARecordWhileEnabledAndFollowsItsTransform)
{
    GameObject* gameObject = MakeObject("Halo", Vector3f(1.0f, 2.0f, 3.0f));
    // The layer is set after the component already has its record; the updates that follow must
    // bring the record to 1 << 5 = 32.
    gameObject->SetLayer(5);
    Halo& halo = *static_cast<Halo*>(gameObject->QueryComponentByType(Halo::GetTypeStatic()));
    const HaloList& list = *GetHaloList();
    ASSERT_NE(halo.GetHandle(), 0);
    ASSERT_EQ(list.GetRecords().size(), 1u);
    halo.SetSize(4.0f);
    static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    // Read only after the size and position have changed, so the reference shows the final state
    // of the component's single record.
    const HaloRecord& record = list.GetRecords()[0];
    EXPECT_EQ(record.position, Vector3f(7.0f, 0.0f, 0.0f)) << "the transform message updates the record";
    EXPECT_EQ(record.size, 4.0f);
    EXPECT_EQ(record.color, ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(record.layerBit, 1u << 5);
    // Disabling takes the record out and sets the handle back to 0. The reference above named that
    // record, so it must not be read from here on.
    halo.SetEnabled(false);
    EXPECT_EQ(halo.GetHandle(), 0);
    EXPECT_TRUE(list.GetRecords().empty());
}

TEST_F(HaloTest, ALightHaloIsSizedByRangeTimesStrengthAndGoesWithTheSwitch)
{
    GameObject* gameObject = MakeObject("Light", Vector3f(0.0f, 1.0f, 0.0f));
    Light& light = *static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
    const HaloList& list = *GetHaloList();
    EXPECT_TRUE(list.GetRecords().empty()) << "no halo switch, no record";
    // The flag is written straight into the light's data. The call to SetRange after it is what
    // leads the light to refresh its halo and add the record.
    light.GetWritableLightData().m_DrawHalo = true;
    light.SetRange(8.0f);
    ASSERT_EQ(list.GetRecords().size(), 1u);
    const HaloRecord& record = list.GetRecords()[0];
    // Without render settings the strength is the default 0.5.
    EXPECT_FLOAT_EQ(record.size, 4.0f);
    EXPECT_EQ(record.position, Vector3f(0.0f, 1.0f, 0.0f));
    // The strength 0.5 also sets the colour: it is turned from linear to gamma, scaled to a byte
    // and rounded, about 188 on the sRGB curve. The same byte is expected in all four channels,
    // alpha included.
    const uint8_t white = uint8_t(LinearToGammaSpace(0.5f) * 255.0f + 0.5f);
    EXPECT_EQ(record.color, ColorRGBA32(white, white, white, white));
    // The halo switch stays on while the light is disabled, so enabling it again brings the record
    // back without setting the flag or the range once more.
    light.SetEnabled(false);
    EXPECT_TRUE(list.GetRecords().empty());
    light.SetEnabled(true);
    EXPECT_EQ(list.GetRecords().size(), 1u) << "enabling runs the halo refresh";
    light.GetWritableLightData().m_DrawHalo = false;
    // No setter runs after the flag is written this time, so the test asks for the refresh itself;
    // with the switch off it removes the record of a light that is still enabled.
    light.UpdateHalo();
    EXPECT_TRUE(list.GetRecords().empty());
}
} // namespace
