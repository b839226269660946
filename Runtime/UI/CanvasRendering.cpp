// How a canvas reaches the screen: the fit of a root canvas to its display
// or camera, the collection and numbering of its records, the frame's batch
// update, the one-frame renderers that hand a camera or world canvas's
// batches to a camera, and the overlay draw straight to the device.

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIRenderManager.h"

namespace
{
// Fields of a RectTransform count as equal within this many units in the
// last place.
constexpr uint32_t kFitULPs = 10;
// Half the depth of the overlay projection: GetOverlayProjectionMatrix uses -1000 as the near and
// 1000 as the far plane, so a fitted canvas at z 0 lies in the middle and its elements may lean
// either way.
constexpr float kOverlayDepthRange = 1000.0f;
// Transform change bits of the fit.
constexpr uint32_t kFitPosition = 1;
// In the fit these bits are combined and then only tested against 0: one set bit is enough for the
// single QueueChanges call at the end.
constexpr uint32_t kFitRotation = 2;
constexpr uint32_t kFitScale = 8;

// Null when the camera has no game object or the object has no transform; UpdateCameraTransform
// then leaves the canvas where it is.
Transform* TransformOf(const Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The display's size as floats; false when the shell knows no size.
bool DisplaySize(int32_t display, float& width, float& height)
{
    int32_t w = 0;
    int32_t h = 0;
    // The outputs are written even when the display is unknown. UpdateRootTransform stops on
    // false, while GetPixelRect and GetOverlayProjectionMatrix ignore the result and work with the
    // numbers they get.
    const bool known = GetDisplaySize(display, w, h);
    width = float(w);
    height = float(h);
    return known;
}

// A transform's local pose, kept to be put back when a world write under
// its parent gives values that are not finite (a parent scaled to nearly 0).
struct LocalPose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// Takes the local values, because they can be put back as they were without going through the
// parent's scale again.
LocalPose PoseOf(const Transform& transform)
{
    return {transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale()};
}

// Rotation is tested as well as position and scale: a world write under a parent of scale 0
// divides by it, and one infinite or NaN component is enough to spoil the matrices of everything
// below.
bool IsFinitePose(const LocalPose& pose)
{
    return IsFinite(pose.position) && IsFinite(pose.scale) && std::isfinite(pose.rotation.x) &&
           std::isfinite(pose.rotation.y) && std::isfinite(pose.rotation.z) && std::isfinite(pose.rotation.w);
}

// False, with the pose put back, when the writes left it not finite.
bool KeepFinite(Transform& transform, const LocalPose& before)
{
    // Must run after the world writes and be given the pose read before them; it reads the
    // transform again and does not trust what the setters returned.
    if (IsFinitePose(PoseOf(transform)))
        return true;
    // Put back without notification: on false both callers leave the bits of the undone writes out
    // of their change word.
    transform.SetLocalPositionWithoutNotification(before.position);
    transform.SetLocalRotationWithoutNotification(before.rotation);
    transform.SetLocalScaleWithoutNotification(before.scale);
    return false;
}

// DrawOverlayGroup fills its DrawBufferRange with the same mapping. A change to how a draw call is
// read has to be made in both places, or camera and overlay canvases will draw differently.
CanvasDrawRecord DrawRecordOf(const UIDrawCall& call)
{
    CanvasDrawRecord record;
    record.firstIndexByte = call.firstIndexByte;
    record.indexCount = call.indexCount;
    record.baseVertex = call.baseVertex;
    record.firstVertex = 0;
    record.vertexCount = call.vertexCount;
    record.properties = call.sheet;
    return record;
}

// The sum is taken in 64 bits so that a large first index cannot wrap round to a small one. With
// 12 draw calls, first 8 and count 4 pass (12 <= 12), first 9 and count 4 do not. A count of 0
// passes.
bool DrawCallInRange(const CanvasBatchData& batch, const UIDrawListEntry& entry)
{
    return entry.firstDrawCall >= 0 && entry.drawCallCount >= 0 &&
           int64_t(entry.firstDrawCall) + entry.drawCallCount <= int64_t(batch.drawCallCount);
}

// Empty: nothing was encapsulated (min +inf or max -inf on every axis).
bool IsEmptyBox(const MinMaxAABB& box)
{
    // All three axes must be at infinity. A flat box, the usual one for UI with equal z on both
    // sides, is therefore not empty.
    const float inf = INFINITY;
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
           (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

// An empty box takes over the other's values, since min(+inf, 3) is 3. The reverse case is not
// tested here: GetBounds checks IsValid on the other box first.
void Enlarge(MinMaxAABB& box, const MinMaxAABB& other)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, other.m_Min.x), std::min(box.m_Min.y, other.m_Min.y),
                         std::min(box.m_Min.z, other.m_Min.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, other.m_Max.x), std::max(box.m_Max.y, other.m_Max.y),
                         std::max(box.m_Max.z, other.m_Max.z));
}

// The matrix from `from`'s space into `to`'s (both canvases).
Matrix4x4f CanvasToCanvas(const Canvas& from, const Canvas& to)
{
    // A point goes from the first canvas to the world and from there into the second, hence the
    // order of the factors. A canvas without a transform contributes a default matrix.
    const Transform* fromTransform = from.GetTransform();
    const Transform* toTransform = to.GetTransform();
    Matrix4x4f out;
    MultiplyMatrices3x4(toTransform != nullptr ? toTransform->GetWorldToLocalMatrix() : Matrix4x4f(),
                        fromTransform != nullptr ? fromTransform->GetLocalToWorldMatrix() : Matrix4x4f(), out);
    return out;
}
} // namespace

// --- fitting -----------------------------------------------------------------------------------

void Canvas::WarnUnfittable(const char* what)
{
    // One flag serves every cause, so a canvas warns once: after a warning about its size, a later
    // one about its scale stays silent. Without the flag a canvas refitted each frame would fill
    // the log.
    if (m_WarnedUnfittable)
        return;
    m_WarnedUnfittable = true;
    const GameObject* gameObject = GetGameObjectPtr();
    ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                 "Canvas '%s' cannot be fitted: its %s would be 0 or not a finite number; its transform keeps its last value",
                 gameObject != nullptr ? gameObject->GetName() : "", what);
}

// Fits a root canvas that is not in world mode. The rectangle gets the pixel size divided by the
// scale factor, and the scale multiplies it back: a 1920x1080 display with factor 2 gives a size
// of 960x540, scale 2 and centre (960, 540). A camera canvas also scales by world units per pixel
// and is placed by UpdateCameraTransform. The transform is written without notification and the
// changes are queued once at the end.
void Canvas::UpdateRootTransform(bool alsoPlaceInFrontOfCamera)
{
    if (m_ParentCanvas != nullptr || m_RenderMode == int32_t(CanvasRenderMode::World))
        return;
    Transform* transform = GetTransform();
    if (!IsRectTransform(transform))
        return;
    RectTransform* rect = static_cast<RectTransform*>(transform);
    const TransformAccess access = rect->GetTransformAccess();
    // The hierarchy is dereferenced below, both for the quick comparison and for the
    // world-to-local conversion.
    if (access.hierarchy == nullptr)
        return;
    // A root's effective mode: a camera plane without a live camera is an
    // overlay (GetRenderMode, without the walk to the root).
    const int32_t mode = m_RenderMode == int32_t(CanvasRenderMode::CameraPlane) && m_Camera.Resolve() == nullptr
                             ? int32_t(CanvasRenderMode::Overlay)
                             : m_RenderMode;
    float width = 0.0f;
    float height = 0.0f;
    float scale = m_ScaleFactor;
    if (mode == int32_t(CanvasRenderMode::Overlay))
    {
        // Nothing to fit to before the shell knows a screen.
        if (!DisplaySize(m_TargetDisplay, width, height))
            return;
    }
    else
    {
        // This branch is entered only in camera plane mode with m_Camera resolved just above,
        // hence no null test.
        const Camera* camera = GetWorldCamera();
        const Rectf pixels = camera->GetPixelRect();
        width = pixels.width;
        height = pixels.height;
        float unitsPerPixel = 1.0f;
        // A viewport of height 0 keeps one unit per pixel, because the division below would give
        // infinity or NaN.
        if (std::fabs(height) > 0.0f)
        {
            const CameraSettings& settings = camera->GetSettings();
            float viewHeight;
            if (settings.orthographic)
                viewHeight = 2.0f * settings.orthographicSize;
            else
            {
                // Despite its name this is half the field of view as a fraction of a full turn,
                // which the next line turns into radians. For 60 degrees: 30 / 360 = 0.0833, times
                // 2 pi = 0.5236, whose tangent is 0.577. With a plane distance of 100 the view is
                // 0.577 * 200 = 115.5 units high there.
                const float halfAngle = (camera->GetFov() * 0.5f) / 360.0f;
                const float radians = halfAngle * 2.0f * float(M_PI);
                const float distance = 2.0f * m_PlaneDistance;
                viewHeight = std::tan(radians) * distance;
            }
            // World units covered by one pixel at the canvas's plane: 115.5 units over 1080 pixels
            // give about 0.107.
            unitsPerPixel = viewHeight / height;
        }
        // The scale factor cancels against the division in the size below, so the canvas fills the
        // view whatever the factor: (1080 / 2) * (2 * 0.107) is again about 115.5 units.
        scale = m_ScaleFactor * unitsPerPixel;
    }
    // A scale factor of 0 makes this infinite, or NaN where the pixel size is 0 too; the finite
    // test before SetSizeDelta keeps such a size out of the rectangle.
    const Vector2f size(width / m_ScaleFactor, height / m_ScaleFactor);
    // Not divided by the scale factor: it is a position in the space around the canvas, which the
    // canvas's own scale does not touch. Only the overlay case uses it.
    const Vector2f centre(width * 0.5f, height * 0.5f);
    const Vector2f corner(0.0f, 0.0f);
    const Vector2f middle(0.5f, 0.5f);
    // A fitted overlay root (the frame's usual case): every value read at
    // once and found exactly in place, nothing to do.
    if (mode == int32_t(CanvasRenderMode::Overlay) && rect->GetParent() == nullptr)
    {
        // Read straight from the hierarchy's local values, which are the world ones here since
        // there is no parent. A camera canvas cannot leave this way, because its place also
        // depends on the camera's pose.
        const TransformTRS& pose = access.hierarchy->localTransforms[access.index];
        if (pose.position == Vector3f(centre.x, centre.y, 0.0f) && pose.rotation == Quaternionf::Identity() &&
            pose.scale == Vector3f(scale, scale, scale) && rect->GetSizeDelta() == size &&
            rect->GetAnchoredPosition() == centre && rect->GetAnchorMin() == corner &&
            rect->GetAnchorMax() == corner && rect->GetPivot() == middle)
            return;
    }
    uint32_t changes = 0;
    // Tests the stored mode, not the effective one: a camera canvas that has fallen back to an
    // overlay skips this step and gets its z from the placement further down.
    if (m_RenderMode == int32_t(CanvasRenderMode::Overlay))
    {
        const Vector3f local = rect->GetLocalPosition();
        if (std::fabs(local.z) > 1e-6f && rect->SetLocalPositionWithoutNotification(Vector3f(local.x, local.y, 0.0f)))
            changes |= kFitPosition;
    }
    // The RectTransform's setters write only values more than 10 units in
    // the last place apart, and update the rectangle after each write.
    if (!EqualWithinULPs(rect->GetAnchorMin(), corner, kFitULPs))
        rect->SetAnchorMin(corner);
    if (!EqualWithinULPs(rect->GetAnchorMax(), corner, kFitULPs))
        rect->SetAnchorMax(corner);
    if (!EqualWithinULPs(rect->GetPivot(), middle, kFitULPs))
        rect->SetPivot(middle);
    if (!(size == rect->GetSizeDelta()) && !EqualWithinULPs(size, rect->GetSizeDelta(), kFitULPs))
    {
        // An infinite or NaN size would pass into every rectangle laid out against this one, so
        // the old size stays.
        if (std::isfinite(size.x) && std::isfinite(size.y))
            rect->SetSizeDelta(size);
        else
            WarnUnfittable("size");
    }
    // A scale of 0 is refused along with infinity and NaN, because such a canvas has no inverse
    // matrix, and its records are built through the world-to-canvas matrix.
    const bool scaleFits = std::isfinite(scale) && scale != 0.0f;
    if (!scaleFits)
        WarnUnfittable("scale");
    const Vector3f uniform(scale, scale, scale);
    if (mode == int32_t(CanvasRenderMode::CameraPlane))
    {
        // For a camera canvas the scale is written as a local one, whereas the overlay case below
        // asks for a world scale and converts it under the parent.
        if (scaleFits && !(rect->GetLocalScale() == uniform) && rect->SetLocalScaleWithoutNotification(uniform))
            changes |= kFitScale;
        // With false only size and scale are fitted; position and rotation can be brought up to
        // date separately through ApplyCameraTransform.
        if (alsoPlaceInFrontOfCamera)
            UpdateCameraTransform(changes);
    }
    else
    {
        // Comes before the position is compared below, so that the comparison sees the result of
        // this write and reports only what is still out of place.
        if (!EqualWithinULPs(rect->GetAnchoredPosition(), centre, kFitULPs))
            rect->SetAnchoredPosition(centre);
        const Vector3f position(centre.x, centre.y, 0.0f);
        // Without a parent the world values are the local ones.
        const bool root = rect->GetParent() == nullptr;
        uint32_t differs = 0;
        if (!(rect->GetLocalScale() == uniform))
            differs |= kFitScale;
        if (!((root ? rect->GetLocalRotation() : rect->GetRotation()) == Quaternionf::Identity()))
            differs |= kFitRotation;
        if (!((root ? rect->GetLocalPosition() : rect->GetPosition()) == position))
            differs |= kFitPosition;
        // The conversion takes a whole pose, so one differing part rewrites all three. With a
        // scale that does not fit nothing is converted, and position and rotation keep their
        // values too.
        if (differs != 0 && scaleFits)
        {
            Matrix3x3f worldScale;
            worldScale.Get(0, 0) = scale;
            worldScale.Get(1, 1) = scale;
            worldScale.Get(2, 2) = scale;
            const LocalPose before = PoseOf(*rect);
            // Finds the local pose that gives this world pose under the current parent. A parent
            // scaled to nearly 0 can push the result to infinity, which is why the old pose was
            // read first.
            access.hierarchy->ConvertWorldToLocalTRS(access.index, position, Quaternionf::Identity(), worldScale);
            // The bits are added only when the pose was kept; otherwise the old one is back and
            // there is nothing to announce.
            if (KeepFinite(*rect, before))
                changes |= differs;
            else
                WarnUnfittable("place under its parent");
        }
    }
    // Queued once after all the writes, so that what reacts to the change finds the finished pose
    // and not a half-fitted one.
    if (changes != 0)
        rect->QueueChanges();
}

// Puts the canvas m_PlaneDistance in front of the camera, parallel to its view plane: a camera at
// (0, 0, -10) without rotation and a distance of 100 give (0, 0, 90). It only adds bits to the
// caller's word and queues nothing, so the caller must call QueueChanges when bits are set.
void Canvas::UpdateCameraTransform(uint32_t& changes)
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != int32_t(CanvasRenderMode::CameraPlane))
        return;
    Transform* transform = GetTransform();
    const Camera* camera = GetWorldCamera();
    const Transform* cameraTransform = camera != nullptr ? TransformOf(*camera) : nullptr;
    // A camera below the canvas would be moved along with it, which would shift the target again
    // at each update, so such a canvas is not placed at all.
    if (transform == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(*transform))
        return;
    Vector3f cameraPosition;
    Quaternionf cameraRotation;
    cameraTransform->GetPositionAndRotation(cameraPosition, cameraRotation);
    const Vector3f target = cameraPosition + RotateVectorByQuat(cameraRotation, Vector3f(0.0f, 0.0f, m_PlaneDistance));
    // A camera position that is not finite ends here as well, not just a bad plane distance.
    if (!IsFinite(target))
    {
        WarnUnfittable("plane distance");
        return;
    }
    // Read before both writes, so that a failure of either one takes back position and rotation
    // together.
    const LocalPose before = PoseOf(*transform);
    uint32_t placed = 0;
    if (!(transform->GetPosition() == target) && transform->SetPositionWithoutNotification(target))
        placed |= kFitPosition;
    if (!(transform->GetRotation() == cameraRotation) && transform->SetRotationWithoutNotification(cameraRotation))
        placed |= kFitRotation;
    if (KeepFinite(*transform, before))
        changes |= placed;
    else
        WarnUnfittable("place under its parent");
}

// Placement without the rest of the fit. The queueing that UpdateRootTransform does for itself has
// to be done here.
void Canvas::ApplyCameraTransform()
{
    uint32_t changes = 0;
    UpdateCameraTransform(changes);
    if (changes != 0)
        if (Transform* transform = GetTransform())
            transform->QueueChanges();
}

Rectf Canvas::GetPixelRect() const
{
    // Only a camera canvas has the camera's viewport, offset included. Overlay and world canvases
    // get the whole display, starting at 0, 0.
    if (GetRenderMode() == int32_t(CanvasRenderMode::CameraPlane))
    {
        // A nested canvas passes the question up, so the whole tree answers with its root's
        // rectangle.
        if (m_ParentCanvas != nullptr)
            return m_ParentCanvas->GetPixelRect();
        return GetWorldCamera()->GetPixelRect();
    }
    float width = 0.0f;
    float height = 0.0f;
    DisplaySize(m_TargetDisplay, width, height);
    return Rectf(0.0f, 0.0f, width, height);
}

// --- order -------------------------------------------------------------------------------------

bool CompareNestedCanvases(const Canvas* a, const Canvas* b)
{
    // Overlay canvases leave the sorting layer out and compare order and render order alone. For
    // the others the layer decides first: layer value 0 with order 50 still comes before layer
    // value 1 with order 0.
    if (a->GetRenderMode() != int32_t(CanvasRenderMode::Overlay) &&
        a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    // A render order of -1 means the canvas was not collected, and it goes last. Testing a before
    // b matters: two canvases at -1 give false both ways and count as equal, whereas the other
    // order would give true both ways and break the sort's ordering rule.
    if (a->GetRenderOrder() == -1.0f)
        return false;
    if (b->GetRenderOrder() == -1.0f)
        return true;
    return a->GetRenderOrder() < b->GetRenderOrder();
}

// Tells whether the existing records can be kept. The list's modification counter must still be
// the one noted after the last rebuild, since the same instructions say nothing about records
// changed in between. The sizes are compared first because the loop indexes both arrays.
bool Canvas::CollectedMatchesList() const
{
    if (m_CollectedModifications != rendererList.modifications || m_Collected.size() != m_PreviousCollected.size())
        return false;
    for (uint32_t i = 0; i < m_Collected.size(); ++i)
    {
        const CollectedInstruction& now = m_Collected[i];
        // The earlier entries are compared by pointer and not followed, since their renderer or
        // canvas may have been destroyed since.
        const CollectedInstruction& then = m_PreviousCollected[i];
        if (now.renderer != then.renderer || now.nested != then.nested || now.pop != then.pop)
            return false;
    }
    return true;
}

// Does nothing unless a rebuild was asked for. It walks the hierarchy into m_Collected, keeps or
// rebuilds the records, sorts the nested canvases and has the depths renumbered if either changed.
void Canvas::UpdateRenderOrder()
{
    if ((rendererList.flags & kCanvasRebuildRendererList) == 0)
        return;
    // The batch jobs read the records that are rewritten below, so they must have finished.
    SyncFence(batchData.batchFence);
    // -1 marks a nested canvas as not yet placed. CollectInstructions takes only canvases so
    // marked, and those it never reaches keep the mark and sort to the end.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_RenderOrder = -1.0f;
    m_Collected.clear();
    int32_t counter = 0;
    if (Transform* transform = GetTransform())
        CollectInstructions(*transform, counter);
    // Kept records and an unchanged order of the nested canvases keep the
    // tree's numbering too.
    bool renumber = false;
    if (CollectedMatchesList())
    {
        // The same instructions in the same places: the records stay, the
        // nested canvases' rectangles are taken again.
        for (uint32_t i = 0; i < m_Collected.size(); ++i)
            if (m_Collected[i].nested != nullptr)
            {
                FillNestedCanvasEntry(rendererList.records[i], *m_Collected[i].nested);
                // Set after the fill, which resets the whole record. Instructions and records run
                // in step, one record each, so i serves for both.
                rendererList.records[i].rendererIndex = int32_t(i);
            }
    }
    else
    {
        renumber = true;
        // Must precede the attaching: it releases the slots that point at the old records, and
        // AttachToCanvas then appends the new ones from an empty list.
        CanvasRenderer::ResetRendererList(batchData.batchFence, rendererList);
        for (const CollectedInstruction& collected : m_Collected)
        {
            if (collected.renderer != nullptr)
            {
                collected.renderer->AttachToCanvas(this, collected.pop);
                continue;
            }
            rendererList.records.push_back(CanvasRendererRecord());
            CanvasRendererRecord& entry = rendererList.records.back();
            FillNestedCanvasEntry(entry, *collected.nested);
            entry.rendererIndex = int32_t(rendererList.records.size()) - 1;
        }
        m_PreviousCollected.clear();
        for (const CollectedInstruction& collected : m_Collected)
            m_PreviousCollected.push_back(collected);
        // Read last, so that whatever the rebuild itself added to the counter does not look like a
        // later change.
        m_CollectedModifications = rendererList.modifications;
    }
    m_Collected.clear();
    // Stable, so that equal canvases keep their hierarchy order.
    if (!std::is_sorted(m_NestedCanvases.begin(), m_NestedCanvases.end(), CompareNestedCanvases))
    {
        // The list's order matters beyond this method: AssignAbsoluteDepths, EmitToCamera and
        // RenderOverlay take the next canvas from it each time they come to a nested canvas's
        // place.
        std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), CompareNestedCanvases);
        renumber = true;
    }
    Canvas* sortingRoot = GetSortingRoot();
    if (renumber)
    {
        // While the root defers, a request is only noted, and UpdateRenderOrders numbers the tree
        // once at the end. Otherwise each changed canvas of the tree would renumber all of it.
        if (sortingRoot->m_NumberingDeferred)
            sortingRoot->m_NumberingPending = true;
        else if (sortingRoot == this)
            AssignAbsoluteDepths(0);
        else
            AssignAbsoluteDepthsFromSortingRoot();
    }
    // The batches are marked dirty even when the records were kept, because the nested canvases'
    // rectangles may have changed. With the rebuild bit gone, another call returns at once.
    rendererList.flags = (rendererList.flags & ~kCanvasRebuildRendererList) | kCanvasBatchesDirty;
}

void Canvas::UpdateTreeRenderOrders()
{
    // The records are collected in the canvas's current space.
    RefreshCanvasSpace();
    // The canvas goes before its nested ones, since this call can reorder the list that the loop
    // walks.
    UpdateRenderOrder();
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateTreeRenderOrders();
}

void Canvas::UpdateRenderOrders()
{
    Canvas* sortingRoot = GetSortingRoot();
    // The previous state is kept and put back, so a call made while an outer one is deferring
    // leaves the numbering to that outer call.
    const bool deferring = sortingRoot->m_NumberingDeferred;
    sortingRoot->m_NumberingDeferred = true;
    UpdateTreeRenderOrders();
    sortingRoot->m_NumberingDeferred = deferring;
    if (!deferring && sortingRoot->m_NumberingPending)
    {
        sortingRoot->m_NumberingPending = false;
        sortingRoot->AssignAbsoluteDepths(0);
    }
}

// Walks depth first in drawing order: an element, its children, then its pop instruction. A parent
// P with a pop instruction and children A and B gives P, A, B, P (pop). The counter runs through
// the whole recursion but counts nested canvases only, so the first one found gets render order 0
// and the next 1.
void Canvas::CollectInstructions(Transform& node, int32_t& counter)
{
    GameObject* gameObject = node.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // One pass over the components: the renderer, and another canvas.
    static const RuntimeTypeRecord& rendererType = CanvasRenderer::GetTypeStatic();
    static const RuntimeTypeRecord& canvasType = Canvas::GetTypeStatic();
    CanvasRenderer* renderer = nullptr;
    Canvas* other = nullptr;
    const uint32_t count = gameObject->GetComponentCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        // The first renderer and the first other canvas on the object count. This canvas is
        // excluded, or the walk would stop at its own root node.
        if (renderer == nullptr && component->IsDerivedFrom(rendererType))
            renderer = static_cast<CanvasRenderer*>(component);
        else if (other == nullptr && component != this && component->IsDerivedFrom(canvasType))
            other = static_cast<Canvas*>(component);
    }
    const bool active = gameObject->IsActive();
    if (other != nullptr)
    {
        // Only a canvas of this one's nested list has its place here; the
        // renderers below are another canvas's.
        if (active && other->m_ParentCanvas == this && !other->m_OverrideSorting && other->m_RenderOrder == -1.0f)
        {
            m_Collected.push_back({nullptr, other, false});
            // Replaces the -1 mark, so the same canvas cannot be collected a second time in this
            // walk.
            other->m_RenderOrder = float(counter++);
        }
        return;
    }
    if (!active)
        return;
    if (renderer != nullptr)
        m_Collected.push_back({renderer, nullptr, false});
    for (uint32_t i = 0; i < node.GetChildrenCount(); ++i)
        CollectInstructions(*node.GetChild(i), counter);
    // Added after the whole subtree, so that the pop materials draw over the element's children.
    if (renderer != nullptr && renderer->GetHasPopInstruction() && gameObject->IsActive())
        m_Collected.push_back({renderer, nullptr, true});
}

void Canvas::FillNestedCanvasEntry(CanvasRendererRecord& entry, Canvas& nested) const
{
    entry = CanvasRendererRecord();
    entry.isNestedCanvas = 1;
    const Transform* transform = nested.GetTransform();
    // Needs an up-to-date world-to-canvas matrix, which is why the canvas space is refreshed
    // before the instructions are collected.
    MultiplyMatrices3x4(rendererList.worldToCanvas,
                        transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f(), entry.localToCanvas);
    RectTransform* rect = dynamic_cast<RectTransform*>(nested.GetTransform());
    const Rectf area = rect != nullptr ? rect->GetRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    MinMaxAABB box;
    // Two opposite corners are enough: a rectangle at x -50 with width 100 spans -50 to 50, flat
    // at z 0. Without a RectTransform the box shrinks to the nested canvas's origin.
    box.Encapsulate(Vector3f(area.x, area.y, 0.0f));
    box.Encapsulate(Vector3f(area.x + area.width, area.y + area.height, 0.0f));
    entry.localBounds = box;
    UpdateCanvasRecordBounds(entry);
}

// Numbers the renderers in drawing order across nested canvases and returns the next free depth.
// The position counts this canvas's records, the counter the whole tree. Take slots at records 0
// and 2 with a nested canvas of two renderers between them: the first slot gets 0, position 1 is
// below 2 so the nested canvas takes 1 and 2, the second slot gets 3, and 4 is returned.
int32_t Canvas::AssignAbsoluteDepths(int32_t counter)
{
    uint32_t nextNested = 0;
    int32_t positions = 0;
    auto numberNested = [&]()
    {
        Canvas* nested = m_NestedCanvases[nextNested++];
        // A canvas that overrides sorting takes no depths from this tree's count.
        if (nested != nullptr && !nested->m_OverrideSorting)
            counter = nested->AssignAbsoluteDepths(counter);
        ++positions;
    };
    for (CanvasRendererSlot* slot : rendererList.slots)
    {
        if (slot == nullptr)
        {
            // An emptied slot still stands for a record, so its position is counted but no depth
            // is used up.
            ++positions;
            continue;
        }
        while (positions < slot->recordIndex && nextNested < m_NestedCanvases.size())
            numberNested();
        slot->absoluteDepth = counter++;
        ++positions;
    }
    // Nested canvases that come after the last renderer have no slot behind them to trigger their
    // numbering.
    while (nextNested < m_NestedCanvases.size())
        numberNested();
    return counter;
}

// Starts over from the root because a change in one canvas shifts the depths of everything drawn
// after it in the tree.
void Canvas::AssignAbsoluteDepthsFromSortingRoot()
{
    GetSortingRoot()->AssignAbsoluteDepths(0);
}

// --- batches -----------------------------------------------------------------------------------

void Canvas::UpdateBatches(bool refit)
{
    // The jobs of the last rebuild must be done before the records and buffers they use are
    // touched.
    WaitForCanvasRebuild(batchData);
    // Lets each camera receive this canvas's batches again, as EmitToCamera skips the cameras
    // listed here.
    m_EmittedCameras.clear();
    if (refit)
        UpdateRootTransform(true);
    // The records are kept in the canvas's space.
    RefreshCanvasSpace();
    const float alpha = GetCombinedAlpha();
    // A sorting root orders its whole tree first and numbers it once.
    if (GetSortingRoot() == this)
        UpdateRenderOrders();
    // A sorting root has just done this and returns at once, its rebuild bit being cleared. It
    // must come before the sync below, because newly attached records are filled by that sync.
    UpdateRenderOrder();
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->UpdateDirtyRenderers(batchData.batchFence, this);
    if (rendererList.flags & kCanvasBatchesDirty)
    {
        // What was handed to the cameras is rebuilt.
        ReleaseGeometry();
        BatchSettings settings;
        // Empty rectangles are culled for screen canvases only, not for canvases in world mode.
        settings.cullEmptyRects = GetRenderMode() != int32_t(CanvasRenderMode::World) ? 1 : 0;
        settings.sortingGridNormalizedSize = GetNormalizedSortingGridSize();
        settings.minGridSize = GetSortingGridSize();
        settings.channels = uint32_t(m_AdditionalShaderChannelsFlag);
        // The totals are 64-bit but the jobs take 32: -1 becomes 0, and 5000000000 becomes
        // 4294967295 instead of wrapping to a small number.
        const auto clampCount = [](int64_t count) { return uint32_t(std::clamp<int64_t>(count, 0, UINT32_MAX)); };
        // An invisible canvas is still scheduled, with 0 records, so that its earlier batches are
        // replaced by an empty result.
        ScheduleBatchJobs(batchData, alpha > 0.0f ? int32_t(rendererList.records.size()) : 0,
                          rendererList.records.data(), alpha, clampCount(vertexCount), clampCount(indexCount),
                          settings);
        rendererList.flags &= ~kCanvasBatchesDirty;
        // The canvases above include this one's box in their cached bounds.
        MarkBoundsDirtyUpwards();
    }
    // An update may change the list (a script's mesh callback): by index.
    for (uint32_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->UpdateBatches(refit);
}

// Returns the box of this canvas and everything nested in it, in this canvas's space. It is cached
// until marked dirty; computing it waits for the batch jobs, which produce the canvas's own part.
MinMaxAABB Canvas::GetBounds()
{
    if (!m_BoundsDirty)
        return m_Bounds;
    WaitForCanvasRebuild(batchData);
    m_Bounds = batchData.bounds;
    for (Canvas* nested : m_NestedCanvases)
    {
        const MinMaxAABB box = nested->GetBounds();
        // An invalid box is left out before the transform, where infinity times 0 would turn into
        // NaN.
        if (box.IsValid())
            Enlarge(m_Bounds, TransformMinMaxAABB(box, CanvasToCanvas(*nested, *this)));
    }
    m_BoundsDirty = false;
    return m_Bounds;
}

// Each canvas of the tree answers with the same box, the sorting root's, expressed in its own
// space to match the matrix that EmitBatchGroup passes along. An invalid box is returned
// untransformed.
MinMaxAABB Canvas::GetSortingRootBounds()
{
    Canvas* root = GetSortingRoot();
    const MinMaxAABB box = root->GetBounds();
    if (root == this || !box.IsValid())
        return box;
    return TransformMinMaxAABB(box, CanvasToCanvas(*root, *this));
}

// Wraps the current pair of buffers in one shared object, which is reused while both buffers stay
// the same. Null as long as either buffer does not exist.
CanvasBatchGeometry* Canvas::CurrentGeometry()
{
    if (batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr)
        return nullptr;
    if (m_Geometry != nullptr && m_Geometry->vertexBuffer == batchData.vertexBuffer &&
        m_Geometry->indexBuffer == batchData.indexBuffer)
        return m_Geometry;
    // The renderers of the old buffers draw nothing more.
    m_Listeners.NotifyDataGone();
    // Released only after the notification above, since the registered renderers were handed this
    // geometry.
    ReleaseCanvasObjectReference(m_Geometry);
    m_Geometry = ORVEX_NEW(CanvasBatchGeometry, kMemRenderer);
    m_Geometry->memoryLabel = kMemRenderer;
    m_Geometry->vertexBuffer = batchData.vertexBuffer;
    m_Geometry->indexBuffer = batchData.indexBuffer;
    return m_Geometry;
}

// The null pointer makes CurrentGeometry build a new object even for the same buffers, and the
// emptied camera list lets cameras already served receive the rebuilt batches.
void Canvas::ReleaseGeometry()
{
    m_Listeners.NotifyDataGone();
    ReleaseCanvasObjectReference(m_Geometry);
    m_Geometry = nullptr;
    m_EmittedCameras.clear();
}

// --- cameras -----------------------------------------------------------------------------------

void Canvas::EmitToCamera(Camera* camera, uint16_t* sequence, bool force)
{
    // Forcing admits a camera that is not in the manager. A null camera passes too and is not
    // recorded below, so repeated calls with null emit each time.
    if (!force && camera != nullptr && !camera->IsAddedToManager())
        return;
    if (camera != nullptr)
    {
        const int32_t cameraID = camera->GetInstanceID();
        if (std::find(m_EmittedCameras.begin(), m_EmittedCameras.end(), cameraID) != m_EmittedCameras.end())
            return;
        m_EmittedCameras.push_back(cameraID);
    }
    WaitForCanvasRebuild(batchData);
    const GameObject* gameObject = GetGameObjectPtr();
    const int32_t layer = gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
    const Matrix4x4f matrix = GetCanvasToWorld();
    // With nothing of its own to draw, the canvas still passes the call on, as its nested canvases
    // may have batches.
    if (batchData.drawList.empty())
    {
        for (uint32_t i = 0; i < m_NestedCanvases.size(); ++i)
            m_NestedCanvases[i]->EmitToCamera(camera, sequence, force);
        return;
    }
    uint32_t nextNested = 0;
    for (uint32_t g = 0; g < batchData.drawList.size(); ++g)
    {
        const UIDrawListEntry& group = batchData.drawList[g];
        if (group.kind == kUIDrawListNestedCanvas && nextNested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nextNested++]->EmitToCamera(camera, sequence, force);
            continue;
        }
        // The sequence is shared by the whole tree through the pointer and keeps the drawing
        // order. Starting from 0, a batch, a nested canvas with one batch and another batch get 1,
        // 2 and 3.
        ++*sequence;
        EmitBatchGroup(group, matrix, layer, camera, *sequence);
    }
}

void Canvas::EmitBatchGroup(const UIDrawListEntry& group, const Matrix4x4f& matrix, int32_t layer, Camera* camera,
                            uint16_t sequence)
{
    const MinMaxAABB box = GetSortingRootBounds();
    // The infinite corners of an empty box would give NaN for a centre, so nothing is emitted.
    if (IsEmptyBox(box))
        return;
    CanvasBatchGeometry* geometry = CurrentGeometry();
    if (geometry == nullptr || group.drawCallCount == 0 || !DrawCallInRange(batchData, group))
        return;
    // The format and the draw mode are passed by address below, which is why they are members and
    // not locals. They hold for all groups, since these share one set of buffers.
    m_VertexFormat.stride = batchData.vertexStride;
    m_VertexFormat.declaration = batchData.vertexDeclaration;
    Material* material = PPtr<Material>::FromInstanceID(group.material).Resolve();
    CanvasBatchIntermediateRenderer* renderer =
        AddCanvasBatchIntermediateRenderer(&m_Listeners, geometry, &m_VertexFormat, &m_DrawMode, geometry, matrix,
                                           int16_t(sequence), box.ToAABB(), material, layer, 0, false, camera);
    if (renderer == nullptr)
        return;
    // Layer and order come from the sorting root, so the whole tree sorts as one block against
    // other renderers, and the sequence orders the batches inside it.
    const Canvas* sortingRoot = GetSortingRoot();
    const TagManager* tags = GetTagManager();
    const int32_t layerValue =
        tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(sortingRoot->GetOwnSortingLayerID())) : 0;
    // Adding 32768 moves the signed range to an unsigned one that compares in the same order: -1
    // becomes 32767, 0 becomes 32768.
    const uint32_t layerField = uint16_t(layerValue + 32768);
    const uint32_t orderField = uint16_t(int32_t(sortingRoot->GetOwnSortingOrder()) + 32768);
    RendererSceneRecord& record = renderer->GetRecord();
    // The layer sits in the high half and therefore decides before the order. Layer 0 with order 2
    // gives 0x80008002; with order -1 it gives 0x80007FFF, which sorts earlier.
    record.sortingKey = (layerField << 16) | orderField;
    record.sortingGroupWord = kDefaultSortingGroupWord;
    for (int32_t i = 0; i < group.drawCallCount; ++i)
        renderer->AddDrawEntry(DrawRecordOf(batchData.drawCalls[group.firstDrawCall + i]), nullptr);
}

// --- overlay -----------------------------------------------------------------------------------

Matrix4x4f Canvas::GetOverlayProjectionMatrix()
{
    // The display the canvas is drawn on is its root's.
    float width = 0.0f;
    float height = 0.0f;
    DisplaySize(GetTargetDisplay(), width, height);
    // One unit is one pixel with the origin in a corner, matching the fit that centres an overlay
    // root at half the display size. A size of 0 is replaced by 1, because the projection divides
    // by it.
    m_OverlayProjection.SetOrtho(0.0f, width > 0.0f ? width : 1.0f, 0.0f, height > 0.0f ? height : 1.0f,
                                 -kOverlayDepthRange, kOverlayDepthRange);
    // The canvas's own matrix is folded in because the batched vertices are in canvas space.
    m_OverlayProjection *= GetCanvasToWorld();
    return m_OverlayProjection;
}

// Draws the batches at once in draw list order, going into each nested canvas at its place in the
// list, so that later entries cover earlier ones.
void Canvas::RenderOverlay()
{
    WaitForCanvasRebuild(batchData);
    if (!IsGfxDevice())
        return;
    if (batchData.drawList.empty())
    {
        for (uint32_t i = 0; i < m_NestedCanvases.size(); ++i)
            m_NestedCanvases[i]->RenderOverlay();
        return;
    }
    GfxDevice& device = GetGfxDevice();
    uint32_t nextNested = 0;
    for (uint32_t g = 0; g < batchData.drawList.size(); ++g)
    {
        const UIDrawListEntry& group = batchData.drawList[g];
        if (group.kind == kUIDrawListNestedCanvas && nextNested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nextNested++]->RenderOverlay();
            continue;
        }
        // Set again for every group: a nested canvas drawn in between leaves its own projection on
        // the device.
        device.SetProjectionMatrix(GetOverlayProjectionMatrix());
        device.SetViewMatrix(Matrix4x4f());
        // View and world add nothing, since the projection already holds the canvas's matrix.
        device.SetWorldMatrix(Matrix4x4f());
        if (batchData.vertexBuffer != nullptr && batchData.indexBuffer != nullptr)
            DrawOverlayGroup(group, batchData.vertexBuffer, batchData.indexBuffer);
    }
}

// Draws every call of the group for one pass before going on to the next pass: two passes and
// three calls make six draws. A group without a material or with a range outside the draw calls is
// skipped.
void Canvas::DrawOverlayGroup(const UIDrawListEntry& group, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer)
{
    Material* material = PPtr<Material>::FromInstanceID(group.material).Resolve();
    ShadingContext* context = ShadingContext::GetGlobal();
    if (material == nullptr || context == nullptr || !DrawCallInRange(batchData, group))
        return;
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = vertexBuffer;
    stream.stride = batchData.vertexStride;
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const int32_t channels = material->SetPass(pass, *context, 0, 0);
        // -1 means that the pass is not to be drawn; any other value is the set of vertex channels
        // that DrawBuffers is given.
        if (channels == -1)
            continue;
        for (int32_t i = 0; i < group.drawCallCount; ++i)
        {
            const UIDrawCall& call = batchData.drawCalls[group.firstDrawCall + i];
            // Applied after SetPass, so that the call's own values come on top of the material's.
            if (call.sheet != nullptr)
                device.ApplyPropertySheet(*call.sheet);
            DrawBufferRange range;
            range.topology = m_DrawMode.topology;
            range.firstIndexByte = call.firstIndexByte;
            range.indexCount = call.indexCount;
            range.baseVertex = call.baseVertex;
            range.firstVertex = 0;
            range.vertexCount = call.vertexCount;
            device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, batchData.vertexDeclaration, uint32_t(channels));
        }
    }
}
