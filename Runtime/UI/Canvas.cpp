/*
 * Keeps the tree of UI canvases and the values they draw with. A registered canvas sits either in
 * the UI render manager's list or, when it has a parent and does not override sorting, in that
 * parent's m_NestedCanvases; hierarchy messages make it search for its parent again. Getters walk
 * m_ParentCanvas upwards to find the canvas whose value counts. Setters and load callbacks store a
 * value and mark rendererList.flags, which leaves the rebuilding for later. Destruction first
 * refuses new children, then empties the lists and frees the batches.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/UIRenderManager.h"

namespace
{
constexpr int32_t kCanvasVersion = 3;
// What version 2 and older data reads as: normal, tangent and uv1.
constexpr int32_t kOldDataShaderChannels = 25;
// Floor used by the setters. CheckConsistency has the higher floor below, so a scale of 0.0005 set
// by a caller is kept until the next consistency check raises it to 0.001.
constexpr float kMinimumScale = 0.0001f;
constexpr float kMinimumConsistentScaleFactor = 0.001f;
// Hide flags of the default UI materials (kept out of scenes and saving).
constexpr uint32_t kDefaultMaterialHideFlags = 0x3D;
constexpr int32_t kAwakeModeLoaded = 0x01;
constexpr int32_t kAwakeModeFieldsWritten = 0x10;

// The cast holds because PostInitializeClass registers this callback for the Canvas type; the
// message's integer is the mask of what changed.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Canvas*>(receiver)->OnTransformChanged(int32_t(data.data));
}

void HandleCanvasHierarchyChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

// The search begins at the game object itself, so a caller looking for a canvas strictly above
// must pass a parent's object, as UpdateParentCanvas does.
Canvas* CanvasOf(GameObject& gameObject)
{
    return static_cast<Canvas*>(FindComponentInSelfOrParents(gameObject, Canvas::GetTypeStatic()));
}

const TagManager* Tags()
{
    return GetTagManager();
}

int16_t SortingLayerValue(int32_t id)
{
    const TagManager* tags = Tags();
    return tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(id))) : 0;
}

// NaN is no size at all: it reads as 0.
float ClampUnit(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

Material* MakeDefaultMaterial(const char* shaderName, const char* materialName)
{
    // An unknown shader name falls back to the default shader, so the result can be a material
    // with a different shader than asked for. Null comes back only when the material itself could
    // not be made.
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
        shader = Shader::GetDefault();
    Material* material = Material::CreateMaterial(shader, kDefaultMaterialHideFlags);
    if (material != nullptr)
        material->SetName(materialName);
    return material;
}

// A process-wide material slot: the material made on first use, made again
// only when something destroyed it.
Material* DefaultMaterialSlot(int32_t& slot, const char* shaderName, const char* materialName)
{
    // The slot keeps an instance ID and not a pointer: once the material is destroyed the ID no
    // longer resolves and a new one is made, where a pointer would dangle.
    if (Material* material = PPtr<Material>::FromInstanceID(slot).Resolve())
        return material;
    Material* material = MakeDefaultMaterial(shaderName, materialName);
    // A failed creation leaves 0 in the slot, so the next call tries again.
    slot = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

CanvasScriptingCache* s_ScriptingCache = nullptr;

void FillCanvasScriptingCache()
{
    if (s_ScriptingCache != nullptr)
        s_ScriptingCache->sendWillRenderCanvases =
            Scripting::FindMethodOrLog("OrvexEngine.dll", "OrvexEngine", "Canvas", "SendWillRenderCanvases");
}

void ClearCanvasScriptingCache()
{
    // Reset in place and not freed, so references handed out by GetCanvasScriptingCache stay valid
    // and read default values until the next fill.
    if (s_ScriptingCache != nullptr)
        *s_ScriptingCache = CanvasScriptingCache();
}
} // namespace

const CanvasScriptingCache& GetCanvasScriptingCache()
{
    // The first call creates the cache, registers its fill and clear callbacks and fills it at
    // once, so the caller need not wait for the registered fill to run.
    if (s_ScriptingCache == nullptr)
    {
        s_ScriptingCache = ORVEX_NEW_ALIGNED(CanvasScriptingCache, kMemScriptManager, 16);
        Scripting::RegisterClassCache(&FillCanvasScriptingCache, &ClearCanvasScriptingCache);
        FillCanvasScriptingCache();
    }
    return *s_ScriptingCache;
}

ORVEX_IMPLEMENT_CLASS(Canvas, 223, .classNamespace = "UI", .initCallback = Canvas::InitializeClass,
                      .postInitCallback = Canvas::PostInitializeClass, .cleanupCallback = Canvas::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Canvas)

Canvas::Canvas(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NestedCanvases(kMemRenderer), m_BoundRenderers(kMemRenderer), m_Collected(kMemRenderer),
      m_PreviousCollected(kMemRenderer)
{
    rendererList.canvas = this;
    // The copies start equal to the fields, so the first AwakeAfterLoad with written fields reacts
    // only to values that differ from the defaults.
    m_PreviousPlaneDistance = m_PlaneDistance;
    m_PreviousPixelPerfect = m_PixelPerfect;
    m_PreviousOverrideSorting = m_OverrideSorting;
    m_PreviousSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
}

Canvas::~Canvas()
{
    // Repeats the releases of CleanupBeforeDestroy; after that call the renderer list is already
    // empty and the loop does not run. Renderers go first, because letting go of the canvas edits
    // its m_BoundRenderers.
    ReleaseRenderers();
    ReleaseGeometry();
    CanvasRenderer::ClearRendererList(batchData.batchFence, rendererList);
    DestroyCanvasBatchData(batchData);
}

// --- class ------------------------------------------------------------------------------------

void Canvas::InitializeClass()
{
    // The UI render manager is the UI wiring's (UIWiring.h), not the class's.
    GetDirect3D9BeforeResetCallbacks().Register(&Canvas::DropAllBatches);
}

void Canvas::PostInitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = Canvas::GetTypeStatic();
    // A negative index means the message has no registered number, so there is nothing to attach
    // the callback to; SendToHierarchy makes the same test before sending.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnTransformChanged, HandleTransformChanged, &MessageParameterTypes::Int);
    if (kOnCanvasHierarchyChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnCanvasHierarchyChanged, HandleCanvasHierarchyChanged, nullptr);
}

void Canvas::CleanupClass()
{
    GetDirect3D9BeforeResetCallbacks().Unregister(&Canvas::DropAllBatches);
}

void Canvas::DropAllBatches()
{
    // Covers every canvas object found by type, not only those listed in the render manager, so
    // inactive canvases give up their geometry as well.
    dynamic_array<Object*> canvases(kMemTempAlloc);
    Object::FindObjectsOfType(Canvas::GetTypeStatic(), canvases);
    for (Object* canvas : canvases)
        static_cast<Canvas*>(canvas)->DropBatches();
}

// --- stored form -------------------------------------------------------------------------------

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    // The order of these transfers, with Align among them, is the order of the stored fields and
    // has to stay fixed for data already written.
    Super::Transfer(transfer);
    transfer.SetVersion(kCanvasVersion);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    // Done after the field's own transfer, so this value wins over whatever that transfer left for
    // old data.
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(2))
            m_AdditionalShaderChannelsFlag = kOldDataShaderChannels;
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaHideInEditor);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaHideInEditor);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
    {
        // Game data: a mode the canvas does not know is the author's own
        // placement (world).
        if (m_RenderMode < int32_t(CanvasRenderMode::Overlay) || m_RenderMode > int32_t(CanvasRenderMode::World))
        {
            ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                         "Canvas '%s' in '%s' has the unknown render mode %d; it is drawn in world space",
                         GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "",
                         transfer.GetCachedReader().GetPathName(), int(m_RenderMode));
            // Corrected once here because GetRenderMode hands the stored mode on without a range
            // check.
            m_RenderMode = int32_t(CanvasRenderMode::World);
        }
    }
}

// --- lifecycle ---------------------------------------------------------------------------------

void Canvas::RegisterActive()
{
    // The canvas goes in as a root before it looks for a parent. If UpdateParentCanvas then finds
    // none, it sees no change and returns early, so a canvas not listed here would be in no list
    // at all. If it finds one, LeavePlace takes the canvas out again.
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->AddRootCanvas(this);
    // This canvas and every canvas below find their parents.
    SendToHierarchy(kOnCanvasHierarchyChanged);
    // UpdateParentCanvas refreshes the matrix only when the parent changes, so a canvas that stays
    // a root needs this call.
    RefreshCanvasSpace();
    rendererList.flags |= kCanvasAllDirty;
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->rendererList.flags |= kCanvasAllDirty;
}

void Canvas::UnregisterActive()
{
    // Must come before m_ParentCanvas is cleared, since LeavePlace uses it to choose between the
    // parent's list and the manager's.
    LeavePlace();
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->MarkBoundsDirtyUpwards();
    // The canvases below find their parents again (never this one while it
    // is being destroyed), the renderers let go of it.
    SendToHierarchy(kOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    ReleaseGeometry();
    CanvasRenderer::ClearRendererList(batchData.batchFence, rendererList);
}

void Canvas::Deactivate(int32_t deactivationMode)
{
    // Set before the base class runs, so that from here on CanParent turns away any canvas below
    // that looks for a parent.
    if (deactivationMode == kDeactivateForDestruction || deactivationMode == kDeactivateHierarchyForDestruction)
        m_BeingDestroyed = true;
    Super::Deactivate(deactivationMode);
}

void Canvas::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    rendererList.flags |= kCanvasAllDirty;
    if (IsAddedToManager() && (awakeMode & (kAwakeModeLoaded | kAwakeModeAddComponent)) != 0)
    {
        UpdateRootTransform(true);
        SendDimensionsChanged();
    }
    // Loading writes m_SortingLayerID without SetSortingLayerID, so the cached value has to be
    // looked up here.
    if ((awakeMode & (kAwakeModeLoaded | kAwakeModeAddComponent | kAwakeModeActivate)) != 0)
        RefreshCachedSortingLayerValue();
    // The rest handles fields written directly, past the setters. Each is compared with its
    // m_Previous copy, and only a real difference causes the setter's side effects.
    if ((awakeMode & kAwakeModeFieldsWritten) == 0)
        return;
    if (m_PlaneDistance != m_PreviousPlaneDistance)
    {
        m_PreviousPlaneDistance = m_PlaneDistance;
        if (m_ParentCanvas == nullptr)
        {
            SortManagerCanvases();
            rendererList.flags |= kCanvasAllDirty;
        }
    }
    if (m_PixelPerfect != m_PreviousPixelPerfect)
    {
        m_PreviousPixelPerfect = m_PixelPerfect;
        SendDimensionsChanged();
    }
    if (m_OverrideSorting != m_PreviousOverrideSorting)
        OverrideSortingChanged();
    // Clamped before the comparison: a written 1.7 becomes 1, and if the copy already holds 1
    // nothing is marked dirty.
    const float size = ClampUnit(m_SortingBucketNormalizedSize);
    m_SortingBucketNormalizedSize = size;
    if (size != m_PreviousSortingBucketNormalizedSize)
    {
        m_PreviousSortingBucketNormalizedSize = size;
        rendererList.flags |= kCanvasAllDirty;
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // Written so that NaN is raised too.
    if (!(m_ScaleFactor >= kMinimumConsistentScaleFactor))
        m_ScaleFactor = kMinimumConsistentScaleFactor;
    // Puts the canvas in the list that matches m_OverrideSorting, in case the flag changed without
    // OverrideSortingChanged. For example, a canvas still listed under its parent with the flag
    // set moves to the manager's list; one whose place already agrees is left alone.
    if (m_ParentCanvas != nullptr)
    {
        const bool listed =
            std::find(m_ParentCanvas->m_NestedCanvases.begin(), m_ParentCanvas->m_NestedCanvases.end(), this) !=
            m_ParentCanvas->m_NestedCanvases.end();
        UIRenderManager* manager = GetUIRenderManager();
        if (listed && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNestedCanvas(this);
            if (manager != nullptr)
                manager->AddRootCanvas(this);
        }
        else if (!listed && !m_OverrideSorting)
        {
            if (manager != nullptr)
                manager->RemoveRootCanvas(this);
            m_ParentCanvas->AddNestedCanvas(this);
        }
    }
    if (GetRenderMode() == int32_t(CanvasRenderMode::Overlay))
        SortManagerCanvases();
    GameObject* gameObject = GetGameObjectPtr();
    // A canvas needs a RectTransform for its size, so one is added when the object has another
    // kind of transform or none. The object's components are checked again only if the addition
    // succeeded.
    if (gameObject != nullptr && !IsRectTransform(static_cast<Transform*>(gameObject->QueryTransform())))
    {
        if (AddComponentByType(*gameObject, RectTransform::GetTypeStatic(), nullptr, nullptr) != nullptr)
            gameObject->CheckComponentsConsistency(false, true);
    }
    rendererList.flags |= kCanvasAllDirty;
}

void Canvas::CleanupBeforeDestroy()
{
    // Set before anything is released, so that no canvas or search started by the steps below can
    // pick this one as a parent.
    m_BeingDestroyed = true;
    // Whatever registration left behind: no list, parent, child or renderer
    // keeps this canvas.
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->RemoveRootCanvas(this);
    // Does nothing when this canvas is not in the list, as with one that overrides sorting or was
    // already unregistered.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->RemoveNestedCanvas(this);
    m_ParentCanvas = nullptr;
    // The children are copied out and the list cleared before any child is changed, so none is in
    // two lists at once when it becomes a root.
    dynamic_array<Canvas*> orphans(kMemTempAlloc);
    for (Canvas* nested : m_NestedCanvases)
        orphans.push_back(nested);
    m_NestedCanvases.clear();
    for (Canvas* nested : orphans)
    {
        nested->m_ParentCanvas = nullptr;
        // Only children still registered become roots here; the others are added by RegisterActive
        // when they are next activated.
        if (UIRenderManager* manager = GetUIRenderManager(); manager != nullptr && nested->IsAddedToManager())
            manager->AddRootCanvas(nested);
    }
    ReleaseRenderers();
    ReleaseGeometry();
    // Takes the batch fence out of batchData, so it has to run before that data is destroyed.
    CanvasRenderer::ResetRendererList(batchData.batchFence, rendererList);
    DestroyCanvasBatchData(batchData);
    Super::CleanupBeforeDestroy();
}

// Frees the geometry and batches but keeps the canvas usable: the draw list, call count and bounds
// are emptied so that nothing refers to the freed data, and the dirty marks ask for everything to
// be built again.
void Canvas::DropBatches()
{
    ReleaseGeometry();
    DestroyCanvasBatchData(batchData);
    batchData.drawList.clear();
    batchData.drawCallCount = 0;
    batchData.bounds.Init();
    rendererList.flags |= kCanvasAllDirty;
    m_BoundsDirty = true;
}

// --- lookups -----------------------------------------------------------------------------------

Canvas* Canvas::FindInParents(const Transform* transform)
{
    // A canvas on the transform's own game object counts as found. A null transform, or one
    // without a game object, gives null.
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? CanvasOf(*gameObject) : nullptr;
}

Transform* Canvas::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

bool Canvas::IsActive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// --- effective values --------------------------------------------------------------------------

Canvas* Canvas::GetRootCanvas()
{
    // Follows m_ParentCanvas to the top. A nested canvas that overrides sorting keeps its parent,
    // so it is not its own root here although the render manager lists it among its root canvases.
    // The walk relies on the parent links never forming a loop.
    Canvas* root = this;
    while (root->m_ParentCanvas != nullptr)
        root = root->m_ParentCanvas;
    return root;
}

const Canvas* Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

float Canvas::GetScaleFactor() const
{
    // A nested canvas's own factor is ignored: with 3 on the nested canvas and 2 on its root, the
    // result is 2.
    return GetRootCanvas()->m_ScaleFactor;
}

float Canvas::GetReferencePixelsPerUnit() const
{
    return GetRootCanvas()->m_ReferencePixelsPerUnit;
}

Camera* Canvas::GetWorldCamera() const
{
    return GetRootCanvas()->m_Camera.Resolve();
}

bool Canvas::GetPixelSnapSpace(const Transform& element, PixelSnapSpace& space) const
{
    // Snapping makes sense only where canvas units map to screen pixels, so world-space canvases
    // are refused. Pixel-perfect may be overridden by a nested canvas, but the matrix, origin and
    // scale below come from the root.
    if (GetRenderMode() == int32_t(CanvasRenderMode::World) || !GetPixelPerfect())
        return false;
    const Canvas* root = GetRootCanvas();
    const Transform* rootTransform = root->GetTransform();
    if (rootTransform == nullptr)
        return false;
    RectTransform* rootRect = dynamic_cast<RectTransform*>(const_cast<Transform*>(rootTransform));
    const Vector2f origin = rootRect != nullptr ? Vector2f(rootRect->GetRect().x, rootRect->GetRect().y) : Vector2f();
    return MakePixelSnapSpace(rootTransform->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), origin,
                              root->m_ScaleFactor, space);
}

// Returns the mode in effect, which can differ from the stored one: a camera-plane root whose
// camera is unset or destroyed acts as an overlay, and returns to camera-plane as soon as the
// camera resolves.
int32_t Canvas::GetRenderMode() const
{
    const Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == int32_t(CanvasRenderMode::CameraPlane) && root->m_Camera.Resolve() == nullptr)
        return int32_t(CanvasRenderMode::Overlay);
    return root->m_RenderMode;
}

bool Canvas::GetPixelPerfect() const
{
    // Stops at the nearest canvas that overrides, or at the top. With A above B above C, where A
    // is pixel-perfect and B overrides with false, C reads false unless it overrides the setting
    // itself.
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

Canvas* Canvas::GetSortingRoot()
{
    // Starts with this canvas, so one that overrides sorting is its own sorting root and also
    // supplies the layer and order for the nested canvases below it that do not override.
    Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetSortingRoot() const
{
    return const_cast<Canvas*>(this)->GetSortingRoot();
}

int32_t Canvas::GetSortingLayerID() const
{
    return GetSortingRoot()->m_SortingLayerID;
}

int16_t Canvas::GetSortingOrder() const
{
    return GetSortingRoot()->m_SortingOrder;
}

CoreString Canvas::GetSortingLayerName() const
{
    const TagManager* tags = Tags();
    if (tags == nullptr)
        return CoreString(m_SortingLayerID == 0 ? "Default" : "<unknown layer>");
    return tags->GetSortingLayerNameFromUniqueID(uint32_t(m_SortingLayerID));
}

int32_t Canvas::GetTargetDisplay() const
{
    return GetRootCanvas()->m_TargetDisplay;
}

float Canvas::GetNormalizedSortingGridSize() const
{
    // A stored 0 stands for the default of a tenth, so a grid size of 0 never reaches the callers.
    const float size = GetRootCanvas()->m_SortingBucketNormalizedSize;
    return size == 0.0f ? 0.1f : size;
}

int32_t Canvas::GetSortingGridSize() const
{
    const RectTransform* rect = dynamic_cast<const RectTransform*>(GetTransform());
    if (rect == nullptr)
        return int32_t(kCanvasDefaultGridSize);
    // The fraction comes from the root but the size from this canvas: 0.1 of an 800 by 600 canvas
    // uses the longer side and gives 80.
    const Vector2f& size = rect->GetSizeDelta();
    const float cells = GetNormalizedSortingGridSize() * std::max(size.x, size.y);
    // Written so that NaN gives 1.
    if (!(cells >= 1.0f))
        return 1;
    // 2147483520 is the largest float below 2^31. Anything smaller fits in int32_t; converting a
    // larger value would be undefined, so it gives INT32_MAX.
    return cells < 2147483520.0f ? int32_t(cells) : INT32_MAX;
}

float Canvas::GetCombinedAlpha() const
{
    // The group walk ends at the parent canvas's transform, because the groups from there upwards
    // are already counted in the inherited alpha. Without the stop they would count twice.
    const Transform* stop = m_ParentCanvas != nullptr ? m_ParentCanvas->GetTransform() : nullptr;
    const float inherited = m_ParentCanvas != nullptr ? m_ParentCanvas->GetCombinedAlpha() : 1.0f;
    return CanvasGroup::ComputeGroupAlpha(GetTransform(), stop, inherited);
}

Matrix4x4f Canvas::GetRootWorldToLocalMatrix() const
{
    const Transform* transform = GetRootCanvas()->GetTransform();
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f();
}

Matrix4x4f Canvas::GetRootLocalToWorldMatrix() const
{
    const Transform* transform = GetRootCanvas()->GetTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
}

Matrix4x4f Canvas::GetCanvasToWorld() const
{
    const Transform* transform = GetTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
}

void Canvas::RefreshCanvasSpace()
{
    // Uses this canvas's own transform, not the root's. The matrix is a copy, so it must be
    // refreshed whenever the transform or the canvas's place in the hierarchy changes.
    const Transform* transform = GetTransform();
    rendererList.worldToCanvas = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f();
}

void Canvas::RefreshCachedSortingLayerValue()
{
    // The cache holds the layer's sorting value and not its ID, so it goes stale if the ID changes
    // without this call.
    m_CachedSortingLayerValue = SortingLayerValue(m_SortingLayerID);
}

// --- setters -----------------------------------------------------------------------------------
//
// | setter                  | applies to     | effect                                                     |
// | RenderMode              | root           | a different mode (0..2) is stored, then refitted             |
// | Camera                  | root (parent)  | a different camera is stored; a camera-plane root refits     |
// | ScaleFactor             | root           | raised to 0.0001, NaN and the same value ignored, refits     |
// | ReferencePixelsPerUnit  | root           | raised to 0.0001, stored when different                      |
// | PixelPerfect            | canvas         | stored (with its copy) when different                        |
// | OverridePixelPerfect    | canvas         | stored                                                       |
// | PlaneDistance           | canvas         | stored (with its copy) when different; a root re-sorts       |
// | OverrideSorting         | nested only    | stored when different, the canvas moves                      |
// | SortingOrder            | sorting roots  | stored; an overlay canvas re-sorts                           |
// | SortingLayerID          | sorting roots  | not for overlay; an invalid id is 0; stored when different   |
// | TargetDisplay           | overlay roots  | stored when different                                        |
// | NormalizedSortingGrid.. | roots          | clamped to [0, 1], stored (with its copy) when different     |
// | AdditionalShaderChan..  | canvas         | stored when different                                        |

void Canvas::SetRenderMode(int32_t mode)
{
    Canvas* root = GetRootCanvas();
    // A mode from a script the canvas does not know changes nothing.
    if (mode < int32_t(CanvasRenderMode::Overlay) || mode > int32_t(CanvasRenderMode::World) ||
        mode == root->m_RenderMode)
        return;
    root->m_RenderMode = mode;
    root->UpdateRootTransform(true);
}

void Canvas::SetCamera(int32_t cameraInstanceID)
{
    // Passed up one parent at a time until the topmost canvas stores it; a nested canvas's own
    // m_Camera stays as it was.
    if (m_ParentCanvas != nullptr)
    {
        m_ParentCanvas->SetCamera(cameraInstanceID);
        return;
    }
    if (cameraInstanceID == m_Camera.GetInstanceID())
        return;
    m_Camera = PPtr<Camera>::FromInstanceID(cameraInstanceID);
    // Tests the stored mode on purpose: with the camera just set to none, GetRenderMode would
    // already say overlay and the refit would be missed.
    if (m_RenderMode == int32_t(CanvasRenderMode::CameraPlane))
    {
        UpdateRootTransform(true);
        SendDimensionsChanged();
    }
}

void Canvas::SetScaleFactor(float value)
{
    Canvas* root = GetRootCanvas();
    // NaN fails this comparison and is caught by the isnan test below, while -3 becomes 0.0001. An
    // unchanged value returns before any refit or message.
    if (value < kMinimumScale)
        value = kMinimumScale;
    if (std::isnan(value) || value == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = value;
    root->UpdateRootTransform(true);
    root->SendDimensionsChanged();
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    if (value < kMinimumScale)
        value = kMinimumScale;
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    root->SendDimensionsChanged();
}

void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    // The copy is written along with the field, or the next AwakeAfterLoad with written fields
    // would take it for a new change and send the message again.
    m_PixelPerfect = m_PreviousPixelPerfect = value;
    SendDimensionsChanged();
}

void Canvas::SetOverridePixelPerfect(bool value)
{
    m_OverridePixelPerfect = value;
}

void Canvas::SetPlaneDistance(float value)
{
    if (value == m_PlaneDistance)
        return;
    m_PlaneDistance = m_PreviousPlaneDistance = value;
    // Only a topmost canvas is sorted by its distance; a nested one just stores the value.
    if (m_ParentCanvas == nullptr)
    {
        SortManagerCanvases();
        rendererList.flags |= kCanvasAllDirty;
    }
}

void Canvas::SetOverrideSorting(bool value)
{
    // A canvas without a parent is always in the manager's list, so the flag has nothing to switch
    // there and is not stored.
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    OverrideSortingChanged();
}

void Canvas::SetSortingOrder(int16_t order)
{
    // Such a canvas takes its order from its sorting root, so a value stored here would have no
    // effect.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = order;
    if (GetRenderMode() == int32_t(CanvasRenderMode::Overlay))
        SortManagerCanvases();
}

void Canvas::SetSortingLayerID(int32_t id)
{
    if (GetRenderMode() == int32_t(CanvasRenderMode::Overlay) || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    const TagManager* tags = Tags();
    // Without a tag manager only layer 0 is known. An invalid ID is replaced by 0 before the
    // comparison, so it changes nothing on a canvas already on layer 0.
    const bool valid = tags != nullptr ? tags->IsSortingLayerUniqueIDValid(uint32_t(id)) : id == 0;
    if (!valid)
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RefreshCachedSortingLayerValue();
}

void Canvas::SetSortingLayerName(const CoreString& name)
{
    const TagManager* tags = Tags();
    // Goes through the ID setter, so the same conditions apply as for setting by ID.
    SetSortingLayerID(tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromName(name)) : 0);
}

void Canvas::SetTargetDisplay(int32_t display)
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != int32_t(CanvasRenderMode::Overlay))
        return;
    // Narrowed first, so that the comparison is between values as they are stored.
    const int8_t stored = int8_t(display);
    if (stored == m_TargetDisplay)
        return;
    m_TargetDisplay = stored;
}

void Canvas::SetNormalizedSortingGridSize(float value)
{
    if (m_ParentCanvas != nullptr)
        return;
    // 1.5 is stored as 1 and NaN as 0; GetNormalizedSortingGridSize then reads the 0 as 0.1.
    value = ClampUnit(value);
    if (value == m_SortingBucketNormalizedSize)
        return;
    m_SortingBucketNormalizedSize = m_PreviousSortingBucketNormalizedSize = value;
    rendererList.flags |= kCanvasAllDirty;
}

void Canvas::SetAdditionalShaderChannels(int32_t bits)
{
    if (bits == m_AdditionalShaderChannelsFlag)
        return;
    m_AdditionalShaderChannelsFlag = bits;
    rendererList.flags |= kCanvasAllDirty;
}

void Canvas::SortManagerCanvases()
{
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->SortRootCanvases();
}

// --- hierarchy ---------------------------------------------------------------------------------

bool Canvas::CanParent() const
{
    // Either test is enough: one admits a canvas whose object is active but which is not
    // registered yet, the other one still registered though its object no longer counts as active.
    // A canvas being destroyed is refused in both cases.
    return !m_BeingDestroyed && (IsActive() || IsAddedToManager());
}

void Canvas::UpdateParentCanvas()
{
    Canvas* found = nullptr;
    const Transform* transform = GetTransform();
    // CanvasOf also looks at the object it is given, so the walk begins at the parent transform.
    // When a candidate cannot be a parent, the search goes on above that candidate's transform;
    // continuing from the same place would find it again forever.
    for (const Transform* from = transform != nullptr ? transform->GetParent() : nullptr; from != nullptr;)
    {
        GameObject* gameObject = from->GetGameObjectPtr();
        Canvas* candidate = gameObject != nullptr ? CanvasOf(*gameObject) : nullptr;
        if (candidate == nullptr)
            break;
        if (candidate->CanParent())
        {
            found = candidate;
            break;
        }
        const Transform* candidateTransform = candidate->GetTransform();
        from = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
    }
    // With the parent unchanged no list is touched, so repeated hierarchy messages cost only the
    // search.
    if (found == m_ParentCanvas)
        return;
    // The old chain has to be marked while m_ParentCanvas still points to it. The new parent's
    // chain follows, since both lose or gain this canvas's area.
    if (m_ParentCanvas != nullptr)
        MarkBoundsDirtyUpwards();
    if (found != nullptr)
        found->MarkBoundsDirtyUpwards();
    // LeavePlace chooses the list by the old parent and JoinPlace by the new one, so the
    // assignment must stay between them.
    LeavePlace();
    m_ParentCanvas = found;
    JoinPlace();
    RefreshCanvasSpace();
    rendererList.flags |= kCanvasAllDirty;
}

// Finds the list from m_ParentCanvas and m_OverrideSorting, so both must still have the values
// they had when the canvas joined. A caller that has already changed one of them must remove the
// canvas by hand, as OverrideSortingChanged does.
void Canvas::LeavePlace()
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        m_ParentCanvas->RemoveNestedCanvas(this);
    else if (UIRenderManager* manager = GetUIRenderManager())
        manager->RemoveRootCanvas(this);
}

void Canvas::JoinPlace()
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        m_ParentCanvas->AddNestedCanvas(this);
    else if (UIRenderManager* manager = GetUIRenderManager())
        manager->AddRootCanvas(this);
}

void Canvas::AddNestedCanvas(Canvas* canvas)
{
    // A canvas already in the list is ignored, so joining twice leaves a single entry for
    // RemoveNestedCanvas to erase.
    if (canvas == nullptr ||
        std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), canvas) != m_NestedCanvases.end())
        return;
    m_NestedCanvases.push_back(canvas);
    rendererList.flags |= kCanvasRebuildRendererList;
}

void Canvas::RemoveNestedCanvas(Canvas* canvas)
{
    auto found = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), canvas);
    if (found == m_NestedCanvases.end())
        return;
    m_NestedCanvases.erase(found);
    rendererList.flags |= kCanvasRebuildRendererList;
    // Reached only when the canvas was really in the list; the manager then drops it from its
    // dirty set too.
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->RemoveCanvasDirtySet(canvas);
}

void Canvas::OverrideSortingChanged()
{
    // Updated even without a parent, so that AwakeAfterLoad does not see the same difference
    // again.
    m_PreviousOverrideSorting = m_OverrideSorting;
    if (m_ParentCanvas == nullptr)
        return;
    UIRenderManager* manager = GetUIRenderManager();
    // The flag has already changed, so LeavePlace would look in the wrong list; the old and new
    // places are named outright instead.
    if (m_OverrideSorting)
    {
        m_ParentCanvas->RemoveNestedCanvas(this);
        if (manager != nullptr)
            manager->AddRootCanvas(this);
    }
    else
    {
        if (manager != nullptr)
            manager->RemoveRootCanvas(this);
        m_ParentCanvas->AddNestedCanvas(this);
    }
    SendToHierarchy(kOnCanvasHierarchyChanged);
    RefreshCanvasSpace();
    rendererList.flags |= kCanvasAllDirty;
}

void Canvas::MarkBoundsDirtyUpwards()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

void Canvas::MarkNestedOrderDirty()
{
    // Marks everything below but not this canvas itself. Canvases that override sorting are not in
    // m_NestedCanvases, so neither they nor those under them are reached.
    for (Canvas* nested : m_NestedCanvases)
    {
        nested->rendererList.flags |= kCanvasRebuildRendererList;
        nested->MarkNestedOrderDirty();
    }
}

// --- messages ----------------------------------------------------------------------------------

void Canvas::SendToHierarchy(const ScriptMessageId& message)
{
    if (message.GetMessageIndex() < 0)
        return;
    if (Transform* transform = GetTransform())
    {
        MessageData data;
        transform->SendMessageToHierarchy(message, data);
    }
}

void Canvas::SendDimensionsChanged()
{
    SendToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::OnCanvasHierarchyChanged()
{
    // The rebuild is requested even when this canvas is not registered, but only a registered one
    // searches for a parent, so an inactive canvas does not enter a list.
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->MarkAllCanvasesForRebuild();
    if (IsAddedToManager())
        UpdateParentCanvas();
}

namespace
{
// Tells the canvas renderers of `transform`'s subtree that their canvas
// moved, skipping every game object that carries another canvas, with its
// subtree.
void NotifyCanvasRenderersTransformChanged(Transform& transform, const Canvas& canvas)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        // The canvas's own object must pass this test, hence the comparison with it. An object
        // with another canvas ends the descent, because the renderers below belong to that canvas.
        const Component* other = gameObject->QueryComponentByType(Canvas::GetTypeStatic());
        if (other != nullptr && other != &canvas)
            return;
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(CanvasRenderer::GetTypeStatic()))
                static_cast<CanvasRenderer*>(component)->TransformChanged();
        }
    }
    for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
        NotifyCanvasRenderersTransformChanged(*transform.GetChild(i), canvas);
}
} // namespace

void Canvas::OnTransformChanged(int32_t mask)
{
    // An unregistered canvas can ignore the change, since RegisterActive finds the parent and
    // refreshes the matrix later.
    if (!IsAddedToManager())
        return;
    // The parent is settled first, so that a change of child order in the same mask marks the new
    // parent and not the old one.
    if (mask & kTransformChangedParent)
        UpdateParentCanvas();
    if ((mask & kTransformChangedChildOrder) && m_ParentCanvas != nullptr)
        m_ParentCanvas->rendererList.flags |= kCanvasRebuildRendererList;
    if (Transform* transform = GetTransform())
        NotifyCanvasRenderersTransformChanged(*transform, *this);
    // Needed even after UpdateParentCanvas, which leaves the matrix alone when the parent stays
    // the same.
    RefreshCanvasSpace();
    rendererList.flags |= kCanvasAllDirty;
}

// Ends only because each renderer unbinds itself in its callback; one that bound itself here again
// would keep the loop running. Working from the back lets UnbindRenderer drop the last entry
// without moving another.
void Canvas::ReleaseRenderers()
{
    // Each one leaves the list as it lets go.
    while (!m_BoundRenderers.empty())
        m_BoundRenderers.back()->OnCanvasHierarchyChanged();
}

void Canvas::BindRenderer(CanvasRenderer& renderer)
{
    // The index is the position the renderer is about to take: with three bound it gets 3. A
    // renderer must be unbound before it is bound again, or its earlier entry could no longer be
    // found.
    renderer.m_BoundIndex = int32_t(m_BoundRenderers.size());
    m_BoundRenderers.push_back(&renderer);
}

void Canvas::UnbindRenderer(CanvasRenderer& renderer)
{
    // An unbound renderer's -1 turns into 4294967295 and fails the range test. The pointer test
    // catches a renderer whose index belongs to another canvas's list.
    const uint32_t index = uint32_t(renderer.m_BoundIndex);
    if (index >= m_BoundRenderers.size() || m_BoundRenderers[index] != &renderer)
        return;
    // The last entry fills the gap, so removal takes constant time but does not keep the order:
    // taking B out of A, B, C, D leaves A, D, C with D's index now 1.
    CanvasRenderer* last = m_BoundRenderers.back();
    m_BoundRenderers[index] = last;
    last->m_BoundIndex = int32_t(index);
    m_BoundRenderers.pop_back();
    // Must come last: when the renderer is itself the last entry, the line that updates `last` has
    // just written its old index back.
    renderer.m_BoundIndex = -1;
}

// --- default materials -------------------------------------------------------------------------

Material* Canvas::GetDefaultCanvasMaterial()
{
    // The slot is local to this function, so this material and the ETC1 one are made, destroyed
    // and made again independently.
    static int32_t s_Material = 0;
    return DefaultMaterialSlot(s_Material, "UI/Default", "Default UI Material");
}

Material* Canvas::GetETC1SupportedCanvasMaterial()
{
    static int32_t s_Material = 0;
    // If this shader is not found, the default shader is used under the same material name, so the
    // name does not prove which shader the material has.
    return DefaultMaterialSlot(s_Material, "UI/DefaultETC1", "ETC1 Supported UI Material");
}
