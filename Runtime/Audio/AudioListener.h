#pragma once

// The component that places the kit's 3D listener (class 81): every frame,
// or every fixed step when its game object moves with a physics body, it
// tells the kit the position, velocity and orientation of its transform,
// keeps the transform's world-to-local matrix for spatializer effects, and
// moves the filters of its game object into the manager's "FX_IgnoreVol"
// group (again whenever a component is added, and after a kit rebuild). The
// most recently enabled listener is the one sources hear through.
//
// Threading: main thread. Ownership: the listener owns its list node; the
// filters keep their units.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioListMembers.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

class AudioListener : public AudioBehaviour, public AudioListenerMember
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioListener(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}
    ~AudioListener() override;

    ORVEX_DECLARE_CLASS(AudioListener, AudioBehaviour)
    static void PostInitializeClass();

    void RegisterActive() override;
    void UnregisterActive() override;
    // Both the behaviour's and the manager member's hooks.
    void UpdateHook() override;
    void FixedUpdateHook() override;
    void ReleaseFilterDSPs() override;
    void ApplyFilters() override;

    void Update3DAttributes();
    const Matrix4x4f& GetCachedWorldToLocal() const { return m_WorldToLocal; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    // Stored only: the next update reads it (0 decides again).
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }

private:
    void DecideVelocityUpdateMode();

    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    // 0 undecided, 1 fixed step, 2 every frame.
    int32_t m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
};
