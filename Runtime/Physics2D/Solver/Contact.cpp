/*
 * Turns a pair of fixtures into a contact object, refreshes its manifold when Update runs and
 * frees it again. Create looks up the two shape types in a shared table, puts the fixtures in the
 * order the chosen class expects and builds the object in an allocator block. Update calls that
 * class's Evaluate, which casts or converts the shapes for a collision routine, and derives
 * carried impulses, touching state and listener calls from the result. Destroy reads the same
 * table, so it depends on Create having filled it first.
 */
#include "Runtime/Physics2D/Solver/Contact.h"

#include <cstring>
#include <new>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

namespace orvex
{
namespace
{
// Every contact class is the base record; one block size serves them all.
constexpr int32_t kContactSize = static_cast<int32_t>(sizeof(b2PolygonContact));

// Indexed by the shape types of the two fixtures. A cell that no AddType call reaches keeps a null
// createFcn, which is how edge-edge, edge-chain and chain-chain pairs end up without a contact.
b2ContactRegister s_Registers[b2Shape::e_typeCount][b2Shape::e_typeCount];

template<typename T>
b2Contact* CreateContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                         b2BlockAllocator* allocator)
{
    // DestroyAny frees with kContactSize and never learns the class, so a contact class larger
    // than the base would be given too small a block. This stops such a class at compile time.
    static_assert(sizeof(T) == sizeof(b2PolygonContact), "every contact class is the base record");
    void* memory = allocator->Allocate(kContactSize);
    return new (memory) T(fixtureA, indexA, fixtureB, indexB);
}

// A segment (capsule centres, edge vertices or chain child) as a two-point
// polygon with the source shape's radius.
void SegmentPolygon(b2PolygonShape* polygon, const b2Vec2& point1, const b2Vec2& point2, float radius)
{
    polygon->SetAsSegment(point1, point2);
    // Assigned last, so the source shape's radius holds whatever SetAsSegment leaves in the
    // polygon.
    polygon->m_radius = radius;
}

// The cast is unchecked; callers must pass a capsule.
void CapsulePolygon(b2PolygonShape* polygon, const b2Shape* shape)
{
    const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
    SegmentPolygon(polygon, capsule->m_point1, capsule->m_point2, capsule->m_radius);
}

// Child index i runs from vertex i to vertex i + 1, so index 2 joins vertices 2 and 3, and index +
// 1 must still be a valid vertex. The neighbour vertices are not carried over.
void ChainSegmentPolygon(b2PolygonShape* polygon, const b2Shape* shape, int32_t index)
{
    const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
    SegmentPolygon(polygon, chain->m_vertices[index], chain->m_vertices[index + 1], chain->m_radius);
}

// An edge or a capsule as a two-point polygon.
void EdgeOrCapsulePolygon(b2PolygonShape* polygon, const b2Shape* shape)
{
    if (shape->GetType() == b2Shape::e_edge)
    {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        SegmentPolygon(polygon, edge->m_vertex1, edge->m_vertex2, edge->m_radius);
        return;
    }
    // Whatever is not an edge is taken for a capsule, so no other shape type may reach this
    // function.
    CapsulePolygon(polygon, shape);
}

// Unchecked downcast. It holds because Create hands each class its fixtures in the order in which
// their types were registered.
template<typename T>
const T* ShapeOf(const b2Fixture* fixture)
{
    return static_cast<const T*>(fixture->shape);
}
} // namespace

// Friction and restitution are mixed once here and Update does not mix them again, so a later
// change on a fixture does not reach an existing contact through it. Frictions 0.25 and 1 give
// 0.5; restitutions 0.2 and 0.5 give 0.5.
b2Contact::b2Contact(b2Fixture* fA, int32_t iA, b2Fixture* fB, int32_t iB)
    : flags(e_enabledFlag), fixtureA(fA), fixtureB(fB), indexA(iA), indexB(iB), radiusA(fA->shape->m_radius),
      radiusB(fB->shape->m_radius), friction(b2MixFriction(fA->friction, fB->friction)),
      restitution(b2MixRestitution(fA->restitution, fB->restitution))
{
    manifold.pointCount = 0;
}

// Fills the cell for the given order and, for two different types, its mirror with primary false.
// Polygon and circle set [polygon][circle] as primary and [circle][polygon] as the exchanged
// order, both with the same functions.
void b2Contact::AddType(b2ContactCreateFcn createFcn, b2ContactDestroyFcn destroyFcn, b2Shape::Type typeA,
                        b2Shape::Type typeB)
{
    s_Registers[typeA][typeB] = {createFcn, destroyFcn, true};
    if (typeA != typeB)
        s_Registers[typeB][typeA] = {createFcn, destroyFcn, false};
}

void b2Contact::InitializeRegisters()
{
    AddType(b2CircleContact::Create, DestroyAny, b2Shape::e_circle, b2Shape::e_circle);
    AddType(b2PolygonAndCircleContact::Create, DestroyAny, b2Shape::e_polygon, b2Shape::e_circle);
    AddType(b2PolygonContact::Create, DestroyAny, b2Shape::e_polygon, b2Shape::e_polygon);
    AddType(b2EdgeAndCircleContact::Create, DestroyAny, b2Shape::e_edge, b2Shape::e_circle);
    AddType(b2EdgeAndPolygonContact::Create, DestroyAny, b2Shape::e_edge, b2Shape::e_polygon);
    AddType(b2ChainAndCircleContact::Create, DestroyAny, b2Shape::e_chain, b2Shape::e_circle);
    AddType(b2ChainAndPolygonContact::Create, DestroyAny, b2Shape::e_chain, b2Shape::e_polygon);
    AddType(b2CapsuleAndCircleContact::Create, DestroyAny, b2Shape::e_capsule, b2Shape::e_circle);
    AddType(b2PolygonAndCapsuleContact::Create, DestroyAny, b2Shape::e_polygon, b2Shape::e_capsule);
    // One class serves this pair and the next: its Evaluate accepts an edge or a capsule as
    // fixture A, while fixture B is a capsule in both.
    AddType(b2CapsuleContact::Create, DestroyAny, b2Shape::e_edge, b2Shape::e_capsule);
    AddType(b2CapsuleContact::Create, DestroyAny, b2Shape::e_capsule, b2Shape::e_capsule);
    AddType(b2ChainAndCapsuleContact::Create, DestroyAny, b2Shape::e_chain, b2Shape::e_capsule);
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator)
{
    // Filled once by the first caller; queries on other threads wait for it.
    static const bool registered = []
    {
        InitializeRegisters();
        return true;
    }();
    (void)registered;
    const b2ContactRegister& cell = s_Registers[fixtureA->GetType()][fixtureB->GetType()];
    if (cell.createFcn == nullptr)
        return nullptr;
    // Primary means the arguments already stand in the order the class was registered with.
    if (cell.primary)
        return cell.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    // Each index moves with its fixture. A circle passed first and a polygon second become polygon
    // A and circle B, so callers must read the fixtures back from the contact.
    return cell.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->fixtureA;
    b2Fixture* fixtureB = contact->fixtureB;
    // Bodies that were resting on each other must wake, since the support between them disappears.
    // A sensor gives no support, so its contact wakes nobody.
    if (contact->manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->body->SetAwake(true);
        fixtureB->body->SetAwake(true);
    }
    // Both mirrored cells hold the same destroyFcn, so the fixture order does not matter. The
    // fixtures must still have their shapes, because the types are read from them.
    s_Registers[fixtureA->GetType()][fixtureB->GetType()].destroyFcn(contact, allocator);
}

void b2Contact::DestroyAny(b2Contact* contact, b2BlockAllocator* allocator)
{
    // The block comes from placement new, so the destructor is run by hand before the memory goes
    // back with the size it was allocated with.
    contact->~b2Contact();
    allocator->Free(contact, kContactSize);
}

void b2Contact::Update(b2ContactListener* listener)
{
    // Copied before Evaluate overwrites the manifold: the impulse matching below and PreSolve both
    // need the previous points.
    b2Manifold oldManifold = manifold;

    // A SetEnabled(false) lasts only until the next Update, so a listener that disables the
    // contact in PreSolve must do so again each time. e_persistentDisableFlag leaves the enabled
    // flag as it is.
    if ((flags & e_persistentDisableFlag) == 0)
        flags |= e_enabledFlag;

    bool wasTouching = (flags & e_touchingFlag) != 0;
    bool sensor = fixtureA->IsSensor() || fixtureB->IsSensor();
    b2Body* bodyA = fixtureA->body;
    b2Body* bodyB = fixtureB->body;
    const b2Transform& xfA = bodyA->xf;
    const b2Transform& xfB = bodyB->xf;

    bool touching;
    if (sensor)
    {
        touching = b2TestOverlap(fixtureA->shape, indexA, fixtureB->shape, indexB, xfA, xfB);
        // A sensor contact keeps no points; its touching state comes from the overlap test alone.
        manifold.pointCount = 0;
    }
    else
    {
        // Read again on each update so that a changed shape radius reaches the contact.
        radiusA = fixtureA->shape->m_radius;
        radiusB = fixtureB->shape->m_radius;
        Evaluate(&manifold, xfA, xfB);
        touching = manifold.pointCount > 0;

        for (int32_t i = 0; i < manifold.pointCount; ++i)
        {
            b2ManifoldPoint* mp2 = manifold.points + i;
            // Cleared first, because a point that matches no old key must start from zero and not
            // from what was stored in this slot before.
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            uint32_t id2 = mp2->id.Key();
            for (int32_t j = 0; j < oldManifold.pointCount; ++j)
            {
                const b2ManifoldPoint* mp1 = oldManifold.points + j;
                // Points are matched by feature key, not by slot. With old keys 7 and 9 and new
                // keys 9 and 12, new point 0 takes the impulses of old point 1, and new point 1
                // stays at zero.
                if (mp1->id.Key() == id2)
                {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }

        // Only a change of state wakes the bodies. Waking them on every touching update would keep
        // resting bodies from falling asleep.
        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    // Stored before the listener runs, so IsTouching already gives the new state inside
    // BeginContact and EndContact.
    if (touching)
        flags |= e_touchingFlag;
    else
        flags &= ~uint32_t(e_touchingFlag);

    if (listener == nullptr)
        return;
    // Marks the manager as inside a callback for the calls below; Collide and FindNewContacts
    // refuse to run while that lasts.
    b2CallbackScope scope(bodyA->world->contactManager);
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    // Called on every touching update, the first included, where it follows BeginContact. Sensors
    // are left out because they have no points to solve.
    if (!sensor && touching)
        listener->PreSolve(this, &oldManifold);
}

// The eight classes other than the chain ones keep child indices 0.
#define ORVEX_B2_CONTACT_CONSTRUCTOR(Name, keepIndices)                                                                \
    Name::Name(b2Fixture* fA, int32_t iA, b2Fixture* fB, int32_t iB)                                                   \
        : b2Contact(fA, keepIndices ? iA : 0, fB, keepIndices ? iB : 0)                                                \
    {                                                                                                                  \
    }                                                                                                                  \
    b2Contact* Name::Create(b2Fixture* fA, int32_t iA, b2Fixture* fB, int32_t iB, b2BlockAllocator* allocator)         \
    {                                                                                                                  \
        return CreateContact<Name>(fA, iA, fB, iB, allocator);                                                         \
    }

// Each generated Create has the signature of b2ContactCreateFcn, so AddType can store it directly.
// The chain classes must keep their indices, since Evaluate picks the segment with indexA.
ORVEX_B2_CONTACT_CONSTRUCTOR(b2CircleContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2EdgeAndCircleContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2EdgeAndPolygonContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2PolygonAndCircleContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2PolygonContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2CapsuleAndCircleContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2PolygonAndCapsuleContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2CapsuleContact, false)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2ChainAndCircleContact, true)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2ChainAndPolygonContact, true)
ORVEX_B2_CONTACT_CONSTRUCTOR(b2ChainAndCapsuleContact, true)
#undef ORVEX_B2_CONTACT_CONSTRUCTOR

void b2CircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCircles(m, ShapeOf<b2CircleShape>(fixtureA), xfA, ShapeOf<b2CircleShape>(fixtureB), xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCircle(m, ShapeOf<b2EdgeShape>(fixtureA), xfA, ShapeOf<b2CircleShape>(fixtureB), xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndPolygon(m, ShapeOf<b2EdgeShape>(fixtureA), xfA, ShapeOf<b2PolygonShape>(fixtureB), xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(m, ShapeOf<b2PolygonShape>(fixtureA), xfA, ShapeOf<b2CircleShape>(fixtureB), xfB);
}

void b2PolygonContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape* polygonA = ShapeOf<b2PolygonShape>(fixtureA);
    const b2PolygonShape* polygonB = ShapeOf<b2PolygonShape>(fixtureB);
    float polygonRadius = b2GetSolverSettings().polygonRadius;
    // The plain routine is used only when neither radius exceeds the setting. With a setting of
    // 0.01, radii 0.01 and 0.05 take the rounded path, where corners can meet as a one-point
    // circles manifold.
    if (polygonRadius >= polygonA->m_radius && polygonRadius >= polygonB->m_radius)
        b2CollidePolygons(m, polygonA, xfA, polygonB, xfB);
    else
        b2CollideRoundedPolygons(m, polygonA, xfA, polygonB, xfB);
}

void b2CapsuleAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    // The temporary polygon may live on the stack because a manifold holds values and no pointers
    // to shapes. It shares the capsule's frame, so xfA applies unchanged.
    b2PolygonShape capsule;
    CapsulePolygon(&capsule, fixtureA->shape);
    b2CollidePolygonAndCircle(m, &capsule, xfA, ShapeOf<b2CircleShape>(fixtureB), xfB);
}

void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape capsule;
    CapsulePolygon(&capsule, fixtureB->shape);
    b2CollideRoundedPolygons(m, ShapeOf<b2PolygonShape>(fixtureA), xfA, &capsule, xfB);
}

void b2CapsuleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segmentA;
    b2PolygonShape capsuleB;
    // An edge is reduced to its two end points here, so its neighbour vertices play no part
    // against a capsule.
    EdgeOrCapsulePolygon(&segmentA, fixtureA->shape);
    CapsulePolygon(&capsuleB, fixtureB->shape);
    b2CollideRoundedPolygons(m, &segmentA, xfA, &capsuleB, xfB);
}

void b2ChainAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2EdgeShape edge;
    // The child edge is rebuilt on each call from indexA, so nothing needs updating if the chain's
    // vertices change.
    ShapeOf<b2ChainShape>(fixtureA)->GetChildEdge(&edge, indexA);
    b2CollideEdgeAndCircle(m, &edge, xfA, ShapeOf<b2CircleShape>(fixtureB), xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = ShapeOf<b2ChainShape>(fixtureA);
    const b2PolygonShape* polygon = ShapeOf<b2PolygonShape>(fixtureB);
    float polygonRadius = b2GetSolverSettings().polygonRadius;
    // Only this branch uses the edge routine, which takes neighbour vertices into account. Once
    // either radius exceeds the setting, the segment is treated as a free-standing two-point
    // polygon.
    if (polygonRadius >= chain->m_radius && polygonRadius >= polygon->m_radius)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, indexA);
        b2CollideEdgeAndPolygon(m, &edge, xfA, polygon, xfB);
        return;
    }
    b2PolygonShape segment;
    ChainSegmentPolygon(&segment, chain, indexA);
    b2CollideRoundedPolygons(m, &segment, xfA, polygon, xfB);
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segment;
    b2PolygonShape capsule;
    // Each side keeps its own radius, so the chain's and the capsule's roundings both count in the
    // collision.
    ChainSegmentPolygon(&segment, fixtureA->shape, indexA);
    CapsulePolygon(&capsule, fixtureB->shape);
    b2CollideRoundedPolygons(m, &segment, xfA, &capsule, xfB);
}
} // namespace orvex
