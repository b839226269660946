/*
 * Turns Transform messages and setting changes into a shape version and a moving flag, and works
 * out the world-space geometry used for carving. Loading, messages and the shape setters raise
 * bits in m_ChangeFlags; UpdateMovementState later reads them, asks HasMoved whether the pose is
 * far enough from the snapshot, and calls TakeSnapshot, which clears the bits. Until then the bits
 * stay set, so small moves add up across updates. FillCarveData reads the current Transform
 * through GetWorldExtents and GetWorldCenterAndAxes, not the snapshot.
 */
#include "Runtime/AI/NavMeshObstacle.h"

#include <cmath>

#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_UNLISTED_CLASS(NavMeshObstacle, 208, .postInitCallback = NavMeshObstacle::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

namespace
{
// Positive floor for half extents, so that a shape keeps some volume. UpdateMovementState also
// uses it as the smallest move threshold, where zero would let rounding noise count as movement.
const float kMinExtent = 1e-5f;

// Keeps values above the floor; anything else, NaN included, becomes it.
float AtLeast(float value, float floor)
{
    return value > floor ? value : floor;
}

// Rounds to the nearest thousandth, halves going up: 1.2344 becomes 1234.9, is floored to 1234 and
// gives 1.234, while -1.2346 gives -1.235.
float Round3(float value)
{
    return std::floor(value / 0.001f + 0.5f) * 0.001f;
}

Vector3f Round3(const Vector3f& v)
{
    return Vector3f(Round3(v.x), Round3(v.y), Round3(v.z));
}

Vector3f AbsVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(int32_t(data.data));
}

void HandleVelocityChange(Object* receiver, int32_t, MessageData& data)
{
    // The message carries the address of a vector, zero meaning none. OnDidVelocityChange copies
    // the value, so the address need only hold during the call.
    if (data.data != 0)
        static_cast<NavMeshObstacle*>(receiver)->OnDidVelocityChange(*reinterpret_cast<const Vector3f*>(data.data));
}
} // namespace

void NavMeshObstacle::PostInitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    // A message with a negative index has no slot to register under, so its handler is left out;
    // the same test guards the velocity message below.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(NavMeshObstacle::GetTypeStatic(), kOnTransformChanged, HandleTransformChanged,
                                        &MessageParameterTypes::Int);
    if (kOnDidVelocityChange.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(NavMeshObstacle::GetTypeStatic(), kOnDidVelocityChange, HandleVelocityChange,
                                        &MessageParameterTypes::Vector3f);
}

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shape, "m_Shape");
    transfer.Transfer(m_Extents, "m_Extents");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    // The two bools above take single bytes, so the stream is aligned again before the floats that
    // follow.
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
    // The old fields come after the current ones because the conversion builds on them: each local
    // starts from the current value, which stands if the stream lacks the field. A radius of 0.5
    // and height of 2 become extents (0.5, 1, 0.5) with the centre raised to y = 1, which puts the
    // capsule's base at the pivot.
    if (transfer.IsOldVersion(1))
    {
        float radius = m_Extents.x;
        float height = m_Extents.y * 2.0f;
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        m_Shape = kShapeCapsule;
        m_Extents = Vector3f(radius, height * 0.5f, radius);
        m_Center.y = height * 0.5f;
        m_CarveOnlyStationary = false;
    }
    else if (transfer.IsOldVersion(2))
    {
        Vector3f size = m_Extents * 2.0f;
        transfer.Transfer(size, "m_Size");
        // Depends on m_Shape having been read above. A box halves the whole size, (2, 4, 6)
        // becoming (1, 2, 3); a capsule halves y alone, since its x and z are taken as radii.
        if (m_Shape == kShapeCapsule)
        {
            m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
            m_Center.y = size.y * 0.5f;
        }
        else
            m_Extents = size * 0.5f;
        m_CarveOnlyStationary = false;
    }
}

void NavMeshObstacle::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    // Makes the next UpdateMovementState raise the version and take a snapshot, whatever the
    // Transform did.
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::CheckConsistency()
{
    if (m_Shape != kShapeBox)
        m_Shape = kShapeCapsule;
    m_Extents = Vector3f(AtLeast(m_Extents.x, kMinExtent), AtLeast(m_Extents.y, kMinExtent),
                         AtLeast(m_Extents.z, kMinExtent));
    m_MoveThreshold = AtLeast(m_MoveThreshold, 0.0f);
    m_TimeToStationary = AtLeast(m_TimeToStationary, 0.0f);
}

void NavMeshObstacle::Reset()
{
    Behaviour::Reset();
    m_Shape = kShapeBox;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
}

void NavMeshObstacle::ResetFromContext()
{
    FitExtents();
}

// One bit per message index, so index 3 gives 8. The negative index has to be ruled out first,
// because shifting by it is undefined.
uint32_t NavMeshObstacle::GetMessageInterestMask() const
{
    const int32_t index = kOnDidVelocityChange.GetMessageIndex();
    if (index < 0 || !kOnDidVelocityChange.IsInterestMaskMessage())
        return 0;
    return 1u << index;
}

void NavMeshObstacle::RegisterActive()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerIndex);
    // The pose may have changed while the obstacle was inactive; the settings bit forces a new
    // version without comparing against the old snapshot.
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::UnregisterActive()
{
    // The entry is found by m_ManagerIndex, so it must be released before the index is set back to
    // -1.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(m_ManagerIndex);
    m_ManagerIndex = -1;
}

void NavMeshObstacle::SetShape(int32_t shape)
{
    // Returning early keeps extents and centre that were set by hand; a real change of shape
    // overwrites both through FitExtents.
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    FitExtents();
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetRadius(float radius)
{
    m_Extents.x = m_Extents.z = AtLeast(radius, kMinExtent);
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetHeight(float height)
{
    // Half the height is stored, and GetHeight doubles it again: a height of 2 gives 1 here.
    m_Extents.y = AtLeast(height, kMinExtent) * 0.5f;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    // An unchanged value must not set the bit, or the next update would raise the version and have
    // the same shape cut again.
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool onlyStationary)
{
    if (onlyStationary == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = onlyStationary;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kShapeCapsule && m_Shape != kShapeBox)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Unknown NavMeshObstacle shape");
        return;
    }
    AABB bounds;
    const GameObject* gameObject = GetGameObjectPtr();
    const bool found = gameObject != nullptr && CalculateRendererLocalBounds(*gameObject, bounds);
    if (m_Shape == kShapeCapsule)
    {
        if (found)
        {
            // The capsule is round, so the larger horizontal extent serves as radius: (0.3, 1,
            // 0.4) gives (0.4, 1, 0.4). That reaches the faces of the bounds, though not their
            // vertical edges.
            const Vector3f e = Round3(bounds.m_Extent);
            const float r = Round3(e.x > e.z ? e.x : e.z);
            m_Center = Round3(bounds.m_Center);
            m_Extents = Vector3f(r, e.y, r);
        }
        else
        {
            m_Center = Vector3f(0.0f, 0.0f, 0.0f);
            m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
        }
    }
    else if (found)
    {
        m_Center = Round3(bounds.m_Center);
        m_Extents = Round3(bounds.m_Extent);
    }
    else
    {
        // Without renderer bounds a box becomes a cube of side 1, while the capsule above becomes
        // 2 high with radius 0.5.
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
        m_Extents = Vector3f(0.5f, 0.5f, 0.5f);
    }
    m_ChangeFlags |= kChangedSettings;
}

// Only notes which parts of the pose may differ. The comparison waits for HasMoved, so many
// messages between two updates cost no more than one.
void NavMeshObstacle::OnTransformChanged(int32_t mask)
{
    if (mask & kTransformChangedPosition)
        m_ChangeFlags |= kChangedPosition;
    if (mask & kTransformChangedRotation)
        m_ChangeFlags |= kChangedRotation;
    if (mask & kTransformChangedScale)
        m_ChangeFlags |= kChangedScale;
}

Transform* NavMeshObstacle::GetTransformPtr() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// Measures from the last snapshot, not the last frame, so slow drift counts: with a threshold of
// 0.1, steps of 0.03 report a move at the fourth, at 0.12. Position, rotation and scale are tested
// separately and not summed.
bool NavMeshObstacle::HasMoved(float threshold) const
{
    if (m_ChangeFlags == 0)
        return false;
    if (m_ChangeFlags & kChangedSettings)
        return true;
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return false;
    // Squared once, so that the tests below compare squared lengths and need no square root.
    const float limit = threshold * threshold;
    if ((m_ChangeFlags & kChangedPosition) && SqrMagnitude(transform->GetPosition() - m_SnapshotPosition) > limit)
        return true;
    if (m_ChangeFlags & kChangedRotation)
    {
        // A quaternion and its negative are the same rotation, hence the absolute value. Rounding
        // can push the dot product above 1, where acos would return NaN, so it is capped.
        const float dot = std::fabs(Dot(m_SnapshotRotation, transform->GetRotation()));
        const float angle = 2.0f * std::acos(dot < 1.0f ? dot : 1.0f);
        // Weighs the angle by size, so a large obstacle reacts to smaller turns. With unit scale
        // (3) and extents (0.5, 1, 0.5) (1.5), a threshold of 0.1 is passed at about 0.047
        // radians, or 2.7 degrees.
        if (SqrMagnitude(m_SnapshotScale) * m_SnapshotSize * angle * angle > limit)
            return true;
    }
    if ((m_ChangeFlags & kChangedScale) &&
        SqrMagnitude(transform->GetLossyScale() - m_SnapshotScale) * m_SnapshotSize > limit)
        return true;
    return false;
}

void NavMeshObstacle::TakeSnapshot()
{
    if (const Transform* transform = GetTransformPtr())
    {
        m_SnapshotPosition = transform->GetPosition();
        m_SnapshotRotation = transform->GetRotation();
        m_SnapshotScale = transform->GetLossyScale();
    }
    // The squared length of the world half extents, kept so that HasMoved can turn angle and scale
    // changes into distances.
    m_SnapshotSize = SqrMagnitude(GetWorldExtents());
    m_ChangeFlags = 0;
}

// Raises the version when settings change, when movement starts and when it ends, but not during
// movement. In the mode that also carves while moving, it rises at each threshold crossing instead
// and the moving state is held at 0.
void NavMeshObstacle::UpdateMovementState(float deltaTime)
{
    const float threshold = AtLeast(m_MoveThreshold, kMinExtent);
    // A tenth of the move threshold: at 0.1 it takes more than 0.1 to start moving, but any shift
    // above 0.01 keeps the obstacle moving. The gap stops it from flickering between the two
    // states.
    const float stillThreshold = AtLeast(m_MoveThreshold * 0.1f, kMinExtent);
    // Comes first because TakeSnapshot clears all bits, so HasMoved returns false below and one
    // update raises the version once at most.
    if (m_ChangeFlags & kChangedSettings)
    {
        ++m_Version;
        TakeSnapshot();
    }
    if (!m_CarveOnlyStationary)
    {
        if (HasMoved(threshold))
        {
            ++m_Version;
            TakeSnapshot();
        }
        m_StillTime = 0.0f;
        m_Moving = 0;
        return;
    }
    if (m_Moving == 0)
    {
        if (HasMoved(threshold))
        {
            ++m_Version;
            m_Moving = 1;
            m_StillTime = 0.0f;
            TakeSnapshot();
        }
        return;
    }
    // Each such shift restarts the wait and becomes the new reference, so the still time counts
    // from the last noticeable movement.
    if (HasMoved(stillThreshold))
    {
        m_StillTime = 0.0f;
        TakeSnapshot();
        return;
    }
    m_StillTime += deltaTime;
    // The time must be exceeded, not just reached: with 0.5 seconds and steps of 0.25, the third
    // still update ends the movement. The snapshot stays, as the pose is still within the small
    // threshold of it.
    if (m_StillTime > m_TimeToStationary)
    {
        ++m_Version;
        m_Moving = 0;
    }
}

// Mirrored Transforms have negative scale, so absolute values are used. A capsule stays round by
// taking the larger horizontal scale: scale (2, 1, -3) on extents (0.5, 1, 0.5) gives (1.5, 1,
// 1.5).
Vector3f NavMeshObstacle::GetWorldExtents() const
{
    const Transform* transform = GetTransformPtr();
    const Vector3f s = AbsVector(transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f));
    if (m_Shape == kShapeCapsule)
    {
        const float r = (s.x > s.z ? s.x : s.z) * m_Extents.x;
        return Vector3f(r, s.y * m_Extents.y, r);
    }
    return Vector3f(s.x * m_Extents.x, s.y * m_Extents.y, s.z * m_Extents.z);
}

// The axes are the columns of the rotation matrix and have unit length, since scale is already in
// GetWorldExtents. Without a Transform, local space is taken as world space.
void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    const Transform* transform = GetTransformPtr();
    center = transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
    Matrix3x3f m;
    QuaternionToMatrix3x3(transform != nullptr ? transform->GetRotation() : Quaternionf::Identity(), m);
    for (int i = 0; i < 3; ++i)
        axes[i] = Vector3f(m.Get(0, i), m.Get(1, i), m.Get(2, i));
}

void NavMeshObstacle::FillCarveData(orvex::CarveObstacleData& data) const
{
    Vector3f axes[3];
    data.shape = m_Shape;
    GetWorldCenterAndAxes(data.centre, axes);
    data.extents = GetWorldExtents();
    data.axisX = axes[0];
    data.axisY = axes[1];
    data.axisZ = axes[2];
    // Half size of the world-aligned bounds. For a box, each axis adds its absolute components
    // times its extent: a cube with extents 1, turned 45 degrees about y, reaches 0.707 + 0.707 =
    // 1.414 along x.
    Vector3f half;
    if (m_Shape == kShapeCapsule)
    {
        // Half the capsule's straight part: an upright (0.5, 1, 0.5) has 0.5, giving bounds of
        // (0.5, 1, 0.5). When the radius exceeds the half height this is negative and counts as 0,
        // leaving a sphere; otherwise the bounds would shrink below the radius.
        const float straight = data.extents.y - data.extents.x;
        half = Vector3f(data.extents.x, data.extents.x, data.extents.x) +
               AbsVector(axes[1]) * (straight > 0.0f ? straight : 0.0f);
    }
    else
        half = AbsVector(axes[0]) * data.extents.x + AbsVector(axes[1]) * data.extents.y +
               AbsVector(axes[2]) * data.extents.z;
    data.bounds = MinMaxAABB(data.centre - half, data.centre + half);
}
