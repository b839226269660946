// The colliders fitted to their game object when added, the tiling
// description kept from the sprite renderer, the polygon message and the
// effector found among the game object's components.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Renderers/SpriteRenderer.h"

using namespace physics2dtest;

namespace
{
// Stand-ins for the effector classes: the colliders know them by name.
RuntimeTypeRecord& EffectorType()
{
    // A function-local static gives one record at one address for the whole run, so registration,
    // the factory functions and GetType all refer to the same type.
    static RuntimeTypeRecord type;
    return type;
}

// Registered below with EffectorType() as its base, which makes it a derived effector. The
// colliders have to recognise it through that base, not by an exact match of the type.
RuntimeTypeRecord& AreaEffectorType()
{
    static RuntimeTypeRecord type;
    return type;
}

// One C++ class plays both effector types. Which of the two an instance is depends solely on the
// record handed to its constructor.
class EffectorProbe : public Component
{
public:
    EffectorProbe(MemoryLabel label, ObjectCreationMode mode, RuntimeTypeRecord& type)
        : Component(label, mode), m_Type(type)
    {
    }
    // Type queries see the stored record, so two probes of the same C++ class can answer as
    // different runtime types.
    const RuntimeTypeRecord* GetType() const override { return &m_Type; }
    static Object* CreateBase(MemoryLabel label, ObjectCreationMode mode)
    {
        // The first label goes to the allocation macro and the second is the constructor's own
        // argument, followed by the mode and the type record.
        return ORVEX_NEW(EffectorProbe, label, label, mode, EffectorType());
    }
    static Object* CreateArea(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(EffectorProbe, label, label, mode, AreaEffectorType());
    }

private:
    // Refers to one of the function-local statics above, which outlive every probe made during a
    // test.
    RuntimeTypeRecord& m_Type;
};

class Collider2DContextTest : public TessellatingPhysics2DFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // The base fixture's classes are registered first. After them Effector2D must precede
        // AreaEffector2D, whose registration names it as the base type.
        TessellatingPhysics2DFixture::RegisterTestClasses(registry);
        registry.RegisterObjectClass(&EffectorType(), &Component::GetTypeStatic(), "Effector2D", 95601,
                                     sizeof(EffectorProbe), EffectorProbe::CreateBase);
        registry.RegisterObjectClass(&AreaEffectorType(), &EffectorType(), "AreaEffector2D", 95602,
                                     sizeof(EffectorProbe), EffectorProbe::CreateArea);
    }

    // `width` × `height` pixels at 100 per unit, pivot at the lower left:
    // drawn over (0, 0) to (width, height) / 100.
    Sprite* MakeSprite(float width, float height)
    {
        Sprite& sprite = Make<Sprite>();
        sprite.Reset();
        // The null texture leaves the sprite with a rectangle and a pivot only. At 100 pixels per
        // unit, 200 × 100 pixels become 2 × 1 units.
        sprite.CreateFromTexture(nullptr, Rectf(0, 0, width, height), Vector2f(0, 0), 100.0f, 0, 0, Vector4f(), -1.0f,
                                 false, nullptr);
        return &sprite;
    }

    // A scaled game object drawing a 2 × 1 sprite.
    GameObject& SpriteObject()
    {
        // The sprite is set before any collider is added, because the fit happens at the moment of
        // adding. The scale of 3 exposes a mix-up of spaces: a collider fitted in world space
        // would measure 6 × 3 instead of 2 × 1.
        GameObject& gameObject = Spawn("Sprite", {"SpriteRenderer"});
        TransformOf(gameObject)->SetLocalScale(Vector3f(3, 3, 1));
        Get<SpriteRenderer>(gameObject).SetSprite(MakeSprite(200, 100));
        return gameObject;
    }

    // Adds the component by class name, so the fitting done on adding takes place. The unchecked
    // cast holds because the name comes from T's own type record.
    template<class T>
    static T& Add(GameObject& gameObject)
    {
        CoreString error;
        return *static_cast<T*>(AddComponentByClassName(gameObject, T::GetTypeStatic().className, &error));
    }

    static void ExpectVector(const Vector2f& actual, const Vector2f& expected, const char* what)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    }

    // One path: the regular pentagon about `centre`.
    static void ExpectPentagon(const Polygon2D& actual, const Vector2f& centre, float radius)
    {
        // The expected points come from the same generator, so this checks the count, radius,
        // centre and point order the collider ended up with, not the geometry of the generator
        // itself.
        Polygon2D pentagon;
        pentagon.GenerateRegularPolygon(5, Vector2f(radius, radius), centre);
        // A failed ASSERT leaves only this helper and the calling test goes on. The two size
        // checks guard the indexing in the loop below.
        ASSERT_EQ(actual.GetPathCount(), 1u);
        ASSERT_EQ(actual.GetPath(0).size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            ExpectVector(actual.GetPath(0)[i], pentagon.GetPath(0)[i], "pentagon point");
    }

    static void SendTiling(GameObject& gameObject, const SpriteTilingProperty& property)
    {
        // The message carries the property's address as an integer, with the type tag telling
        // receivers what it points to. The property must therefore stay alive until SendMessageAny
        // returns.
        MessageData data;
        data.type = &BuiltinMessageClassTypes::SpriteTiling;
        data.data = reinterpret_cast<intptr_t>(&property);
        gameObject.SendMessageAny(kOnSpriteTilingPropertyChange, data);
    }
};

TEST_F(Collider2DContextTest, AddedCollidersFitTheRenderersLocalBounds)
{
    GameObject& gameObject = SpriteObject();
    // The sprite covers (0, 0) to (2, 1) in the renderer's own space; the
    // object's scale does not enter.
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    // The radius is the larger half extent: max(2, 1) / 2 = 1. Taking the smaller one would give
    // 0.5.
    EXPECT_NEAR(circle.GetRadius(), 1.0f, 1e-5f);
    ExpectVector(circle.GetOffset(), Vector2f(1, 0.5f), "circle offset");
    EXPECT_EQ(circle.GetShapes().size(), 1u) << "built once awake";

    CapsuleCollider2D& capsule = Add<CapsuleCollider2D>(gameObject);
    ExpectVector(capsule.GetSize(), Vector2f(2, 1), "capsule size");
    ExpectVector(capsule.GetOffset(), Vector2f(1, 0.5f), "capsule offset");
    // A size of 5 × 5 differs from the fitted one, so the check after the reset proves a new fit.
    // The direction is set as well, to show that the reset touches only what the bounds determine.
    capsule.SetDirection(1);
    capsule.SetSize(Vector2f(5, 5));
    capsule.ResetFromContext();
    EXPECT_EQ(capsule.GetDirection(), 1) << "the direction stays";
    ExpectVector(capsule.GetSize(), Vector2f(2, 1), "capsule size fitted again");

    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    ExpectVector(box.GetSize(), Vector2f(2, 1), "box size");
    ExpectVector(box.GetOffset(), Vector2f(1, 0.5f), "box offset");
    ASSERT_EQ(box.GetShapes().size(), 1u);
    // Without a body the full world placement is baked in: x 0..6, y 0..3.
    const auto& shape = *static_cast<const orvex::b2PolygonShape*>(box.GetShapes()[0]->shape);
    // The loop below reads m_count vertices, so a shape with another number of corners stops the
    // test here.
    ASSERT_EQ(shape.m_count, 4);
    // The extremes start far outside the expected range, so the first vertex replaces them. The
    // local 2 × 1 box at offset (1, 0.5) times the scale of 3 reaches x = 6 and y = 3.
    float lowX = 1e9f, highX = -1e9f, highY = -1e9f;
    for (int i = 0; i < shape.m_count; ++i)
    {
        lowX = std::min(lowX, shape.m_vertices[i].x);
        highX = std::max(highX, shape.m_vertices[i].x);
        highY = std::max(highY, shape.m_vertices[i].y);
    }
    EXPECT_NEAR(lowX, 0.0f, 1e-4f);
    EXPECT_NEAR(highX, 6.0f, 1e-4f);
    EXPECT_NEAR(highY, 3.0f, 1e-4f);
}

TEST_F(Collider2DContextTest, TheEdgeSpansTheRendererUnlessItIsTooNarrow)
{
    GameObject& wide = SpriteObject();
    // The edge runs level through the middle of the bounds: from x = 0 to x = 2 at y = 0.5, the
    // centre height of the 2 × 1 sprite.
    const EdgeCollider2D& edge = Add<EdgeCollider2D>(wide);
    ASSERT_EQ(edge.GetPoints().size(), 2u);
    ExpectVector(edge.GetPoints()[0], Vector2f(0, 0.5f), "left end");
    ExpectVector(edge.GetPoints()[1], Vector2f(2, 0.5f), "right end");
    EXPECT_EQ(edge.GetShapes().size(), 1u);

    // 0.001 pixels at 100 per unit: an x extent of 0.000005.
    GameObject& narrow = Spawn("Narrow", {"SpriteRenderer"});
    // The height is a normal 1 unit, so the width alone causes the fallback. The result ignores
    // the bounds altogether: a fitted edge would lie at y = 0.5, the unit edge lies at y = 0.
    Get<SpriteRenderer>(narrow).SetSprite(MakeSprite(0.001f, 100));
    const EdgeCollider2D& unit = Add<EdgeCollider2D>(narrow);
    ASSERT_EQ(unit.GetPoints().size(), 2u);
    ExpectVector(unit.GetPoints()[0], Vector2f(-0.5f, 0), "unit left end");
    ExpectVector(unit.GetPoints()[1], Vector2f(0.5f, 0), "unit right end");
}

TEST_F(Collider2DContextTest, TheBoxFitsASlicedSpriteAsDrawnAndTakesItsTiling)
{
    GameObject& gameObject = SpriteObject();
    SpriteRenderer& renderer = Get<SpriteRenderer>(gameObject);
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(4, 3));
    // The renderer was sliced and sized before the box existed, so no earlier message can have
    // reached it. The fit and the tiling description must both be read from the renderer while the
    // box is being added.
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    ExpectVector(box.GetSize(), Vector2f(4, 3), "drawn size");
    // With the pivot at the lower left the drawn area is (0, 0) to (4, 3), whose centre is (2,
    // 1.5). The sprite's own 2 × 1 size would have given (1, 0.5).
    ExpectVector(box.GetOffset(), Vector2f(2, 1.5f), "drawn centre");
    EXPECT_EQ(box.GetSpriteTilingProperty().drawMode, kSpriteDrawModeSliced);
    ExpectVector(box.GetSpriteTilingProperty().newSize, Vector2f(4, 3), "tiling target size");
}

TEST_F(Collider2DContextTest, AnAutoTilingBoxFollowsTheRenderersSlicedSize)
{
    // Fitted while simple: the sprite's own (0, 0) to (2, 1), pivot at the
    // lower left. Sliced to 4 × 3 afterwards, the pieces cover the drawn
    // (0, 0) to (4, 3), under the object's scale of 3.
    GameObject& gameObject = SpriteObject();
    SpriteRenderer& renderer = Get<SpriteRenderer>(gameObject);
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    // Auto tiling is switched on while the sprite is still simple, so the later change has to
    // arrive through the renderer's updates and not through this setter.
    box.SetAutoTiling(true);
    ASSERT_EQ(box.GetShapes().size(), 1u) << "a simple sprite keeps the plain box";
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(4, 3));
    const Vector2f drawn = box.GetSpriteTilingProperty().newSize;
    ExpectVector(drawn, Vector2f(4, 3), "the renderer's size reached the box");

    // These totals run over all fixtures together, so the test does not depend on how many pieces
    // the sliced area is cut into.
    float area = 0.0f, lowX = 1e9f, lowY = 1e9f, highX = -1e9f, highY = -1e9f;
    for (const orvex::b2Fixture* fixture : box.GetShapes())
    {
        const auto& shape = *static_cast<const orvex::b2PolygonShape*>(fixture->shape);
        for (int32_t i = 0; i < shape.m_count; ++i)
        {
            const orvex::b2Vec2& a = shape.m_vertices[i];
            const orvex::b2Vec2& b = shape.m_vertices[(i + 1) % shape.m_count];
            // Shoelace formula: each edge adds half the cross product of its ends, which sums to a
            // positive area for counter-clockwise corners. The modulo above closes the outline
            // from the last corner to the first.
            area += 0.5f * (a.x * b.y - a.y * b.x);
            lowX = std::min(lowX, a.x), lowY = std::min(lowY, a.y);
            highX = std::max(highX, a.x), highY = std::max(highY, a.y);
        }
    }
    const float scale = 3.0f;
    // The expected area is 4 × 3 × 9 = 108, the same as the 12 × 9 rectangle checked by the
    // bounds. Area and bounds are needed together: a gap would lower the sum, an overlap would
    // raise it, and a shifted piece would move a bound.
    EXPECT_NEAR(area, drawn.x * drawn.y * scale * scale, 1e-2f);
    EXPECT_NEAR(lowX, 0.0f, 1e-3f);
    EXPECT_NEAR(lowY, 0.0f, 1e-3f);
    EXPECT_NEAR(highX, drawn.x * scale, 1e-3f);
    EXPECT_NEAR(highY, drawn.y * scale, 1e-3f);
}

TEST_F(Collider2DContextTest, WithoutARendererNothingIsFitted)
{
    GameObject& gameObject = Spawn("Bare", {});
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    // Compared exactly, since the default radius should come through without any arithmetic. The
    // capsule and box sizes below are likewise the values these colliders have before any fit.
    EXPECT_EQ(circle.GetRadius(), 0.5f);
    ExpectVector(circle.GetOffset(), Vector2f(0, 0), "circle offset");
    CapsuleCollider2D& capsule = Add<CapsuleCollider2D>(gameObject);
    ExpectVector(capsule.GetSize(), Vector2f(0.5f, 1), "capsule size");
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    ExpectVector(box.GetSize(), Vector2f(1, 1), "box size");

    // The polygon falls back to a unit pentagon on the origin.
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(gameObject);
    ExpectPentagon(polygon.GetPolygon(), Vector2f(0, 0), 1.0f);
    EXPECT_EQ(polygon.GetShapes().empty(), false);
}

TEST_F(Collider2DContextTest, AHugeRendererGivesTheLargestCircle)
{
    GameObject& gameObject = Spawn("Huge", {"SpriteRenderer"});
    // 1e9 pixels at 100 per unit are 1e7 units, so the half extent would be 5,000,000. The radius
    // stops at 1,000,000, and the comparison is exact because the limit itself is what gets
    // stored.
    Get<SpriteRenderer>(gameObject).SetSprite(MakeSprite(1e9f, 100));
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    EXPECT_EQ(circle.GetRadius(), 1000000.0f);
}

TEST_F(Collider2DContextTest, APolygonOverASpriteWithoutOutlineIsAPentagonOverTheBounds)
{
    // The sprite has no texture, so no outline: a pentagon of radius
    // max(1, 0.5) about the drawn centre (1, 0.5).
    GameObject& gameObject = SpriteObject();
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(gameObject);
    // The radius is 1 here and in the fallback without a renderer too, so the centre at (1, 0.5)
    // is what tells a fitted pentagon from the fallback on the origin.
    ExpectPentagon(polygon.GetPolygon(), Vector2f(1, 0.5f), 1.0f);
    EXPECT_FALSE(polygon.GetShapes().empty());
}

TEST_F(Collider2DContextTest, TheTilingMessageRebuildsOnlyOnARealChange)
{
    GameObject& gameObject = SpriteObject();
    SpriteRenderer& renderer = Get<SpriteRenderer>(gameObject);
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(gameObject);
    // Size and draw mode are changed by separate calls after both colliders exist. The records
    // must hold the outcome of both, whichever call comes first.
    renderer.SetSize(Vector2f(4, 3));
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    for (const ColliderTilingRecord2D* record : {&box.GetSpriteTilingProperty(), &polygon.GetSpriteTilingProperty()})
    {
        EXPECT_EQ(record->drawMode, kSpriteDrawModeTiled) << "the renderer's message reached both colliders";
        ExpectVector(record->newSize, Vector2f(4, 3), "target size");
    }

    // Taken after the changes above, so it matches what the colliders already hold. That makes
    // sending it again the unchanged case.
    SpriteTilingProperty property = renderer.GetTilingProperty();
    struct Case
    {
        const char* what;
        float thresholdChange;
        bool rebuilds;
    };
    // The thresholds are offsets from the renderer's property, not from the previous case. The
    // real change comes last, because once it is stored the unmodified property would itself count
    // as a change.
    const Case cases[] = {
        {"the same property", 0.0f, false},
        {"a threshold within 0.000001", 0.0000009f, false},
        {"a threshold beyond 0.000001", 0.00001f, true},
    };
    for (const Case& c : cases)
    {
        // A mark on the live fixture survives until a rebuild.
        box.GetShapes()[0]->friction = 7.0f;
        SpriteTilingProperty sent = property;
        sent.adaptiveThreshold += c.thresholdChange;
        SendTiling(gameObject, sent);
        // The fixture is fetched anew, since a rebuild replaces it and the new one takes its
        // friction from the material instead of the mark of 7.
        EXPECT_EQ(box.GetShapes()[0]->friction == 7.0f, !c.rebuilds) << c.what;
    }

    // The auto-tiling flag rebuilds only when it changes.
    for (const bool flag : {false, true, true})
    {
        box.GetShapes()[0]->friction = 7.0f;
        polygon.GetShapes()[0]->friction = 7.0f;
        // Read before the setters run, as afterwards the flag would equal itself. The box's answer
        // serves the polygon too, because both receive the same sequence of flags. The second true
        // in the list is the repeat that must not rebuild.
        const bool changes = flag != box.GetAutoTiling();
        box.SetAutoTiling(flag);
        polygon.SetAutoTiling(flag);
        EXPECT_EQ(box.GetAutoTiling(), flag);
        EXPECT_EQ(polygon.GetAutoTiling(), flag);
        EXPECT_EQ(box.GetShapes()[0]->friction == 7.0f, !changes) << "box, auto tiling " << flag;
        EXPECT_EQ(polygon.GetShapes()[0]->friction == 7.0f, !changes) << "polygon, auto tiling " << flag;
    }
}

TEST_F(Collider2DContextTest, TilingRecordsCompareFieldByField)
{
    SpriteTilingProperty base;
    // The four border values differ from each other, so a component copied to the wrong place
    // would not go unnoticed by chance.
    base.border = Vector4f(1, 2, 3, 4);
    base.pivot = Vector2f(0.5f, 0.5f);
    base.spriteSize = Vector2f(2, 1);
    base.targetSize = Vector2f(4, 3);
    base.drawMode = kSpriteDrawModeSliced;
    base.adaptiveThreshold = 0.5f;
    const ColliderTilingRecord2D stored = ColliderTilingRecord2D::FromProperty(base);

    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing and
        // convert to it.
        void (*change)(SpriteTilingProperty&);
        bool same;
    };
    // The NaN case matters because a test such as |a - b| > tolerance is false for NaN and would
    // report the fields as equal.
    const Case cases[] = {
        {"unchanged", [](SpriteTilingProperty&) {}, true},
        {"a border edge", [](SpriteTilingProperty& p) { p.border.w = 4.5f; }, false},
        {"a NaN pivot", [](SpriteTilingProperty& p) { p.pivot.x = NAN; }, false},
        {"the draw mode", [](SpriteTilingProperty& p) { p.drawMode = kSpriteDrawModeTiled; }, false},
        {"adaptive tiling", [](SpriteTilingProperty& p) { p.adaptive = 1; }, false},
        {"the target size", [](SpriteTilingProperty& p) { p.targetSize.y = 3.25f; }, false},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh copy of the base, so exactly one field differs and no
        // earlier change carries over.
        SpriteTilingProperty changed = base;
        c.change(changed);
        EXPECT_EQ(stored.SameAs(ColliderTilingRecord2D::FromProperty(changed)), c.same) << c.what;
    }
    ColliderTilingRecord2D nan = ColliderTilingRecord2D::FromProperty(base);
    // The record is compared with itself, so this also rules out a shortcut that treats the same
    // address as equal.
    nan.border.x = NAN;
    EXPECT_FALSE(nan.SameAs(nan)) << "a NaN never equals";

    // Store reports whether the record changed. It works on a copy here, leaving the stored record
    // as it was. After the null call the target size is still 4 × 3, so a cleared record cannot be
    // recognised by its size.
    ColliderTilingRecord2D record = stored;
    EXPECT_FALSE(record.Store(&base)) << "the same property";
    EXPECT_TRUE(record.Store(nullptr)) << "null always counts as a change";
    EXPECT_EQ(record.drawMode, 0);
    ExpectVector(record.newSize, Vector2f(4, 3), "null clears only the draw mode");
}

TEST_F(Collider2DContextTest, ThePolygonMessageFitsEachCollider)
{
    GameObject& gameObject = Spawn("Shapes", {"BoxCollider2D", "EdgeCollider2D", "PolygonCollider2D"});
    Polygon2D sent;
    sent.SetPathCount(2);
    const Vector2f first[] = {Vector2f(-1, 0), Vector2f(3, 0), Vector2f(1, 2)};
    const Vector2f second[] = {Vector2f(0, -4), Vector2f(1, -4), Vector2f(0, -3)};
    sent.SetPath(0, first, 3);
    sent.SetPath(1, second, 3);
    MessageData data;
    // The tag and the address travel together, as in the tiling message. Each collider takes what
    // it can use from the same polygon.
    data.type = &MessageParameterTypes::Polygon2D;
    data.data = reinterpret_cast<intptr_t>(&sent);
    gameObject.SendMessageAny(kOnSetPolygon2D, data);

    BoxCollider2D& box = Get<BoxCollider2D>(gameObject);
    // The paths span x from -1 to 3 and y from -4 to 2, which gives the centre (1, -1) and the
    // size 4 × 6. The first path alone would give the centre (1, 1) and the size 4 × 2.
    ExpectVector(box.GetOffset(), Vector2f(1, -1), "the box covers every path");
    ExpectVector(box.GetSize(), Vector2f(4, 6), "box size");
    const EdgeCollider2D& edge = Get<EdgeCollider2D>(gameObject);
    // Three points for a three-cornered path: the edge stays open, with no repeated first point to
    // close it.
    ASSERT_EQ(edge.GetPoints().size(), 3u);
    ExpectVector(edge.GetPoints()[2], Vector2f(1, 2), "the edge takes the first path");
    const PolygonCollider2D& polygon = Get<PolygonCollider2D>(gameObject);
    // Two paths were sent, yet the collider ends up with one. The ASSERTs keep the point access
    // below within range.
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1u);
    ASSERT_EQ(polygon.GetPolygon().GetPath(0).size(), 3u);
    ExpectVector(polygon.GetPolygon().GetPath(0)[1], Vector2f(3, 0), "path 0 is the first path");
    EXPECT_EQ(polygon.GetShapes().size(), 1u) << "rebuilt from the new path";

    // A polygon without points changes nothing.
    Polygon2D empty;
    empty.Clear();
    // Only the address changes, the type tag is still in place. The component references taken
    // earlier stay valid, so they show directly whether anything moved.
    data.data = reinterpret_cast<intptr_t>(&empty);
    gameObject.SendMessageAny(kOnSetPolygon2D, data);
    ExpectVector(box.GetSize(), Vector2f(4, 6), "box kept");
    EXPECT_EQ(edge.GetPoints().size(), 3u) << "edge kept";
    EXPECT_EQ(polygon.GetPolygon().GetPath(0).size(), 3u) << "polygon kept";
}

TEST_F(Collider2DContextTest, AnEffectorJoiningOrLeavingTheGameObjectIsTracked)
{
    GameObject& gameObject = Spawn("Zone", {"BoxCollider2D", "CircleCollider2D"});
    BoxCollider2D& box = Get<BoxCollider2D>(gameObject);
    // Adding a component changes what the box finds on its game object, so this shows that the
    // search filters by type and does not take any newcomer.
    Add<CapsuleCollider2D>(gameObject);
    EXPECT_EQ(box.GetEffector(), nullptr) << "a collider is no effector";

    // The colliders are already in place, so they have to notice the effector when it joins
    // instead of looking only once at their own creation.
    Component* effector = AddComponentByClassName(gameObject, "AreaEffector2D", nullptr);
    ASSERT_NE(effector, nullptr);
    EXPECT_EQ(box.GetEffector(), effector) << "a derived effector counts";
    EXPECT_EQ(Get<CircleCollider2D>(gameObject).GetEffector(), effector);

    // From here on the effector pointer is dangling and must not be read. The colliders have to
    // let go of it too, hence the comparison with null alone.
    DestroyObjectHighLevel(effector, true);
    EXPECT_EQ(box.GetEffector(), nullptr);
    EXPECT_EQ(Get<CircleCollider2D>(gameObject).GetEffector(), nullptr);
}
} // namespace
