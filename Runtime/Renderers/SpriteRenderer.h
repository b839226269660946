#pragma once

// The component that draws a sprite, in the least form its users in the
// object model need: the reference to its sprite. Drawing and colour come
// with the renderer module.
//
// Threading: main thread.
//
// Persistent id 212. This form derives from Component, not from the Renderer
// base (Renderer.h), and has no transfer: the stored layout holds the
// Renderer fields this form does not have, and a partial transfer would
// misread files.

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Meshes/Sprite.h"

class SpriteRenderer : public Component
{
public:
    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    ORVEX_DECLARE_CLASS(SpriteRenderer, Component)

    const PPtr<Sprite>& GetSprite() const { return m_Sprite; }
    void SetSprite(Sprite* sprite) { m_Sprite = PPtr<Sprite>(sprite); }

private:
    PPtr<Sprite> m_Sprite;
};
