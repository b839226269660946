// Character controllers: the manager of a scene, the capsule controllers
// with their kinematic actors, and the move (overlap recovery, the up, side
// and down passes over the scene's sweeps, the hit reports).

#include "Kits/PhysX/include/PxCharacter.h"

#include <algorithm>
#include <cmath>

#include "Kits/PhysX/src/PhysXMeshes.h"

namespace orvexpx
{
using namespace detail;

namespace
{
// How far before a surface a sweep stops, and the push past a recovered
// overlap.
constexpr float kStopBefore = 0.001f;
// Upper bound on the collide-and-slide loop in MovePasses. Each sweep slides what is left of the
// move along the surface it met, so a corner that keeps turning the capsule uses up the sweeps and
// the rest of the displacement is dropped.
constexpr int kSidePassSweeps = 8;
// Recover returns as soon as a sweep finds no overlap. This bound matters when leaving one shape
// pushes the capsule into another.
constexpr int kRecoverySteps = 4;

struct ManagerCore;

// The object behind the PxController interface. `position` is the authoritative centre in double
// precision, and the kinematic actor is a copy for the scene that Place refreshes. Code that
// changes `position` has to call Place before anything relies on the actor's pose.
struct ControllerCore : PxController
{
    ManagerCore* manager = nullptr;
    PxRigidDynamic* actor = nullptr;
    // Also the controller's identity in queries: MoveFilter skips it by this pointer and
    // ControllerOf finds the controller through it.
    PxShape* shape = nullptr;
    PxExtendedVec3 position;
    PxVec3 up{0, 1, 0};
    PxQuat axis;
    // A cosine, compared with the up component of a hit normal: 0.707 admits slopes up to about 45
    // degrees, and a larger value admits only flatter ground.
    float slopeLimit = 0.707f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float radius = 0.5f;
    // Length of the cylindrical part without the two caps. With the defaults the whole capsule is
    // 1 + 2 * 0.5 = 2 tall.
    float height = 1;
    float density = 10, scaleCoeff = 0.8f, volumeGrowth = 1.5f;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
    PxUserControllerHitReport* report = nullptr;
    float lastElapsed = 0;
    PxU32 sweeps = 0;

    // The cast is unchecked. It holds because createController builds a ControllerCore behind the
    // PxController it returns.
    static ControllerCore& Of(PxController& c) { return static_cast<ControllerCore&>(c); }
    static const ControllerCore& Of(const PxController& c) { return static_cast<const ControllerCore&>(c); }
    PxVec3 Centre() const { return PxVec3(float(position.x), float(position.y), float(position.z)); }
    // The pose has no rotation because the shape's local pose already carries the turn onto `up`.
    // Sweep uses bare geometry instead of the shape and therefore passes `axis` itself.
    void Place() { actor->setGlobalPose(PxTransform(Centre()), false); }
    void Reshape() { shape->setGeometry(PxCapsuleGeometry(radius, height * 0.5f)); }
};

// The object behind PxControllerManager. The list holds the live controllers: createController
// appends, PxController::release erases, and getController indexes it, so an index shifts when an
// earlier controller is released.
struct ManagerCore : PxControllerManager
{
    PxScene* scene = nullptr;
    KitVector<ControllerCore*> controllers;
    bool overlapRecovery = true;

    // A linear search that also answers whether a shape is a controller at all: null means
    // ordinary scene geometry. The filter runs it for the candidate shapes of a sweep, so its cost
    // grows with the number of controllers.
    ControllerCore* ControllerOf(const PxShape* shape) const
    {
        for (ControllerCore* c : controllers)
            if (c->shape == shape)
                return c;
        return nullptr;
    }
};

// The rotation that turns the kit's X axis onto `up`.
PxQuat AxisOnto(const PxVec3& up)
{
    const PxVec3 x(1, 0, 0);
    const float d = x.dot(up);
    // With `up` opposite to X, the quaternion built below would shrink to zero length and could
    // not be normalised. A half turn about Z gives the same result directly.
    if (d < -0.9999f)
        return PxQuat(0, 0, 1, 0);
    const PxVec3 c = x.cross(up);
    // The cross product with 1 + cosine as w is a multiple of the wanted rotation, so normalising
    // is enough and no angle is computed. For up (0, 1, 0) this is (0, 0, 1, 1), which normalises
    // to a quarter turn about Z.
    PxQuat q(c.x, c.y, c.z, 1 + d);
    return q.getNormalized();
}

// The move's query filter: never the controller's own shape; another
// controller's shape only when the controller filter lets the two collide;
// then the caller's filter.
struct MoveFilter : PxQueryFilterCallback
{
    // Both arguments are kept as references, so the controller and the caller's filters must
    // outlive this object. PxController::move meets this by keeping its Move on the stack.
    MoveFilter(ControllerCore& c, const PxControllerFilters& f) : self(c), filters(f) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& flags) override
    {
        if (shape == self.shape)
            return PxQueryHitType::eNONE;
        if (const ControllerCore* other = self.manager->ControllerOf(shape))
            if (filters.mCCTFilterCallback != nullptr && !filters.mCCTFilterCallback->filter(self, *other))
                return PxQueryHitType::eNONE;
        // The caller's own flags decide here. The query always runs with both filter flags set, so
        // testing the query's flags would call a callback the caller did not enable.
        if ((filters.mFilterFlags & PxQueryFlag::ePREFILTER) != 0 && filters.mFilterCallback != nullptr)
            return filters.mFilterCallback->preFilter(data, shape, actor, flags);
        return PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& data, const PxQueryHit& hit) override
    {
        if ((filters.mFilterFlags & PxQueryFlag::ePOSTFILTER) != 0 && filters.mFilterCallback != nullptr)
            return filters.mFilterCallback->postFilter(data, hit);
        return PxQueryHitType::eBLOCK;
    }
    ControllerCore& self;
    const PxControllerFilters& filters;
};

// The unit normal of the world triangle, turned towards `towards`.
bool FaceNormal(const PxVec3 (&v)[3], const PxVec3& towards, PxVec3& normal)
{
    PxVec3 n = (v[1] - v[0]).cross(v[2] - v[0]);
    const float length = n.magnitude();
    // Written as a negated comparison so that a NaN length fails too. On failure `normal` is left
    // alone, which lets Touch keep the sweep's normal for a degenerate triangle.
    if (!(length > 1e-15f) || !std::isfinite(length))
        return false;
    n = n * (1.0f / length);
    normal = n.dot(towards) < 0 ? n * -1.0f : n;
    return true;
}

// The face normal of a height-field hit (the touched cell triangle's).
bool HeightFieldNormal(const ShapeCore& s, const PxShape& shape, PxU32 faceIndex, const PxVec3& towards,
                       PxVec3& normal)
{
    btVector3 corners[3];
    if (!HeightFieldTriangle(s.geometry.heightField(), faceIndex, corners))
        return false;
    const PxTransform pose = PxShapeGlobalPose(shape);
    PxVec3 v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = pose.transform(FromBt(corners[k]));
    return FaceNormal(v, towards, normal);
}

// The face normal of a triangle-mesh or height-field hit, turned towards
// `towards` (the capsule's side of the face).
bool TriangleNormal(const PxShape& shape, PxU32 faceIndex, const PxVec3& towards, PxVec3& normal)
{
    const ShapeCore& s = ShapeCore::Of(shape);
    if (s.geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        return HeightFieldNormal(s, shape, faceIndex, towards, normal);
    if (s.geometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    const PxTriangleMeshGeometry& g = s.geometry.triangleMesh();
    const TriangleMeshCore& mesh = TriangleMeshCore::Of(*g.triangleMesh);
    // `faceIndex` is looked up as a value in `remap`, and its place there is the triangle's place
    // in `indices`. With remap {0, 1, 3}, face 3 is found at place 2 and uses indices 6 to 8,
    // while face 2 is absent and fails. The binary search needs `remap` in ascending order.
    const auto at = std::lower_bound(mesh.remap.begin(), mesh.remap.end(), faceIndex);
    if (at == mesh.remap.end() || *at != faceIndex)
        return false;
    const size_t t = size_t(at - mesh.remap.begin());
    const PxTransform pose = PxShapeGlobalPose(shape);
    PxVec3 v[3];
    for (int k = 0; k < 3; ++k)
    {
        const PxVec3& p = mesh.vertices[mesh.indices[3 * t + size_t(k)]];
        v[k] = pose.transform(PxVec3(p.x * g.scale.scale.x, p.y * g.scale.scale.y, p.z * g.scale.scale.z));
    }
    return FaceNormal(v, towards, normal);
}

// One move's state: the filter, the touched shapes and the reports.
struct Move
{
    Move(ControllerCore& c, const PxControllerFilters& f) : self(c), filter(c, f)
    {
        // Both filter stages are forced on whatever the caller asked for. Without the pre-filter
        // the sweep would report the controller's own shape.
        data.flags = PxQueryFlags(f.mFilterFlags | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER);
        if (f.mFilterData != nullptr)
            data.data = *f.mFilterData;
    }

    bool Sweep(float radius, const PxVec3& dir, float distance, PxSweepHit& hit)
    {
        // Counts recovery sweeps and a repeated move as well; PxController::move resets it.
        ++self.sweeps;
        PxHitBuffer<PxSweepHit> result;
        const PxCapsuleGeometry capsule(radius, self.height * 0.5f);
        if (!PxSceneQuery::sweep(self.manager->getScene(), capsule, PxTransform(self.Centre(), self.axis), dir,
                                 distance, result, PxHitFlag::eDEFAULT | PxHitFlag::eMTD, data, &filter) ||
            !result.hasBlock)
            return false;
        hit = result.block;
        return true;
    }

    // Moves the controller along `dir` by up to `distance`; true (with the
    // hit) when something stopped it.
    bool Travel(const PxVec3& dir, float distance, PxSweepHit& hit, float& travelled)
    {
        travelled = distance;
        // The capsule is swept fatter by the contact offset, so it halts that far from surfaces:
        // radius 0.5 with offset 0.1 sweeps at 0.6. Recover sweeps the plain radius, so a surface
        // inside this margin does not count as an overlap.
        if (!Sweep(self.radius + self.contactOffset, dir, distance, hit))
        {
            Advance(dir, distance);
            return false;
        }
        if (hit.distance <= 0 && hit.normal.dot(dir) >= -1e-4f)
        {
            // Already touching, and moving away from it.
            Advance(dir, distance);
            return false;
        }
        // Stops a little short so that the next sweep does not start in contact: a hit at 0.3
        // travels 0.299. A hit nearer than the gap would give a negative distance, hence the clamp
        // to zero.
        travelled = std::max(0.0f, hit.distance - kStopBefore);
        Advance(dir, travelled);
        // Called after Advance, so Touch sees the centre at the place of contact. It passes the
        // requested distance, not the distance travelled.
        Touch(hit, dir, distance);
        return true;
    }

    void Advance(const PxVec3& dir, float distance)
    {
        self.position.x += double(dir.x) * distance;
        self.position.y += double(dir.y) * distance;
        self.position.z += double(dir.z) * distance;
    }

    void Touch(const PxSweepHit& hit, const PxVec3& dir, float length)
    {
        // Since nothing is recorded without a report object, Report can call through the pointer
        // without testing it.
        if (self.report == nullptr || hit.shape == nullptr)
            return;
        // One entry per shape, and the first touch wins. A floor met by both the side and the down
        // pass is reported once, with the first direction.
        for (const Touched& t : touched)
            if (t.shape == hit.shape)
                return;
        Touched t;
        t.shape = hit.shape;
        t.actor = hit.actor;
        t.faceIndex = hit.faceIndex;
        t.point = hit.distance > 0 ? hit.position : self.Centre();
        t.normal = hit.normal;
        // Replaces the sweep's normal with the face's own normal for meshes and height fields. On
        // an edge the sweep normal can tilt away from the face. For other shapes the call fails
        // and the sweep normal stays.
        TriangleNormal(*hit.shape, hit.faceIndex, self.Centre() - t.point, t.normal);
        t.dir = dir;
        t.length = length;
        touched.push_back(t);
    }

    void Recover()
    {
        for (int i = 0; i < kRecoverySteps; ++i)
        {
            PxSweepHit hit;
            // A zero-length sweep serves as an overlap test. A negative distance is the
            // penetration depth, and the normal is the direction out.
            if (!Sweep(self.radius, self.up, 0, hit) || hit.distance >= 0)
                return;
            // A depth of 0.02 arrives as -0.02 and moves the capsule 0.021, just past the surface.
            Advance(hit.normal, -hit.distance + kStopBefore);
        }
    }

    void Report()
    {
        for (const Touched& t : touched)
        {
            // Another controller's shape goes to onControllerHit with the controller itself; any
            // other shape goes to onShapeHit with its actor and triangle.
            if (ControllerCore* other = self.manager->ControllerOf(t.shape))
            {
                PxControllersHit hit;
                Fill(hit, t);
                hit.other = other;
                self.report->onControllerHit(hit);
                continue;
            }
            PxControllerShapeHit hit;
            Fill(hit, t);
            hit.shape = t.shape;
            hit.actor = t.actor;
            hit.triangleIndex = t.faceIndex;
            self.report->onShapeHit(hit);
        }
    }

    struct Touched
    {
        PxShape* shape = nullptr;
        PxRigidActor* actor = nullptr;
        PxU32 faceIndex = 0;
        PxVec3 point, normal, dir;
        float length = 0;
    };
    void Fill(PxControllerHit& hit, const Touched& t)
    {
        hit.controller = &self;
        hit.worldPos = PxExtendedVec3(t.point.x, t.point.y, t.point.z);
        hit.worldNormal = t.normal;
        hit.dir = t.dir;
        hit.length = t.length;
    }

    ControllerCore& self;
    MoveFilter filter;
    PxQueryFilterData data;
    KitVector<Touched> touched;
};

// The up, side and down passes of a move with the given step.
PxControllerCollisionFlags MovePasses(ControllerCore& c, Move& move, const PxVec3& displacement, float minDistance,
                                      float step, bool& steppedOntoWall)
{
    steppedOntoWall = false;
    PxControllerCollisionFlags flags = 0;
    // The displacement is split along `up`, which must have unit length for this dot product to be
    // a distance. createController normalises it.
    const float upPart = displacement.dot(c.up);
    PxVec3 side = displacement - c.up * upPart;
    const float sideLength = side.magnitude();
    // The step serves only sideways motion. Without this, a plain fall or jump would first lift
    // the capsule by the step offset.
    if (!(sideLength > 0) || sideLength < minDistance)
        step = 0;
    // Height of the capsule's lowest point before the move. Touch heights are measured from here
    // and not from the lifted position, so they compare directly with the step offset.
    const float startBottom = c.Centre().dot(c.up) - (c.height * 0.5f + c.radius);
    PxSweepHit hit;
    float travelled = 0;

    // Up: the user's rise and the step.
    const float userUp = std::max(upPart, 0.0f);
    float lifted = 0;
    if (userUp + step > 0 && userUp + step >= minDistance)
    {
        const bool stopped = move.Travel(c.up, userUp + step, hit, travelled);
        lifted = travelled;
        // Only a blocked rise of the user's own counts as a ceiling. With a rise of 0.1 and a step
        // of 0.5 stopped after 0.3, the user got the full 0.1 and no flag is set; the other 0.2 is
        // step.
        if (stopped && travelled < userUp)
            flags |= PxControllerCollisionFlag::eCOLLISION_UP;
    }

    // Sideways: collide and slide.
    PxVec3 remaining = side;
    for (int i = 0; i < kSidePassSweeps; ++i)
    {
        const float length = remaining.magnitude();
        if (!(length > 0) || length < minDistance)
            break;
        const PxVec3 dir = remaining * (1.0f / length);
        if (!move.Travel(dir, length, hit, travelled))
            break;
        remaining = dir * (length - travelled);
        const float rise = hit.normal.dot(c.up);
        // Walkable: a slope within the limit touched no higher than the step
        // offset above where the capsule's bottom stood.
        const float touchHeight = hit.position.dot(c.up) - startBottom;
        // `rise > 0` keeps vertical walls and overhangs out even when the slope limit is zero.
        if (rise > 0 && rise >= c.slopeLimit && touchHeight <= c.stepOffset)
        {
            // Removes the part along the normal, so the remaining motion follows the slope and may
            // climb it.
            remaining -= hit.normal * remaining.dot(hit.normal);
            continue;
        }
        flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
        // On a surface that is too steep, only the horizontal part of the normal is used. Sliding
        // along the real normal would turn sideways motion into a climb.
        PxVec3 across = hit.normal - c.up * rise;
        const float acrossLength = across.magnitude();
        if (!(acrossLength > 1e-6f))
            break;
        across = across * (1.0f / acrossLength);
        const float into = remaining.dot(across);
        // Only motion into the wall is removed. With (1, 0, 0) left and a wall normal of (-0.8, 0,
        // 0.6), `into` is -0.8 and (0.36, 0, 0.48) remains, parallel to the wall.
        if (into < 0)
            remaining -= across * into;
    }

    // Down: the user's fall and the step taken back.
    const float stepLifted = std::max(0.0f, lifted - userUp);
    // Takes back the lift actually gained, which a low ceiling may have cut below the step offset.
    // A fall of 0.05 after a lift of 0.5 sweeps down 0.55.
    const float down = std::max(-upPart, 0.0f) + stepLifted;
    if (down > 0 && down >= minDistance && move.Travel(c.up * -1.0f, down, hit, travelled))
    {
        flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
        const float rise = hit.normal.dot(c.up);
        const float touchHeight = hit.position.dot(c.up) - startBottom;
        // True when the capsule landed on something too steep and higher than one step above its
        // old bottom. The caller then repeats the move without a step.
        steppedOntoWall = stepLifted > 0 && rise < c.slopeLimit && touchHeight > c.stepOffset;
    }
    return flags;
}

bool CheckCapsule(float radius, float height, float stepOffset)
{
    // A step may be at most as high as the whole capsule: radius 0.5 and height 1 allow up to 2.
    return IsFinite(radius) && IsFinite(height) && radius > 0 && height > 0 && stepOffset <= 2 * radius + height;
}
} // namespace

bool PxCapsuleControllerDesc::isValid() const
{
    // Each comparison is false for NaN, so a NaN field makes the description invalid.
    return scaleCoeff >= 0 && volumeGrowth >= 1 && density >= 0 && slopeLimit >= 0 && stepOffset >= 0 &&
           contactOffset > 0 && material != nullptr;
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    ManagerCore* manager = KitNew<ManagerCore>("PxControllerManager");
    if (manager != nullptr)
        manager->scene = &scene;
    return manager;
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    ManagerCore& manager = *static_cast<ManagerCore*>(this);
    const PxVec3 centre(float(desc.position.x), float(desc.position.y), float(desc.position.z));
    if (!desc.isValid() || !CheckCapsule(desc.radius, desc.height, desc.stepOffset) || !centre.isFinite() ||
        !desc.upDirection.isFinite() || desc.upDirection.magnitude() < 0.5f)
    {
        ORVEXPX_REFUSE("PxControllerManager::createController: invalid description");
        return nullptr;
    }
    PxPhysics& physics = *LivePhysics();
    ControllerCore* c = KitNew<ControllerCore>("PxController");
    if (c == nullptr)
        return nullptr;
    c->manager = &manager;
    c->position = desc.position;
    // The length was checked above to be at least 0.5, so the division is defined, and the rest of
    // the code can rely on a unit vector.
    c->up = desc.upDirection * (1.0f / desc.upDirection.magnitude());
    c->axis = AxisOnto(c->up);
    c->slopeLimit = desc.slopeLimit;
    c->contactOffset = desc.contactOffset;
    c->stepOffset = desc.stepOffset;
    c->radius = desc.radius;
    c->height = desc.height;
    c->density = desc.density;
    c->scaleCoeff = desc.scaleCoeff;
    c->volumeGrowth = desc.volumeGrowth;
    c->climbingMode = desc.climbingMode;
    c->report = desc.reportCallback;
    c->userData = desc.userData;
    c->actor = physics.createRigidDynamic(PxTransform(centre));
    c->actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    c->shape = c->actor->createShape(PxCapsuleGeometry(c->radius, c->height * 0.5f), *desc.material);
    // The controller is not yet in the scene or the manager's list, so undoing the actor and the
    // object is the whole cleanup.
    if (c->shape == nullptr)
    {
        c->actor->release();
        KitDelete(c);
        return nullptr;
    }
    c->shape->setLocalPose(PxTransform(PxVec3(0, 0, 0), c->axis));
    c->shape->setContactOffset(c->contactOffset);
    manager.scene->addActor(*c->actor);
    manager.controllers.push_back(c);
    return c;
}

PxU32 PxControllerManager::getNbControllers() const
{
    return PxU32(static_cast<const ManagerCore*>(this)->controllers.size());
}

PxController* PxControllerManager::getController(PxU32 index) const
{
    const ManagerCore& m = *static_cast<const ManagerCore*>(this);
    return index < m.controllers.size() ? m.controllers[index] : nullptr;
}

void PxControllerManager::setOverlapRecoveryModule(bool on)
{
    static_cast<ManagerCore*>(this)->overlapRecovery = on;
}

bool PxControllerManager::getOverlapRecoveryModule() const
{
    return static_cast<const ManagerCore*>(this)->overlapRecovery;
}

PxScene& PxControllerManager::getScene() const
{
    return *static_cast<const ManagerCore*>(this)->scene;
}

void PxControllerManager::release()
{
    ManagerCore* m = static_cast<ManagerCore*>(this);
    // Each release erases the controller from this list, so the loop takes the last one until none
    // is left. The manager is deleted afterwards because those releases still reach it.
    while (!m->controllers.empty())
        m->controllers.back()->release();
    KitDelete(m);
}

PxControllerCollisionFlags PxController::move(const PxVec3& displacement, float minDistance, float elapsedTime,
                                              const PxControllerFilters& filters, const void*)
{
    ControllerCore& c = ControllerCore::Of(*this);
    c.lastElapsed = elapsedTime;
    c.sweeps = 0;
    if (!displacement.isFinite() || !IsFinite(minDistance))
    {
        ORVEXPX_REFUSE("PxController::move: non-finite displacement or distance");
        return 0;
    }
    Move move(c, filters);
    if (c.manager->overlapRecovery)
        move.Recover();
    // Taken after the recovery, so a repeated move starts from the recovered place and not from
    // inside the overlap.
    const PxExtendedVec3 start = c.position;
    const float step = displacement.magnitude() > 0 ? c.stepOffset : 0.0f;
    bool steppedOntoWall = false;
    PxControllerCollisionFlags flags = MovePasses(c, move, displacement, minDistance, step, steppedOntoWall);
    if (steppedOntoWall)
    {
        // The step lifted the capsule onto something it may not stand on:
        // the move again without it.
        c.position = start;
        flags = MovePasses(c, move, displacement, minDistance, 0.0f, steppedOntoWall);
    }
    // The actor is placed once, after the final position is known, and before the reports, so
    // callbacks find the controller and its actor at the new position.
    c.Place();
    move.Report();
    return flags;
}

bool PxController::setPosition(const PxExtendedVec3& position)
{
    ControllerCore& c = ControllerCore::Of(*this);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    c.position = position;
    c.Place();
    return true;
}

const PxExtendedVec3& PxController::getPosition() const
{
    return ControllerCore::Of(*this).position;
}

PxRigidDynamic* PxController::getActor() const
{
    return ControllerCore::Of(*this).actor;
}

void PxController::setStepOffset(float offset)
{
    if (IsFinite(offset) && offset >= 0)
        ControllerCore::Of(*this).stepOffset = offset;
}

float PxController::getStepOffset() const
{
    return ControllerCore::Of(*this).stepOffset;
}

void PxController::setContactOffset(float offset)
{
    ControllerCore& c = ControllerCore::Of(*this);
    if (IsFinite(offset) && offset > 0)
    {
        // Two places need the value: the field widens the move's sweeps and the shape uses it for
        // contacts in the scene.
        c.contactOffset = offset;
        c.shape->setContactOffset(offset);
    }
}

float PxController::getContactOffset() const
{
    return ControllerCore::Of(*this).contactOffset;
}

void PxController::setSlopeLimit(float cosine)
{
    if (IsFinite(cosine) && cosine >= 0)
        ControllerCore::Of(*this).slopeLimit = cosine;
}

float PxController::getSlopeLimit() const
{
    return ControllerCore::Of(*this).slopeLimit;
}

bool PxController::setRadius(float radius)
{
    ControllerCore& c = ControllerCore::Of(*this);
    if (!IsFinite(radius) || radius <= 0)
        return false;
    c.radius = radius;
    c.Reshape();
    return true;
}

float PxController::getRadius() const
{
    return ControllerCore::Of(*this).radius;
}

bool PxController::setHeight(float height)
{
    ControllerCore& c = ControllerCore::Of(*this);
    if (!IsFinite(height) || height <= 0)
        return false;
    c.height = height;
    c.Reshape();
    return true;
}

float PxController::getHeight() const
{
    return ControllerCore::Of(*this).height;
}

PxVec3 PxController::getUpDirection() const
{
    return ControllerCore::Of(*this).up;
}

void PxController::invalidateCache() {}

PxControllerManager* PxController::getControllerManager() const
{
    return ControllerCore::Of(*this).manager;
}

float PxController::getLastElapsedTime() const
{
    return ControllerCore::Of(*this).lastElapsed;
}

PxU32 PxController::getLastSweepCount() const
{
    return ControllerCore::Of(*this).sweeps;
}

void PxController::release()
{
    ControllerCore* c = &ControllerCore::Of(*this);
    KitVector<ControllerCore*>& list = c->manager->controllers;
    // Taken off the list before the object is deleted, so that ControllerOf never meets a dangling
    // pointer.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    c->actor->release();
    KitDelete(c);
}
} // namespace orvexpx
