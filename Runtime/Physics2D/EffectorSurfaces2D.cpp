// The buoyancy, platform and surface effectors (Effectors2D.h).

#include "Runtime/Physics2D/Effectors2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2DSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Collision.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

using namespace orvex;
using namespace effectors2d;

namespace
{
// Each pair maps a serialized name to the name PlatformEffector2D::Transfer uses for the field, so
// the second string must stay equal to the one in Transfer. InitializeClass and the class
// registration's initCallback both lead here.
void InitializePlatformEffector2DClass()
{
    RegisterSerializedFieldRenameForDerived("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterSerializedFieldRenameForDerived("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterSerializedFieldRenameForDerived("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterSerializedFieldRenameForDerived("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

// The contact's world normal pointing from the effector's collider to the
// other one, and its points.
b2WorldManifold EffectorWorldManifold(const EffectorContact2D& record, b2Vec2& normal)
{
    const b2Contact& c = *record.contact;
    b2WorldManifold world;
    // Box2D's world normal points from fixture A to fixture B. Each fixture's own transform and
    // shape radius go in, in that order.
    world.Initialize(&c.manifold, c.fixtureA->body->xf, c.fixtureA->shape->m_radius, c.fixtureB->body->xf,
                     c.fixtureB->shape->m_radius);
    // The effector may be either fixture, so the normal is flipped when it is B. Callers can then
    // take it as pointing away from the effector.
    normal = record.effectorIsFixtureA ? world.normal : -world.normal;
    return world;
}

// Clears the enabled flag for now and sets the persistent one as a lasting mark. The grouping
// search in PlatformEffector2D::OnContactBegin looks for that second flag on a body's other
// contacts.
void DisableForLife(b2Contact& contact)
{
    contact.flags &= ~uint32_t(b2Contact::e_enabledFlag);
    contact.flags |= b2Contact::e_persistentDisableFlag;
}

// Recomputes both values from the fixtures rather than scaling what the contact holds, so repeated
// calls do not compound and a value zeroed earlier comes back when its flag is true.
void MixMaterials(b2Contact& contact, bool friction, bool bounce)
{
    contact.friction = friction ? b2MixFriction(contact.fixtureA->friction, contact.fixtureB->friction) : 0.0f;
    contact.restitution =
        bounce ? b2MixRestitution(contact.fixtureA->restitution, contact.fixtureB->restitution) : 0.0f;
}

// A finite angle within the limits; not finite gives 0.
float ClampFiniteAngle(float value, float low, float high)
{
    // The finite test comes first so that an infinite angle becomes 0 instead of being pinned to a
    // limit.
    return std::isfinite(value) ? Clamp(value, low, high, 0.0f) : 0.0f;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(PlatformEffector2D, 251, .initCallback = InitializePlatformEffector2DClass)
IMPLEMENT_OBJECT_SERIALIZE(PlatformEffector2D)
ORVEX_IMPLEMENT_CLASS(SurfaceEffector2D, 252)
IMPLEMENT_OBJECT_SERIALIZE(SurfaceEffector2D)
ORVEX_IMPLEMENT_CLASS(BuoyancyEffector2D, 253)
IMPLEMENT_OBJECT_SERIALIZE(BuoyancyEffector2D)

// --- Buoyancy ---

void BuoyancyEffector2D::Reset()
{
    Effector2D::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

// The last argument of each Clamp repeats the default from Reset, so the two lists must be changed
// together.
void BuoyancyEffector2D::ClampStoredValues()
{
    m_SurfaceLevel = Clamp(m_SurfaceLevel, -kMaxValue, kMaxValue, 0.0f);
    m_Density = Clamp(m_Density, 0.0f, kMaxValue, 2.0f);
    m_LinearDrag = Clamp(m_LinearDrag, 0.0f, kMaxValue, 5.0f);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, kMaxValue, 5.0f);
    m_FlowAngle = Clamp(m_FlowAngle, -kMaxAngle, kMaxAngle, 0.0f);
    m_FlowMagnitude = Clamp(m_FlowMagnitude, -kMaxValue, kMaxValue, 0.0f);
    m_FlowVariation = Clamp(m_FlowVariation, -kMaxValue, kMaxValue, 0.0f);
}

void BuoyancyEffector2D::SetSurfaceLevel(float level)
{
    StoreClamped(m_SurfaceLevel, level, -kMaxValue, kMaxValue);
}
// Unlike the other buoyancy setters this also wakes the touching bodies, since a new density
// shifts the height at which a resting body floats.
void BuoyancyEffector2D::SetDensity(float density)
{
    StoreClamped(m_Density, density, 0.0f, kMaxValue);
    WakeContactBodies();
}
void BuoyancyEffector2D::SetLinearDrag(float drag)
{
    StoreClamped(m_LinearDrag, drag, 0.0f, kMaxValue);
}
void BuoyancyEffector2D::SetAngularDrag(float drag)
{
    StoreClamped(m_AngularDrag, drag, 0.0f, kMaxValue);
}
void BuoyancyEffector2D::SetFlowAngle(float angle)
{
    StoreClamped(m_FlowAngle, angle, -kMaxAngle, kMaxAngle);
}
void BuoyancyEffector2D::SetFlowMagnitude(float magnitude)
{
    StoreClamped(m_FlowMagnitude, magnitude, -kMaxValue, kMaxValue);
}
void BuoyancyEffector2D::SetFlowVariation(float variation)
{
    StoreClamped(m_FlowVariation, variation, -kMaxValue, kMaxValue);
}

// Returns the area of the disc below the horizontal line surfaceY and writes the world centre of
// that part. The centroid is left untouched when the circle is clear of the surface.
float BuoyancyEffector2D::SubmergedCircle(const b2Transform& xf, const b2Vec2& center, float radius, float surfaceY,
                                          b2Vec2& centroid)
{
    const b2Vec2 c = b2Mul(xf, center);
    // Depth of the centre below the surface: -radius means just touching from above, +radius just
    // covered.
    const float l = surfaceY - c.y;
    if (l < 1.1754944e-38f - radius)
        return 0.0f;
    const float r2 = radius * radius;
    if (l > radius)
    {
        centroid = c;
        return 3.1415927f * r2;
    }
    // Circular segment area. For radius 1 with the centre on the surface, l is 0 and the area is
    // 1.5708, half the disc. The offset is then -0.6667 / 1.5708 = -0.424, so the centroid lies
    // below the centre. The earlier returns keep l / radius within the domain of asin.
    const float area = r2 * (std::asin(l / radius) + 1.5707964f) + l * std::sqrt(r2 - l * l);
    const float offset = -0.6666667f * std::pow(r2 - l * l, 1.5f) / area;
    centroid.Set(c.x, c.y + offset);
    return area;
}

// Cuts a convex, counterclockwise polygon at the surface and sums a triangle fan over the wet
// part. The cut is done in body space, so only the surface line is transformed, not every vertex.
// Take a unit square centred on a body at height 0, surface 0, vertices starting at the lower
// left: the depths are -0.5, -0.5, 0.5, 0.5, the wet area comes to 0.5 and the centroid to (0,
// -0.25).
float BuoyancyEffector2D::SubmergedPolygon(const b2Transform& xf, int32_t count, const b2Vec2* vertices,
                                           const b2Fixture& fixture, float surfaceY, b2Vec2& centroid)
{
    // The upper bound protects the fixed-size depths array below.
    if (count < 2 || count > b2_maxPolygonVertices)
        return 0.0f;
    // World up expressed in body space; its dot product with a vertex, less offset, is that
    // vertex's height above the surface. Negative values are under it.
    const b2Vec2 normal = b2MulT(xf.q, b2Vec2(0.0f, 1.0f));
    const float offset = surfaceY - xf.p.y;
    float depths[b2_maxPolygonVertices];
    int32_t diveCount = 0;
    int32_t intoIndex = -1;
    int32_t outoIndex = -1;
    bool lastSubmerged = false;
    for (int32_t i = 0; i < count; ++i)
    {
        depths[i] = b2Dot(normal, vertices[i]) - offset;
        // A vertex on the surface, or within kEpsilon under it, counts as dry.
        const bool submerged = depths[i] < -kEpsilon;
        // Looks at the edge from i - 1 to i. The closing edge from the last vertex to the first is
        // not visited and is worked out from diveCount afterwards.
        if (i > 0)
        {
            if (submerged && !lastSubmerged)
            {
                intoIndex = i - 1;
                ++diveCount;
            }
            else if (!submerged && lastSubmerged)
            {
                outoIndex = i - 1;
                ++diveCount;
            }
        }
        lastSubmerged = submerged;
    }
    // With no crossing the vertices are all wet or all dry, and the last one tells which. A
    // covered shape uses the fixture's own area and centre, which for a capsule include its round
    // ends.
    if (diveCount == 0)
    {
        if (!lastSubmerged)
            return 0.0f;
        centroid = b2Mul(xf, fixture.massData.center);
        return fixture.massData.area;
    }
    // One crossing found means the other is on the closing edge, which starts at count - 1. In the
    // square example only the way out is found, at index 1, so intoIndex becomes 3.
    if (diveCount == 1)
    {
        if (intoIndex == -1)
            intoIndex = count - 1;
        else
            outoIndex = count - 1;
    }
    const int32_t intoIndex2 = (intoIndex + 1) % count;
    const int32_t outoIndex2 = (outoIndex + 1) % count;
    // Fraction along the edge where the depth reaches zero. The two ends lie on different sides of
    // the -kEpsilon test, so their depths differ and the divisor is not zero.
    const float intoLambda = (0.0f - depths[intoIndex]) / (depths[intoIndex2] - depths[intoIndex]);
    const float outoLambda = (0.0f - depths[outoIndex]) / (depths[outoIndex2] - depths[outoIndex]);
    const b2Vec2 intoVec(vertices[intoIndex].x * (1.0f - intoLambda) + vertices[intoIndex2].x * intoLambda,
                         vertices[intoIndex].y * (1.0f - intoLambda) + vertices[intoIndex2].y * intoLambda);
    const b2Vec2 outoVec(vertices[outoIndex].x * (1.0f - outoLambda) + vertices[outoIndex2].x * outoLambda,
                         vertices[outoIndex].y * (1.0f - outoLambda) + vertices[outoIndex2].y * outoLambda);
    float area = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    // The fan is anchored at intoVec, where the outline enters the water, and walks the wet
    // vertices until the exit point replaces the first dry one. Counterclockwise order makes the
    // triangle areas positive.
    b2Vec2 p2 = vertices[intoIndex2];
    int32_t i = intoIndex2;
    while (i != outoIndex2)
    {
        i = (i + 1) % count;
        const b2Vec2 p3 = i == outoIndex2 ? outoVec : vertices[i];
        const float triangleArea = 0.5f * b2Cross(p2 - intoVec, p3 - intoVec);
        area += triangleArea;
        // Adds the triangle's centroid weighted by its area; the sum is divided by the total area
        // at the end.
        center += (triangleArea * 0.33333334f) * (intoVec + p2 + p3);
        p2 = p3;
    }
    if (area > 0.0f)
        centroid = b2Mul(xf, (1.0f / area) * center);
    return area;
}

// Approximates a partly covered capsule by the rectangle around it, round ends included. With
// radius 1 and end points 2 apart, that is 4 by 2, an area of 8.
float BuoyancyEffector2D::SubmergedCapsule(const b2Transform& xf, const b2Vec2& p1, const b2Vec2& p2, float radius,
                                           const b2Fixture& fixture, float surfaceY, b2Vec2& centroid)
{
    b2Vec2 u = p2 - p1;
    const float length = u.Length();
    // Coinciding end points give no direction, and normalising would divide by zero.
    if (length >= kEpsilon)
        u = (1.0f / length) * u;
    const b2Vec2 e = radius * u;
    const b2Vec2 q(-e.y, e.x);
    // The corners run counterclockwise, as SubmergedPolygon needs for positive areas.
    const b2Vec2 corners[4] = {p1 - e + q, p1 - e - q, p2 + e - q, p2 + e + q};
    return SubmergedPolygon(xf, 4, corners, fixture, surfaceY, centroid);
}

void BuoyancyEffector2D::UpdateEffector(float timeStep)
{
    // Must come before the loop, which follows the body and fixture pointers held in the records.
    DropStaleContacts();
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity2 = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    const b2Vec2 gravity(gravity2.x, gravity2.y);
    const float inverseStep = 1.0f / timeStep;
    // Drawn once per step, so every body in this step feels the same flow.
    const float flowMagnitude = m_FlowMagnitude + m_FlowVariation * EffectorRandom::Next(m_Random);
    const float a = m_FlowAngle * kDegreesToRadians;
    const b2Vec2 flow(std::cos(a) * flowMagnitude, std::sin(a) * flowMagnitude);
    float surfaceY = m_SurfaceLevel;
    // Only the height and vertical scale of the transform count; rotation does not tilt the
    // surface. With position y 3, scale 2 and level 0.5 the surface is at 4.
    if (const Transform* transform = TransformOfComponent(*this))
        surfaceY = transform->GetPosition().y + transform->GetLossyScale().y * m_SurfaceLevel;
    const b2SolverSettings& tuning = b2GetSolverSettings();

    for (const EffectorContact2D& record : m_Contacts)
    {
        b2Body& body = *record.otherBody;
        const b2Fixture& fixture = *record.otherFixture;
        if (body.type != b2_dynamicBody || fixture.isSensor || fixture.massData.area == 0.0f)
            continue;
        // Where the body uses automatic mass, a fixture of zero density gets no buoyancy either.
        const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body.userData);
        if (owner != nullptr && owner->GetUseAutoMass() && owner->GetBodyType() == RigidbodyType2D::Dynamic &&
            fixture.density == 0.0f)
            continue;
        b2Vec2 centroid(0.0f, 0.0f);
        float area = 0.0f;
        const b2Shape& shape = *fixture.shape;
        switch (shape.GetType())
        {
        case b2Shape::e_circle:
        {
            const b2CircleShape& circle = static_cast<const b2CircleShape&>(shape);
            area = SubmergedCircle(body.xf, circle.m_p, circle.m_radius, surfaceY, centroid);
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
            area = SubmergedPolygon(body.xf, polygon.m_count, polygon.m_vertices, fixture, surfaceY, centroid);
            break;
        }
        case b2Shape::e_capsule:
        {
            const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(shape);
            area = SubmergedCapsule(body.xf, capsule.m_point1, capsule.m_point2, capsule.m_radius, fixture, surfaceY,
                                    centroid);
            break;
        }
        default:
            break;
        }
        // Written as a negation so that a NaN area is skipped too.
        if (!(area >= kEpsilon))
            continue;
        const float gravityScale = owner != nullptr ? owner->GetGravityScale() : 1.0f;
        // Lift opposes gravity in proportion to the covered area, and the body's gravity scale
        // applies to it as well. Density 2, area 0.5, scale 1 and gravity -9.81 give an upward
        // force of 9.81.
        b2Vec2 force = (-m_Density * area * gravityScale) * gravity + area * flow;

        // Mass over step is the coefficient that would cancel the relative velocity in one step; a
        // larger one would reverse it. With drag 5, area 1, mass 0.05 and step 0.02, the product 5
        // is cut to 2.5.
        const float k = std::fmin(m_LinearDrag * area, body.mass * inverseStep);
        // Velocity of a body's material at the centroid, spin included. An effector without a body
        // counts as standing still.
        auto velocityAt = [&centroid](const b2Body* b)
        {
            if (b == nullptr)
                return b2Vec2(0.0f, 0.0f);
            const b2Vec2 r = centroid - b->GetWorldCenter();
            return b->linearVelocity + b2Vec2(-b->angularVelocity * r.y, b->angularVelocity * r.x);
        };
        const b2Vec2 relative = velocityAt(&body) - velocityAt(record.effectorBody);
        force -= k * relative;
        // Forces below the threshold are dropped, so a body that has nearly settled is not kept
        // moving. Squares are compared to avoid a root.
        if (b2Dot(force, force) > tuning.linearSleepTolerance * tuning.linearSleepTolerance)
            ApplyForceAt(body, force, centroid);

        // The same cap for spin, with inertia in place of mass. This drag works against the body's
        // own rotation, not its rotation relative to the effector.
        const float ka = std::fmin(m_AngularDrag * area, body.I * inverseStep);
        const float torque = -body.angularVelocity * ka;
        if (torque * torque > tuning.angularSleepTolerance * tuning.angularSleepTolerance)
        {
            WakeBody(body);
            // Waking may not take effect, and the torque is added only when it did.
            if (body.IsAwake())
                body.torque += torque;
        }
    }
}

template<class TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    // The base fields go first; the order of these calls is the order of the fields in the stream.
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(m_FlowVariation, "m_FlowVariation");
}

// --- Platform ---

void PlatformEffector2D::InitializeClass()
{
    InitializePlatformEffector2DClass();
}

void PlatformEffector2D::Reset()
{
    Effector2D::Reset();
    m_RotationalOffset = 0.0f;
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_SurfaceArc = 180.0f;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideArc = 1.0f;
}

// A non-finite surface arc becomes 0 here, not the 180 of Reset, and with one-way on a zero arc
// disables new contacts.
void PlatformEffector2D::ClampStoredValues()
{
    m_RotationalOffset = ClampFiniteAngle(m_RotationalOffset, -kMaxAngle, kMaxAngle);
    m_SurfaceArc = ClampFiniteAngle(m_SurfaceArc, 0.0f, 360.0f);
    m_SideArc = ClampFiniteAngle(m_SideArc, 0.0f, 180.0f);
}

// These settings are read in OnContactBegin, not every step, so each setter of this class ends
// with Refresh.
void PlatformEffector2D::SetRotationalOffset(float offset)
{
    StoreClamped(m_RotationalOffset, offset, -kMaxAngle, kMaxAngle);
    Refresh();
}
void PlatformEffector2D::SetUseOneWay(bool flag)
{
    m_UseOneWay = flag;
    Refresh();
}
void PlatformEffector2D::SetUseOneWayGrouping(bool flag)
{
    m_UseOneWayGrouping = flag;
    Refresh();
}
void PlatformEffector2D::SetSurfaceArc(float arc)
{
    StoreClamped(m_SurfaceArc, arc, 0.0f, 360.0f);
    Refresh();
}
void PlatformEffector2D::SetUseSideFriction(bool flag)
{
    m_UseSideFriction = flag;
    Refresh();
}
void PlatformEffector2D::SetUseSideBounce(bool flag)
{
    m_UseSideBounce = flag;
    Refresh();
}
void PlatformEffector2D::SetSideArc(float arc)
{
    StoreClamped(m_SideArc, arc, 0.0f, 180.0f);
    Refresh();
}

// Decides at the start of a contact whether it is disabled, then which friction and bounce it
// keeps. The one-way test comes first, because a disabled contact needs no materials.
void PlatformEffector2D::OnContactBegin(EffectorContact2D& record)
{
    b2Contact& contact = *record.contact;
    // One-way off with side friction and bounce both on leaves nothing to change.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    // If the other body already has a disabled contact with a collider of this effector, the new
    // one is disabled too, so a body made of several colliders passes through as one.
    if (m_UseOneWayGrouping && record.otherBody != nullptr)
    {
        for (const b2ContactEdge* edge = record.otherBody->contactList; edge != nullptr; edge = edge->next)
        {
            const b2Contact& other = *edge->contact;
            if ((other.flags & b2Contact::e_persistentDisableFlag) == 0)
                continue;
            const Collider2D* a = static_cast<const Collider2D*>(other.fixtureA->userData);
            const Collider2D* b = static_cast<const Collider2D*>(other.fixtureB->userData);
            if ((a != nullptr && EffectorOf(*a) == this) || (b != nullptr && EffectorOf(*b) == this))
            {
                DisableForLife(contact);
                break;
            }
        }
    }
    // Covers a mark set by the search above as well as one the contact already carried.
    if (contact.flags & b2Contact::e_persistentDisableFlag)
        return;
    // Handled apart because the tolerance in the later test would still let a perfectly aligned
    // normal through.
    if (m_UseOneWay && m_SurfaceArc < kEpsilon)
    {
        DisableForLife(contact);
        return;
    }
    const float r = m_RotationalOffset * kDegreesToRadians;
    // Local up turned counterclockwise by the offset: 0 gives (0, 1) and 90 degrees gives (-1, 0).
    Vector3f up3(-std::sin(r), std::cos(r), 0.0f);
    if (const Transform* transform = TransformOfComponent(*this))
        up3 = transform->TransformVector(up3);
    b2Vec2 up(up3.x, up3.y);
    const float length = up.Length();
    // The transform can scale the vector, hence the normalising below. If nothing is left of it in
    // the plane, there is no up direction and the contact stays as it is.
    if (length < kEpsilon)
        return;
    up = (1.0f / length) * up;
    b2Vec2 normal;
    EffectorWorldManifold(record, normal);
    const float d = b2Dot(normal, up);
    if (m_UseOneWay)
    {
        // A contact stays when its normal is within half the arc of up. An arc of 180 gives a
        // limit of 0, so a landing from above (d = 1) stays and a hit from below (d = -1) is
        // disabled. The 1e-6 margin keeps rounding from rejecting normals right on the limit.
        const float limit = std::cos(m_SurfaceArc * 0.5f * kDegreesToRadians);
        if (std::fabs(d - limit) > 1e-6f && d < limit)
        {
            DisableForLife(contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // Sine of the angle between normal and up: 0 on top or underneath, 1 or -1 straight on a side.
    // The default side arc of 1 degree gives a limit of about 0.99996, so only normals within half
    // a degree of sideways count as side hits.
    const float side = normal.x * up.y - normal.y * up.x;
    const float sideLimit = std::cos(m_SideArc * 0.5f * kDegreesToRadians);
    if (side >= -sideLimit && side <= sideLimit)
        MixMaterials(contact, true, true);
    else
    {
        if (!m_UseSideFriction)
            contact.friction = 0.0f;
        if (!m_UseSideBounce)
            contact.restitution = 0.0f;
    }
}

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_RotationalOffset, "m_RotationalOffset");
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
    // Pads after the two flags so that the following float starts aligned; the flags and this call
    // must stay together.
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
}

// --- Surface ---

void SurfaceEffector2D::Reset()
{
    Effector2D::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::ClampStoredValues()
{
    m_Speed = Clamp(m_Speed, -kMaxValue, kMaxValue, 1.0f);
    m_SpeedVariation = Clamp(m_SpeedVariation, -kMaxValue, kMaxValue, 0.0f);
    m_ForceScale = Clamp(m_ForceScale, 0.0f, 1.0f, 0.1f);
}

void SurfaceEffector2D::SetSpeed(float speed)
{
    StoreClamped(m_Speed, speed, -kMaxValue, kMaxValue);
}
void SurfaceEffector2D::SetSpeedVariation(float variation)
{
    StoreClamped(m_SpeedVariation, variation, -kMaxValue, kMaxValue);
}
void SurfaceEffector2D::SetForceScale(float scale)
{
    StoreClamped(m_ForceScale, scale, 0.0f, 1.0f);
}
// Contacts that already exist take the change at once. Speed and force scale need no such call, as
// UpdateEffector reads them each step.
void SurfaceEffector2D::SetUseFriction(bool flag)
{
    m_UseFriction = flag;
    ApplyContactMaterials();
}
void SurfaceEffector2D::SetUseBounce(bool flag)
{
    m_UseBounce = flag;
    ApplyContactMaterials();
}

// Turning a flag back on restores the mixed value, which OnContactBegin cannot do because it only
// writes zeros.
void SurfaceEffector2D::ApplyContactMaterials()
{
    DropStaleContacts();
    for (EffectorContact2D& record : m_Contacts)
        MixMaterials(*record.contact, m_UseFriction, m_UseBounce);
}

void SurfaceEffector2D::OnContactBegin(EffectorContact2D& record)
{
    if (!m_UseFriction)
        record.contact->friction = 0.0f;
    if (!m_UseBounce)
        record.contact->restitution = 0.0f;
}

void SurfaceEffector2D::UpdateEffector(float)
{
    DropStaleContacts();
    for (const EffectorContact2D& record : m_Contacts)
    {
        b2Body& body = *record.otherBody;
        b2Vec2 normal;
        const b2WorldManifold world = EffectorWorldManifold(record, normal);
        // Drawn per contact, and before the dynamic test below, so contacts with other body types
        // also advance m_Random.
        const float speed = m_Speed + m_SpeedVariation * EffectorRandom::Next(m_Random);
        // The normal turned clockwise: on top of a surface, normal (0, 1) gives (1, 0), so
        // positive speed carries bodies to the right.
        const b2Vec2 tangent(normal.y, -normal.x);
        const float tangentSpeed = b2Dot(body.linearVelocity, tangent);
        const b2Vec2 impulse = ((speed - tangentSpeed) * m_ForceScale * body.mass) * tangent;
        // Using the body's centre makes the lever arm zero and so adds no spin; the contact point
        // lets the push turn the body.
        const b2Vec2 point = m_UseContactForce ? world.points[0] : body.GetWorldCenter();
        if (body.type != b2_dynamicBody)
            continue;
        WakeBody(body);
        if (!body.IsAwake())
            continue;
        // Velocities change directly, so a later contact of the same body in this loop sees the
        // speed already gained.
        body.linearVelocity += body.invMass * impulse;
        body.angularVelocity += body.invI * b2Cross(point - body.GetWorldCenter(), impulse);
    }
}

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}
