// The physics kit's public calls with values as game data could pass them:
// each input is a list of operations (create, pose, velocity, mass, force,
// shape, kinematic, release and step calls) whose values are small numbers,
// NaN or infinities. Properties: no crash; a call given a non-finite value
// is refused with an error report; every pose and velocity stays finite.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kits/PhysX/include/PxDefaultCallbacks.h"
#include "Kits/PhysX/include/PxRigidBodyExt.h"
#include "Kits/PhysX/include/PxScene.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

using namespace orvexpx;

namespace
{
// Takes the scene's event reports. The contact report is the one examined: its extracted points
// and normals must be finite, which extends the finite-state rule from the actors to what the
// solver hands out. The other callbacks are empty because the interface requires them.
class Events : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            // The array size is also passed to extractContacts as its limit, so the two must
            // change together; the loop below trusts the returned count n.
            PxContactPairPoint points[64];
            PxU32 n = pairs[i].extractContacts(points, 64);
            for (PxU32 k = 0; k < n; ++k)
                FUZZ_CHECK(points[k].position.isFinite() && points[k].normal.isFinite());
        }
    }
    void onTrigger(PxTriggerPair*, PxU32) override {}
};

// Pair flags from word 3 when set, else a solved contact (a trigger pair
// with found and lost).
PxFilterFlags Shader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                     PxPairFlags& pairFlags, const void*, PxU32)
{
    // Run keeps bit 0x10 of an input byte in word 2, so one marked shape is enough to drop the
    // pair before its flags are set.
    if ((d0.word2 | d1.word2) & 0x10)
        return PxFilterFlag::eSUPPRESS;
    // The two shapes' requests are joined: a flag asked for by either applies to the pair, and the
    // defaults below come in just when both words are zero.
    pairFlags = PxPairFlags(d0.word3 | d1.word3);
    if (pairFlags == 0)
        pairFlags = ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) ? 0x414 : 0x401;
    return PxFilterFlag::eDEFAULT;
}

// A value: mostly small, sometimes NaN or an infinity (`wild` notes those).
float Value(FuzzInput& in, bool& wild)
{
    // Kinds 0 to 12 take two more bytes, kinds 13 to 15 none, so a value is three bytes or one.
    // With kind 0, a stored 384 gives 1.5, and the range is -128 to just under 128. Nothing here
    // clears `wild`, so one flag can gather the outcome of several calls.
    uint8_t kind = in.Take<uint8_t>();
    switch (kind % 16)
    {
    case 13:
        wild = true;
        return std::nanf("");
    case 14:
        wild = true;
        return INFINITY;
    case 15:
        wild = true;
        return -INFINITY;
    default:
        return float(in.Take<int16_t>()) / 256.0f;
    }
}

PxVec3 Vector(FuzzInput& in, bool& wild)
{
    float x = Value(in, wild), y = Value(in, wild);
    // Just one read is left inside the constructor call. C++ leaves the order of argument
    // evaluation open, so reading all three there could swap components between compilers and
    // change what a stored input means.
    return PxVec3(x, y, Value(in, wild));
}

// Reads position, then the rotation's x, y, z and w, then a selector byte. An even selector
// normalises a finite rotation whose squared length is above 1e-6; a zero rotation fails that test
// and is marked wild by the sanity check. The selector is tested first in the condition, so its
// byte is consumed whatever the rotation holds.
PxTransform Pose(FuzzInput& in, bool& wild)
{
    PxVec3 p = Vector(in, wild);
    float x = Value(in, wild), y = Value(in, wild), z = Value(in, wild), w = Value(in, wild);
    PxQuat q(x, y, z, w);
    // Mostly a unit rotation; a raw one is refused unless it happens to be.
    if (!(in.Take<uint8_t>() & 1) && q.isFinite() && q.magnitudeSquared() > 1e-6f)
        q = q.getNormalized();
    else if (!q.isSane())
        wild = true;
    return PxTransform(p, q);
}

// The number of values read depends on the kind: three for a box, one for a sphere, two for a
// capsule. PhysxCallsBody writes the same counts, so a new kind must be added in both, and in
// Held. Sizes may be zero or negative here; the kit has to cope with them.
void Geometry(FuzzInput& in, bool& wild, PxGeometryHolder& g)
{
    switch (in.Take<uint8_t>() % 3)
    {
    case 0:
        g.storeAny(PxBoxGeometry(Vector(in, wild)));
        break;
    case 1:
        g.storeAny(PxSphereGeometry(Value(in, wild)));
        break;
    default:
    {
        float r = Value(in, wild);
        g.storeAny(PxCapsuleGeometry(r, Value(in, wild)));
        break;
    }
    }
}

// The result refers to storage inside the holder, so the holder must outlive its use. The default
// case is the capsule because Geometry stores no other kind besides box and sphere.
const PxGeometry& Held(const PxGeometryHolder& g)
{
    switch (g.getType())
    {
    case PxGeometryType::eBOX:
        return g.box();
    case PxGeometryType::eSPHERE:
        return g.sphere();
    default:
        return g.capsule();
    }
}

void Run(FuzzInput& in)
{
    // The allocator, error callback, dispatcher and events are locals declared before the kit's
    // objects, which use them through pointers or references until the releases at the end of Run.
    PxDefaultAllocator allocator;
    PxCountingErrorCallback errors;
    PxInlineCpuDispatcher dispatcher;
    Events events;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    FUZZ_CHECK(foundation != nullptr);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.cpuDispatcher = &dispatcher;
    desc.filterShader = Shader;
    desc.simulationEventCallback = &events;
    // Scene-level CCD must be on for the per-body CCD flag set by operation 7 to have an effect.
    desc.flags = PxSceneFlag::eENABLE_CCD;
    PxScene* scene = physics->createScene(desc);
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.2f);
    // Holds the actors not yet released. The picks, the checks after each operation and the final
    // cleanup all go through this list, so a released actor must leave it.
    std::vector<PxRigidActor*> actors;
    // With no actors this returns null without consuming a byte. Otherwise the byte wraps round
    // the list: 5 with three actors picks index 2.
    const auto pick = [&](FuzzInput& from) -> PxRigidActor*
    { return actors.empty() ? nullptr : actors[from.Take<uint8_t>() % actors.size()]; };
    const auto pickDynamic = [&](FuzzInput& from) -> PxRigidDynamic*
    {
        PxRigidActor* a = pick(from);
        return a != nullptr && a->getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<PxRigidDynamic*>(a) : nullptr;
    };

    // The cap on operations bounds the time one input can take. Emptiness is tested between
    // operations, not inside them.
    for (int op = 0; op < 64 && !in.Empty(); ++op)
    {
        bool wild = false;
        int before = errors.count;
        uint8_t code = in.Take<uint8_t>() % 12;
        switch (code)
        {
        case 0:
        case 1:
        {
            // This break leaves the switch, so the checks after it still run and the following
            // bytes are read as the next operation.
            if (actors.size() >= 12)
                break;
            PxTransform pose = Pose(in, wild);
            PxRigidActor* a = code == 0 ? static_cast<PxRigidActor*>(physics->createRigidDynamic(pose))
                                        : static_cast<PxRigidActor*>(physics->createRigidStatic(pose));
            // Checked in both directions: a wild pose must give null, and a good pose must give an
            // actor. After a null, `wild` stays set, so the check after the switch also demands an
            // error report.
            FUZZ_CHECK((a == nullptr) == wild);
            if (a == nullptr)
                break;
            PxGeometryHolder g;
            // Kept apart from `wild` because a refused shape is allowed here: the null shape is
            // handled below and the actor joins the scene without one.
            bool badShape = false;
            Geometry(in, badShape, g);
            PxShapeFlags flags = PxShapeFlags(in.Take<uint8_t>() & 0x0F);
            // PhysX does not let one shape be both a trigger and a simulation shape, so a trigger
            // loses bit 0: 0x0F becomes 0x0E, while 0x0B has no trigger bit and stays as it is.
            PxShape* shape = a->createShape(Held(g), *material,
                                            flags & PxShapeFlag::eTRIGGER_SHAPE ? PxShapeFlags(flags & ~1) : flags);
            // Both filter values are read even when the shape was refused, so the byte layout does
            // not depend on the kit's answer.
            PxU32 off = in.Take<uint8_t>() & 0x10;
            PxU32 pairFlags = in.Take<uint16_t>();
            if (shape != nullptr)
                shape->setSimulationFilterData(PxFilterData(0, 0, off, pairFlags));
            scene->addActor(*a);
            actors.push_back(a);
            wild = false;
            break;
        }
        case 2:
            if (PxRigidActor* a = pick(in))
            {
                PxTransform pose = Pose(in, wild);
                a->setGlobalPose(pose, in.Take<uint8_t>() & 1);
            }
            break;
        case 3:
            if (PxRigidDynamic* d = pickDynamic(in))
            {
                d->setLinearVelocity(Vector(in, wild));
                d->setAngularVelocity(Vector(in, wild));
            }
            break;
        case 4:
            if (PxRigidDynamic* d = pickDynamic(in))
            {
                // The absolute value rules out negative masses but keeps NaN as NaN and turns
                // minus infinity into infinity, so `wild` still describes what the kit receives.
                d->setMass(std::fabs(Value(in, wild)));
                PxVec3 root = Vector(in, wild);
                // Squaring each component gives a non-negative inertia, -1.5 becoming 2.25, while
                // NaN and infinities stay non-finite.
                d->setMassSpaceInertiaTensor(root.multiply(root));
            }
            break;
        case 5:
            if (PxRigidDynamic* d = pickDynamic(in))
            {
                PxForceMode::Enum mode = PxForceMode::Enum(in.Take<uint8_t>() % 4);
                bool kinematic = d->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC;
                d->addForce(Vector(in, wild), mode);
                d->addTorque(Vector(in, wild), mode);
                if (kinematic)
                    wild = false; // refused for a kinematic body whatever the values
            }
            break;
        case 6:
            if (PxRigidDynamic* d = pickDynamic(in))
            {
                PxVec3 centre = Vector(in, wild);
                // The added 0.01 keeps the mass above zero when the value read is 0.
                float mass = std::fabs(Value(in, wild)) + 0.01f;
                PxRigidBodyExt::setMassAndUpdateInertia(*d, mass, &centre);
            }
            break;
        case 7:
            if (PxRigidDynamic* d = pickDynamic(in))
            {
                d->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, in.Take<uint8_t>() & 1);
                d->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, in.Take<uint8_t>() & 1);
                // The flag is read back from the body, not from the input byte, so a target pose
                // is consumed and set just when the body really is kinematic.
                if (d->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)
                    d->setKinematicTarget(Pose(in, wild));
            }
            break;
        case 8:
            // An actor can be without shapes when its shape was refused at creation, so the count
            // is tested before the first shape is fetched and used.
            if (PxRigidActor* a = pick(in); a != nullptr && a->getNbShapes() > 0)
            {
                PxShape* shape = nullptr;
                a->getShapes(&shape, 1);
                shape->setLocalPose(Pose(in, wild));
                uint8_t flags = in.Take<uint8_t>() & 0x0F;
                shape->setFlags(flags & PxShapeFlag::eTRIGGER_SHAPE ? PxShapeFlags(flags & ~1) : flags);
                if (in.Take<uint8_t>() & 1)
                    shape->release();
            }
            break;
        case 9:
            if (PxRigidActor* a = pick(in))
            {
                // Erased before the release, so that neither the checks below nor the final
                // cleanup touches a dead pointer. The pick came from this list, so the search
                // finds it.
                actors.erase(std::find(actors.begin(), actors.end(), a));
                a->release();
            }
            break;
        case 10:
            scene->setGravity(Vector(in, wild));
            break;
        default:
        {
            int steps = 1 + in.Take<uint8_t>() % 8;
            for (int i = 0; i < steps; ++i)
            {
                scene->simulate(1.0f / 60.0f);
                // Waits for the step to finish. Each simulate needs its fetchResults before the
                // next step or a change to the scene.
                FUZZ_CHECK(scene->fetchResults(true));
            }
            break;
        }
        }
        // One direction only: finite values may be reported too, such as a zero mass or a negative
        // size.
        if (wild)
            FUZZ_CHECK(errors.count > before);
        // Runs after each operation, not just after steps, so a bad value let in by a setter shows
        // up at the call that stored it.
        for (PxRigidActor* a : actors)
        {
            FUZZ_CHECK(a->getGlobalPose().isFinite());
            if (a->getType() == PxActorType::eRIGID_DYNAMIC)
            {
                auto* d = static_cast<PxRigidDynamic*>(a);
                FUZZ_CHECK(d->getLinearVelocity().isFinite() && d->getAngularVelocity().isFinite());
            }
        }
    }
    // Releases go from users to what they use: actors, scene, material, physics, and the
    // foundation last, since PhysX requires its dependents to be gone first.
    for (PxRigidActor* a : actors)
        a->release();
    scene->release();
    material->release();
    physics->release();
    foundation->release();
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    Run(in);
    return 0;
}

// The seeds.
namespace
{
// physx_calls: operation codes (create dynamic 0, static 1, pose 2,
// velocities 3, mass 4, forces 5, mass from shapes 6, kinematic 7, shape 8,
// release 9, gravity 10, step 11), each value a kind byte (0: the int16 that
// follows / 256; 13, 14, 15: NaN, +inf, -inf).
void PhysxCallsValue(std::vector<uint8_t>& out, float v)
{
    out.push_back(0);
    // The inverse of Value for kind 0, low byte first. -0.5 becomes -128 and is stored as 0x80,
    // 0xFF. Inputs must lie from -128 to just under 128 to fit the int16.
    const auto raw = static_cast<int16_t>(std::lround(v * 256.0f));
    out.push_back(uint8_t(raw & 0xFF));
    out.push_back(uint8_t((raw >> 8) & 0xFF));
}

void PhysxCallsPose(std::vector<uint8_t>& out, float x, float y, float z)
{
    // Seven values of three bytes and the selector make 22 bytes, in the order Pose reads them;
    // the rotation is the identity.
    for (float v : {x, y, z, 0.0f, 0.0f, 0.0f, 1.0f})
        PhysxCallsValue(out, v);
    out.push_back(0); // normalise the rotation
}

// Writes one create operation in exactly the order Run reads it. A change to either side shifts
// the bytes that follow and alters the meaning of the stored seeds.
void PhysxCallsBody(std::vector<uint8_t>& out, uint8_t code, float y, uint8_t geometry, float size,
                           uint8_t shapeFlags)
{
    out.push_back(code);
    PhysxCallsPose(out, 0, y, 0);
    out.push_back(geometry);
    for (int i = 0; i < (geometry == 0 ? 3 : geometry == 1 ? 1 : 2); ++i)
        PhysxCallsValue(out, size);
    out.push_back(shapeFlags);
    out.push_back(0);    // collisions on
    out.push_back(0x1c); // report found, persists, lost (word 3, low byte)
    out.push_back(0x06); // and points, detect (high byte)
}
} // namespace

void SeedPhysxCalls(const std::filesystem::path& folder)
{
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        FuzzSeed(folder, "physx_calls", name, bytes);
    };
    std::vector<uint8_t> drop;
    PhysxCallsBody(drop, 1, -0.5f, 0, 5.0f, 0x0B);
    PhysxCallsBody(drop, 0, 3.0f, 1, 0.5f, 0x0B);
    // Operation 11 with byte 7 runs 1 + 7 = 8 steps, so the three pairs make 24.
    drop.insert(drop.end(), {11, 7, 11, 7, 11, 7});
    write("drop-and-step", drop);

    std::vector<uint8_t> refused = drop;
    refused.push_back(2); // the ball's pose with NaN
    refused.push_back(1);
    // A NaN is its kind byte alone, so x takes one byte and the six zeros after it fill y, z and
    // the rotation.
    refused.push_back(13);
    for (int i = 0; i < 6; ++i)
        PhysxCallsValue(refused, 0);
    refused.push_back(0);
    refused.push_back(1);
    refused.insert(refused.end(), {3, 1, 14, 0, 0});
    refused.insert(refused.end(), {11, 3});
    write("nan-pose-and-infinite-velocity", refused);

    std::vector<uint8_t> kinematic;
    PhysxCallsBody(kinematic, 1, -0.5f, 0, 5.0f, 0x0B);
    PhysxCallsBody(kinematic, 0, 0.5f, 2, 0.5f, 0x0B);
    PhysxCallsBody(kinematic, 0, 2.0f, 0, 0.5f, 0x04); // a trigger box
    // Operation 7 on actor 1, the capsule, with the kinematic and CCD bytes both 1. The pose that
    // follows is its target, read because the body is now kinematic.
    kinematic.insert(kinematic.end(), {7, 1, 1, 1});
    PhysxCallsPose(kinematic, 1, 0.5f, 0);
    kinematic.insert(kinematic.end(), {11, 4, 8, 2});
    PhysxCallsPose(kinematic, 0, 0, 0);
    // The first two bytes end operation 8 on the trigger box: new shape flags 0x0B, then release
    // the shape. After them come three steps, the release of actor 1 and two more steps.
    kinematic.insert(kinematic.end(), {0x0B, 1, 11, 2, 9, 1, 11, 1});
    write("kinematic-trigger-release", kinematic);
}
FUZZ_SEEDS(SeedPhysxCalls)
