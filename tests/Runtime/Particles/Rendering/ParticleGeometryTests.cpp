// The per-camera preparation of particle renderers and the geometry jobs it
// schedules, on the recording device: requests, reuse, winding, the shared
// quad indices, the kernel choice and what the jobs write.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"

namespace
{
using particletest::ParticleRendererFixture;

// Drives the preparation of particle renderers on a recording device and checks the requested
// chunks, the offsets stored in the renderers and the bytes the jobs wrote. Billboards builds a
// filled system, Prepare runs the preparation for a list of systems and waits for its jobs, and
// Chunks and ReadVertex expose the recorded requests and the vertex data. Prepared geometry is
// reused while its inputs match, so tests that want a second pass with the same camera clear the
// renderer's fence first. A derived fixture adds worker threads and destroys the systems while
// their jobs may still be running.
class ParticleGeometryTest : public ParticleRendererFixture
{
protected:
    ParticleSystem& Billboards(const char* name, uint32_t count)
    {
        ParticleSystem& system = MakeSystem(name);
        SetParticles(system.GetParticles(), count);
        return system;
    }
    // Order in the list is the order in which renderers get their place in the chunk. Without
    // further arguments there is no camera and the view is the default matrix.
    void Prepare(std::vector<ParticleSystem*> systems, const Camera* camera = nullptr,
                 const Matrix4x4f& view = Matrix4x4f())
    {
        std::vector<ParticleSystemRenderer*> renderers;
        for (ParticleSystem* system : systems)
            renderers.push_back(&RendererOf(*system));
        PrepareParticleRenderersFor(renderers.data(), int32_t(renderers.size()), camera, view);
        // Once this returns the jobs are done, so a test can read vertices, indices and reference
        // counts straight away.
        device.FinishDynamicGeometryJobs();
    }
    // The list grows over the whole test, so a repeated Prepare is judged by how many entries it
    // adds.
    std::vector<std::string> Chunks() const { return Calls("GetChunk"); }
    Camera& MakeCamera()
    {
        const char* names[] = {"Camera", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), names);
        m_GameObjects.push_back(gameObject);
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }
    // Vertices count from the start of the buffer across renderers, and the stride is the one of
    // the device's current chunk. T must be a plain type of the size stored at that offset, since
    // its bytes are copied as they are.
    template<class T>
    T ReadVertex(uint32_t vertex, uint32_t offset)
    {
        T value;
        std::memcpy(&value, device.Geometry().GetVertexBytes() + vertex * device.Geometry().GetStride() + offset,
                    sizeof(T));
        return value;
    }
};

TEST_F(ParticleGeometryTest, BillboardRenderersRequestRoundedQuadsAndOneSharedIndexList)
{
    ParticleSystem& five = Billboards("Five", 5);
    ParticleSystem& nine = Billboards("Nine", 9);
    // The counts round up to groups of four, 5 to 8 and 9 to 12, which makes (8 + 12) x 4 = 80
    // vertices. The index list is as long as the larger system needs, 12 x 6 = 72.
    Prepare({&five, &nine});
    // 8 and 12 particles of four 36-byte vertices; 12 x 6 shared indices.
    EXPECT_EQ(Chunks(), (std::vector<std::string>{"GetChunk(stride=36, vertices=80, indices=72, topology=0)"}));
    const ParticleRenderData& a = RendererOf(five).GetRenderData();
    const ParticleRenderData& b = RendererOf(nine).GetRenderData();
    EXPECT_EQ(a.vertexByteOffset, 0);
    // The second renderer starts behind the 8 x 4 = 32 vertices of the first, padding included.
    EXPECT_EQ(b.vertexByteOffset, 32 * 36);
    EXPECT_EQ(a.indexByteOffset, 0);
    // Both start at index 0 because quad indices are the same for every billboard system and one
    // list serves the two.
    EXPECT_EQ(b.indexByteOffset, 0);
    // The stored count stays at the real 5; the rounding affects the reserved space alone.
    EXPECT_EQ(a.particleCount, 5);
    EXPECT_TRUE(a.geometryFence.IsValid());
    EXPECT_EQ(device.Geometry().GetReleasedIndexCount(), 72u);
    // A quad consists of the triangles (0, 1, 2) and (0, 2, 3), and the next quad adds 4 to each
    // number.
    const uint16_t* indices = device.Geometry().GetIndices();
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The storage references went with the jobs.
    EXPECT_EQ(five.GetParticles().GetRefCount(), 1);
}

TEST_F(ParticleGeometryTest, TheIndexJobWritesAtMost16384Quads)
{
    // Asks for more quads than 16-bit indices can address: 16384 x 4 = 65536 vertices is the full
    // range. The 0xBEEF fill marks entries that the job did not touch.
    std::vector<uint16_t> indices(6 * 20000 + 6, 0xBEEF);
    ParticleGeometryJobData record;
    DynamicGeometryRequest request;
    request.indices = indices.data();
    request.indexCount = 6 * 20000;
    request.userData = &record;
    // The job is called directly with a hand-made request, so no device or worker takes part in
    // this check.
    ParticleGeometryJob(&request);
    // Quad 16383 (v = 65532) is the last: 65532, 65533, 65534, 65532, 65534,
    // 65535.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 98298, indices.begin() + 98305),
              (std::vector<uint16_t>{65532, 65533, 65534, 65532, 65534, 65535, 0xBEEF}));
}

TEST_F(ParticleGeometryTest, IdenticalCamerasScheduleOnceAndACullingMaskChangeReschedules)
{
    ParticleSystem& system = Billboards("Reused", 4);
    Camera& camera = MakeCamera();
    // One matrix is used for the first three calls, so camera and view are identical until the
    // mask changes.
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    Prepare({&system}, &camera, view);
    Prepare({&system}, &camera, view);
    EXPECT_EQ(Chunks().size(), 1u);
    // Neither the view nor the particles change here; the different mask alone must cause a new
    // chunk.
    camera.SetCullingMask(1);
    Prepare({&system}, &camera, view);
    EXPECT_EQ(Chunks().size(), 2u);
    Matrix4x4f moved = view;
    // Shifts the view by one unit in x while the camera stays the same, so the matrix passed in
    // has to be part of the comparison.
    moved.m_Data[12] += 1.0f;
    Prepare({&system}, &camera, moved);
    EXPECT_EQ(Chunks().size(), 3u);
}

TEST_F(ParticleGeometryTest, AnOddNumberOfNegativeScaleAxesFlipsTheWinding)
{
    struct Case
    {
        Vector3f scale;
        bool flip;
    };
    // The winding flips when the product of the three scales is negative: (-1) x (-1) x (-1) = -1
    // flips, (-1) x (-1) x 1 = 1 does not. A zero axis makes the product 0, which counts as not
    // mirrored.
    const Case cases[] = {{Vector3f(-1, 1, 1), true},
                          {Vector3f(-1, -1, -1), true},
                          {Vector3f(-1, -1, 1), false},
                          {Vector3f(1, 1, 1), false},
                          {Vector3f(0, 1, 1), false}};
    ParticleSystem& system = Billboards("Mirrored", 4);
    for (const Case& c : cases)
    {
        system.state.emitterScale = c.scale;
        // Clearing the fence makes the renderer look unprepared. Otherwise the unchanged camera
        // and view could let the result of the previous row stand.
        RendererOf(system).GetRenderData().geometryFence = DynamicGeometryChunk();
        Prepare({&system});
        EXPECT_EQ(RendererOf(system).GetRenderData().flipWinding, c.flip) << c.scale.x << c.scale.y << c.scale.z;
    }
}

TEST_F(ParticleGeometryTest, MeshModeWithoutAUsableMeshSchedulesNothing)
{
    ParticleSystem& system = Billboards("NoMesh", 4);
    // The mode asks for a mesh, but none has been assigned to this renderer.
    RendererOf(system).GetData().m_RenderMode = kParticleRenderModeMesh;
    Prepare({&system});
    EXPECT_TRUE(Chunks().empty());
    EXPECT_EQ(RendererOf(system).GetRenderData().chunkTable.meshCount, 0);
    // A mode outside the table draws nothing and schedules nothing either.
    RendererOf(system).GetData().m_RenderMode = 77;
    // The chunk list is still empty from the first call, so the same check covers both.
    Prepare({&system});
    EXPECT_TRUE(Chunks().empty());
}

TEST_F(ParticleGeometryTest, AlignToDirectionForcesTheEmitterAlignment)
{
    ParticleSystem& system = Billboards("Aligned", 1);
    RendererOf(system).GetData().m_RenderAlignment = kParticleAlignmentWorldAxes;
    // With the shape module untouched the renderer's own choice comes through, which shows that
    // the later change comes from the module.
    EXPECT_EQ(SnapshotRendererSettings(system, RendererOf(system)).m_RenderAlignment, kParticleAlignmentWorldAxes);
    system.GetModules().shape.enabled = true;
    system.GetModules().shape.alignToDirection = true;
    EXPECT_EQ(SnapshotRendererSettings(system, RendererOf(system)).m_RenderAlignment, kParticleAlignmentEmitterLocal);
}

TEST_F(ParticleGeometryTest, ThePivotLengthAndThe3DSizesChooseTheFullDispatch)
{
    struct Case
    {
        uint16_t mode;
        int32_t alignment;
        Vector3f pivot;
        bool sizes3D;
        ParticleBillboardKernel kernel;
    };
    // The pivot counts from a length somewhere between 0.002 and 0.004. 3D sizes pick the pivot
    // kernel even with a zero pivot. Facing alignment 3 keeps one kernel with or without a pivot,
    // the unknown alignment 9 falls back to camera facing, and modes 4, 5 and 300 select none.
    const Case cases[] = {
        {0, 0, Vector3f(0, 0.002f, 0), false, kBillboardKernelCameraFacing2D},
        {0, 0, Vector3f(0, 0.004f, 0), false, kBillboardKernelCameraFacingPivot2D},
        {0, 0, Vector3f(0, 0, 0), true, kBillboardKernelCameraFacingPivot2D},
        {0, 3, Vector3f(0, 0.004f, 0), false, kBillboardKernelFacing2D},
        {0, 9, Vector3f(0, 0, 0), false, kBillboardKernelCameraFacing2D},
        {1, 0, Vector3f(0, 0, 0), false, kBillboardKernelStretched},
        {2, 0, Vector3f(0, 0, 0), false, kBillboardKernelHorizontalOrVertical},
        {3, 0, Vector3f(0, 0.004f, 0), false, kBillboardKernelVerticalPivot},
        {4, 0, Vector3f(0, 0, 0), false, kBillboardKernelNone},
        {5, 0, Vector3f(0, 0, 0), false, kBillboardKernelNone},
        {300, 0, Vector3f(0, 0, 0), false, kBillboardKernelNone},
    };
    for (const Case& c : cases)
    {
        ParticleRendererData settings;
        settings.m_RenderMode = c.mode;
        settings.m_RenderAlignment = c.alignment;
        settings.m_Pivot = c.pivot;
        // The third argument stays false throughout, and the camera-facing and facing rows expect
        // the 2D kernels.
        EXPECT_EQ(SelectBillboardKernel(settings, c.sizes3D, false), c.kernel) << c.mode << " " << c.pivot.y;
    }
}

TEST_F(ParticleGeometryTest, ColoursAreSwappedForDevicesThatWantBGRA)
{
    ParticleSystem& system = Billboards("Coloured", 1);
    system.GetParticles().startColor[0] = 0x80402010u; // r 0x10, g 0x20, b 0x40, a 0x80
    Prepare({&system});
    // Byte 24 is the colour in the built-in layout, so the value arrives unchanged while no swap
    // is asked for.
    EXPECT_EQ(ReadVertex<uint32_t>(0, 24), 0x80402010u);
    GetGraphicsCaps().usesSwappedVertexColors = true;
    // The device setting changed, not the camera, so the fence is cleared to have the vertices
    // written again.
    RendererOf(system).GetRenderData().geometryFence = DynamicGeometryChunk();
    Prepare({&system});
    // Red 0x10 and blue 0x40 trade places while green 0x20 and alpha 0x80 stay.
    EXPECT_EQ(ReadVertex<uint32_t>(0, 24), 0x80102040u);
}

TEST_F(ParticleGeometryTest, CustomStreamsWriteTheirValuesInListOrder)
{
    ParticleSystem& system = Billboards("Custom", 2);
    // Particle 1 gets values that differ from those of particle 0, so reading the wrong particle
    // would show.
    system.GetParticles().agePercent[1] = 40.0f;
    system.GetParticles().startSize.x[1] = 2.0f;
    // Position, colour, then UV (2), centre (3), age (1) and size (1) in the
    // texture block.
    const int32_t ids[] = {0, 3, 4, 10, 21, 12};
    RendererOf(system).SetActiveVertexStreams(ids, 6);
    Prepare({&system});
    // Position 12, colour 4, texture coordinate 8, centre 12, age 4 and size 4 add up to 44 bytes.
    // The values read below therefore start at 0, 12, 16, 24, 36 and 40.
    ASSERT_EQ(device.Geometry().GetStride(), 44u);
    // Particle 1's third corner (1, 1): vertex 6.
    const Vector3f centre(1.0f, 0.0f, 0.0f);
    // Size 2 puts the corner one unit from the centre in x and y.
    EXPECT_EQ(ReadVertex<Vector3f>(6, 0), centre + Vector3f(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(ReadVertex<uint32_t>(6, 12), 0xFFFFFFFFu);
    EXPECT_EQ(ReadVertex<float>(6, 16), 1.0f);
    EXPECT_EQ(ReadVertex<float>(6, 20), 1.0f);
    EXPECT_EQ(ReadVertex<Vector3f>(6, 24), centre);
    // The age stream holds a fraction: 40 percent is written as 0.4.
    EXPECT_FLOAT_EQ(ReadVertex<float>(6, 36), 0.4f);
    EXPECT_EQ(ReadVertex<float>(6, 40), 2.0f);
}

// A trail module's slots: every system gets as many ribbon vertices as its
// particles times 2; the write stamps each vertex with its index.
struct FakeTrails
{
    // The slots are plain functions without an object, so the calls are counted in statics, which
    // the test sets to 0 before use.
    static inline int writes = 0;
    static inline int releases = 0;
    struct Record
    {
        // Written in Prepare and read again in Write; it carries the count from the preparation to
        // the job.
        uint32_t vertices;
    };
    // The returned number is how many vertices the system needs. The record's memory belongs to
    // the caller, which learns its size from the slot's recordSize.
    static uint32_t Prepare(void* record, const ParticleSystem& system, const ParticleGeometryJobData&)
    {
        static_cast<Record*>(record)->vertices = system.GetParticles().GetCount() * 2;
        return static_cast<Record*>(record)->vertices;
    }
    static void Write(void* record, uint8_t* vertices, uint32_t count)
    {
        ++writes;
        EXPECT_EQ(count, static_cast<Record*>(record)->vertices);
        // A null buffer skips the stamping but still counts as a write. The index goes into the
        // first float of a 24-byte vertex.
        for (uint32_t v = 0; vertices != nullptr && v < count; ++v)
        {
            const float x = float(v);
            std::memcpy(vertices + 24 * v, &x, 4);
        }
    }
    static void Release(void*) { ++releases; }
};

TEST_F(ParticleGeometryTest, TrailsOfTheModuleSlotsGoInOneStripJob)
{
    ParticleTrailJobSlots& slots = GetParticleTrailJobSlots();
    // The slots are global and reached by reference, so a copy is kept for putting them back.
    const ParticleTrailJobSlots saved = slots;
    slots.recordSize = sizeof(FakeTrails::Record);
    slots.prepare = &FakeTrails::Prepare;
    slots.write = &FakeTrails::Write;
    slots.release = &FakeTrails::Release;
    FakeTrails::writes = FakeTrails::releases = 0;

    ParticleSystem& quads = Billboards("Quads", 3);
    ParticleSystem& ribbonsOnly = Billboards("RibbonsOnly", 2);
    ParticleSystem& plain = Billboards("Plain", 2);
    quads.GetModules().trail.enabled = true;
    ribbonsOnly.GetModules().trail.enabled = true;
    // This system draws no particles of its own, yet its ribbons must still be prepared.
    RendererOf(ribbonsOnly).GetData().m_RenderMode = kParticleRenderModeNone;
    Prepare({&quads, &ribbonsOnly, &plain});
    // Prepare has waited for the jobs, so none of them still needs the fake functions when the
    // saved slots return.
    slots = saved;

    // Quads: 3 and 2 particles both round up to 4, giving 8 x 4 = 32 vertices and 4 x 6 = 24
    // shared indices. Ribbons: 3 x 2 + 2 x 2 = 10 vertices without rounding or indices.
    EXPECT_EQ(Chunks(), (std::vector<std::string>{"GetChunk(stride=36, vertices=32, indices=24, topology=0)",
                                                  "GetChunk(stride=24, vertices=10, indices=0, topology=1)"}));
    const ParticleRenderData& a = RendererOf(quads).GetRenderData();
    const ParticleRenderData& b = RendererOf(ribbonsOnly).GetRenderData();
    EXPECT_EQ(a.trailVertexCount, 6);
    EXPECT_EQ(a.trailVertexByteOffset, 0);
    EXPECT_EQ(b.trailVertexCount, 4);
    EXPECT_EQ(b.trailVertexByteOffset, 6 * 24);
    EXPECT_EQ(RendererOf(plain).GetRenderData().trailVertexCount, 0);
    // The two kinds of geometry have separate fences, and a system with ribbons alone gets just
    // the trail one.
    EXPECT_TRUE(b.trailFence.IsValid());
    EXPECT_FALSE(b.geometryFence.IsValid());
    // Two of the three systems have trails, so there are two writes and as many releases; a
    // missing release would leave a record behind.
    EXPECT_EQ(FakeTrails::writes, 2);
    EXPECT_EQ(FakeTrails::releases, 2);
    EXPECT_EQ(ReadVertex<float>(9, 0), 3.0f); // vertex 3 of the second ribbon
    EXPECT_EQ(quads.GetParticles().GetRefCount(), 1);
    EXPECT_EQ(ribbonsOnly.GetParticles().GetRefCount(), 1);
}

TEST_F(ParticleGeometryTest, WithoutThe3DSizesYAndZReadX)
{
    ParticleArrays* particles = ParticleArrays::Create();
    SetParticles(*particles, 3);
    particles->startSize.x[1] = 2.5f;
    ParticleGeometryJobData data;
    data.particles = particles;
    ParticleRenderValues values;
    // The first false leaves out the 3D sizes, so one set of x sizes has to serve the three axes.
    values.Allocate(3, false, false, false);
    EvaluateParticleRenderValues(data, values);
    EXPECT_EQ(values.sizeY, values.sizeX);
    EXPECT_EQ(values.sizeZ[1], 2.5f);
    // The padding lane repeats the last particle.
    EXPECT_EQ(values.sizeX[3], values.sizeX[2]);
    values.Free();
    particles->Release();
}

TEST_F(ParticleGeometryTest, AMeshParticleAtFullAgeIsAZeroSizeCopy)
{
    // A mesh of three vertices and one triangle, small enough to check its copies number by
    // number.
    Mesh* mesh = MakeParticleMesh(3, {0, 1, 2});
    ParticleSystem& system = Billboards("Meshes", 2);
    system.GetParticles().agePercent[1] = 100.0f;
    ParticleSystemRenderer& renderer = RendererOf(system);
    renderer.GetData().m_RenderMode = kParticleRenderModeMesh;
    renderer.SetMeshReference(0, PPtr<Mesh>(mesh));
    renderer.RefreshMeshCache();
    Prepare({&system});
    ASSERT_EQ(Chunks().size(), 1u);
    // Mesh copies are not rounded to groups of four: 2 x 3 = 6 vertices. The particle at age 100
    // keeps its place in the counts and is hidden by its size.
    EXPECT_EQ(device.Geometry().GetReleasedVertexCount(), 6u);
    EXPECT_EQ(device.Geometry().GetReleasedIndexCount(), 6u);
    const uint16_t* indices = device.Geometry().GetIndices();
    // The second copy repeats the triangle with 3 added, the vertex count of the mesh.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    // Particle 1 sits at x = 1: all its vertices collapse onto it.
    for (uint32_t v = 3; v < 6; ++v)
        EXPECT_EQ(ReadVertex<Vector3f>(v, 0), Vector3f(1.0f, 0.0f, 0.0f)) << v;
    // Particle 0 (size 1, no rotation) is the mesh moved to x = 0.
    EXPECT_EQ(ReadVertex<Vector3f>(2, 0), Vector3f(2.0f, 1.0f, -2.0f));
    EXPECT_EQ(renderer.GetRenderData().chunkTable.chunkCount, 1);
    // The job's reference to the shared mesh data has been given back, which leaves the mesh as
    // the one holder.
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
}

// The jobs run on workers while the system that fed them goes away: their
// references keep the storage alive and the last one frees it.
class ParticleGeometryJobTest : public ParticleGeometryTest
{
protected:
    void SetUp() override
    {
        // The workers are created before the base fixture sets itself up and shut down after it in
        // TearDown, so they are there for as long as its objects can schedule work.
        CreateJobSystem("Particle Jobs", "Worker Thread", 3);
        ParticleGeometryTest::SetUp();
    }
    void TearDown() override
    {
        ParticleGeometryTest::TearDown();
        ShutdownJobSystem();
    }
};

TEST_F(ParticleGeometryJobTest, JobsKeepTheStorageOfADestroyedSystemAlive)
{
    // Repeating the scene varies how far the workers have come when the systems are destroyed.
    for (int round = 0; round < 20; ++round)
    {
        std::vector<ParticleSystem*> systems;
        for (int k = 0; k < 6; ++k)
            systems.push_back(&Billboards("Doomed", 200 + 37 * uint32_t(k)));
        std::vector<ParticleSystemRenderer*> renderers;
        for (ParticleSystem* system : systems)
            renderers.push_back(&RendererOf(*system));
        // Called directly instead of through Prepare, which would wait for the jobs before
        // anything is destroyed.
        PrepareParticleRenderersFor(renderers.data(), int32_t(renderers.size()), nullptr, Matrix4x4f());
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        // The list now holds destroyed objects, so it is emptied before the next round or the
        // teardown uses it again.
        m_GameObjects.clear();
        device.FinishDynamicGeometryJobs();
        GetParticleSystemManager().WaitRendererJobs();
    }
    // The sum covers a single round, with counts rounded up to fours such as 237 to 240 and 385 to
    // 388: 4 x 1764 = 7056 vertices.
    EXPECT_EQ(device.Geometry().GetReleasedVertexCount(), uint32_t(4 * (200 + 240 + 276 + 312 + 348 + 388)));
}
} // namespace
