// The particle renderer's preparation and geometry jobs into the null
// device's memory buffer ("items" are particles: the rate printed is
// particles per second, ns per particle its inverse):
// - 100,000 camera-facing billboards of one renderer (one job, so one
//   worker whatever the job system has), and the same 100,000 spread over 8
//   renderers on 1 and on 4 workers (the main thread and 3 job threads);
// - the stretched, 3D-rotation and sheet-blend billboard kernels, 100,000
//   particles on one renderer (one worker) and on 8 renderers with four
//   workers;
// - 10,000 mesh particles of a 24-vertex mesh (positions, normals, one UV
//   set), one renderer, and the sixteen mesh writer instances (sheet,
//   normal, colour, tangent chosen by a custom stream list and the
//   texture-sheet module) on one and four workers;
// beside the floors: plain scalar loops over the same particle arrays
// writing the same vertices with no specialisation: the camera-facing quad
// (position, normal, colour, corner UV), the stretched quad, the 3D-turned
// quad, the sheet cells with the next frame and blend, and the transformed
// mesh copy per particle (rotation about the particle's axis, size,
// translation; normals turned; colour; the mesh's UV) with its rebased
// indices.
// - a frame of 10 systems of 10,000 particles on one worker: each system's
//   update step, then the billboards of their 10 renderers, beside the
//   plain step (position += velocity * dt, the age) and quads per system
//   (target 1.5x), and the kernels' polynomial sine and cosine of the
//   frame's 100,000 z rotations beside the library's (what that rule
//   costs the frame);
// Targets: each kernel at most 1.0x its floor's time on one worker (rules
// that cost what the floor skips, such as the polynomial sine and cosine and
// the zero fill of unused stream slots, are measured and stated); the
// 100,000 billboards on 4 workers in under 4 ms (8 renderers: one job a
// renderer).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
// Times the particle renderer's geometry jobs and sets plain loops over the same generated data
// beside them. The job cases build a Scene, which installs a memory-backed device, pairs systems
// with renderers and prepares all of them in Run, waiting for the jobs before it returns. The
// floors skip Scene and write vertices straight from particle arrays into a vector. Both sides
// take their particles from Fill, so a change there moves both. StartCore sets the number of job
// threads and has to run while no Scene is alive, because a Scene's jobs may still be using the
// job system.
constexpr uint32_t kBillboards = 100000;
constexpr uint32_t kMeshParticles = 10000;
constexpr uint32_t kMeshVertices = 24;
// Bytes of one vertex in the floors: position 12, normal 12, packed colour 4 at offset 24, UV 8 at
// offset 28.
constexpr uint32_t kStride = 36;

// Chunks in plain memory of any size: the figure is the jobs' own.
class BenchGeometryBuffer : public DynamicGeometryBuffer
{
public:
    // Hands out the two vectors' own storage, so a buffer backs one chunk at a time: the next call
    // may move or overwrite what the last one returned. The jobs writing a chunk must therefore be
    // finished before another is asked for, which Scene::Run sees to between frames.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t,
                  DynamicGeometryChunk& chunk) override
    {
        chunk = DynamicGeometryChunk();
        // The vector keeps its capacity, so once the largest request has been met, later
        // iterations neither allocate nor zero the memory again. The spare elements here and in
        // the next line also keep data() non-null for a request of zero.
        vertices.resize(size_t(stride) * maxVertices + 16);
        indices.resize(size_t(maxIndices) + 1);
        chunk.vertices = vertices.data();
        chunk.indices = indices.data();
        chunk.id = 0;
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunk&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicGeometryChunk&, ChannelAssigns, uint32_t, VertexDeclaration*, const DrawBufferRange*,
                   int32_t) override
    {
    }
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

// Differs from the null device only in the geometry buffer it creates, so jobs write real vertices
// and indices while drawing stays empty.
class BenchDevice : public NullGfxDevice
{
public:
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return ORVEX_NEW(BenchGeometryBuffer, kMemGfxDevice);
    }
};

struct BenchSystem : ParticleSystem
{
    BenchSystem() : ParticleSystem(kMemParticles, kObjectCreateRegisterLocked) {}
};
struct BenchRenderer : ParticleSystemRenderer
{
    // Reset runs here because Scene::Add sets no renderer property: the plain billboard cases draw
    // with exactly what Reset leaves, and the other cases change only a few fields on top.
    BenchRenderer() : ParticleSystemRenderer(kMemParticles, kObjectCreateRegisterLocked) { Reset(); }
};

// Values depend on the global index k = first + i, not on i, so one set of 100,000 split over
// several renderers still holds the same particles. With 12,500 each, renderer 3 starts at k =
// 37,500, which gives x = 0, y = 1 and z = 12.5.
void Fill(ParticleArrays& particles, uint32_t count, uint32_t first)
{
    particles.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t k = first + i;
        particles.position.x[i] = float(k % 300) * 0.1f;
        particles.position.y[i] = float(k % 7);
        particles.position.z[i] = float(k / 300) * 0.1f;
        particles.startSize.x[i] = 0.5f + float(k % 5) * 0.1f;
        // The index fills the low 24 bits. Every count used here is at most 100,000, below 2^24,
        // so the top byte stays 0xFF.
        particles.startColor[i] = 0xFF000000u | k;
        // Angles run from 0 to 6.27, just under a full turn, then repeat.
        particles.rotation.z[i] = float(k % 628) * 0.01f;
        particles.agePercent[i] = float(k % 100);
        // The unsigned product wraps modulo 2^32, which is well defined and spreads neighbouring
        // indices far apart.
        particles.randomSeed[i] = k * 2654435761u;
    }
}

// Owns everything one job benchmark needs. The entries hold raw pointers into the two owning
// vectors, and entry, renderer and system of one Add share the same index.
struct Scene
{
    // Declared first so that it is destroyed last, after everything that may have been given
    // memory by it.
    BenchDevice device;
    std::vector<std::unique_ptr<BenchSystem>> systems;
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    std::vector<ParticleRendererEntry> entries;
    Matrix4x4f view;

    Scene()
    {
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        // Roughly centres the particles: x from 0 to 29.9 becomes -15 to 14.9, and y from 0 to 6
        // becomes -3 to 3.
        view.SetTranslate(Vector3f(-15.0f, -3.0f, 20.0f));
    }
    // The order matters. Jobs are finished first, since they may still read the particles; then
    // the entries go before the objects they point to. The vectors are cleared by hand because
    // their own destructors would run only after this body, when the device is no longer the
    // current one.
    ~Scene()
    {
        device.FinishDynamicGeometryJobs();
        entries.clear();
        renderers.clear();
        systems.clear();
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // Adds one system and its renderer. The returned reference stays valid through later calls,
    // because the vectors hold unique_ptrs and growing them does not move the objects. Callers
    // reach the matching system through systems.back() right after the call.
    BenchRenderer& Add(uint32_t count, uint32_t first)
    {
        systems.push_back(std::make_unique<BenchSystem>());
        renderers.push_back(std::make_unique<BenchRenderer>());
        Fill(systems.back()->GetParticles(), count, first);
        entries.push_back(ParticleRendererEntry{renderers.back().get(), systems.back().get()});
        return *renderers.back();
    }
    // One measured frame.
    void Run()
    {
        // A new camera each time: nothing is reused.
        view.m_Data[12] += 1e-3f;
        PrepareParticleRendererEntries(entries.data(), int32_t(entries.size()), nullptr, view);
        // Waiting here puts the jobs' work inside the timed iteration, and frees the chunk memory
        // for the next frame to reuse.
        device.FinishDynamicGeometryJobs();
    }
};

// Counts only job threads, not the calling thread: 3 gives four workers in all, and 0 leaves no
// job system, so the work stays on the caller.
void StartCore(int workers)
{
    // A function-local static runs its initialiser once per process, however many benchmarks call
    // this.
    static const bool started = []
    {
        InitializeCore();
        return true;
    }();
    (void)started;
    // Any running job system is dropped first, so the thread count of an earlier benchmark never
    // carries over into this one.
    if (IsJobSystemCreated())
        ShutdownJobSystem();
    if (workers > 0)
        CreateJobSystem("Bench Job System", "Worker Thread", workers);
}

void Billboards(benchmark::State& state, uint32_t renderers, int workers)
{
    StartCore(workers);
    {
        Scene scene;
        // The renderer count has to divide kBillboards, as 1 and 8 do (100,000 / 8 = 12,500). The
        // item count below is taken as the full 100,000 and would not notice a remainder.
        const uint32_t each = kBillboards / renderers;
        for (uint32_t r = 0; r < renderers; ++r)
            scene.Add(each, r * each);
        for (auto _ : state)
            scene.Run();
        // The inner block ends after this, so the Scene finishes its jobs and is destroyed before
        // the job system is shut down below.
        state.SetItemsProcessed(state.iterations() * kBillboards);
    }
    StartCore(0);
}

void BM_BillboardJobsOneRenderer(benchmark::State& state)
{
    Billboards(state, 1, 0);
}
void BM_BillboardJobsEightRenderersOneWorker(benchmark::State& state)
{
    Billboards(state, 8, 0);
}
void BM_BillboardJobsEightRenderersFourWorkers(benchmark::State& state)
{
    Billboards(state, 8, 3);
}

// The floor's quads: four vertices a particle written by plain scalar code.
void PlainBillboards(const ParticleArrays& particles, uint32_t count, uint8_t* at)
{
    // The axes are fixed, so the floor pays for no camera work: quads lie in the xy plane and turn
    // about z.
    const Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), normal(0.0f, 0.0f, -1.0f);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (uint32_t i = 0; i < count; ++i)
    {
        // Corners are at -1 and +1, so the size is halved: a particle of size 0.8 reaches 0.4 to
        // each side of its centre.
        const float half = particles.startSize.x[i] * 0.5f;
        const float c = std::cos(particles.rotation.z[i]), s = std::sin(particles.rotation.z[i]);
        // Turns both axes by the same angle. At 0 they are right and up; near a quarter turn r
        // points along up and u along minus right.
        const Vector3f r = right * c + up * s, u = up * c - right * s;
        const Vector3f p(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        for (const float* corner : corners)
        {
            const Vector3f position = p + (r * corner[0] + u * corner[1]) * half;
            // Nine floats fill the whole 36-byte vertex. The seventh, 0.0f, only holds the place
            // of the colour, whose four packed bytes are copied over it at offset 24. The order of
            // the two copies therefore matters.
            const float values[9] = {position.x,
                                     position.y,
                                     position.z,
                                     normal.x,
                                     normal.y,
                                     normal.z,
                                     0.0f,
                                     (corner[0] + 1) * 0.5f,
                                     (corner[1] + 1) * 0.5f};
            std::memcpy(at, values, sizeof(values));
            std::memcpy(at + 24, &particles.startColor[i], 4);
            at += kStride;
        }
    }
}

void BM_BillboardFloor(benchmark::State& state)
{
    // Needed although the floor uses no jobs: it initialises the core before the particle arrays
    // are created, and removes job threads left from an earlier benchmark.
    StartCore(0);
    ParticleArrays* particles = ParticleArrays::Create();
    Fill(*particles, kBillboards, 0);
    std::vector<uint8_t> out(size_t(kBillboards) * 4 * kStride);
    for (auto _ : state)
    {
        PlainBillboards(*particles, kBillboards, out.data());
        // Makes the buffer count as used, so the compiler cannot drop the writes being timed.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBillboards);
    particles->Release();
}

// A frame of ten systems of 10,000 particles on one worker: each system's
// update step (no emission; long-lived particles that move at their
// velocity) and then the camera-facing billboards of their renderers.
constexpr uint32_t kFrameSystems = 10;
// Ten systems of this size make 100,000 particles, the same load as kBillboards.
constexpr uint32_t kFrameParticles = 10000;
constexpr float kFrameStep = 0.02f;

// Adds motion to Fill's particles. The tiny inverse lifetime keeps the age sum running without
// effect on who lives: by the floor's formula a step adds 1e-9 * 0.02 * 100 = 2e-9 percent, which
// a float of 99 cannot even register, so an age never climbs from Fill's highest value, 99, to
// 100.
void FillMoving(ParticleArrays& particles, uint32_t first)
{
    Fill(particles, kFrameParticles, first);
    for (uint32_t i = 0; i < kFrameParticles; ++i)
    {
        particles.velocity.x[i] = 0.1f * float(i % 3);
        particles.velocity.y[i] = 0.5f;
        particles.velocity.z[i] = -0.2f;
        // Nobody dies during the run.
        particles.invStartLifetime[i] = 1e-9f;
    }
}

void BM_FrameTenSystems(benchmark::State& state)
{
    StartCore(0);
    {
        Scene scene;
        std::vector<ParticleSystemJobData> jobs(kFrameSystems);
        for (uint32_t k = 0; k < kFrameSystems; ++k)
        {
            scene.Add(kFrameParticles, k * kFrameParticles);
            BenchSystem& system = *scene.systems.back();
            system.state.playState = kParticleSystemPlaying;
            // The limit is set to twice the live count, 20,000, so it lies well above the
            // particles placed here by hand.
            system.GetModules().initial.maxNumParticles = int32_t(kFrameParticles) * 2;
            system.GetModules().emission.rateOverTime.SetScalar(0.0f);
            // Refills the arrays Add has already filled. The same first index gives the same
            // positions, now with velocities and lifetimes added.
            FillMoving(system.GetParticles(), k * kFrameParticles);
            // A raw pointer: the scene owns the system and is declared before the jobs, so it
            // outlives them.
            jobs[k].system = &system;
            jobs[k].maximumParticleDeltaTime = 1.0f;
        }
        for (auto _ : state)
        {
            // All systems are stepped before anything is drawn, so the billboards are built from
            // this frame's positions. UpdateJob is called directly, so the updates run one after
            // another on this thread.
            for (ParticleSystemJobData& job : jobs)
                ParticleSystem::UpdateJob(job, kFrameStep, 0, 0);
            scene.Run();
        }
        state.SetItemsProcessed(state.iterations() * kFrameSystems * kFrameParticles);
    }
    StartCore(0);
}

// The floor: per system the step (position += velocity * dt, the age) and
// the plain quads, over the same arrays.
void BM_FrameTenSystemsPlain(benchmark::State& state)
{
    StartCore(0);
    std::vector<ParticleArrays*> systems;
    for (uint32_t k = 0; k < kFrameSystems; ++k)
    {
        systems.push_back(ParticleArrays::Create());
        FillMoving(*systems.back(), k * kFrameParticles);
    }
    // Room for one system only, 10,000 * 4 * 36 bytes; each system in turn overwrites it.
    std::vector<uint8_t> out(size_t(kFrameParticles) * 4 * kStride);
    for (auto _ : state)
    {
        for (ParticleArrays* particles : systems)
        {
            float* px = particles->position.x.data();
            float* py = particles->position.y.data();
            float* pz = particles->position.z.data();
            float* age = particles->agePercent.data();
            const float* vx = particles->velocity.x.data();
            const float* vy = particles->velocity.y.data();
            const float* vz = particles->velocity.z.data();
            const float* inv = particles->invStartLifetime.data();
            for (uint32_t i = 0; i < kFrameParticles; ++i)
            {
                // The age is a percentage, hence the factor 100. There is no clamp at the end of
                // life and no search for dead particles, so this stays the bare minimum of a step.
                age[i] += inv[i] * kFrameStep * 100.0f;
                px[i] += vx[i] * kFrameStep;
                py[i] += vy[i] * kFrameStep;
                pz[i] += vz[i] * kFrameStep;
            }
            PlainBillboards(*particles, kFrameParticles, out.data());
            // Placed inside the loop over systems because they share one buffer: otherwise the
            // compiler could treat a system's vertices as dead once the next system overwrites
            // them.
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrameSystems * kFrameParticles);
    for (ParticleArrays* particles : systems)
        particles->Release();
}

// The kernels' polynomial sine and cosine rule alone: both of each of the
// frame's 100,000 z rotations, in blocks as the kernels take them, beside
// the library's sine and cosine of the same angles.
std::vector<float> FrameAngles()
{
    // Follows the same formula as the z rotation in Fill, so the sines are timed on the angles the
    // frame really uses.
    std::vector<float> angles(size_t(kFrameSystems) * kFrameParticles);
    for (size_t i = 0; i < angles.size(); ++i)
        angles[i] = float(i % 628) * 0.01f;
    return angles;
}

// The function is a template parameter rather than a function pointer, so each lambda can be
// inlined and the two cases differ only in the sine and cosine they call.
template<typename SineCosine>
void SineCosineBench(benchmark::State& state, SineCosine sineCosine)
{
    const std::vector<float> angles = FrameAngles();
    std::vector<float> sines(angles.size()), cosines(angles.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < angles.size(); ++i)
            sineCosine(angles[i], sines[i], cosines[i]);
        benchmark::DoNotOptimize(sines.data());
        benchmark::DoNotOptimize(cosines.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(angles.size()));
}

void BM_SineCosineRule(benchmark::State& state)
{
    SineCosineBench(state,
                    [](float a, float& s, float& c)
                    {
                        s = FastSin(a);
                        c = FastCos(a);
                    });
}

void BM_SineCosinePlain(benchmark::State& state)
{
    SineCosineBench(state,
                    [](float a, float& s, float& c)
                    {
                        s = std::sin(a);
                        c = std::cos(a);
                    });
}

// A 24-vertex mesh (a box of 6 quads) with normals and one UV set.
Mesh* MakeBox()
{
    // The caller owns the mesh and must delete it with the same memory label.
    Mesh* mesh = ORVEX_NEW(Mesh, kMemParticles, kMemParticles, kObjectCreateRegisterLocked);
    Vector3f positions[kMeshVertices], normals[kMeshVertices];
    float uvs[kMeshVertices * 2];
    std::vector<int32_t> indices;
    for (uint32_t face = 0; face < 6; ++face)
    {
        // Faces come in pairs along an axis: 0 and 1 are +x and -x, 2 and 3 are +y and -y, 4 and 5
        // are +z and -z. Each face has its own four vertices because its normal differs from its
        // neighbours', which makes 24 rather than 8.
        const int axis = int(face / 2);
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        for (uint32_t k = 0; k < 4; ++k)
        {
            float v[3] = {0, 0, 0};
            v[axis] = 0.5f * sign;
            // The four corners go round the face: (-,-), (+,-), (+,+), (-,+) in the two axes after
            // the face's own. For face 3 and k = 2 the axis is y and the sign is negative, so the
            // vertex is (0.5, -0.5, 0.5) with normal (0, -1, 0).
            v[(axis + 1) % 3] = (k == 1 || k == 2) ? 0.5f : -0.5f;
            v[(axis + 2) % 3] = k >= 2 ? 0.5f : -0.5f;
            positions[face * 4 + k] = Vector3f(v[0], v[1], v[2]);
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            normals[face * 4 + k] = Vector3f(n[0], n[1], n[2]);
            uvs[(face * 4 + k) * 2] = float(k & 1);
            uvs[(face * 4 + k) * 2 + 1] = float(k >> 1);
        }
        // Two triangles that share the diagonal from corner 0 to corner 2. Face 2 starts at vertex
        // 8 and adds 8, 9, 10, 8, 10, 11; six faces give 36 indices.
        for (int32_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(int32_t(face * 4) + i);
    }
    mesh->SetVertices(positions, kMeshVertices);
    mesh->SetNormals(normals, kMeshVertices);
    mesh->SetUV(0, uvs, 2, kMeshVertices);
    mesh->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
    return mesh;
}

void BM_MeshJobs(benchmark::State& state)
{
    StartCore(0);
    // Made before the scene and deleted after it, since the renderer keeps a plain pointer to it
    // and the jobs read it until the scene has finished them.
    Mesh* mesh = MakeBox();
    {
        Scene scene;
        BenchRenderer& renderer = scene.Add(kMeshParticles, 0);
        renderer.GetData().m_RenderMode = kParticleRenderModeMesh;
        renderer.GetData().meshes[0] = mesh;
        for (auto _ : state)
            scene.Run();
        state.SetItemsProcessed(state.iterations() * kMeshParticles);
    }
    ORVEX_DELETE(mesh, kMemParticles);
}

// The floor: the same mesh copy a particle, transformed by plain code.
void BM_MeshFloor(benchmark::State& state)
{
    StartCore(0);
    Mesh* mesh = MakeBox();
    ParticleArrays* particles = ParticleArrays::Create();
    Fill(*particles, kMeshParticles, 0);
    const VertexData& data = mesh->GetVertexData();
    const StridedRange positions = data.GetTypedChannelRange(kVertexChannelPosition);
    const StridedRange normals = data.GetTypedChannelRange(kVertexChannelNormal);
    const StridedPointer uvs = data.GetChannelDataPointer(kVertexChannelTexCoord0);
    const uint16_t* triangles = mesh->GetSubMeshIndexData(0);
    std::vector<uint8_t> out(size_t(kMeshParticles) * kMeshVertices * kStride);
    // 36 indices a particle: 6 faces of 2 triangles with 3 corners each.
    std::vector<uint16_t> indices(size_t(kMeshParticles) * 36);
    for (auto _ : state)
    {
        uint8_t* at = out.data();
        uint16_t* index = indices.data();
        uint32_t base = 0;
        for (uint32_t i = 0; i < kMeshParticles; ++i)
        {
            // A quaternion holds the sine and cosine of half the angle, so this gives a turn by
            // the full rotation.z, here about the y axis.
            const float half = particles->rotation.z[i] * 0.5f;
            Matrix4x4f matrix;
            matrix.SetTR(Vector3f(particles->position.x[i], particles->position.y[i], particles->position.z[i]),
                         Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
            // Taken before the scale is applied, so it is a pure rotation and the normals keep
            // their length. Taken afterwards, it would shrink them by the particle size, 0.5 to
            // 0.9.
            const Matrix3x3f turn(matrix);
            const float size = particles->startSize.x[i];
            matrix.Scale(Vector3f(size, size, size));
            // Indices are 16-bit, so the base starts again at 0 when the next copy would not fit.
            // 2,730 copies use 65,520 vertices; one more would need 65,544, so particle 2,730
            // begins a new range.
            if (base + kMeshVertices > 65535)
                base = 0;
            for (uint32_t v = 0; v < kMeshVertices; ++v)
            {
                Vector3f p, n;
                // Goes by the channel's stride, as the mesh's own layout need not be tightly
                // packed. Copying the 12 bytes avoids any assumption about alignment.
                std::memcpy(&p, positions.begin.address + v * positions.begin.stride, 12);
                std::memcpy(&n, normals.begin.address + v * normals.begin.stride, 12);
                const Vector3f moved = matrix.MultiplyPoint3(p), turned = turn.MultiplyVector3(n);
                const float values[6] = {moved.x, moved.y, moved.z, turned.x, turned.y, turned.z};
                std::memcpy(at, values, sizeof(values));
                std::memcpy(at + 24, &particles->startColor[i], 4);
                std::memcpy(at + 28, uvs.address + v * uvs.stride, 8);
                at += kStride;
            }
            for (uint32_t k = 0; k < 36; ++k)
                *index++ = uint16_t(triangles[k] + base);
            base += kMeshVertices;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kMeshParticles);
    particles->Release();
    ORVEX_DELETE(mesh, kMemParticles);
}

// The kernels of the bench's list, by the settings that choose them.
enum KernelCase
{
    // The values are also the benchmark arguments: the floor is registered for the range 0 to 2
    // and casts the argument back, so a new kernel has to extend that range and the job cases'
    // list.
    kStretchedKernel,
    kRotation3DKernel,
    kSheetBlendKernel,
};

// Has to follow Scene::Add, since it reads the particle count and writes into filled arrays.
void Configure(BenchSystem& system, BenchRenderer& renderer, KernelCase kernel)
{
    ParticleArrays& particles = system.GetParticles();
    const uint32_t count = particles.GetCount();
    switch (kernel)
    {
    case kStretchedKernel:
        renderer.GetData().m_RenderMode = kParticleRenderModeStretch;
        renderer.GetData().m_VelocityScale = 0.1f;
        for (uint32_t i = 0; i < count; ++i)
            particles.velocity.x[i] = float(i % 11) - 5.0f, particles.velocity.y[i] = 1.0f;
        break;
    case kRotation3DKernel:
        // Called before the x and y rotations are written, as these belong to the optional 3D
        // rotation.
        particles.Enable3DRotation();
        for (uint32_t i = 0; i < count; ++i)
            particles.rotation.x[i] = float(i % 97) * 0.05f, particles.rotation.y[i] = float(i % 53) * 0.1f;
        break;
    case kSheetBlendKernel:
    {
        UVModule& uv = system.GetModules().uv;
        uv.enabled = true;
        // Sixteen cells, the same 4 by 4 sheet the floor works out by hand.
        uv.tilesX = uv.tilesY = 4;
        uv.uvChannelMask = 3;
        const int32_t streams[] = {0, 1, 3, 4, 5, 8};
        // The count must match the list above. The floor writes six fields a vertex for this case
        // too.
        renderer.SetActiveVertexStreams(streams, 6);
        break;
    }
    }
}

void BM_KernelJobs(benchmark::State& state)
{
    const KernelCase kernel = KernelCase(state.range(0));
    // The second argument is a switch, not a thread count: 1 means eight renderers with three job
    // threads beside the main one.
    const bool four = state.range(1) != 0;
    StartCore(four ? 3 : 0);
    {
        Scene scene;
        const uint32_t renderers = four ? 8 : 1;
        const uint32_t each = kBillboards / renderers;
        for (uint32_t r = 0; r < renderers; ++r)
        {
            BenchRenderer& renderer = scene.Add(each, r * each);
            Configure(*scene.systems.back(), renderer, kernel);
        }
        for (auto _ : state)
            scene.Run();
        state.SetItemsProcessed(state.iterations() * kBillboards);
    }
    StartCore(0);
}

// Takes the write pointer by reference and moves it past what was written, so consecutive calls
// lay the fields of a vertex end to end.
void Put(uint8_t*& at, const float* values, size_t count)
{
    std::memcpy(at, values, count * sizeof(float));
    at += count * sizeof(float);
}

// The floors of the three kernels: the same vertices by plain scalar code.
void BM_KernelFloor(benchmark::State& state)
{
    const KernelCase kernel = KernelCase(state.range(0));
    StartCore(0);
    ParticleArrays* particles = ParticleArrays::Create();
    Fill(*particles, kBillboards, 0);
    for (uint32_t i = 0; i < kBillboards; ++i)
        particles->velocity.x[i] = float(i % 11) - 5.0f, particles->velocity.y[i] = 1.0f;
    // The sheet vertex adds the next frame's UV (8 bytes) and the blend (4) to the usual 36.
    const uint32_t stride = kernel == kSheetBlendKernel ? 48 : kStride;
    std::vector<uint8_t> out(size_t(kBillboards) * 4 * stride);
    // Starts at the top left and goes clockwise, unlike PlainBillboards, which starts at the
    // bottom left. The stretched case sets its offsets by hand in the same slots, and the UVs
    // below depend on this order.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const Vector3f normal(0.0f, 0.0f, -1.0f);
    for (auto _ : state)
    {
        uint8_t* at = out.data();
        for (uint32_t i = 0; i < kBillboards; ++i)
        {
            const float half = particles->startSize.x[i] * 0.5f;
            const Vector3f p(particles->position.x[i], particles->position.y[i], particles->position.z[i]);
            Vector3f offsets[4];
            float uv[4][2], next[4][2];
            float blend = 0.0f;
            if (kernel == kStretchedKernel)
            {
                const Vector3f v(particles->velocity.x[i], particles->velocity.y[i], 0.0f);
                const float length = Magnitude(v);
                // Dividing by the length leaves only the direction, so the quad is twice the size
                // long whatever the speed. For particle 5 the velocity is (0, 1, 0) and the size
                // 0.5: along is (0, 1, 0), side is (-0.25, 0, 0), and the quad trails from the
                // particle to one unit behind it. At zero velocity both vectors stay zero, which
                // avoids the division.
                const Vector3f along = length > 0.0f ? v * (2.0f * particles->startSize.x[i] / length) : v;
                const Vector3f side = length > 0.0f ? Vector3f(-v.y, v.x, 0.0f) * (half / length) : v;
                offsets[0] = side, offsets[1] = side - along, offsets[2] = -side - along, offsets[3] = -side;
            }
            else
            {
                // Repeats the formulas of Configure instead of reading the arrays, since this
                // floor never enables 3D rotation on them. The two places must be changed
                // together.
                const float rx = kernel == kRotation3DKernel ? float(i % 97) * 0.05f : 0.0f;
                const float ry = kernel == kRotation3DKernel ? float(i % 53) * 0.1f : 0.0f;
                const float rz = particles->rotation.z[i];
                Matrix3x3f turn;
                turn.SetAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), -rz);
                if (kernel == kRotation3DKernel)
                {
                    Matrix3x3f x, y;
                    x.SetAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), -rx);
                    y.SetAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), -ry);
                    // Matrix products do not commute, so the order y, x, then z is part of the
                    // result and cannot be rearranged.
                    y *= x;
                    y *= turn;
                    turn = y;
                }
                for (int k = 0; k < 4; ++k)
                    offsets[k] = turn.MultiplyVector3(Vector3f(corners[k][0] * half, corners[k][1] * half, 0.0f));
            }
            // Both UV sets start as the plain corner, 0 or 1 on each axis. The sheet case then
            // shrinks them in place into their cells.
            for (int k = 0; k < 4; ++k)
                uv[k][0] = next[k][0] = (corners[k][0] + 1) * 0.5f, uv[k][1] = next[k][1] = (corners[k][1] + 1) * 0.5f;
            if (kernel == kSheetBlendKernel)
            {
                // Dividing and multiplying by 16 is exact in floats, so particle 5 gets frame 5,
                // cell 5 and blend 0.
                const float frame = float(i % 16) / 16.0f * 16.0f;
                const float cell = std::floor(frame);
                blend = frame - cell;
                for (int set = 0; set < 2; ++set)
                {
                    const float k = cell + float(set);
                    // Rows count down from the top of the sheet, where v is highest. Cell 5 is row
                    // 1, column 1, so u runs from 0.25 to 0.5 and v from 0.5 to 0.75; the next
                    // frame, cell 6, moves to column 2 with u from 0.5 to 0.75.
                    const float row = std::floor(k / 4.0f), column = k - row * 4.0f;
                    float(*records)[2] = set == 0 ? uv : next;
                    for (int c = 0; c < 4; ++c)
                        records[c][0] = (column + records[c][0]) * 0.25f,
                        records[c][1] = 0.75f - row * 0.25f + records[c][1] * 0.25f;
                }
            }
            for (int k = 0; k < 4; ++k)
            {
                const Vector3f position = p + offsets[k];
                // Bends the normal outwards at each corner and leaves it unnormalised: an
                // unrotated top left corner gets about (-0.49, 0.49, -1).
                const Vector3f n = Normalize(offsets[k]) * 0.7f + normal;
                const float head[6] = {position.x, position.y, position.z, n.x, n.y, n.z};
                Put(at, head, 6);
                std::memcpy(at, &particles->startColor[i], 4);
                at += 4;
                Put(at, uv[k], 2);
                if (kernel == kSheetBlendKernel)
                {
                    Put(at, next[k], 2);
                    Put(at, &blend, 1);
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBillboards);
    particles->Release();
}

// The sixteen mesh writer instances: bits 0-3 of the case are the sheet,
// normal, colour and tangent switches.
void BM_MeshWriters(benchmark::State& state)
{
    // Bit 0 is set through the sheet module and the other three through the stream list, so case 6
    // gives streams 0, 1, 3, 4 without a sheet, and case 13 gives 0, 3, 4, 2 with one.
    const int64_t bits = state.range(0);
    const bool four = state.range(1) != 0;
    StartCore(four ? 3 : 0);
    Mesh* mesh = MakeBox();
    {
        Scene scene;
        const uint32_t renderers = four ? 8 : 1;
        for (uint32_t r = 0; r < renderers; ++r)
        {
            BenchRenderer& renderer = scene.Add(kMeshParticles / renderers, r * (kMeshParticles / renderers));
            renderer.GetData().m_RenderMode = kParticleRenderModeMesh;
            // All renderers share the one mesh, which is deleted only after the scene has finished
            // its jobs.
            renderer.GetData().meshes[0] = mesh;
            std::vector<int32_t> streams = {0};
            if ((bits & 2) != 0)
                streams.push_back(1);
            if ((bits & 4) != 0)
                streams.push_back(3);
            streams.push_back(4);
            if ((bits & 8) != 0)
                streams.push_back(2);
            renderer.SetActiveVertexStreams(streams.data(), int32_t(streams.size()));
            if ((bits & 1) != 0)
            {
                // systems.back() is the system of the renderer just added, so this has to stay in
                // the same pass as the Add.
                UVModule& uv = scene.systems.back()->GetModules().uv;
                uv.enabled = true;
                uv.tilesX = uv.tilesY = 4;
                uv.uvChannelMask = 1;
            }
        }
        for (auto _ : state)
            scene.Run();
        state.SetItemsProcessed(state.iterations() * kMeshParticles);
    }
    ORVEX_DELETE(mesh, kMemParticles);
    StartCore(0);
}

// Registers 32 cases: all sixteen switch combinations on one worker, then the same on four. The
// second argument is the 0 or 1 switch that BM_MeshWriters reads, not a number of threads.
void MeshWriterCases(benchmark::internal::Benchmark* bench)
{
    for (int64_t workers : {0, 1})
        for (int64_t bits = 0; bits < 16; ++bits)
            bench->Args({bits, workers});
}
} // namespace

BENCHMARK(BM_BillboardJobsOneRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillboardJobsEightRenderersOneWorker)->Unit(benchmark::kMillisecond);
// Wall-clock time is used where job threads take part, because the default CPU time covers the
// main thread only and would leave out their share.
BENCHMARK(BM_BillboardJobsEightRenderersFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BillboardFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTenSystems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTenSystemsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SineCosineRule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SineCosinePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelJobs)
    ->ArgsProduct({{kStretchedKernel, kRotation3DKernel, kSheetBlendKernel}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_KernelFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshJobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWriters)->Apply(MeshWriterCases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshFloor)->Unit(benchmark::kMillisecond);
// Defines main for the benchmark program, so it may appear only once among the sources linked
// together.
BENCHMARK_MAIN();
