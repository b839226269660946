// Detail prototypes and patch meshes: the texture quad and its atlas
// rectangle, the mesh prototype's checks and defaults, the loading side's
// atlas and when it is left to the main thread, a failed packing; then the
// patch mesh's object counts under the dither, its determinism, the vertex
// and index budgets, the billboard corners and bounds, the colour product
// and byte order, and the normals of turned objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

const char* const kBudgetWarning = "The combined number of detail object vertices in one single patch is exceeding "
                                   "the limit (65k). Try decreasing detail density or detail resolution per patch.";

// The standard ordered-dither matrix, written out independently.
int32_t Dither(int32_t sx, int32_t sy)
{
    static const int32_t bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
    };
    return bayer[sy % 8][sx % 8] + 1;
}

struct MeshArrays
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<uint8_t> colorBytes;
    std::vector<int32_t> indices;
};

MeshArrays Read(const Mesh& mesh)
{
    MeshArrays out;
    const uint32_t count = mesh.GetVertexCount();
    out.positions.resize(count);
    mesh.ReadPositions(out.positions.data());
    out.normals.resize(count);
    mesh.GetArrayFromChannel(kVertexChannelNormal, kVertexFormatFloat, 3, out.normals.data());
    out.uv0.resize(count);
    mesh.GetArrayFromChannel(kVertexChannelTexCoord0, kVertexFormatFloat, 2, out.uv0.data());
    out.uv1.resize(count);
    mesh.GetArrayFromChannel(kVertexChannelTexCoord1, kVertexFormatFloat, 2, out.uv1.data());
    if (mesh.HasChannelForScripts(kVertexChannelTangent))
    {
        out.tangents.resize(count);
        mesh.GetArrayFromChannel(kVertexChannelTangent, kVertexFormatFloat, 4, out.tangents.data());
    }
    // The bytes as stored (the device's order).
    StridedPointer at = mesh.GetVertexData().GetChannelDataPointer(kVertexChannelColor);
    for (uint32_t v = 0; v < count && at.address != nullptr; ++v, at.address += at.stride)
        out.colorBytes.insert(out.colorBytes.end(), at.address, at.address + 4);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    mesh.GetTriangles(indices);
    out.indices.assign(indices.begin(), indices.end());
    return out;
}

bool SameBytes(const MeshArrays& a, const MeshArrays& b)
{
    auto same = [](const auto& x, const auto& y)
    { return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0); };
    return same(a.positions, b.positions) && same(a.normals, b.normals) && same(a.uv0, b.uv0) &&
           same(a.uv1, b.uv1) && same(a.tangents, b.tangents) && same(a.colorBytes, b.colorBytes) &&
           same(a.indices, b.indices);
}

class DetailGeometryTest : public TerrainShaderFixture
{
protected:
    void SetUp() override
    {
        TerrainShaderFixture::SetUp();
        AddShader("Diffuse", {"_MainTex"});
        AddShader("Plain", {"_Color"});
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyAndFreeObject(mesh);
        for (GameObject* gameObject : m_Prefabs)
            DestroyObjectHighLevel(gameObject, true);
        GetGraphicsCaps().usesSwappedVertexColors = m_SwappedBefore;
        GetGraphicsCaps().maxTextureSize = m_MaxSizeBefore;
        TerrainShaderFixture::TearDown();
    }

    Texture2D* White(int32_t size)
    {
        return MakeTexture(size, size, [](int32_t, int32_t) { return ColorRGBA32(255, 255, 255, 255); });
    }
    static DetailPrototype TexturePrototype(Texture2D* texture, int32_t mode = kDetailGrass)
    {
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(texture);
        prototype.renderMode = mode;
        return prototype;
    }
    // A one-triangle mesh, optionally with colours and normals.
    Mesh* TriangleMesh(bool colors, bool normals)
    {
        Mesh* mesh = CreateMeshObject(4, kMemBaseObject);
        m_Meshes.push_back(mesh);
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const float uvs[6] = {0.25f, 0.25f, 0.75f, 0.25f, 0.25f, 0.75f};
        mesh->SetVertices(positions, 3);
        mesh->SetUV(0, uvs, 2, 3);
        if (colors)
        {
            const ColorRGBA32 c[3] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
            mesh->SetColors32(c, 3);
        }
        if (normals)
        {
            const Vector3f n[3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
            mesh->SetNormals(n, 3);
        }
        const int32_t triangle[3] = {0, 1, 2};
        mesh->SetIndicesForSubMesh(triangle, 3, -1, 0, true);
        return mesh;
    }
    // A prefab of a mesh filter and a renderer with `materials` materials of
    // `shader` (the first with `mainTex` as "_MainTex" when it has one).
    GameObject* Prefab(Mesh* mesh, int32_t materials, const char* shader, Texture2D* mainTex)
    {
        const char* classes[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Detail"), classes);
        m_Prefabs.push_back(gameObject);
        static_cast<MeshFilter*>(gameObject->QueryComponentByType(MeshFilter::GetTypeStatic()))
            ->SetSharedMesh(PPtr<Object>(mesh));
        auto* renderer = static_cast<Renderer*>(gameObject->QueryComponentByType(Renderer::GetTypeStatic()));
        renderer->SetMaterialCount(materials);
        for (int32_t i = 0; i < materials; ++i)
        {
            Material* material = Material::CreateMaterial(Lookup(shader), 0);
            if (i == 0 && mainTex != nullptr)
                material->SetTexture(FastPropertyName("_MainTex").index, mainTex);
            renderer->SetMaterial(i, material);
        }
        return gameObject;
    }
    static DetailPrototype MeshPrototype(GameObject* prefab, int32_t mode = kDetailVertexLit)
    {
        DetailPrototype prototype;
        prototype.prototype = PPtr<GameObject>(prefab);
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = mode;
        return prototype;
    }
    // A terrain of `patches`² patches of `samples`² samples with the
    // prototypes, every sample of layer 0 holding `count`.
    DetailDatabase& Details(const std::vector<DetailPrototype>& prototypes, int32_t patches = 2, int32_t samples = 8)
    {
        TerrainData* data = MakeSineHeights(MakeTerrain(33, Vector3f(32, 10, 32)));
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailResolution(patches, samples);
        details.SetDetailPrototypes(prototypes.data(), int32_t(prototypes.size()));
        return details;
    }
    static void Fill(DetailDatabase& details, int32_t layer, int32_t count)
    {
        const int32_t side = details.GetResolution();
        std::vector<int32_t> map(size_t(side * side), count);
        details.SetLayers(0, 0, side, side, layer, map.data());
    }
    Mesh* Build(DetailDatabase& details, int32_t px, int32_t py, int32_t mode, float density)
    {
        Mesh* mesh = details.BuildPatchMesh(px, py, Vector3f(32, 10, 32), mode, density);
        if (mesh != nullptr)
            m_Meshes.push_back(mesh);
        return mesh;
    }
    // Objects per sample of patch (px, py), from the second uv.
    static std::vector<int32_t> ObjectsPerSample(const MeshArrays& arrays, int32_t px, int32_t py, int32_t patches,
                                                 int32_t samples, int32_t verticesPerObject)
    {
        std::vector<int32_t> counts(size_t(samples * samples), 0);
        for (size_t v = 0; v < arrays.uv1.size(); v += size_t(verticesPerObject))
        {
            // An object may stand on its sample's far edge (a draw of 1).
            const int32_t sx = std::min(
                int32_t(std::floor(arrays.uv1[v].x * float(patches * samples))) - px * samples, samples - 1);
            const int32_t sy = std::min(
                int32_t(std::floor(arrays.uv1[v].y * float(patches * samples))) - py * samples, samples - 1);
            if (sx >= 0 && sy >= 0 && sx < samples && sy < samples)
                ++counts[size_t(sx + sy * samples)];
        }
        return counts;
    }

    std::vector<Mesh*> m_Meshes;
    std::vector<GameObject*> m_Prefabs;
    bool m_SwappedBefore = GetGraphicsCaps().usesSwappedVertexColors;
    int32_t m_MaxSizeBefore = GetGraphicsCaps().maxTextureSize;
};

TEST_F(DetailGeometryTest, ATexturePrototypeIsTheQuadWithItsUVsInItsAtlasRectangle)
{
    DetailDatabase& details = Details({TexturePrototype(White(4)), TexturePrototype(White(8)), DetailPrototype()});
    const DetailPrototype& quad = details.GetDetailPrototypes()[0];
    ASSERT_EQ(quad.vertices.size(), 4u);
    const Vector3f corners[4] = {{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}};
    const uint8_t colors[4][4] = {{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(quad.vertices[i], corners[i]);
        EXPECT_EQ(quad.colors[i], ColorRGBA32(colors[i][0], colors[i][1], colors[i][2], colors[i][3]));
    }
    EXPECT_EQ(std::vector<uint16_t>(quad.triangles.begin(), quad.triangles.end()),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_TRUE(quad.normals.empty()) << "the quad sets no normals";
    EXPECT_TRUE(details.GetDetailPrototypes()[2].vertices.empty()) << "no texture, no geometry";

    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    EXPECT_EQ(atlas->GetHideFlags(), 61u);
    // Corner 0 is the rectangle's origin, corner 2 its far corner: 4 and 8
    // texels of the atlas.
    for (int32_t p = 0; p < 2; ++p)
    {
        const DetailPrototype& prototype = details.GetDetailPrototypes()[p];
        const Vector2f size = prototype.uvs[2] - prototype.uvs[0];
        EXPECT_FLOAT_EQ(size.x * float(atlas->GetDataWidth()), p == 0 ? 4.0f : 8.0f);
        EXPECT_FLOAT_EQ(size.y * float(atlas->GetDataHeight()), p == 0 ? 4.0f : 8.0f);
        EXPECT_EQ(prototype.uvs[1], Vector2f(prototype.uvs[0].x, prototype.uvs[2].y));
    }
    const std::vector<Vector2f> first(quad.uvs.begin(), quad.uvs.end());
    details.RefreshPrototypes();
    EXPECT_EQ(std::vector<Vector2f>(quad.uvs.begin(), quad.uvs.end()), first) << "rebuilt before every remap";
    EXPECT_EQ(details.GetAtlasTexture(), atlas) << "the refresh repacks into the same texture";
}

TEST_F(DetailGeometryTest, MeshPrototypesPassTheirChecksOrHaveNoGeometry)
{
    struct Case
    {
        const char* name;
        int32_t materials;
        bool colors, normals, mainTex;
        bool made;
    };
    const Case cases[] = {
        {"plain mesh with texture", 1, true, true, true, true},
        {"two materials", 2, true, true, true, false},
        {"no colours, no normals", 1, false, false, true, true},
        {"material without _MainTex", 1, true, true, false, true},
    };
    Texture2D* texture = White(4);
    std::vector<DetailPrototype> prototypes;
    for (const Case& c : cases)
        prototypes.push_back(MeshPrototype(
            Prefab(TriangleMesh(c.colors, c.normals), c.materials, c.mainTex ? "Diffuse" : "Plain", texture)));
    prototypes.push_back(TexturePrototype(texture));
    DetailDatabase& details = Details(prototypes);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const DetailPrototype& prototype = details.GetDetailPrototypes()[uint32_t(i)];
        ASSERT_EQ(prototype.vertices.size(), c.made ? 3u : 0u) << c.name;
        if (!c.made)
            continue;
        EXPECT_EQ(prototype.triangles.size(), 3u) << c.name;
        EXPECT_EQ(prototype.colors[1], c.colors ? ColorRGBA32(50, 60, 70, 80) : ColorRGBA32(255, 255, 255, 255))
            << c.name;
        EXPECT_EQ(prototype.normals[1], c.normals ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0)) << c.name;
        for (const Vector2f& uv : prototype.uvs)
            if (c.mainTex)
                EXPECT_TRUE(uv.x > 0.0f && uv.x < 1.0f && uv.y > 0.0f && uv.y < 1.0f) << c.name;
            else
                EXPECT_EQ(uv, Vector2f(0, 0)) << c.name << ": the empty slot's rectangle";
    }
    EXPECT_EQ(details.GetDetailPrototypes()[uint32_t(std::size(cases))].vertices.size(), 4u)
        << "the others still draw";
}

TEST_F(DetailGeometryTest, TheLoadingSideAtlasIsAdoptedOnlyWhenEveryTextureResolvesOnePerPrototype)
{
    Texture2D* a = White(4);
    Texture2D* b = White(8);
    // The main thread's packing of the same textures, for comparison.
    DetailDatabase& reference = Details({TexturePrototype(a), TexturePrototype(b)});
    struct Case
    {
        const char* name;
        std::vector<PPtr<Texture2D>> preload;
        bool loadingSide;
    };
    const Case cases[] = {
        {"one resolving texture per prototype", {PPtr<Texture2D>(a), PPtr<Texture2D>(b)}, true},
        {"a texture that does not resolve", {PPtr<Texture2D>(a), PPtr<Texture2D>::FromInstanceID(987654)}, false},
        {"one texture for two prototypes", {PPtr<Texture2D>(a)}, false},
    };
    for (const Case& c : cases)
    {
        TerrainData* data = MakeTerrain();
        DetailDatabase& details = data->GetDetailDatabase();
        std::vector<DetailPrototype> prototypes = {TexturePrototype(a), TexturePrototype(b)};
        details.GetDetailPrototypes().push_back(prototypes[0]);
        details.GetDetailPrototypes().push_back(prototypes[1]);
        details.SetPreloadTextureAtlasData(c.preload.data(), int32_t(c.preload.size()));
        details.SetupPreloadedAtlas();
        Texture2D* atlas = details.GetAtlasTexture();
        ASSERT_EQ(atlas != nullptr, c.loadingSide) << c.name;
        if (c.loadingSide)
        {
            EXPECT_EQ(atlas->GetInstanceID(), 0) << c.name << ": invisible until adopted";
            EXPECT_EQ(details.GetPreloadRects().size(), 2u) << c.name;
        }
        details.RefreshPrototypes();
        ASSERT_NE(details.GetAtlasTexture(), nullptr) << c.name;
        EXPECT_NE(details.GetAtlasTexture()->GetInstanceID(), 0) << c.name;
        EXPECT_TRUE(details.GetPreloadRects().empty()) << c.name;
        EXPECT_FALSE(details.IsPrototypesDirty()) << c.name;
        for (int32_t p = 0; p < 2; ++p)
            EXPECT_EQ(std::vector<Vector2f>(details.GetDetailPrototypes()[p].uvs.begin(),
                                            details.GetDetailPrototypes()[p].uvs.end()),
                      std::vector<Vector2f>(reference.GetDetailPrototypes()[p].uvs.begin(),
                                            reference.GetDetailPrototypes()[p].uvs.end()))
                << c.name;
    }
}

TEST_F(DetailGeometryTest, AFailedPackingKeepsTheOldAtlasAndGivesEveryPrototypeTheEmptyRectangle)
{
    // Five 4 x 4 textures cannot share an 8 x 8 atlas (the least the packer
    // makes), nor be shrunk.
    std::vector<DetailPrototype> prototypes;
    for (int32_t i = 0; i < 5; ++i)
        prototypes.push_back(TexturePrototype(White(4)));
    DetailDatabase& details = Details(prototypes);
    Texture2D* atlas = details.GetAtlasTexture();
    const int32_t width = atlas->GetDataWidth(), height = atlas->GetDataHeight();
    GetGraphicsCaps().maxTextureSize = 4;
    details.RefreshPrototypes();
    EXPECT_EQ(details.GetAtlasTexture(), atlas);
    EXPECT_EQ(atlas->GetDataWidth(), width) << "the old atlas is kept";
    EXPECT_EQ(atlas->GetDataHeight(), height);
    for (const DetailPrototype& prototype : details.GetDetailPrototypes())
    {
        ASSERT_EQ(prototype.uvs.size(), 4u);
        for (const Vector2f& uv : prototype.uvs)
            EXPECT_EQ(uv, Vector2f(0, 0));
    }
}

TEST_F(DetailGeometryTest, ObjectCountsFollowTheDensityThroughTheOrderedDither)
{
    struct Case
    {
        float density;
        int32_t count;
    };
    const Case cases[] = {{1.0f, 3}, {1.0f, 1}, {0.0f, 5}, {0.5f, 1}, {0.5f, 2}};
    for (const Case& c : cases)
    {
        DetailDatabase& details = Details({TexturePrototype(White(4))});
        Fill(details, 0, c.count);
        Mesh* mesh = Build(details, 1, 0, kDetailGrass, c.density);
        std::vector<int32_t> expected(64);
        for (int32_t sy = 0; sy < 8; ++sy)
            for (int32_t sx = 0; sx < 8; ++sx)
                expected[size_t(sx + 8 * sy)] =
                    int32_t((double(Dither(sx, sy)) - 0.5) / 64.0 + double(c.count) * double(c.density));
        if (c.density == 0.0f)
        {
            EXPECT_EQ(mesh, nullptr) << "density 0 places nothing";
            continue;
        }
        ASSERT_NE(mesh, nullptr);
        const std::vector<int32_t> got = ObjectsPerSample(Read(*mesh), 1, 0, 2, 8, 4);
        for (size_t i = 0; i < 64; ++i)
            EXPECT_EQ(got[i], expected[i]) << c.density << " x " << c.count << " sample " << i;
        if (c.density == 0.5f && c.count == 1)
            EXPECT_EQ(mesh->GetVertexCount(), 32u * 4u) << "half of the 8 x 8 block";
    }
}

TEST_F(DetailGeometryTest, APatchMeshIsTheSameWhateverWasBuiltBeforeAndOtherModesGiveNone)
{
    DetailDatabase& details = Details({TexturePrototype(White(4), kDetailGrassBillboard)});
    Fill(details, 0, 2);
    const MeshArrays first = Read(*Build(details, 1, 0, kDetailGrassBillboard, 1.0f));
    Build(details, 0, 0, kDetailGrassBillboard, 1.0f);
    Build(details, 1, 1, kDetailGrassBillboard, 0.5f);
    const MeshArrays again = Read(*Build(details, 1, 0, kDetailGrassBillboard, 1.0f));
    EXPECT_TRUE(SameBytes(first, again));
    EXPECT_EQ(first.positions.size(), 64u * 2u * 4u);
    EXPECT_EQ(Build(details, 1, 0, kDetailGrass, 1.0f), nullptr);
    EXPECT_EQ(Build(details, 1, 0, kDetailVertexLit, 1.0f), nullptr);
}

TEST_F(DetailGeometryTest, ALayerPastTheBudgetIsCutWithTheWarning)
{
    struct Case
    {
        const char* name;
        uint32_t vertices, indices; // per object
        int32_t count;
        uint32_t objects;
    };
    const Case cases[] = {
        {"vertices: 64 x 255 quads", 4, 6, 255, 65000 / 4},
        {"indices: a triangle of 30000 indices", 3, 30000, 1, 390000 / 30000},
        {"inside the budget", 4, 6, 10, 640},
    };
    for (const Case& c : cases)
    {
        DetailDatabase& details = Details({TexturePrototype(White(4))});
        DetailPrototype& prototype = details.GetDetailPrototypes()[0];
        prototype.vertices.resize_with_value(c.vertices, Vector3f(0, 0, 0));
        prototype.uvs.resize_with_value(c.vertices, Vector2f(0, 0));
        prototype.colors.resize_with_value(c.vertices, ColorRGBA32(255, 255, 255, 255));
        prototype.triangles.clear();
        for (uint32_t i = 0; i < c.indices; ++i)
            prototype.triangles.push_back(uint16_t(i % 3));
        Fill(details, 0, c.count);
        LogCapture log;
        Mesh* mesh = Build(details, 0, 0, kDetailGrass, 1.0f);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(mesh->GetVertexCount(), c.objects * c.vertices) << c.name;
        EXPECT_LE(mesh->GetVertexCount(), 65000u) << c.name;
        EXPECT_EQ(Read(*mesh).indices.size(), size_t(c.objects) * c.indices) << c.name;
        const std::vector<std::string> lines = Lines(log);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kBudgetWarning), c.objects == 640 ? 0 : 1) << c.name;
    }
}

TEST_F(DetailGeometryTest, BillboardsCarryTheirCornersInTangentsAndGrowTheirBounds)
{
    DetailPrototype prototype = TexturePrototype(White(4), kDetailGrassBillboard);
    prototype.minWidth = prototype.maxWidth = 2.0f;
    prototype.minHeight = prototype.maxHeight = 3.0f;
    DetailDatabase& details = Details({prototype, prototype});
    Fill(details, 0, 1);
    // The second layer: a six-vertex mesh in billboard mode takes corner
    // i mod 4.
    DetailPrototype& six = details.GetDetailPrototypes()[1];
    six.vertices.resize_with_value(6, Vector3f(0, 0, 0));
    six.uvs.resize_with_value(6, Vector2f(0, 0));
    six.colors.resize_with_value(6, ColorRGBA32(255, 255, 255, 255));
    six.triangles.clear();
    for (uint16_t i : {0, 1, 2, 3, 4, 5})
        six.triangles.push_back(i);
    const Mesh* mesh = Build(details, 0, 0, kDetailGrassBillboard, 1.0f);
    ASSERT_NE(mesh, nullptr);
    MeshArrays arrays = Read(*mesh);
    ASSERT_EQ(arrays.tangents.size(), 64u * 4u);
    const Vector4f corners[4] = {{-1, 0, 0, 0}, {-1, 3, 0, 0}, {1, 3, 0, 0}, {1, 0, 0, 0}};
    for (size_t v = 0; v < arrays.tangents.size(); ++v)
    {
        EXPECT_EQ(arrays.tangents[v], corners[v % 4]);
        EXPECT_EQ(arrays.positions[v], arrays.positions[v - v % 4]) << "every vertex sits at the root";
    }
    MinMaxAABB box;
    for (const Vector3f& p : arrays.positions)
        box.Encapsulate(p);
    const AABB& bounds = mesh->GetBounds();
    EXPECT_NEAR(bounds.m_Center.y, (box.m_Min.y + box.m_Max.y) * 0.5f + 1.5f, 1e-4f);
    EXPECT_NEAR(bounds.m_Extent.x, (box.m_Max.x - box.m_Min.x) * 0.5f + 3.0f, 1e-4f);
    EXPECT_NEAR(bounds.m_Extent.y, (box.m_Max.y - box.m_Min.y) * 0.5f + 1.5f, 1e-4f);

    Fill(details, 0, 0);
    Fill(details, 1, 1);
    arrays = Read(*Build(details, 0, 0, kDetailGrassBillboard, 1.0f));
    ASSERT_EQ(arrays.tangents.size(), 64u * 6u);
    for (size_t v = 0; v < arrays.tangents.size(); ++v)
        EXPECT_EQ(arrays.tangents[v], corners[(v % 6) % 4]);
}

TEST_F(DetailGeometryTest, ColoursMultiplyThePrototypesInTheDevicesByteOrder)
{
    DetailPrototype prototype = TexturePrototype(White(4), kDetailVertexLit);
    prototype.dryColor = prototype.healthyColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    DetailDatabase& details = Details({prototype});
    Fill(details, 0, 1);
    // Object colour (255, 128, 0, 255) times the quad's (160, 160, 160, 0)
    // and (255, 255, 255, 255) as ((object + 1) * prototype) >> 8.
    const uint8_t bottom[4] = {160, 80, 0, 0}, top[4] = {255, 128, 0, 255};
    for (bool swapped : {false, true})
    {
        GetGraphicsCaps().usesSwappedVertexColors = swapped;
        const MeshArrays arrays = Read(*Build(details, 0, 0, kDetailVertexLit, 1.0f));
        ASSERT_EQ(arrays.colorBytes.size(), 64u * 4u * 4u);
        for (int32_t v = 0; v < 4; ++v)
        {
            const uint8_t* expected = v == 0 || v == 3 ? bottom : top;
            const uint8_t* got = arrays.colorBytes.data() + 4 * v;
            EXPECT_EQ(got[0], expected[swapped ? 2 : 0]) << swapped << " vertex " << v;
            EXPECT_EQ(got[1], expected[1]);
            EXPECT_EQ(got[2], expected[swapped ? 0 : 2]);
            EXPECT_EQ(got[3], expected[3]);
        }
        // A quad has no normals to turn: up for every vertex.
        for (const Vector3f& normal : arrays.normals)
            EXPECT_EQ(normal, Vector3f(0, 1, 0));
    }
}

TEST_F(DetailGeometryTest, TurnedMeshObjectsTurnTheirNormalsAndGrassTakesTheTerrains)
{
    DetailDatabase& details =
        Details({MeshPrototype(Prefab(TriangleMesh(true, true), 1, "Diffuse", White(4)), kDetailVertexLit)});
    Fill(details, 0, 1);
    const MeshArrays lit = Read(*Build(details, 0, 0, kDetailVertexLit, 1.0f));
    ASSERT_EQ(lit.normals.size(), 64u * 3u);
    for (size_t v = 0; v < lit.normals.size(); v += 3)
    {
        // (1, 0, 0) and (0, 0, 1) turned about up by the same angle.
        EXPECT_NEAR(lit.normals[v].y, 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(lit.normals[v]), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(lit.normals[v], lit.normals[v + 1]), 0.0f, 1e-5f);
    }
    details.GetDetailPrototypes()[0].renderMode = kDetailGrass;
    const MeshArrays grass = Read(*Build(details, 0, 0, kDetailGrass, 1.0f));
    const Heightmap& heightmap = MakeSineHeights(MakeTerrain(33, Vector3f(32, 10, 32)))->GetHeightmap();
    ASSERT_EQ(grass.normals.size(), 64u * 3u);
    for (size_t v = 0; v < grass.normals.size(); ++v)
    {
        const Vector2f n = grass.uv1[v];
        const Vector3f expected = heightmap.GetInterpolatedNormal(n.x, n.y);
        EXPECT_NEAR(Magnitude(grass.normals[v] - expected), 0.0f, 1e-6f);
        if (v % 3 == 0) // the mesh's origin stands at the object's position
            EXPECT_NEAR(Magnitude(grass.positions[v] - Vector3f(32 * n.x, heightmap.GetInterpolatedHeight(n.x, n.y),
                                                                32 * n.y)),
                        0.0f, 1e-4f);
    }
}
} // namespace
