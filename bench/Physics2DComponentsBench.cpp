// The 2D components' fixed step: 1,000 dynamic Rigidbody2D with a circle
// collider each, in a 25 x 40 grid resting on a ground box, stepped through
// Physics2DManager::FixedUpdate (snapshot, world step, depth-ordered
// write-back into the transforms, contact processing and messages), beside
// the same scene stepped on the solver world alone (the floor: its bodies and
// fixtures made directly, no component). Microseconds per step; the figure
// "overhead" is the component step over the solver step. The difference is
// the write-back (one SetPositionAndRotation a moving body, with its
// transform-change messages switched off for the colliders) and the pair
// records the listener keeps for every touching pair, walked once a step.
//
// Also the colliders' decomposition of a 64-point concave outline (a star)
// into convex pieces beside the tessellation of the same outline alone (the
// floor): the difference is the even-odd pass through the integer clipper
// and the convex merge of the triangles.
// Also the 2D queries: 10,000 rays (Physics2D::Raycast, capacity 1) and
// 10,000 circle overlaps (Physics2D::OverlapCircle) among 1,000 static box
// colliders, beside the solver world's own ray cast and box query with one
// shape overlap test per candidate on the same fixtures (the floor): the
// difference is the filter copy and its tests, the hit records, the
// one-hit-per-collider lookup and the sorts. The lookup and the fraction
// sort are also timed alone over 1,000 lists of 8 hits from 4 colliders.
// Also the effectors: 500 dynamic circle bodies inside one trigger box with
// an area effector (a constant push and drag) and one with a buoyancy
// effector (the circles half under its surface), stepped through the
// manager, beside the solver world stepping the same bodies with the same
// forces applied by hand every step (the floor: the force, drag and
// submerged-circle sums without records). The difference is the effector
// contact records kept by the listener, the grouping sort of the area
// effector, the record checks and the per-record dispatch by shape. The
// submerged-circle sums (an arc sine, a square root and a power per circle)
// are timed alone over the same 500 circles.
// Release build.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DGeometry.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "tests/Support/Tess2Hooks.h"

using namespace orvex;

namespace
{
constexpr int kColumns = 25;
constexpr int kRows = 40;
constexpr float kStep = 0.02f;
constexpr int kSettle = 100;

Vector3f GridPoint(int i)
{
    return Vector3f(float(i % kColumns) * 1.1f - 13.0f, 0.6f + float(i / kColumns) * 1.05f, 0.0f);
}

// The object world, the 2D manager, a time manager and the 2D settings,
// made once; the game objects of a scene made before are destroyed, so each
// component case steps only its own.
void StartComponentScene()
{
    static bool s_Started = false;
    if (!s_Started)
    {
        s_Started = true;
        InitializeCore();
        InitializeObjectModel();
        CreatePhysics2DManager();
        TimeManager* time = static_cast<TimeManager*>(
            Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kTimeManagerSlot, time);
        time->SetFixedDeltaTime(kStep);
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysics2DSettingsSlot, settings);
        settings->Reset();
        settings->AwakeAfterLoad(0);
        return;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(GameObject::GetTypeStatic(), objects);
    for (Object* object : objects)
        DestroyObjectHighLevel(object, true);
}

struct ComponentScene
{
    ComponentScene()
    {
        StartComponentScene();
        const char* ground[] = {"Transform", "BoxCollider2D", nullptr};
        GameObject* floor = CreateGameObject(CoreString("Ground"), ground);
        static_cast<Transform*>(floor->QueryTransform())->SetPosition(Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider2D*>(floor->QueryComponentByType(BoxCollider2D::GetTypeStatic()))
            ->SetSize(Vector2f(60, 1));
        const char* body[] = {"Transform", "Rigidbody2D", "CircleCollider2D", nullptr};
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            GameObject* ball = CreateGameObject(CoreString("Ball"), body);
            static_cast<Transform*>(ball->QueryTransform())->SetPosition(GridPoint(i));
        }
        for (int i = 0; i < kSettle; ++i)
            GetPhysics2DManagerPtr()->FixedUpdate();
    }
};

struct SolverScene
{
    SolverScene() : world(b2Vec2(0.0f, -9.81f))
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        b2PolygonShape box;
        box.SetAsBox(30.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
        b2FixtureDef groundFixture;
        groundFixture.shape = &box;
        ground->CreateFixture(&groundFixture);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.angularDamping = 0.05f;
            const Vector3f p = GridPoint(i);
            def.position = b2Vec2(p.x, p.y);
            b2Body* body = world.CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            body->CreateFixture(&fixture);
        }
        for (int i = 0; i < kSettle; ++i)
            world.Step(kStep, 8, 3);
    }
    b2World world;
};

void BM_ComponentFixedStep(benchmark::State& state)
{
    static ComponentScene* s_Scene = new ComponentScene();
    (void)s_Scene;
    for (auto _ : state)
        GetPhysics2DManagerPtr()->FixedUpdate();
}
BENCHMARK(BM_ComponentFixedStep)->Unit(benchmark::kMicrosecond);

void BM_SolverStepAlone(benchmark::State& state)
{
    InitializeCore();
    static SolverScene* s_Scene = new SolverScene();
    for (auto _ : state)
        s_Scene->world.Step(kStep, 8, 3);
}
BENCHMARK(BM_SolverStepAlone)->Unit(benchmark::kMicrosecond);

// A 64-point star: radii 3 and 1 alternating.
Polygon2D::TPaths Star()
{
    Polygon2D::TPaths paths;
    paths.resize_initialized(1);
    for (int i = 0; i < 64; ++i)
    {
        const float r = i % 2 == 0 ? 3.0f : 1.0f;
        const float a = float(i) * 6.2831855f / 64.0f;
        paths[0].push_back(Vector2f(r * std::cos(a), r * std::sin(a)));
    }
    return paths;
}

void BM_DecomposeStar(benchmark::State& state)
{
    InitializeCore();
    SetTessellatorHooks(&kTess2Hooks);
    const Polygon2D::TPaths paths = Star();
    size_t pieces = 0;
    for (auto _ : state)
    {
        dynamic_array<b2Shape*> shapes(kMemTempAlloc);
        int32_t errorState = 0;
        DecomposePolygonToShapes(shapes, paths, Matrix4x4f(), Vector2f(0, 0), 0.0025f, errorState);
        pieces = shapes.size();
        for (b2Shape* shape : shapes)
            FreeTemporaryShape2D(shape);
    }
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_DecomposeStar)->Unit(benchmark::kMicrosecond);

void BM_TessellateStarAlone(benchmark::State& state)
{
    InitializeCore();
    const Polygon2D::TPaths paths = Star();
    std::vector<float> xy;
    for (const Vector2f& p : paths[0])
    {
        xy.push_back(p.x);
        xy.push_back(p.y);
    }
    int32_t triangles = 0;
    for (auto _ : state)
    {
        Tess2Tessellator* tess = Tess2Create();
        Tess2AddContour(tess, xy.data(), int32_t(paths[0].size()));
        Tess2Tessellate(tess);
        Tess2GetElements(tess, triangles);
        Tess2Delete(tess);
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_TessellateStarAlone)->Unit(benchmark::kMicrosecond);
// 1,000 static unit boxes on a 40 x 25 grid far from the resting balls, and
// seeded rays and circles among them.
constexpr int kQueryBoxes = 1000;
constexpr int kQueries = 10000;
constexpr float kQueryOffset = 1000.0f;

struct QueryScene
{
    QueryScene()
    {
        static ComponentScene* s_Components = new ComponentScene();
        (void)s_Components;
        const char* box[] = {"Transform", "BoxCollider2D", nullptr};
        for (int i = 0; i < kQueryBoxes; ++i)
        {
            GameObject* gameObject = CreateGameObject(CoreString("Box"), box);
            static_cast<Transform*>(gameObject->QueryTransform())
                ->SetPosition(Vector3f(kQueryOffset + float(i % 40) * 2.5f, float(i / 40) * 2.5f, 0.0f));
        }
        std::mt19937 random(164);
        std::uniform_real_distribution<float> position(-5.0f, 105.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831855f);
        for (int i = 0; i < kQueries; ++i)
        {
            origins.push_back(Vector2f(kQueryOffset + position(random), position(random) * 0.625f));
            const float a = angle(random);
            directions.push_back(Vector2f(std::cos(a), std::sin(a)));
        }
    }
    std::vector<Vector2f> origins;
    std::vector<Vector2f> directions;
};

QueryScene& Queries()
{
    static QueryScene* s_Scene = new QueryScene();
    return *s_Scene;
}

constexpr float kRayLength = 20.0f;
constexpr float kOverlapRadius = 1.5f;

void BM_QueryRaycast(benchmark::State& state)
{
    QueryScene& scene = Queries();
    const QueryFilter2D filter;
    int64_t hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            RaycastHit2D hit;
            hits +=
                Physics2D::Raycast(scene.origins[i], scene.directions[i], kRayLength, filter, nullptr, false, &hit, 1);
        }
    }
    state.counters["hits"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_QueryRaycast)->Unit(benchmark::kMillisecond);

// The solver's cast keeping the nearest hit: the clip is what a plain
// nearest-hit caller does.
class NearestRay : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        found = true;
        return fraction;
    }
    bool found = false;
};

void BM_QueryRaycastSolverAlone(benchmark::State& state)
{
    QueryScene& scene = Queries();
    const b2World& world = *GetPhysics2DWorld();
    int64_t hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            NearestRay ray;
            const Vector2f& o = scene.origins[i];
            const Vector2f end = o + scene.directions[i] * kRayLength;
            world.RayCast(&ray, b2Vec2(o.x, o.y), b2Vec2(end.x, end.y));
            hits += ray.found ? 1 : 0;
        }
    }
    state.counters["hits"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_QueryRaycastSolverAlone)->Unit(benchmark::kMillisecond);

void BM_QueryOverlapCircle(benchmark::State& state)
{
    QueryScene& scene = Queries();
    const QueryFilter2D filter;
    int64_t found = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
            found += Physics2D::OverlapCircle(scene.origins[i], kOverlapRadius, filter, nullptr) != nullptr ? 1 : 0;
    }
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
}
BENCHMARK(BM_QueryOverlapCircle)->Unit(benchmark::kMillisecond);

class OverlapEach : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        for (int32_t child = 0; child < fixture->shape->GetChildCount(); ++child)
        {
            if (b2TestOverlap(&circle, 0, fixture->shape, child, identity, fixture->body->xf))
            {
                ++count;
                break;
            }
        }
        return true;
    }
    b2CircleShape circle;
    b2Transform identity;
    int32_t count = 0;
};

void BM_QueryOverlapCircleSolverAlone(benchmark::State& state)
{
    QueryScene& scene = Queries();
    const b2World& world = *GetPhysics2DWorld();
    int64_t found = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            OverlapEach overlap;
            overlap.identity.SetIdentity();
            const Vector2f& c = scene.origins[i];
            overlap.circle.m_p = b2Vec2(c.x, c.y);
            overlap.circle.m_radius = kOverlapRadius;
            b2AABB box;
            overlap.circle.ComputeAABB(&box, overlap.identity, 0, true);
            world.QueryAABB(&overlap, box);
            found += overlap.count > 0 ? 1 : 0;
        }
    }
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
}
BENCHMARK(BM_QueryOverlapCircleSolverAlone)->Unit(benchmark::kMillisecond);

// The one-hit-per-collider rule and the fraction sort alone: 1,000 lists
// of 8 hits, two per collider.
void BM_QueryHitRecordsAlone(benchmark::State& state)
{
    Collider2D* colliders[4];
    for (int i = 0; i < 4; ++i)
        colliders[i] = reinterpret_cast<Collider2D*>(uintptr_t(0x1000 * (i + 1)));
    std::mt19937 random(164);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    std::vector<float> fractions(8000);
    for (float& f : fractions)
        f = fraction(random);
    RaycastHits2D hits(kMemTempAlloc);
    for (auto _ : state)
    {
        for (int list = 0; list < 1000; ++list)
        {
            hits.clear();
            for (int i = 0; i < 8; ++i)
            {
                RaycastHit2D hit;
                hit.fraction = fractions[size_t(list * 8 + i)];
                hit.collider = colliders[i % 4];
                if (RaycastHit2D* stored = HitArray2D::Find(hits, hit.collider))
                {
                    if (stored->fraction > hit.fraction)
                        *stored = hit;
                }
                else
                    HitArray2D::Append(hits, hit);
            }
            SortHitsByFraction(hits.begin(), hits.end());
            benchmark::DoNotOptimize(hits.begin());
        }
    }
}
BENCHMARK(BM_QueryHitRecordsAlone)->Unit(benchmark::kMicrosecond);
} // namespace

// --- The effectors ---

namespace
{
constexpr int kFloaters = 500;
constexpr float kFloaterRadius = 0.25f;
constexpr float kPush = 2.0f;
constexpr float kPushDrag = 0.5f;
constexpr float kFluidDensity = 2.0f;
constexpr float kFluidDrag = 1.0f;
// Wide enough that the pushed bodies stay inside for thousands of steps.
constexpr float kFieldWidth = 4000.0f;

Vector3f FloaterPoint(int i)
{
    return Vector3f(float(i % 50) * 0.6f - 15.0f, float(i / 50) * 0.6f - 6.0f, 0.0f);
}

struct EffectorScene
{
    EffectorScene()
    {
        StartComponentScene();
        const char* fieldNames[] = {"Transform", "BoxCollider2D", "AreaEffector2D", nullptr};
        GameObject* wind = CreateGameObject(CoreString("Wind"), fieldNames);
        Place(*wind, Vector3f(0, -3, 0), Vector2f(kFieldWidth, 12));
        AreaEffector2D& area =
            *static_cast<AreaEffector2D*>(wind->QueryComponentByType(AreaEffector2D::GetTypeStatic()));
        area.SetUseGlobalAngle(true);
        area.SetForceMagnitude(kPush);
        area.SetDrag(kPushDrag);
        const char* poolNames[] = {"Transform", "BoxCollider2D", "BuoyancyEffector2D", nullptr};
        GameObject* pool = CreateGameObject(CoreString("Pool"), poolNames);
        Place(*pool, Vector3f(0, -3, 0), Vector2f(kFieldWidth, 12));
        BuoyancyEffector2D& water =
            *static_cast<BuoyancyEffector2D*>(pool->QueryComponentByType(BuoyancyEffector2D::GetTypeStatic()));
        water.SetSurfaceLevel(6.0f);
        water.SetDensity(kFluidDensity);
        water.SetLinearDrag(kFluidDrag);
        water.SetAngularDrag(kFluidDrag);
        const char* body[] = {"Transform", "Rigidbody2D", "CircleCollider2D", nullptr};
        for (int i = 0; i < kFloaters; ++i)
        {
            GameObject* ball = CreateGameObject(CoreString("Floater"), body);
            static_cast<Transform*>(ball->QueryTransform())->SetPosition(FloaterPoint(i));
            static_cast<CircleCollider2D*>(ball->QueryComponentByType(CircleCollider2D::GetTypeStatic()))
                ->SetRadius(kFloaterRadius);
            // The mass from the collider's density 1, as the solver scene's.
            static_cast<Rigidbody2D*>(ball->QueryComponentByType(Rigidbody2D::GetTypeStatic()))->SetUseAutoMass(true);
        }
        for (int i = 0; i < 2; ++i)
            GetPhysics2DManagerPtr()->FixedUpdate();
    }

    static void Place(GameObject& field, const Vector3f& position, const Vector2f& size)
    {
        static_cast<Transform*>(field.QueryTransform())->SetPosition(position);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(field.QueryComponentByType(BoxCollider2D::GetTypeStatic()));
        box->SetSize(size);
        box->SetIsTrigger(true);
        box->SetUsedByEffector(true);
    }
};

// The submerged area of a circle of `radius` whose centre is `depth` below
// the surface, and the centroid's offset below the centre.
float SubmergedCircle(float depth, float radius, float& offset)
{
    offset = 0.0f;
    if (depth < -radius)
        return 0.0f;
    if (depth > radius)
    {
        offset = 0.0f;
        return 3.1415927f * radius * radius;
    }
    const float r2 = radius * radius;
    const float area = r2 * (std::asin(depth / radius) + 1.5707964f) + depth * std::sqrt(r2 - depth * depth);
    offset = -0.6666667f * std::pow(r2 - depth * depth, 1.5f) / area;
    return area;
}

struct ForcedSolverScene
{
    ForcedSolverScene() : world(b2Vec2(0.0f, -9.81f))
    {
        b2CircleShape circle;
        circle.m_radius = kFloaterRadius;
        for (int i = 0; i < kFloaters; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.angularDamping = 0.05f;
            const Vector3f p = FloaterPoint(i);
            def.position = b2Vec2(p.x, p.y);
            b2Body* body = world.CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.density = 1.0f;
            body->CreateFixture(&fixture);
            bodies.push_back(body);
        }
    }

    // The area push with its drag, then buoyancy and the fluid's drag, as the
    // two effectors apply them, to every body.
    void ApplyForces()
    {
        const float surface = 3.0f;
        for (b2Body* body : bodies)
        {
            body->force += b2Vec2(kPush, 0.0f);
            body->linearVelocity = (1.0f / (kPushDrag * kStep + 1.0f)) * body->linearVelocity;
            const b2Vec2 c = body->GetWorldCenter();
            float offset = 0.0f;
            const float area = SubmergedCircle(surface - c.y, kFloaterRadius, offset);
            if (area < 1.1920929e-7f)
                continue;
            b2Vec2 force = (-kFluidDensity * area) * b2Vec2(0.0f, -9.81f);
            const float k = std::fmin(kFluidDrag * area, body->mass / kStep);
            force -= k * body->linearVelocity;
            body->force += force;
            body->torque += b2Cross(b2Vec2(0.0f, offset), force);
            body->torque += -body->angularVelocity * std::fmin(kFluidDrag * area, body->I / kStep);
        }
    }
    b2World world;
    std::vector<b2Body*> bodies;
};

void BM_EffectorFixedStep(benchmark::State& state)
{
    static EffectorScene* s_Scene = new EffectorScene();
    (void)s_Scene;
    for (auto _ : state)
        GetPhysics2DManagerPtr()->FixedUpdate();
}
BENCHMARK(BM_EffectorFixedStep)->Unit(benchmark::kMicrosecond);

void BM_ForcedSolverStepAlone(benchmark::State& state)
{
    InitializeCore();
    static ForcedSolverScene* s_Scene = new ForcedSolverScene();
    for (auto _ : state)
    {
        s_Scene->world.Step(kStep, 8, 3);
        s_Scene->ApplyForces();
    }
}
BENCHMARK(BM_ForcedSolverStepAlone)->Unit(benchmark::kMicrosecond);

void BM_SubmergedCirclesAlone(benchmark::State& state)
{
    std::vector<float> depths;
    for (int i = 0; i < kFloaters; ++i)
        depths.push_back(float(i % 7) * 0.08f - 0.24f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float depth : depths)
        {
            float offset = 0.0f;
            sum += SubmergedCircle(depth, kFloaterRadius, offset) + offset;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SubmergedCirclesAlone)->Unit(benchmark::kMicrosecond);
} // namespace
