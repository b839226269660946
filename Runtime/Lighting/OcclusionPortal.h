#pragma once

// A box whose open or closed state gates visibility through one baked
// portal. While bound to the loaded occlusion data (portal index >= 0) every
// change of its effective state is pushed through the renderer scene to the
// occlusion module; an unbound portal only stores its state. The active
// portals form one global list (GetOcclusionPortalList).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class OcclusionPortal : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    OcclusionPortal(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ~OcclusionPortal() override;

    ORVEX_DECLARE_CLASS(OcclusionPortal, Component)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;

    // The stored state while the game object is active, else open.
    bool GetOpen() const;
    bool GetStoredOpen() const { return m_Open; }
    void SetOpen(bool open);

    int32_t GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int32_t index) { m_PortalIndex = index; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }

    bool IsInPortalList() const { return m_InList; }
    OcclusionPortal* GetNextInList() const { return m_Next; }

private:
    void LinkAtFront();
    void Unlink();
    void PushState();

    bool m_Open = true;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    int32_t m_PortalIndex = -1;
    OcclusionPortal* m_Prev = nullptr;
    OcclusionPortal* m_Next = nullptr;
    bool m_InList = false;
};

// The first portal of the global list of active portals (follow
// GetNextInList), or null.
OcclusionPortal* GetOcclusionPortalList();
