// The kit's cloth: fabric phases and tethers cooked from a grid, refusals,
// a pinned square hanging within its stretch limit, spheres and tapered
// capsules keeping particles out, motion constraints pinning, sleeping, and
// the step as tasks on the threaded dispatcher.

#include "Kits/PhysX/include/PxCloth.h"

#include "PhysXTestSupport.h"

#include <map>

namespace physxtest
{
namespace
{
// An n × n grid in the xy plane, spacing s, top row at y = 0, rows going
// down; the top row pinned (inverse weight 0) when `pinTop`.
struct Grid
{
    int n;
    float s;
    std::vector<PxClothParticle> particles;
    std::vector<PxU16> indices;

    // Particles are stored row by row, so row r, column c is index r * n + c; the tests rely on
    // this. Indices are 16-bit, which limits n to 256.
    Grid(int size, float spacing, bool pinTop) : n(size), s(spacing)
    {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                particles.push_back({PxVec3(c * s, -r * s, 0), (pinTop && r == 0) ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < n; ++r)
            for (int c = 0; c + 1 < n; ++c)
            {
                // a and b are a cell's upper corners, d and e the lower ones, and both triangles
                // share the diagonal a-e. The first cell of a 3 × 3 grid gives 0, 1, 4 and 0, 4,
                // 3.
                const PxU16 a = PxU16(r * n + c), b = PxU16(a + 1), d = PxU16(a + n), e = PxU16(d + 1);
                indices.insert(indices.end(), {a, b, e, a, e, d});
            }
    }
    // Lying flat in the xz plane (rows along +z), lifted by `height`.
    Grid& Flat(float height = 0.0f)
    {
        // The old y becomes the new z, so this works once on a fresh grid: a second call would
        // read the height as y and collapse the rows onto one line.
        for (PxClothParticle& p : particles)
            p.pos = PxVec3(p.pos.x, height, -p.pos.y);
        return *this;
    }
    // The description points into this grid's vectors, so the grid must stay alive and unresized
    // while it is used.
    PxClothMeshDesc Desc() const
    {
        PxClothMeshDesc desc;
        desc.points = {particles.data(), 16, PxU32(particles.size())};
        // A particle is a 12-byte position followed by its inverse weight, so the weights start at
        // byte 12 and repeat every 16.
        desc.invMasses = {reinterpret_cast<const uint8_t*>(particles.data()) + 12, 16, PxU32(particles.size())};
        desc.triangles = {indices.data(), 6, PxU32(indices.size() / 3)};
        desc.flags = PxClothMeshDesc::e16_BIT_INDICES;
        return desc;
    }
};

class PhysXCloth : public PhysXFixture
{
protected:
    void SetUp() override
    {
        PhysXFixture::SetUp();
        // Has to come before a cloth is created: creation is refused for a physics object that is
        // not the registered one.
        PxRegisterCloth(*physics);
        PxClothSceneDesc desc;
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &inlineDispatcher;
        clothScene = PxCreateClothScene(*physics, desc);
        ASSERT_NE(clothScene, nullptr);
    }
    void TearDown() override
    {
        // Cloths go first, then their scene, then the physics the base owns.
        for (PxCloth* c : cloths)
            c->release();
        if (clothScene != nullptr)
            clothScene->release();
        PhysXFixture::TearDown();
    }
    // Cooks a fabric, builds a cloth from it and adds it to the scene; TearDown releases the
    // cloth. A failure is recorded and returned as null, since gtest's fatal asserts cannot be
    // used in a function that returns a value.
    PxCloth* Make(const Grid& grid, const PxTransform& pose = PxTransform())
    {
        PxClothFabric* fabric = PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0, -1, 0));
        EXPECT_NE(fabric, nullptr);
        if (fabric == nullptr)
            return nullptr;
        PxCloth* cloth = PxCreateCloth(*physics, pose, *fabric, grid.particles.data(), 0);
        // The cloth keeps its own reference to the fabric.
        fabric->release();
        EXPECT_NE(cloth, nullptr);
        if (cloth == nullptr)
            return nullptr;
        // At the usual step of 1/60 second this means two solver iterations per step.
        cloth->setSolverFrequency(120);
        clothScene->addActor(*cloth);
        cloths.push_back(cloth);
        return cloth;
    }
    void Run(float seconds, float dt = 1.0f / 60.0f)
    {
        // Rounding matters because 1/60 is not exact in binary: truncating a quotient just below
        // 120 would lose a step.
        for (int i = 0; i < int(std::lround(seconds / dt)); ++i)
        {
            clothScene->simulate(dt);
            ASSERT_TRUE(clothScene->fetchResults(true));
        }
    }
    // Copies the particles while they are locked, so the result stays valid after the unlock and
    // through later steps.
    static std::vector<PxClothParticle> Particles(PxCloth& cloth)
    {
        PxClothParticleData* data = cloth.lockParticleData();
        std::vector<PxClothParticle> out(data->particles, data->particles + cloth.getNbParticles());
        data->unlock();
        return out;
    }

    PxClothScene* clothScene = nullptr;
    std::vector<PxCloth*> cloths;
};

TEST_F(PhysXCloth, FabricOfAGridHasItsPhasesAndOneTetherPerFreeParticle)
{
    const Grid grid(4, 0.5f, true);
    PxClothFabric* fabric = PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0, -1, 0));
    ASSERT_NE(fabric, nullptr);
    std::map<PxClothFabricPhaseType::Enum, PxU32> counts;
    // Counts are stored by type, not summed, so the checks below expect one phase to hold all the
    // constraints of its type.
    for (PxU32 p = 0; p < fabric->getNbPhases(); ++p)
        counts[fabric->getPhaseType(p)] = fabric->getNbConstraints(p);
    const PxU32 n = 4;
    EXPECT_EQ(counts[PxClothFabricPhaseType::eVERTICAL], n * (n - 1));
    EXPECT_EQ(counts[PxClothFabricPhaseType::eHORIZONTAL], n * (n - 1));
    // One diagonal per cell, 9 for n = 4, as each cell is split only along a-e.
    EXPECT_EQ(counts[PxClothFabricPhaseType::eSHEARING], (n - 1) * (n - 1));
    // Bending joins particles two apart, n - 2 = 2 pairs in each of the 4 rows and 4 columns: 16
    // in all.
    EXPECT_EQ(counts[PxClothFabricPhaseType::eBENDING], 2 * n * (n - 2));
    // The 16 particles less the 4 pinned ones leave 12 to tether.
    EXPECT_EQ(fabric->getNbTethers(), n * (n - 1));
    fabric->release();

    const Grid loose(3, 1.0f, false);
    fabric = PxClothFabricCreate(*physics, loose.Desc(), PxVec3(0, -1, 0));
    ASSERT_NE(fabric, nullptr);
    EXPECT_EQ(fabric->getNbTethers(), 0u) << "no fixed particle, no tether";
    fabric->release();
}

TEST_F(PhysXCloth, RefusesBadMeshesAndUnregisteredPhysics)
{
    Grid grid(3, 1.0f, true);
    // Nine particles have the indices 0 to 8, so 9 is the first one out of range.
    grid.indices[4] = 9;
    EXPECT_EQ(PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0, -1, 0)), nullptr);
    // Back in range, so that the NaN is the only reason for the next refusal.
    grid.indices[4] = 1;
    grid.particles[2].pos.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0, -1, 0)), nullptr);
    PxClothMeshDesc empty;
    empty.flags = PxClothMeshDesc::e16_BIT_INDICES;
    EXPECT_EQ(PxClothFabricCreate(*physics, empty, PxVec3(0, -1, 0)), nullptr);
    // One error for each of the three refusals, and none from elsewhere.
    EXPECT_EQ(errors.Count(), 3u);

    const Grid good(3, 1.0f, true);
    PxClothFabric* fabric = PxClothFabricCreate(*physics, good.Desc(), PxVec3(0, -1, 0));
    ASSERT_NE(fabric, nullptr);
    // Registers a different address in place of the real physics, which makes the creation below
    // fail although its fabric and particles are good. The real one is registered again before the
    // test goes on.
    PxRegisterCloth(*reinterpret_cast<PxPhysics*>(&errors));
    EXPECT_EQ(PxCreateCloth(*physics, PxTransform(), *fabric, good.particles.data(), 0), nullptr);
    PxRegisterCloth(*physics);
    fabric->release();
}

TEST_F(PhysXCloth, PinnedSquareHangsWithinItsStretchLimit)
{
    // Lying flat (in xz), pinned along its first row: it swings down.
    Grid grid(10, 0.1f, true);
    grid.Flat();
    PxCloth* cloth = Make(grid);
    cloth->setDampingCoefficient(PxVec3(0.1f));
    Run(2.0f);
    const std::vector<PxClothParticle> p = Particles(*cloth);
    const float hanging = 9 * 0.1f;
    for (int c = 0; c < 10; ++c)
    {
        EXPECT_EQ(p[c].pos.y, 0.0f) << "pinned particles stay";
        // Index 90 + c is column c of the last row. It must end between -0.918 and -0.72: two
        // percent beyond the full length of 0.9 at most, and at least 80 percent of it down.
        const float bottom = p[90 + c].pos.y;
        EXPECT_LT(bottom, -0.8f * hanging) << "column " << c << " hangs";
        EXPECT_GT(bottom, -hanging * 1.02f) << "column " << c << " within its stretch limit";
    }
    // Checks each link down a column too, since a column of the right total length could still
    // hide one overstretched link.
    for (int r = 0; r + 1 < 10; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_LT((p[(r + 1) * 10 + c].pos - p[r * 10 + c].pos).magnitude(), 0.1f * 1.02f);
}

TEST_F(PhysXCloth, SpheresAndTaperedCapsulesKeepParticlesOut)
{
    struct Case
    {
        const char* name;
        std::vector<PxClothCollisionSphere> spheres;
        bool capsule;
    };
    // The single sphere sits under the middle of the cloth, at x = 0.45. The capsule runs from x =
    // -0.2 to 1.1, past both edges of the cloth, and widens from 0.15 to 0.3.
    const Case cases[] = {
        {"sphere", {{PxVec3(0.45f, -0.6f, 0), 0.3f}}, false},
        {"capsule", {{PxVec3(-0.2f, -0.6f, 0), 0.15f}, {PxVec3(1.1f, -0.6f, 0), 0.3f}}, true},
    };
    for (const Case& test : cases)
    {
        // Flat, free, above the shape: it falls onto it.
        Grid grid(10, 0.1f, false);
        grid.Flat();
        // Centres the cloth over the shape at z = 0, from -0.45 to 0.45.
        for (PxClothParticle& p : grid.particles)
            p.pos.z -= 0.45f;
        PxCloth* cloth = Make(grid);
        cloth->setCollisionSpheres(test.spheres.data(), PxU32(test.spheres.size()));
        if (test.capsule)
            cloth->addCollisionCapsule(0, 1);
        Run(1.0f);
        float nearest = 1e9f;
        for (const PxClothParticle& p : Particles(*cloth))
        {
            const PxClothCollisionSphere& a = test.spheres.front();
            const PxClothCollisionSphere& b = test.spheres.back();
            const PxVec3 axis = b.pos - a.pos;
            // Projects the particle onto the axis between the two spheres. With one sphere, front
            // and back are the same, the axis is zero, and the test avoids dividing by it.
            float t = axis.magnitudeSquared() > 0 ? (p.pos - a.pos).dot(axis) / axis.magnitudeSquared() : 0.0f;
            t = std::min(std::max(t, 0.0f), 1.0f);
            // The radius grows linearly along the axis: halfway along the capsule it is 0.225.
            const float radius = a.radius + (b.radius - a.radius) * t;
            // Distance over radius, so 1 is the surface and less than 1 is inside, whichever shape
            // is tested.
            nearest = std::min(nearest, (p.pos - (a.pos + axis * t)).magnitude() / radius);
        }
        EXPECT_GE(nearest, 0.99f) << test.name;
        EXPECT_LT(nearest, 1.5f) << test.name << ": the cloth lies on the shape";
        // Takes the cloth out of the scene so the next case steps only its own; it stays in
        // `cloths` for TearDown to release.
        clothScene->removeActor(*cloth);
    }
}

TEST_F(PhysXCloth, MotionConstraintsPinAndTheTargetPoseMovesTheFrame)
{
    const Grid grid(3, 1.0f, false);
    PxCloth* cloth = Make(grid);
    std::vector<PxClothParticleMotionConstraint> motion(9);
    // The grid has no pinned particles, so the top row is held only by its radius of 0; the
    // largest float leaves the others free.
    for (int i = 0; i < 9; ++i)
        motion[i] = {grid.particles[i].pos, i < 3 ? 0.0f : 3.4028235e38f};
    cloth->setMotionConstraints(motion.data());
    // No inertia: the frame's jump takes the particles along.
    cloth->setLinearInertiaScale(PxVec3(0.0f));
    cloth->setTargetPose(PxTransform(PxVec3(5, 0, 0)));
    Run(0.5f);
    const std::vector<PxClothParticle> p = Particles(*cloth);
    // Particle positions are relative to the cloth's frame, so they match the grid even though the
    // frame has moved by 5.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p[i].pos, grid.particles[i].pos) << "radius 0 holds particle " << i;
    EXPECT_NEAR(p[8].pos.y, -2.0f, 0.05f);
    EXPECT_EQ(cloth->getGlobalPose().p, PxVec3(5, 0, 0));
    // World bounds do include the pose: the left column at local x = 0 lies at 5. A scale of 1
    // adds no margin.
    const PxBounds3 box = cloth->getWorldBounds(1.0f);
    EXPECT_NEAR(box.minimum.x, 5.0f, 1e-3f);
    EXPECT_NEAR(box.maximum.y, 0.0f, 1e-4f);
}

TEST_F(PhysXCloth, StillClothFallsAsleepAndIsNotStepped)
{
    Grid grid(3, 1.0f, true);
    // The grid already hangs straight down from its pinned row, so little motion has to die away
    // before it sleeps.
    PxCloth* cloth = Make(grid);
    cloth->setDampingCoefficient(PxVec3(0.5f));
    cloth->setSleepLinearVelocity(0.1f);
    Run(6.0f);
    EXPECT_TRUE(cloth->isSleeping());
    // The dispatcher's count of submitted tasks shows whether a step did any work: it must stand
    // still while the only cloth sleeps and grow again after the wake-up.
    const int before = inlineDispatcher.submitted.load();
    Run(0.1f);
    EXPECT_EQ(inlineDispatcher.submitted.load(), before);
    cloth->wakeUp();
    Run(0.1f);
    EXPECT_GT(inlineDispatcher.submitted.load(), before);
}

class PhysXClothThreads : public PhysXFixture
{
protected:
    void SetUp() override { Start(threads); }
    ThreadDispatcher threads;
};

TEST_F(PhysXClothThreads, EachClothStepsAsATaskBeforeTheCompletionTask)
{
    PxRegisterCloth(*physics);
    PxClothSceneDesc desc;
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.cpuDispatcher = &threads;
    PxClothScene* clothScene = PxCreateClothScene(*physics, desc);
    Grid grid(5, 0.2f, true);
    grid.Flat();
    PxClothFabric* fabric = PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0, -1, 0));
    std::vector<PxCloth*> list;
    for (int i = 0; i < 4; ++i)
    {
        // Four cloths with the same fabric, pose and starting particles, so their results can be
        // compared exactly.
        list.push_back(PxCreateCloth(*physics, PxTransform(), *fabric, grid.particles.data(), 0));
        clothScene->addActor(*list.back());
    }
    fabric->release();
    // Done once the worker has also released it: the task lives on this
    // stack, and a worker's release is its last touch of it.
    struct Completion : PxLightCpuTask
    {
        void run() override {}
        void release() override
        {
            // The base's release comes first: once `done` is set, the test may rearm or destroy
            // the task.
            PxLightCpuTask::release();
            done.store(true);
        }
        const char* getName() const override { return "Completion Task"; }
        std::atomic<bool> done{false};
    } completion;
    for (int step = 0; step < 5; ++step)
    {
        // Reset before the task is armed, or the wait below could end on the previous step's
        // value.
        completion.done.store(false);
        completion.setContinuation(*clothScene->getTaskManager(), nullptr);
        clothScene->simulate(1.0f / 60.0f, &completion);
        // Arming the task gave the test a reference, which kept it from running while simulate was
        // still hooking up its work. Dropping it lets the task run when the step's own references
        // are gone; without this the wait would not end.
        completion.removeReference();
        while (!completion.done.load())
            std::this_thread::yield();
        ASSERT_TRUE(clothScene->fetchResults(true));
    }
    // A copy of the first cloth's 5 * 5 particles, needed because the loop releases that cloth in
    // its first pass.
    std::vector<PxClothParticle> first(list[0]->lockParticleData()->particles,
                                       list[0]->lockParticleData()->particles + 25);
    for (PxCloth* c : list)
    {
        PxClothParticleData* data = c->lockParticleData();
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(data->particles[i].pos, first[i].pos) << "the same cloth steps the same on any worker";
        c->release();
    }
    // Particle 24 is a free corner of the far row, so it shows that the cloths really moved and
    // did not merely agree by standing still.
    EXPECT_LT(first[24].pos.y, grid.particles[24].pos.y);
    clothScene->release();
}
} // namespace
} // namespace physxtest
