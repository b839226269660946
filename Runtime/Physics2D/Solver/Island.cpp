/*
 * Advances a group of touching or jointed bodies by one step, working on position and velocity
 * arrays instead of the bodies themselves. Bodies, contacts and joints are added first; Solve then
 * applies forces, iterates velocity constraints, integrates, corrects positions, writes back and
 * decides on sleep. SolveTOI is the shorter path for a time-of-impact sub-step: it handles
 * contacts but no joints, forces or sleep. Both share Integrate, WriteBack and Report, and every
 * array is indexed by the islandIndex that Add assigns or by contact order.
 */
#include "Runtime/Physics2D/Solver/Island.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/ContactManager.h"
#include "Runtime/Physics2D/Solver/ContactSolver.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

namespace orvex
{
namespace
{
// The memory is raw: no constructor runs, and entries have no meaning until Add or a solve fills
// them.
template<typename T>
T* TakeArray(b2StackAllocator* allocator, int32_t count)
{
    return static_cast<T*>(allocator->Allocate(count * static_cast<int32_t>(sizeof(T))));
}
} // namespace

b2Island::b2Island(int32_t bodyCapacityIn, int32_t contactCapacityIn, int32_t jointCapacityIn,
                   b2StackAllocator* allocatorIn, b2ContactListener* listenerIn)
    : allocator(allocatorIn), listener(listenerIn), bodyCapacity(bodyCapacityIn), contactCapacity(contactCapacityIn),
      jointCapacity(jointCapacityIn)
{
    bodies = TakeArray<b2Body*>(allocator, bodyCapacity);
    contacts = TakeArray<b2Contact*>(allocator, contactCapacity);
    joints = TakeArray<b2Joint*>(allocator, jointCapacity);
    velocities = TakeArray<b2Velocity>(allocator, bodyCapacity);
    positions = TakeArray<b2Position>(allocator, bodyCapacity);
}

b2Island::~b2Island()
{
    // A stack allocator takes blocks back in reverse order of allocation, so this list must mirror
    // the constructor's.
    allocator->Free(positions);
    allocator->Free(velocities);
    allocator->Free(joints);
    allocator->Free(contacts);
    allocator->Free(bodies);
}

void b2Island::Add(b2Body* body)
{
    // Joints use this index to find their rows in the position and velocity arrays. It holds for
    // this island only, and bodyCount must be below bodyCapacity on entry.
    body->islandIndex = bodyCount;
    bodies[bodyCount++] = body;
}

void b2Island::Integrate(float h)
{
    const b2SolverSettings& settings = b2GetSolverSettings();
    for (int32_t i = 0; i < bodyCount; ++i)
    {
        b2Vec2 c = positions[i].c;
        float a = positions[i].a;
        b2Vec2 v = velocities[i].v;
        float w = velocities[i].w;

        b2Vec2 translation = h * v;
        // Limits how far a body can move in one step by scaling its velocity and keeping its
        // direction. If the limit is 2 and the translation is 4 long, v is halved, and the reduced
        // velocity is what gets stored.
        if (b2Dot(translation, translation) > settings.maxTranslationSquared)
            v *= settings.maxTranslation / translation.Length();
        float rotation = h * w;
        if (rotation * rotation > settings.maxRotationSquared)
            w *= settings.maxRotation / std::fabs(rotation);

        // The position advances with the already solved velocity, not the one from the start of
        // the step, which keeps the integration stable.
        c += h * v;
        a += h * w;
        positions[i].c = c;
        positions[i].a = a;
        velocities[i].v = v;
        velocities[i].w = w;
    }
}

void b2Island::WriteBack(bool staticToo)
{
    for (int32_t i = 0; i < bodyCount; ++i)
    {
        b2Body* body = bodies[i];
        // A full step leaves the stored state of static bodies alone, while the sub-step passes
        // true and writes them as well.
        if (!staticToo && body->type == b2_staticBody)
            continue;
        body->sweep.c = positions[i].c;
        body->sweep.a = positions[i].a;
        body->linearVelocity = velocities[i].v;
        body->angularVelocity = velocities[i].w;
        body->SynchronizeTransform();
    }
}

void b2Island::Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    const b2SolverSettings& settings = b2GetSolverSettings();
    float h = step.dt;

    for (int32_t i = 0; i < bodyCount; ++i)
    {
        b2Body* b = bodies[i];
        b2Vec2 c = b->sweep.c;
        float a = b->sweep.a;
        b2Vec2 v = b->linearVelocity;
        float w = b->angularVelocity;
        // The start of the sweep is saved before anything moves, so that continuous collision can
        // later interpolate between the old and the new pose.
        b->sweep.c0 = b->sweep.c;
        b->sweep.a0 = b->sweep.a;
        // Kinematic bodies keep the velocity they were given; forces, gravity and damping act on
        // dynamic bodies alone.
        if (b->type == b2_dynamicBody)
        {
            v += h * (b->gravityScale * gravity + b->invMass * b->force);
            w += h * b->invI * b->torque;
            // Dividing by 1 + h * damping slows the body without reversing it, however strong the
            // damping. With h 0.1 and damping 5, v is scaled by 1 / 1.5, about 0.67; with damping
            // 20 the factor is still positive, at 1 / 3.
            v *= 1.0f / (1.0f + h * b->linearDamping);
            w *= 1.0f / (1.0f + h * b->angularDamping);
        }
        positions[i].c = c;
        positions[i].a = a;
        velocities[i].v = v;
        velocities[i].w = w;
    }

    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = positions;
    solverData.velocities = velocities;

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = contacts;
    contactSolverDef.count = contactCount;
    contactSolverDef.positions = positions;
    contactSolverDef.velocities = velocities;
    contactSolverDef.allocator = allocator;
    b2ContactSolver contactSolver(&contactSolverDef);
    // Contact setup comes first so that it sees velocities before the warm start of contacts or
    // joints has changed them.
    contactSolver.InitializeVelocityConstraints();
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32_t i = 0; i < jointCount; ++i)
        joints[i]->InitVelocityConstraints(solverData);

    for (int32_t iteration = 0; iteration < step.velocityIterations; ++iteration)
    {
        // Joints go before contacts in every pass, which gives contacts the final say and favours
        // non-penetration over joint accuracy.
        for (int32_t j = 0; j < jointCount; ++j)
            joints[j]->SolveVelocityConstraints(solverData);
        contactSolver.SolveVelocityConstraints();
    }
    // The totals are saved on the contacts here to seed the next step's warm start.
    contactSolver.StoreImpulses();

    Integrate(h);

    // This stays false if the iterations run out, or if there are none, and then the island cannot
    // fall asleep below.
    bool positionSolved = false;
    for (int32_t iteration = 0; iteration < step.positionIterations; ++iteration)
    {
        bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < jointCount; ++j)
        {
            // The call stands outside the && so that every joint is corrected in each pass, even
            // after an earlier one has reported failure.
            bool jointOkay = joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }

    WriteBack(false);

    Report(contactSolver.velocityConstraints);

    if (!allowSleep)
        return;
    float minSleepTime = FLT_MAX;
    const float linTolSqr = settings.linearSleepTolerance * settings.linearSleepTolerance;
    const float angTolSqr = settings.angularSleepTolerance * settings.angularSleepTolerance;
    for (int32_t i = 0; i < bodyCount; ++i)
    {
        b2Body* b = bodies[i];
        if (b->type == b2_staticBody)
            continue;
        // One body that moves too fast or may not auto-sleep sets the minimum to zero and keeps
        // the whole island awake.
        if ((b->flags & b2Body::e_autoSleepFlag) == 0 || b->angularVelocity * b->angularVelocity > angTolSqr ||
            b2Dot(b->linearVelocity, b->linearVelocity) > linTolSqr)
        {
            b->sleepTime = 0.0f;
            minSleepTime = 0.0f;
        }
        else
        {
            b->sleepTime += h;
            // The least rested body decides: sleep times of 0.7 and 0.2 give 0.2.
            minSleepTime = std::fmin(minSleepTime, b->sleepTime);
        }
    }
    // Bodies sleep together or not at all, since a sleeping body beside a moving neighbour would
    // stop responding to it. Unsolved overlap also keeps them awake.
    if (minSleepTime >= settings.timeToSleep && positionSolved)
    {
        for (int32_t i = 0; i < bodyCount; ++i)
            bodies[i]->SetAwake(false);
    }
}

void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < bodyCount; ++i)
    {
        b2Body* b = bodies[i];
        positions[i].c = b->sweep.c;
        positions[i].a = b->sweep.a;
        velocities[i].v = b->linearVelocity;
        velocities[i].w = b->angularVelocity;
    }

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = contacts;
    contactSolverDef.count = contactCount;
    contactSolverDef.allocator = allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = positions;
    contactSolverDef.velocities = velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    for (int32_t i = 0; i < subStep.positionIterations; ++i)
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;

    // The corrected pose becomes the new sweep start of the two impact bodies. This has to happen
    // before Integrate moves the positions on for the remaining time.
    bodies[toiIndexA]->sweep.c0 = positions[toiIndexA].c;
    bodies[toiIndexA]->sweep.a0 = positions[toiIndexA].a;
    bodies[toiIndexB]->sweep.c0 = positions[toiIndexB].c;
    bodies[toiIndexB]->sweep.a0 = positions[toiIndexB].a;

    // The sub-step calls neither WarmStart nor StoreImpulses, so the impulses saved by the full
    // step remain for the next one.
    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    Integrate(subStep.dt);
    WriteBack(true);

    Report(contactSolver.velocityConstraints);
}

void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (listener == nullptr)
        return;
    for (int32_t i = 0; i < contactCount; ++i)
    {
        b2Contact* c = contacts[i];
        // Constraints run parallel to the contacts array, so the same index pairs a contact with
        // its impulses.
        const b2ContactVelocityConstraint* vc = constraints + i;
        b2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        // Only the first count entries are filled, so a listener must not read beyond
        // impulse.count.
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc->points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
        }
        if (callbackOwner)
        {
            // The scope covers this one PostSolve call and ends before the next contact is
            // reported.
            b2CallbackScope scope(*callbackOwner);
            listener->PostSolve(c, &impulse);
        }
        else
        {
            listener->PostSolve(c, &impulse);
        }
    }
}
} // namespace orvex
