#pragma once

// The component that gives a UI element its geometry on a canvas: a mesh (up
// to eight submeshes reach the canvas), one material per submesh, a second
// list of "pop" materials drawing the mesh again after the element's
// children, a main and an alpha texture, a colour, an optional clipping
// rectangle and a cull switch. It never draws by itself: setters only set
// dirty bits and enter the renderer into its canvas's dirty set (the UI
// render manager's); SyncToCanvas, run once a frame just before batching,
// copies what changed into the renderer's records inside the canvas.
//
// A renderer is bound to the nearest canvas in itself or its parents. The
// canvas owns the records; the renderer owns its two slots (main, and pop
// when it has a pop instruction), which point at them.
//
// Persistent id 222, a Component; it stores nothing of its own.
//
// Threading: main thread. The records it writes are read by the canvas's
// batching jobs: the canvas's batch fence is synced before a sync, and
// before destruction.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/UI/Canvas.h"

class Material;
class Mesh;
class Texture;

// The dirty bits (see SyncToCanvas for what each copies).
enum : uint16_t
{
    kCanvasRendererCanvasBounds = 0x001,
    kCanvasRendererMatrix = 0x002,
    kCanvasRendererLocalBounds = 0x004,
    kCanvasRendererMaterials = 0x008,
    kCanvasRendererClipping = 0x010,
    kCanvasRendererMesh = 0x020,
    kCanvasRendererColor = 0x040,
    kCanvasRendererInheritedAlpha = 0x080,
    kCanvasRendererIndex = 0x100,
    kCanvasRendererCull = 0x200,
    kCanvasRendererCleared = 0x400,
    kCanvasRendererSetter = 0x800,
};

class CanvasRenderer : public Component
{
public:
    CanvasRenderer(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CanvasRenderer, Component)

    // The three message handlers join once the messages are numbered.
    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;

    // --- script-facing; each setter ends with MarkDirty ---
    // Stores a different colour; marks dirty whatever the colour.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetAlpha() const { return m_Color.a; }
    void SetAlpha(float alpha);
    void EnableRectClipping(const Vector4f& rect);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_ClipEnabled != 0; }
    const Vector4f& GetClipRect() const { return m_ClipRect; }
    // Null clears the mesh; more than eight submeshes log a warning (all are
    // kept, the first eight reach the canvas).
    void SetMesh(const Mesh* mesh);
    int32_t GetMaterialCount() const { return int32_t(m_Materials.size()); }
    int32_t GetPopMaterialCount() const { return int32_t(m_PopMaterials.size()); }
    // A negative count leaves the list unchanged.
    void SetMaterialCount(int32_t count);
    void SetPopMaterialCount(int32_t count);
    void SetMaterial(const Material* material, int32_t index);
    void SetPopMaterial(const Material* material, int32_t index);
    // Null for an index outside the list (negative too).
    Material* GetMaterial(int32_t index) const;
    Material* GetPopMaterial(int32_t index) const;
    void SetTexture(const Texture* texture);
    void SetAlphaTexture(const Texture* texture);
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull != 0; }
    bool GetHasPopInstruction() const { return m_HasPopInstruction != 0; }
    // A change asks the canvas to rebuild its renderer list.
    void SetHasPopInstruction(bool value);
    void Clear();
    bool HasMoved() const { return (m_DirtyFlags & 0x407) != 0; }
    // The main slot's record index and absolute depth; -1 without one.
    int32_t GetRelativeDepth() const { return m_MainSlot.list != nullptr ? m_MainSlot.recordIndex : -1; }
    int32_t GetAbsoluteDepth() const { return m_MainSlot.list != nullptr ? m_MainSlot.absoluteDepth : -1; }

    // --- for the canvas and the UI render manager ---
    // Appends a default record to the canvas's list for the main slot (pop
    // false) or the pop slot, marks everything dirty.
    void AttachToCanvas(Canvas* canvas, bool pop);
    // Leaves the old canvas's dirty set when the canvas changes.
    void SetCanvas(Canvas* canvas);
    // Binds to the nearest canvas; true when a plain MarkDirty is still
    // needed (neither a canvas nor a main slot).
    bool UpdateCanvas();
    void MarkDirty(uint16_t bits);
    // Copies the dirty state into the records (see the .cpp).
    void SyncToCanvas(JobFence& fence);
    void OnTransformChanged(int32_t mask);
    // The canvas above moved: the matrix, bounds and clipping are copied
    // again.
    void TransformChanged();
    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();

    Canvas* GetCanvas() const { return m_Canvas; }
    // The canvas whose dirty set (UIRenderManager.h) lists the renderer; kept
    // by the render manager.
    Canvas* GetDirtySetCanvas() const { return m_DirtySetCanvas; }
    void SetDirtySetCanvas(Canvas* canvas) { m_DirtySetCanvas = canvas; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    const CanvasRendererSlot& GetMainSlot() const { return m_MainSlot; }
    const CanvasRendererSlot& GetPopSlot() const { return m_PopSlot; }
    int64_t GetContributedVertexCount() const { return m_ContributedVertexCount; }
    int64_t GetContributedIndexCount() const { return m_ContributedIndexCount; }
    void SetPixelCheckPending() { m_PixelCheckPending = 1; }

    static void MarkAncestorCanvasesForRebuild(Canvas* canvas);
    static void ReleaseSlot(CanvasRendererSlot& slot);
    // Before the canvas rebuilds its list: waits on the fence, resets every
    // slot that points at the list, drops the records' geometry and empties
    // the arrays and the canvas's totals (the arrays stay allocated).
    static void ResetRendererList(JobFence& fence, CanvasRendererList& list);
    // The same when the canvas goes away, freeing the arrays.
    static void ClearRendererList(JobFence& fence, CanvasRendererList& list);

private:
    friend class Canvas;
    // Every change of m_Canvas: the canvas lists the renderers that hold it
    // (so that one that goes lets them all go).
    void BindCanvas(Canvas* canvas);
    bool SetMaterialAt(const Material* material, int32_t index, dynamic_array<int32_t>& list);
    bool SetTextureInternal(const Texture* texture);
    void SetListCount(dynamic_array<int32_t>& list, int32_t count);
    void LeaveDirtySet();
    void UpdateContributedCounts();
    void CopyIntoRecord(CanvasRendererRecord& record, bool pop, uint16_t flags, CanvasRendererList& list);

    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // One reference held.
    SharedMeshData* m_MeshData = nullptr;
    MinMaxAABB m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    int32_t m_Texture = 0;
    int32_t m_AlphaTexture = 0;
    Vector4f m_TextureTexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    uint8_t m_IsAlphaOnlyTexture = 0;
    uint16_t m_DirtyFlags = 0;
    uint8_t m_Cull = 0;
    uint8_t m_ClipEnabled = 0;
    Vector4f m_ClipRect = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    uint8_t m_HasPopInstruction = 0;
    Canvas* m_Canvas = nullptr;
    // This renderer's place in m_Canvas's list of bound renderers.
    int32_t m_BoundIndex = -1;
    Canvas* m_DirtySetCanvas = nullptr;
    int64_t m_ContributedVertexCount = 0;
    int64_t m_ContributedIndexCount = 0;
    uint8_t m_PixelCheckPending = 0;
    CanvasRendererSlot m_MainSlot;
    CanvasRendererSlot m_PopSlot;
};
