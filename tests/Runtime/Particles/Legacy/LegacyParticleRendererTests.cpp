// The legacy renderer: the tile table and the tiles over a life, the size
// limit, the six modes' corners (sorted order, stretched particles at rest,
// the rotation rule), colour swapping, the bounds, and the render node's
// draw through the device's dynamic geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleGeometry.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Particles/Legacy/LegacyParticleFixture.h"

using legacytest::LegacyParticleFixture;

namespace
{
// Energy equals start energy, so a particle from here is at age 0 until a test lowers its energy.
// The four colour channels all differ, so an exchange of any two shows in the packed value.
ParticleRecord At(const Vector3f& position, float size = 1.0f, float rotation = 0.0f)
{
    ParticleRecord p;
    p.position = position;
    p.size = size;
    p.rotation = rotation;
    p.energy = p.startEnergy = 1.0f;
    p.color = ColorRGBA32(10, 20, 30, 40);
    return p;
}

// A camera at the origin looking down −z (world and camera axes agree) and
// no size limit to speak of.
LegacyParticleRenderNodeData Node(const std::vector<ParticleRecord>& particles, int32_t mode)
{
    // The node data only points at the vector's storage, so the vector must outlive it and must
    // not reallocate. Overwriting an element in place is fine and shows up in the next Quads call.
    LegacyParticleRenderNodeData data;
    data.sizeConstant = 1e9f;
    data.lengthScale = 2.0f;
    data.renderMode = mode;
    data.particleCount = int32_t(particles.size());
    data.particles = particles.data();
    return data;
}

std::vector<LegacyParticleVertex> Quads(const LegacyParticleRenderNodeData& data, bool swap = false)
{
    // The writer gets a bare pointer, so the room for four vertices per particle has to exist
    // before the call. Particle i owns vertices 4i to 4i + 3, which is how the tests index the
    // result.
    std::vector<LegacyParticleVertex> out(size_t(4 * data.particleCount));
    WriteLegacyParticleQuads(data, out.data(), swap);
    return out;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    // The tolerance absorbs the rounding of sines, cosines and matrix products. The label names
    // the corner that failed.
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class LegacyRendererTest : public LegacyParticleFixture
{
};
} // namespace

TEST_F(LegacyRendererTest, TilesRunFromTheTopLeftCellAtBirthToTheLastNearDeath)
{
    GameObject* gameObject = Spawn("Tiles", {"ParticleRenderer"});
    ParticleRenderer& renderer = Get<ParticleRenderer>(gameObject);
    renderer.SetUVAnimationXTile(4);
    renderer.SetUVAnimationYTile(2);
    ASSERT_EQ(renderer.GetUVTileCount(), 8);
    // Rectangles start at their lower left corner and v grows upwards, so the top row of a two-row
    // grid starts at 0.5. Each cell is 1/4 wide and 1/2 high.
    const Rectf& first = renderer.GetUVTiles()[0];
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(first.y, 0.5f);
    EXPECT_EQ(first.width, 0.25f);
    EXPECT_EQ(first.height, 0.5f);

    std::vector<ParticleRecord> particles = {At(Vector3f(0, 0, -5)), At(Vector3f(0, 0, -5)), At(Vector3f(0, 0, -5))};
    // Out of a start energy of 1, the energies 1, 0.5 and 0.01 mean ages of 0, 0.5 and 0.99. Over
    // 8 frames that is 0, 4 and 7.92, cut down to tiles 0, 4 and 7.
    particles[1].energy = 0.5f;
    particles[2].energy = 0.01f;
    LegacyParticleRenderNodeData data = Node(particles, kLegacyParticleBillboard);
    data.uvTiles = renderer.GetUVTiles();
    data.uvTileCount = renderer.GetUVTileCount();
    data.uvFrameCount = LegacyUVFrameCount(1.0f, 8);
    const std::vector<LegacyParticleVertex> quads = Quads(data);
    const int32_t tiles[] = {0, 4, 7};
    for (int32_t i = 0; i < 3; ++i)
    {
        // Tiles count along a row first, then down. Tile 7 is column 3 of row 1, so x = 0.75 and y
        // = 1 - 0.5 - 0.5 = 0; tile 0 gives x = 0 and y = 0.5.
        const float x = float(tiles[i] % 4) / 4.0f, y = 1.0f - 0.5f - float(tiles[i] / 4) / 2.0f;
        const LegacyParticleVertex* q = &quads[size_t(4 * i)];
        // Corner 0 is the upper left and corner 2 the lower right, so these two opposite corners
        // pin the whole rectangle.
        EXPECT_FLOAT_EQ(q[0].u, x) << tiles[i];
        EXPECT_FLOAT_EQ(q[0].v, y + 0.5f) << tiles[i];
        EXPECT_FLOAT_EQ(q[2].u, x + 0.25f) << tiles[i];
        EXPECT_FLOAT_EQ(q[2].v, y) << tiles[i];
    }

    // A 1 × 1 grid has no table: the whole texture.
    renderer.SetUVAnimationXTile(1);
    // A tile count of 0 is raised to 1, as the check of yTile below shows, so the grid becomes 1 ×
    // 1 rather than empty.
    renderer.SetUVAnimationYTile(0);
    EXPECT_EQ(renderer.GetUVTileCount(), 0);
    EXPECT_EQ(renderer.GetUVAnimation().yTile, 1);
    // The data still holds the pointer taken from the renderer's earlier 4 × 2 table, which the
    // setters have since replaced. It must be cleared before the quads are written again.
    data.uvTiles = nullptr;
    data.uvTileCount = 0;
    const std::vector<LegacyParticleVertex> whole = Quads(data);
    EXPECT_EQ(whole[0].u, 0.0f);
    EXPECT_EQ(whole[0].v, 1.0f);
    EXPECT_EQ(whole[2].u, 1.0f);
    EXPECT_EQ(whole[2].v, 0.0f);
    // Saturating frame counts.
    EXPECT_EQ(LegacyUVFrameCount(NAN, 8), 0);
    // 1e30 times 8 is far outside the range of int32_t, where a plain conversion would be
    // undefined; the count stops at the largest value instead. NaN gives 0 for the same reason.
    EXPECT_EQ(LegacyUVFrameCount(1e30f, 8), 2147483647);
}

TEST_F(LegacyRendererTest, APerspectiveSizeLimitGivesAQuarterOfTheViewWidthAtTheFarPlane)
{
    const float width = 40.0f, farPlane = 100.0f;
    std::vector<ParticleRecord> particles = {At(Vector3f(3.0f, 0.0f, -farPlane), 100.0f)};
    LegacyParticleRenderNodeData data = Node(particles, kLegacyParticleBillboard);
    // The limit is this factor times the camera-space z, plus the constant. Here that is -0.1 ×
    // -100 = 10 at the far plane, a quarter of the width of 40, so the particle of size 100 is cut
    // to 10.
    data.sizeDepthFactor = -(width * 0.25f) / farPlane;
    data.sizeConstant = 0.0f;
    const std::vector<LegacyParticleVertex> quads = Quads(data);
    EXPECT_FLOAT_EQ(quads[1].position.x - quads[0].position.x, width / 4.0f);
    EXPECT_FLOAT_EQ(quads[0].position.y - quads[3].position.y, width / 4.0f);
    // Closer in, the particle's own size is below the limit.
    particles[0] = At(Vector3f(0.0f, 0.0f, -50.0f), 2.0f);
    // At z = -50 the limit is -0.1 × -50 = 5, so a size of 2 passes unchanged. The data sees the
    // new particle because it was assigned into the same vector slot.
    EXPECT_FLOAT_EQ(Quads(data)[1].position.x - Quads(data)[0].position.x, 2.0f);
}

TEST_F(LegacyRendererTest, BillboardCornersTurnWithTheRotationAndZeroKeepsThemStill)
{
    std::vector<ParticleRecord> particles = {At(Vector3f(1, 2, -5), 2.0f, 0.5f), At(Vector3f(0, 0, -5), 2.0f, 0.0f)};
    const std::vector<LegacyParticleVertex> quads = Quads(Node(particles, kLegacyParticleBillboard));
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // A size of 2 makes the half size 1, so the corners are sums of these unit axes with no
    // further factor. A positive angle tips the right axis towards -y, which is clockwise as the
    // camera sees it.
    const Vector3f R(c, -s, 0.0f), U(s, c, 0.0f);
    const Vector3f centre(1, 2, -5);
    ExpectNear(quads[0].position, centre - R + U, "P0");
    ExpectNear(quads[1].position, centre + R + U, "P1");
    ExpectNear(quads[2].position, centre + R - U, "P2");
    ExpectNear(quads[3].position, centre - R - U, "P3");
    // After a turned particle the unturned one takes the turned formulas,
    // which give the same corners at 0.
    std::vector<ParticleRecord> alone = {particles[1]};
    // The unturned particle is written alone here, with no turned one before it, and compared byte
    // for byte with its quad from the mixed batch. A particle's result must not depend on its
    // neighbours.
    const std::vector<LegacyParticleVertex> plain = Quads(Node(alone, kLegacyParticleBillboard));
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(std::memcmp(&quads[size_t(4 + k)], &plain[size_t(k)], sizeof(LegacyParticleVertex)), 0) << k;
    // Every vertex: the camera's back axis as normal, the particle's colour.
    EXPECT_EQ(quads[0].normal, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(quads[0].color, ColorRGBA32(10, 20, 30, 40).GetPacked());
    // Swapping exchanges red and blue, 10 and 30, while green and alpha stay in place.
    EXPECT_EQ(Quads(Node(alone, kLegacyParticleBillboard), true)[0].color, ColorRGBA32(30, 20, 10, 40).GetPacked());
}

TEST_F(LegacyRendererTest, SortedBillboardsAreDrawnInAscendingKeyOrder)
{
    // The x values 1, 2 and 3 serve as names, so the output order can be read from the quads. The
    // camera looks down -z, so ascending z means the farthest particle comes first, as blending
    // needs.
    std::vector<ParticleRecord> particles = {At(Vector3f(1, 0, -1)), At(Vector3f(2, 0, -5)), At(Vector3f(3, 0, -3))};
    const std::vector<LegacyParticleVertex> quads = Quads(Node(particles, kLegacyParticleSortedBillboard));
    // Keys are the camera-space z without translation: −5, −3, −1.
    const float order[] = {2.0f, 3.0f, 1.0f};
    // Without rotation, corners 0 and 1 lie at equal distances left and right of the centre, so
    // their mean x gives back the particle's x.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ((quads[size_t(4 * i)].position.x + quads[size_t(4 * i + 1)].position.x) * 0.5f, order[i]);
    // More particles than the small sort buffer holds keep the order too.
    std::vector<ParticleRecord> many;
    // 7919 and 600 share no factor, so the products modulo 600 hit every value from 0 to 599 once.
    // The depths are therefore a shuffled run of -1 to -600 without ties.
    for (int32_t i = 0; i < 600; ++i)
        many.push_back(At(Vector3f(0, 0, -float((i * 7919) % 600) - 1.0f)));
    const std::vector<LegacyParticleVertex> sorted = Quads(Node(many, kLegacyParticleSortedBillboard));
    for (int32_t i = 1; i < 600; ++i)
        EXPECT_LE(sorted[size_t(4 * (i - 1))].position.z, sorted[size_t(4 * i)].position.z) << i;
}

TEST_F(LegacyRendererTest, StretchedParticlesFollowTheirVelocityAndCollapseAtRest)
{
    // At rest, stretched ahead: length 0, the width across (1, 0).
    std::vector<ParticleRecord> particles = {At(Vector3f(0, 0, -10), 2.0f)};
    std::vector<LegacyParticleVertex> quads = Quads(Node(particles, kLegacyParticleStretched));
    // Corners 0 and 1 coincide, as do 2 and 3, so the quad keeps its height of 2 but has no area.
    ExpectNear(quads[0].position, Vector3f(0, 1, -10), "ahead P0");
    ExpectNear(quads[1].position, Vector3f(0, 1, -10), "ahead P1");
    ExpectNear(quads[2].position, Vector3f(0, -1, -10), "ahead P2");
    ExpectNear(quads[3].position, Vector3f(0, -1, -10), "ahead P3");
    // At rest, stretched behind: nothing visible.
    quads = Quads(Node(particles, kLegacyParticleStretchedBehind));
    for (int32_t k = 0; k < 4; ++k)
    {
        // A speed of 0 gives no direction to normalise, and dividing by it would spread NaN into
        // the corners. They must all fall on the particle's centre instead.
        EXPECT_TRUE(std::isfinite(quads[size_t(k)].position.x));
        ExpectNear(quads[size_t(k)].position, Vector3f(0, 0, -10), "behind at rest");
    }
    // Moving along +x at 1 unit/s, size 1, length 2: the tail two units back.
    particles[0] = At(Vector3f(0, 0, -10), 1.0f);
    particles[0].velocity = Vector3f(1, 0, 0);
    quads = Quads(Node(particles, kLegacyParticleStretchedBehind));
    // Corners 0 and 3 stay at the particle and corners 1 and 2 form the tail. The size of 1 gives
    // half a unit to either side of the path.
    ExpectNear(quads[0].position, Vector3f(0, -0.5f, -10), "behind P0");
    ExpectNear(quads[1].position, Vector3f(-2, -0.5f, -10), "behind P1");
    ExpectNear(quads[2].position, Vector3f(-2, 0.5f, -10), "behind P2");
    ExpectNear(quads[3].position, Vector3f(0, 0.5f, -10), "behind P3");
    // The same particle stretched ahead, with the camera's velocity taken off.
    LegacyParticleRenderNodeData data = Node(particles, kLegacyParticleStretched);
    // Taking the camera's -1 off the particle's 1 leaves a relative velocity of 2 along +x, so the
    // leading corner P1 is expected at x = 2.
    data.cameraVelocity = Vector3f(-1, 0, 0);
    data.cameraVelocityScale = 1.0f;
    quads = Quads(data);
    ExpectNear(quads[1].position, Vector3f(2, 0.5f, -10), "ahead P1 with the camera's motion");
}

TEST_F(LegacyRendererTest, HorizontalAndVerticalBillboardsLieInTheParticleSpacePlanes)
{
    std::vector<ParticleRecord> particles = {At(Vector3f(0, 0, -10), 2.0f)};
    std::vector<LegacyParticleVertex> quads = Quads(Node(particles, kLegacyParticleHorizontalBillboard));
    // All corners keep the particle's y, and the half size of 1 goes into x and z: P0 is at -10 +
    // 1 = -9 and P2 at -10 - 1 = -11. The vertical mode below keeps z instead.
    ExpectNear(quads[0].position, Vector3f(-1, 0, -9), "horizontal P0");
    ExpectNear(quads[2].position, Vector3f(1, 0, -11), "horizontal P2");
    quads = Quads(Node(particles, kLegacyParticleVerticalBillboard));
    ExpectNear(quads[0].position, Vector3f(-1, 1, -10), "vertical P0");
    ExpectNear(quads[2].position, Vector3f(1, -1, -10), "vertical P2");
    // Unknown modes draw billboards.
    const std::vector<LegacyParticleVertex> billboard = Quads(Node(particles, kLegacyParticleBillboard));
    const std::vector<LegacyParticleVertex> unknown = Quads(Node(particles, 77));
    EXPECT_EQ(std::memcmp(billboard.data(), unknown.data(), billboard.size() * sizeof(LegacyParticleVertex)), 0);
}

TEST_F(LegacyRendererTest, TheNodeCopiesTheParticlesAndDrawsOneQuadChunk)
{
    ShellScreenHooks screen;
    screen.getScreenSize = [](int32_t& width, int32_t& height)
    {
        width = 400;
        height = 200;
    };
    SetShellScreenHooks(screen);
    GameObject* cameraObject = Spawn("Camera", {"Camera"});
    Camera& camera = Get<Camera>(cameraObject);
    // AddAsRenderNode is given no camera, so the current one must be set first; the node's size
    // limit is checked against it below.
    GetRenderManager().SetCurrentCameraOnly(&camera);
    GameObject* gameObject = Spawn("Sparks", {"EllipsoidParticleEmitter", "ParticleRenderer"});
    TransformOf(gameObject).SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(gameObject);
    ParticleRenderer& renderer = Get<ParticleRenderer>(gameObject);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    request.renderable = &renderer;
    request.nodeIndex = -1;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, request), -1) << "no particles, no node";

    emitter.EmitFromScript(5);
    for (bool swapped : {false, true})
    {
        // The draw call has no argument for the channel order, so it is switched through the
        // global capabilities. The expected vertices are written with the same value.
        GetGraphicsCaps().usesSwappedVertexColors = swapped;
        const int32_t index = renderer.AddAsRenderNode(queue, request);
        ASSERT_GE(index, 0);
        RenderNode& node = queue.GetNodes()[index];
        const auto* data = static_cast<const LegacyParticleRenderNodeData*>(node.nodeData);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->particleCount, 5);
        // The node must hold its own copy of the particles, because the emitter may change them
        // between queueing and drawing.
        EXPECT_NE(data->particles, emitter.GetParticleArray().data());
        ASSERT_GT(camera.GetFarPlaneWorldWidth(), 0.0f);
        // At the far plane z is -farClip, so factor times z must come to the renderer's maximum
        // size as a share of the view width there.
        EXPECT_FLOAT_EQ(data->sizeDepthFactor * -camera.GetSettings().farClip,
                        camera.GetFarPlaneWorldWidth() * renderer.m_MaxParticleSize);
        // Later changes of the emitter do not reach the node.
        emitter.GetParticleArray()[0].position.x = 1000.0f;
        std::vector<LegacyParticleVertex> expected(20);
        WriteLegacyParticleQuads(*data, expected.data(), swapped);
        // The value changes again before the draw. If the node shared the emitter's array, the
        // expected bytes would hold 1000 and the drawn ones 0, and the comparison below would
        // fail.
        emitter.GetParticleArray()[0].position.x = 0.0f;

        const size_t drawn = device.Geometry().draws.size();
        node.draw(queue.GetNodes(), index, 0x0F, 0);
        // This has to stop the test on failure, since back() on an empty list is undefined and an
        // older draw would be compared otherwise.
        ASSERT_EQ(device.Geometry().draws.size(), drawn + 1);
        const auto& draw = device.Geometry().draws.back();
        EXPECT_EQ(draw.vertices, 20u);
        EXPECT_EQ(draw.topology, int32_t(kPrimitiveQuads));
        ASSERT_EQ(draw.vertexBytes.size(), 20 * sizeof(LegacyParticleVertex));
        EXPECT_EQ(std::memcmp(draw.vertexBytes.data(), expected.data(), draw.vertexBytes.size()), 0);
        queue.Clear();
    }
    // The render manager and the screen hooks are global and outlast the test, so the camera
    // pointer and the callback are taken out again.
    GetRenderManager().SetCurrentCameraOnly(nullptr);
    GetRenderManager().Clear();
    SetShellScreenHooks(ShellScreenHooks());
    // The node set-up makes the built-in fallback material.
    DestroyAndFreeObject(GetDefaultMaterial());
}

TEST_F(LegacyRendererTest, BoundsAreTheEmittersBoxPaddedByTheGrownHalfDiagonal)
{
    GameObject* gameObject = Spawn("Sparks", {"EllipsoidParticleEmitter", "ParticleRenderer"});
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(gameObject);
    ParticleRenderer& renderer = Get<ParticleRenderer>(gameObject);
    renderer.UpdateTransformInfo(1);
    EXPECT_EQ(renderer.GetWorldAABB().m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
    emitter.EmitOne(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(), 0.0f, 0.0f);
    emitter.EmitOne(Vector3f(3, 2, -1), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(), 0.0f, 0.0f);
    // The grown size is set by hand, as no emitter update runs here to work it out.
    emitter.GetInfo().maxParticleSizeGrown = 2.0f;
    emitter.GetInfo().useWorldSpace = true;
    renderer.UpdateTransformInfo(2);
    const AABB world = renderer.GetWorldAABB();
    // A square of side 2 has a half diagonal of 2 × 0.7071 = 1.414, the farthest a corner can
    // reach at any rotation. The positions alone span an extent of (1, 0, 2), and the padding is
    // added on every axis.
    const float pad = 2.0f * 0.70710677f;
    ExpectNear(world.m_Center, Vector3f(2, 2, 1), "centre");
    ExpectNear(world.m_Extent, Vector3f(1 + pad, pad, 2 + pad), "extent");
}

TEST_F(LegacyRendererTest, LocalParticlesAreDrawnThroughTheTransformAndStretchedOnesPadTheirBounds)
{
    std::vector<ParticleRecord> particles = {At(Vector3f(1, 0, 0), 2.0f)};
    LegacyParticleRenderNodeData data = Node(particles, kLegacyParticleBillboard);
    data.useWorldSpace = false;
    // A quarter turn about y and a move: local x is world -z.
    data.particleToWorld.SetTR(Vector3f(0, 0, -10), EulerToQuaternion(Vector3f(0.0f, 3.1415927f / 2.0f, 0.0f)));
    const std::vector<LegacyParticleVertex> quads = Quads(data);
    // The transform moves only the centre: (1, 0, 0) turns to (0, 0, -1) and shifts to (0, 0,
    // -11). The corners are still laid out along the camera's axes, so P0 is one unit left and one
    // up.
    ExpectNear(quads[0].position, Vector3f(-1, 1, -11), "P0 around the world centre (0, 0, -11)");

    GameObject* gameObject = Spawn("Trails", {"EllipsoidParticleEmitter", "ParticleRenderer"});
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(gameObject);
    ParticleRenderer& renderer = Get<ParticleRenderer>(gameObject);
    emitter.EmitOne(Vector3f(0, 0, 0), Vector3f(2, 0, 0), 1.0f, 1.0f, ColorRGBA32(), 0.0f, 0.0f);
    emitter.GetInfo().useWorldSpace = true;
    renderer.m_StretchParticles = kLegacyParticleStretchedBehind;
    renderer.UpdateTransformInfo(1);
    // The tail (length scale 2) x (size 1) / (speed 2) x (velocity 2)
    // behind the particle; no size padding before an update.
    const AABB world = renderer.GetWorldAABB();
    // The tail reaches from x = 0 back to x = -2, so the box is centred on -1 with an extent of 1,
    // and stays flat in y and z.
    ExpectNear(world.m_Center, Vector3f(-1, 0, 0), "centre");
    ExpectNear(world.m_Extent, Vector3f(1, 0, 0), "extent");
}
