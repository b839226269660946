/*
 * Collects what scripts set on a UI element and copies it into the flat records that batching
 * reads. A typical setter stores its value and calls MarkDirty, which gathers bits and queues the
 * renderer with the UI manager; SyncToCanvas later hands those bits to CopyIntoRecord for the main
 * and the pop slot and clears them. Changes of parent, child order or canvas instead flag the
 * renderer list for a rebuild, and AttachToCanvas gives out new records. Batching jobs read the
 * same records, which is why SyncToCanvas, the list resets and the destroy hook wait for a fence
 * before touching them.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/UIRenderManager.h"

namespace
{
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    // The message payload is the change mask, which is why this handler alone is registered with
    // the Int parameter type.
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(int32_t(data.data));
}

void HandleCanvasGroupChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

void HandleCanvasHierarchyChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}

bool GameObjectActive(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// A submesh whose vertex or index range lies outside the mesh data is kept
// with no vertices and no indices: nothing of it is counted or drawn.
SubMesh CheckedSubMesh(const SubMesh& subMesh, const SharedMeshData* mesh)
{
    SubMesh checked = subMesh;
    // The sums are done in 64 bits because 32 would wrap: a first vertex of 4294967295 plus 2
    // vertices would become 1 and pass. An index takes two bytes, so 3 indices from byte 6 need a
    // buffer of at least 12 bytes. Without mesh data both limits are 0.
    const uint64_t vertices = mesh != nullptr ? mesh->m_VertexData.GetVertexCount() : 0;
    const uint64_t indexBytes = mesh != nullptr ? mesh->m_IndexBuffer.size() : 0;
    const bool verticesInside = uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= vertices;
    const bool indicesInside = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 <= indexBytes;
    if (!verticesInside || !indicesInside)
    {
        checked.vertexCount = 0;
        checked.indexCount = 0;
    }
    return checked;
}

bool CanvasIsPixelPerfect(const Canvas* canvas)
{
    // A world-space canvas counts as not pixel perfect whatever its own setting says, and so does
    // a renderer without a canvas.
    return canvas != nullptr && canvas->GetRenderMode() != int32_t(CanvasRenderMode::World) &&
           canvas->GetPixelPerfect();
}

void MarkList(CanvasRendererList* list, uint32_t bits)
{
    if (list != nullptr)
        list->flags |= bits;
}

void DropRecordGeometry(CanvasRendererList& list)
{
    // Each record owns one reference. The pointer is nulled after the release so that a later
    // ReleaseSlot or CopyIntoRecord cannot give the same reference back twice.
    for (CanvasRendererRecord& record : list.records)
    {
        if (record.geometry != nullptr)
            record.geometry->Release();
        record.geometry = nullptr;
    }
}

// Every slot pointing at the list forgets it; geometry dropped, totals 0.
void EmptyRendererList(JobFence& fence, CanvasRendererList& list)
{
    // Batch jobs may still be reading the records, so they have to finish before any geometry
    // reference is dropped.
    SyncFence(fence);
    ++list.modifications;
    // The slots live inside the renderers, and one may have been attached to another list since.
    // Only a slot that still names this list is reset, otherwise the renderer would lose its newer
    // record. Null entries are those that ReleaseSlot left behind.
    for (CanvasRendererSlot* slot : list.slots)
        if (slot != nullptr && slot->list == &list)
            *slot = CanvasRendererSlot();
    DropRecordGeometry(list);
    if (list.canvas != nullptr)
    {
        list.canvas->vertexCount = 0;
        list.canvas->indexCount = 0;
    }
}
} // namespace

ORVEX_IMPLEMENT_CLASS(CanvasRenderer, 222, .classNamespace = "UI",
                      .postInitCallback = CanvasRenderer::PostInitializeClass)

CanvasRenderer::CanvasRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_SubMeshes(kMemDynamicArray), m_Materials(kMemDynamicArray),
      m_PopMaterials(kMemDynamicArray)
{
}

void CanvasRenderer::PostInitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = CanvasRenderer::GetTypeStatic();
    // A message that has no index yet cannot be registered, so each one is tested on its own.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnTransformChanged, HandleTransformChanged, &MessageParameterTypes::Int);
    if (kOnCanvasGroupChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnCanvasGroupChanged, HandleCanvasGroupChanged, nullptr);
    if (kOnCanvasHierarchyChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnCanvasHierarchyChanged, HandleCanvasHierarchyChanged, nullptr);
}

// --- object-model hooks ------------------------------------------------------------------------

void CanvasRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if ((awakeMode & 0x01) != 0 || m_MainSlot.list != nullptr || !GameObjectActive(*this))
        return;
    SetCanvas(Canvas::FindInParents(TransformOf(*this)));
    if (m_Canvas != nullptr)
    {
        // No record is created here. The flag asks for the list to be collected again, and until
        // that happens m_MainSlot.list stays null.
        m_Canvas->rendererList.flags |= kCanvasRebuildRendererList;
        MarkAncestorCanvasesForRebuild(m_Canvas);
    }
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    MarkList(m_MainSlot.list, kCanvasRebuildRendererList);
}

void CanvasRenderer::CleanupBeforeDestroy()
{
    // The slots can sit in lists of canvases other than m_Canvas, so up to three fences are waited
    // for before ReleaseSlot drops geometry that a job could be reading.
    for (CanvasRendererSlot* slot : {&m_MainSlot, &m_PopSlot})
        if (slot->list != nullptr && slot->list->canvas != nullptr)
            SyncFence(slot->list->canvas->batchData.batchFence);
    if (m_Canvas != nullptr)
        SyncFence(m_Canvas->batchData.batchFence);
    ReleaseSlot(m_MainSlot);
    ReleaseSlot(m_PopSlot);
    Clear();
    // This has to come after Clear, whose setters call MarkDirty and can queue the renderer again,
    // and before BindCanvas, since the queue entry is found through m_Canvas.
    LeaveDirtySet();
    BindCanvas(nullptr);
    Super::CleanupBeforeDestroy();
}

// --- script-facing -----------------------------------------------------------------------------

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (!(color == m_Color))
        m_Color = color;
    MarkDirty(kCanvasRendererSetter | kCanvasRendererColor);
}

void CanvasRenderer::SetAlpha(float alpha)
{
    ColorRGBAf color = m_Color;
    // Only the renderer's own alpha changes. The alpha of the canvas groups is kept apart, in the
    // record's inheritedAlpha.
    color.a = alpha;
    SetColor(color);
}

void CanvasRenderer::EnableRectClipping(const Vector4f& rect)
{
    // m_ClipEnabled is part of the test because DisableRectClipping leaves m_ClipRect as it was:
    // enabling the same rectangle again after a disable is a real change.
    if (m_ClipEnabled && rect.x == m_ClipRect.x && rect.y == m_ClipRect.y && rect.z == m_ClipRect.z &&
        rect.w == m_ClipRect.w)
        return;
    m_ClipRect = rect;
    m_ClipEnabled = 1;
    MarkDirty(kCanvasRendererSetter | kCanvasRendererClipping);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClipEnabled)
        return;
    m_ClipEnabled = 0;
    MarkDirty(kCanvasRendererSetter | kCanvasRendererClipping);
}

void CanvasRenderer::SetMesh(const Mesh* mesh)
{
    // This reference is the renderer's own, separate from the one each record takes in
    // CopyIntoRecord. Releasing it leaves the data alive for a job that still reads the old
    // record; the record lets go at a later sync, behind the fence.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
    m_SubMeshes.clear();
    m_LocalBounds.Init();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        m_LocalBounds = MinMaxAABB(mesh->GetBounds().GetMin(), mesh->GetBounds().GetMax());
        const uint32_t count = mesh->GetSubMeshCount();
        if (count > kCanvasMaxSubMeshes)
            ORVEX_REPORT(kLogModeWarning, mesh->GetInstanceID(),
                         "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(),
                         int(kCanvasMaxSubMeshes));
        // Every submesh is stored, also those past the limit, and the readers cut the list: of 10
        // submeshes, UpdateContributedCounts and CopyIntoRecord use the first 8.
        for (uint32_t i = 0; i < count; ++i)
            m_SubMeshes.push_back(mesh->GetSubMesh(i));
    }
    MarkDirty(kCanvasRendererSetter | kCanvasRendererMesh | kCanvasRendererLocalBounds | kCanvasRendererCanvasBounds);
}

void CanvasRenderer::SetListCount(dynamic_array<int32_t>& list, int32_t count)
{
    // A negative count from a script would ask for about four thousand
    // million entries: the list stays as it is.
    if (count < 0 || uint32_t(count) == list.size())
        return;
    // Added entries get id 0, the same value SetMaterialAt stores for a null material.
    list.resize_with_value(uint32_t(count), 0);
    MarkDirty(kCanvasRendererSetter | kCanvasRendererMaterials);
}

void CanvasRenderer::SetMaterialCount(int32_t count)
{
    SetListCount(m_Materials, count);
}

void CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    SetListCount(m_PopMaterials, count);
}

bool CanvasRenderer::SetMaterialAt(const Material* material, int32_t index, dynamic_array<int32_t>& list)
{
    // The cast covers negative indices with the same test: -1 becomes 4294967295, which is past
    // the end of the list.
    if (uint32_t(index) >= list.size())
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed setting material. Index is out of bounds.");
        return false;
    }
    // The list keeps instance ids rather than pointers, so no material is kept alive by it;
    // GetMaterial and GetPopMaterial resolve the id at each call.
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    const bool changed = list[index] != id;
    list[index] = id;
    return changed;
}

void CanvasRenderer::SetMaterial(const Material* material, int32_t index)
{
    if (SetMaterialAt(material, index, m_Materials))
        MarkDirty(kCanvasRendererSetter | kCanvasRendererMaterials);
}

void CanvasRenderer::SetPopMaterial(const Material* material, int32_t index)
{
    if (SetMaterialAt(material, index, m_PopMaterials))
        MarkDirty(kCanvasRendererSetter | kCanvasRendererMaterials);
}

Material* CanvasRenderer::GetMaterial(int32_t index) const
{
    return uint32_t(index) < m_Materials.size() ? PPtr<Material>::FromInstanceID(m_Materials[index]).Resolve()
                                                : nullptr;
}

Material* CanvasRenderer::GetPopMaterial(int32_t index) const
{
    return uint32_t(index) < m_PopMaterials.size() ? PPtr<Material>::FromInstanceID(m_PopMaterials[index]).Resolve()
                                                   : nullptr;
}

bool CanvasRenderer::SetTextureInternal(const Texture* texture)
{
    int32_t id = 0;
    Vector4f texel(0.0f, 0.0f, 0.0f, 0.0f);
    uint8_t alphaOnly = 0;
    if (texture != nullptr)
    {
        id = texture->GetInstanceID();
        texture->GetTexelSize(texel.x, texel.y);
        texel.z = float(texture->GetDataWidth());
        texel.w = float(texture->GetDataHeight());
        const Texture2D* texture2D = dynamic_cast<const Texture2D*>(texture);
        // A texture that is not a Texture2D fails the cast and counts as having colour, whatever
        // its format.
        alphaOnly = texture2D != nullptr && texture2D->GetTextureFormat() == kTexFormatAlpha8 ? 1 : 0;
    }
    const bool changed = id != m_Texture || alphaOnly != m_IsAlphaOnlyTexture;
    m_Texture = id;
    m_TextureTexelSize = texel;
    m_IsAlphaOnlyTexture = alphaOnly;
    return changed;
}

void CanvasRenderer::SetTexture(const Texture* texture)
{
    if (SetTextureInternal(texture))
        MarkDirty(kCanvasRendererSetter | kCanvasRendererMaterials);
}

void CanvasRenderer::SetAlphaTexture(const Texture* texture)
{
    const int32_t id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    MarkDirty(kCanvasRendererSetter | kCanvasRendererMaterials);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (uint8_t(cull) == m_Cull)
        return;
    m_Cull = cull ? 1 : 0;
    MarkDirty(kCanvasRendererSetter | kCanvasRendererCull);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (uint8_t(value) == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value ? 1 : 0;
    // The pop slot needs a record of its own, so the list must be collected again rather than
    // patched. Both lists are flagged because the one holding the main slot may still belong to a
    // previous canvas.
    if (m_Canvas != nullptr)
        m_Canvas->rendererList.flags |= kCanvasRebuildRendererList;
    MarkList(m_MainSlot.list, kCanvasRebuildRendererList);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    SetMaterialCount(0);
    SetTexture(nullptr);
    SetAlphaTexture(nullptr);
    MarkDirty(0xC6D);
}

// --- for the canvas ----------------------------------------------------------------------------

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop)
{
    // Binding comes first because the MarkDirty at the end queues the renderer under m_Canvas.
    // With a null canvas the call only unbinds, and the slots stay as they are.
    SetCanvas(canvas);
    if (canvas == nullptr)
        return;
    CanvasRendererList& list = canvas->rendererList;
    CanvasRendererSlot& slot = pop ? m_PopSlot : m_MainSlot;
    slot.list = &list;
    // Both indices are read before the pushes, so they name the entries about to be appended. The
    // choice of slot lets one renderer own two records at different places in the same list.
    slot.recordIndex = int32_t(list.records.size());
    slot.slotIndex = int32_t(list.slots.size());
    slot.absoluteDepth = -1;
    list.records.push_back(CanvasRendererRecord());
    list.slots.push_back(&slot);
    list.flags |= kCanvasBatchesDirty | kCanvasRebuildRendererList;
    ++list.modifications;
    // The next count update adds the whole amount.
    m_ContributedVertexCount = 0;
    m_ContributedIndexCount = 0;
    MarkDirty(0xBFF);
}

void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    // The dirty entry is filed under the old canvas, so it must be removed while m_Canvas still
    // points there.
    LeaveDirtySet();
    BindCanvas(canvas);
}

bool CanvasRenderer::UpdateCanvas()
{
    // Looks up the nearest canvas again and flags the affected lists. The result is true only when
    // no canvas was found and the renderer is in no list; OnTransformChanged then marks it dirty,
    // as no list rebuild has been requested for it.
    Canvas* found = Canvas::FindInParents(TransformOf(*this));
    if (found != m_Canvas)
    {
        LeaveDirtySet();
        BindCanvas(found);
    }
    if (m_Canvas != nullptr)
    {
        m_Canvas->rendererList.flags |= kCanvasRebuildRendererList;
        // After a move between canvases the main slot is still in the old list, which must be
        // rebuilt too in order to drop this renderer.
        if (m_MainSlot.list != nullptr && m_MainSlot.list->canvas != m_Canvas)
            m_MainSlot.list->flags |= kCanvasRebuildRendererList;
        MarkAncestorCanvasesForRebuild(m_Canvas);
        return false;
    }
    MarkList(m_MainSlot.list, kCanvasRebuildRendererList);
    return m_MainSlot.list == nullptr;
}

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    // The bits are gathered even when there is no active canvas to queue under, so a change made
    // in the meantime is not lost and reaches the record at a later sync.
    m_DirtyFlags |= bits;
    if (m_Canvas != nullptr && m_Canvas->IsActive())
        if (UIRenderManager* manager = GetUIRenderManager())
            manager->AddDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::LeaveDirtySet()
{
    if (m_Canvas != nullptr)
        if (UIRenderManager* manager = GetUIRenderManager())
            manager->RemoveDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::MarkAncestorCanvasesForRebuild(Canvas* canvas)
{
    for (Canvas* parent = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; parent != nullptr;
         parent = parent->GetParentCanvas())
    {
        parent->rendererList.flags |= kCanvasRebuildRendererList;
        // The walk starts at the parent of the given canvas, passes through canvases with no
        // records, flagging them on the way, and ends at the first one that has some, which is
        // flagged as well.
        if (!parent->rendererList.records.empty())
            break;
    }
}

void CanvasRenderer::ReleaseSlot(CanvasRendererSlot& slot)
{
    CanvasRendererList* list = slot.list;
    if (list == nullptr)
        return;
    // Neither array shrinks: the record stays without geometry and the slot entry becomes null, so
    // the indices held by the other renderers remain valid until the list is rebuilt. The caller
    // must have waited for the batch fence.
    if (uint32_t(slot.recordIndex) < list->records.size())
    {
        CanvasRendererRecord& record = list->records[slot.recordIndex];
        if (record.geometry != nullptr)
            record.geometry->Release();
        record.geometry = nullptr;
    }
    if (uint32_t(slot.slotIndex) < list->slots.size() && list->slots[slot.slotIndex] == &slot)
        list->slots[slot.slotIndex] = nullptr;
    slot = CanvasRendererSlot();
    list->flags |= kCanvasBatchesDirty | kCanvasRebuildRendererList;
    ++list->modifications;
}

void CanvasRenderer::ResetRendererList(JobFence& fence, CanvasRendererList& list)
{
    // The slots are reset before the arrays are emptied, because list.slots is the only way from
    // here to the renderers that still point into the list.
    EmptyRendererList(fence, list);
    list.records.clear();
    list.slots.clear();
}

void CanvasRenderer::ClearRendererList(JobFence& fence, CanvasRendererList& list)
{
    EmptyRendererList(fence, list);
    // Differs from ResetRendererList only in giving up the arrays' storage as well, where the
    // other keeps the arrays for refilling.
    list.records.clear_dealloc();
    list.slots.clear_dealloc();
}

void CanvasRenderer::UpdateContributedCounts()
{
    int64_t vertices = 0;
    int64_t indices = 0;
    if (!m_Cull)
    {
        // Material count plays no part here, so the canvas totals can be higher than what is
        // drawn. A culled renderer counts as 0, and a pop instruction doubles the amount since the
        // mesh is drawn from two records.
        const uint32_t count = std::min<uint32_t>(m_SubMeshes.size(), kCanvasMaxSubMeshes);
        for (uint32_t i = 0; i < count; ++i)
        {
            const SubMesh subMesh = CheckedSubMesh(m_SubMeshes[i], m_MeshData);
            vertices += subMesh.vertexCount;
            indices += subMesh.indexCount;
        }
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    if (Canvas* canvas = m_MainSlot.list != nullptr ? m_MainSlot.list->canvas : nullptr)
    {
        // Only the difference is applied, so the canvas total needs no recount: with 100 vertices
        // in total, 40 of them from here, a mesh of 60 gives 100 + 60 - 40 = 120.
        canvas->vertexCount += vertices - m_ContributedVertexCount;
        canvas->indexCount += indices - m_ContributedIndexCount;
    }
    m_ContributedVertexCount = vertices;
    m_ContributedIndexCount = indices;
}

void CanvasRenderer::CopyIntoRecord(CanvasRendererRecord& record, bool pop, uint16_t flags, CanvasRendererList& list)
{
    const bool setter = (flags & kCanvasRendererSetter) != 0;
    const CanvasRendererSlot& slot = pop ? m_PopSlot : m_MainSlot;
    const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    // A submesh needs a material to be drawn, so the smallest number wins: 3 submeshes with 2
    // materials give 2, and 10 with 10 give 8.
    const int32_t subMeshCount =
        int32_t(std::min<uint32_t>(std::min<uint32_t>(materials.size(), m_SubMeshes.size()), kCanvasMaxSubMeshes));
    // Steps that pass true mark the batches dirty by themselves. Those that pass false, for
    // matrix, canvas bounds and clipping, do so only when the setter bit came along; otherwise
    // they update the record and leave the flag alone.
    auto touched = [&](bool always)
    {
        if (always || setter)
            list.flags |= kCanvasBatchesDirty;
    };
    if (flags & kCanvasRendererIndex)
    {
        record.rendererIndex = slot.recordIndex;
        touched(true);
    }
    if (flags & kCanvasRendererMatrix)
    {
        const Transform* transform = TransformOf(*this);
        const Matrix4x4f localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
        MultiplyMatrices3x4(list.worldToCanvas, localToWorld, record.localToCanvas);
        touched(false);
    }
    if (flags & kCanvasRendererCull)
    {
        record.cull = m_Cull;
        touched(true);
    }
    if (flags & kCanvasRendererMesh)
    {
        // The old reference can be released first even when the record already holds m_MeshData,
        // because the renderer's own reference keeps that data alive.
        if (record.geometry != nullptr)
            record.geometry->Release();
        record.geometry = m_MeshData;
        if (m_MeshData != nullptr)
            m_MeshData->AddRef();
        const uint32_t copied = std::min<uint32_t>(m_SubMeshes.size(), kCanvasMaxSubMeshes);
        for (uint32_t i = 0; i < kCanvasMaxSubMeshes; ++i)
            record.subMeshes[i] = i < copied ? CheckedSubMesh(m_SubMeshes[i], m_MeshData) : SubMesh();
        record.subMeshCount = subMeshCount;
        touched(true);
    }
    if (flags & kCanvasRendererLocalBounds)
    {
        record.localBounds = m_LocalBounds;
        touched(true);
    }
    if (flags & kCanvasRendererCanvasBounds)
    {
        // This must follow the matrix and local bounds steps: the canvas bounds are computed from
        // the record's localToCanvas and localBounds, and running it earlier would use the old
        // ones.
        UpdateCanvasRecordBounds(record);
        touched(false);
    }
    if (flags & kCanvasRendererClipping)
    {
        record.clipEnabled = m_ClipEnabled;
        record.clipRect = m_ClipRect;
        touched(false);
    }
    if (flags & kCanvasRendererColor)
    {
        record.color = m_Color;
        touched(true);
    }
    if (flags & kCanvasRendererInheritedAlpha)
    {
        // The canvas's own transform ends the walk and is not included, so a group on the canvas
        // object adds nothing here. Two enabled groups of 0.5 in between give 0.25.
        const Transform* stop = m_Canvas != nullptr ? m_Canvas->GetTransform() : nullptr;
        record.inheritedAlpha = CanvasGroup::ComputeGroupAlpha(TransformOf(*this), stop, 1.0f);
        touched(true);
    }
    if (flags & kCanvasRendererMaterials)
    {
        const uint32_t copied = std::min<uint32_t>(materials.size(), kCanvasMaxSubMeshes);
        for (uint32_t i = 0; i < kCanvasMaxSubMeshes; ++i)
            record.materials[i] = i < copied ? materials[i] : 0;
        record.texture = m_Texture;
        record.alphaTexture = m_AlphaTexture;
        record.textureTexelSize = m_TextureTexelSize;
        record.isAlphaOnlyTexture = m_IsAlphaOnlyTexture;
        // The mesh step writes the same count, since a change on either side, submeshes or
        // materials, can move the minimum.
        record.subMeshCount = subMeshCount;
        touched(true);
    }
}

void CanvasRenderer::SyncToCanvas(JobFence& fence)
{
    if (m_MainSlot.list == nullptr || m_DirtyFlags == 0)
        return;
    // An inactive renderer keeps its bits for a later sync, unless kCanvasRendererCleared is among
    // them; then the record is updated at once.
    if (!GameObjectActive(*this) && (m_DirtyFlags & kCanvasRendererCleared) == 0)
        return;
    SyncFence(fence);
    const uint16_t flags = m_DirtyFlags;
    if (flags & (kCanvasRendererMesh | kCanvasRendererCull))
        UpdateContributedCounts();
    // Both slots receive the same bits, which is why they are cleared only after the loop. A slot
    // whose index no longer fits its list is passed over.
    for (CanvasRendererSlot* slot : {&m_MainSlot, &m_PopSlot})
    {
        CanvasRendererList* list = slot->list;
        if (list != nullptr && uint32_t(slot->recordIndex) < list->records.size())
            CopyIntoRecord(list->records[slot->recordIndex], slot == &m_PopSlot, flags, *list);
    }
    m_DirtyFlags = 0;
}

// --- messages ----------------------------------------------------------------------------------

void CanvasRenderer::OnTransformChanged(int32_t mask)
{
    const bool pixelPerfect = CanvasIsPixelPerfect(m_Canvas);
    // The pending flag is used up by the first transform message, whatever its mask. If that
    // change came through a parent and the canvas is not pixel perfect, the message ends here and
    // none of the steps below run.
    if (m_PixelCheckPending)
    {
        m_PixelCheckPending = 0;
        if ((mask & kTransformChangedThroughParent) != 0 && !pixelPerfect)
        {
            MarkDirty(0x13);
            return;
        }
    }
    bool needsMark = true;
    // A new parent can mean a new canvas. When UpdateCanvas has requested a list rebuild it
    // returns false and the mark at the end is not needed.
    if (mask & kTransformChangedParent)
        needsMark = UpdateCanvas();
    if ((mask & kTransformChangedChildOrder) && m_MainSlot.list != nullptr)
    {
        // Draw order follows the hierarchy, so a new sibling order needs the list collected again;
        // changing single records would not reorder them.
        m_MainSlot.list->flags |= kCanvasRebuildRendererList;
        needsMark = false;
    }
    if ((mask & (kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale)) != 0 && pixelPerfect)
        if (GameObject* gameObject = GetGameObjectPtr())
        {
            MessageData data;
            gameObject->SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    if (needsMark)
        MarkDirty(kCanvasRendererSetter | kCanvasRendererClipping | kCanvasRendererMatrix |
                  kCanvasRendererCanvasBounds);
}

void CanvasRenderer::TransformChanged()
{
    MarkDirty(kCanvasRendererSetter | kCanvasRendererClipping | kCanvasRendererMatrix | kCanvasRendererCanvasBounds);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(kCanvasRendererSetter | kCanvasRendererInheritedAlpha);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // The ancestors are reached through m_Canvas, and so is the dirty entry, so both steps must
    // run before the binding is cleared. The slots are left alone; a rebuild or ReleaseSlot resets
    // them.
    MarkAncestorCanvasesForRebuild(m_Canvas);
    LeaveDirtySet();
    BindCanvas(nullptr);
}

void CanvasRenderer::BindCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    // The lists holding this renderer's slots no longer match a collection.
    for (CanvasRendererSlot* slot : {&m_MainSlot, &m_PopSlot})
        if (slot->list != nullptr)
            ++slot->list->modifications;
    // The old canvas lets go of the renderer before the new one takes it, so it is bound to at
    // most one canvas at a time. Callers run LeaveDirtySet beforehand, as this method does not
    // touch the dirty set.
    if (m_Canvas != nullptr)
        m_Canvas->UnbindRenderer(*this);
    m_Canvas = canvas;
    if (canvas != nullptr)
        canvas->BindRenderer(*this);
}
