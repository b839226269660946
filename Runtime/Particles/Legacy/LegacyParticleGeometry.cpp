/*
 * Turns a render node's particles into world-space quads, four vertices each, written straight to
 * the caller's buffer. WriteLegacyParticleQuads first gathers matrices, axes and limits into a
 * Writer, then sorts a copy of the particles if the mode asks for it, and last runs one loop that
 * sends each particle to Flat or Stretched. Both end in Corners, which adds the texture tile,
 * colour and normal. The matrices must be ready before the loop, because the size limits, the sort
 * keys and the stretched corners are computed from them.
 */
#include "Runtime/Particles/Legacy/LegacyParticleGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

namespace
{
struct SortEntry
{
    float key;
    int32_t index;
};

constexpr size_t kSortStackBytes = 2000;

float Depth(const Matrix4x4f& view, const Vector3f& p)
{
    // The view-space z of p, read from the third row of a matrix stored column by column.
    return view[2] * p.x + view[6] * p.y + view[10] * p.z + view[14];
}

Vector3f PushAwayFromZero(const Vector3f& v)
{
    // Keeps the sign and raises the magnitude to at least 0.01: 0.003 becomes 0.01, -0.003 becomes
    // -0.01 and 5 stays 5. Testing the sign bit sends -0.0 to the negative side.
    auto push = [](float c)
    {
        if (std::signbit(c))
            return std::min(c, -0.01f);
        return std::max(c, 0.01f);
    };
    return Vector3f(push(v.x), push(v.y), push(v.z));
}

// The two-dimensional normalisation of the stretched-behind width: an
// estimate of 1 / sqrt(L), capped, refined by one Newton step.
void NormalizeWidth(float& x, float& y)
{
    const float length = x * x + y * y;
    float r0 = (1.0f / std::sqrt(length)) * 0.99999982f;
    // A length of 0 makes the estimate infinite and the cap makes it FLT_MAX. The Newton step then
    // overflows to infinity, and 0 times infinity leaves NaN in x and y, which is how Stretched
    // recognises a quad without a width.
    if (!(r0 <= FLT_MAX))
        r0 = FLT_MAX;
    const float r = 0.5f * r0 * (3.0000002f - length * r0 * r0);
    x *= r;
    y *= r;
}

// What the writing reads, copied out of the node's data: the loops then
// read no value that the vertices they write could alias.
struct Writer
{
    Matrix4x4f M, V, C, MV;
    Vector3f normal;
    Vector3f R4, U4;
    bool swapRedBlue;
    int32_t mode;
    bool useWorldSpace;
    float sizeDepthFactor, sizeConstant;
    Vector3f cameraVelocity;
    float lengthScale, velocityScale;
    const Rectf* uvTiles;
    int32_t uvTileCount, uvFrameCount;

    void Corners(LegacyParticleVertex* out, const ParticleRecord& p, const Vector3f corners[4]) const
    {
        float x = 0.0f, y = 0.0f, w = 1.0f, h = 1.0f;
        if (uvTileCount >= 1 && uvTiles != nullptr)
        {
            // The remaining life as a fraction. A division 0 / 0 gives NaN, which fails the test
            // below and counts as 0.
            float f = p.energy / p.startEnergy;
            f = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
            // Frames advance as energy falls. With 4 tiles, uvFrameCount 8 and energy 1 of 4, f is
            // 0.25, frames is 6 and tile 6 % 4 = 2 is shown. The upper bound on frames keeps the
            // cast to uint32_t defined.
            const float frames = (1.0f - f) * float(uvFrameCount);
            const uint32_t frame = frames >= 1.0f ? (frames < 4294967040.0f ? uint32_t(frames) : 0xFFFFFFFFu) : 0u;
            const Rectf& rect = uvTiles[frame % uint32_t(uvTileCount)];
            x = rect.x;
            y = rect.y;
            w = rect.width;
            h = rect.height;
        }
        ColorRGBA32 color = p.color;
        if (swapRedBlue)
            std::swap(color.r, color.b);
        const uint32_t packed = color.GetPacked();
        // Corners 0 and 1 take the tile's y + h edge, so callers must pass the corners in this
        // order around the quad.
        out[0] = LegacyParticleVertex{corners[0], normal, packed, x, y + h};
        out[1] = LegacyParticleVertex{corners[1], normal, packed, x + w, y + h};
        out[2] = LegacyParticleVertex{corners[2], normal, packed, x + w, y};
        out[3] = LegacyParticleVertex{corners[3], normal, packed, x, y};
    }

    float SizeLimit(float depth) const { return sizeDepthFactor * depth + sizeConstant; }

    void Flat(LegacyParticleVertex* out, const ParticleRecord& p, bool& rotated) const
    {
        const bool planar = mode == kLegacyParticleHorizontalBillboard || mode == kLegacyParticleVerticalBillboard;
        const Vector3f c = useWorldSpace ? p.position : M.MultiplyPoint3(p.position);
        // The flag belongs to the whole loop: after the first rotated particle, later ones take
        // the rotated branches as well. An angle of 0 leaves the axes unchanged there, but in the
        // planar modes the size limit then comes from the depth of the centre.
        if (p.rotation != 0.0f)
            rotated = true;
        Vector3f R, U;
        if (!planar)
        {
            const float half = std::min(p.size, SizeLimit(Depth(V, c))) * 0.5f;
            R = C.GetAxisX() * half;
            U = C.GetAxisY() * half;
            if (rotated)
            {
                const float s = std::sin(p.rotation), co = std::cos(p.rotation);
                // Copies are needed because R is overwritten before U is computed from the old
                // pair.
                const Vector3f r = R, u = U;
                R = r * co - u * s;
                U = u * co + r * s;
            }
        }
        else if (!rotated)
        {
            // The limit is taken at a depth reduced by the centre-to-corner distance of a square
            // with side p.size, about 1.41 for size 2.
            const float half = std::min(p.size, SizeLimit(Depth(V, c) - p.size * 0.70710677f)) * 0.5f;
            R = R4 * half;
            U = U4 * half;
        }
        else
        {
            const float half = std::min(p.size, SizeLimit(Depth(V, c))) * 0.5f;
            const float s = std::sin(p.rotation), co = std::cos(p.rotation);
            R = (R4 * co + U4 * s) * half;
            U = (U4 * co - R4 * s) * half;
        }
        const Vector3f corners[4] = {c - R + U, c + R + U, c + R - U, c - R - U};
        Corners(out, p, corners);
    }

    void Stretched(LegacyParticleVertex* out, const ParticleRecord& p) const
    {
        const Vector3f v = p.velocity - cameraVelocity;
        const float speed2 = SqrMagnitude(v);
        // v * k has length lengthScale * size + speed * velocityScale. With speed 2, size 1,
        // lengthScale 3 and velocityScale 0.5, k is 2 and the stretch is 4. A nearly resting
        // particle gets 0, which avoids dividing by a tiny speed.
        const float k = speed2 > 1e-5f ? lengthScale * p.size / std::sqrt(speed2) + velocityScale : 0.0f;
        const Vector3f e = MV.MultiplyPoint3(p.position);
        Vector3f t;
        float px, py;
        bool collapsed = false;
        if (mode == kLegacyParticleStretched)
        {
            t = MV.MultiplyPoint3(p.position + v * k);
            float dx = t.x - e.x, dy = t.y - e.y;
            // Seen end-on, the stretch has no usable direction on screen, so the x axis stands in
            // and the width falls along y.
            if (dx * dx + dy * dy < 1e-5f)
            {
                dx = 1.0f;
                dy = 0.0f;
            }
            const float s = std::min(p.size, SizeLimit(t.z));
            // (-dy, dx) is the stretch turned by a right angle and scaled to half the size: dx 3,
            // dy 4 and s 1 give (-0.4, 0.3), whose length is 0.5.
            const float scale = s * 0.5f / std::sqrt(dx * dx + dy * dy);
            px = -dy * scale;
            py = dx * scale;
        }
        else
        {
            t = MV.MultiplyPoint3(p.position - v * k);
            const float s = std::min(p.size, SizeLimit(t.z));
            // The cross product is perpendicular to both the line from the camera and the stretch,
            // which turns the quad's width to the camera. A particle with k = 0 has e equal to t,
            // so the product is zero and the quad collapses.
            const Vector3f cross = Cross(PushAwayFromZero(e), e - t);
            px = cross.x;
            py = cross.y;
            NormalizeWidth(px, py);
            px *= s * 0.5f;
            py *= s * 0.5f;
            collapsed = !std::isfinite(px) || !std::isfinite(py);
        }
        Vector3f corners[4];
        if (collapsed)
        {
            const Vector3f head = C.MultiplyPoint3(e);
            corners[0] = corners[1] = corners[2] = corners[3] = head;
        }
        else
        {
            corners[0] = C.MultiplyPoint3(Vector3f(e.x + px, e.y + py, e.z));
            corners[1] = C.MultiplyPoint3(Vector3f(t.x + px, t.y + py, t.z));
            corners[2] = C.MultiplyPoint3(Vector3f(t.x - px, t.y - py, t.z));
            corners[3] = C.MultiplyPoint3(Vector3f(e.x - px, e.y - py, e.z));
        }
        Corners(out, p, corners);
    }
};
} // namespace

VertexChannelsInfo LegacyParticleVertexLayout()
{
    VertexChannelsInfo layout;
    // The byte offsets 0, 12, 24 and 28 follow the member order of LegacyParticleVertex and must
    // change with it.
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 24, kVertexFormatColor, 4};
    layout.channels[kVertexChannelTexCoord0] = {0, 28, kVertexFormatFloat, 2};
    return layout;
}

int32_t LegacyUVFrameCount(float cycles, int32_t tileCount)
{
    const float frames = cycles * float(tileCount);
    // Written negated so that NaN also returns 0. A product of 0.8 gives 0, and 2.5 cycles of 4
    // tiles give 10.
    if (!(frames >= 1.0f))
        return 0;
    return frames >= 2147483520.0f ? 2147483647 : int32_t(frames);
}

void WriteLegacyParticleQuads(const LegacyParticleRenderNodeData& data, LegacyParticleVertex* out, bool swapRedBlue)
{
    if (data.particleCount <= 0 || data.particles == nullptr)
        return;
    int32_t mode = data.renderMode;
    if (mode < 0 || mode > kLegacyParticleVerticalBillboard)
        mode = kLegacyParticleBillboard;
    // The initialisers are positional, so their order must match Writer's members; the empty ones
    // are M, C, MV, normal, R4 and U4, and those the mode needs are filled below.
    Writer writer{{},
                  data.worldToCamera,
                  {},
                  {},
                  {},
                  {},
                  {},
                  swapRedBlue,
                  mode,
                  data.useWorldSpace,
                  data.sizeDepthFactor,
                  data.sizeConstant,
                  data.cameraVelocity * data.cameraVelocityScale,
                  data.lengthScale,
                  data.velocityScale,
                  data.uvTiles,
                  data.uvTileCount,
                  data.uvFrameCount};
    if (!data.useWorldSpace)
        writer.M = data.particleToWorld;
    // C maps camera space back to world space and must exist before the normal is read from it.
    InvertMatrix4x4Full(writer.V, writer.C);
    writer.normal = writer.C.GetAxisZ();
    if (mode == kLegacyParticleHorizontalBillboard)
    {
        writer.R4 = writer.M.GetAxisX();
        writer.U4 = writer.M.GetAxisZ();
    }
    else if (mode == kLegacyParticleVerticalBillboard)
    {
        writer.U4 = writer.M.GetAxisY();
        const Vector3f f = RotateVectorByQuat(data.cameraRotation, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f g = writer.M.MultiplyVector3(f);
        const Vector3f cross = Cross(writer.U4, g);
        const float length = Magnitude(cross);
        // When the up axis and the view direction are parallel the cross product vanishes, and a
        // zero R4 leaves unrotated quads without width.
        writer.R4 = length > 1e-5f ? cross / length : Vector3f(0.0f, 0.0f, 0.0f);
    }
    else
    {
        writer.MV = writer.V;
        if (!data.useWorldSpace)
            MultiplyMatrices4x4(&writer.V, &writer.M, &writer.MV);
    }
    const Writer& use = writer;

    const int32_t count = data.particleCount;
    const ParticleRecord* particles = data.particles;
    // Declared outside the block because particles may point into it until the last quad is
    // written.
    dynamic_array<ParticleRecord> sorted(kMemTempAlloc);
    if (mode == kLegacyParticleSortedBillboard)
    {
        SortEntry stackEntries[kSortStackBytes / sizeof(SortEntry)];
        dynamic_array<SortEntry> heapEntries(kMemTempAlloc);
        SortEntry* entries = stackEntries;
        // An entry takes 8 bytes, so 249 particles (1995 with the added 3) stay on the stack and
        // 250 (2003) go to the heap.
        if (size_t(count) * sizeof(SortEntry) + 3 >= kSortStackBytes)
        {
            heapEntries.resize_uninitialized(uint32_t(count));
            entries = heapEntries.data();
        }
        const Matrix4x4f& mv = use.MV;
        for (int32_t i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            const float key = p.x * mv[8] + p.y * mv[9] + p.z * mv[10];
            // NaN keys sort first: the order must stay strict.
            entries[i] = SortEntry{std::isnan(key) ? -INFINITY : key, i};
        }
        std::sort(entries, entries + count, [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
        // Only the small entries are sorted; the full records are then copied once in the final
        // order, leaving the node's array untouched.
        sorted.resize_uninitialized(uint32_t(count));
        for (int32_t i = 0; i < count; ++i)
            sorted[uint32_t(i)] = particles[entries[i].index];
        particles = sorted.data();
    }
    bool rotated = false;
    const bool stretched = mode == kLegacyParticleStretched || mode == kLegacyParticleStretchedBehind;
    for (int32_t i = 0; i < count; ++i)
    {
        if (stretched)
            use.Stretched(out + 4 * i, particles[i]);
        else
            use.Flat(out + 4 * i, particles[i], rotated);
    }
}
