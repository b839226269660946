#pragma once

// A sprite asset in the least form its users in the object model need: its
// rectangle in texture pixels, how many pixels make one world unit, and its
// bounds in its own local space. The mesh and texture data live with the
// sprite module.
//
// Threading: main thread.
//
// Persistent id 213, a NamedObject. It has no transfer: the stored layout
// holds data (render data) this form does not have, and a partial transfer
// would misread files.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/ObjectModel/NamedObject.h"

class Sprite : public NamedObject
{
public:
    Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ORVEX_DECLARE_CLASS(Sprite, NamedObject)

    // In texture pixels, origin bottom-left.
    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    // Centre and extent in the sprite's local space (world units).
    AABB GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

private:
    Rectf m_Rect;
    float m_PixelsToUnits = 100.0f;
    AABB m_Bounds;
};
