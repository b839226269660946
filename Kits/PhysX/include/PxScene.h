#pragma once

// The physics kit's scene: its description (gravity, flags, bounce threshold,
// filter shader, CPU dispatcher, event callback), stepping, statistics, and
// the reports it delivers: contact pairs with their points, trigger pairs and
// broken constraints.
//
// Stepping: `simulate(dt, completion)` runs exactly one step of dt (no
// sub-steps) as a task handed to the installed CPU dispatcher and holds one
// reference on the completion task until the step is done;
// `fetchResults(true)` waits for the step, then delivers the step's reports
// to the event callback on the calling thread: constraint breaks, then
// contacts, then triggers.
//
// Filtering: the filter shader is called once for each pair of shapes whose
// bounds first overlap (or that a sweep meets), and again after a shape's
// simulation filter data, its flags or its body's kinematic flag are set,
// with both shapes' attributes and simulation filter data. Filter
// flags eKILL or eSUPPRESS drop the pair (no contact, no report). Otherwise
// the pair flags decide: eSOLVE_CONTACT solves it; eNOTIFY_TOUCH_FOUND,
// _PERSISTS and _LOST report the touch starting, going on (each step) and
// ending; eNOTIFY_CONTACT_POINTS adds the points, whose impulses are present
// (contact pair flag eINTERNAL_HAS_IMPULSES) when the pair is also solved;
// a body with the eENABLE_CCD flag in a scene with eENABLE_CCD is swept
// along its motion each step, and stops at shapes whose pair with it has
// eDETECT_CCD_CONTACT. A pair with a trigger shape reports found and lost
// only, as a trigger pair. A pair touches while its contact manifold has
// points (a trigger pair: a point at or below zero distance). Pairs of two triggers, of two
// shapes of one actor, of static or kinematic actors among themselves (without
// a trigger) and pairs with a query-only shape are never formed.
//
// Contact points: position in world space, normal pointing from shape 1 to
// shape 0, separation (negative when penetrating), impulse on shape 0.
//
// Scene flags: eENABLE_CCD enables sweeping; eADAPTIVE_FORCE and eENABLE_PCM
// have no switch of their own in the rigid-body library (its contact manifolds
// persist either way): both are stored and read back by `getFlags`, with no
// other effect.
//
// Threading: the scene is used by one thread; the filter shader runs on the
// dispatcher's threads during the step; callbacks run in `fetchResults` on
// its caller and release no kit object (pairs delivered after them in the
// same fetch may name it). One scene exists at a time.
// Ownership: the engine owns its callback, shader data and dispatcher, which
// must outlive the scene; `release` ends the scene and leaves its actors
// outside any scene.

#include "Kits/PhysX/include/PxPhysics.h"
#include "Kits/PhysX/include/PxTask.h"

namespace orvexpx
{
class PxConstraint;
class PxActor;
namespace detail
{
struct SceneCore;
}

struct PxPairFlag
{
    enum Enum : PxU16
    {
        eSOLVE_CONTACT = 1 << 0,
        eMODIFY_CONTACTS = 1 << 1,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_CONTACT_POINTS = 1 << 9,
        eDETECT_DISCRETE_CONTACT = 1 << 10,
        eDETECT_CCD_CONTACT = 1 << 11,
        eCONTACT_DEFAULT = eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT,
        eTRIGGER_DEFAULT = eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_LOST | eDETECT_DISCRETE_CONTACT,
    };
};
using PxPairFlags = PxU16;

struct PxFilterFlag
{
    enum Enum : PxU16
    {
        eKILL = 1 << 0,
        eSUPPRESS = 1 << 1,
        eCALLBACK = 1 << 2,
        eNOTIFY = (1 << 3) | eCALLBACK,
        eDEFAULT = 0,
    };
};
using PxFilterFlags = PxU16;

// Attributes of a shape handed to the filter shader: the actor type in the
// low bits, kinematic and trigger bits above.
struct PxFilterObjectFlag
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
        eKINEMATIC = 1 << 4,
        eTRIGGER = 1 << 5,
    };
};
using PxFilterObjectAttributes = PxU32;

using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   PxU32 constantBlockSize);

// Pair flags of a filter shader that accepts every pair as a solved contact.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                              PxPairFlags& pairFlags, const void* constantBlock,
                                              PxU32 constantBlockSize);

struct PxContactPairFlag
{
    enum Enum : PxU16
    {
        eREMOVED_SHAPE_0 = 1 << 0,
        eREMOVED_SHAPE_1 = 1 << 1,
        eACTOR_PAIR_HAS_FIRST_TOUCH = 1 << 2,
        eACTOR_PAIR_LOST_TOUCH = 1 << 3,
        eINTERNAL_HAS_IMPULSES = 1 << 5,
    };
};

struct PxContactPairHeaderFlag
{
    enum Enum : PxU16
    {
        eREMOVED_ACTOR_0 = 1 << 0,
        eREMOVED_ACTOR_1 = 1 << 1,
    };
};

struct PxContactPairPoint
{
    PxVec3 position;
    float separation = 0;
    PxVec3 normal;
    PxU32 internalFaceIndex0 = 0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1 = 0;
};

// One shape pair of a contact report. A removed shape's or actor's pointer is
// only a key (the object is gone); its flags say so.
struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    // The kit's own stream of the points (read it with extractContacts).
    const PxU8* contactStream = nullptr;
    PxU32 contactStreamSize = 0;
    PxU16 contactCount = 0;
    PxU16 flags = 0;
    PxPairFlags events = 0;
    // Copies up to `bufferSize` points; returns how many.
    PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxU16 flags = 0;
};

struct PxTriggerPairFlag
{
    enum Enum : PxU8
    {
        eREMOVED_SHAPE_TRIGGER = 1 << 0,
        eREMOVED_SHAPE_OTHER = 1 << 1,
    };
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST.
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    PxU8 flags = 0;
};

// A broken constraint: the joints (built on this kit later) fill it.
struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr;
    PxU32 type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 count) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

struct PxSceneFlag
{
    enum Enum : PxU32
    {
        eENABLE_CCD = 1 << 2,
        eADAPTIVE_FORCE = 1 << 4,
        eENABLE_PCM = 1 << 9,
    };
};
using PxSceneFlags = PxU32;

class PxSceneDesc
{
public:
    explicit PxSceneDesc(const PxTolerancesScale& scale) : bounceThresholdVelocity(0.2f * scale.speed) {}
    // A dispatcher and a filter shader are set and the values are finite.
    bool isValid() const;

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSceneFlags flags = 0;
    float bounceThresholdVelocity;
};

struct PxSimulationStatistics
{
    PxU32 nbActiveDynamicBodies = 0;
    PxU32 nbActiveKinematicBodies = 0;
    PxU32 nbStaticBodies = 0;
    PxU32 nbDynamicBodies = 0;
    PxU32 nbKinematicBodies = 0;
    PxU32 nbShapes = 0;
};

struct PxActorTypeSelectionFlag
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 1 << 0,
        eRIGID_DYNAMIC = 1 << 1,
    };
};

class PxScene
{
public:
    void addActor(PxRigidActor& actor);
    // Reports that touched the actor carry the removed flags.
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    // After a change the scene cannot see (a height field's samples changed
    // in place): the actor's bounds are taken anew and its pairs filtered
    // again by the next step.
    void resetFiltering(PxRigidActor& actor);
    PxU32 getNbActors(PxU32 types) const;
    PxU32 getActors(PxU32 types, PxRigidActor** buffer, PxU32 size, PxU32 start = 0) const;
    // One step of `elapsedTime` seconds (> 0, finite). The scratch block is
    // accepted and unused; `controlSimulation` must be true.
    void simulate(float elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // True once the step is done (waits for it with `block`).
    bool checkResults(bool block = false);
    // Waits for the step (with `block`) and delivers its reports; false when
    // no step was started or (without `block`) it is still running.
    bool fetchResults(bool block = false);
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const;
    void setBounceThresholdVelocity(float velocity);
    float getBounceThresholdVelocity() const;
    void setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client = 0);
    PxSimulationEventCallback* getSimulationEventCallback(PxU32 client = 0) const;
    void getSimulationStatistics(PxSimulationStatistics& statistics) const;
    PxSceneFlags getFlags() const;
    PxTaskManager* getTaskManager() const;
    PxCpuDispatcher* getCpuDispatcher() const;
    // Hook of the joints: a constraint reported broken in the next fetch.
    void reportBrokenConstraint(const PxConstraintInfo& info);
    // Ends the scene; its actors stay, outside any scene.
    void release();

    void* userData = nullptr;

protected:
    friend struct detail::SceneCore;
    PxScene() = default;
    ~PxScene() = default;
};

} // namespace orvexpx
