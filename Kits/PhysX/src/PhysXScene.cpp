// The scene over one rigid-body world: filtering through the engine's shader,
// materials through the contact-added callback, stepping as a dispatcher
// task, the kit's own sleeping, and the reports diffed from the persistent
// contact manifolds between steps.

#include "Kits/PhysX/src/PhysXInternal.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cstring>

namespace orvexpx
{
using namespace detail;

namespace
{
// Records the collision pools hold before the heap is used (see SceneCore).
constexpr int kManifoldPoolSize = 256;
constexpr int kAlgorithmPoolSize = 256;

// Bullet's filter and contact hooks are plain functions or hold no scene pointer, so they reach
// the scene through this global. The constructor sets it and the destructor clears it, which ties
// this code to one live scene at a time.
SceneCore* gScene = nullptr;

// The key does not depend on argument order: ids 7 and 3 give (3 << 32) | 7 either way round.
// Shape ids must be unique, or two pairs would share one record.
uint64_t PairKey(const ShapeCore& a, const ShapeCore& b)
{
    PxU32 low = std::min(a.id, b.id), high = std::max(a.id, b.id);
    return (uint64_t(low) << 32) | high;
}

// An object put into the world must carry an ObjectTag as its user pointer, because the callers
// here read the tag without a null check.
const ObjectTag* TagOf(const btCollisionObject* o)
{
    return static_cast<const ObjectTag*>(o->getUserPointer());
}

// The shape of a manifold point's side: the object's own, or the compound
// child the point's index names.
ShapeCore* ShapeAt(const btCollisionObject* o, int childIndex)
{
    const ObjectTag* tag = TagOf(o);
    // A tag with a shape belongs to an object made for that one shape. A tag without one belongs
    // to the actor's body, whose shapes are looked up through the compound.
    if (tag->shape != nullptr)
        return tag->shape;
    btCompoundShape* compound = tag->actor->compound;
    // The body may carry a shape other than the actor's compound. The point's index then says
    // nothing about compound children, and the carried shape's user pointer names the ShapeCore.
    if (o->getCollisionShape() != compound)
        return static_cast<ShapeCore*>(o->getCollisionShape()->getUserPointer());
    // An index outside the compound yields null, which CollectReports takes as a manifold to skip.
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
        return nullptr;
    return static_cast<ShapeCore*>(compound->getChildShape(childIndex)->getUserPointer());
}

// Calls f on the shapes an object stands for: one for a single-shape object, and for a body those
// attached shapes that have a child index. Shapes with a negative index are passed over.
template<class F>
void ForEachShapeOf(const btCollisionObject* o, F&& f)
{
    const ObjectTag* tag = TagOf(o);
    if (tag->shape != nullptr)
    {
        f(*tag->shape);
        return;
    }
    for (ShapeCore* s : tag->actor->shapes)
        if (s->childIndex >= 0)
            f(*s);
}

// Bullet's broad phase asks here before it forms a pair of objects.
struct OverlapFilter : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        // The broad phase asks again for pairs it holds: the shader runs only
        // for new ones.
        if (!gScene->sweeping && gScene->world->getPairCache()->findPair(p0, p1) != nullptr)
            return true;
        // During a sweep the pair cache is not consulted, because a pair it holds may still lack
        // the flag for continuous detection. Records that are still fresh keep this cheap, since
        // Filter then returns them without running the shader.
        return gScene->AcceptObjects(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                     static_cast<const btCollisionObject*>(p1->m_clientObject), gScene->sweeping);
    }
};

// Marks the parts of the step that sweep bodies along their motion: only
// pairs whose flags ask for continuous detection take part there.
struct World : btDiscreteDynamicsWorld
{
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void createPredictiveContacts(btScalar dt) override
    {
        // OverlapFilter reads the flag during the base call, so it must be cleared straight after.
        // Left set, the next broad phase would turn away pairs that ask for discrete contacts
        // alone.
        gScene->sweeping = true;
        btDiscreteDynamicsWorld::createPredictiveContacts(dt);
        gScene->sweeping = false;
    }
    void integrateTransforms(btScalar dt) override
    {
        gScene->sweeping = true;
        btDiscreteDynamicsWorld::integrateTransforms(dt);
        gScene->sweeping = false;
    }
};

// A manifold of two objects none of whose shape pairs asked to be solved
// gets a processing threshold no point meets, so the solver skips it.
struct Dispatcher : btCollisionDispatcher
{
    using btCollisionDispatcher::btCollisionDispatcher;
    btPersistentManifold* getNewManifold(const btCollisionObject* a, const btCollisionObject* b) override
    {
        // The choice is made once, when the manifold is created, from the records that filtering
        // has already filled in. The manifold still gathers points, so an unsolved pair can still
        // report touches.
        btPersistentManifold* m = btCollisionDispatcher::getNewManifold(a, b);
        if (!gScene->SolvesObjects(a, b))
            m->setContactProcessingThreshold(-BT_LARGE_FLOAT);
        return m;
    }
};

// Bullet asks this for a compound's child shapes before it tests them in detail. The broad phase
// accepts two objects as soon as one shape pair is wanted, so the unwanted child pairs have to be
// dropped here. Shapes without a ShapeCore pass, as they would with no callback set.
bool ChildPairFilter(const btCollisionShape* a, const btCollisionShape* b)
{
    auto* sa = static_cast<ShapeCore*>(a->getUserPointer());
    auto* sb = static_cast<ShapeCore*>(b->getUserPointer());
    if (sa == nullptr || sb == nullptr || gScene == nullptr)
        return true;
    PairRecord* record = gScene->Filter(*sa, *sb);
    return record != nullptr && record->accepted;
}

// When the two modes differ, the one with the larger enum value wins, which in PhysX's order is
// average, min, multiply, max. With inputs 0.5 and 0.8, average against multiply gives 0.4, while
// average on both sides gives 0.65.
float Combine(PxCombineMode::Enum a, PxCombineMode::Enum b, float x, float y)
{
    switch (std::max(a, b))
    {
    case PxCombineMode::eMIN:
        return std::min(x, y);
    case PxCombineMode::eMULTIPLY:
        return x * y;
    case PxCombineMode::eMAX:
        return std::max(x, y);
    default:
        return (x + y) * 0.5f;
    }
}

// Replaces Bullet's combined friction and restitution with values from the two shapes' materials.
// Bullet calls it just for objects that have the custom material callback flag. The first material
// stands for the whole shape, and dynamic friction is the one friction value used. If a side has
// no ShapeCore, Bullet's own values stay.
bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int)
{
    auto* s0 = static_cast<ShapeCore*>(w0->getCollisionShape()->getUserPointer());
    auto* s1 = static_cast<ShapeCore*>(w1->getCollisionShape()->getUserPointer());
    if (s0 == nullptr || s1 == nullptr)
        return false;
    const PxMaterial* m0 = s0->FirstMaterial();
    const PxMaterial* m1 = s1->FirstMaterial();
    point.m_combinedFriction = Combine(m0->getFrictionCombineMode(), m1->getFrictionCombineMode(),
                                       m0->getDynamicFriction(), m1->getDynamicFriction());
    point.m_combinedRestitution = Combine(m0->getRestitutionCombineMode(), m1->getRestitutionCombineMode(),
                                          m0->getRestitution(), m1->getRestitution());
    return true;
}

// Builds what the filter shader is told about one side of a pair. A static shape that is no
// trigger gives 0.
PxFilterObjectAttributes AttributesOf(const ShapeCore& s)
{
    PxFilterObjectAttributes a =
        s.actor->IsDynamic() ? PxFilterObjectAttributes(PxFilterObjectFlag::eRIGID_DYNAMIC) : 0;
    if (s.actor->IsKinematic())
        a |= PxFilterObjectFlag::eKINEMATIC;
    if (s.IsTrigger())
        a |= PxFilterObjectFlag::eTRIGGER;
    return a;
}

// Seconds a body must stay below its energy threshold before it may sleep: 0.4 is about 24 steps
// of 1/60 s. UpdateSleep lifts the wake counter back to at least this value whenever the body is
// too lively.
constexpr float kWakeCounterReset = 0.4f;
} // namespace

SceneCore* SceneCore::Live()
{
    return gScene;
}

SceneCore::SceneCore(const PxSceneDesc& desc) : taskManager(desc.cpuDispatcher)
{
    gravity = desc.gravity;
    callback = desc.simulationEventCallback;
    shader = desc.filterShader;
    shaderData = desc.filterShaderData;
    shaderDataSize = desc.filterShaderDataSize;
    cpuDispatcher = desc.cpuDispatcher;
    flags = desc.flags;
    bounceThreshold = desc.bounceThresholdVelocity;
    // The dispatcher gets just the task, so the task needs its own way back to the scene.
    stepTask.scene = this;

    // The collision library's default pools (4,096 manifolds and 4,096 pair
    // algorithms) are threaded into free lists when the scene is made, which
    // writes every page of about 4 MB; a scene that outgrows smaller pools
    // takes the rest from the heap, one record at a time, with the same results.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPoolSize;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPoolSize;
    configuration = new btDefaultCollisionConfiguration(pools);
    dispatcher = new Dispatcher(configuration);
    broadphase = new btDbvtBroadphase();
    solver = new btSequentialImpulseConstraintSolver();
    world = new World(dispatcher, broadphase, solver, configuration);
    overlapFilter = new OverlapFilter();
    world->getPairCache()->setOverlapFilterCallback(overlapFilter);
    world->setGravity(ToBt(gravity));
    // Bullet now refreshes the bounds of active objects alone. Code that moves or reshapes an
    // object at rest must call updateSingleAabb itself, as resetFiltering does.
    world->setForceUpdateAllAabbs(false);
    world->getSolverInfo().m_restitutionVelocityThreshold = bounceThreshold;
    // The scene pointer and the process-wide Bullet hooks must be in place before the first object
    // is added, since filtering and contact creation go through them.
    gScene = this;
    gCompoundChildShapePairCallback = ChildPairFilter;
    gCompoundCompoundChildShapePairCallback = ChildPairFilter;
    gContactAddedCallback = ContactAdded;
}

SceneCore::~SceneCore()
{
    // Joints built in this scene come out first, while the world and the bodies they refer to
    // still exist.
    if (PhysicsCore* physics = LivePhysics())
        for (JointCore* j : physics->joints)
            if (j->builtIn == this)
                j->Unbuild();
    // The actors outlive the scene. Their objects are taken out of the world and the back pointer
    // is cleared, so addActor will accept them in a later scene.
    for (ActorCore* a : actors)
    {
        if (a->IsDynamic())
            world->removeRigidBody(a->body);
        for (ShapeCore* s : a->shapes)
            if (s->object != nullptr)
                world->removeCollisionObject(s->object);
        a->scene = nullptr;
    }
    gScene = nullptr;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    gContactAddedCallback = nullptr;
    // The world goes before the filter, solver, broad phase, dispatcher and configuration because
    // it uses them; the rest follow in reverse order of creation.
    delete world;
    delete overlapFilter;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
}

// --- world membership ------------------------------------------------------------------

void SceneCore::AddObject(btCollisionObject* o)
{
    // Group 1 with a full mask lets objects through Bullet's own group test, which leaves the
    // choice of pairs to Filter.
    world->addCollisionObject(o, 1, -1);
}
void SceneCore::RemoveObject(btCollisionObject* o)
{
    world->removeCollisionObject(o);
}

// An awake body gets DISABLE_DEACTIVATION so that Bullet's own timers do not put it to sleep;
// UpdateSleep decides that instead.
void SceneCore::AddBody(ActorCore& a)
{
    world->addRigidBody(a.body, 1, -1);
    // Bullet gives a body the world's gravity when it is added, so the actor's own mass state has
    // to be applied after that call.
    a.ApplyMassState();
    // Adding may have put a kinematic or massless body to sleep.
    a.body->forceActivationState(a.asleep ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
}

void SceneCore::RemoveBody(ActorCore& a)
{
    // Joints on the actor are unbuilt before the body leaves, or the world would keep constraints
    // that point at a removed body.
    UnbuildJointsOf(a);
    world->removeRigidBody(a.body);
}

// Clears just the fresh mark on matching records, so the next Filter call runs the shader again
// while the touch state carries over. A null shape matches all of the actor's shapes.
void SceneCore::MarkStale(const ActorCore* actor, const ShapeCore* shape)
{
    for (auto& [key, record] : pairs)
        if (record.shape0->actor == actor || record.shape1->actor == actor)
            if (shape == nullptr || record.shape0 == shape || record.shape1 == shape)
                record.fresh = false;
}

void SceneCore::Refilter(btCollisionObject* o)
{
    const ObjectTag* tag = TagOf(o);
    // The records go stale first because refreshing the proxy may already ask the filter about new
    // pairs. The refresh itself is needed as well: it drops the pairs the cache holds, which
    // OverlapFilter would otherwise keep accepting without a look at the shader.
    MarkStale(tag->actor, tag->shape);
    if (o->getBroadphaseHandle() != nullptr)
        world->refreshBroadphaseProxy(o);
}

void PxScene::resetFiltering(PxRigidActor& actor)
{
    SceneCore& scene = SceneCore::Of(*this);
    ActorCore& a = ActorCore::Of(actor);
    if (a.scene != &scene)
    {
        ORVEXPX_INVALID("PxScene::resetFiltering: the actor is not in this scene");
        return;
    }
    if (scene.stepping)
    {
        ORVEXPX_INVALID("PxScene::resetFiltering: the scene is simulating");
        return;
    }
    // Children may have changed since the compound's box was computed. The box is renewed first,
    // then passed to the broad phase by updateSingleAabb below, and after that the pairs are
    // formed again.
    if (a.compound != nullptr)
        a.compound->recalculateLocalAabb();
    for (ShapeCore* s : a.shapes)
        if (s->object != nullptr && s->object->getBroadphaseHandle() != nullptr)
        {
            scene.world->updateSingleAabb(s->object);
            scene.Refilter(s->object);
        }
    if (a.body != nullptr && a.body->getBroadphaseHandle() != nullptr)
    {
        scene.world->updateSingleAabb(a.body);
        scene.Refilter(a.body);
    }
}

void PxScene::addActor(PxRigidActor& actor)
{
    SceneCore& scene = SceneCore::Of(*this);
    ActorCore& a = ActorCore::Of(actor);
    if (a.scene != nullptr)
    {
        ORVEXPX_INVALID("PxScene::addActor: the actor is in a scene already");
        return;
    }
    // The world belongs to the dispatcher's task from simulate until fetchResults, so membership
    // cannot change in between.
    if (scene.stepping)
    {
        ORVEXPX_INVALID("PxScene::addActor: the scene is simulating");
        return;
    }
    a.scene = &scene;
    scene.actors.push_back(&a);
    if (a.IsDynamic())
    {
        scene.AddBody(a);
        a.SyncFollowers();
    }
    for (ShapeCore* s : a.shapes)
        if (s->object != nullptr)
            scene.AddObject(s->object);
}

void PxScene::removeActor(PxRigidActor& actor, bool wakeOnLostTouch)
{
    SceneCore& scene = SceneCore::Of(*this);
    ActorCore& a = ActorCore::Of(actor);
    if (a.scene != &scene)
    {
        ORVEXPX_INVALID("PxScene::removeActor: the actor is not in this scene");
        return;
    }
    if (scene.stepping)
    {
        ORVEXPX_INVALID("PxScene::removeActor: the scene is simulating");
        return;
    }
    // Pairs are forgotten before the objects leave, while the records still lead to both shapes
    // and their actors. Lost-touch reports queued here go out with the next Deliver.
    for (ShapeCore* s : a.shapes)
        scene.ForgetShape(*s, true, wakeOnLostTouch);
    for (ShapeCore* s : a.shapes)
        if (s->object != nullptr)
            scene.RemoveObject(s->object);
    if (a.IsDynamic())
        scene.RemoveBody(a);
    // The scene check above stands for membership in this list, so find is expected to succeed;
    // erasing at end() would be undefined.
    scene.actors.erase(std::find(scene.actors.begin(), scene.actors.end(), &a));
    a.scene = nullptr;
}

PxU32 PxScene::getNbActors(PxU32 types) const
{
    PxU32 n = 0;
    for (ActorCore* a : SceneCore::Of(*this).actors)
        n += (types & (a->IsDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC
                                      : PxActorTypeSelectionFlag::eRIGID_STATIC)) != 0;
    return n;
}

PxU32 PxScene::getActors(PxU32 types, PxRigidActor** buffer, PxU32 size, PxU32 start) const
{
    PxU32 n = 0, index = 0;
    for (ActorCore* a : SceneCore::Of(*this).actors)
    {
        bool wanted = (types & (a->IsDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC
                                               : PxActorTypeSelectionFlag::eRIGID_STATIC)) != 0;
        // Index counts the actors of a wanted type and n the ones written. With five wanted
        // actors, start 2 and size 2, those at index 2 and 3 are written and the result is 2.
        if (wanted && index++ >= start && n < size)
            buffer[n++] = a->actor;
    }
    return n;
}

// --- filtering -----------------------------------------------------------------------------

PairRecord* SceneCore::Filter(ShapeCore& a, ShapeCore& b)
{
    // Ordering by id makes the shader see a pair the same way round however Bullet asks, and fixes
    // which side reports call shape 0.
    ShapeCore& s0 = a.id < b.id ? a : b;
    ShapeCore& s1 = a.id < b.id ? b : a;
    bool trigger = s0.IsTrigger() || s1.IsTrigger();
    ActorCore& a0 = *s0.actor;
    ActorCore& a1 = *s1.actor;
    // These pairs get no record at all: shapes of one actor, two triggers, or a query-only shape.
    // QueueTrigger relies on the trigger rule to tell the two sides apart.
    if (&a0 == &a1 || (s0.IsTrigger() && s1.IsTrigger()) || s0.IsQueryOnly() || s1.IsQueryOnly())
        return nullptr;
    if (!a0.IsDynamic() && !a1.IsDynamic())
        return nullptr;
    // Two actors that are both not simulated have nothing to solve, but a trigger between them may
    // still have to report an overlap.
    if (!a0.IsSimulated() && !a1.IsSimulated() && !trigger)
        return nullptr;
    uint64_t key = PairKey(s0, s1);
    auto known = pairs.find(key);
    // The shader's answer is kept until MarkStale clears it, so later filtering of the same pair
    // costs one lookup.
    if (known != pairs.end() && known->second.fresh)
        return &known->second;
    PxPairFlags pairFlags = 0;
    PxFilterFlags filterFlags = shader(AttributesOf(s0), s0.simulationFilter, AttributesOf(s1), s1.simulationFilter,
                                       pairFlags, shaderData, shaderDataSize);
    // A stale record is refilled in place, which keeps its touching flag and step stamp. The
    // touching list holds pointers to records, so the container must not move its elements when
    // another is inserted.
    PairRecord& record = known != pairs.end() ? known->second : pairs[key];
    record.fresh = true;
    record.shape0 = &s0;
    record.shape1 = &s1;
    record.trigger = trigger;
    // A pair needs a detection flag as well as a shader result that neither kills nor suppresses
    // it. A shader that sets eSOLVE_CONTACT alone gets no contacts.
    record.accepted = (filterFlags & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0 &&
                      (pairFlags & (PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT)) != 0;
    // Zero flags on a refused pair make the later tests for solving, continuous detection and
    // notifications fail without looking at accepted again.
    record.pairFlags = record.accepted ? pairFlags : 0;
    return &record;
}

// True if at least one shape pair of the two objects is wanted, and during a sweep if one also
// asks for continuous detection.
bool SceneCore::AcceptObjects(const btCollisionObject* a, const btCollisionObject* b, bool sweep)
{
    const ObjectTag* ta = TagOf(a);
    const ObjectTag* tb = TagOf(b);
    if (ta->actor == tb->actor)
        return false;
    bool any = false;
    ForEachShapeOf(a,
                   [&](ShapeCore& sa)
                   {
                       ForEachShapeOf(b,
                                      [&](ShapeCore& sb)
                                      {
                                          // Filter is called even after any is already true,
                                          // because it also creates the records. SolvesObjects and
                                          // CollectReports just look records up, so stopping early
                                          // would leave shape pairs without one.
                                          PairRecord* record = Filter(sa, sb);
                                          any = any ||
                                                (record != nullptr && record->accepted &&
                                                 (!sweep || (record->pairFlags & PxPairFlag::eDETECT_CCD_CONTACT)));
                                      });
                   });
    return any;
}

// One shape pair with eSOLVE_CONTACT is enough, since the threshold it controls covers a whole
// manifold. It looks records up and does not run the shader, so it depends on AcceptObjects having
// run for these objects.
bool SceneCore::SolvesObjects(const btCollisionObject* a, const btCollisionObject* b)
{
    bool solve = false;
    ForEachShapeOf(a,
                   [&](ShapeCore& sa)
                   {
                       ForEachShapeOf(b,
                                      [&](ShapeCore& sb)
                                      {
                                          auto at = pairs.find(PairKey(sa, sb));
                                          solve = solve || (at != pairs.end() &&
                                                            (at->second.pairFlags & PxPairFlag::eSOLVE_CONTACT));
                                      });
                   });
    return solve;
}

// --- reports ---------------------------------------------------------------------------------

void SceneCore::QueueTrigger(const PairRecord& r, PxPairFlag::Enum status, PxU8 pairFlags)
{
    // Filter refuses pairs of two triggers, so when shape 0 is not the trigger, shape 1 is taken
    // to be it.
    bool firstIsTrigger = r.shape0->IsTrigger();
    ShapeCore& trigger = firstIsTrigger ? *r.shape0 : *r.shape1;
    ShapeCore& other = firstIsTrigger ? *r.shape1 : *r.shape0;
    PxTriggerPair t;
    t.triggerShape = &trigger;
    t.triggerActor = trigger.actor->actor;
    t.otherShape = &other;
    t.otherActor = other.actor->actor;
    t.status = status;
    t.flags = pairFlags;
    triggers.push_back(t);
}

// The returned reference is good until the next contact is queued, as the vector may then move its
// elements.
ContactOut& SceneCore::QueueContact(const PairRecord& r, PxPairFlags events)
{
    ContactOut& c = contacts.emplace_back();
    c.header.actors[0] = r.shape0->actor->actor;
    c.header.actors[1] = r.shape1->actor->actor;
    c.pair.shapes[0] = r.shape0;
    c.pair.shapes[1] = r.shape1;
    c.pair.events = events;
    // The start of this report's points is kept as an index because points may still grow and
    // move; Deliver turns it into a pointer. Queue the contact before pushing its points, or the
    // index would land past them.
    c.firstPoint = PxU32(points.size());
    return c;
}

// --- removals ------------------------------------------------------------------------------

void SceneCore::ForgetShape(ShapeCore& shape, bool actorRemoved, bool wakeOnLostTouch)
{
    // Walks the whole pair map, so the cost grows with all recorded pairs and not just this
    // shape's own.
    for (auto at = pairs.begin(); at != pairs.end();)
    {
        PairRecord& r = at->second;
        if (r.shape0 != &shape && r.shape1 != &shape)
        {
            ++at;
            continue;
        }
        bool first = r.shape0 == &shape;
        ShapeCore& other = first ? *r.shape1 : *r.shape0;
        // Something resting on the removed shape has to wake, or it would stay asleep with its
        // support gone.
        if (r.touching && wakeOnLostTouch && other.actor->IsDynamic())
            other.actor->SetAwake(true);
        if (r.touching && (r.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST))
        {
            if (r.trigger)
                QueueTrigger(r, PxPairFlag::eNOTIFY_TOUCH_LOST,
                             shape.IsTrigger() ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER
                                               : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
            else
            {
                ContactOut& c = QueueContact(r, PxPairFlag::eNOTIFY_TOUCH_LOST);
                // The flags name the side that went away, so the receiver can tell which pointers
                // refer to a removed object.
                if (actorRemoved)
                    c.header.flags =
                        first ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
                c.pair.flags = first ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
            }
        }
        // The pointer must leave the touching list before the record is erased, or the next
        // CollectReports would read freed memory. The touchingNow list needs no such care, as it
        // is cleared before use.
        touching.erase(std::remove(touching.begin(), touching.end(), &r), touching.end());
        at = pairs.erase(at);
    }
}

// --- stepping ----------------------------------------------------------------------------------

void SceneCore::PrepareStep(float dt)
{
    // This runs on the caller's thread before the task is submitted, so it may touch the bodies
    // freely. Bullet has one iteration count for the whole world, hence the maximum over awake
    // simulated bodies.
    int iterations = 0;
    bool ccdScene = (flags & PxSceneFlag::eENABLE_CCD) != 0;
    for (ActorCore* a : actors)
    {
        if (!a->IsDynamic())
            continue;
        btRigidBody& b = *a->body;
        if (a->IsKinematic())
        {
            if (a->hasTarget)
            {
                // The library derives the velocity that reaches the target
                // in this step from the last pose and the new one.
                b.setWorldTransform(ToBt(a->target * a->massPose));
                // A target serves one step. Without a new one, the next step leaves the body's
                // pose alone.
                a->hasTarget = false;
            }
            continue;
        }
        if (a->asleep)
            continue;
        // Both counts are added because the solver takes a single number: 4 + 1 = 5 still runs the
        // minimum of 10 set below, while 20 + 4 runs 24.
        iterations = std::max(iterations, int(a->positionIterations + a->velocityIterations));
        // Damping 0.5 with a step of 0.02 s keeps 0.99 of the velocity. Damping 100 would give 1 -
        // 2 = -1 and reverse the motion, so the factor stops at 0.
        float linear = std::max(0.0f, 1 - a->linearDamping * dt);
        float angular = std::max(0.0f, 1 - a->angularDamping * dt);
        btVector3 w = b.getAngularVelocity() * angular;
        float speed = w.length();
        // Scaling the whole vector limits the speed and keeps the spin axis. The limit is applied
        // after damping, so it acts on the value the step starts with.
        if (speed > a->maxAngularVelocity)
            w *= a->maxAngularVelocity / speed;
        b.setLinearVelocity(b.getLinearVelocity() * linear);
        b.setAngularVelocity(w);
        bool ccd = ccdScene && (a->bodyFlags & PxRigidBodyFlag::eENABLE_CCD);
        if (ccd)
        {
            btVector3 low, high;
            a->compound->getAabb(btTransform::getIdentity(), low, high);
            btVector3 size = high - low;
            float smallest = std::max(0.0f, std::min(size.x(), std::min(size.y(), size.z())));
            // Bullet sweeps a body when it moves farther in a step than this threshold. For a
            // smallest extent of 0.2 the threshold is 0.1 and the swept sphere's radius 0.08, a
            // little under half the extent, so the sphere fits inside the box.
            b.setCcdMotionThreshold(smallest * 0.5f);
            b.setCcdSweptSphereRadius(smallest * 0.4f);
        }
        else
            b.setCcdMotionThreshold(0);
    }
    // The sequential-impulse solver needs its own default of 10 iterations
    // to hold stacks; bodies asking for more get more.
    world->getSolverInfo().m_numIterations = std::max(iterations, 10);
    PrepareJoints();
}

void SceneCore::StepTask::run()
{
    SceneCore& s = *scene;
    // This runs on whichever thread the dispatcher uses, and so do the filter shader calls made
    // during the step. The completion's reference is dropped after the step's reports are
    // collected.
    s.RunStep();
    if (s.completion != nullptr)
        s.completion->removeReference();
}

void SceneCore::StepTask::release()
{
    SceneCore& s = *scene;
    // Run does not set done, so a completion task may start before the step counts as finished;
    // fetchResults(true) waits for that. Notifying under the lock keeps a waiter from going on to
    // delete the scene before notify_all has returned.
    std::lock_guard<std::mutex> lock(s.stepMutex);
    s.done = true;
    s.stepDone.notify_all();
}

void SceneCore::RunStep()
{
    // With zero substeps Bullet takes one step of exactly stepTime and keeps no leftover time for
    // the next call.
    world->stepSimulation(stepTime, 0, stepTime);
    FinishJoints();
    // The number rises before the reports are collected so that last step's stamps no longer
    // match. Sleeping is settled before them too, because a persisting touch is reported according
    // to whether its actors are awake.
    ++stepNumber;
    UpdateSleep(stepTime);
    CollectReports();
}

// A body rests while its energy stays below its threshold for its wake
// counter, but it sleeps only with its island (the bodies the library joined
// through contacts and joints in this step): a body put to sleep beside an
// awake neighbour would be woken by the library's island manager in the next
// step, so a pile would never come to rest. An island sleeps when every body
// in it has rested; the library then keeps it asleep until something wakes
// one of its bodies, and wakes the others with it.
void SceneCore::UpdateSleep(float dt)
{
    restlessIslands.assign(size_t(world->getNumCollisionObjects()), 0);
    auto markRestless = [&](const btRigidBody& b)
    {
        int tag = b.getIslandTag();
        if (tag >= 0 && size_t(tag) < restlessIslands.size())
            restlessIslands[size_t(tag)] = 1;
    };
    // A threshold of zero or less means the body does not rest, and it keeps its whole island
    // awake.
    auto rested = [](const ActorCore& a) { return a.sleepThreshold > 0 && a.wakeCounter <= 0; };
    for (ActorCore* a : actors)
    {
        if (!a->IsDynamic())
            continue;
        btRigidBody& b = *a->body;
        if (a->asleep)
        {
            // The library woke the island: an awake body or a joint reached it.
            if (b.getActivationState() != ISLAND_SLEEPING)
            {
                a->SetAwake(true);
                markRestless(b);
            }
            continue;
        }
        if (a->IsKinematic())
            continue;
        if (a->sleepThreshold > 0)
        {
            btVector3 v = b.getLinearVelocity();
            // The transposed rotation turns the spin into the body's frame, where the inertia is
            // given as one value per axis.
            btVector3 w = b.getWorldTransform().getBasis().transpose() * b.getAngularVelocity();
            float m = a->mass > 0 ? a->mass : 1;
            // Energy per unit of mass, so one threshold suits light and heavy bodies: a speed of
            // 0.1 without spin gives 0.5 * 0.01 = 0.005 at any mass. A mass of zero is replaced by
            // 1 to avoid dividing by it.
            float energy = 0.5f * (v.length2() + (w * w).dot(ToBt(a->inertia)) / m);
            if (energy < a->sleepThreshold)
                a->wakeCounter = std::max(0.0f, a->wakeCounter - dt);
            else
                a->wakeCounter = std::max(a->wakeCounter, kWakeCounterReset);
        }
        if (!rested(*a))
            markRestless(b);
    }
    // A second pass is needed because an island's mark is final once all bodies have been looked
    // at.
    for (ActorCore* a : actors)
    {
        if (!a->IsDynamic() || a->asleep)
            continue;
        int tag = a->body->getIslandTag();
        // A body with no usable island tag has no neighbours to wait for and is judged by its own
        // rest alone.
        bool islandRested = tag < 0 || size_t(tag) >= restlessIslands.size() || restlessIslands[size_t(tag)] == 0;
        if (!a->IsKinematic() && rested(*a) && islandRested)
            a->SetAwake(false);
        // Followers are updated also for kinematic bodies and for a body put to sleep just above,
        // since both may have moved in this step.
        a->SyncFollowers();
    }
}

void SceneCore::CollectReports()
{
    touchingNow.clear();
    int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i)
    {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int n = m->getNumContacts();
        if (n == 0)
            continue;
        // The first point decides the shape pair, and the manifold's other points are credited to
        // it as well.
        const btManifoldPoint& first = m->getContactPoint(0);
        ShapeCore* sa = ShapeAt(m->getBody0(), first.m_index0);
        ShapeCore* sb = ShapeAt(m->getBody1(), first.m_index1);
        if (sa == nullptr || sb == nullptr)
            continue;
        auto at = pairs.find(PairKey(*sa, *sb));
        if (at == pairs.end() || !at->second.accepted)
            continue;
        PairRecord& r = at->second;
        // One pair may have several manifolds; the first that counts stands for it. A trigger
        // manifold without overlap is passed over before the stamp, so a later one can still
        // count.
        if (r.touchStep == stepNumber)
            continue;
        if (r.trigger)
        {
            // Bullet also keeps points with a small gap. A trigger needs a distance of 0 or less,
            // so a gap of 0.01 is no overlap, while an ordinary pair counts as touching with such
            // a point.
            bool overlap = false;
            for (int k = 0; k < n && !overlap; ++k)
                overlap = m->getContactPoint(k).getDistance() <= 0;
            if (!overlap)
                continue;
        }
        r.touchStep = stepNumber;
        r.manifold = m;
        touchingNow.push_back(&r);
    }

    for (PairRecord* r : touchingNow)
    {
        bool was = r->touching;
        r->touching = true;
        if (r->trigger)
        {
            // Triggers report the start and the end of an overlap, and nothing in between.
            if (!was && (r->pairFlags & PxPairFlag::eNOTIFY_TOUCH_FOUND))
                QueueTrigger(*r, PxPairFlag::eNOTIFY_TOUCH_FOUND, 0);
            continue;
        }
        // The flag saved from the last step makes the difference between found and persists; the
        // pair's own flags then drop what was not asked for.
        PxPairFlags events = was ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
        events &= r->pairFlags;
        // A pair at rest between sleeping or static actors does not persist.
        if (events == PxPairFlag::eNOTIFY_TOUCH_PERSISTS && !r->shape0->actor->IsAwake() &&
            !r->shape1->actor->IsAwake())
            events = 0;
        if (events == 0)
            continue;
        ContactOut& c = QueueContact(*r, events);
        if (r->pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS)
        {
            btPersistentManifold* m = r->manifold;
            // The manifold's body 0 is shape 0's side unless swapped.
            bool swapped = ShapeAt(m->getBody0(), m->getContactPoint(0).m_index0) != r->shape0;
            bool impulses = (r->pairFlags & PxPairFlag::eSOLVE_CONTACT) != 0;
            for (int k = 0; k < m->getNumContacts(); ++k)
            {
                const btManifoldPoint& p = m->getContactPoint(k);
                PxContactPairPoint out;
                out.position = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
                // Bullet's normal points from body B towards body A. Turning it when the sides are
                // swapped makes the reported normal point towards shape 0 in both cases.
                out.normal = FromBt(swapped ? -p.m_normalWorldOnB : p.m_normalWorldOnB);
                out.separation = p.getDistance();
                // Points of a pair that did not ask to be solved report a zero impulse, even if
                // their manifold was solved for another shape pair.
                out.impulse = impulses ? out.normal * p.getAppliedImpulse() : PxVec3();
                points.push_back(out);
            }
            c.pair.contactCount = PxU16(m->getNumContacts());
            c.pair.contactStreamSize = PxU32(c.pair.contactCount * sizeof(PxContactPairPoint));
            if (impulses)
                c.pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
        }
    }

    // Here touching still holds last step's pairs. Those without this step's stamp have parted;
    // their records stay in the map so that a new touch needs no shader call.
    for (PairRecord* r : touching)
    {
        if (r->touchStep == stepNumber)
            continue;
        r->touching = false;
        if (!(r->pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST))
            continue;
        if (r->trigger)
            QueueTrigger(*r, PxPairFlag::eNOTIFY_TOUCH_LOST, 0);
        else
            QueueContact(*r, PxPairFlag::eNOTIFY_TOUCH_LOST);
    }
    // This step's list becomes the base for the next comparison, and the old one's storage is used
    // again.
    touching.swap(touchingNow);
}

void SceneCore::Deliver()
{
    // The callbacks may release objects, which queues reports for the next
    // fetch: deliver from copies.
    KitVector<ContactOut> outContacts;
    KitVector<PxContactPairPoint> outPoints;
    KitVector<PxTriggerPair> outTriggers;
    KitVector<PxConstraintInfo> outBreaks;
    outContacts.swap(contacts);
    outPoints.swap(points);
    outTriggers.swap(triggers);
    outBreaks.swap(breaks);
    // The queues are emptied even without a callback, so reports do not pile up for a callback set
    // later.
    if (callback == nullptr)
        return;
    if (!outBreaks.empty())
        callback->onConstraintBreak(outBreaks.data(), PxU32(outBreaks.size()));
    for (ContactOut& c : outContacts)
    {
        // The points no longer move now, so the index can become a pointer. It is good during the
        // callback, since outPoints is freed when Deliver returns; a receiver that wants the
        // points later must copy them.
        if (c.pair.contactCount > 0)
            c.pair.contactStream = reinterpret_cast<const PxU8*>(outPoints.data() + c.firstPoint);
        callback->onContact(c.header, &c.pair, 1);
    }
    if (!outTriggers.empty())
        callback->onTrigger(outTriggers.data(), PxU32(outTriggers.size()));
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
{
    // Copies what fits and returns that number. With no points the copy is skipped, as the stream
    // pointer is set in Deliver just for contacts that have some.
    PxU32 n = std::min(bufferSize, PxU32(contactCount));
    if (n > 0)
        std::memcpy(static_cast<void*>(buffer), contactStream, n * sizeof(PxContactPairPoint));
    return n;
}

void PxScene::simulate(float elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool controlSimulation)
{
    SceneCore& s = SceneCore::Of(*this);
    if (!IsFinite(elapsedTime) || elapsedTime <= 0 || !controlSimulation)
    {
        ORVEXPX_REFUSE("PxScene::simulate: the step must be finite and positive (%g)", double(elapsedTime));
        return;
    }
    if (s.stepping)
    {
        ORVEXPX_INVALID("PxScene::simulate: the last step's results were not fetched");
        return;
    }
    s.stepTime = elapsedTime;
    s.PrepareStep(elapsedTime);
    s.completion = completionTask;
    // The extra reference holds the completion task back until StepTask::run drops it after the
    // step.
    if (completionTask != nullptr)
        completionTask->addReference();
    // Both flags are set before the task is submitted, since the dispatcher may run it at once.
    // Setting done afterwards could wipe out a step that had already finished and leave
    // fetchResults waiting forever.
    s.stepping = true;
    s.done = false;
    s.cpuDispatcher->submitTask(s.stepTask);
}

bool PxScene::checkResults(bool block)
{
    SceneCore& s = SceneCore::Of(*this);
    // With no step under way the answer is false even when blocking, so fetchResults does not wait
    // for a step nobody started.
    if (!s.stepping)
        return false;
    std::unique_lock<std::mutex> lock(s.stepMutex);
    if (block)
        s.stepDone.wait(lock, [&] { return s.done; });
    return s.done;
}

bool PxScene::fetchResults(bool block)
{
    SceneCore& s = SceneCore::Of(*this);
    if (!checkResults(block))
        return false;
    // Cleared before the callbacks run, so they may add or remove actors, which is refused while
    // stepping is set.
    s.stepping = false;
    s.completion = nullptr;
    s.Deliver();
    return true;
}

void PxScene::setGravity(const PxVec3& g)
{
    SceneCore& s = SceneCore::Of(*this);
    if (!g.isFinite())
    {
        ORVEXPX_REFUSE("PxScene::setGravity: non-finite vector");
        return;
    }
    s.gravity = g;
    s.world->setGravity(ToBt(g));
    // Setting the world's gravity also writes it to the bodies, so each dynamic actor's own mass
    // state is applied again afterwards.
    for (ActorCore* a : s.actors)
        if (a->IsDynamic())
            a->ApplyMassState();
}

PxVec3 PxScene::getGravity() const
{
    return SceneCore::Of(*this).gravity;
}

void PxScene::setBounceThresholdVelocity(float velocity)
{
    SceneCore& s = SceneCore::Of(*this);
    if (!IsFinite(velocity) || velocity < 0)
    {
        ORVEXPX_REFUSE("PxScene::setBounceThresholdVelocity: invalid value %g", double(velocity));
        return;
    }
    s.bounceThreshold = velocity;
    s.world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

float PxScene::getBounceThresholdVelocity() const
{
    return SceneCore::Of(*this).bounceThreshold;
}

void PxScene::setSimulationEventCallback(PxSimulationEventCallback* cb, PxU32)
{
    SceneCore::Of(*this).callback = cb;
}

PxSimulationEventCallback* PxScene::getSimulationEventCallback(PxU32) const
{
    return SceneCore::Of(*this).callback;
}

void PxScene::getSimulationStatistics(PxSimulationStatistics& statistics) const
{
    statistics = PxSimulationStatistics();
    for (ActorCore* a : SceneCore::Of(*this).actors)
    {
        statistics.nbShapes += PxU32(a->shapes.size());
        if (!a->IsDynamic())
            ++statistics.nbStaticBodies;
        else if (a->IsKinematic())
        {
            ++statistics.nbKinematicBodies;
            // Kinematic bodies count as active whether or not they are asleep.
            ++statistics.nbActiveKinematicBodies;
        }
        else
        {
            ++statistics.nbDynamicBodies;
            statistics.nbActiveDynamicBodies += a->asleep ? 0 : 1;
        }
    }
}

PxSceneFlags PxScene::getFlags() const
{
    return SceneCore::Of(*this).flags;
}
PxTaskManager* PxScene::getTaskManager() const
{
    return &const_cast<SceneCore&>(SceneCore::Of(*this)).taskManager;
}
PxCpuDispatcher* PxScene::getCpuDispatcher() const
{
    return SceneCore::Of(*this).cpuDispatcher;
}

void PxScene::reportBrokenConstraint(const PxConstraintInfo& info)
{
    // Breaks wait here until the next Deliver, which hands them over ahead of contacts and
    // triggers.
    SceneCore::Of(*this).breaks.push_back(info);
}

void PxScene::release()
{
    SceneCore& s = SceneCore::Of(*this);
    // The running task still uses the scene, so release waits for it first. That fetch also
    // delivers the step's reports, so callbacks may run from inside release.
    if (s.stepping)
        fetchResults(true);
    PhysicsCore::Get().scene = nullptr;
    KitDelete(&s);
}

} // namespace orvexpx
