// The kit's cloth: fabric cooking (edges sorted into phases, geodesic
// tethers), the position-based solver of one cloth and the cloth scene
// that runs one task per awake cloth (PxCloth.h).

#include "Kits/PhysX/include/PxCloth.h"

#include "Kits/PhysX/src/PhysXInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>

namespace orvexpx::detail
{
namespace
{
using PxU64Key = uint64_t;

PxPhysics* s_ClothPhysics = nullptr;

// Keeps two particles at `restLength`. The cooking stores each one in the list of its phase type,
// and ProjectDistances corrects them one after another.
struct DistanceConstraint
{
    PxU32 first, second;
    float restLength;
};

// Limits how far a free particle may get from its anchor, a particle that was fixed when the
// fabric was cooked. It acts only beyond the limit and never pushes the particle outwards.
struct Tether
{
    PxU32 particle, anchor;
    float length;
};

PxU64Key EdgeKey(PxU32 a, PxU32 b)
{
    // The smaller index goes into the high half, so (3, 7) and (7, 3) give the same key and two
    // triangles sharing an edge find one record.
    return a < b ? (PxU64Key(a) << 32) | b : (PxU64Key(b) << 32) | a;
}
} // namespace

// Cooked data that several cloths can share. It is filled by PxClothFabricCreate and only read
// afterwards; each cloth holds a reference to it.
struct FabricCore : PxClothFabric
{
    PxU32 particleCount = 0;
    KitVector<DistanceConstraint> phases[PxClothFabricPhaseType::eCOUNT];
    KitVector<Tether> tethers;
    // Starts at one for the creator, whose release() gives that reference back. The fabric is
    // deleted when the creator and the last cloth have both dropped theirs, in either order.
    std::atomic<PxU32> references{1};

    static FabricCore& Of(PxClothFabric& f) { return static_cast<FabricCore&>(f); }
    static const FabricCore& Of(const PxClothFabric& f) { return static_cast<const FabricCore&>(f); }
    static FabricCore* New() { return KitNew<FabricCore>("PxClothFabric"); }
    void Drop()
    {
        // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
        if (references.fetch_sub(1) == 1)
            KitDelete(this);
    }
};

struct ClothSceneCore;

// State of one cloth. Particles live in the frame of `pose`, and no velocity is stored: it is the
// difference between `current` and `previous`. Both vectors get the fabric's particle count at
// creation and keep it, so per-particle arrays can be indexed alike.
struct ClothCore : PxCloth
{
    // The step task: runs the cloth's step, then continues into the scene's
    // completion task.
    struct StepTask : PxLightCpuTask
    {
        ClothCore* cloth = nullptr;
        void run() override;
        const char* getName() const override { return "Cloth Step"; }
    };

    FabricCore* fabric = nullptr;
    ClothSceneCore* scene = nullptr;
    KitVector<PxClothParticle> current, previous;
    PxClothParticleData lockData;
    // `pose` is the frame the particles are expressed in, and `targetPose` is where the next step
    // shall bring it. Step interpolates between them and ends with both equal.
    PxTransform pose, targetPose;
    // Either empty, meaning no constraints, or one entry per particle; the solver indexes it
    // without a size check. The same holds for `separation`.
    KitVector<PxClothParticleMotionConstraint> motion;
    KitVector<PxClothParticleSeparationConstraint> separation;
    KitVector<PxClothCollisionSphere> spheres;
    // Pairs of indices into `spheres`, whose two spheres form the ends of a tapered capsule.
    KitVector<std::pair<PxU32, PxU32>> capsules;
    // Four numbers per virtual particle: three particle indices and an index into
    // `virtualWeights`.
    KitVector<PxU32> virtualIndices;
    KitVector<PxVec3> virtualWeights;
    PxClothStretchConfig stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig tether;
    PxVec3 damping{0.0f};
    float friction = 0;
    float collisionMassScale = 0;
    float solverFrequency = 60;
    float sleepVelocity = 0;
    PxVec3 linearInertia{1.0f}, angularInertia{1.0f};
    PxVec3 externalAcceleration;
    PxU32 flags = 0;
    bool gravityDisabled = false;
    bool sleeping = false;
    float stillTime = 0;
    // Step inputs, written before the task runs.
    float stepTime = 0;
    PxVec3 stepGravity;
    StepTask task;

    static ClothCore& Of(PxCloth& c) { return static_cast<ClothCore&>(c); }
    static const ClothCore& Of(const PxCloth& c) { return static_cast<const ClothCore&>(c); }

    void Step(float dt, const PxVec3& gravity);
    void Iterate(float h, const PxVec3& acceleration, float dampingFactor, float poseBlend, const PxTransform& from,
                 const PxTransform& to);
    void ProjectDistances(const KitVector<DistanceConstraint>& constraints, float stiffness);
    void ApplyTethers();
    void ApplyMotionAndSeparation();
    void Collide();
    bool PushOutOfSphere(PxU32 index, const PxVec3& centre, float radius);
};

struct ClothSceneCore : PxClothScene
{
    KitVector<ClothCore*> cloths;
    PxVec3 gravity;
    PxTaskManager* taskManager = nullptr;
    // Number of step tasks that have not finished. While it is not zero, simulate refuses a new
    // step and lockParticleData returns null.
    std::atomic<PxU32> running{0};
    // Set by simulate and cleared by a successful fetchResults, so results can be fetched once per
    // step.
    bool started = false;
    std::mutex mutex;
    std::condition_variable done;

    static ClothSceneCore& Of(PxClothScene& s) { return static_cast<ClothSceneCore&>(s); }
    static const ClothSceneCore& Of(const PxClothScene& s) { return static_cast<const ClothSceneCore&>(s); }
    void TaskFinished()
    {
        // The count changes under the mutex that Wait holds while testing it. Otherwise the last
        // decrement and its notification could fall between the waiter's test and its sleep, and
        // the waiter would never wake.
        std::lock_guard<std::mutex> lock(mutex);
        if (running.fetch_sub(1) == 1)
            done.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return running.load() == 0; });
    }
};

// --- the solver -------------------------------------------------------------

void ClothCore::StepTask::run()
{
    // The scene may count this cloth as finished only when its step is complete, because
    // fetchResults lets the caller read the particles once the count is zero.
    cloth->Step(cloth->stepTime, cloth->stepGravity);
    cloth->scene->TaskFinished();
}

void ClothCore::ProjectDistances(const KitVector<DistanceConstraint>& constraints, float stiffness)
{
    if (stiffness <= 0.0f)
        return;
    PxClothParticle* p = current.data();
    for (const DistanceConstraint& c : constraints)
    {
        PxClothParticle& a = p[c.first];
        PxClothParticle& b = p[c.second];
        const float weights = a.invWeight + b.invWeight;
        // Two fixed particles have nothing to correct, and their zero sum would be a divisor
        // below.
        if (weights <= 0.0f)
            continue;
        const PxVec3 delta = b.pos - a.pos;
        const float length = delta.magnitude();
        if (length <= 1e-9f)
            continue;
        // The error is shared in proportion to the inverse weights. With rest length 1, length
        // 1.2, inverse weights of 1 and stiffness 1, each end moves 0.1. If one end has weight 0
        // it stays and the other moves the full 0.2.
        const PxVec3 correction = delta * (stiffness * (length - c.restLength) / (length * weights));
        a.pos += correction * a.invWeight;
        b.pos -= correction * b.invWeight;
    }
}

void ClothCore::ApplyTethers()
{
    if (tether.stiffness <= 0.0f)
        return;
    PxClothParticle* p = current.data();
    for (const Tether& t : fabric->tethers)
    {
        PxClothParticle& free = p[t.particle];
        const PxVec3 delta = free.pos - p[t.anchor].pos;
        // A cooked length of 2 with a stretch limit of 1.1 leaves the particle free up to 2.2. At
        // 2.5 and stiffness 1 it is pulled back by 0.3, and the anchor is not moved.
        const float limit = t.length * tether.stretchLimit;
        const float length = delta.magnitude();
        if (length > limit && length > 0.0f)
            free.pos -= delta * (tether.stiffness * (length - limit) / length);
    }
}

void ClothCore::ApplyMotionAndSeparation()
{
    PxClothParticle* p = current.data();
    // Motion constraints have no weight test, so they move fixed particles too. Separation below
    // skips those, and since it runs second, it wins where the two disagree.
    if (!motion.empty())
        for (size_t i = 0; i < current.size(); ++i)
        {
            const PxClothParticleMotionConstraint& m = motion[i];
            const PxVec3 delta = p[i].pos - m.pos;
            const float radius = std::max(m.radius, 0.0f);
            const float length = delta.magnitude();
            // A zero or negative radius pins the particle to the constraint's position, so a fixed
            // particle can be driven this way.
            if (length > radius)
                p[i].pos = radius > 0.0f ? m.pos + delta * (radius / length) : m.pos;
        }
    if (!separation.empty())
        for (size_t i = 0; i < current.size(); ++i)
            if (p[i].invWeight > 0.0f)
            {
                const PxClothParticleSeparationConstraint& s = separation[i];
                const PxVec3 delta = p[i].pos - s.pos;
                const float length = delta.magnitude();
                // A particle at the very centre has no direction to be pushed in and stays where
                // it is.
                if (length < s.radius && length > 1e-9f)
                    p[i].pos = s.pos + delta * (s.radius / length);
            }
}

bool ClothCore::PushOutOfSphere(PxU32 index, const PxVec3& centre, float radius)
{
    PxClothParticle& particle = current[index];
    if (particle.invWeight <= 0.0f)
        return false;
    const PxVec3 delta = particle.pos - centre;
    const float length = delta.magnitude();
    // Outside or on the surface nothing happens, so a sphere of radius 0 never pushes.
    // setCollisionSpheres relies on this for its placeholders.
    if (length >= radius || length <= 1e-9f)
        return false;
    const PxVec3 normal = delta * (1.0f / length);
    particle.pos = centre + normal * radius;
    // Friction: the tangential motion of this iteration shrinks.
    if (friction > 0.0f)
    {
        PxVec3 motionStep = particle.pos - previous[index].pos;
        const PxVec3 tangential = motionStep - normal * motionStep.dot(normal);
        // Velocity is current minus previous, so moving `previous` forward slows the particle.
        // With friction 0.25 and a tangential step of 0.04, `previous` advances 0.01 and 0.03 is
        // left for the next iteration. Clamping at 1 keeps friction from reversing the motion.
        previous[index].pos += tangential * std::min(friction, 1.0f);
    }
    return true;
}

namespace
{
// The nearest point of a tapered capsule's axis and the radius there.
void CapsulePoint(const PxClothCollisionSphere& a, const PxClothCollisionSphere& b, const PxVec3& point,
                  PxVec3& centre, float& radius)
{
    const PxVec3 axis = b.pos - a.pos;
    const float lengthSquared = axis.magnitudeSquared();
    // Projects the point onto the axis as a fraction from `a` to `b`. Two spheres at the same
    // place give no axis, and `a` is used.
    float t = lengthSquared > 0.0f ? (point - a.pos).dot(axis) / lengthSquared : 0.0f;
    // Clamping makes the end spheres the caps of the capsule. Halfway between radii 0.2 and 0.1
    // the radius used is 0.15.
    t = std::min(std::max(t, 0.0f), 1.0f);
    centre = a.pos + axis * t;
    radius = a.radius + (b.radius - a.radius) * t;
}
} // namespace

void ClothCore::Collide()
{
    // Capsules are built from the spheres, so without spheres there is nothing to collide with.
    if (spheres.empty())
        return;
    const PxU32 count = PxU32(current.size());
    const PxU32 sphereCount = PxU32(spheres.size());
    for (PxU32 i = 0; i < count; ++i)
    {
        for (const PxClothCollisionSphere& s : spheres)
            PushOutOfSphere(i, s.pos, s.radius);
        for (const auto& c : capsules)
        {
            // Indices are tested here because the spheres can be replaced after a capsule was
            // added. A capsule naming a missing sphere is skipped and works again once the sphere
            // exists.
            if (c.first >= sphereCount || c.second >= sphereCount)
                continue;
            PxVec3 centre;
            float radius;
            CapsulePoint(spheres[c.first], spheres[c.second], current[i].pos, centre, radius);
            PushOutOfSphere(i, centre, radius);
        }
    }
    // Virtual particles: a triangle's weighted point inside a shape moves
    // its three particles by the push, each by its weight.
    const size_t virtualCount = virtualIndices.size() / 4;
    for (size_t v = 0; v < virtualCount; ++v)
    {
        const PxU32* idx = &virtualIndices[v * 4];
        // setVirtualParticles stores its indices unchecked, so an entry naming a missing particle
        // or weight is dropped here.
        if (idx[0] >= count || idx[1] >= count || idx[2] >= count || idx[3] >= virtualWeights.size())
            continue;
        const PxVec3& w = virtualWeights[idx[3]];
        const PxVec3 point = current[idx[0]].pos * w.x + current[idx[1]].pos * w.y + current[idx[2]].pos * w.z;
        auto push = [&](const PxVec3& centre, float radius) {
            const PxVec3 delta = point - centre;
            const float length = delta.magnitude();
            if (length >= radius || length <= 1e-9f)
                return;
            const PxVec3 correction = delta * ((radius - length) / length);
            for (int k = 0; k < 3; ++k)
                if (current[idx[k]].invWeight > 0.0f)
                    current[idx[k]].pos += correction;
        };
        for (const PxClothCollisionSphere& s : spheres)
            push(s.pos, s.radius);
        for (const auto& c : capsules)
        {
            if (c.first >= sphereCount || c.second >= sphereCount)
                continue;
            PxVec3 centre;
            float radius;
            CapsulePoint(spheres[c.first], spheres[c.second], point, centre, radius);
            push(centre, radius);
        }
    }
}

namespace
{
PxTransform Blend(const PxTransform& a, const PxTransform& b, float t)
{
    PxQuat q = b.q;
    float d = a.q.x * b.q.x + a.q.y * b.q.y + a.q.z * b.q.z + a.q.w * b.q.w;
    // A quaternion and its negative are the same rotation. Flipping the sign on a negative dot
    // product makes the blend take the shorter way round.
    const float s = d < 0.0f ? -1.0f : 1.0f;
    q = PxQuat(a.q.x + (s * b.q.x - a.q.x) * t, a.q.y + (s * b.q.y - a.q.y) * t, a.q.z + (s * b.q.z - a.q.z) * t,
               a.q.w + (s * b.q.w - a.q.w) * t);
    // A componentwise blend is shorter than unit length and has to be normalised before it is a
    // rotation again.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0.0f)
        q = PxQuat(q.x / length, q.y / length, q.z / length, q.w / length);
    return PxTransform(a.p + (b.p - a.p) * t, q);
}
} // namespace

void ClothCore::Iterate(float h, const PxVec3& acceleration, float dampingFactor, float poseBlend,
                        const PxTransform& from, const PxTransform& to)
{
    // The frame moved from `from` to `to` in this iteration: the particles
    // keep the inertia share of that motion in the world.
    const PxTransform frameDelta = to.getInverse() * from;
    const bool moved = !(frameDelta == PxTransform());
    for (size_t i = 0; i < current.size(); ++i)
    {
        PxClothParticle& p = current[i];
        PxClothParticle& q = previous[i];
        if (moved && p.invWeight > 0.0f)
        {
            // With `poseBlend` 1 the particle stays behind in the world; with 0 it rides along
            // with the frame. If the frame moves by 1 along x, a blend of 0.25 shifts the local x
            // by -0.25. `previous` gets the same treatment, or the shift would appear as velocity.
            p.pos = p.pos + (frameDelta.transform(p.pos) - p.pos) * poseBlend;
            q.pos = q.pos + (frameDelta.transform(q.pos) - q.pos) * poseBlend;
        }
        if (p.invWeight <= 0.0f)
        {
            // A fixed particle keeps its local position and so follows the frame rigidly. Equal
            // positions mean no velocity, even if the caller has moved it.
            q.pos = p.pos;
            continue;
        }
        const PxVec3 velocity = (p.pos - q.pos) * dampingFactor;
        q.pos = p.pos;
        // The velocity is already a distance per iteration, so only the acceleration needs the
        // time, squared.
        p.pos = p.pos + velocity + acceleration * (h * h);
    }
    // The order sets the priority, since each stage may undo part of the earlier ones. Tethers
    // remove the gross stretch first, the distance phases follow, and collision comes last so that
    // its pushes are not overwritten within the iteration.
    ApplyTethers();
    for (PxU32 phase = PxClothFabricPhaseType::eVERTICAL; phase < PxClothFabricPhaseType::eCOUNT; ++phase)
        ProjectDistances(fabric->phases[phase], std::min(std::max(stretch[phase].stiffness, 0.0f), 1.0f));
    ApplyMotionAndSeparation();
    Collide();
}

void ClothCore::Step(float dt, const PxVec3& gravity)
{
    if (current.empty() || !(dt > 0.0f))
        return;
    // The step is cut into pieces of about 1 / solverFrequency. A step of 1/60 s at 240 gives 4
    // iterations of 1/240 s; a step shorter than half a period still gets one.
    const int iterations = std::max(1, int(std::lround(dt * solverFrequency)));
    const float h = dt / float(iterations);
    const PxVec3 worldAcceleration = (gravityDisabled ? PxVec3(0.0f) : gravity) + externalAcceleration;
    const PxTransform start = pose;
    const PxTransform end = targetPose;
    // Damping d removes d of the velocity per 1/60 s.
    const float d = std::min(std::max(damping.x, 0.0f), 1.0f);
    // Raising to h * 60 makes the damping independent of the iteration count. With d = 0.2, one
    // iteration of 1/60 s keeps 0.8 of the velocity, and two of 1/120 s keep about 0.894 each,
    // again 0.8 together.
    const float dampingFactor = d >= 1.0f ? 0.0f : std::pow(1.0f - d, h * 60.0f);
    const float inertia = std::min(std::max(linearInertia.x, 0.0f), 1.0f);
    PxTransform from = start;
    float fastest = 0.0f;
    for (int k = 1; k <= iterations; ++k)
    {
        const PxTransform to = Blend(start, end, float(k) / float(iterations));
        // The acceleration is given in world axes but the particles are local, so it is turned
        // into the frame of this iteration.
        Iterate(h, to.q.rotateInv(worldAcceleration), dampingFactor, inertia, from, to);
        from = to;
    }
    // Until a new target is set, later steps start and end at the same pose and the frame adds no
    // motion.
    pose = end;
    for (size_t i = 0; i < current.size(); ++i)
        fastest = std::max(fastest, (current[i].pos - previous[i].pos).magnitude() / h);
    // The cloth must stay below the limit for a full second of simulated time; one faster step
    // starts the count again. A limit of 0 turns sleeping off.
    if (sleepVelocity > 0.0f && fastest < sleepVelocity)
    {
        stillTime += dt;
        if (stillTime >= 1.0f)
            putToSleep();
    }
    else
        stillTime = 0.0f;
}

// --- cooking ---------------------------------------------------------------

namespace
{
PxVec3 ReadPoint(const PxClothStridedData& data, PxU32 i)
{
    PxVec3 v;
    // Copied bytewise because a caller's stride need not keep the values aligned for a direct
    // read.
    std::memcpy(&v, static_cast<const uint8_t*>(data.data) + size_t(i) * data.stride, sizeof(v));
    return v;
}

float ReadFloat(const PxClothStridedData& data, PxU32 i)
{
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(data.data) + size_t(i) * data.stride, sizeof(v));
    return v;
}

PxU16 ReadIndex(const PxClothStridedData& data, PxU32 triangle, int corner)
{
    PxU16 v;
    std::memcpy(&v, static_cast<const uint8_t*>(data.data) + size_t(triangle) * data.stride + corner * 2, 2);
    return v;
}
} // namespace

} // namespace orvexpx::detail

namespace orvexpx
{
using namespace detail;

PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether)
{
    const PxU32 count = desc.points.count;
    // Stride must hold at least one point. All the checks on the mesh come before the fabric is
    // allocated, so the refusals have nothing to free.
    if (count == 0 || desc.points.data == nullptr || desc.points.stride < sizeof(PxVec3))
    {
        ORVEXPX_REFUSE("PxClothFabricCreate: the mesh has no points");
        return nullptr;
    }
    // The 16-bit flag is required even when there are no triangles. A stride below 6 could not
    // hold three 2-byte indices.
    if ((desc.flags & PxClothMeshDesc::e16_BIT_INDICES) == 0 || desc.quads.count != 0 ||
        (desc.triangles.count != 0 && (desc.triangles.data == nullptr || desc.triangles.stride < 6)))
    {
        ORVEXPX_REFUSE("PxClothFabricCreate: only 16-bit triangle lists are cooked");
        return nullptr;
    }
    KitVector<PxVec3> points(count);
    // Without inverse masses every particle counts as free. There is then no anchor, and the
    // fabric gets no tethers.
    KitVector<float> invMass(count, 1.0f);
    for (PxU32 i = 0; i < count; ++i)
    {
        points[i] = ReadPoint(desc.points, i);
        if (desc.invMasses.data != nullptr)
            invMass[i] = ReadFloat(desc.invMasses, i);
        if (!points[i].isFinite() || !IsFinite(invMass[i]))
        {
            ORVEXPX_REFUSE("PxClothFabricCreate: point %u is not finite", i);
            return nullptr;
        }
    }
    // Edges with the opposite corners of the triangles that hold them.
    struct EdgeRecord
    {
        PxU32 a, b;
        PxU32 opposite[2];
        PxU32 triangles = 0;
        bool diagonal = false;
    };
    KitVector<EdgeRecord> edges;
    std::unordered_map<PxU64Key, PxU32, std::hash<PxU64Key>, std::equal_to<PxU64Key>,
                       KitAllocator<std::pair<const PxU64Key, PxU32>>>
        edgeIndex;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        PxU32 idx[3];
        for (int c = 0; c < 3; ++c)
        {
            idx[c] = ReadIndex(desc.triangles, t, c);
            if (idx[c] >= count)
            {
                ORVEXPX_REFUSE("PxClothFabricCreate: triangle %u names point %u of %u", t, idx[c], count);
                return nullptr;
            }
        }
        for (int c = 0; c < 3; ++c)
        {
            const PxU32 a = idx[c], b = idx[(c + 1) % 3], o = idx[(c + 2) % 3];
            // A triangle that repeats a point has an edge of no length, which is left out.
            if (a == b)
                continue;
            auto found = edgeIndex.emplace(EdgeKey(a, b), PxU32(edges.size()));
            if (found.second)
                edges.push_back({std::min(a, b), std::max(a, b), {o, o}});
            EdgeRecord& e = edges[found.first->second];
            // Only two opposite corners are kept, but the count goes on. An edge in three or more
            // triangles therefore fails the test for exactly 2 below and is never taken for a
            // diagonal.
            if (e.triangles < 2)
                e.opposite[e.triangles] = o;
            ++e.triangles;
        }
    }
    // A shared edge longer than every other edge of both of its triangles
    // is a quad's diagonal: the shearing phase.
    auto length = [&](PxU32 a, PxU32 b) { return (points[a] - points[b]).magnitude(); };
    for (EdgeRecord& e : edges)
    {
        if (e.triangles != 2)
            continue;
        // The 0.1 percent margin keeps rounding from deciding between equal edges. In a unit
        // square the shared edge counts 1.4128 against sides of 1 and is a diagonal; in two
        // equilateral triangles it counts 0.999 against 1 and is not.
        const float l = length(e.a, e.b) * 0.999f;
        e.diagonal = l > length(e.a, e.opposite[0]) && l > length(e.b, e.opposite[0]) &&
                     l > length(e.a, e.opposite[1]) && l > length(e.b, e.opposite[1]);
    }
    FabricCore* fabric = FabricCore::New();
    if (fabric == nullptr)
        return nullptr;
    fabric->particleCount = count;
    const float gravityLength = gravityDir.magnitude();
    // Only the direction matters. A zero vector falls back to negative Y.
    const PxVec3 down = gravityLength > 0.0f ? gravityDir * (1.0f / gravityLength) : PxVec3(0.0f, -1.0f, 0.0f);
    // Neighbours along stretch edges, for bending and the tethers.
    KitVector<KitVector<PxU32>> neighbours(count);
    for (const EdgeRecord& e : edges)
    {
        const float rest = length(e.a, e.b);
        if (e.diagonal)
        {
            fabric->phases[PxClothFabricPhaseType::eSHEARING].push_back({e.a, e.b, rest});
            // Diagonals are not entered as neighbours, so bending pairs and geodesic paths run
            // only along the other edges.
            continue;
        }
        const PxVec3 direction = (points[e.b] - points[e.a]) * (rest > 0.0f ? 1.0f / rest : 0.0f);
        // Within about 45 degrees of gravity an edge is vertical. The absolute value is needed
        // because an edge's direction depends only on its index order.
        const bool vertical = std::fabs(direction.dot(down)) > 0.7071f;
        fabric->phases[vertical ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL].push_back(
            {e.a, e.b, rest});
        neighbours[e.a].push_back(e.b);
        neighbours[e.b].push_back(e.a);
    }
    // Bending: the two ends of two nearly colinear stretch edges.
    for (PxU32 middle = 0; middle < count; ++middle)
    {
        const KitVector<PxU32>& around = neighbours[middle];
        for (size_t i = 0; i < around.size(); ++i)
            for (size_t j = i + 1; j < around.size(); ++j)
            {
                const PxVec3 u = points[around[i]] - points[middle];
                const PxVec3 v = points[around[j]] - points[middle];
                const float lu = u.magnitude(), lv = v.magnitude();
                // A cosine below -0.95 means the edges are less than about 18 degrees from a
                // straight line. In a row of points 0, 1, 2 with spacing 1, middle point 1 yields
                // the constraint 0 to 2 with rest length 2.
                if (lu > 0.0f && lv > 0.0f && u.dot(v) < -0.95f * lu * lv)
                    fabric->phases[PxClothFabricPhaseType::eBENDING].push_back(
                        {around[i], around[j], length(around[i], around[j])});
            }
    }
    // Tethers: each free particle to its nearest fixed particle, the
    // distance along the edges (geodesic) or straight.
    KitVector<float> distance(count, std::numeric_limits<float>::infinity());
    // ~0u marks a particle that no fixed particle has reached.
    KitVector<PxU32> anchor(count, ~0u);
    using Entry = std::pair<float, PxU32>;
    std::priority_queue<Entry, KitVector<Entry>, std::greater<Entry>> open;
    // Every fixed particle starts the search at distance 0 as its own anchor, so a single search
    // finds the nearest one for all particles.
    for (PxU32 i = 0; i < count; ++i)
        if (invMass[i] <= 0.0f)
        {
            distance[i] = 0.0f;
            anchor[i] = i;
            open.push({0.0f, i});
        }
    if (useGeodesicTether)
        while (!open.empty())
        {
            const Entry top = open.top();
            open.pop();
            // An improved distance is pushed as a new entry and the old one stays in the queue.
            // When the outdated entry comes up it is skipped here.
            if (top.first > distance[top.second])
                continue;
            for (PxU32 next : neighbours[top.second])
            {
                const float d = top.first + length(top.second, next);
                if (d < distance[next])
                {
                    distance[next] = d;
                    // The anchor travels along with the distance. In a unit square with one fixed
                    // corner, the opposite corner is reached at 2 along the sides, while the
                    // straight variant gives 1.414.
                    anchor[next] = anchor[top.second];
                    open.push({d, next});
                }
            }
        }
    else
        for (PxU32 i = 0; i < count; ++i)
            if (invMass[i] > 0.0f)
                for (PxU32 f = 0; f < count; ++f)
                    if (invMass[f] <= 0.0f && length(i, f) < distance[i])
                        distance[i] = length(i, f), anchor[i] = f;
    // Fixed particles need no tether, and parts of the mesh not connected to a fixed particle get
    // none in the geodesic search.
    for (PxU32 i = 0; i < count; ++i)
        if (invMass[i] > 0.0f && anchor[i] != ~0u)
            fabric->tethers.push_back({i, anchor[i], distance[i]});
    return fabric;
}

PxU32 PxClothFabric::getNbParticles() const
{
    return FabricCore::Of(*this).particleCount;
}

PxU32 PxClothFabric::getNbPhases() const
{
    PxU32 n = 0;
    for (const auto& phase : FabricCore::Of(*this).phases)
        n += phase.empty() ? 0 : 1;
    return n;
}

PxClothFabricPhaseType::Enum PxClothFabric::getPhaseType(PxU32 phase) const
{
    PxU32 n = 0;
    // Public phase numbers count only the types that have constraints, in enum order. `n` advances
    // only for such a type, so with three filled types the numbers 0 to 2 are valid and 3 gives
    // eINVALID.
    for (PxU32 type = 0; type < PxClothFabricPhaseType::eCOUNT; ++type)
        if (!FabricCore::Of(*this).phases[type].empty() && n++ == phase)
            return PxClothFabricPhaseType::Enum(type);
    return PxClothFabricPhaseType::eINVALID;
}

PxU32 PxClothFabric::getNbConstraints(PxU32 phase) const
{
    const PxClothFabricPhaseType::Enum type = getPhaseType(phase);
    return type == PxClothFabricPhaseType::eINVALID ? 0 : PxU32(FabricCore::Of(*this).phases[type].size());
}

PxU32 PxClothFabric::getNbTethers() const
{
    return PxU32(FabricCore::Of(*this).tethers.size());
}

void PxClothFabric::release()
{
    FabricCore::Of(*this).Drop();
}

// --- cloth -----------------------------------------------------------------

void PxRegisterCloth(PxPhysics& physics)
{
    // A single slot: registering a second physics object replaces the first, and PxCreateCloth
    // accepts only the one held here.
    s_ClothPhysics = &physics;
}

PxCloth* PxCreateCloth(PxPhysics& physics, const PxTransform& pose, PxClothFabric& fabric,
                       const PxClothParticle* particles, PxU32 flags)
{
    if (s_ClothPhysics != &physics)
    {
        ORVEXPX_INVALID("PxCreateCloth: cloth is not registered with the physics object");
        return nullptr;
    }
    if (!pose.isValid() || particles == nullptr)
    {
        ORVEXPX_REFUSE("PxCreateCloth: invalid pose or no particles");
        return nullptr;
    }
    FabricCore& core = FabricCore::Of(fabric);
    // The array's length is not passed; the caller must supply as many particles as the fabric
    // has.
    for (PxU32 i = 0; i < core.particleCount; ++i)
        if (!particles[i].pos.isFinite() || !IsFinite(particles[i].invWeight))
        {
            ORVEXPX_REFUSE("PxCreateCloth: particle %u is not finite", i);
            return nullptr;
        }
    ClothCore* cloth = KitNew<ClothCore>("PxCloth");
    if (cloth == nullptr)
        return nullptr;
    cloth->fabric = &core;
    // Taken only after the allocation succeeded, so the failing paths leave the fabric's count as
    // it was. PxCloth::release gives it back.
    core.references.fetch_add(1);
    cloth->current.assign(particles, particles + core.particleCount);
    // Equal positions start the cloth at rest.
    cloth->previous = cloth->current;
    cloth->pose = cloth->targetPose = pose;
    cloth->flags = flags;
    cloth->task.cloth = cloth;
    return cloth;
}

PxClothFabric* PxCloth::getFabric() const
{
    return ClothCore::Of(*this).fabric;
}

PxU32 PxCloth::getNbParticles() const
{
    return PxU32(ClothCore::Of(*this).current.size());
}

PxClothParticleData* PxCloth::lockParticleData()
{
    ClothCore& c = ClothCore::Of(*this);
    // Worker tasks write the particles during a step, so no pointers are handed out until the
    // scene's count is back to zero.
    if (c.scene != nullptr && c.scene->running.load() != 0)
        return nullptr;
    // These point into the live vectors. Writes take effect at once, which is why unlock has
    // nothing to copy back.
    c.lockData.particles = c.current.data();
    c.lockData.previousParticles = c.previous.data();
    return &c.lockData;
}

void PxClothParticleData::unlock() {}

void PxCloth::setParticles(const PxClothParticle* current, const PxClothParticle* previous)
{
    ClothCore& c = ClothCore::Of(*this);
    if (current == nullptr)
        return;
    const size_t n = c.current.size();
    std::copy(current, current + n, c.current.begin());
    // Without previous positions the current ones are used for both, which stops the cloth.
    std::copy(previous != nullptr ? previous : current, (previous != nullptr ? previous : current) + n,
              c.previous.begin());
}

void PxCloth::setGlobalPose(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        ORVEXPX_REFUSE("PxCloth::setGlobalPose: invalid pose");
        return;
    }
    ClothCore& c = ClothCore::Of(*this);
    // Setting both poses makes this a teleport: the next step sees no frame motion and the
    // particles gain no inertia from it. setTargetPose is the way to have the motion felt.
    c.pose = c.targetPose = pose;
}

PxTransform PxCloth::getGlobalPose() const
{
    return ClothCore::Of(*this).pose;
}

void PxCloth::setTargetPose(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        ORVEXPX_REFUSE("PxCloth::setTargetPose: invalid pose");
        return;
    }
    ClothCore::Of(*this).targetPose = pose;
}

void PxCloth::clearInterpolation()
{
    ClothCore& c = ClothCore::Of(*this);
    // Jumps to the target without the frame motion a step would have passed on to the particles.
    c.pose = c.targetPose;
}

void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    ClothCore& c = ClothCore::Of(*this);
    if (constraints == nullptr)
        c.motion.clear();
    else
        c.motion.assign(constraints, constraints + c.current.size());
}

bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* out) const
{
    const ClothCore& c = ClothCore::Of(*this);
    // `out` is left untouched when there are no constraints; otherwise it needs room for one entry
    // per particle.
    if (c.motion.empty())
        return false;
    std::copy(c.motion.begin(), c.motion.end(), out);
    return true;
}

PxU32 PxCloth::getNbMotionConstraints() const
{
    return PxU32(ClothCore::Of(*this).motion.size());
}

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    ClothCore& c = ClothCore::Of(*this);
    if (constraints == nullptr)
        c.separation.clear();
    else
        c.separation.assign(constraints, constraints + c.current.size());
}

PxU32 PxCloth::getNbSeparationConstraints() const
{
    return PxU32(ClothCore::Of(*this).separation.size());
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    ClothCore& c = ClothCore::Of(*this);
    c.spheres.clear();
    for (PxU32 i = 0; i < count; ++i)
        if (spheres[i].pos.isFinite() && IsFinite(spheres[i].radius))
            c.spheres.push_back(spheres[i]);
        else
            c.spheres.push_back({spheres[i].pos.isFinite() ? spheres[i].pos : PxVec3(0.0f), 0.0f});
}

PxU32 PxCloth::getNbCollisionSpheres() const
{
    return PxU32(ClothCore::Of(*this).spheres.size());
}

void PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    ClothCore::Of(*this).capsules.push_back({first, second});
}

PxU32 PxCloth::getNbCollisionCapsules() const
{
    return PxU32(ClothCore::Of(*this).capsules.size());
}

void PxCloth::removeCollisionCapsule(PxU32 index)
{
    auto& capsules = ClothCore::Of(*this).capsules;
    // Later capsules move down by one index. An index out of range is ignored.
    if (index < capsules.size())
        capsules.erase(capsules.begin() + index);
}

void PxCloth::setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights)
{
    ClothCore& c = ClothCore::Of(*this);
    // A null array gives an empty range and clears the list.
    c.virtualIndices.assign(indices, indices + (indices != nullptr ? size_t(count) * 4 : 0));
    c.virtualWeights.assign(weights, weights + (weights != nullptr ? weightCount : 0));
}

PxU32 PxCloth::getNbVirtualParticles() const
{
    return PxU32(ClothCore::Of(*this).virtualIndices.size() / 4);
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    if (type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT)
        ClothCore::Of(*this).stretch[type] = config;
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    return type < PxClothFabricPhaseType::eCOUNT ? ClothCore::Of(*this).stretch[type] : PxClothStretchConfig();
}

void PxCloth::setTetherConfig(const PxClothTetherConfig& config)
{
    ClothCore::Of(*this).tether = config;
}

PxClothTetherConfig PxCloth::getTetherConfig() const
{
    return ClothCore::Of(*this).tether;
}

void PxCloth::setDampingCoefficient(const PxVec3& damping)
{
    if (!damping.isFinite())
    {
        ORVEXPX_REFUSE("PxCloth::setDampingCoefficient: the damping is not finite");
        return;
    }
    ClothCore::Of(*this).damping = damping;
}

PxVec3 PxCloth::getDampingCoefficient() const
{
    return ClothCore::Of(*this).damping;
}

void PxCloth::setFrictionCoefficient(float friction)
{
    ClothCore::Of(*this).friction = friction;
}

float PxCloth::getFrictionCoefficient() const
{
    return ClothCore::Of(*this).friction;
}

void PxCloth::setCollisionMassScale(float scale)
{
    ClothCore::Of(*this).collisionMassScale = scale;
}

float PxCloth::getCollisionMassScale() const
{
    return ClothCore::Of(*this).collisionMassScale;
}

void PxCloth::setSolverFrequency(float frequency)
{
    // The negated comparison catches NaN, and infinity needs its own test.
    if (!(frequency >= 1.0f) || !IsFinite(frequency))
    {
        ORVEXPX_REFUSE("PxCloth::setSolverFrequency: %g is below 1", double(frequency));
        return;
    }
    ClothCore::Of(*this).solverFrequency = frequency;
}

float PxCloth::getSolverFrequency() const
{
    return ClothCore::Of(*this).solverFrequency;
}

void PxCloth::setSleepLinearVelocity(float velocity)
{
    ClothCore::Of(*this).sleepVelocity = velocity;
}

float PxCloth::getSleepLinearVelocity() const
{
    return ClothCore::Of(*this).sleepVelocity;
}

void PxCloth::setLinearInertiaScale(const PxVec3& scale)
{
    if (!scale.isFinite())
    {
        ORVEXPX_REFUSE("PxCloth::setLinearInertiaScale: the scale is not finite");
        return;
    }
    ClothCore::Of(*this).linearInertia = scale;
}

PxVec3 PxCloth::getLinearInertiaScale() const
{
    return ClothCore::Of(*this).linearInertia;
}

void PxCloth::setAngularInertiaScale(const PxVec3& scale)
{
    ClothCore::Of(*this).angularInertia = scale;
}

PxVec3 PxCloth::getAngularInertiaScale() const
{
    return ClothCore::Of(*this).angularInertia;
}

void PxCloth::setExternalAcceleration(const PxVec3& acceleration)
{
    if (!acceleration.isFinite())
    {
        ORVEXPX_REFUSE("PxCloth::setExternalAcceleration: the acceleration is not finite");
        return;
    }
    ClothCore::Of(*this).externalAcceleration = acceleration;
}

PxVec3 PxCloth::getExternalAcceleration() const
{
    return ClothCore::Of(*this).externalAcceleration;
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    PxU32& flags = ClothCore::Of(*this).flags;
    flags = value ? flags | flag : flags & ~PxU32(flag);
}

bool PxCloth::getClothFlag(PxClothFlag::Enum flag) const
{
    return (ClothCore::Of(*this).flags & flag) != 0;
}

void PxCloth::setGravityDisabled(bool disabled)
{
    ClothCore::Of(*this).gravityDisabled = disabled;
}

bool PxCloth::isGravityDisabled() const
{
    return ClothCore::Of(*this).gravityDisabled;
}

bool PxCloth::isSleeping() const
{
    return ClothCore::Of(*this).sleeping;
}

void PxCloth::wakeUp()
{
    ClothCore& c = ClothCore::Of(*this);
    c.sleeping = false;
    // Without this reset, a cloth that fell asleep after a second of stillness could do so again
    // in its first slow step.
    c.stillTime = 0.0f;
}

void PxCloth::putToSleep()
{
    ClothCore& c = ClothCore::Of(*this);
    c.sleeping = true;
    // Drops the remaining velocity, so the cloth wakes at rest and not with an old movement.
    c.previous = c.current;
}

PxBounds3 PxCloth::getWorldBounds(float inflation) const
{
    const ClothCore& c = ClothCore::Of(*this);
    PxBounds3 box;
    if (c.current.empty())
    {
        box.minimum = box.maximum = c.pose.p;
        return box;
    }
    // Starting with the extremes reversed lets the first particle set both corners.
    box.minimum = PxVec3(std::numeric_limits<float>::max());
    box.maximum = PxVec3(-std::numeric_limits<float>::max());
    for (const PxClothParticle& p : c.current)
    {
        const PxVec3 w = c.pose.transform(p.pos);
        for (int k = 0; k < 3; ++k)
        {
            box.minimum[k] = std::min(box.minimum[k], w[k]);
            box.maximum[k] = std::max(box.maximum[k], w[k]);
        }
    }
    const PxVec3 centre = box.getCenter();
    // A factor on the box about its centre: 1 keeps it exact and 1.1 makes it 10 percent larger.
    const PxVec3 half = box.getExtents() * inflation;
    box.minimum = centre - half;
    box.maximum = centre + half;
    return box;
}

PxClothScene* PxCloth::getScene() const
{
    return ClothCore::Of(*this).scene;
}

void PxCloth::release()
{
    ClothCore& c = ClothCore::Of(*this);
    // Leaves the scene first, so the scene's list does not keep a pointer to the deleted cloth.
    // The fabric is held in a local because the cloth's member is gone by the time its reference
    // is dropped.
    if (c.scene != nullptr)
        c.scene->removeActor(*this);
    FabricCore* fabric = c.fabric;
    KitDelete(&c);
    fabric->Drop();
}

// --- cloth scene -----------------------------------------------------------

PxClothScene* PxCreateClothScene(PxPhysics&, const PxClothSceneDesc& desc)
{
    if (desc.cpuDispatcher == nullptr || !desc.gravity.isFinite())
    {
        ORVEXPX_REFUSE("PxCreateClothScene: no dispatcher or a non-finite gravity");
        return nullptr;
    }
    ClothSceneCore* scene = KitNew<ClothSceneCore>("PxClothScene");
    if (scene == nullptr)
        return nullptr;
    scene->gravity = desc.gravity;
    scene->taskManager = KitNew<PxTaskManager>("PxTaskManager", desc.cpuDispatcher);
    return scene;
}

void PxClothScene::addActor(PxCloth& cloth)
{
    ClothSceneCore& s = ClothSceneCore::Of(*this);
    ClothCore& c = ClothCore::Of(cloth);
    if (c.scene == &s)
        return;
    if (c.scene != nullptr)
    {
        ORVEXPX_INVALID("PxClothScene::addActor: the cloth is in another scene");
        return;
    }
    c.scene = &s;
    s.cloths.push_back(&c);
}

void PxClothScene::removeActor(PxCloth& cloth, bool)
{
    ClothSceneCore& s = ClothSceneCore::Of(*this);
    ClothCore& c = ClothCore::Of(cloth);
    if (c.scene != &s)
        return;
    // `find` succeeds because a cloth's scene pointer is set and cleared together with its entry
    // in this list.
    s.cloths.erase(std::find(s.cloths.begin(), s.cloths.end(), &c));
    c.scene = nullptr;
}

PxU32 PxClothScene::getNbActors() const
{
    return PxU32(ClothSceneCore::Of(*this).cloths.size());
}

PxU32 PxClothScene::getActors(PxCloth** buffer, PxU32 size, PxU32 start) const
{
    const ClothSceneCore& s = ClothSceneCore::Of(*this);
    PxU32 n = 0;
    for (size_t i = start; i < s.cloths.size() && n < size; ++i)
        buffer[n++] = s.cloths[i];
    return n;
}

void PxClothScene::simulate(float elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    ClothSceneCore& s = ClothSceneCore::Of(*this);
    if (!(elapsedTime > 0.0f) || !IsFinite(elapsedTime))
    {
        ORVEXPX_REFUSE("PxClothScene::simulate: the step must be positive and finite");
        return;
    }
    if (s.running.load() != 0)
    {
        ORVEXPX_INVALID("PxClothScene::simulate: a step is running");
        return;
    }
    s.started = true;
    // The tasks are counted and started from this copy. A cloth may put itself to sleep while
    // others are still being started, so testing `sleeping` again later could give a different
    // set.
    KitVector<ClothCore*> awake;
    for (ClothCore* c : s.cloths)
        if (!c->sleeping)
            awake.push_back(c);
    // The full count is stored before any task can run. Counting up task by task could let an
    // early finisher bring it to zero while others wait to start.
    s.running.store(PxU32(awake.size()));
    for (ClothCore* c : awake)
    {
        c->stepTime = elapsedTime;
        c->stepGravity = s.gravity;
        c->task.setContinuation(*s.taskManager, completionTask);
    }
    // A separate loop, so that every task is tied to the completion task before the first one is
    // let go.
    for (ClothCore* c : awake)
        c->task.removeReference();
}

bool PxClothScene::fetchResults(bool block)
{
    ClothSceneCore& s = ClothSceneCore::Of(*this);
    if (!s.started)
        return false;
    if (s.running.load() != 0)
    {
        // A call that does not block leaves `started` set, so the results can still be asked for
        // later.
        if (!block)
            return false;
        s.Wait();
    }
    s.started = false;
    return true;
}

void PxClothScene::setGravity(const PxVec3& gravity)
{
    if (gravity.isFinite())
        ClothSceneCore::Of(*this).gravity = gravity;
}

PxVec3 PxClothScene::getGravity() const
{
    return ClothSceneCore::Of(*this).gravity;
}

PxTaskManager* PxClothScene::getTaskManager() const
{
    return ClothSceneCore::Of(*this).taskManager;
}

void PxClothScene::release()
{
    ClothSceneCore& s = ClothSceneCore::Of(*this);
    // The tasks use the scene and its task manager, so they must finish before either is deleted.
    // The cloths are only detached; they stay with their creators and can join another scene.
    if (s.running.load() != 0)
        s.Wait();
    for (ClothCore* c : s.cloths)
        c->scene = nullptr;
    KitDelete(s.taskManager);
    KitDelete(&s);
}

} // namespace orvexpx
