#pragma once

// The wind zone component (persistent id 182, a Behaviour): a source of wind
// in the scene, blowing along its Transform's forward axis everywhere
// (mode 0, directional) or outwards from its position within a radius
// (mode 1, spherical). Scene data may hold any mode: every value other than
// 1 acts as directional.
//
// While enabled and active a zone is linked into one process-wide list of
// active zones (an intrusive circular list whose sentinel head a start-up
// entry makes and frees); re-registering moves a zone to the end. Every
// query walks the list once, oldest registration first, and forms its sums
// in that order. The tree wind (SpeedTreeWindManager.h), tree objects
// without a wind asset, and the particles' external forces (through the
// terrain module's GetWindZones) read it.
//
// Stored form (after the Behaviour's fields): "m_Mode" ("int"), then
// "m_Radius", "m_WindMain", "m_WindTurbulence", "m_WindPulseMagnitude",
// "m_WindPulseFrequency" ("float"), stored as read.
//
// Threading: main thread; nothing locks.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/List.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

class WindZone : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    WindZone(MemoryLabel label, ObjectCreationMode mode);
    ~WindZone() override;

    ORVEX_DECLARE_CLASS(WindZone, Behaviour)

    void Reset() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // The wind force on the box at time `time` (seconds): direction x main
    // x pulse, and turbulence x pulse in w; (0, 0, 0, 0) outside a
    // spherical zone's reach.
    Vector4f ComputeWindAt(const AABB& box, float time) const;
    // The unit direction of this zone's wind on the box and its main
    // strength (no pulse, no attenuation); false when a spherical zone does
    // not reach the box. On a spherical zone's own position the direction
    // is (0, 0, 0).
    bool ComputeDirection(const AABB& box, Vector3f& outDirection, float& outStrength) const;
    bool IsSpherical() const { return m_Mode == kWindZoneSpherical; }
    Vector3f GetZonePosition() const;

    ListNode<WindZone>& GetListNode() { return m_Node; }

    int32_t m_Mode = kWindZoneDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;

private:
    Vector3f GetForward() const;

    ListNode<WindZone> m_Node;
};

// The list of active zones (never null once the start-up entry ran).
List<WindZone>* GetWindZones();

namespace WindZoneList
{
// The box's sample point: three quarters up the box.
Vector3f SamplePoint(const AABB& box);
// The sum of ComputeWindAt over the active zones at the time since the
// level was loaded.
Vector4f ComputeTotalWind(const AABB& box);
// The same at an explicit time.
Vector4f ComputeTotalWindAt(const AABB& box, float time);
// The sum of direction x main over the active zones of `mode` that reach
// the box (a mode other than 1 counts as directional).
Vector3f SumWindByMode(const AABB& box, int32_t mode);
} // namespace WindZoneList
