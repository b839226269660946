#pragma once

// The 2D effectors. Effector2D (class id 248, abstract) acts through the
// colliders of its game object that are "used by effector": it keeps one
// EffectorContact2D record for every live solver contact of those colliders
// (built by the contact listener at contact begin, dropped at contact end),
// may decide something about a contact when it begins, and, for the classes
// that ask for a step update, is in the effector update list the manager's
// fixed step walks after the pose write-back (oldest first). Its collider
// mask can replace the layer matrix for pairs that involve its colliders
// (AcceptsCollider, called by the contact filter).
// - AreaEffector2D (249): one force over the whole area, plus drag.
// - PointEffector2D (250): a force along the line from a source point,
//   optionally falling off with distance, plus drag.
// - BuoyancyEffector2D (253): buoyancy of the submerged area below a surface
//   line, a flow force and drag, at the submerged part's centroid.
// - PlatformEffector2D (251): one-way platforms and side friction and
//   bounce, decided when a contact begins; never updated.
// - SurfaceEffector2D (252): drives touching bodies along the surface.
//
// A record keeps the instance identifiers of its two colliders and of the
// other body's Rigidbody2D beside the pointers, and an update drops a record
// that no longer resolves before applying anything.
//
// Threading: main thread, inside the fixed step and the solver's contact
// callbacks. Ownership: an effector owns its records; the update list is
// intrusive (a node inside each effector), so it holds no pointers of its own.

#include <cstdint>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/Physics2D/Physics2DListNode.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

namespace orvex
{
class b2Body;
class b2Contact;
class b2Fixture;
class b2World;
struct b2Transform;
struct b2Vec2;
} // namespace orvex

class Collider2D;
class Effector2D;
class Rigidbody2D;

// One live contact of an effector's collider, seen from the effector's side.
struct EffectorContact2D
{
    orvex::b2Body* effectorBody = nullptr;
    Collider2D* effectorCollider = nullptr;
    orvex::b2Fixture* effectorFixture = nullptr;
    int32_t effectorChildIndex = 0;
    orvex::b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    orvex::b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    orvex::b2Contact* contact = nullptr;
    bool effectorIsFixtureA = false;
    // The owner of otherBody (null for the ground body), and the identifiers
    // checked before a record is used, so a check never reads the bodies.
    Rigidbody2D* otherRigidbody = nullptr;
    int32_t effectorColliderID = 0;
    int32_t otherColliderID = 0;
    int32_t otherRigidbodyID = 0;

    // Both colliders and the other body's owner are still the objects the
    // record was made with.
    bool StillResolves() const;
};

using Effector2DListNode = Physics2DListNode<Effector2D>;

// The effectors' random draws: a generator of seed 0, (w & 0x7FFFFF) times
// the float just above 2^-23, so in [0, 1].
namespace EffectorRandom
{
float Next(Random& random);
}

class Effector2D : public Behaviour
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Effector2D(MemoryLabel label, ObjectCreationMode mode);
    ~Effector2D() override;

    ORVEX_DECLARE_CLASS(Effector2D, Behaviour)

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    virtual void OnContactBegin(EffectorContact2D&) {}
    virtual void UpdateEffector(float timeStep) = 0;
    virtual bool RequiresStepUpdate() const { return true; }
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const { return true; }
    virtual bool GetDesignedForNonTrigger() const { return false; }
    // Every effector answers false; one answering true would turn away every
    // contact of its colliders.
    virtual bool RejectsEveryContact() const { return false; }
    // When enabled: every fixture of the game object's enabled colliders used
    // by the effector is re-filtered and its body woken, then the contact
    // bodies are woken.
    virtual void Refresh();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool flag);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);

    // The effector half of the contact filter for `self`, a collider that
    // may be used by an effector, meeting `other`.
    static bool AcceptsCollider(const Collider2D& self, const Collider2D& other);
    // The collider's effector when it is used by one, else null.
    static Effector2D* EffectorOf(const Collider2D& collider);

    void AddContact(const EffectorContact2D& record) { m_Contacts.push_back(record); }
    // The first record of `contact` gets the last one's place.
    void RemoveContact(const orvex::b2Contact* contact);
    void WakeContactBodies();
    const dynamic_array<EffectorContact2D>& GetContacts() const { return m_Contacts; }
    Effector2DListNode& GetUpdateLink() { return m_UpdateLink; }

protected:
    // Records that no longer resolve are dropped.
    void DropStaleContacts();
    // The stored values clamped as the setters clamp them.
    virtual void ClampStoredValues() {}

    bool m_UseColliderMask = true;
    BitField m_ColliderMask{0xFFFFFFFFu};
    dynamic_array<EffectorContact2D> m_Contacts;
    Effector2DListNode m_UpdateLink;
    Random m_Random{0};
};

// Force and drag on whole bodies, shared by the area and point effectors.
class AreaEffector2D : public Effector2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AreaEffector2D(MemoryLabel label, ObjectCreationMode mode) : Effector2D(label, mode) {}
    ORVEX_DECLARE_CLASS(AreaEffector2D, Effector2D)

    void Reset() override;
    void UpdateEffector(float timeStep) override;
    static void InitializeClass();

    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool flag) { m_UseGlobalAngle = flag; }
    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float angle);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    int32_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);

protected:
    void ClampStoredValues() override;

    bool m_UseGlobalAngle = false;
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    int32_t m_ForceTarget = 0;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};

class PointEffector2D : public Effector2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PointEffector2D(MemoryLabel label, ObjectCreationMode mode) : Effector2D(label, mode) {}
    ORVEX_DECLARE_CLASS(PointEffector2D, Effector2D)

    void Reset() override;
    void UpdateEffector(float timeStep) override;

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float scale);
    int32_t GetForceSource() const { return m_ForceSource; }
    void SetForceSource(int32_t source) { m_ForceSource = source; }
    int32_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }
    int32_t GetForceMode() const { return m_ForceMode; }
    void SetForceMode(int32_t mode) { m_ForceMode = mode; }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);

protected:
    void ClampStoredValues() override;

    float m_ForceMagnitude = -10.0f;
    float m_ForceVariation = 0.0f;
    float m_DistanceScale = 1.0f;
    int32_t m_ForceSource = 0;
    int32_t m_ForceTarget = 0;
    int32_t m_ForceMode = 0;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};

class BuoyancyEffector2D : public Effector2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    BuoyancyEffector2D(MemoryLabel label, ObjectCreationMode mode) : Effector2D(label, mode) {}
    ORVEX_DECLARE_CLASS(BuoyancyEffector2D, Effector2D)

    void Reset() override;
    void UpdateEffector(float timeStep) override;

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float level);
    float GetDensity() const { return m_Density; }
    // Clamped, then the contact bodies are woken.
    void SetDensity(float density);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float angle);
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float magnitude);
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float variation);

    // The area below the line y = surfaceY and its world centroid (left as
    // it is for area 0).
    static float SubmergedCircle(const orvex::b2Transform& xf, const orvex::b2Vec2& center, float radius,
                                 float surfaceY, orvex::b2Vec2& centroid);
    // A polygon wholly under water reports the fixture's cached area and
    // centre of mass.
    static float SubmergedPolygon(const orvex::b2Transform& xf, int32_t count, const orvex::b2Vec2* vertices,
                                  const orvex::b2Fixture& fixture, float surfaceY, orvex::b2Vec2& centroid);
    // The capsule with its end caps squared off.
    static float SubmergedCapsule(const orvex::b2Transform& xf, const orvex::b2Vec2& p1, const orvex::b2Vec2& p2,
                                  float radius, const orvex::b2Fixture& fixture, float surfaceY,
                                  orvex::b2Vec2& centroid);

protected:
    void ClampStoredValues() override;

    float m_SurfaceLevel = 0.0f;
    float m_Density = 2.0f;
    float m_LinearDrag = 5.0f;
    float m_AngularDrag = 5.0f;
    float m_FlowAngle = 0.0f;
    float m_FlowMagnitude = 0.0f;
    float m_FlowVariation = 0.0f;
};

class PlatformEffector2D : public Effector2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PlatformEffector2D(MemoryLabel label, ObjectCreationMode mode) : Effector2D(label, mode) {}
    ORVEX_DECLARE_CLASS(PlatformEffector2D, Effector2D)

    void Reset() override;
    void OnContactBegin(EffectorContact2D& record) override;
    void UpdateEffector(float) override {}
    bool RequiresStepUpdate() const override { return false; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    static void InitializeClass();

    float GetRotationalOffset() const { return m_RotationalOffset; }
    void SetRotationalOffset(float offset);
    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool flag);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool flag);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float arc);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool flag);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool flag);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float arc);

protected:
    void ClampStoredValues() override;

    float m_RotationalOffset = 0.0f;
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    float m_SurfaceArc = 180.0f;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SideArc = 1.0f;
};

class SurfaceEffector2D : public Effector2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SurfaceEffector2D(MemoryLabel label, ObjectCreationMode mode) : Effector2D(label, mode) {}
    ORVEX_DECLARE_CLASS(SurfaceEffector2D, Effector2D)

    void Reset() override;
    void OnContactBegin(EffectorContact2D& record) override;
    void UpdateEffector(float timeStep) override;
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool flag) { m_UseContactForce = flag; }
    bool GetUseFriction() const { return m_UseFriction; }
    void SetUseFriction(bool flag);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool flag);
    // Every record's contact gets the mixed friction and restitution of its
    // fixtures, or 0 where the switches are off.
    void ApplyContactMaterials();

protected:
    void ClampStoredValues() override;

    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};

// The fixed step's effector pass: every effector in the update list that has
// records is updated, oldest first, the next node read first.
void UpdateEffectors2D(float timeStep);
// The contact listener's hooks: a new contact becomes a record of each side's
// effector, an ended one leaves them.
void BeginEffectorContact(orvex::b2Contact& contact);
void EndEffectorContact(const orvex::b2Contact& contact);
// The world is going away without ending its contacts: every record of one
// of them leaves its effector.
void EndEffectorContacts(const orvex::b2World& world);
// For tests: the effectors in the update list.
int32_t CountUpdatedEffectors2D();
