// Canvas renderers: the setters' dirty bits and their no-change cases, the
// sync into the main and pop records (materials and submesh counts, the
// submesh range check, clipping, colour, the inherited group alpha), the
// canvas's vertex and index totals under cull and the pop instruction, the
// dirty set of the UI render manager, slots and depths, and what
// destruction releases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIRenderManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// Drives canvas renderers through a real canvas and reads back what the canvas stores about them.
// Element makes a renderer below the canvas, takes its main slot and syncs it, so a test starts
// from clean dirty bits. A test then calls setters, which mark bits and enter the renderer in the
// manager's dirty set, and Sync copies the marked state into the canvas's records and totals.
// MainRecord finds a renderer's record through its main slot. Some tests reset the renderer list
// and attach again by hand, and there the order of the attach calls decides the slots.
class CanvasRendererTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The UI render manager has to exist before the canvas is created, because the canvas
        // registers with it. TearDown undoes these steps in reverse.
        EngineFixture::SetUp();
        InitializeUIRenderManager();
        m_CanvasObject = MakeObject("Canvas", false, nullptr, false, true);
        m_Canvas = static_cast<Canvas*>(m_CanvasObject->QueryComponentByType(Canvas::GetTypeStatic()));
    }
    void TearDown() override
    {
        // The renderers go first: they release their slots in the canvas.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        // Objects that were never put in m_Objects, such as the group objects of the inherited
        // alpha test, sit below the canvas and go with it here.
        DestroyObjectHighLevel(m_CanvasObject, true);
        // Meshes and materials are freed after the renderers and records that refer to them.
        for (Object* object : m_Assets)
            DestroyAndFreeObject(object);
        CleanupUIRenderManager();
        EngineFixture::TearDown();
    }

    // Creates the object as a root and parents it afterwards, so its components see a real parent
    // change. The caller decides whether the object goes into m_Objects; one that is destroyed
    // along with its parent must stay out of it.
    GameObject* MakeObject(const char* name, bool withRenderer, GameObject* parent, bool withGroup = false,
                           bool withCanvas = false)
    {
        std::vector<const char*> names = {withCanvas ? "RectTransform" : "Transform"};
        if (withCanvas)
            names.push_back("Canvas");
        if (withRenderer)
            names.push_back("CanvasRenderer");
        if (withGroup)
            names.push_back("CanvasGroup");
        // CreateGameObject reads the class names up to a null pointer, so this entry has to be the
        // last one pushed before data() is taken.
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(&TransformOf(*parent));
        return gameObject;
    }
    // A renderer on a child of the canvas, attached (main slot) and synced.
    CanvasRenderer& Element(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = MakeObject(name, true, parent != nullptr ? parent : m_CanvasObject);
        m_Objects.push_back(gameObject);
        CanvasRenderer& renderer = RendererOf(*gameObject);
        // Slots are handed out in the order of these calls: the first element gets slot 0, the
        // second slot 1, whatever their order in the hierarchy.
        renderer.AttachToCanvas(m_Canvas, false);
        // Clears the bits that creation and attaching left, so that a test sees only the bits of
        // its own calls.
        Sync();
        return renderer;
    }
    // Runs the manager's pass over this canvas's dirty renderers only; a renderer that is not in
    // the dirty set is not touched.
    void Sync() { GetUIRenderManager()->UpdateDirtyRenderers(m_Canvas->batchData.batchFence, m_Canvas); }

    // A mesh of `quads` quads (4 vertices, 6 indices each), one submesh each.
    Mesh& QuadMesh(uint32_t quads)
    {
        // The fixture owns the mesh through m_Assets, so a test may hand out the reference freely
        // until TearDown.
        Mesh* mesh =
            static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Assets.push_back(mesh);
        SharedMeshData& data = mesh->GetSharedMeshData();
        // Only the position channel is present, in a single stream; the tests look at counts and
        // bounds, not at vertex contents.
        data.m_VertexData.Resize(4 * quads, 1u << kVertexChannelPosition, 0, kVertexStreamsSingle,
                                 kDefaultChannelFormats);
        // The buffer is sized in bytes: 6 indices of 2 bytes make 12 per quad. All indices are
        // zero, which is a valid vertex in any of these meshes.
        data.m_IndexBuffer.resize_initialized(12 * quads);
        std::memset(data.m_IndexBuffer.data(), 0, data.m_IndexBuffer.size());
        data.m_SubMeshes.clear();
        for (uint32_t q = 0; q < quads; ++q)
        {
            SubMesh sub;
            // firstByte is an offset in bytes and firstVertex one in vertices: quad 7 starts at
            // byte 84 and vertex 28.
            sub.firstByte = 12 * q;
            sub.indexCount = 6;
            sub.firstVertex = 4 * q;
            sub.vertexCount = 4;
            data.m_SubMeshes.push_back(sub);
        }
        // The box is given as centre and extent: centre (1, 2, 0) with extent (1, 1, 0) spans (0,
        // 1, 0) to (2, 3, 0).
        mesh->SetBounds(AABB(Vector3f(1.0f, 2.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)));
        return *mesh;
    }
    Material& NewMaterial()
    {
        Material* material = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Assets.push_back(material);
        return *material;
    }

    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.QueryTransform());
    }
    static CanvasRenderer& RendererOf(GameObject& gameObject)
    {
        return *static_cast<CanvasRenderer*>(gameObject.QueryComponentByType(CanvasRenderer::GetTypeStatic()));
    }
    // The renderer must hold a main slot. The result refers into the canvas's record array, so it
    // has to be fetched again after a list rebuild or another attach.
    const CanvasRendererRecord& MainRecord(const CanvasRenderer& renderer) const
    {
        return m_Canvas->rendererList.records[renderer.GetMainSlot().recordIndex];
    }

    GameObject* m_CanvasObject = nullptr;
    Canvas* m_Canvas = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};
} // namespace

// The cases of the table run in order on one renderer and build on each other: "same clip" is a
// no-change case only because "clip on" ran just before it.
TEST_F(CanvasRendererTest, SettersMarkDirtyOnlyWhenTheyChangeSomethingExceptTheColour)
{
    CanvasRenderer& renderer = Element("Image");
    ASSERT_EQ(renderer.GetDirtyFlags(), 0);
    UIRenderManager& manager = *GetUIRenderManager();

    // The same colour still marks (bits 0x840) and enters the dirty set.
    renderer.SetColor(renderer.GetColor());
    EXPECT_EQ(renderer.GetDirtyFlags(), 0x840);
    EXPECT_TRUE(manager.IsDirty(m_Canvas, &renderer));
    Sync();
    EXPECT_FALSE(manager.IsDirty(m_Canvas, &renderer));
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);

    // The lambdas capture nothing, so they convert to plain function pointers. `bits` is the whole
    // expected mask, not a subset.
    struct Case
    {
        const char* what;
        void (*change)(CanvasRenderer&);
        uint16_t bits;
    };
    // Every mask here that is not zero contains 0x800 beside the bits of the change itself.
    // Setting a null mesh marks even where there was none, while a null material or texture in an
    // empty place does not.
    const Case cases[] = {
        {"clip on", [](CanvasRenderer& r) { r.EnableRectClipping(Vector4f(1, 2, 3, 4)); }, 0x810},
        {"same clip", [](CanvasRenderer& r) { r.EnableRectClipping(Vector4f(1, 2, 3, 4)); }, 0},
        {"other clip", [](CanvasRenderer& r) { r.EnableRectClipping(Vector4f(1, 2, 3, 5)); }, 0x810},
        {"clip off", [](CanvasRenderer& r) { r.DisableRectClipping(); }, 0x810},
        {"clip off again", [](CanvasRenderer& r) { r.DisableRectClipping(); }, 0},
        {"cull", [](CanvasRenderer& r) { r.SetCull(true); }, 0xA00},
        {"same cull", [](CanvasRenderer& r) { r.SetCull(true); }, 0},
        {"material count", [](CanvasRenderer& r) { r.SetMaterialCount(2); }, 0x808},
        {"same material count", [](CanvasRenderer& r) { r.SetMaterialCount(2); }, 0},
        {"negative material count", [](CanvasRenderer& r) { r.SetMaterialCount(-1); }, 0},
        {"null material where null", [](CanvasRenderer& r) { r.SetMaterial(nullptr, 1); }, 0},
        {"null texture where none", [](CanvasRenderer& r) { r.SetTexture(nullptr); }, 0},
        {"null alpha texture where none", [](CanvasRenderer& r) { r.SetAlphaTexture(nullptr); }, 0},
        {"null mesh", [](CanvasRenderer& r) { r.SetMesh(nullptr); }, 0x825},
        {"alpha", [](CanvasRenderer& r) { r.SetAlpha(0.5f); }, 0x840},
    };
    for (const Case& c : cases)
    {
        c.change(renderer);
        EXPECT_EQ(renderer.GetDirtyFlags(), c.bits) << c.what;
        // The sync resets the flags, so the next case is compared with its own bits alone.
        Sync();
    }
    // The count is still 2, so the call with -1 was dropped and not clamped to 0.
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_EQ(MainRecord(renderer).color.a, 0.5f);
    // Turning clipping off clears only the switch. The rectangle of the last enabling call stays
    // in the record, hence the 5 in w from "other clip".
    EXPECT_EQ(MainRecord(renderer).clipEnabled, 0);
    EXPECT_EQ(MainRecord(renderer).clipRect.w, 5.0f);
}

TEST_F(CanvasRendererTest, MaterialIndicesOutsideTheListLogAndReadAsNull)
{
    CanvasRenderer& renderer = Element("Image");
    Material& material = NewMaterial();
    renderer.SetMaterialCount(2);
    // The main list holds two materials and the pop list one, so index 2 is outside both and index
    // 1 is outside the pop list only.
    renderer.SetPopMaterialCount(1);
    Sync();
    LogCapture log;
    for (int32_t index : {2, -1})
    {
        renderer.SetMaterial(&material, index);
        renderer.SetPopMaterial(&material, index);
    }
    // Two bad indices through two setters give four messages, and the rejected calls leave no
    // dirty bits.
    EXPECT_EQ(log.Count("Failed setting material. Index is out of bounds."), 4);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);

    renderer.SetMaterial(&material, 1);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0x808);
    EXPECT_EQ(renderer.GetMaterial(1), &material);
    EXPECT_EQ(renderer.GetMaterial(0), nullptr);
    // The count itself is the first index past the end; reading there gives null, as a negative
    // index does.
    EXPECT_EQ(renderer.GetMaterial(renderer.GetMaterialCount()), nullptr);
    EXPECT_EQ(renderer.GetMaterial(-1), nullptr);
    EXPECT_EQ(renderer.GetPopMaterial(1), nullptr);
    Sync();
    // The record keeps the material's instance ID, not a pointer to it.
    EXPECT_EQ(MainRecord(renderer).materials[1], material.GetInstanceID());
}

TEST_F(CanvasRendererTest, MoreThanEightSubmeshesWarnOnceAndOnlyEightAndAsManyAsMaterialsReachTheRecord)
{
    CanvasRenderer& renderer = Element("Text");
    Mesh& mesh = QuadMesh(10);
    {
        // The capture lives only in this block, so the single warning counted is the one from
        // SetMesh and nothing from the later sync.
        LogCapture log;
        renderer.SetMesh(&mesh);
        EXPECT_EQ(log.Count("has more than the 8 submeshes. Extra submeshes will be ignored."), 1);
    }
    // As many materials as submeshes, so that the limit of eight is what cuts the list and not the
    // material count.
    renderer.SetMaterialCount(10);
    Sync();
    const CanvasRendererRecord& record = MainRecord(renderer);
    EXPECT_EQ(record.subMeshCount, 8);
    EXPECT_EQ(record.subMeshes[7].firstVertex, 28u);
    // The record points at the mesh's shared data itself and makes no copy of the geometry.
    EXPECT_EQ(record.geometry, &mesh.GetSharedMeshData());
    // Only the first eight submeshes count: 32 vertices, 48 indices.
    EXPECT_EQ(m_Canvas->vertexCount, 32);
    EXPECT_EQ(m_Canvas->indexCount, 48);

    // Five submeshes, three materials: three instances.
    renderer.SetMesh(&QuadMesh(5));
    // The record takes the smallest of the submesh count, the material count and 8: here min(5, 3,
    // 8) = 3.
    renderer.SetMaterialCount(3);
    Sync();
    EXPECT_EQ(MainRecord(renderer).subMeshCount, 3);
    // The vertex total does not follow the material count: all five submeshes are counted, 5 x 4 =
    // 20, though three reach the record.
    EXPECT_EQ(m_Canvas->vertexCount, 20);
    // The record's bounds come from the mesh bounds: (0, 1) to (2, 3).
    EXPECT_EQ(MainRecord(renderer).localBounds.m_Min, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(MainRecord(renderer).localBounds.m_Max, Vector3f(2.0f, 3.0f, 0.0f));
}

TEST_F(CanvasRendererTest, SubmeshRangesOutsideTheMeshDataAreNeitherCountedNorDrawn)
{
    CanvasRenderer& renderer = Element("Image");
    Mesh& mesh = QuadMesh(3);
    SharedMeshData& data = mesh.GetSharedMeshData();
    // Three quads hold 12 vertices and 36 bytes of indices. Submesh 1 now claims far more vertices
    // than that, and submesh 2 starts its indices far past the end; submesh 0 stays valid.
    data.m_SubMeshes[1].vertexCount = 0xFFFFFFF0u;
    data.m_SubMeshes[2].firstByte = 0xFFFFFFF0u;
    renderer.SetMesh(&mesh);
    renderer.SetMaterialCount(3);
    Sync();
    const CanvasRendererRecord& record = MainRecord(renderer);
    EXPECT_EQ(record.subMeshes[0].vertexCount, 4u);
    // A rejected submesh keeps its place in the record with zero counts, so the entries after it
    // do not move to another index.
    for (int i : {1, 2})
    {
        EXPECT_EQ(record.subMeshes[i].vertexCount, 0u) << i;
        EXPECT_EQ(record.subMeshes[i].indexCount, 0u) << i;
    }
    // What is left is submesh 0 alone, one quad with 4 vertices and 6 indices.
    EXPECT_EQ(m_Canvas->vertexCount, 4);
    EXPECT_EQ(m_Canvas->indexCount, 6);
}

TEST_F(CanvasRendererTest, CullAndThePopInstructionChangeTheCanvasTotals)
{
    CanvasRenderer& first = Element("First");
    CanvasRenderer& second = Element("Second");
    first.SetMesh(&QuadMesh(2));
    second.SetMesh(&QuadMesh(1));
    Sync();
    // Two quads and one quad: (2 + 1) x 4 = 12 vertices and (2 + 1) x 6 = 18 indices.
    EXPECT_EQ(m_Canvas->vertexCount, 12);
    EXPECT_EQ(m_Canvas->indexCount, 18);

    first.SetCull(true);
    Sync();
    // A culled renderer keeps its record and its mesh but adds nothing to the totals, so only the
    // single quad of the second one counts.
    EXPECT_EQ(m_Canvas->vertexCount, 4);
    EXPECT_EQ(MainRecord(first).cull, 1);
    first.SetCull(false);
    Sync();
    EXPECT_EQ(m_Canvas->vertexCount, 12);

    // The pop instruction asks for a list rebuild and doubles the counts; in
    // the rebuilt list the pop slot's record comes after the main records.
    m_Canvas->rendererList.flags = 0;
    second.SetHasPopInstruction(true);
    EXPECT_NE(m_Canvas->rendererList.flags & kCanvasRebuildRendererList, 0u);
    // Empties the list and takes the slots away, so both renderers have to attach again. The pop
    // slot is attached last because the order of the calls is the order of the records.
    CanvasRenderer::ResetRendererList(m_Canvas->batchData.batchFence, m_Canvas->rendererList);
    first.AttachToCanvas(m_Canvas, false);
    second.AttachToCanvas(m_Canvas, false);
    second.AttachToCanvas(m_Canvas, true);
    Sync();
    // The first renderer counts once and the second twice: 8 + 2 x 4 = 16 vertices and 12 + 2 x 6
    // = 24 indices.
    EXPECT_EQ(m_Canvas->vertexCount, 16);
    EXPECT_EQ(m_Canvas->indexCount, 24);
    // The records are the first renderer at 0, the second at 1 and the second's pop pass at 2. The
    // pop record draws the same geometry as the main one.
    EXPECT_EQ(second.GetPopSlot().recordIndex, 2);
    EXPECT_EQ(m_Canvas->rendererList.records[2].geometry, MainRecord(second).geometry);
}

TEST_F(CanvasRendererTest, SlotsGiveTheDepthsAndReleasingThemDropsTheGeometry)
{
    // Made without Element, so it is never attached; a renderer below a canvas but without a slot
    // reports -1 for both depths.
    GameObject* loose = MakeObject("Loose", true, m_CanvasObject);
    m_Objects.push_back(loose);
    CanvasRenderer& unslotted = RendererOf(*loose);
    EXPECT_EQ(unslotted.GetRelativeDepth(), -1);
    EXPECT_EQ(unslotted.GetAbsoluteDepth(), -1);

    CanvasRenderer& a = Element("A");
    CanvasRenderer& b = Element("B");
    EXPECT_EQ(a.GetRelativeDepth(), 0);
    EXPECT_EQ(b.GetRelativeDepth(), 1);
    EXPECT_EQ(MainRecord(b).rendererIndex, 1);

    Mesh& mesh = QuadMesh(1);
    b.SetMesh(&mesh);
    Sync();
    // Read after the sync, so the count includes the reference held by the record.
    const int32_t references = mesh.GetSharedMeshData().GetRefCount();
    m_Canvas->rendererList.flags = 0;
    CanvasRenderer::ResetRendererList(m_Canvas->batchData.batchFence, m_Canvas->rendererList);
    // The reset gives back the record's reference only. The renderer keeps its own, so the mesh is
    // still set on it.
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), references - 1);
    EXPECT_EQ(b.GetRelativeDepth(), -1);
    EXPECT_TRUE(m_Canvas->rendererList.records.empty());
    EXPECT_EQ(m_Canvas->vertexCount, 0);
}

TEST_F(CanvasRendererTest, TheInheritedAlphaFollowsTheGroupsUpToTheCanvas)
{
    // Both groups stay out of m_Objects: the canvas takes them along in TearDown, after the
    // renderer below them has been destroyed.
    GameObject* outer = MakeObject("Outer", false, m_CanvasObject, true);
    GameObject* inner = MakeObject("Inner", false, outer, true);
    CanvasRenderer& renderer = Element("Image", inner);
    static_cast<CanvasGroup*>(outer->QueryComponentByType(CanvasGroup::GetTypeStatic()))->SetAlpha(0.5f);
    // A group's alpha change reaches the renderers below it through the group in between; the mask
    // test lets other bits be set as well.
    EXPECT_EQ(renderer.GetDirtyFlags() & 0x880, 0x880);
    static_cast<CanvasGroup*>(inner->QueryComponentByType(CanvasGroup::GetTypeStatic()))->SetAlpha(0.5f);
    Sync();
    // Both groups count, 0.5 x 0.5 = 0.25. The two changes were made before a single sync.
    EXPECT_FLOAT_EQ(MainRecord(renderer).inheritedAlpha, 0.25f);
}

TEST_F(CanvasRendererTest, AnInactiveCanvasCollectsNoDirtyRenderersAndAnInactiveRendererWaits)
{
    CanvasRenderer& renderer = Element("Image");
    UIRenderManager& manager = *GetUIRenderManager();
    m_CanvasObject->SetActive(false);
    renderer.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // The setter still stores the colour, but a renderer of an inactive canvas does not enter the
    // dirty set.
    EXPECT_EQ(manager.GetDirtyCount(m_Canvas), 0u);
    m_CanvasObject->SetActive(true);
    // The canvas's records went with it: the renderer is collected again.
    m_Canvas->UpdateRenderOrder();

    // Inactive: the sync waits, unless the renderer was cleared.
    renderer.GetGameObjectPtr()->SetActive(false);
    renderer.SetColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    // Calls the renderer directly instead of going through the dirty set, so what is tested is the
    // renderer's own wait.
    renderer.SyncToCanvas(m_Canvas->batchData.batchFence);
    // Red has no green and green has no red, so both channels at 1 show that neither colour has
    // reached the record.
    EXPECT_EQ(MainRecord(renderer).color.g, 1.0f);
    EXPECT_EQ(MainRecord(renderer).color.r, 1.0f);
    renderer.Clear();
    // After Clear the same call goes through although the object is still inactive: the flags drop
    // to 0 and the record loses its submeshes.
    renderer.SyncToCanvas(m_Canvas->batchData.batchFence);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    EXPECT_EQ(MainRecord(renderer).color.r, 1.0f);
    EXPECT_EQ(MainRecord(renderer).color.g, 1.0f);
    EXPECT_EQ(MainRecord(renderer).subMeshCount, 0);
}

TEST_F(CanvasRendererTest, ThePositionReachesTheRecordThroughTheCanvasMatrix)
{
    CanvasRenderer& renderer = Element("Image");
    renderer.SetMesh(&QuadMesh(1));
    Sync();
    // A zero translation makes the matrix the identity, and the next line then doubles x, so that
    // a result in world space could not pass for one in canvas space.
    m_Canvas->rendererList.worldToCanvas.SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
    m_Canvas->rendererList.worldToCanvas.Get(0, 0) = 2.0f;
    TransformOf(*renderer.GetGameObjectPtr()).SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // The transform message marks 0x813.
    EXPECT_EQ(renderer.GetDirtyFlags() & 0x813, 0x813);
    Sync();
    // x: 2 x (10 + [0, 2]).
    EXPECT_FLOAT_EQ(MainRecord(renderer).canvasBounds.m_Min.x, 20.0f);
    EXPECT_FLOAT_EQ(MainRecord(renderer).canvasBounds.m_Max.x, 24.0f);
    // The mesh bounds have no depth, and neither the matrix nor the move along x tilts them.
    EXPECT_EQ(MainRecord(renderer).isFlat, 1);
}

TEST_F(CanvasRendererTest, TheRebuildNumbersSlotsInDrawingOrderThroughNestedCanvases)
{
    // Canvas: A, N (nested canvas: B, C), D (pop instruction: E below it).
    auto add = [&](const char* name, GameObject* parent)
    {
        GameObject* gameObject = MakeObject(name, true, parent);
        CanvasRenderer& renderer = RendererOf(*gameObject);
        return &renderer;
    };
    CanvasRenderer* a = add("A", m_CanvasObject);
    GameObject* nestedObject = MakeObject("N", false, m_CanvasObject, false, true);
    Canvas& nested = *static_cast<Canvas*>(nestedObject->QueryComponentByType(Canvas::GetTypeStatic()));
    CanvasRenderer* b = add("B", nestedObject);
    CanvasRenderer* c = add("C", nestedObject);
    CanvasRenderer* d = add("D", m_CanvasObject);
    CanvasRenderer* e = add("E", d->GetGameObjectPtr());
    d->SetHasPopInstruction(true);
    for (CanvasRenderer* renderer : {a, b, c, d, e})
        renderer->UpdateCanvas();
    ASSERT_EQ(b->GetCanvas(), &nested);
    ASSERT_EQ(e->GetCanvas(), m_Canvas);

    m_Canvas->rendererList.flags |= kCanvasRebuildRendererList;
    // The outer canvas goes first: the absolute depths of B and C continue from the place it gives
    // the nested canvas.
    m_Canvas->UpdateRenderOrder();
    nested.rendererList.flags |= kCanvasRebuildRendererList;
    nested.UpdateRenderOrder();
    EXPECT_EQ(nested.GetParentCanvas(), m_Canvas);
    ASSERT_EQ(m_Canvas->GetNestedCanvases().size(), 1u);
    // Records: A, the nested canvas, D, E, D's pop pass.
    ASSERT_EQ(m_Canvas->rendererList.records.size(), 5u);
    EXPECT_EQ(m_Canvas->rendererList.records[1].isNestedCanvas, 1);
    EXPECT_EQ(d->GetPopSlot().recordIndex, 4);
    // The rebuild consumes its own bit and leaves the batches marked, since a new order needs new
    // batches.
    EXPECT_EQ(m_Canvas->rendererList.flags & (kCanvasRebuildRendererList | kCanvasBatchesDirty), kCanvasBatchesDirty);

    struct Depths
    {
        CanvasRenderer* renderer;
        int32_t relative;
        int32_t absolute;
    };
    // The relative depth is the slot in the renderer's own canvas, where the nested canvas takes
    // one: A 0, nested 1, D 2, E 3. The absolute depth runs over renderers in drawing order, where
    // the nested canvas stands for its contents: A 0, B 1, C 2, D 3, E 4.
    for (const Depths& depths : {Depths{a, 0, 0}, Depths{b, 0, 1}, Depths{c, 1, 2}, Depths{d, 2, 3}, Depths{e, 3, 4}})
    {
        EXPECT_EQ(depths.renderer->GetRelativeDepth(), depths.relative)
            << depths.renderer->GetGameObjectPtr()->GetName();
        EXPECT_EQ(depths.renderer->GetAbsoluteDepth(), depths.absolute)
            << depths.renderer->GetGameObjectPtr()->GetName();
    }
    EXPECT_EQ(d->GetPopSlot().absoluteDepth, 5);

    // A nested canvas that overrides sorting numbers its own slots.
    nested.SetOverrideSorting(true);
    m_Canvas->UpdateRenderOrder();
    nested.UpdateRenderOrder();
    EXPECT_EQ(b->GetAbsoluteDepth(), 0);
    EXPECT_EQ(c->GetAbsoluteDepth(), 1);
    // Without B and C in the outer numbering, D follows A directly; E is then 2 and D's pop pass
    // 3.
    EXPECT_EQ(d->GetAbsoluteDepth(), 1);
    EXPECT_EQ(d->GetPopSlot().absoluteDepth, 3);

    // The renderers go before their canvas, as in TearDown. E is not listed for TearDown because
    // destroying D takes it along, and a second entry would destroy it twice.
    for (CanvasRenderer* renderer : {b, c})
        DestroyObjectHighLevel(renderer->GetGameObjectPtr(), true);
    DestroyObjectHighLevel(nestedObject, true);
    for (CanvasRenderer* renderer : {a, d})
        m_Objects.push_back(renderer->GetGameObjectPtr());
}

TEST_F(CanvasRendererTest, DestructionReleasesTheSlotsAndTheDirtySetAndAHierarchyChangeUnbinds)
{
    CanvasRenderer& renderer = Element("Image");
    Mesh& mesh = QuadMesh(1);
    renderer.SetMesh(&mesh);
    Sync();
    const int32_t references = mesh.GetSharedMeshData().GetRefCount();
    renderer.SetColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(GetUIRenderManager()->IsDirty(m_Canvas, &renderer));
    m_Canvas->rendererList.flags = 0;
    GameObject* gameObject = renderer.GetGameObjectPtr();
    // TearDown destroys what is left in m_Objects, so the object must leave the list before it is
    // destroyed here.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gameObject));
    DestroyObjectHighLevel(gameObject, true);
    // The record's and the renderer's own references are gone.
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), references - 2);
    // The slot and the record stay in place but empty. The rebuild bit checked below asks for the
    // list to be compacted later.
    EXPECT_EQ(m_Canvas->rendererList.slots[0], nullptr);
    EXPECT_EQ(m_Canvas->rendererList.records[0].geometry, nullptr);
    EXPECT_EQ(m_Canvas->rendererList.flags, kCanvasBatchesDirty | kCanvasRebuildRendererList);
    EXPECT_EQ(GetUIRenderManager()->GetDirtyCount(m_Canvas), 0u);

    CanvasRenderer& other = Element("Other");
    other.SetCull(true);
    // Unbinding also takes the renderer out of the dirty set, where SetCull had just put it.
    other.OnCanvasHierarchyChanged();
    EXPECT_EQ(other.GetCanvas(), nullptr);
    EXPECT_EQ(GetUIRenderManager()->GetDirtyCount(m_Canvas), 0u);
    // Unbound with a slot: the next parent change only asks for a rebuild.
    m_Canvas->rendererList.flags = 0;
    // The renderer finds the same canvas again but still holds its old slot, so it binds and asks
    // for new numbering, and the call returns false.
    EXPECT_FALSE(other.UpdateCanvas());
    EXPECT_EQ(other.GetCanvas(), m_Canvas);
    EXPECT_NE(m_Canvas->rendererList.flags & kCanvasRebuildRendererList, 0u);
}
