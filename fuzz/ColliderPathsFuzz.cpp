// The 2D colliders' stored points and paths read from bytes: the first byte
// picks the class (edge, polygon, box, circle, capsule), the rest is the
// collider's stored data read by the binary reader into a collider on an
// active game object, whose shapes are then generated on the 2D world with
// the real tessellator. Whatever the data: no crash, every stored point is
// finite, and every polygon the colliders make (tiled outlines of the box
// and polygon included) is convex with 3 to 8 vertices.

#include <cmath>
#include <string>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Support/Tess2Hooks.h"

using namespace fuzzobjects;

namespace
{
const char* const kClassNames[] = {"EdgeCollider2D", "PolygonCollider2D", "BoxCollider2D", "CircleCollider2D",
                                   "CapsuleCollider2D"};
constexpr int kColliderClassCount = 5;

void Setup()
{
    Initialize();
    CreatePhysics2DManager();
    SetTessellatorHooks(&kTess2Hooks);
}

float Cross(const orvex::b2Vec2& o, const orvex::b2Vec2& a, const orvex::b2Vec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

void CheckShapes(const Collider2D& collider)
{
    for (const orvex::b2Fixture* fixture : collider.GetShapes())
    {
        if (fixture->shape->GetType() != orvex::b2Shape::e_polygon)
            continue;
        const orvex::b2PolygonShape& polygon = static_cast<const orvex::b2PolygonShape&>(*fixture->shape);
        FUZZ_CHECK(polygon.m_count >= 3 && polygon.m_count <= 8);
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            const orvex::b2Vec2& a = polygon.m_vertices[i];
            FUZZ_CHECK(std::isfinite(a.x) && std::isfinite(a.y));
            const orvex::b2Vec2& b = polygon.m_vertices[(i + 1) % polygon.m_count];
            const orvex::b2Vec2& c = polygon.m_vertices[(i + 2) % polygon.m_count];
            FUZZ_CHECK(Cross(a, b, c) >= -1e-3f * (1.0f + std::fabs(a.x) + std::fabs(a.y)));
        }
    }
}

void CheckPoints(const Collider2D& collider)
{
    if (const EdgeCollider2D* edge = dynamic_cast<const EdgeCollider2D*>(&collider))
    {
        for (const Vector2f& p : edge->GetPoints())
            FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
    }
    if (const PolygonCollider2D* polygon = dynamic_cast<const PolygonCollider2D*>(&collider))
    {
        for (const Polygon2D::TPath& path : polygon->GetPolygon().GetPaths())
            for (const Vector2f& p : path)
                FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int which = input.Take<uint8_t>() % kColliderClassCount;
    const std::vector<uint8_t> stored = input.TakeRest();
    const char* names[] = {"Transform", kClassNames[which], nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Collider"), names);
    Collider2D* collider = static_cast<Collider2D*>(gameObject->QueryComponentByType(Collider2D::GetTypeStatic()));
    FUZZ_CHECK(collider != nullptr);
    collider->DestroyShapes(kCollider2DRebuild, false);
    Read(*collider, stored, false);
    CheckPoints(*collider);
    collider->RecreateShapes(nullptr);
    CheckShapes(*collider);
    DestroyObjectHighLevel(gameObject, true);
    return 0;
}

// Seeds from the writer: each class reset and with a few fields set.
void SeedColliderPaths(const std::filesystem::path& folder)
{
    const char* const seedNames[] = {"edge", "polygon", "box", "circle", "capsule"};
    for (uint8_t which = 0; which < kColliderClassCount; ++which)
    {
        const char* names[] = {"Transform", kClassNames[which], nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Collider"), names);
        Collider2D* collider = static_cast<Collider2D*>(gameObject->QueryComponentByType(Collider2D::GetTypeStatic()));
        if (EdgeCollider2D* edge = dynamic_cast<EdgeCollider2D*>(collider))
        {
            const Vector2f points[] = {{0, 0}, {0.005f, 0}, {1, 0}, {2, 1}};
            edge->SetPoints(points, 4);
        }
        else if (PolygonCollider2D* polygon = dynamic_cast<PolygonCollider2D*>(collider))
        {
            const Vector2f outer[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
            const Vector2f hole[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
            polygon->SetPathCount(2);
            polygon->SetPath(0, outer, 4);
            polygon->SetPath(1, hole, 4);
        }
        else if (BoxCollider2D* box = dynamic_cast<BoxCollider2D*>(collider))
            box->SetSize(Vector2f(2, 0.5f));
        FuzzSeed(folder, "collider_paths", seedNames[which], FuzzWith(which, fuzzobjects::Write(*collider)));
        // The box and polygon again, following a sliced sprite drawn at 3 × 2.
        if (ColliderAutoTiling* tiling = dynamic_cast<ColliderAutoTiling*>(collider))
        {
            SpriteTilingProperty property;
            property.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
            property.pivot = Vector2f(0.5f, 0.5f);
            property.spriteSize = Vector2f(2, 2);
            property.targetSize = Vector2f(3, 2);
            property.drawMode = kSpriteDrawModeSliced;
            tiling->SetSpriteTilingProperty(&property);
            tiling->SetAutoTiling(true);
            FuzzSeed(folder, "collider_paths", (std::string(seedNames[which]) + "-tiled").c_str(),
                     FuzzWith(which, fuzzobjects::Write(*collider)));
        }
        DestroyObjectHighLevel(gameObject, true);
    }
}
FUZZ_SEEDS(SeedColliderPaths)
