#pragma once

// The component that makes a camera draw the legacy GUI elements
// (GUIElement.h) and answer hit tests against them. It has no fields of its
// own and is not listed anywhere: the camera looks for it on its game object
// when it draws its GUI layer (Camera::RenderGUILayer). Its class set-up
// makes the GUIManager and its clean-up destroys it.
//
// Threading: main thread.
//
// Persistent id 92; serialized as a Behaviour.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/ObjectModel/Behaviour.h"

class GUIElement;
class ShadingContext;

class GUILayer : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(GUILayer, Behaviour)

    static void InitializeClass();
    static void CleanupClass();

    void RegisterActive() override {}
    void UnregisterActive() override {}

    // Applies the manager's queued changes, then draws the listed elements
    // whose layer is in `cullingMask`, in ascending z of their transforms'
    // local positions (equal z in instance-id order), with sRGB writes off.
    static void Render(const Rectf& cameraRect, uint32_t cullingMask, ShadingContext& context);
    // The element under the screen position for this layer's camera: of the
    // elements on the camera's layers (never layer 2) whose rectangle holds
    // the position, the one with the greatest z, the first in instance-id
    // order among equals; null outside the camera's viewport.
    GUIElement* HitTest(float x, float y);
};
