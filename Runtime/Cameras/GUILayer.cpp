/*
 * Draws the GUI elements listed by the GUIManager and finds the front one under a screen position.
 * Rendering and hit testing both walk the manager's list of instance ids, resolve each id to an
 * element, skip ids that give null and filter by game object layer. The manager lives between the
 * class set-up and clean-up, so both paths return early when it is null. Only rendering applies
 * queued list changes; a hit test reads the list as it stands.
 */
#include "Runtime/Cameras/GUILayer.h"

#include <algorithm>
#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GUIElement.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"

namespace
{
// Layer 2 is drawn but never answers hit tests.
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

struct ListedElement
{
    GUIElement* element;
    float z;
};

// An element without a game object or transform counts as z 0, so it still takes a place in the
// order.
float LocalZ(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

// The range test comes before the shift because shifting a 32-bit value by 32 or more is
// undefined. An element without a game object is on no layer.
bool OnLayers(const GUIElement& element, uint32_t mask)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->GetLayer() < 32 && (mask & (1u << gameObject->GetLayer())) != 0;
}

GUIElement* Resolve(int32_t instanceID)
{
    return PPtr<GUIElement>::FromInstanceID(instanceID).Resolve();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(GUILayer, 92, .initCallback = GUILayer::InitializeClass,
                      .cleanupCallback = GUILayer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void GUILayer::InitializeClass()
{
    CreateGUIManager();
}

void GUILayer::CleanupClass()
{
    DestroyGUIManager();
}

void GUILayer::Render(const Rectf& cameraRect, uint32_t cullingMask, ShadingContext& context)
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr)
        return;
    // This must precede the emptiness test and the walk, which both read the list it changes.
    manager->ApplyPendingChanges();
    if (manager->GetElements().empty())
        return;

    // Each z is read once here, so the sort does not look up transforms at every comparison.
    dynamic_array<ListedElement> elements(kMemTempAlloc);
    elements.reserve(manager->GetElements().size());
    for (int32_t id : manager->GetElements())
        if (GUIElement* element = Resolve(id))
            elements.push_back({element, LocalZ(*element)});
    // The last element drawn lands on top. Elements A, B, C with z 0, 5, 0 are drawn as A, C, B;
    // the stable sort keeps A before C.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const ListedElement& a, const ListedElement& b) { return a.z < b.z; });

    GfxDevice& device = GetGfxDevice();
    const bool srgbWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (const ListedElement& listed : elements)
        if (OnLayers(*listed.element, cullingMask))
            listed.element->RenderGUIElement(cameraRect, context);
    device.SetSRGBWrite(srgbWrite);
}

GUIElement* GUILayer::HitTest(float x, float y)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Camera* camera = gameObject != nullptr
                               ? static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()))
                               : nullptr;
    GUIManager* manager = GetGUIManager();
    if (camera == nullptr || manager == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(x, y, camera->GetSettings().nearClip));
    // The negated form also rejects NaN coordinates. The range is half open: 0 is inside and 1 is
    // outside.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetPixelRect();
    int32_t width = 0, height = 0;
    GetShellScreenSize(width, height);
    const float px = float(width) * viewport.x;
    const float py = float(height) * viewport.y;
    const uint32_t mask = camera->GetSettings().cullingMask.m_Bits & ~kIgnoreRaycastLayerBit;

    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : manager->GetElements())
    {
        GUIElement* element = Resolve(id);
        if (element == nullptr || !OnLayers(*element, mask) || !element->HitTest(px, py, cameraRect))
            continue;
        const float z = LocalZ(*element);
        // The strict comparison keeps the earlier element when two have the same z.
        if (z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}
