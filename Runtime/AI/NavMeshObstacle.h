#pragma once

// The navigation obstacle component (class id 208, a behaviour): a capsule
// or box in its Transform's local space that navigation agents avoid. While
// registered with the navigation manager it is, each frame, either carved
// out of the navigation mesh (carving on and standing still) or a moving
// obstacle of the crowd; the manager's obstacle pass decides which from the
// movement state kept here. A snapshot of the last accepted pose tells
// whether the Transform moved farther than the move threshold, and the
// version tells the carving system when the carved shape must be cut again.
//
// Stored form (version 3): shape, extents, move threshold, the two carve
// flags, centre, time to stationary. Version 1 stored a radius and height
// (a capsule), version 2 a size; both load with carving only-stationary off.
// Loading clamps the shape (anything but 1 becomes 0), extents (above 1e-5,
// NaN included otherwise 1e-5), threshold and time (above 0, else 0).
//
// Threading: main thread (the obstacle pass, message delivery, scripts).
// Ownership: none beyond its fields; the manager's entry is released when
// the obstacle unregisters.

#include <cstdint>

#include "Runtime/AI/Carving/CarveObstacleHulls.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Behaviour.h"

class Transform;

class NavMeshObstacle : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()
    ORVEX_DECLARE_CLASS(NavMeshObstacle, Behaviour)

    enum Shape : int32_t
    {
        kShapeCapsule = 0,
        kShapeBox = 1,
    };
    enum ChangeFlags : uint32_t
    {
        kChangedPosition = 1,
        kChangedRotation = 2,
        kChangedScale = 4,
        kChangedSettings = 8,
    };

    NavMeshObstacle(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetFromContext() override;
    uint32_t GetMessageInterestMask() const override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // Settings.
    int32_t GetShape() const { return m_Shape; }
    void SetShape(int32_t shape);
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Extents.y * 2.0f; }
    void SetHeight(float height);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool onlyStationary);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float threshold) { m_MoveThreshold = threshold; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float seconds) { m_TimeToStationary = seconds; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }

    // Centre and extents from the renderers' local bounds (0.001 rounding);
    // an unknown shape logs "Unknown NavMeshObstacle shape".
    void FitExtents();

    // Message handlers.
    void OnTransformChanged(int32_t mask);
    void OnDidVelocityChange(const Vector3f& velocity) { m_Velocity = velocity; }

    // The manager's obstacle pass.
    bool HasMoved(float threshold) const;
    void TakeSnapshot();
    void UpdateMovementState(float deltaTime);
    Vector3f GetWorldExtents() const;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;
    void FillCarveData(orvex::CarveObstacleData& data) const;

    bool IsMoving() const { return m_Moving != 0; }
    uint32_t GetVersion() const { return m_Version; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    float GetStillTime() const { return m_StillTime; }
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }

private:
    Transform* GetTransformPtr() const;

    int32_t m_ManagerIndex = -1;
    int32_t m_Shape = kShapeBox;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    bool m_Carve = false;
    bool m_CarveOnlyStationary = true;
    float m_MoveThreshold = 0.1f;
    float m_TimeToStationary = 0.5f;
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_SnapshotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_SnapshotRotation = Quaternionf::Identity();
    Vector3f m_SnapshotScale = Vector3f(1.0f, 1.0f, 1.0f);
    float m_SnapshotSize = 0.0f;
    uint32_t m_ChangeFlags = kChangedSettings;
    uint32_t m_Moving = 0;
    float m_StillTime = 0.0f;
    uint32_t m_Version = 0;
};
