/*
 * Turns the active wind zones into wind vectors for a box, sampled at one point of it.
 * ComputeWindAt gives the gusty force, with a pulse over time and a fall-off inside a spherical
 * zone, while ComputeDirection gives the steady direction and strength. Zones join and leave a
 * shared list through RegisterActive and UnregisterActive, and the WindZoneList functions add up
 * one of the two answers over that list. Without a list the sums are zero.
 */
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Terrain/TerrainTransfer.h"

namespace
{
List<WindZone>* s_ActiveZones = nullptr;

void CreateActiveZoneList(void*)
{
    if (s_ActiveZones == nullptr)
        s_ActiveZones = ORVEX_NEW(List<WindZone>, kMemTerrain);
}

void DestroyActiveZoneList(void*)
{
    if (s_ActiveZones == nullptr)
        return;
    // Emptied first, so that no zone stays linked to a list head whose memory is about to go.
    s_ActiveZones->clear();
    ORVEX_DELETE(s_ActiveZones, kMemTerrain);
    s_ActiveZones = nullptr;
}

const StaticRegistration s_ActiveZoneEntry("WindZoneList", CreateActiveZoneList, DestroyActiveZoneList, 0);

// v normalised; (0, 0, 0) for a zero vector.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

const Transform* ZoneTransform(const WindZone& zone)
{
    // A zone without a game object has no transform; its callers then use the origin as position
    // and +Z as forward.
    const GameObject* gameObject = zone.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(WindZone, 182)
IMPLEMENT_OBJECT_SERIALIZE(WindZone)

WindZone::WindZone(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this)
{
}

WindZone::~WindZone() = default;

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsMatchingReader())
        transfer.TransferWithTypeString(m_Mode, "m_Mode", "int", kNoTransferFlags);
    else
        transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

void WindZone::Reset()
{
    Super::Reset();
    // These values repeat the member initialisers in the header, so the two sets are to be changed
    // together.
    m_Mode = kWindZoneDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::RegisterActive()
{
    if (List<WindZone>* zones = GetWindZones())
        zones->push_back(m_Node);
}

void WindZone::UnregisterActive()
{
    m_Node.RemoveFromList();
}

Vector3f WindZone::GetZonePosition() const
{
    const Transform* transform = ZoneTransform(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f WindZone::GetForward() const
{
    const Transform* transform = ZoneTransform(*this);
    const Vector3f forward =
        transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, 1.0f);
    return NormalizeOrZero(forward);
}

Vector4f WindZone::ComputeWindAt(const AABB& box, float time) const
{
    const Vector3f p = WindZoneList::SamplePoint(box);
    // The time part turns pi x frequency radians a second and the place adds 0.1 radian per unit
    // of x and z, so the pulse rolls across the scene: frequency 0.01 at 100 s gives 3.14, and x =
    // 10 adds 1.
    const float phase = m_WindPulseFrequency * (time * 3.1415927f) + p.x * 0.1f + p.z * 0.1f;
    // The three cosines together stay within -3 to 3, so magnitude 0.5 keeps the pulse between
    // about 0.5 and 1.5 (1.4995 at phase 0). A magnitude well above 1 can turn it negative, which
    // reverses the wind.
    float pulse = (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f *
                      m_WindPulseMagnitude +
                  1.0f;
    Vector3f direction;
    if (IsSpherical())
    {
        const Vector3f offset = p - GetZonePosition();
        // Falls off with the square of the distance: radius 20 gives 0.75 at distance 10 and 0 at
        // distance 20.
        const float attenuation = 1.0f - SqrMagnitude(offset) / (m_Radius * m_Radius);
        // NaN fails the test too: such a zone reaches nothing.
        if (!(attenuation > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        direction = NormalizeOrZero(offset);
        pulse *= attenuation;
    }
    else
        direction = GetForward();
    const Vector3f force = direction * (m_WindMain * pulse);
    // At a spherical zone's centre the direction, and so the force, is zero, but the turbulence in
    // w remains.
    return Vector4f(force.x, force.y, force.z, m_WindTurbulence * pulse);
}

bool WindZone::ComputeDirection(const AABB& box, Vector3f& outDirection, float& outStrength) const
{
    const Vector3f p = WindZoneList::SamplePoint(box);
    Vector3f direction;
    if (IsSpherical())
    {
        direction = p - GetZonePosition();
        // The outputs stay unwritten on this path, so a caller may read them only after true. The
        // offset is normalised later because this test needs its length.
        if (!(1.0f - SqrMagnitude(direction) / (m_Radius * m_Radius) > 0.0f))
            return false;
    }
    else
        direction = GetForward();
    outDirection = NormalizeOrZero(direction);
    outStrength = m_WindMain;
    return true;
}

List<WindZone>* GetWindZones()
{
    return s_ActiveZones;
}

namespace WindZoneList
{
Vector3f SamplePoint(const AABB& box)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // The bracket is twice the extent, and a quarter of that is half the extent: centre 5 with
    // extent 4 (1 to 9) gives 7.
    return Vector3f(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25f, c.z);
}

Vector4f ComputeTotalWindAt(const AABB& box, float time)
{
    Vector4f total(0.0f, 0.0f, 0.0f, 0.0f);
    if (List<WindZone>* zones = GetWindZones())
        zones->ForEach([&](WindZone& zone) {
            const Vector4f wind = zone.ComputeWindAt(box, time);
            total = Vector4f(total.x + wind.x, total.y + wind.y, total.z + wind.z, total.w + wind.w);
        });
    return total;
}

Vector4f ComputeTotalWind(const AABB& box)
{
    const TimeManager* time = GetTimeManagerPtr();
    return ComputeTotalWindAt(box, time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f);
}

Vector3f SumWindByMode(const AABB& box, int32_t mode)
{
    const bool spherical = mode == kWindZoneSpherical;
    Vector3f sum(0.0f, 0.0f, 0.0f);
    if (List<WindZone>* zones = GetWindZones())
        zones->ForEach([&](WindZone& zone) {
            Vector3f direction;
            float strength;
            // Zones of the other kind are passed over first; direction and strength hold values
            // only once ComputeDirection has returned true.
            if (zone.IsSpherical() == spherical && zone.ComputeDirection(box, direction, strength))
                sum += direction * strength;
        });
    return sum;
}
} // namespace WindZoneList
