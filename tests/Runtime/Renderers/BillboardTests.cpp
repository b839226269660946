// Billboard assets and renderers: copy-on-write data and its notifications,
// the drawable check of the 16-bit geometry, the material properties and
// camera vectors, both stored forms, the renderer's link to its asset with
// its bounds and transform update, its node, the grouping and job split of
// the batched draw, the draws through the test device's dynamic buffer, and
// the global shader state with its scope.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Counts the two notifications apart, so a test can tell how often an asset announced a change and
// whether it announced its own end.
struct Listener : BillboardAssetListener
{
    void OnBillboardAssetDestroyed() override { ++destroyed; }
    void OnBillboardAssetChanged() override { ++changed; }
    int destroyed = 0;
    int changed = 0;
};

// The version-1 layout: "rotated" after the image rectangles.
struct OldBillboardAsset
{
    CoreString name;
    // These defaults stand in the stored bytes as they are; the conversion test reads the width of
    // 2 back from them.
    float width = 2.0f, bottom = 0.5f, height = 3.0f;
    dynamic_array<Vector4f> images{kMemTempAlloc};
    dynamic_array<bool> rotated{kMemTempAlloc};
    dynamic_array<Vector2f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version has to be written with the data: it is what tells the reader that this is
        // the older layout with its extra array.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "width");
        transfer.Transfer(bottom, "bottom");
        transfer.Transfer(height, "height");
        transfer.Transfer(images, "imageTexCoords");
        transfer.Transfer(rotated, "rotated");
        // Flags are one byte wide, so three of them leave the position off a 4-byte boundary; the
        // padding puts the vertices back on one.
        transfer.Align();
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        // An odd number of 16-bit indices would end two bytes short of a 4-byte boundary.
        transfer.Align();
    }
};

// Owns what its Make functions create. They enter each object in m_Roots or m_Assets, and TearDown
// destroys whatever is still listed, so a test that destroys an object itself must take it off the
// list first.
class BillboardTest : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the objects made here live
        // entirely within its lifetime.
        MeshFixture::SetUp();
        // The sheets name their properties through the name map.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
    }
    void TearDown() override
    {
        // The renderers go before the assets they listen to, so no asset has to notify a renderer
        // while the fixture is being cleared.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        for (Object* object : m_Assets)
            DestroyAndFreeObject(object);
        m_Assets.clear();
        MeshFixture::TearDown();
    }

    // Vertex v lies at (v, v / 2), so a value read back names its vertex: vertex 1 is (1, 0.5).
    // With four or more vertices the asset gets the two triangles of a quad; with fewer it gets no
    // indices, because the quad's index 3 would reach past the end.
    BillboardAsset& MakeAsset(int32_t vertexCount = 4, float width = 1.0f, float height = 1.0f)
    {
        BillboardAsset* asset = static_cast<BillboardAsset*>(
            Object::Produce(&BillboardAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        asset->Reset();
        // Listed at once, before the setters run, so the asset is released by TearDown whatever
        // happens later in the test.
        m_Assets.push_back(asset);
        std::vector<Vector2f> vertices;
        for (int32_t v = 0; v < vertexCount; ++v)
            vertices.push_back(Vector2f(float(v), float(v) * 0.5f));
        asset->SetVertices(vertices.data(), vertexCount);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        asset->SetIndices(quad, vertexCount >= 4 ? 6 : 0);
        asset->SetWidth(width);
        asset->SetHeight(height);
        return *asset;
    }
    Material* MakeMaterial()
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        m_Assets.push_back(material);
        return material;
    }
    // Makes a game object with a billboard renderer and links the asset when one is given. Passing
    // null leaves the renderer without an asset, which is how the tests look at its initial state.
    BillboardRenderer& MakeRenderer(BillboardAsset* asset = nullptr, const char* name = "Billboard")
    {
        const char* classes[] = {"BillboardRenderer", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Roots.push_back(gameObject);
        BillboardRenderer* renderer = nullptr;
        // The component is found by its dynamic type rather than by a fixed index, so the search
        // does not depend on where the game object keeps its other components.
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (auto* found = dynamic_cast<BillboardRenderer*>(gameObject->GetComponentPtrAtIndex(i)))
                renderer = found;
        // An EXPECT, because gtest's fatal assertions return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_NE(renderer, nullptr);
        if (asset != nullptr)
            renderer->SetBillboard(asset);
        return *renderer;
    }
    static Transform& TransformOf(Component& component)
    {
        return *static_cast<Transform*>(component.GetGameObjectPtr()->QueryTransform());
    }
    // A node of each renderer in `queue`, in order.
    static std::vector<RenderNodeBatchEntry> AddNodes(RenderNodeQueue& queue,
                                                      const std::vector<BillboardRenderer*>& renderers)
    {
        // The run lists the nodes in the order of the renderers. The batched draw takes the run
        // and not the queue itself, so a test can also draw a part of it.
        std::vector<RenderNodeBatchEntry> run;
        for (BillboardRenderer* renderer : renderers)
        {
            RenderNodeAddRequest request;
            // Asks for the place after the last node, so the nodes of successive renderers follow
            // one another in the queue.
            request.nodeIndex = queue.GetNodeCount();
            const int32_t index = renderer->AddAsRenderNode(queue, request);
            EXPECT_GE(index, 0);
            run.push_back(RenderNodeBatchEntry{index, 0});
        }
        return run;
    }
    // Builds an instance without going through a renderer. It takes no reference on the data, so
    // the asset must keep the record while the instance is in use. The parameters are the x scale,
    // the y scale, the angle about y and zero.
    static BillboardInstance Instance(const BillboardData* data, float scaleX = 1.0f, float x = 0.0f)
    {
        BillboardInstance instance;
        instance.data = data;
        instance.position = Vector3f(x, 0.0f, 0.0f);
        instance.parameters = Vector4f(scaleX, 1.0f, 0.0f, 0.0f);
        return instance;
    }

    // Game objects with their components, destroyed through the high-level path.
    std::vector<GameObject*> m_Roots;
    // Assets and materials, freed one by one after the game objects. An entry must not outlive its
    // object, or TearDown would free it twice.
    std::vector<Object*> m_Assets;
};

// The first float of the named property, or null when the sheet has no such property. The pointer
// leads into the sheet copy, so the copy must stay alive while the values are read.
const float* VectorIn(const gfxtest::TestGfxDevice::SheetCopy& sheet, const char* name)
{
    const gfxtest::TestGfxDevice::SheetCopy::Value* value = sheet.Find(GetPropertyNameId(name));
    return value != nullptr ? value->floats.data() : nullptr;
}
} // namespace

TEST_F(BillboardTest, SizeSettersNotifyAndCopyOnlyOnChangeAndArraysCopySharedData)
{
    BillboardAsset& asset = MakeAsset();
    Listener first, second;
    // Both listeners are linked so that the later counts show a change reaching every one of them,
    // not just the first.
    asset.AddListener(first);
    asset.AddListener(second);
    asset.AddListener(first); // moved, not added twice
    EXPECT_EQ(asset.GetListenerCount(), 2);

    // A node holds the record: an equal width neither copies nor notifies.
    BillboardData* held = asset.GetData();
    // The extra reference makes the record shared. Without it the asset could write in place, and
    // the pointer comparisons below would say nothing about copying.
    held->AddRef();
    // MakeAsset has already set a width of 1, so this is a write of the same value.
    asset.SetWidth(1.0f);
    EXPECT_EQ(asset.GetData(), held);
    EXPECT_EQ(first.changed + second.changed, 0);

    asset.SetWidth(2.0f);
    EXPECT_NE(asset.GetData(), held) << "shared data is copied before the write";
    EXPECT_EQ(held->width, 1.0f);
    EXPECT_EQ(first.changed, 1);
    EXPECT_EQ(second.changed, 1);
    // The asset has moved on to its own copy, so this gives up the last reference to the old
    // record.
    BillboardData::Release(held);

    // The array setters copy shared data and tell nobody.
    held = asset.GetData();
    held->AddRef();
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    asset.SetVertices(triangle, 3);
    EXPECT_EQ(held->vertices.size(), 4u) << "the node keeps drawing the old vertices";
    EXPECT_EQ(asset.GetVertexCount(), 3);
    // Still the one notification from the width; the new vertices added none.
    EXPECT_EQ(first.changed, 1);
    BillboardData::Release(held);

    // The listener can leave by itself, without naming the asset it is linked to.
    first.Unlink();
    EXPECT_EQ(asset.GetListenerCount(), 1);
    // Waking after a load counts as a change: the listener still linked goes from 1 to 2, the
    // unlinked one stays at 1.
    asset.AwakeAfterLoad(0);
    EXPECT_EQ(second.changed, 2);
    EXPECT_EQ(first.changed, 1);
}

TEST_F(BillboardTest, OnlyGeometryThatSixteenBitIndicesAddressIsDrawable)
{
    // Four vertices and a quad's indices, which is drawable before any case runs.
    BillboardAsset& asset = MakeAsset();
    EXPECT_TRUE(asset.GetData()->drawable);
    const struct
    {
        int32_t vertices;
        std::vector<uint16_t> indices;
        bool drawable;
    } cases[] = {
        {0, {}, false},               // 65535 / 0 has no answer
        {3, {0, 1, 2}, true},         //
        {3, {0, 1, 3}, false},        // an index at the vertex count
        {65535, {0, 1, 65534}, true}, // the most 16-bit indices reach
        {65536, {0, 1, 2}, false},    // one vertex beyond them
        {4, {}, true},                // no triangles: drawn as nothing
    };
    for (const auto& c : cases)
    {
        // Every vertex may be the same point, since the check depends on the count of vertices and
        // the index values, not on positions.
        std::vector<Vector2f> vertices(size_t(c.vertices), Vector2f(0, 0));
        asset.SetVertices(vertices.data(), c.vertices);
        // The flag is read only after both arrays are set. Between the two calls the new vertices
        // stand beside the previous case's indices, a mixture the table does not describe.
        asset.SetIndices(c.indices.data(), int32_t(c.indices.size()));
        EXPECT_EQ(asset.GetData()->drawable, c.drawable) << c.vertices << " vertices";
    }
    asset.Reset();
    EXPECT_FALSE(asset.GetData()->drawable);
    // Reset gives the array's memory back; it does not merely set the size to zero.
    EXPECT_EQ(asset.GetVertices().capacity(), 0u);
}

TEST_F(BillboardTest, MaterialPropertiesAndCameraVectors)
{
    BillboardAsset& asset = MakeAsset(4, 2.0f, 3.0f);
    asset.SetBottom(0.25f);
    std::vector<Vector4f> images;
    for (int i = 0; i < 8; ++i)
        images.push_back(Vector4f(float(i) / 8.0f, 0.0f, 0.125f, 1.0f));
    asset.SetImageTexCoords(images.data(), 8);
    ShaderPropertySheet sheet(kMemTempAlloc);
    asset.SetMaterialProperties(sheet);
    // The values are checked on a copy read back from the sheet, which has to outlive the pointers
    // VectorIn returns into it.
    const gfxtest::TestGfxDevice::SheetCopy copy = gfxtest::TestGfxDevice::CopySheet(sheet);
    const float* info = VectorIn(copy, "orvex_BillboardInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info[0], 8.0f);
    // The number of images per radian: 8 / (2π) = 1.2732395, the factor that turns a view angle
    // into an image position.
    EXPECT_NEAR(info[1], 1.2732395f, 1e-6f);
    EXPECT_EQ(info[2], 0.0f);
    const float* size = VectorIn(copy, "orvex_BillboardSize");
    ASSERT_NE(size, nullptr);
    // The order is width, height, bottom, which differs from the stored form's width, bottom,
    // height.
    EXPECT_EQ(size[0], 2.0f);
    EXPECT_EQ(size[1], 3.0f);
    EXPECT_EQ(size[2], 0.25f);
    const auto* array = copy.Find(GetPropertyNameId("orvex_BillboardImageTexCoords"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count, 8);
    // Four floats an image, so float 12 is the x of image 3: 3 / 8.
    EXPECT_EQ(array->floats[4 * 3], 3.0f / 8.0f);

    // A camera looking straight down (its backward axis is up): the tangent
    // is its right axis as it stands.
    Matrix4x4f down;
    // Backward and up are parallel here, so their cross product is zero and gives no tangent; this
    // is the case that needs the right axis instead.
    down.SetIdentity();
    // Rows: right (0, 0, 1), up (1, 0, 0), backward (0, 1, 0).
    down.Get(0, 0) = 0, down.Get(0, 2) = 1;
    down.Get(1, 0) = 1, down.Get(1, 1) = 0;
    down.Get(2, 1) = 1, down.Get(2, 2) = 0;
    BillboardCameraVectors vectors = ComputeBillboardCameraVectors(down);
    EXPECT_EQ(vectors.tangent, Vector3f(0, 0, 1));
    // The normal is up × tangent: (0, 1, 0) × (0, 0, 1) = (1, 0, 0), and its angle atan2(z, x) =
    // atan2(0, 1) is 0.
    EXPECT_NEAR(vectors.normal.x, 1.0f, 1e-6f);
    EXPECT_NEAR(vectors.angle, 0.0f, 1e-6f);

    // A camera at the default orientation (backward +z): T = (-1, 0, 0),
    // N = (0, 0, 1), angle atan2(1, 0) = π / 2.
    vectors = ComputeBillboardCameraVectors(Matrix4x4f());
    EXPECT_NEAR(vectors.tangent.x, -1.0f, 1e-6f);
    EXPECT_NEAR(vectors.normal.z, 1.0f, 1e-6f);
    EXPECT_NEAR(vectors.angle, kPi / 2, 1e-6f);
    // Backward -x: T = (0, 0, -1), angle atan2(0, -1) = π; the range is [0, 2π).
    Matrix4x4f side;
    side.SetIdentity();
    // Just the backward row changes. The right row stays (1, 0, 0), which no longer fits a real
    // camera, but the tangent comes from the backward axis, so the result does not depend on it.
    side.Get(2, 0) = -1, side.Get(2, 2) = 0;
    EXPECT_NEAR(ComputeBillboardCameraVectors(side).angle, kPi, 1e-6f);
    side.Get(2, 0) = 1;
    // Backward (1, 0, -0.0001) gives a normal of (1, 0, -0.0001), whose atan2 is about -0.0001. It
    // has to be carried round to just under 2π, as a negative angle would fall outside the range.
    side.Get(2, 2) = -0.0001f;
    EXPECT_GE(ComputeBillboardCameraVectors(side).angle, 0.0f);
}

TEST_F(BillboardTest, StoredFormRoundTripsAndVersionOneNegatesRotatedImages)
{
    BillboardAsset& asset = MakeAsset(4, 2.0f, 3.0f);
    asset.SetBottom(0.5f);
    const Vector4f images[2] = {Vector4f(0, 0, 0.5f, 1), Vector4f(0.5f, 0, 0.5f, 1)};
    asset.SetImageTexCoords(images, 2);
    asset.SetMaterial(MakeMaterial());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, asset, 0);
    // Name (4-byte count + "" ), width, bottom, height in that order.
    float stored[3];
    std::memcpy(stored, bytes.data() + 4, sizeof(stored));
    EXPECT_EQ(stored[0], 2.0f);
    EXPECT_EQ(stored[1], 0.5f);
    EXPECT_EQ(stored[2], 3.0f);
    // Starts with one vertex, no indices and other sizes, so the matching values below can only
    // have come from the read.
    BillboardAsset& copy = MakeAsset(1);
    BillboardData* held = copy.GetData();
    // Holding the old record shows that the read replaces it and does not write into data that a
    // node may still be drawing.
    held->AddRef();
    ReadObjectFromMemory(copy, bytes, 0);
    EXPECT_NE(copy.GetData(), held) << "every read makes the data unique";
    BillboardData::Release(held);
    EXPECT_EQ(copy.GetHeight(), 3.0f);
    EXPECT_EQ(copy.GetBottom(), 0.5f);
    EXPECT_EQ(copy.GetVertexCount(), 4);
    EXPECT_EQ(copy.GetIndexCount(), 6);
    EXPECT_EQ(copy.GetImageTexCoords()[1].x, 0.5f);
    // The material is stored as a reference: both assets name the same object, and it is not
    // duplicated.
    EXPECT_EQ(copy.GetMaterial().GetInstanceID(), asset.GetMaterial().GetInstanceID());
    EXPECT_TRUE(copy.GetData()->drawable);

    OldBillboardAsset old;
    old.images.push_back(Vector4f(0, 0, 0.5f, 1));
    old.images.push_back(Vector4f(0.5f, 0, 0.5f, 1));
    old.rotated.push_back(false);
    old.rotated.push_back(true);
    old.rotated.push_back(true); // beyond the images: ignored
    old.vertices.push_back(Vector2f(0, 0));
    // The old layout is stored under the current type's name, so the bytes are taken as a
    // BillboardAsset of version 1.
    StoredObject oldData(old, "BillboardAsset");
    ASSERT_TRUE(oldData.written);
    BillboardAsset& converted = MakeAsset(1);
    oldData.ReadInto(converted, 0, "BillboardAsset");
    ASSERT_EQ(converted.GetImageCount(), 2);
    EXPECT_EQ(converted.GetImageTexCoords()[0].z, 0.5f);
    EXPECT_EQ(converted.GetImageTexCoords()[0].w, 1.0f);
    // A rotated image is marked by the sign of its size: (0.5, 1) becomes (-0.5, -1), while its
    // corner stays at x = 0.5. Image 0, whose flag is false, keeps positive sizes.
    EXPECT_EQ(converted.GetImageTexCoords()[1].z, -0.5f);
    EXPECT_EQ(converted.GetImageTexCoords()[1].w, -1.0f);
    EXPECT_EQ(converted.GetImageTexCoords()[1].x, 0.5f);
    EXPECT_EQ(converted.GetWidth(), 2.0f);
    // The one vertex after the flags arrives, and the width before them too, so the extra array
    // did not shift the fields around it.
    EXPECT_EQ(converted.GetVertexCount(), 1);
}

TEST_F(BillboardTest, RendererFollowsItsAssetsSizeAndDestruction)
{
    BillboardAsset& asset = MakeAsset(4, 2.0f, 4.0f);
    asset.SetBottom(1.0f);
    BillboardRenderer& a = MakeRenderer();
    EXPECT_EQ(a.GetRendererType(), uint32_t(kRendererTypeBillboard));
    // A new billboard renderer neither casts nor receives shadows.
    EXPECT_EQ(a.GetRecord().GetShadowCastingMode(), 0u);
    EXPECT_FALSE(a.GetRecord().GetReceiveShadows());
    EXPECT_EQ(a.GetLocalAABB().m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(a.GetMaterialCount(), 0);

    a.SetBillboard(&asset);
    BillboardRenderer& b = MakeRenderer(&asset, "B");
    EXPECT_EQ(asset.GetListenerCount(), 2);
    // The box stands on the bottom of 1 and is 4 high, so its centre is at y = 1 + 4 / 2 = 3.
    EXPECT_EQ(a.GetLocalAABB().m_Center, Vector3f(0, 3, 0));
    // Half the width of 2 goes into both x and z, because the billboard may face any way about the
    // y axis; half the height goes into y.
    EXPECT_EQ(a.GetLocalAABB().m_Extent, Vector3f(1, 2, 1));
    EXPECT_EQ(a.GetMaterialCount(), 0) << "an asset without a material";
    asset.SetMaterial(MakeMaterial());
    // The count follows the asset's material; nothing was set on the renderer.
    EXPECT_EQ(a.GetMaterialCount(), 1);
    EXPECT_EQ(a.GetMaterial(0).GetInstanceID(), asset.GetMaterial().GetInstanceID());

    // The width reaches the bounds at once; the vertices do not.
    asset.SetWidth(6.0f);
    EXPECT_EQ(b.GetLocalAABB().m_Extent, Vector3f(3, 2, 3));
    // A point far outside the box, to show that the bounds come from width, height and bottom and
    // not from the vertices.
    const Vector2f one[1] = {Vector2f(9, 9)};
    asset.SetVertices(one, 1);
    EXPECT_EQ(b.GetLocalAABB().m_Extent, Vector3f(3, 2, 3));

    AABB box;
    // The LOD query reports the same local box and succeeds only while the renderer has an asset.
    EXPECT_TRUE(QueryBillboardLODBounds(a, box));
    EXPECT_EQ(box.m_Center, Vector3f(0, 3, 0));

    // Switching assets moves the listener.
    BillboardAsset& other = MakeAsset(4, 1.0f, 1.0f);
    b.SetBillboard(&other);
    EXPECT_EQ(asset.GetListenerCount(), 1);
    EXPECT_EQ(other.GetListenerCount(), 1);
    // Back to the first asset, so that both renderers are linked to it when it is destroyed.
    b.SetBillboard(&asset);

    // Destroying the asset leaves both with no asset and zero bounds.
    for (size_t i = 0; i < m_Assets.size(); ++i)
        if (m_Assets[i] == &asset)
            m_Assets.erase(m_Assets.begin() + long(i));
    // The entry has just been taken off m_Assets, since TearDown would otherwise free the asset a
    // second time.
    DestroyAndFreeObject(&asset);
    for (BillboardRenderer* renderer : {&a, &b})
    {
        EXPECT_EQ(renderer->GetCurrentAsset(), nullptr);
        EXPECT_FALSE(renderer->IsLinked());
        EXPECT_EQ(renderer->GetLocalAABB().m_Extent, Vector3f(0, 0, 0));
        EXPECT_EQ(renderer->GetMaterialCount(), 0);
        EXPECT_FALSE(QueryBillboardLODBounds(*renderer, box));
    }
}

TEST_F(BillboardTest, TransformUpdateKeepsTheBillboardUprightAndScalesByXAndY)
{
    BillboardAsset& asset = MakeAsset(4, 1.0f, 1.0f);
    BillboardRenderer& renderer = MakeRenderer(&asset);
    Transform& transform = TransformOf(renderer);
    transform.SetPosition(Vector3f(10, 0, 0));
    transform.SetLocalScale(Vector3f(2, 3, 4));
    transform.SetRotation(EulerToQuaternion(Vector3f(0.0f, -kPi / 2, 0.0f)));
    // The world box and the instance parameters are worked out here from the transform, so this
    // must follow the transform's setters.
    renderer.UpdateTransformInfo(1);
    const Vector4f& parameters = renderer.GetInstanceParameters();
    EXPECT_NEAR(parameters.x, 2.0f, 1e-5f);
    EXPECT_NEAR(parameters.y, 3.0f, 1e-5f);
    // The turn of -π / 2 is stored in the range [0, 2π), as -π / 2 + 2π = 3π / 2.
    EXPECT_NEAR(parameters.z, 3 * kPi / 2, 1e-4f);
    EXPECT_EQ(parameters.w, 0.0f);
    // 2 wide and deep, 3 high; the rotation does not turn the box.
    const AABB world = renderer.GetWorldAABB();
    EXPECT_NEAR(world.m_Extent.x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.m_Extent.y, 1.5f, 1e-5f);
    // The depth takes the x scale: 0.5 * 2 = 1. The z scale of 4 would have given 2.
    EXPECT_NEAR(world.m_Extent.z, 1.0f, 1e-5f);
    EXPECT_NEAR(world.m_Center.x, 10.0f, 1e-5f);
    // The local centre at half the height of 1 is scaled by y: 0.5 * 3 = 1.5.
    EXPECT_NEAR(world.m_Center.y, 1.5f, 1e-5f);
}

TEST_F(BillboardTest, NodesNeedAMaterialAndDrawableDataAndHoldTheData)
{
    BillboardAsset& asset = MakeAsset();
    BillboardRenderer& renderer = MakeRenderer(&asset);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, request), -1) << "no material";
    asset.SetMaterial(MakeMaterial());
    asset.SetVertices(nullptr, 0);
    EXPECT_EQ(renderer.AddAsRenderNode(queue, request), -1) << "no vertices";
    const Vector2f quad[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    asset.SetVertices(quad, 4);
    const int32_t index = renderer.AddAsRenderNode(queue, request);
    // Index 0 also shows that the two refused attempts left nothing in the queue.
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue.GetNodes()[index];
    EXPECT_EQ(node.drawKind, kRenderNodeKindCustom);
    EXPECT_EQ(node.draw, &DrawBillboardNode);
    EXPECT_EQ(node.batchDraw, &DrawBillboardNodes);
    BillboardData* data = asset.GetData();
    // One reference is the asset's and one the node's.
    EXPECT_EQ(data->refCount.load(), 2);
    // The record is shared with the node, so the asset copies it before writing and lets go of the
    // old one.
    asset.SetVertices(quad, 3);
    EXPECT_EQ(data->refCount.load(), 1) << "the node keeps the old record alone";
    // Keeps the record alive through the clearing of the queue, so that its count can still be
    // read afterwards: 2 before, 1 once the node is gone.
    data->AddRef();
    queue.Clear();
    EXPECT_EQ(data->refCount.load(), 1);
    BillboardData::Release(data);
}

TEST_F(BillboardTest, BatchGroupsShareOneRecordAndFitSixteenBitIndices)
{
    BillboardAsset& a = MakeAsset(4);
    BillboardAsset& b = MakeAsset(3);
    // Ten of A interleaved with ten of B, one of A scaled to nothing.
    std::vector<BillboardInstance> instances;
    for (int i = 0; i < 20; ++i)
        instances.push_back(Instance(i % 2 == 0 ? a.GetData() : b.GetData(), i == 4 ? 0.0f : 1.0f, float(i)));
    dynamic_array<BillboardBatchGroup> groups(kMemTempAlloc);
    // The plan reorders the instances in place, so that the members of a group stand side by side
    // and a group needs only its first and end index.
    PlanBillboardBatch(instances.data(), int32_t(instances.size()), groups);
    ASSERT_EQ(groups.size(), 2u);
    // Instance 4 is one of A's and has an x scale of 0; it is left out, so A keeps 9 of its 10.
    EXPECT_EQ(groups[0].end - groups[0].first, 9);
    EXPECT_EQ(groups[1].end - groups[1].first, 10);
    std::vector<int> seen(20, 0);
    for (const BillboardBatchGroup& group : groups)
        for (int32_t i = group.first; i < group.end; ++i)
        {
            EXPECT_EQ(instances[size_t(i)].data, instances[size_t(group.first)].data);
            // The x position holds the number the instance was made with, which identifies it
            // after the reordering. Each must turn up once, except number 4.
            ++seen[size_t(instances[size_t(i)].position.x)];
        }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(seen[size_t(i)], i == 4 ? 0 : 1) << "billboard " << i;

    // 4 vertices: 16383 instances a group, the next starts a new one.
    instances.assign(16384, Instance(a.GetData()));
    PlanBillboardBatch(instances.data(), 16384, groups);
    ASSERT_EQ(groups.size(), 2u);
    // 65535 / 4 = 16383 instances, or 65532 vertices; one more quad would go past what the indices
    // can address.
    EXPECT_EQ(groups[0].end, 16383);
    EXPECT_EQ(groups[1].end - groups[1].first, 1);

    // A job gets at least 512 instances where there are that many, so the count is n / 512 rounded
    // down, and at least 1. 1023 stays one job, 1100 becomes two of 550, and of 1537 the last job
    // takes the odd one.
    const struct
    {
        int32_t n;
        std::vector<int32_t> sizes;
    } splits[] = {{1, {1}},           {511, {511}},       {1023, {1023}},
                  {1024, {512, 512}}, {1100, {550, 550}}, {1537, {512, 512, 513}}};
    dynamic_array<BillboardBatchGroup> jobs(kMemTempAlloc);
    for (const auto& split : splits)
    {
        // The range starts at 7, because a group need not begin at the first instance; the jobs
        // must cover 7 to 7 + n without gaps.
        ASSERT_EQ(SplitBillboardJobs(7, split.n, jobs), int32_t(split.sizes.size())) << split.n;
        int32_t at = 7;
        for (size_t k = 0; k < split.sizes.size(); ++k)
        {
            EXPECT_EQ(jobs[uint32_t(k)].first, at);
            EXPECT_EQ(jobs[uint32_t(k)].end - jobs[uint32_t(k)].first, split.sizes[k]) << split.n;
            at = jobs[uint32_t(k)].end;
        }
        EXPECT_EQ(at, 7 + split.n);
    }
}

TEST_F(BillboardTest, FilledGeometryRebasesIndicesAndRepeatsTheInstanceValues)
{
    BillboardAsset& asset = MakeAsset(4);
    BillboardInstance instances[2] = {Instance(asset.GetData(), 2.0f, 5.0f), Instance(asset.GetData(), 3.0f, 7.0f)};
    instances[1].parameters.z = 1.5f;
    BillboardVertex vertices[8];
    uint16_t indices[12];
    // Fills instances 0 to 2 (end excluded) for a chunk whose first vertex is number 100. The
    // quad's indices are raised by 100 for the first instance and by 100 + 4 for the second.
    FillBillboardGeometry(vertices, indices, *asset.GetData(), instances, 0, 2, 100);
    const uint16_t want[12] = {100, 101, 102, 100, 102, 103, 104, 105, 106, 104, 106, 107};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indices[i], want[i]) << i;
    // Vertex 5 is vertex 1 of the second instance, so it has that instance's position and
    // parameters and the asset's point (1, 0.5).
    EXPECT_EQ(vertices[5].position, Vector3f(7, 0, 0));
    EXPECT_EQ(vertices[5].texcoord0[0], 1.0f);
    EXPECT_EQ(vertices[5].texcoord0[1], 0.5f);
    EXPECT_EQ(vertices[5].texcoord1[0], 3.0f);
    EXPECT_EQ(vertices[5].texcoord1[2], 1.5f);
    EXPECT_EQ(vertices[0].texcoord1[0], 2.0f);

    // The shared format reads the same bytes: position, texcoord0 at 12,
    // four floats of texcoord1 at 20, one stream.
    const VertexFormat* format = GetBillboardVertexFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetChannelMask(), kBillboardVertexChannels);
    const ChannelInfo& second = format->GetLayout().channels[kVertexChannelTexCoord1];
    EXPECT_EQ(format->GetLayout().channels[kVertexChannelTexCoord0].offset, 12);
    // 12 bytes of position and 8 of texcoord0 come before it; its own 16 make a vertex of 36
    // bytes, the size the draw test steps by.
    EXPECT_EQ(second.offset, 20);
    EXPECT_EQ(second.dimension, 4);
    EXPECT_EQ(format->GetStreamCount(), 1u);
}

TEST_F(BillboardTest, DrawsGoThroughTheDynamicBufferOncePerGroup)
{
    BillboardAsset& a = MakeAsset(4);
    BillboardAsset& b = MakeAsset(4);
    // One material for both assets, so the data record is the only thing that divides the run into
    // groups.
    Material* material = MakeMaterial();
    a.SetMaterial(material);
    b.SetMaterial(material);
    std::vector<BillboardRenderer*> renderers;
    for (int i = 0; i < 6; ++i)
    {
        BillboardRenderer& renderer = MakeRenderer(i % 2 == 0 ? &a : &b);
        TransformOf(renderer).SetPosition(Vector3f(float(i), 0, 0));
        if (i == 2)
            TransformOf(renderer).SetLocalScale(Vector3f(0, 1, 1));
        // The node is made from the updated values, so this has to come after the position and
        // scale and before AddNodes.
        renderer.UpdateTransformInfo(1);
        renderers.push_back(&renderer);
    }
    RenderNodeQueue queue;
    const std::vector<RenderNodeBatchEntry> run = AddNodes(queue, renderers);
    gfxtest::TestDynamicGeometryBuffer& buffer = device.Geometry();
    // Drops whatever was recorded earlier, so the counts below belong to this draw alone.
    buffer.draws.clear();
    device.appliedSheets.clear();
    DrawBillboardNodes(queue.GetNodes(), run.data(), int32_t(run.size()), nullptr, 0x19, nullptr);
    ASSERT_EQ(buffer.draws.size(), 2u) << "A then B";
    EXPECT_EQ(buffer.draws[0].vertices, 2u * 4u) << "the A scaled to 0 is left out";
    EXPECT_EQ(buffer.draws[0].indices, 2u * 6u);
    EXPECT_EQ(buffer.draws[1].vertices, 3u * 4u);
    // The x positions in drawing order. The run is A0 B1 A2 B3 A4 B5 with A2 left out: A4 comes up
    // into B1's place and B1 lands in A4's, so B is drawn as 3, 1, 5.
    std::vector<float> xs;
    for (const auto& draw : buffer.draws)
        for (size_t v = 0; v < draw.vertexBytes.size() / 36; v += 4)
        {
            // One vertex in four is enough, as the vertices of a billboard repeat its position.
            BillboardVertex vertex;
            std::memcpy(&vertex, draw.vertexBytes.data() + v * 36, 36);
            xs.push_back(vertex.position.x);
        }
    // A's second member moved up to the group; B keeps its order after it.
    EXPECT_EQ(xs, (std::vector<float>{0, 4, 3, 1, 5}));
    // The material properties are applied once for a group, not once for a billboard.
    ASSERT_EQ(device.appliedSheets.size(), 2u);
    EXPECT_NE(VectorIn(device.appliedSheets[0], "orvex_BillboardInfo"), nullptr);

    // One node alone draws its own chunk; a refused chunk draws nothing.
    buffer.draws.clear();
    DrawBillboardNodes(queue.GetNodes(), run.data() + 1, 1, nullptr, 0x19, nullptr);
    ASSERT_EQ(buffer.draws.size(), 1u);
    EXPECT_EQ(buffer.draws[0].vertices, 4u);
    // From here the buffer hands out no chunks. The batched and the single draw must both return
    // without drawing, which leaves the count at the 1 from before.
    buffer.failChunks = true;
    DrawBillboardNodes(queue.GetNodes(), run.data(), int32_t(run.size()), nullptr, 0x19, nullptr);
    DrawBillboardNode(queue.GetNodes(), run[0].nodeIndex, 0x19, 0);
    buffer.failChunks = false;
    EXPECT_EQ(buffer.draws.size(), 1u);
    queue.Clear();
}

TEST_F(BillboardTest, ShaderStateAndItsScope)
{
    // The shader module must be up before a keyword is created in its map.
    ShaderModule::StaticInitialize();
    ShaderKeywordBits keywords;
    BuiltinShaderParamValues builtins;
    const int32_t keyword = ShaderKeywordMap::Create("BILLBOARD_FACE_CAMERA_POS");
    // Turns the camera-position keyword on and writes the tangent, the normal and the camera
    // parameters. The latter hold the position in x, y, z and the view angle in w, here π / 2 for
    // the default orientation.
    SetBillboardShaderState(keywords, builtins, true, Matrix4x4f(), Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_NEAR(builtins.vectors[kBuiltinVectorBillboardTangent].x, -1.0f, 1e-6f);
    EXPECT_NEAR(builtins.vectors[kBuiltinVectorBillboardNormal].z, 1.0f, 1e-6f);
    const Vector4f& camera = builtins.vectors[kBuiltinVectorBillboardCameraParams];
    EXPECT_EQ(camera.x, 1.0f);
    EXPECT_EQ(camera.z, 3.0f);
    EXPECT_NEAR(camera.w, kPi / 2, 1e-6f);
    {
        // A scope whose SetState is not called must leave the state alone when it ends.
        BillboardShaderStateScope untouched(keywords, builtins);
    }
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    {
        BillboardShaderStateScope scope(keywords, builtins);
        // Saves the state before changing it, so the end of the block brings back both the keyword
        // and the vectors: the x of 9 returns to 1.
        scope.SetState(false, Matrix4x4f(), Vector3f(9, 9, 9));
        EXPECT_FALSE(keywords.IsEnabled(keyword));
        EXPECT_EQ(builtins.vectors[kBuiltinVectorBillboardCameraParams].x, 9.0f);
    }
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(builtins.vectors[kBuiltinVectorBillboardCameraParams].x, 1.0f);
}
