#pragma once

// A box (size, centre in local space, view-volume flag) that the player only
// stores and serialises: its values serve the visibility bake.
//
// Threading: main thread.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class OcclusionArea : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    OcclusionArea(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    ORVEX_DECLARE_CLASS(OcclusionArea, Component)

    void Reset() override;

    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    bool IsViewVolume() const { return m_IsViewVolume; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    void SetCenter(const Vector3f& center) { m_Center = center; }

private:
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_IsViewVolume = true;
};
