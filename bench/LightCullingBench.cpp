// The visible-light search of one camera with 1,000 bounded (spot and point)
// lights on 4 workers (target: under 0.5 ms), beside its floor, the sphere
// test alone as one plain loop on the calling thread; and the cull of one
// culling group of 10,000 spheres with three bounding distances on 4 workers
// (target: under 0.3 ms), beside the same tests as one plain loop.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/RenderLoops/CullingGroup.h"

namespace
{
// Two timed searches, each paired with a plain loop, all share one Scene that the first caller of
// GetScene builds and the rest reuse. The scene fills culling parameters by hand, creates light
// objects and a camera, and attaches a culling group to that camera, so the timed loops contain no
// setup. The two job benchmarks start a job system before their loop and shut it down after it,
// while the two floors run on the calling thread alone and read the spheres and planes straight
// from the scene.
constexpr int32_t kLights = 1000;
constexpr int32_t kSpheres = 10000;

// A camera at the origin looking down +z with a 90 degree square frustum to
// 500; lights and spheres scattered in a 400-wide cube around it.
struct Scene
{
    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        // The fixed seed makes each run draw the same sequence from a given C library. The lights
        // draw first and the spheres continue the sequence, so a change to kLights also moves
        // every sphere.
        std::srand(11);
        // Yields -200.00 to 199.99 in steps of 0.01; a draw of 12345 gives 123.45 - 200 = -76.55.
        const auto coordinate = [] { return float(std::rand() % 40000) * 0.01f - 200.0f; };
        const char* const components[] = {"Transform", "Light", nullptr};
        for (int32_t i = 0; i < kLights; ++i)
        {
            GameObject* gameObject = CreateGameObject(CoreString("Light"), components);
            static_cast<Transform*>(gameObject->QueryTransform())
                ->SetPosition(Vector3f(coordinate(), coordinate(), coordinate()));
            Light* light = static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
            light->SetType(i % 2 == 0 ? kLightSpot : kLightPoint);
            // Ranges run from 5 to 14. Type follows i % 2 and range i % 10, so spot lights get 5,
            // 7, 9, 11 and 13 and point lights 6, 8, 10, 12 and 14.
            light->SetRange(5.0f + float(i % 10));
            light->OnTransformChanged();
        }
        const float s = 0.70710678f;
        // The normals point into the frustum and have unit length, so plane distances are in world
        // units. The point (10, 0, 5) lies 0.7071 * (5 - 10) = -3.54 from the second plane, which
        // is outside. The last two planes keep z between 0.3 and 500.
        const Plane planes[6] = {{Vector3f(s, 0, s), 0.0f},  {Vector3f(-s, 0, s), 0.0f}, {Vector3f(0, s, s), 0.0f},
                                 {Vector3f(0, -s, s), 0.0f}, {Vector3f(0, 0, 1), -0.3f}, {Vector3f(0, 0, -1), 500.0f}};
        for (int32_t i = 0; i < 6; ++i)
            params.cullingPlanes[i] = planes[i];
        params.cullingPlaneCount = 6;
        params.cullingMask = 0xFFFFFFFFu;
        Matrix4x4f projection, view;
        projection.SetPerspective(90.0f, 1.0f, 0.3f, 500.0f);
        // Element 10 is the z term of the diagonal, so this mirrors z before the projection is
        // applied.
        view.m_Data[10] = -1.0f;
        MultiplyMatrices4x4(&projection, &view, &params.cullingMatrix);

        const char* const cameraComponents[] = {"Transform", "Camera", nullptr};
        camera = CreateGameObject(CoreString("Camera"), cameraComponents)->QueryComponentByType(Camera::GetTypeStatic());
        group.SetTargetCamera(static_cast<Camera*>(camera));

        spheres.resize(kSpheres);
        for (Vector4f& sphere : spheres)
            sphere = Vector4f(coordinate(), coordinate(), coordinate(), 1.0f + float(std::rand() % 5));
        // The group is handed the vector's own storage. The vector got its full size above and is
        // not resized later, so the pointer keeps its meaning.
        group.SetBoundingSpheres(nullptr, spheres.data(), kSpheres);
        // BM_CullingGroupPlainLoopFloor holds the squares of these three values and must change
        // with them.
        const float distances[] = {50.0f, 100.0f, 150.0f};
        group.SetBoundingDistances(distances, 3);
    }
    CullingSceneParams params;
    Component* camera = nullptr;
    std::vector<Vector4f> spheres;
    CullingGroup group;
};

Scene& GetScene()
{
    // Held by a pointer that is not deleted, so no scene destructor runs at process exit, after
    // the engine's own statics may have gone.
    static Scene* scene = new Scene();
    return *scene;
}

void BM_CullLights(benchmark::State& state)
{
    Scene& scene = GetScene();
    CreateJobSystem("Light Culling Jobs", "Worker Thread", int(state.range(0)));
    size_t entries = 0;
    for (auto _ : state)
    {
        // Built anew in each iteration, so making and destroying the results is part of the
        // measured time. SyncJobs comes before the entries are counted and before the results
        // leave scope.
        CullResults results;
        results.sceneParams = scene.params;
        CullLights(results, results.sceneParams);
        results.SyncJobs();
        entries = results.visibleLights.entries.size();
    }
    state.counters["entries"] = double(entries);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
    ShutdownJobSystem();
}
// Real time is used because CPU time would count the calling thread and leave out the workers.
BENCHMARK(BM_CullLights)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LightSphereTestFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<Vector4f> spheres;
    // Takes the first 1,000 spheres of the culling group, not the lights. Their radii are 1 to 5
    // against light ranges of 5 to 14, so the cost per test compares but the number kept does not.
    for (const Vector4f& sphere : scene.spheres)
        if (spheres.size() < size_t(kLights))
            spheres.push_back(sphere);
    std::vector<int32_t> visible(kLights);
    for (auto _ : state)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < kLights; ++i)
        {
            const Vector4f& s = spheres[size_t(i)];
            const float d = CalculatePointOutsideDistance(Vector3f(s.x, s.y, s.z), scene.params.cullingPlanes, 6);
            if (s.w > d)
                visible[size_t(kept++)] = i;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_LightSphereTestFloor)->Unit(benchmark::kMicrosecond);

void BM_CullingGroupSpheres(benchmark::State& state)
{
    Scene& scene = GetScene();
    CreateJobSystem("Culling Group Jobs", "Worker Thread", int(state.range(0)));
    for (auto _ : state)
        GetCullingGroupManager().CullGroups(scene.params, scene.camera->GetInstanceID(), nullptr, JobFence());
    state.counters["visible"] = double(scene.group.QueryIndices(true, 0, 2, nullptr, 0, 0));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpheres);
    ShutdownJobSystem();
}
BENCHMARK(BM_CullingGroupSpheres)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CullingGroupPlainLoopFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<uint8_t> states(kSpheres);
    const float squared[] = {2500.0f, 10000.0f, 22500.0f};
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kSpheres; ++i)
        {
            const Vector4f& s = scene.spheres[size_t(i)];
            // The squared distance from the origin, where the camera stands, less the squared
            // radius. A sphere 51 away with radius 5 gives 2601 - 25 = 2576, which is above 2500
            // only, so it falls in band 1.
            const float value = s.x * s.x + s.y * s.y + s.z * s.z - s.w * s.w;
            uint8_t band = 0;
            for (float d : squared)
                band += d < value ? 1 : 0;
            // Band 3 lies beyond the last distance, so such a sphere skips the plane tests; the
            // others stop at the first plane they are wholly behind.
            bool visible = band < 3;
            for (int32_t p = 0; p < 6 && visible; ++p)
                visible = scene.params.cullingPlanes[p].GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) >= -s.w;
            // The band fills the low bits and visibility the top bit: a visible sphere in band 1
            // is stored as 0x81.
            states[size_t(i)] = uint8_t(band | (visible ? 0x80 : 0));
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpheres);
}
BENCHMARK(BM_CullingGroupPlainLoopFloor)->Unit(benchmark::kMicrosecond);
} // namespace
