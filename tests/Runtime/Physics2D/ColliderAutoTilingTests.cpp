// The box and polygon colliders that follow a sliced or tiled sprite: the
// expected pieces come from the tiling description alone (the drawn area is
// the target size about the pivot, continuous tiles repeat the sprite's
// outline once per sprite width).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

using namespace physics2dtest;

namespace
{
// The pivot and adaptive threshold are the same for every case, so cases differ only in draw mode,
// sprite size, border and target. With the pivot at the centre, a {4, 3} target spans -2 to 2 by
// -1.5 to 1.5.
SpriteTilingProperty Tiling(int32_t drawMode, const Vector2f& spriteSize, const Vector4f& border,
                            const Vector2f& target)
{
    SpriteTilingProperty property;
    property.border = border;
    property.pivot = Vector2f(0.5f, 0.5f);
    property.spriteSize = spriteSize;
    property.targetSize = target;
    property.drawMode = drawMode;
    property.adaptiveThreshold = 0.5f;
    return property;
}

struct Rect
{
    // Callers fill this by position in braces, so the order minX, minY, maxX, maxY is part of the
    // contract.
    float minX, minY, maxX, maxY;
    bool Holds(const orvex::b2Vec2& p, float slack) const
    {
        return p.x >= minX - slack && p.x <= maxX + slack && p.y >= minY - slack && p.y <= maxY + slack;
    }
};

// The pieces' total area (shoelace over each piece), their bounds, and
// whether each is a convex polygon of 3..8 vertices with `radius`.
struct Pieces
{
    // The area is signed: a clockwise piece would subtract from the sum, so comparing it with a
    // positive area also checks the winding.
    float area = 0.0f;
    // The bounds start inside out so the first vertex replaces all four sides. With no pieces they
    // stay that way and no ExpectRect can pass.
    Rect bounds{1e30f, 1e30f, -1e30f, -1e30f};
    size_t count = 0;
    bool wellFormed = true;
};

// Reads the vertices as the shapes store them, without applying a transform, so a collider's
// position has to be in them already. The cast below means that only colliders built from polygon
// shapes may be passed in.
Pieces Measure(const Collider2D& collider, float radius)
{
    Pieces pieces;
    for (const orvex::b2Fixture* fixture : collider.GetShapes())
    {
        const auto& polygon = static_cast<const orvex::b2PolygonShape&>(*fixture->shape);
        // `&=` keeps an earlier failure, so one bad piece marks the whole collider.
        pieces.wellFormed &= polygon.m_count >= 3 && polygon.m_count <= 8;
        pieces.wellFormed &= std::fabs(polygon.m_radius - radius) < 1e-6f;
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            const orvex::b2Vec2& a = polygon.m_vertices[i];
            const orvex::b2Vec2& b = polygon.m_vertices[(i + 1) % polygon.m_count];
            const orvex::b2Vec2& c = polygon.m_vertices[(i + 2) % polygon.m_count];
            // One shoelace term per edge. For a 2 × 2 square about the origin, the edge (-1, -1)
            // to (1, -1) gives 0.5 × (1 + 1) = 1, and four such edges give 4.
            pieces.area += 0.5f * (a.x * b.y - a.y * b.x);
            // The cross product of two successive edges is positive for a left turn and zero for a
            // straight one. The small negative limit lets collinear corners through despite
            // rounding.
            pieces.wellFormed &= (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) >= -1e-5f;
            pieces.bounds = {std::min(pieces.bounds.minX, a.x), std::min(pieces.bounds.minY, a.y),
                             std::max(pieces.bounds.maxX, a.x), std::max(pieces.bounds.maxY, a.y)};
        }
        ++pieces.count;
    }
    return pieces;
}

// The drawn area: the target size about the pivot, moved to `position`.
Rect DrawnArea(const SpriteTilingProperty& property, const Vector2f& position)
{
    // For a 4 × 3 target with a centred pivot at (10, 5), left is 10 - 2 = 8 and bottom is 5 - 1.5
    // = 3.5, so the area reaches (12, 6.5).
    const float left = position.x - property.pivot.x * property.targetSize.x;
    const float bottom = position.y - property.pivot.y * property.targetSize.y;
    return {left, bottom, left + property.targetSize.x, bottom + property.targetSize.y};
}

void ExpectRect(const Rect& actual, const Rect& expected, const char* what)
{
    EXPECT_NEAR(actual.minX, expected.minX, 1e-3f) << what;
    EXPECT_NEAR(actual.minY, expected.minY, 1e-3f) << what;
    EXPECT_NEAR(actual.maxX, expected.maxX, 1e-3f) << what;
    EXPECT_NEAR(actual.maxY, expected.maxY, 1e-3f) << what;
}

using ColliderAutoTilingTest = TessellatingPhysics2DFixture;

TEST_F(ColliderAutoTilingTest, ABoxFollowsTheDrawnAreaOnlyWhenTilingIsOnAndTheSpriteIsNotSimple)
{
    // Away from the origin, so bounds that leave out the object's position cannot pass.
    const Vector2f position(10, 5);
    GameObject& gameObject = Spawn("Box", {"BoxCollider2D"}, Vector3f(position.x, position.y, 0));
    BoxCollider2D& box = Get<BoxCollider2D>(gameObject);
    // The box is the sprite's own 2 × 2 rectangle.
    box.SetSize(Vector2f(2, 2));
    box.SetEdgeRadius(0.25f);
    // The edge radius is added to the solver's own polygon radius, and Measure holds every piece
    // to the sum within 1e-6.
    const float radius = 0.25f + orvex::b2GetSolverSettings().polygonRadius;

    const Vector4f border(0.5f, 0.5f, 0.5f, 0.5f);
    struct Case
    {
        const char* what;
        bool autoTiling;
        SpriteTilingProperty property;
        // Picks the expected outline: the drawn area when true, the box's own rectangle when
        // false.
        bool tiled;
    };
    const Case cases[] = {
        {"sliced without auto tiling", false, Tiling(kSpriteDrawModeSliced, {2, 2}, border, {4, 3}), false},
        {"auto tiling over a simple sprite", true, Tiling(kSpriteDrawModeSimple, {2, 2}, border, {4, 3}), false},
        {"sliced to 4 × 3", true, Tiling(kSpriteDrawModeSliced, {2, 2}, border, {4, 3}), true},
        {"continuous tiles over 5 × 2", true, Tiling(kSpriteDrawModeTiled, {2, 2}, Vector4f(), {5, 2}), true},
    };
    for (const Case& c : cases)
    {
        // One box goes through all the cases, so each pass also checks that the setters replace
        // the shapes left by the case before.
        box.SetAutoTiling(c.autoTiling);
        box.SetSpriteTilingProperty(&c.property);
        const Pieces pieces = Measure(box, radius);
        EXPECT_EQ(box.GetErrorState(), 0) << c.what;
        EXPECT_TRUE(pieces.wellFormed) << c.what;
        if (c.tiled)
        {
            // The number of pieces is left open because the outline may be split in more than one
            // way. Area and bounds pin the result instead: 12 for the sliced case, 10 for the
            // tiled one.
            EXPECT_GE(pieces.count, 1u) << c.what;
            EXPECT_NEAR(pieces.area, c.property.targetSize.x * c.property.targetSize.y, 1e-3f) << c.what;
            ExpectRect(pieces.bounds, DrawnArea(c.property, position), c.what);
        }
        else
        {
            EXPECT_EQ(pieces.count, 1u) << c.what;
            EXPECT_NEAR(pieces.area, 4.0f, 1e-4f) << c.what;
            ExpectRect(pieces.bounds, {position.x - 1, position.y - 1, position.x + 1, position.y + 1}, c.what);
        }
    }
}

TEST_F(ColliderAutoTilingTest, APolygonRepeatsItsOutlineOncePerTileInShapesAndCompositePaths)
{
    GameObject& gameObject = Spawn("Polygon", {"PolygonCollider2D"});
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(gameObject);
    // A half-unit square in the middle of a borderless 1 × 1 sprite, tiled
    // continuously over 3 × 1: one square in the middle of each tile.
    const float half = 0.25f;
    const Vector2f square[] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    polygon.SetPoints(square, 4);
    const SpriteTilingProperty property = Tiling(kSpriteDrawModeTiled, {1, 1}, Vector4f(), {3, 1});
    // The property comes before the switch here, the reverse of the box test, so both orders have
    // to end in the tiled outline.
    polygon.SetSpriteTilingProperty(&property);
    polygon.SetAutoTiling(true);

    const int tiles = static_cast<int>(property.targetSize.x / property.spriteSize.x);
    std::vector<Rect> expected;
    for (int i = 0; i < tiles; ++i)
    {
        // The centres of the three tiles come out at -1, 0 and 1, so the first square runs from
        // -1.25 to -0.75 in x.
        const float centre = -property.targetSize.x * property.pivot.x + (i + 0.5f) * property.spriteSize.x;
        expected.push_back({centre - half, -half, centre + half, half});
    }

    const Pieces pieces = Measure(polygon, orvex::b2GetSolverSettings().polygonRadius);
    EXPECT_TRUE(pieces.wellFormed);
    EXPECT_NEAR(pieces.area, tiles * 4 * half * half, 1e-4f);
    std::vector<int> covered(expected.size(), 0);
    for (const orvex::b2Fixture* fixture : polygon.GetShapes())
    {
        const auto& shape = static_cast<const orvex::b2PolygonShape&>(*fixture->shape);
        // Stays -1 when no square holds the piece. The squares are half a unit apart, far more
        // than the slack, so at most one can match.
        int home = -1;
        for (size_t t = 0; t < expected.size(); ++t)
        {
            bool inside = true;
            // Checking the vertices is enough: a convex piece with all its corners in a rectangle
            // lies wholly inside it.
            for (int32_t v = 0; v < shape.m_count; ++v)
                inside &= expected[t].Holds(shape.m_vertices[v], 1e-3f);
            if (inside)
                home = static_cast<int>(t);
        }
        // Has to be the fatal form, since a home of -1 would index before the start of `covered`.
        ASSERT_GE(home, 0) << "a piece outside every tile's square";
        // A mark and not a tally, so a square split into several pieces still counts once.
        covered[home] = 1;
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), tiles) << "every tile has its square";

    // Merged into a composite: one integer ring per tile, offset included.
    polygon.SetOffset(Vector2f(0, 2));
    orvex::IntPolygons paths;
    ASSERT_TRUE(polygon.GenerateCompositePaths(paths, Matrix4x4f()));
    ASSERT_EQ(paths.size(), expected.size());
    for (const orvex::IntPolygon& path : paths)
    {
        // Summed in doubles because the ring coordinates are integers at 1e-7 units: a corner at
        // (1.25, 2.25) is (12500000, 22500000), whose product is far beyond 32 bits.
        double area = 0.0;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const auto& a = path[i];
            const auto& b = path[(i + 1) % path.size()];
            area += 0.5 * (double(a.x) * double(b.y) - double(a.y) * double(b.x));
            EXPECT_NEAR(double(a.y) * 1e-7, 2.0, half + 1e-3);
        }
        // Area scales by 1e-7 squared, hence 1e-14. The absolute value leaves the ring's winding
        // open, and each ring should measure 0.25.
        EXPECT_NEAR(std::fabs(area) * 1e-14, 4 * half * half, 1e-4);
    }
}

TEST_F(ColliderAutoTilingTest, AnEmptyTiledOutlineLeavesNoShapes)
{
    GameObject& gameObject = Spawn("Both", {"BoxCollider2D", "PolygonCollider2D"});
    BoxCollider2D& box = Get<BoxCollider2D>(gameObject);
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(gameObject);
    const Vector2f triangle[] = {{0, 0}, {1, 0}, {0, 1}};
    polygon.SetPoints(triangle, 3);
    // Both colliders must start with shapes, or the emptiness checked below would prove nothing.
    ASSERT_FALSE(box.GetShapes().empty());
    ASSERT_FALSE(polygon.GetShapes().empty());

    // A sprite of no size has no tiled outline.
    const SpriteTilingProperty empty = Tiling(kSpriteDrawModeSliced, {0, 0}, Vector4f(), {4, 3});
    for (Collider2D* collider : {static_cast<Collider2D*>(&box), static_cast<Collider2D*>(&polygon)})
    {
        // Both branches are cast to the same reference type so that the conditional yields the
        // collider itself through its tiling interface.
        ColliderAutoTiling& tiling =
            collider == &box ? static_cast<ColliderAutoTiling&>(box) : static_cast<ColliderAutoTiling&>(polygon);
        tiling.SetAutoTiling(true);
        tiling.SetSpriteTilingProperty(&empty);
        EXPECT_TRUE(collider->GetShapes().empty());
        EXPECT_EQ(collider->GetErrorState(), 1);
        // Back to a simple sprite: the plain shape again.
        tiling.SetSpriteTilingProperty(nullptr);
        // Auto tiling is still on here; clearing the property alone must bring the plain shape
        // back and reset the error state.
        EXPECT_FALSE(collider->GetShapes().empty());
        EXPECT_EQ(collider->GetErrorState(), 0);
    }
}
} // namespace
