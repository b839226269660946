/*
 * Keeps the 2D solver world and the manager that drives it, and moves poses from solver bodies to
 * Transforms. FixedUpdate steps the world, writes the poses back from shallow to deep bodies, then
 * runs the effector, joint-break and contact steps; Interpolate later places bodies between or
 * beyond those poses for display. The world state and the manager are separate singletons that may
 * be created in either order, each creation linking the two. Bodies are reached through intrusive
 * lists, and m_BodyListsChanged tells the next FixedUpdate to rebuild the interpolation list from
 * the depth lists.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/PlayerLoop/TimeManager.h"

using namespace orvex;

namespace
{
// Null until InitializePhysics2DHooks and again after CleanupPhysics2DHooks; the accessors below
// then return null as well.
Physics2DWorldState* s_WorldState = nullptr;
Physics2DManager* s_Manager = nullptr;

bool IsFinite(float value)
{
    return std::isfinite(value);
}

} // namespace

void Rigidbody2DList::PushBack(Rigidbody2DListNode& node)
{
    node.AppendTo(m_Head);
}

void Rigidbody2DList::Clear()
{
    // Each node is unlinked one by one, not just the head reset, so that bodies which outlive the
    // list do not keep pointers into it.
    while (m_Head.next != &m_Head)
        m_Head.next->Unlink();
}

Transform* TransformOfComponent(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

float ZTwistOf(const Quaternionf& rotation)
{
    // q and -q are the same rotation. Flipping the sign to make w non-negative keeps the angle
    // within -pi to pi: z = w = 0.7071 and z = w = -0.7071 both give pi/2.
    const float sign = rotation.w < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(rotation.z * sign, rotation.w * sign);
}

Quaternionf WithZTwist(const Quaternionf& rotation, float angle)
{
    // Takes the rotation's own turn about z off and puts `angle` in its place, leaving the tilt
    // about x and y as it was. A pure z turn of 30 degrees with an angle of 90 degrees comes out
    // as 90, not 120. Both turns multiply from the left, so they act about the outer z axis.
    Quaternionf r = Normalize(rotation);
    if (r.w < 0.0f)
        r = Quaternionf(-r.x, -r.y, -r.z, -r.w);
    const float twist = 2.0f * std::atan2(r.z, r.w);
    const Quaternionf untwist(0.0f, 0.0f, std::sin(-twist * 0.5f), std::cos(-twist * 0.5f));
    const Quaternionf turn(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    return turn * untwist * r;
}

// --- The world ---

void Physics2DWorldState::CreateWorld(const Vector2f& gravity)
{
    // Overwrites the world pointer, so an existing world has to be destroyed first.
    world = ORVEX_NEW(b2World, kMemPhysics2D, b2Vec2(gravity.x, gravity.y));
    // The listener and the filter are members of the state, so they carry over when the world is
    // destroyed and created again.
    world->SetContactListener(&contactListener);
    world->SetContactFilter(&contactFilter);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    ground.active = true;
    ground.gravityScale = 1.0f;
    groundBody = world->CreateBody(&ground);
}

void Physics2DWorldState::DestroyWorld()
{
    if (world == nullptr)
        return;
    // Runs first, while the world and its bodies still exist.
    EndEffectorContacts(*world);
    if (groundBody != nullptr)
        world->DestroyBody(groundBody);
    ORVEX_DELETE(world, kMemPhysics2D);
    // With the pointers cleared, a second call does nothing and the accessors return null.
    world = nullptr;
    groundBody = nullptr;
}

Physics2DWorldState* GetPhysics2DWorldState()
{
    return s_WorldState;
}

b2World* GetPhysics2DWorld()
{
    return s_WorldState != nullptr ? s_WorldState->world : nullptr;
}

b2Body* GetPhysics2DGroundBody()
{
    return s_WorldState != nullptr ? s_WorldState->groundBody : nullptr;
}

void InitializePhysics2DHooks()
{
    if (s_WorldState != nullptr)
        return;
    GetGlobalCallbacks().sceneUnloaded.Register(&ResetEmptyWorldAfterSceneUnload);
    s_WorldState = ORVEX_NEW(Physics2DWorldState, kMemPhysics);
    // Null when the manager does not exist yet; CreatePhysics2DManager fills it in later.
    s_WorldState->manager = GetPhysics2DManagerPtr();
    s_WorldState->CreateWorld(Vector2f(0.0f, -9.81f));
}

void CleanupPhysics2DHooks()
{
    if (s_WorldState == nullptr)
        return;
    // Unregistered first, so a scene unload can no longer reach the state being taken down.
    GetGlobalCallbacks().sceneUnloaded.Unregister(&ResetEmptyWorldAfterSceneUnload);
    // Components that outlive the world forget what it held for them.
    if (b2World* world = s_WorldState->world)
    {
        // The walk has to come before DestroyWorld, after which the body, fixture and joint lists
        // are gone. Entries without user data, such as the ground body, have no component to tell.
        for (b2Body* body = world->bodyList; body != nullptr; body = body->next)
        {
            for (b2Fixture* fixture = body->fixtureList; fixture != nullptr; fixture = fixture->next)
            {
                if (fixture->userData != nullptr)
                    static_cast<Collider2D*>(fixture->userData)->ForgetShapes();
            }
            if (body->userData != nullptr)
                static_cast<Rigidbody2D*>(body->userData)->ForgetBody();
        }
        for (b2Joint* joint = world->jointList; joint != nullptr; joint = joint->next)
        {
            if (joint->userData != nullptr)
                static_cast<Joint2D*>(joint->userData)->ForgetJoint();
        }
    }
    s_WorldState->DestroyWorld();
    // Cleared after the world, because destroying fixtures can still call into the listener.
    s_WorldState->contactListener.Clear();
    s_WorldState->manager = nullptr;
    ORVEX_DELETE(s_WorldState, kMemPhysics);
    s_WorldState = nullptr;
}

void ResetEmptyWorldAfterSceneUnload(int32_t)
{
    Physics2DWorldState* state = s_WorldState;
    if (state == nullptr || state->world == nullptr)
        return;
    b2World& world = *state->world;
    // The ground body counts as one, so an empty world has a body count of 1.
    if (world.bodyCount > 1 || world.jointCount != 0)
        return;
    // Fixtures or joints attached to the ground body also mean that the world is in use.
    if (state->groundBody != nullptr && (state->groundBody->fixtureList != nullptr || state->groundBody->jointList))
        return;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    // The ground body is replaced along with the world, so pointers to either must not be kept
    // across a scene unload.
    state->DestroyWorld();
    state->CreateWorld(gravity);
}

// --- The manager ---

Physics2DManager::Physics2DManager() : m_ColliderClasses(kMemPhysics)
{
    // The collider classes are Collider2D and everything derived from it.
    if (const RuntimeTypeRecord* collider = FindTypeByName("Collider2D"))
        m_ColliderClasses.push_back(collider);
    // The three steps have defaults from the start and SetLaterSteps puts them back for null, so
    // FixedUpdate can call them without a test.
    m_EffectorStep = &UpdateEffectors2D;
    m_JointBreakStep = &BreakJoints2D;
    m_ContactStep = [](float) { ProcessContacts(nullptr, true); };
}

Physics2DManager::~Physics2DManager()
{
    // Bodies can outlive the manager; unlinking their nodes keeps them from pointing at list heads
    // that are about to be freed.
    for (Rigidbody2DList& list : m_DepthLists)
        list.Clear();
    m_InterpolationList.Clear();
}

void Physics2DManager::SetLaterSteps(StepFunction effectors, StepFunction jointBreaks, StepFunction contacts)
{
    m_EffectorStep = effectors != nullptr ? effectors : &UpdateEffectors2D;
    m_JointBreakStep = jointBreaks != nullptr ? jointBreaks : &BreakJoints2D;
    m_ContactStep = contacts != nullptr ? contacts : [](float) { ProcessContacts(nullptr, true); };
}

void Physics2DManager::RegisterBodyDepth(Rigidbody2D& body)
{
    Transform* transform = TransformOfComponent(body);
    // A body without a Transform counts as depth 0. Depths past the last list share that list,
    // where the order is that of registration, not of depth.
    int32_t depth = transform != nullptr ? transform->GetDepth() : 0;
    if (depth > kPhysics2DDepthLists - 1)
        depth = kPhysics2DDepthLists - 1;
    // Appending unlinks the node first, so registering a body again after its depth changed moves
    // it instead of listing it twice.
    m_DepthLists[depth].PushBack(body.GetDepthNode());
    m_BodyListsChanged = true;
}

void Physics2DManager::RemoveBody(Rigidbody2D& body)
{
    // Unlinking a node that is in no list does nothing, so a body that does not interpolate needs
    // no special case.
    body.GetDepthNode().Unlink();
    body.GetInterpolationNode().Unlink();
    m_BodyListsChanged = true;
}

void Physics2DManager::SetTransformMessagesEnabled(bool enabled)
{
    MessageHandler& handler = GetMessageHandler();
    for (const RuntimeTypeRecord* record : m_ColliderClasses)
    {
        // Relies on a class and its descendants having consecutive type indices, starting with the
        // class itself: index 40 with a count of 3 covers 40, 41 and 42.
        for (uint32_t i = 0; i < record->descendantCount; ++i)
            handler.SetDeliveryEnabled(record->runtimeTypeIndex + i, kOnTransformChanged, enabled);
    }
    m_TransformMessagesEnabled = enabled;
}

void Physics2DManager::FixedUpdate()
{
    Physics2DWorldState* state = s_WorldState;
    TimeManager* time = GetTimeManagerPtr();
    if (state == nullptr || state->world == nullptr || time == nullptr)
        return;
    const float dt = time->GetFixedDeltaTime();

    // Before the step the current pose is still that of the previous one, so it is saved here as
    // the starting point for interpolation. WriteBack then replaces the current pose.
    m_InterpolationList.ForEach(
        [](Rigidbody2D& body)
        {
            if (!body.GetSimulated())
                return;
            const bool interpolates = body.GetInterpolation() != kInterpolateNone;
            if (interpolates)
                body.GetPreviousPose() = body.GetCurrentPose();
            body.SetHasPreviousPose(interpolates);
        });

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    state->world->Step(dt, settings != nullptr ? settings->GetVelocityIterations() : 8,
                       settings != nullptr ? settings->GetPositionIterations() : 3);

    // Colliders must not react to the poses the solver itself produces, so their transform
    // messages are off during the write-back.
    SetTransformMessagesEnabled(false);
    // WriteBack puts the interpolating bodies back while the flag is set, so the flag may only be
    // cleared after the loop over the depths.
    if (m_BodyListsChanged)
        m_InterpolationList.Clear();
    // Parents are written before their children. In the other order, writing a parent would carry
    // along a child that already had its final pose.
    for (int32_t depth = 0; depth < kPhysics2DDepthLists; ++depth)
        m_DepthLists[depth].ForEach([this, depth](Rigidbody2D& body) { WriteBack(body, depth); });
    m_BodyListsChanged = false;
    SetTransformMessagesEnabled(true);

    // These run once the Transforms hold the new poses and the messages are on again, so contact
    // messages, sent last by default, find the state after the step.
    m_EffectorStep(dt);
    m_JointBreakStep(dt);
    m_ContactStep(dt);
}

void Physics2DManager::WriteBack(Rigidbody2D& body, int32_t depth)
{
    if (!body.GetSimulated())
        return;
    // Done before the awake test, so a pending move is finished for a sleeping body too.
    body.FinishMovePosition();
    body.FinishMoveRotation();
    // Sleeping bodies are listed as well, since the list is not rebuilt when they wake;
    // Interpolate checks the awake state itself.
    if (m_BodyListsChanged && body.GetInterpolation() != kInterpolateNone)
        m_InterpolationList.PushBack(body.GetInterpolationNode());

    b2Body* solverBody = body.GetBody();
    if (solverBody == nullptr)
        return;
    // A sleeping body has not moved, so its Transform is left alone. A static body below a parent
    // is the exception: the parent's write may have shifted it, and it is put back at its solver
    // pose.
    const bool staticChild = depth > 0 && body.GetBodyType() == RigidbodyType2D::Static;
    if (!solverBody->IsAwake() && !staticChild)
        return;
    Transform* transform = TransformOfComponent(body);
    if (transform == nullptr)
        return;

    b2Vec2 position = solverBody->GetPosition();
    float angle = solverBody->GetAngle();
    if (!IsFinite(position.x) || !IsFinite(position.y) || !IsFinite(angle))
    {
        // A pose that blew up goes back to the origin at rest.
        solverBody->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
        if (solverBody->type != b2_staticBody)
        {
            solverBody->linearVelocity.SetZero();
            if (!solverBody->IsFixedRotation())
                solverBody->angularVelocity = 0.0f;
        }
        RecreateJointsAttachedTo(*solverBody);
        // Read again after the reset, so that the Transform receives the origin and not the broken
        // pose.
        position = solverBody->GetPosition();
        angle = solverBody->GetAngle();
    }

    Physics2DPose pose;
    Vector3f current;
    transform->GetPositionAndRotation(current, pose.rotation);
    // The solver knows only x, y and the angle about z. The height and the tilt are taken from the
    // Transform, so they survive the write.
    pose.position = Vector3f(position.x, position.y, current.z);
    pose.rotation = WithZTwist(pose.rotation, angle);
    // The flag has to enclose the write: during FixedUpdate only the collider classes have their
    // messages off, so the body can still be told of the change and needs to know where it came
    // from.
    body.SetWrittenByPhysics(true);
    transform->SetPositionAndRotation(pose.position, pose.rotation);
    body.GetCurrentPose() = pose;
    body.GetRenderedPose() = pose;
    body.SetWrittenByPhysics(false);
}

void Physics2DManager::Interpolate()
{
    TimeManager* time = GetTimeManagerPtr();
    // Returning here for an empty list also avoids switching the message delivery off and on.
    if (m_InterpolationList.IsEmpty() || time == nullptr)
        return;
    SetTransformMessagesEnabled(false);
    MessageHandler& handler = GetMessageHandler();
    const uint32_t bodyClass = Rigidbody2D::GetTypeStatic().runtimeTypeIndex;
    handler.SetDeliveryEnabled(bodyClass, kOnTransformChanged, false);

    // The difference is taken in double: the two clocks grow large over a
    // long session and their float forms would jitter.
    const float elapsed = static_cast<float>(time->GetCurTime() - time->GetFixedTime());
    const float fixedDelta = time->GetFixedDeltaTime();
    m_InterpolationList.ForEach(
        [elapsed, fixedDelta](Rigidbody2D& body)
        {
            b2Body* solverBody = body.GetBody();
            // A sleeping body keeps the pose it was last given, and a body without a previous pose
            // has nothing to blend from.
            if (!body.GetSimulated() || !body.HasPreviousPose() || body.GetInterpolation() == kInterpolateNone ||
                solverBody == nullptr || !solverBody->IsAwake())
                return;
            Transform* transform = TransformOfComponent(body);
            if (transform == nullptr)
                return;
            const Physics2DPose& previous = body.GetPreviousPose();
            const Physics2DPose& current = body.GetCurrentPose();
            Physics2DPose pose;
            if (body.GetInterpolation() == kInterpolate)
            {
                // With a step of 0.02 and 0.005 elapsed, s is 0.25, so a body that went from x = 1
                // to x = 2 is shown at 1.25. The display thus trails the solver by up to one step.
                // A step length of 0 shows the current pose.
                float s = fixedDelta > 0.0f ? elapsed / fixedDelta : 1.0f;
                s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
                pose.position = previous.position * (1.0f - s) + current.position * s;
                pose.rotation = Slerp(previous.rotation, current.rotation, s);
            }
            else
            {
                // Extrapolation runs ahead of the solver: at 2 units per second and 0.005 elapsed,
                // the body is shown 0.01 further on. The rotation is not extrapolated.
                const Vector2f velocity = body.GetVelocity();
                pose.position = current.position + Vector3f(velocity.x * elapsed, velocity.y * elapsed, 0.0f);
                pose.rotation = current.rotation;
            }
            body.SetWrittenByPhysics(true);
            // Taken from the Transform as it is now, so a height changed since the last step is
            // not overwritten.
            pose.position.z = transform->GetPosition().z;
            transform->SetPositionAndRotation(pose.position, pose.rotation);
            // The current pose stays untouched, so the next frame blends from solver poses and not
            // from a displayed one.
            body.GetRenderedPose() = pose;
            body.SetWrittenByPhysics(false);
        });

    handler.SetDeliveryEnabled(bodyClass, kOnTransformChanged, true);
    SetTransformMessagesEnabled(true);
}

// The pair has to be ordered as OrderColliderPair returns it: the same colliders the other way
// round are a different key and would not be found.
void Physics2DManager::SetPairIgnored(const ColliderPair2D& pair, bool ignore)
{
    if (ignore)
        m_IgnoredPairs.insert(pair);
    else
        m_IgnoredPairs.erase(pair);
}

void Physics2DManager::ForgetIgnoredPairs(const Collider2D& collider)
{
    // Walks the whole set, as a collider may be on either side of a pair. An entry left behind
    // could match a later collider allocated at the same address.
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
        it = it->first == &collider || it->second == &collider ? m_IgnoredPairs.erase(it) : std::next(it);
}

GameObject* Physics2DManager::GetCollisionGameObject(const Physics2DRaycastHit& hit)
{
    // A hit without a collider is a miss. Otherwise the body's game object takes precedence over
    // that of the collider, which may sit on a child.
    if (hit.collider == nullptr)
        return nullptr;
    return hit.rigidbody != nullptr ? hit.rigidbody->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}

int32_t Physics2DManager::GetCollidersFromInstanceIDs(const int32_t* instanceIDs, Component** colliders, int32_t count)
{
    // `colliders` needs room for `count` entries. Identifiers that yield nothing leave no gap, so
    // positions in the output need not match the input.
    int32_t stored = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Only objects already in memory: nothing is loaded here.
        Component* component = dynamic_cast<Component*>(InstanceIDToObject(instanceIDs[i]));
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // The lookup goes through the game object, so an identifier may name any of its
        // components, and two identifiers on one object can store the same collider twice.
        if (Component* collider = gameObject->QueryComponentByType(Collider2D::GetTypeStatic()))
            colliders[stored++] = collider;
    }
    return stored;
}

void Physics2DManager::TestParticlesInColliders(void* blocks, int32_t blockCount, Component* const* colliders,
                                                int32_t colliderCount)
{
    // Rows of a block: 0 index, 1-3 previous x y z, 4-6 next x y z, 7 radius,
    // 8 hit flag; four lanes each.
    constexpr int32_t kLanes = 4;
    constexpr int32_t kRows = 9;
    for (int32_t block = 0; block < blockCount; ++block)
    {
        // A block is 9 rows of 4 lanes, 36 words, so block 2 starts at word 72.
        uint32_t* rows = static_cast<uint32_t*>(blocks) + size_t(block) * kRows * kLanes;
        auto value = [rows](int32_t row, int32_t lane)
        {
            // The words are unsigned integers, and copying the bytes is the well-defined way to
            // read them as floats. Row 5, lane 2 is word 22 of the block.
            float f;
            std::memcpy(&f, &rows[row * kLanes + lane], sizeof(f));
            return f;
        };
        for (int32_t lane = 0; lane < kLanes; ++lane)
        {
            // Only x and y enter the test; the z rows and the radius are not read.
            const b2Vec2 previous(value(1, lane), value(2, lane));
            const b2Vec2 next(value(4, lane), value(5, lane));
            for (int32_t c = 0; c < colliderCount; ++c)
            {
                const Collider2D* collider = dynamic_cast<const Collider2D*>(colliders[c]);
                if (collider == nullptr)
                    continue;
                for (const b2Fixture* fixture : collider->GetShapes())
                {
                    const b2Transform& xf = fixture->body->xf;
                    b2RayCastInput ray;
                    ray.p1 = previous;
                    ray.p2 = next;
                    // Limits the ray to the segment from the previous to the next position.
                    ray.maxFraction = 1.0f;
                    b2RayCastOutput hit;
                    // The point test comes first because a ray that starts inside a solid shape
                    // reports no hit.
                    if (fixture->shape->TestPoint(xf, previous) || fixture->shape->RayCast(&hit, ray, xf, 0))
                    {
                        // The flag is only set here, so the caller has to clear it beforehand. The
                        // break ends this collider's fixtures; the remaining colliders are still
                        // tested.
                        rows[8 * kLanes + lane] = 1;
                        break;
                    }
                }
            }
        }
    }
}

Vector2f Physics2DManager::GetRigidbodyVelocity(const Component& rigidbody)
{
    // The type is checked before the static cast; a component of another class reads as being at
    // rest.
    if (!rigidbody.GetType()->IsDerivedFrom(Rigidbody2D::GetTypeStatic()))
        return Vector2f(0.0f, 0.0f);
    return static_cast<const Rigidbody2D&>(rigidbody).GetVelocity();
}

bool Physics2DManager::IsRigidbodyKinematic(const Component& rigidbody)
{
    return rigidbody.GetType()->IsDerivedFrom(Rigidbody2D::GetTypeStatic()) &&
           static_cast<const Rigidbody2D&>(rigidbody).GetBodyType() == RigidbodyType2D::Kinematic;
}

Physics2DManager* GetPhysics2DManagerPtr()
{
    // Returns the manager only while it is the installed module interface, so callers get null
    // once it has been taken out or replaced.
    return static_cast<Physics2DManager*>(GetPhysics2DModuleInterface()) == s_Manager ? s_Manager : nullptr;
}

void CreatePhysics2DManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(Physics2DManager, kMemPhysics2D);
    // Runs on repeated calls too: an existing manager is kept and installed again.
    SetPhysics2DModuleInterface(s_Manager);
    if (s_WorldState != nullptr)
        s_WorldState->manager = s_Manager;
}

void DestroyPhysics2DManager()
{
    if (s_Manager == nullptr)
        return;
    // Another interface installed in the meantime is left in place. Taking the manager out before
    // deleting it makes GetPhysics2DManagerPtr return null during its destructor.
    if (GetPhysics2DModuleInterface() == s_Manager)
        SetPhysics2DModuleInterface(nullptr);
    if (s_WorldState != nullptr && s_WorldState->manager == s_Manager)
        s_WorldState->manager = nullptr;
    ORVEX_DELETE(s_Manager, kMemPhysics2D);
    s_Manager = nullptr;
}
