#pragma once

// Inside the physics kit: the cores behind the public objects, the
// allocation and error helpers every file uses, and the conversions to and
// from the rigid-body library. Only the kit's own sources include this.
//
// Threading: as the public objects'; during a step the scene's task owns the
// scene, its actors and shapes. Ownership: the physics object owns actors and
// materials, an actor its shapes, the scene its rigid-body world.

#include "Kits/PhysX/include/PxJoint.h"
#include "Kits/PhysX/include/PxRigidBodyExt.h"
#include "Kits/PhysX/include/PxScene.h"

#include <btBulletDynamicsCommon.h>

#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvexpx::detail
{
// --- allocation and errors ---------------------------------------------------

void* KitAllocate(size_t size, const char* typeName);
void KitFree(void* pointer);

// Standard containers whose memory comes from the installed allocator.
template<class T>
struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template<class U>
    KitAllocator(const KitAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        void* p = KitAllocate(n * sizeof(T), "PxContainer");
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { KitFree(p); }
    template<class U>
    bool operator==(const KitAllocator<U>&) const
    {
        return true;
    }
};
template<class T>
using KitVector = std::vector<T, KitAllocator<T>>;

template<class T, class... A>
T* KitNew(const char* typeName, A&&... args)
{
    void* p = KitAllocate(sizeof(T), typeName);
    return p == nullptr ? nullptr : new (p) T(std::forward<A>(args)...);
}
template<class T>
void KitDelete(T* object)
{
    if (object != nullptr)
    {
        object->~T();
        KitFree(object);
    }
}

// Reports through the foundation's error callback (when its level lets the
// code through).
void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define ORVEXPX_REFUSE(...)                                                                                            \
    ::orvexpx::detail::ReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, __VA_ARGS__)
#define ORVEXPX_INVALID(...)                                                                                           \
    ::orvexpx::detail::ReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, __VA_ARGS__)

bool IsFinite(float v);
bool IsValidGeometry(const PxGeometry& geometry);

// --- conversions ----------------------------------------------------------------

inline btVector3 ToBt(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform ToBt(const PxTransform& t)
{
    return btTransform(ToBt(t.q), ToBt(t.p));
}
inline PxVec3 FromBt(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline PxQuat FromBt(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline PxTransform FromBt(const btTransform& t)
{
    return PxTransform(FromBt(t.getOrigin()), FromBt(t.getRotation()));
}

// --- cores ------------------------------------------------------------------------

struct ActorCore;
struct SceneCore;
struct JointCore;

// What a rigid-body library object stands for: one shape (a static shape, a
// trigger or query-only shape following its actor) or a dynamic actor's body
// (shape null: its compound holds the simulation shapes).
struct ObjectTag
{
    ActorCore* actor = nullptr;
    struct ShapeCore* shape = nullptr;
};

struct ShapeCore : PxShape
{
    ActorCore* actor = nullptr;
    PxU32 id = 0;
    PxGeometryHolder geometry;
    btCollisionShape* collisionShape = nullptr;
    PxTransform localPose;
    PxShapeFlags flags = 0;
    PxFilterData simulationFilter;
    PxFilterData queryFilter;
    KitVector<PxMaterial*> materials;
    float contactOffset = 0.02f;
    float restOffset = 0;
    // Its own object (static actors' shapes, triggers and query-only shapes of
    // dynamic actors), else a child of the body's compound.
    btCollisionObject* object = nullptr;
    ObjectTag tag;
    int childIndex = -1;

    bool IsTrigger() const { return (flags & PxShapeFlag::eTRIGGER_SHAPE) != 0; }
    bool IsSimulation() const { return (flags & PxShapeFlag::eSIMULATION_SHAPE) != 0; }
    bool IsQueryOnly() const { return !IsTrigger() && !IsSimulation(); }
    const PxMaterial* FirstMaterial() const { return materials.empty() ? nullptr : materials[0]; }

    static ShapeCore& Of(PxShape& s) { return static_cast<ShapeCore&>(s); }
    static const ShapeCore& Of(const PxShape& s) { return static_cast<const ShapeCore&>(s); }
    static ShapeCore* Create(ActorCore& actor, const PxGeometry& geometry, PxMaterial* const* materials, PxU32 count,
                             PxShapeFlags flags);
    static void Destroy(ShapeCore* shape);
    void SetMaterialList(PxMaterial* const* list, PxU32 count);
};

struct ActorCore
{
    PxRigidActor* actor = nullptr;
    PxActorType::Enum type = PxActorType::eRIGID_STATIC;
    SceneCore* scene = nullptr;
    KitVector<ShapeCore*> shapes;
    PxActorFlags actorFlags = PxActorFlag::eVISUALIZATION;
    PxTransform pose; // static actors; dynamic ones keep theirs in the body

    // Dynamic actors.
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    ObjectTag bodyTag;
    PxTransform massPose;
    float mass = 1;
    PxVec3 inertia{1, 1, 1};
    float linearDamping = 0;
    float angularDamping = 0.05f;
    float maxAngularVelocity = 7;
    float maxDepenetrationVelocity = 1e32f;
    float sleepThreshold = 0.005f;
    float wakeCounter = 0.4f;
    bool asleep = false;
    PxU32 positionIterations = 4;
    PxU32 velocityIterations = 1;
    PxRigidBodyFlags bodyFlags = 0;
    bool hasTarget = false;
    PxTransform target;
    // Shapes with an object of their own on a dynamic actor.
    PxU32 followers = 0;

    bool IsDynamic() const { return type == PxActorType::eRIGID_DYNAMIC; }
    bool IsKinematic() const { return IsDynamic() && (bodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    // A dynamic, non-kinematic body.
    bool IsSimulated() const { return IsDynamic() && !IsKinematic(); }
    bool IsAwake() const { return IsDynamic() && !asleep; }
    PxRigidDynamic& Dynamic() const { return *static_cast<PxRigidDynamic*>(actor); }

    static ActorCore& Of(const PxRigidActor& a) { return *a.mCore; }
    static ActorCore* Create(PxActorType::Enum type, const PxTransform& pose);
    static void Destroy(ActorCore* actor);

    PxTransform GlobalPose() const;
    // Moves the actor (and its followers) without touching velocities.
    void PlaceAt(const PxTransform& pose, bool teleport);
    // Puts the followers at the actor's pose and state.
    void SyncFollowers();
    void SetAwake(bool awake);
    // Rebuilds the compound's child poses after a centre-of-mass change.
    void UpdateChildPoses();
    // The body collides as its compound, or as its one shape when that sits
    // at the centre of mass; true when that changed.
    bool ChooseBodyShape();
    // Gives the library the current mass, inertia, kinematic and gravity state.
    void ApplyMassState();
    // The collision flags and place of each shape after its flags changed.
    void AttachShape(ShapeCore& shape);
    void DetachShape(ShapeCore& shape);
};

// A pair of shapes the filter shader has seen.
struct PairRecord
{
    ShapeCore* shape0 = nullptr; // the earlier-created shape
    ShapeCore* shape1 = nullptr;
    PxPairFlags pairFlags = 0;
    bool accepted = false;
    // The shader's answer still holds (cleared when a shape is filtered anew).
    bool fresh = false;
    bool trigger = false;
    bool touching = false;
    PxU32 touchStep = 0;
    btPersistentManifold* manifold = nullptr;
};

struct ContactOut
{
    PxContactPairHeader header;
    PxContactPair pair;
    PxU32 firstPoint = 0;
};

struct PhysicsCore : PxPhysics
{
    PxTolerancesScale scale;
    KitVector<PxMaterial*> materials;
    SceneCore* scene = nullptr;
    PxU32 nextShapeId = 1;
    PxU32 liveActors = 0;
    PxU32 actorLimit = 0;
    KitVector<JointCore*> joints;

    static PhysicsCore& Get();
    static PxMaterial* NewMaterial()
    {
        void* p = KitAllocate(sizeof(PxMaterial), "PxMaterial");
        return p == nullptr ? nullptr : new (p) PxMaterial();
    }
    static void DeleteMaterial(PxMaterial* material) { KitDelete(material); }
    static void AddMaterialReference(PxMaterial& m) { ++m.mReferences; }
    static void DropMaterialReference(PxMaterial& m);
    static void SetMaterialValues(PxMaterial& m, float staticFriction, float dynamicFriction, float restitution)
    {
        m.mStaticFriction = staticFriction, m.mDynamicFriction = dynamicFriction, m.mRestitution = restitution;
    }
    static bool IsListed(const PxMaterial& m) { return m.mListed; }
    static void Unlist(PxMaterial& m) { m.mListed = false; }
};

PhysicsCore* LivePhysics();

// A joint: its kit-side state, and the rigid-body library's constraint
// built from it while the joint acts (rebuilt after any change of actors,
// frames or settings, at the start of the next step).
struct JointCore
{
    PxJoint* joint = nullptr;
    PxConstraint constraintObject;
    PxJointType::Enum type = PxJointType::eFIXED;
    ActorCore* actors[2] = {nullptr, nullptr};
    PxTransform frames[2];
    float breakForce = PX_MAX_F32;
    float breakTorque = PX_MAX_F32;
    PxConstraintFlags flags = 0;
    float minResponseThreshold = 0;
    float projectionLinear = 1e10f;
    float projectionAngular = 3.1415927f;
    // Revolute.
    PxJointAngularLimitPair revoluteLimit{-1.5707964f, 1.5707964f};
    float driveVelocity = 0;
    float driveForceLimit = PX_MAX_F32;
    PxRevoluteJointFlags revoluteFlags = 0;
    // Six degrees.
    PxD6Motion::Enum motions[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                  PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit linearLimit;
    PxJointAngularLimitPair twistLimit{-1.5707964f, 1.5707964f};
    PxJointLimitCone swingLimit;
    PxD6JointDrive drives[PxD6Drive::eCOUNT];
    PxTransform drivePose;
    PxVec3 driveLinearVelocity;
    PxVec3 driveAngularVelocity;
    // Distance.
    float minDistance = 0;
    float maxDistance = 0;
    float tolerance = 0.025f;
    float stiffness = 0;
    float damping = 0;
    PxDistanceJointFlags distanceFlags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;

    // The library's side.
    btTypedConstraint* constraint = nullptr;
    SceneCore* builtIn = nullptr;
    bool dirty = true;
    // The actor poses the frames were built against (centre-of-mass poses of
    // dynamic actors, poses of static ones).
    PxTransform builtAgainst[2];
    btJointFeedback feedback;
    PxVec3 force;
    PxVec3 torque;

    static JointCore& Of(const PxJoint& j) { return *j.mCore; }
    static JointCore* Create(PxJointType::Enum type, PxRigidActor* actor0, const PxTransform& frame0,
                             PxRigidActor* actor1, const PxTransform& frame1);
    static void Destroy(JointCore* joint);
    bool IsBroken() const { return (flags & PxConstraintFlag::eBROKEN) != 0; }
    // The frame of actor k in world space (the world's frame is its own).
    PxTransform WorldFrame(int k) const;
    // Whether the joint acts in the scene, and the library's constraint for
    // it is in step with its state.
    bool Acts(const SceneCore& scene) const;
    bool BuiltInStep() const;
    void Build(SceneCore& scene);
    void Unbuild();
    // The spring of a distance joint and the soft linear limits of a
    // six-degree joint, applied as forces before the step.
    void ApplySpringForces();
    void ApplySoftTwist(const PxTransform& frame0);
    void ApplySoftSwing(const PxTransform& frame0);
    // How fast the frame origins move apart along n (with their offsets
    // from the bodies' centres of mass), and a pull of the two origins
    // towards each other along n.
    float SeparationRate(const PxVec3& n, btVector3 offsets[2]) const;
    void Pull(const PxVec3& n, float pull, const btVector3 offsets[2]) const;
    // After the step: the force and torque applied, and the break test.
    bool CollectForces();
};

// Joints detach from an actor that leaves its scene (their constraints go)
// or ends (they join the world on that side).
void UnbuildJointsOf(const ActorCore& actor);
void DetachJointsFrom(const ActorCore& actor);

// The scene over one rigid-body world. The library's global callbacks (filter
// of compound children, contact added) reach the one live scene.
struct SceneCore : PxScene
{
    struct StepTask : PxBaseTask
    {
        SceneCore* scene = nullptr;
        void run() override;
        const char* getName() const override { return "PxScene.step"; }
        void addReference() override {}
        void removeReference() override {}
        PxI32 getReference() const override { return 0; }
        void release() override;
    };

    explicit SceneCore(const PxSceneDesc& desc);
    ~SceneCore();
    static SceneCore& Of(PxScene& s) { return static_cast<SceneCore&>(s); }
    static const SceneCore& Of(const PxScene& s) { return static_cast<const SceneCore&>(s); }
    static SceneCore* Live();

    // Rigid-body world.
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btBroadphaseInterface* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    btOverlapFilterCallback* overlapFilter = nullptr;

    PxVec3 gravity;
    PxSimulationEventCallback* callback = nullptr;
    PxSimulationFilterShader shader = nullptr;
    const void* shaderData = nullptr;
    PxU32 shaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSceneFlags flags = 0;
    float bounceThreshold = 2;
    PxTaskManager taskManager;
    StepTask stepTask;

    KitVector<ActorCore*> actors;
    std::unordered_map<uint64_t, PairRecord, std::hash<uint64_t>, std::equal_to<uint64_t>,
                       KitAllocator<std::pair<const uint64_t, PairRecord>>>
        pairs;
    KitVector<PairRecord*> touching;
    KitVector<PairRecord*> touchingNow;
    PxU32 stepNumber = 0;
    // The library sweeps bodies along their motion (continuous detection).
    bool sweeping = false;

    // Reports of the step, and those queued by removals before it.
    KitVector<ContactOut> contacts;
    KitVector<PxContactPairPoint> points;
    KitVector<PxTriggerPair> triggers;
    KitVector<PxConstraintInfo> breaks;
    // Per island tag of the step: some body in it may not sleep yet.
    KitVector<uint8_t> restlessIslands;

    // Step state.
    float stepTime = 0;
    PxBaseTask* completion = nullptr;
    bool stepping = false;
    std::mutex stepMutex;
    std::condition_variable stepDone;
    bool done = false;

    // Called by actors and shapes.
    void AddObject(btCollisionObject* object);
    void RemoveObject(btCollisionObject* object);
    void AddBody(ActorCore& actor);
    void RemoveBody(ActorCore& actor);
    // Forms the pairs of an object anew (the filter shader runs again).
    void Refilter(btCollisionObject* object);
    // The shader's answers for the actor's pairs (or one shape's) no longer hold.
    void MarkStale(const ActorCore* actor, const ShapeCore* shape);
    // Queues the lost reports of a shape's touching pairs and forgets its
    // pairs; wakes the bodies it touched when asked.
    void ForgetShape(ShapeCore& shape, bool actorRemoved, bool wakeOnLostTouch);

    // Filtering.
    PairRecord* Filter(ShapeCore& a, ShapeCore& b);
    bool AcceptObjects(const btCollisionObject* a, const btCollisionObject* b, bool sweep);
    bool SolvesObjects(const btCollisionObject* a, const btCollisionObject* b);

    void QueueTrigger(const PairRecord& record, PxPairFlag::Enum status, PxU8 pairFlags);
    ContactOut& QueueContact(const PairRecord& record, PxPairFlags events);
    void PrepareStep(float dt);
    void RunStep();
    void CollectReports();
    // Sleeps islands whose bodies have all rested long enough, and wakes
    // sleeping bodies the library woke with their island.
    void UpdateSleep(float dt);
    // Builds the constraints of the joints that act, before the step; tests
    // their forces against the break thresholds after it.
    void PrepareJoints();
    void FinishJoints();
    void Deliver();
};

} // namespace orvexpx::detail
