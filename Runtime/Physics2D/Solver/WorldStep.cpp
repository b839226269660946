// The world step: the pair update, the collide pass, the discrete pass over
// islands, the continuous pass for bullets, force clearing and the sensor
// pass, with the world locked throughout.

#include <algorithm>
#include <cfloat>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Island.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/World.h"

namespace orvex
{
namespace
{
// Compared with a plain greater-than, so a contact can be the earliest event nine times in one
// step before it is passed over.
constexpr int32_t kMaxSubSteps = 8;
// Sizes the island of one event, which has room for 32 contacts and 64 bodies.
constexpr int32_t kMaxTOIContacts = 32;
constexpr int32_t kTOIPositionIterations = 20;
// The time-of-impact search ends at an earliest event this close to 1.
constexpr float kLastAlpha = 1.0f - 10.0f * FLT_EPSILON;

// A static body never counts as moving, whatever its awake flag says.
bool IsMoving(const b2Body* body)
{
    return body->IsAwake() && body->type != b2_staticBody;
}

// Sensors get no collision response, so both solver passes leave out contacts that have one, and
// Step updates them at its end.
bool HasSensor(const b2Contact* c)
{
    return c->fixtureA->IsSensor() || c->fixtureB->IsSensor();
}

// The contact's time of impact within the step, as a fraction; 1 when none.
float ContactTOI(b2Contact* c)
{
    b2Fixture* fA = c->fixtureA;
    b2Fixture* fB = c->fixtureB;
    b2Body* bA = fA->body;
    b2Body* bB = fB->body;

    // Both sweeps start at the later of the two starts.
    float alpha0 = bA->sweep.alpha0;
    // The body that lags behind is brought forward: with starts 0 and 0.4 the first sweep is
    // advanced to 0.4. This writes to the body's own sweep, not to a copy.
    if (bA->sweep.alpha0 < bB->sweep.alpha0)
    {
        alpha0 = bB->sweep.alpha0;
        bA->sweep.Advance(alpha0);
    }
    else if (bB->sweep.alpha0 < bA->sweep.alpha0)
    {
        alpha0 = bA->sweep.alpha0;
        bB->sweep.Advance(alpha0);
    }

    b2TOIInput input;
    input.proxyA.Set(fA->shape, c->indexA);
    input.proxyB.Set(fB->shape, c->indexB);
    // The contact's radii replace those of the shapes, so these lines must follow Set, which fills
    // in the shape's own.
    input.proxyA.m_radius = c->radiusA;
    input.proxyB.m_radius = c->radiusB;
    input.sweepA = bA->sweep;
    input.sweepB = bB->sweep;
    input.tMax = 1.0f;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);

    // Separated, failed and overlapping pairs all count as having no event.
    if (output.state != b2TOIOutput::e_touching)
        return 1.0f;
    // The search ran over the part of the step that was left, so its result is scaled back: alpha0
    // 0.4 and t 0.5 give 0.4 + 0.6 * 0.5 = 0.7. The minimum stops rounding from going past 1.
    return std::min(alpha0 + (1.0f - alpha0) * output.t, 1.0f);
}
} // namespace

// With a dt that is not positive nothing is solved, but contacts are still updated and forces
// still cleared if the flag asks for it.
void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    if (RefusesStructuralChange())
        return;

    // Fixtures added since the last step have no contacts yet, so pairs must be found before
    // Collide runs.
    if (flags & e_newFixture)
    {
        contactManager.FindNewContacts();
        flags &= ~e_newFixture;
    }
    flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // After a step of 0.02, inv_dt0 is 50, so a dt of 0.01 gives 0.5 and the stored impulses are
    // halved to suit the shorter step. In the first step inv_dt0 is 0, and so is the ratio.
    step.dtRatio = inv_dt0 * dt;
    step.warmStarting = warmStarting;

    contactManager.Collide();

    if (stepComplete && step.dt > 0.0f)
        Solve(step);
    if (continuousPhysics && step.dt > 0.0f)
        SolveTOI(step);
    // A step with no time leaves the old value, so the next real step still scales its impulses by
    // the last real one.
    if (step.dt > 0.0f)
        inv_dt0 = step.inv_dt;

    // Done only after both passes have run. Without the flag, forces stay on the bodies and act
    // again in the next step.
    if (flags & e_clearForces)
    {
        for (b2Body* body = bodyList; body; body = body->next)
        {
            body->force.SetZero();
            body->torque = 0.0f;
        }
    }

    // Sensor contacts start and end on the positions at the end of the step.
    for (b2Contact* c = contactManager.contactList; c; c = c->next)
    {
        if (!c->IsEnabled() || !HasSensor(c))
            continue;
        // If neither body is awake and able to move, the overlap cannot have changed.
        if (!IsMoving(c->fixtureA->body) && !IsMoving(c->fixtureB->body))
            continue;
        // This may call the listener; the lock is still set, so it cannot create or destroy bodies
        // or joints under the loop.
        c->Update(contactManager.contactListener);
    }

    flags &= ~e_locked;
}

// Starts from each awake body that is not static, spreads depth first over touching contacts and
// joints, and solves every connected group as an island of its own.
void b2World::Solve(const b2TimeStep& step)
{
    // Sized for the whole world, so even one island that holds everything fits; Clear reuses it
    // for each group.
    b2Island island(bodyCount, contactManager.contactCount, jointCount, &stackAllocator,
                    contactManager.contactListener);
    island.callbackOwner = &contactManager;

    for (b2Body* b = bodyList; b; b = b->next)
        b->flags &= ~uint16_t(b2Body::e_islandFlag);
    for (b2Contact* c = contactManager.contactList; c; c = c->next)
        c->flags &= ~uint32_t(b2Contact::e_islandFlag);
    for (b2Joint* j = jointList; j; j = j->next)
        j->islandFlag = false;

    // A body is flagged when it is pushed, so it enters the stack at most once per island and
    // bodyCount slots are enough.
    int32_t stackSize = bodyCount;
    b2Body** stack = static_cast<b2Body**>(stackAllocator.Allocate(stackSize * static_cast<int32_t>(sizeof(b2Body*))));
    for (b2Body* seed = bodyList; seed; seed = seed->next)
    {
        // A sleeping body is no seed; it joins only when an awake neighbour leads to it, and is
        // woken then.
        if ((seed->flags & b2Body::e_islandFlag) || !seed->IsAwake() || !seed->IsActive() ||
            seed->type == b2_staticBody)
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);
            b->SetAwake(true);
            // The search stops at static bodies; otherwise a common floor would join everything
            // resting on it into one island.
            if (b->type == b2_staticBody)
                continue;

            for (b2ContactEdge* ce = b->contactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if (contact->flags & b2Contact::e_islandFlag)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching() || HasSensor(contact))
                    continue;
                // Without a dynamic body on either side there is nothing for an impulse to move.
                if (contact->fixtureA->body->type != b2_dynamicBody && contact->fixtureB->body->type != b2_dynamicBody)
                    continue;
                island.Add(contact);
                contact->flags |= b2Contact::e_islandFlag;
                b2Body* other = ce->other;
                if (other->flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->flags |= b2Body::e_islandFlag;
            }

            for (b2JointEdge* je = b->jointList; je; je = je->next)
            {
                if (je->joint->islandFlag)
                    continue;
                b2Body* other = je->other;
                // A joint to an inactive body is left out altogether, not just the body.
                if (!other->IsActive())
                    continue;
                island.Add(je->joint);
                je->joint->islandFlag = true;
                if (other->flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->flags |= b2Body::e_islandFlag;
            }
        }

        island.Solve(step, gravity, allowSleep);

        // Static bodies may join further islands.
        for (int32_t i = 0; i < island.bodyCount; ++i)
        {
            b2Body* b = island.bodies[i];
            if (b->type == b2_staticBody)
                b->flags &= ~uint16_t(b2Body::e_islandFlag);
        }
    }
    // The stack allocator takes blocks back in reverse order, so this must go before the island,
    // whose own arrays are released when it leaves scope.
    stackAllocator.Free(stack);

    // The flag is still set on just the bodies that were solved, static ones aside, so sleeping
    // islands cost nothing here.
    for (b2Body* b = bodyList; b; b = b->next)
        if ((b->flags & b2Body::e_islandFlag) && b->type != b2_staticBody)
            b->SynchronizeFixtures();
    // The boxes have moved, so pairs that met in this step get contacts before the continuous pass
    // looks for events.
    contactManager.FindNewContacts();
}

// Each round finds the earliest impact among the contacts, moves its two bodies to that moment,
// solves a small island around them for the rest of the step, and searches again. It ends when no
// event is left before the end of the step.
void b2World::SolveTOI(const b2TimeStep& step)
{
    // No room for joints: an event island is made of bodies and contacts only.
    b2Island island(2 * kMaxTOIContacts, kMaxTOIContacts, 0, &stackAllocator, contactManager.contactListener);
    island.callbackOwner = &contactManager;

    // A new step starts with sweeps at 0 and no cached impact times or event counts from the step
    // before.
    if (stepComplete)
    {
        for (b2Body* b = bodyList; b; b = b->next)
        {
            b->flags &= ~uint16_t(b2Body::e_islandFlag);
            b->sweep.alpha0 = 0.0f;
        }
        for (b2Contact* c = contactManager.contactList; c; c = c->next)
        {
            c->flags &= ~uint32_t(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            c->toiCount = 0;
            c->toi = 1.0f;
        }
    }

    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (b2Contact* c = contactManager.contactList; c; c = c->next)
        {
            if (!c->IsEnabled() || c->toiCount > kMaxSubSteps)
                continue;
            float alpha = 1.0f;
            // A time worked out in an earlier round holds until one of the bodies is moved, which
            // clears this flag.
            if (c->flags & b2Contact::e_toiFlag)
            {
                alpha = c->toi;
            }
            else
            {
                if (HasSensor(c))
                    continue;
                b2Body* bA = c->fixtureA->body;
                b2Body* bB = c->fixtureB->body;
                if (!IsMoving(bA) && !IsMoving(bB))
                    continue;
                // Only pairs with a bullet on either side are swept; the rest are left to the
                // discrete pass.
                if (!bA->IsBullet() && !bB->IsBullet())
                    continue;
                alpha = ContactTOI(c);
                c->toi = alpha;
                c->flags |= b2Contact::e_toiFlag;
            }
            // Strictly less, so a contact without an event, at 1, is never picked, and the first
            // in the list wins a tie.
            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        // An event this close to the end is ignored as well, which keeps subStep.dt above zero for
        // the division below.
        if (minContact == nullptr || kLastAlpha < minAlpha)
        {
            stepComplete = true;
            break;
        }

        b2Body* bA = minContact->fixtureA->body;
        b2Body* bB = minContact->fixtureB->body;
        // Advance gives up the motion after the event, so the full sweeps are kept in case the
        // bodies turn out not to touch.
        b2Sweep backupA = bA->sweep;
        b2Sweep backupB = bB->sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        minContact->Update(contactManager.contactListener);
        minContact->flags &= ~uint32_t(b2Contact::e_toiFlag);
        ++minContact->toiCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // Disabled, so later rounds pass over it; left enabled, the same false event could be
            // found again. The bodies get their full motion back.
            minContact->SetEnabled(false);
            bA->sweep = backupA;
            bB->sweep = backupB;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }

        bA->SetAwake(true);
        bB->SetAwake(true);

        island.Clear();
        // The pair goes in ahead of its neighbours, so it has room however many of those there
        // are.
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->flags |= b2Body::e_islandFlag;
        bB->flags |= b2Body::e_islandFlag;
        minContact->flags |= b2Contact::e_islandFlag;

        // Gather the neighbours of the event's moving bodies.
        for (b2Body* body : {bA, bB})
        {
            // Neighbours are taken one link out from the two bodies, not through the whole group
            // as in Solve.
            if (body->type != b2_dynamicBody)
                continue;
            for (b2ContactEdge* ce = body->contactList; ce; ce = ce->next)
            {
                // When the island is full the remaining neighbours are left out of this event.
                if (island.bodyCount == island.bodyCapacity || island.contactCount == island.contactCapacity)
                    break;
                b2Contact* contact = ce->contact;
                if (contact->flags & b2Contact::e_islandFlag)
                    continue;
                b2Body* other = ce->other;
                // Two dynamic bodies without a bullet between them are not joined here; static and
                // kinematic neighbours are.
                if (other->type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (HasSensor(contact))
                    continue;

                b2Sweep backup = other->sweep;
                // A body already in the island stands at the event's time and must not be advanced
                // again. Its backup then equals its present sweep, so restoring it changes
                // nothing.
                if ((other->flags & b2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);
                contact->Update(contactManager.contactListener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }
                contact->flags |= b2Contact::e_islandFlag;
                island.Add(contact);
                if (other->flags & b2Body::e_islandFlag)
                    continue;
                other->flags |= b2Body::e_islandFlag;
                if (other->type != b2_staticBody)
                    other->SetAwake(true);
                island.Add(other);
            }
        }

        b2TimeStep subStep;
        // Only the time after the event remains: minAlpha 0.75 in a step of 0.02 leaves 0.005,
        // with an inverse of 200.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = kTOIPositionIterations;
        subStep.velocityIterations = step.velocityIterations;
        // The stored impulses belong to the full step, so the sub-step does not start from them.
        subStep.warmStarting = false;
        island.SolveTOI(subStep, bA->islandIndex, bB->islandIndex);

        for (int32_t i = 0; i < island.bodyCount; ++i)
        {
            b2Body* body = island.bodies[i];
            // Cleared on static bodies too, so that each can take part in the next event.
            body->flags &= ~uint16_t(b2Body::e_islandFlag);
            if (body->type != b2_dynamicBody)
                continue;
            body->SynchronizeFixtures();
            // The body's motion has changed, so the cached times of all its contacts are out of
            // date and are worked out again next round.
            for (b2ContactEdge* ce = body->contactList; ce; ce = ce->next)
                ce->contact->flags &= ~uint32_t(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }

        // The new motion can bring boxes together that were apart before, and their contacts may
        // hold the next event.
        contactManager.FindNewContacts();
    }
}
} // namespace orvex
