/*
 * Turns a list of points into the vertices of one triangle strip and hands the result to the
 * render queue. BuildLineStrip sizes a scratch view of the line, has PrepareSegments fill it with
 * transformed points, lengths, side normals and corner offsets, then walks the points in order,
 * sampling colour and width and appending vertices. Normals and corner offsets must be complete
 * before the first vertex is written, because a point also reads its neighbours' entries. The
 * vertex count is computed separately and has to agree with what the emitters write. Around this,
 * the preparation code picks the matrices, runs the write jobs, remembers the camera they were for
 * and adds the draw node.
 */
#include "Runtime/Renderers/LineGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/FloatMinMax.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Renderers/LineParameters.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;
// Compared with squared lengths, so a segment shorter than 0.001 counts as having no direction. It
// is also the lower limit of the total length.
constexpr float kDegenerate = 0.000001f;

// The refined reciprocal square root applied to a component of a vector
// whose square length is s: r = min(0.9999998 / sqrt(s), largest float) and
// one Newton step, v × (3.0000002 - r s r) × 0.5 × r in that order, so a zero
// vector stays zero.
float RefineTimes(float v, float s)
{
    // For s = 0 the division gives infinity, and infinity times a zero component would be NaN; the
    // cap keeps the factor finite so the product is zero.
    const float r = MinNumber(0.9999998f / std::sqrt(s), FLT_MAX);
    return v * (3.0000002f - r * s * r) * 0.5f * r;
}

using Vec2 = LineSide;

using LineStripScratch = LineSegments;

Vec2 Normalized(float x, float y)
{
    NormalizeLine2D(x, y);
    return Vec2{x, y};
}

float ClampSlope(float k)
{
    return MaxNumber(MinNumber(k, 100000.0f), -100000.0f);
}

float Clamp01(float v)
{
    return MaxNumber(MinNumber(v, 1.0f), 0.0f);
}

// The slope of the line tangent to the unit circle at the unit vector a.
float TangentSlope(const float a[2])
{
    // A normal along x, such as (1, 0), has a vertical tangent: the division by zero gives an
    // infinity, which the clamp turns into a steep but finite slope of magnitude 100000.
    return ClampSlope(a[0] / -a[1]);
}

// ComputeMiterOffset with the slopes at a and b given: along a ribbon each
// corner's outgoing slope is the next one's incoming slope.
void MiterFromSlopes(const float a[2], const float b[2], float kA, float kB, float out[2])
{
    // Equal slopes mean tangents that never meet, either on a straight run or where the line
    // doubles back on itself. The incoming normal then serves as the offset, and the division
    // below never sees a difference near zero.
    if (std::fabs(kA - kB) < 0.00001f)
    {
        out[0] = a[0];
        out[1] = a[1];
        return;
    }
    // The tangents' intersection in double precision: with a slope at the
    // clamp the float form loses the corner to cancellation.
    const double cA = double(a[1]) - double(kA) * a[0];
    const double cB = double(b[1]) - double(kB) * b[0];
    // Each tangent is y = k x + c, and the corner is where the two agree. For a = (0, 1) and b =
    // (1, 0): kA = 0, cA = 1, kB = -100000, cB = 100000, so x = 99999 / 100000 and y = 1, close to
    // the exact corner (1, 1).
    const double ix = (cB - cA) / (double(kA) - double(kB));
    const float px = float(ix);
    const float py = float(double(kA) * ix + cA);
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    const float sx = a[0] + b[0], sy = a[1] + b[1];
    // Fades the corner back to plain a when the normals are almost equal or almost opposite, where
    // the intersection is unstable. The weight reaches 1 once both the difference and the sum have
    // a squared length of at least 0.02.
    const float weight = MinNumber(Clamp01(50.0f * (dx * dx + dy * dy)), Clamp01(50.0f * (sx * sx + sy * sy)));
    float rx = a[0] + weight * (px - a[0]);
    float ry = a[1] + weight * (py - a[1]);
    const float square = rx * rx + ry * ry;
    // A sharp turn sends the intersection far away. Past 4 half widths (square 16) the offset
    // keeps its direction and is shortened to length 4.
    if (square > 16.0f)
    {
        rx = RefineTimes(rx, square) * 4.0f;
        ry = RefineTimes(ry, square) * 4.0f;
    }
    out[0] = rx;
    out[1] = ry;
}

// Fills every array of the scratch view. Count, loop and alignment must already be set and
// Allocate called; a loop needs n + 2 entries, and at least two entries are needed because entry 0
// borrows the segment of entry 1.
float PrepareLineSegments(LineStripScratch& scratch, const Matrix4x4f& input, const Vector3f* points, int32_t n)
{
    const int32_t w = scratch.count;
    Vector4f* q = scratch.points;
    auto transform = [&input](const Vector3f& p)
    {
        const Vector3f t = input.MultiplyPoint3(p);
        return Vector4f(t.x, t.y, t.z, 1.0f);
    };
    if (!scratch.loop)
    {
        for (int32_t i = 0; i < n; ++i)
            q[i] = transform(points[i]);
    }
    else
    {
        const int32_t m = n - 1;
        for (int32_t i = 0; i < m; ++i)
            q[i + 1] = transform(points[i]);
        // Wraps the closed line so the first and last points have neighbours on both sides. With
        // stored points A, B, C (n = 4) the array becomes C A B C A B. The copies read entries
        // filled by the loop above, so they must come after it.
        q[0] = q[m];
        q[m + 1] = q[1];
        q[m + 2] = q[2 <= m ? 2 : 1];
    }

    float total = 0.0f;
    Vector3f lastValid;
    bool haveValid = false;
    for (int32_t i = 0; i < w; ++i)
    {
        // Entry i describes the segment that ends at point i; the first point has none and takes
        // the direction of the one that follows. The vector d runs backwards, from this point to
        // the previous one.
        const int32_t j = i >= 1 ? i : 1;
        Vector3f d(q[j - 1].x - q[j].x, q[j - 1].y - q[j].y, q[j - 1].z - q[j].z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float stored = 0.0f;
        if (!scratch.loop)
            stored = i > 0 ? length : 0.0f;
        else
            stored = i > 1 && i < w - 1 ? length : 0.0f;
        scratch.lengths[i] = stored;
        total += stored;

        auto square = [](const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
        // Coincident points have no direction of their own. The next segment is tried first, then
        // the last usable direction, then the x axis, so that a normal can still be formed. The
        // stored length above stays that of the real segment.
        if (square(d) < kDegenerate && j < w - 1)
            d = Vector3f(q[j].x - q[j + 1].x, q[j].y - q[j + 1].y, q[j].z - q[j + 1].z);
        if (square(d) < kDegenerate)
            d = haveValid ? lastValid : Vector3f(1.0f, 0.0f, 0.0f);
        else
        {
            lastValid = d;
            haveValid = true;
        }

        if (scratch.alignment == kLineAlignmentLocal)
            scratch.normals[i] = Normalized(d.y, -d.x);
        else
        {
            // The view normal comes from the cross product of the point's position and d, which
            // vanishes for a point at the origin. Components are pushed out to at least 0.01 with
            // their sign kept, negative zero included.
            auto atLeast = [](float c) { return std::fabs(c) < 0.01f ? (std::signbit(c) ? -0.01f : 0.01f) : c; };
            const float px = atLeast(q[i].x), py = atLeast(q[i].y), pz = atLeast(q[i].z);
            scratch.normals[i] = Normalized(py * d.z - pz * d.y, pz * d.x - px * d.z);
        }
    }
    float a[2] = {0.0f, 0.0f};
    float slopeA = 0.0f;
    if (w > 2)
    {
        a[0] = -scratch.normals[1].x;
        a[1] = -scratch.normals[1].y;
        slopeA = TangentSlope(a);
    }
    // The miter at index i belongs to point i + 1, between the segments ending at i + 1 and i + 2.
    // Normals are negated, so the offset points to the side opposite the normal, which is the side
    // written with v = 1.
    for (int32_t i = 0; i + 2 < w; ++i)
    {
        const float b[2] = {-scratch.normals[i + 2].x, -scratch.normals[i + 2].y};
        const float slopeB = TangentSlope(b);
        float out[2];
        MiterFromSlopes(a, b, slopeA, slopeB, out);
        scratch.miters[i] = Vec2{out[0], out[1]};
        a[0] = b[0];
        a[1] = b[1];
        slopeA = slopeB;
    }
    // The lower limit lets the caller divide by the total even when all points coincide.
    return MaxNumber(total, kDegenerate);
}

// Carries the running write address. The emitters share one writer by reference, so their vertices
// follow one another without gaps.
struct LineWriter
{
    LineVertex* at;
    const Matrix4x4f* output;
    ColorRGBA32 color;
    float u;

    void Write(float x, float y, float z, float v)
    {
        LineGeometry::WriteVertex(at, *output, Vector3f(x, y, z), color, u, v);
        ++at;
    }
};

Vec2 RotateUnit2D(const Vec2& n, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vec2{c * n.x - s * n.y, s * n.x + c * n.y};
}

// Writes a fan as vertex pairs: one fixed inner corner, and an outer vertex that swings from the
// incoming normal to the outgoing one. With 4 corner vertices that is 5 pairs.
void EmitRoundCorner(const LineStripScratch& scratch, int32_t i, LineWriter& writer, float h, bool firstPairOnly)
{
    const Vector4f& p = scratch.points[i];
    const Vec2 n0 = scratch.normals[i];
    const Vec2 n1 = scratch.normals[i + 1];
    const Vec2 m = scratch.miters[i - 1];
    float delta = std::atan2(n1.y, n1.x) - std::atan2(n0.y, n0.x);
    // Takes the shorter way round: from 170 to -170 degrees the raw difference is -340, which
    // becomes +20. Without the wrap the fan would sweep almost a full circle.
    if (delta > kPi)
        delta -= 2.0f * kPi;
    else if (delta <= -kPi)
        delta += 2.0f * kPi;
    float s = delta >= 0.0f ? -1.0f : 1.0f;
    if (p.z > 0.0f)
        s = -s;
    // The inner corner sits on the miter offset, and the outer rim lies a full width (2h) away
    // from it, so the ribbon keeps its width through the turn.
    const float ix = p.x + s * m.x * h, iy = p.y + s * m.y * h;
    const int32_t steps = firstPairOnly ? 0 : scratch.corners;
    for (int32_t k = 0; k <= steps; ++k)
    {
        const Vec2 r = RotateUnit2D(n0, float(k) * delta / float(scratch.corners));
        const float ox = ix + 2.0f * h * s * r.x, oy = iy + 2.0f * h * s * r.y;
        // Whichever way the line turns, the vertex on the miter's positive side goes first with v
        // = 1. Swapping the pair here keeps the texture from flipping between left and right
        // turns.
        if (s < 0.0f)
        {
            writer.Write(ox, oy, p.z, 1.0f);
            writer.Write(ix, iy, p.z, 0.0f);
        }
        else
        {
            writer.Write(ix, iy, p.z, 1.0f);
            writer.Write(ox, oy, p.z, 0.0f);
        }
    }
}

// Writes a half disc as caps + 2 pairs of rim and centre, that is 2 × caps + 4 vertices. The angle
// covers half a turn starting at the normal, and v on the rim runs from 0 to 1 to match the ribbon
// edges it joins, with 0.5 at the centre.
void EmitLineCap(const LineStripScratch& scratch, int32_t i, bool end, LineWriter& writer, float h)
{
    const Vector4f& p = scratch.points[i];
    const Vec2 n = scratch.normals[i];
    const int32_t c = scratch.caps + 1;
    const bool positive = p.z > 0.0f ? end : !end;
    for (int32_t j = 0; j <= c; ++j)
    {
        const float angle = (positive ? 1.0f : -1.0f) * float(j) * kPi / float(c);
        const Vec2 r = RotateUnit2D(n, angle);
        const float ex = p.x + h * r.x, ey = p.y + h * r.y;
        const float rim = float(j) / float(c);
        if (positive)
        {
            writer.Write(ex, ey, p.z, rim);
            writer.Write(p.x, p.y, p.z, 0.5f);
        }
        else
        {
            writer.Write(p.x, p.y, p.z, 0.5f);
            writer.Write(ex, ey, p.z, rim);
        }
    }
}

void EmitLinePointVertices(const LineStripScratch& scratch, int32_t i, LineWriter& writer, float h)
{
    const int32_t w = scratch.count;
    const Vector4f& p = scratch.points[i];
    if (i > 0 && i < w - 1)
    {
        if (scratch.corners >= 1)
        {
            // In a loop, point w - 2 is the first point again and its fan was already written at
            // the start. One pair is enough to close the strip on that fan's first edge.
            EmitRoundCorner(scratch, i, writer, h, scratch.loop && i == w - 2);
            return;
        }
        Vec2 m = scratch.miters[i - 1];
        // When the neighbouring segment is shorter than the half width, two full miters could
        // cross over each other, so this one is averaged with that neighbour's. The index tests
        // keep the lookup inside the w - 2 miters.
        if (scratch.lengths[i + 1] < h && i < w - 2)
            m = Vec2{(m.x + scratch.miters[i].x) * 0.5f, (m.y + scratch.miters[i].y) * 0.5f};
        else if (scratch.lengths[i] < h && i > 1)
            m = Vec2{(m.x + scratch.miters[i - 2].x) * 0.5f, (m.y + scratch.miters[i - 2].y) * 0.5f};
        writer.Write(p.x + m.x * h, p.y + m.y * h, p.z, 1.0f);
        writer.Write(p.x - m.x * h, p.y - m.y * h, p.z, 0.0f);
        return;
    }
    const Vec2 n = scratch.normals[std::min(i + 1, w - 1)];
    // The start cap comes before the end pair and the end cap after it, so the strip runs on
    // through cap, ribbon and cap.
    if (i == 0 && scratch.caps >= 1)
        EmitLineCap(scratch, i, false, writer, h);
    writer.Write(p.x - n.x * h, p.y - n.y * h, p.z, 1.0f);
    writer.Write(p.x + n.x * h, p.y + n.y * h, p.z, 0.0f);
    if (i == w - 1 && scratch.caps >= 1)
        EmitLineCap(scratch, i, true, writer, h);
}
} // namespace

// Divides one float block into four arrays. For w = 5 it holds 41 floats: points from 0, lengths
// from 20, normals from 25 and miters from 35. The pointers lead into storage, so resizing it any
// other way would leave them dangling, and the contents are undefined until the segments are
// prepared.
void LineSegments::Allocate(int32_t w)
{
    count = w;
    const int32_t miterCount = w > 2 ? w - 2 : 0;
    storage.resize_uninitialized(uint32_t(4 * w + w + 2 * w + 2 * miterCount));
    float* at = storage.data();
    points = reinterpret_cast<Vector4f*>(at);
    lengths = at + 4 * w;
    normals = reinterpret_cast<LineSide*>(lengths + w);
    miters = reinterpret_cast<LineSide*>(lengths + 3 * w);
}

float LineGeometry::PrepareSegments(LineSegments& segments, const Matrix4x4f& ribbonView, const Vector3f* points,
                                    int32_t n)
{
    return PrepareLineSegments(segments, ribbonView, points, n);
}

void LineGeometry::WriteVertex(LineVertex* at, const Matrix4x4f& toWorld, const Vector3f& position, ColorRGBA32 color,
                               float u, float v)
{
    at->position = toWorld.MultiplyPoint3(position);
    at->color = color;
    at->u = u;
    at->v = v;
}

// The caller must have room at the address for the point's vertices: 2 + 2 × corners for an
// interior point, or a pair plus 2 × caps + 4 for a capped end. Calling it for points in ascending
// order yields one continuous strip.
LineVertex* LineGeometry::WritePointVertices(const LineSegments& segments, int32_t i, LineVertex* at,
                                             const Matrix4x4f& toWorld, ColorRGBA32 color, float u, float halfWidth)
{
    LineWriter writer{at, &toWorld, color, u};
    EmitLinePointVertices(segments, i, writer, halfWidth);
    return writer.at;
}

void NormalizeLine2D(float& x, float& y)
{
    // Taken before either component is overwritten, since both are scaled by the same length.
    const float s = x * x + y * y;
    x = RefineTimes(x, s);
    y = RefineTimes(y, s);
}

void ComputeMiterOffset(const float a[2], const float b[2], float out[2])
{
    MiterFromSlopes(a, b, TangentSlope(a), TangentSlope(b), out);
}

int32_t ClampLineRoundVertices(int32_t count)
{
    return std::clamp(count, 0, kLineMaxRoundVertices);
}

// Must follow the emitters exactly, as the count sizes the output. An open line of 5 points with 4
// corner and 2 cap vertices gives 10 + 2 × 4 × 3 + 16 = 50; as a loop it gives 10 + 2 × 4 × 4 =
// 42, without caps.
int64_t ComputeLineVertexCount(int32_t pointCount, int32_t numCornerVertices, int32_t numCapVertices, bool loop)
{
    if (pointCount < 2)
        return 0;
    const int64_t n = pointCount;
    const int64_t corners = ClampLineRoundVertices(numCornerVertices);
    const int64_t caps = ClampLineRoundVertices(numCapVertices);
    // A loop needs three points (two stored ones and the first again).
    loop = loop && n >= 3;
    const int64_t cornerPoints = loop ? n - 1 : n - 2;
    int64_t count = 2 * n + 2 * corners * cornerPoints;
    if (caps > 0 && !loop)
        count += 4 * caps + 8;
    return count;
}

// The output must have room for the computed count before the call. Missing pointers or fewer than
// 2 points write nothing.
void BuildLineStrip(const LineStripInput& input)
{
    const int32_t n = input.pointCount;
    if (n < 2 || input.output == nullptr || input.parameters == nullptr || input.points == nullptr)
        return;
    const LineParameters& params = *input.parameters;
    LineStripScratch scratch;
    scratch.loop = input.loop && n >= 3;
    scratch.corners = ClampLineRoundVertices(params.numCornerVertices);
    scratch.caps = scratch.loop ? 0 : ClampLineRoundVertices(params.numCapVertices);
    scratch.alignment = params.alignment;
    scratch.Allocate(scratch.loop ? n + 2 : n);
    const float total = LineGeometry::PrepareSegments(scratch, input.inputMatrix, input.points, n);
    float inverse = 1.0f / total;
    if (std::isnan(inverse))
        inverse = 0.0f;
    // In tile mode u grows with distance: halfway along a line of length 8 it is 4. In the other
    // modes it runs from 0 to 1.
    const float textureScale = params.textureMode == kLineTextureTile ? total : 1.0f;

    LineVertex* at = input.output;
    // Skips the padding entries of a loop. Their stored lengths are zero, so the running distance
    // is 0 at the first point drawn and reaches the total at the closing one.
    const int32_t first = scratch.loop ? 1 : 0;
    const int32_t last = scratch.loop ? scratch.count - 2 : n - 1;
    float along = 0.0f;
    for (int32_t i = 0; i < first; ++i)
        along += scratch.lengths[i];
    const bool stepped = params.colorGradient.m_Mode != kGradientModeBlend;
    // Four points at a time: their colours in one 4-wide gradient sample.
    for (int32_t block = first; block <= last; block += 4)
    {
        const int32_t lanes = std::min(4, last - block + 1);
        float times[4];
        for (int32_t k = 0; k < lanes; ++k)
        {
            along += scratch.lengths[block + k];
            // Summing in steps can round slightly past the total, so the position is held within 0
            // to 1.
            times[k] = std::clamp(along * inverse, 0.0f, 1.0f);
        }
        // The gradient sampler takes four times at once. A final block of 2 points repeats its
        // last time, so no uninitialised value is read.
        for (int32_t k = lanes; k < 4; ++k)
            times[k] = times[lanes - 1];
        ColorRGBA32 colors[4];
        if (stepped)
            params.colorGradient.EvaluateFixed(times, colors);
        else
            params.colorGradient.EvaluateBlend(times, colors);
        for (int32_t k = 0; k < lanes; ++k)
        {
            const float t = times[k];
            ColorRGBA32 color = colors[k];
            if (input.swapColorBytes)
                std::swap(color.r, color.b);
            const float width = params.widthCurve.EvaluateUncached(t) * params.widthMultiplier;
            at = LineGeometry::WritePointVertices(scratch, block + k, at, input.outputMatrix, color, t * textureScale,
                                                  width * 0.5f);
        }
    }
}

// --- Preparation helpers ---------------------------------------------------------

bool CanReuseLineGeometry(const LineGeometryRecord& record, const LineCameraState& camera)
{
    if (!record.chunk.IsValid())
        return false;
    DynamicGeometryBuffer* buffer = GetGfxDevice().GetDynamicGeometryBuffer();
    if (buffer == nullptr || !buffer->ValidateHandle(record.chunk))
        return false;
    // Compares bits, so 0 and -0 count as different and cause a rebuild. Changes to points, width
    // or colours are not noticed here.
    return record.cachedCullingMask == camera.cullingMask &&
           std::memcmp(record.cachedWorldToCamera.m_Data, camera.worldToCamera.m_Data, sizeof(Matrix4x4f)) == 0 &&
           std::memcmp(record.cachedWorldToClip.m_Data, camera.worldToClip.m_Data, sizeof(Matrix4x4f)) == 0;
}

void ChooseLineMatrices(int32_t alignment, const LineCameraState& camera, const Matrix4x4f& world, bool localPoints,
                        Matrix4x4f& input, Matrix4x4f& output)
{
    if (alignment == kLineAlignmentView)
    {
        input = camera.worldToCamera;
        output = camera.cameraToWorld;
    }
    else
    {
        InvertMatrix3x4(world, input);
        output = world;
    }
    // Puts the local-to-world step in front of the mapping already chosen, so this has to come
    // after input is set.
    if (localPoints)
        MultiplyMatrices4x4(&input, &world, &input);
}

void ScheduleLineGeometryJobs(void (*job)(DynamicGeometryRequest* request), DynamicGeometryRequest* requests,
                              LineGeometryRecord* const* records, int32_t count, const LineCameraState& camera)
{
    if (count <= 0)
        return;
    // A running byte offset: vertex counts 10 and 6 place the first two records at 0 and 240, and
    // a third at 384. Requests and records are matched by index.
    uint64_t offset = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        LineGeometryRecord& record = *records[i];
        record.firstVertexOffset = uint32_t(offset);
        record.cachedWorldToCamera = camera.worldToCamera;
        record.cachedWorldToClip = camera.worldToClip;
        record.cachedCullingMask = camera.cullingMask;
        offset += uint64_t(requests[i].vertexCount) * kLineVertexStride;
    }
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(job, nullptr, nullptr, requests, count, kPrimitiveTriangleStrip, chunk);
    // The job records are the caller's: the writes end here, before they go.
    device.FinishDynamicGeometryJobs();
    // All records share one chunk and differ by their offsets. It is stored after the jobs finish,
    // so the handle a record receives refers to completed writes.
    for (int32_t i = 0; i < count; ++i)
        records[i]->chunk = chunk;
}

int32_t AddLineGeometryRenderNode(RenderNodeQueue& queue, RenderableBase& renderable, const LineGeometryRecord& record,
                                  int64_t vertexCount, int32_t rendererType, float userWord, int32_t nodeIndex,
                                  bool mayLoad, PagedBumpBuffer* pagedBuffer)
{
    if (vertexCount <= 0 || vertexCount > kLineMaxVertexCount)
        return -1;
    RenderNodeSource source;
    source.renderable = &renderable;
    source.userWord = userWord;
    source.nodeIndex = queue.AddNode(RenderNode(), nodeIndex);
    source.mayLoad = mayLoad;
    source.pagedBuffer = pagedBuffer;
    const int32_t index = PrepareRenderNodeForRenderer(queue, source);
    if (index < 0)
    {
        // The node was added before the set-up could fail, so it is removed again, but only when
        // it is the last one; popping otherwise would drop a different node.
        if (source.nodeIndex == queue.GetNodeCount() - 1)
            queue.PopNode();
        return -1;
    }
    RenderNode& node = queue.GetNodes()[index];
    struct NodeData
    {
        LineGeometryRecord record;
        int32_t vertexCount;
    };
    void* memory = queue.AllocateNodeData(sizeof(NodeData));
    // The node draws from its own copy of the record, because the renderer's record is overwritten
    // when geometry is scheduled for another camera. The chunk pointer below therefore leads into
    // this copy.
    NodeData* data = new (memory) NodeData{record, int32_t(vertexCount)};
    node.nodeData = data;
    node.geometryChunk = &data->record.chunk;
    // The offset is a whole multiple of the stride, so the division is exact: byte 240 is vertex
    // 10.
    node.firstVertex = data->record.firstVertexOffset / kLineVertexStride;
    node.vertexCount = uint32_t(vertexCount);
    node.geometryTopology = kPrimitiveTriangleStrip;
    node.draw = &DrawLineGeometryNode;
    node.batchDraw = &DrawLineGeometryNodeBatch;
    node.drawKind = kRenderNodeKindCustom;
    node.nodeTypeWord = rendererType;
    return index;
}
