/*
 * Writes billboard and mesh particle vertices in the layout the renderer settings declare.
 * MakeParticleStreamLayout turns the settings into offsets, and WriteVertexStreams fills one
 * custom record per particle, leaving the slots that vary by vertex at zero. WriteBillboards then
 * picks a compiled kernel that works through blocks of particles, while
 * DispatchMeshParticleVertices writes one particle's mesh copy and moves the caller's pointer on.
 * Both complete the particle's record in place for each vertex and copy it out, so the records
 * must be filled before either runs and stay writable.
 */
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
// Copies bytes, so the target needs no float alignment.
void Store(uint8_t* at, const float* values, int32_t count)
{
    std::memcpy(at, values, size_t(count) * sizeof(float));
}

void StoreVector(uint8_t* at, const Vector3f& v)
{
    const float values[3] = {v.x, v.y, v.z};
    Store(at, values, 3);
}

// The output-space velocity and its length into a particle's custom record,
// where the layout has them.
void StoreVelocityAndSpeed(uint8_t* record, const ParticleStreamLayout& layout, const Vector3f& v)
{
    // The two slots are tested apart, since a layout can hold the speed without the velocity.
    if (layout.idOffset[kParticleStreamVelocity] >= 0)
        StoreVector(record + layout.idOffset[kParticleStreamVelocity], v);
    if (layout.idOffset[kParticleStreamSpeed] >= 0)
    {
        const float speed = Magnitude(v);
        Store(record + layout.idOffset[kParticleStreamSpeed], &speed, 1);
    }
}

// Lane `b` of three arrays as one vector.
void StoreLane(uint8_t* at, const float* x, const float* y, const float* z, uint32_t b)
{
    std::memcpy(at, x + b, 4);
    std::memcpy(at + 4, y + b, 4);
    std::memcpy(at + 8, z + b, 4);
}

} // namespace

// Minus one marks a stream as absent, because 0 is a valid offset.
ParticleStreamLayout::ParticleStreamLayout()
{
    for (int16_t& offset : idOffset)
        offset = -1;
}

// Two kinds of offset come out of this: the channel offsets count from the start of a vertex,
// while idOffset counts from the start of the particle's custom record, which lands at
// texCoordOffset in the vertex.
ParticleStreamLayout MakeParticleStreamLayout(const ParticleRendererData& settings)
{
    ParticleStreamLayout layout;
    const ChannelInfo* channels = settings.vertexLayout.channels;
    // A channel of dimension 0 is not in the layout and reports -1, which the writers test before
    // storing.
    auto offsetOf = [&](uint32_t channel)
    { return channels[channel].dimension != 0 ? int32_t(channels[channel].offset) : -1; };
    layout.positionOffset = offsetOf(kVertexChannelPosition);
    layout.normalOffset = offsetOf(kVertexChannelNormal);
    layout.colorOffset = offsetOf(kVertexChannelColor);
    layout.tangentOffset = offsetOf(kVertexChannelTangent);
    layout.texCoordOffset = offsetOf(kVertexChannelTexCoord0);
    layout.stride = settings.vertexStride;
    // The block stops where the declared texture channels end.
    int32_t declared = 0;
    // Four bytes for each component: channels of 2 and 4 components declare 24 bytes.
    for (uint32_t c = kVertexChannelTexCoord0; c <= kVertexChannelTexCoord3; ++c)
        declared += int32_t(channels[c].dimension) * 4;
    layout.texCoordBytes = layout.texCoordOffset >= 0 ? declared : 0;
    if (!settings.appliedCustomStreams)
    {
        // The built-in layouts carry the first texture set as corner or
        // mesh coordinates.
        if (layout.texCoordBytes >= 8)
        {
            layout.idOffset[kParticleStreamUV] = 0;
            layout.hasUVs = true;
        }
        return layout;
    }
    int32_t offset = 0;
    // Each stream takes the next free place: streams of 3, 1 and 2 lanes get offsets 0, 12 and 16,
    // and the record is 24 bytes long.
    for (int32_t i = 0; i < kMaxParticleStreams && settings.appliedStreams[i] != kParticleStreamEnd; ++i)
    {
        const uint8_t id = settings.appliedStreams[i];
        const int32_t lanes = GetParticleStreamLanes(id);
        // A stream without lanes takes no room and keeps the offset -1.
        if (lanes == 0)
            continue;
        // If a stream is listed twice, its first place is the one that gets filled. The second
        // still takes up room, so the streams after it keep their positions, and its bytes stay
        // zero.
        if (layout.idOffset[id] < 0)
            layout.idOffset[id] = int16_t(offset);
        offset += lanes * 4;
        layout.hasUVs = layout.hasUVs || id <= kParticleStreamUV4;
        layout.hasCenter = layout.hasCenter || id == kParticleStreamCenter;
        layout.hasVertexID = layout.hasVertexID || id == kParticleStreamVertexID;
    }
    layout.customBytes = offset;
    return layout;
}

// Fills the records one stream at a time, indexed by particle and not by draw order. The layout is
// returned even when there is no block to fill, so the caller can use the result either way.
ParticleStreamLayout ParticleSystemRenderer::WriteVertexStreams(const uint8_t* streams, uint8_t* scratch,
                                                                bool rotation3D, const ParticleGeometryJobData& data,
                                                                const ParticleRenderValues& values)
{
    ParticleStreamLayout layout = MakeParticleStreamLayout(data.settings);
    const ParticleArrays& p = *data.particles;
    const uint32_t count = p.GetCount();
    const int32_t bytes = layout.customBytes;
    if (scratch == nullptr || bytes == 0)
        return layout;
    // Clearing first matters: values the particles lack, such as angular velocity or custom data,
    // and the kernels' own slots are left untouched below. The padding records are cleared too.
    std::memset(scratch, 0, size_t(bytes) * ((count + 3u) & ~3u));
    for (int32_t s = 0; s < kMaxParticleStreams && streams[s] != kParticleStreamEnd; ++s)
    {
        const uint8_t id = streams[s];
        // An unknown id is reported and passed over, and the streams after it are still written.
        if (id >= kParticleStreamCount)
        {
            ORVEX_ERROR("Unexpected Particle System vertex stream (%d)", int(id));
            continue;
        }
        const int32_t at = layout.idOffset[id];
        const int32_t lanes = GetParticleStreamLanes(id);
        // The kernels store the texture sets, the centre and the vertex
        // index; until then those slots keep the block's zeros.
        const bool kernelOwned = (id >= kParticleStreamUV && id <= kParticleStreamUV4) || id == kParticleStreamCenter ||
                                 id == kParticleStreamVertexID;
        if (at < 0 || lanes == 0 || kernelOwned)
            continue;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Starts at zero for every particle, so a case that sets fewer lanes leaves zeros in
            // the rest.
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            switch (id)
            {
            case 12:
            case 13:
            case 14:
                // The three ids share these values; the lane count at the copy below decides how
                // many of them reach the record.
                v[0] = values.sizeX[i], v[1] = values.sizeY[i], v[2] = values.sizeZ[i];
                break;
            case 15:
                v[0] = p.rotation.z[i];
                break;
            case 16:
                // Under 2D rotation only the z angle is meaningful, so x and y go out as zero
                // whatever the storage holds.
                v[0] = rotation3D ? p.rotation.x[i] : 0.0f;
                v[1] = rotation3D ? p.rotation.y[i] : 0.0f;
                v[2] = p.rotation.z[i];
                break;
            case 17:
                v[0] = p.hasAngularVelocity ? p.angularVelocity.z[i] : 0.0f;
                break;
            case 18:
                if (p.hasAngularVelocity)
                    v[0] = rotation3D ? p.angularVelocity.x[i] : 0.0f,
                    v[1] = rotation3D ? p.angularVelocity.y[i] : 0.0f, v[2] = p.angularVelocity.z[i];
                break;
            case 19:
            case 20:
            {
                // The simulated and animated parts summed as stored, with no matrix applied.
                const Vector3f velocity(p.velocity.x[i] + p.animatedVelocity.x[i],
                                        p.velocity.y[i] + p.animatedVelocity.y[i],
                                        p.velocity.z[i] + p.animatedVelocity.z[i]);
                if (id == 19)
                    v[0] = velocity.x, v[1] = velocity.y, v[2] = velocity.z;
                else
                    v[0] = Magnitude(velocity);
                break;
            }
            case kParticleStreamAnimBlend:
            case kParticleStreamAnimFrame:
                // Without a sheet both the frame and the blend stay 0.
                if (values.sheetFrames != nullptr)
                {
                    // The frame number in double, rounded once to float.
                    const float f = float(double(values.sheetFrames[i]) * double(data.sheetTileProduct));
                    // A stored frame of 0.3 on a sheet of 12 tiles gives frame 3.6 and blend 0.6,
                    // the share of the way to the next frame.
                    v[0] = id == kParticleStreamAnimFrame ? f : f - std::trunc(f);
                }
                break;
            case 21:
                // Per cent to a fraction, so 100 becomes 1.
                v[0] = p.agePercent[i] * 0.01f;
                break;
            case 22:
                v[0] = p.invStartLifetime[i];
                break;
            default:
                if (id >= kParticleStreamFixedRandom1 && id < kParticleStreamDataA1)
                {
                    // Fixed randoms key on the seed alone; age randoms add the
                    // age percent in steps of 0.00001.
                    uint32_t key = p.randomSeed[i] + 0x3fb09a55u;
                    if (id >= kParticleStreamAgeRandom1)
                        key += uint32_t(int64_t(double(p.agePercent[i]) * 100000.0));
                    // Neighbouring keys give each lane its own number.
                    for (int32_t k = 0; k < lanes; ++k)
                        v[k] = Random01(key + uint32_t(k));
                }
                else if (id >= kParticleStreamDataA1)
                {
                    // Ids from 35 on read the second custom data set, those below it the first.
                    const int stream = id >= 35 ? 1 : 0;
                    if (p.hasCustomData[stream])
                        for (int32_t k = 0; k < lanes; ++k)
                            v[k] = p.customData[stream][k][i];
                }
                // The kernels write 4-7, 10 and 11.
                break;
            }
            // The record step is the full record length, while only this stream's lanes are
            // copied, so streams written earlier are preserved.
            std::memcpy(scratch + size_t(i) * size_t(bytes) + size_t(at), v, size_t(lanes) * sizeof(float));
        }
    }
    return layout;
}

namespace
{
// The corner geometries of the billboard kernels.
enum BillboardGeometry
{
    // The two rotation geometries follow the renderer's alignment, the facing ones build a basis
    // for each particle from the camera's position, and the last two place their corners in camera
    // space first.
    kGeometryRotation2D,
    kGeometryRotation3D,
    kGeometryFacing2D,
    kGeometryFacing3D,
    kGeometryStretched,
    kGeometryHorizontalVertical,
};

// Compared with squared lengths here, so it stands for a length of about 0.0032.
constexpr float kBillboardAxisEpsilon = 0.00001f;

// Unit length by one reciprocal square root; a zero vector stays zero so
// collapsed quads keep finite normals. The scale is picked by its bits, so
// a loop of these widens.
Vector3f FastUnit(const Vector3f& d)
{
    const float q = SqrMagnitude(d);
    // Both arguments are evaluated before one is picked, so the reciprocal may be infinite for a
    // zero vector; the selection then discards it.
    const float scale = SelectFloat(q > 0.0f, 1.0f / std::sqrt(q), 0.0f);
    return Vector3f(SelectFloat(q > 0.0f, d.x * scale, 0.0f), SelectFloat(q > 0.0f, d.y * scale, 0.0f),
                    SelectFloat(q > 0.0f, d.z * scale, 0.0f));
}

// The quad basis of the non-facing billboards: the alignment's rotation with
// its rows scaled by the emitter scale x, z, y.
Matrix3x3f ScaledAlignment(const ParticleGeometryJobData& data, int32_t alignment)
{
    // The scale applies to the rows, so it stretches the result along the output axes after the
    // rotation. An emitter scale of (1, 2, 3) scales the rows by 1, 3 and 2.
    Matrix3x3f a;
    if (alignment == kParticleAlignmentWorldAxes)
        a = Matrix3x3f();
    else if (alignment == kParticleAlignmentEmitterLocal)
        a = Matrix3x3f(data.emitterRotation);
    else
        a = Matrix3x3f(data.cameraToWorld);
    const float rowScale[3] = {data.emitterScale.x, data.emitterScale.z, data.emitterScale.y};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
            a.Get(row, column) *= rowScale[row];
    return a;
}

// A 3x3 basis by its columns.
struct Axes3
{
    Vector3f x, y, z;

    // The matrix product with a column vector, written as a weighted sum of the columns.
    Vector3f Apply(const Vector3f& v) const { return x * v.x + y * v.y + z * v.z; }
};

Axes3 AxesOf(const Matrix3x3f& m)
{
    return {Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)), Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)),
            Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2))};
}

// The basis times the particle's quad rotation: Rz(-z) in 2D; Ry(-y) Rx(-x)
// Rz(-z) in 3D; `sz` and `cz` are the sine and cosine of z.
template<bool Rotation3D>
Axes3 TurnedAxes(const Axes3& b, const ParticleArrays& p, uint32_t i, float sz, float cz)
{
    // With z at 90 degrees the new x axis is -b.y and the new y axis is b.x, so a positive angle
    // turns the quad clockwise in its own plane.
    if constexpr (!Rotation3D)
        return {b.x * cz - b.y * sz, b.x * sz + b.y * cz, b.z};
    // These are computed per particle here, unlike z, because only the 3D instances need them.
    const float sx = FastSin(p.rotation.x[i]), cx = FastCos(p.rotation.x[i]);
    const float sy = FastSin(p.rotation.y[i]), cy = FastCos(p.rotation.y[i]);
    // Rx(-x) then Ry(-y) of a column of Rz(-z).
    auto turn = [&](const Vector3f& v)
    {
        const Vector3f t(v.x, cx * v.y + sx * v.z, cx * v.z - sx * v.y);
        return b.Apply(Vector3f(cy * t.x - sy * t.z, t.y, sy * t.x + cy * t.z));
    };
    return {turn(Vector3f(cz, -sz, 0.0f)), turn(Vector3f(sz, cz, 0.0f)), turn(Vector3f(0.0f, 0.0f, 1.0f))};
}

// The texture records of the four corners: the whole quad, or the sheet
// cell of the particle's frame (second set: the next frame, unwrapped).
struct BillboardTexture
{
    // The corners run top left, top right, bottom right, bottom left, the same order in which
    // PlaceCorners fills the rotated quads. Changing one without the other would turn or mirror
    // the texture.
    float first[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    float second[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    // Which record each corner reads. A flip permutes this table and leaves the coordinates alone.
    int32_t cornerRecord[4] = {0, 1, 2, 3};
};

// Takes the cell's lower left point and writes it in corner order: (0.25, 0.5) with width 0.25 and
// height 0.5 gives (0.25, 1), (0.5, 1), (0.5, 0.5) and (0.25, 0.5).
void SetCell(float records[4][2], float uLow, float vLow, float width, float height)
{
    const float cell[4][2] = {{uLow, vLow + height}, {uLow + width, vLow + height}, {uLow + width, vLow}, {uLow, vLow}};
    std::memcpy(records, cell, sizeof(cell));
}

// Worked out once per kernel call, so the loop over the particles does not decode the packed word
// again. The defaults describe a sheet of a single tile.
struct SheetConstants
{
    bool frames = false;
    bool flips = false;
    bool channel0 = false;
    bool channel1 = false;
    float tilesX = 1.0f;
    float reciprocalTilesX = 1.0f;
    float frameCount = 1.0f;
    float invTilesX = 1.0f;
    float invTilesY = 1.0f;
    float flipU = 0.0f;
    float flipV = 0.0f;
};

SheetConstants MakeSheetConstants(const ParticleGeometryJobData& data, const ParticleSystemModules* modules,
                                  bool customStreams)
{
    SheetConstants sheet;
    sheet.frames = (data.packed & kParticlePackedSheetFrames) != 0;
    // Flips work through cornerRecord, which only the built-in vertex path reads, so they are off
    // when custom streams are in use.
    sheet.flips = (data.packed & kParticlePackedSheetFlip) != 0 && !customStreams && modules != nullptr;
    sheet.channel0 = (data.packed & (1u << kParticlePackedUVChannelShift)) != 0;
    // The built-in billboard vertex carries one texture set, so the second cell is computed for
    // custom streams only.
    sheet.channel1 = customStreams && (data.packed & (2u << kParticlePackedUVChannelShift)) != 0;
    // The record's tiles are 1..4095; the reciprocal is exact.
    sheet.tilesX = float(std::max(1u, data.packed & kParticlePackedTilesMask));
    sheet.reciprocalTilesX = 1.0f / sheet.tilesX;
    sheet.frameCount = data.sheetTileProduct;
    sheet.invTilesX = data.inverseTilesX;
    sheet.invTilesY = data.inverseTilesY;
    if (sheet.flips)
    {
        sheet.flipU = modules->uv.flipU;
        sheet.flipV = modules->uv.flipV;
    }
    return sheet;
}

// Replaces only what the switches ask for. The caller must pass a fresh texture for each particle,
// since a set whose channel is off keeps the whole quad it was initialised with.
void SetSheetTexture(const SheetConstants& sheet, const ParticleArrays& p, const ParticleRenderValues& values,
                     uint32_t i, BillboardTexture& texture)
{
    if (sheet.frames && values.sheetFrames != nullptr)
    {
        // On a sheet 4 tiles wide and 2 high, a stored frame of 0.7 gives 5.6: frame 5, row 1,
        // column 1. Its cell starts at u = 0.25 and v = 0.5 - 0.5 = 0, because rows count from the
        // top while v grows upwards.
        const float fr = values.sheetFrames[i] * sheet.frameCount;
        const float fl = std::floor(fr);
        if (sheet.channel0)
        {
            const float row = std::floor(fr * sheet.reciprocalTilesX);
            SetCell(texture.first, (fl - sheet.tilesX * row) * sheet.invTilesX,
                    (1.0f - sheet.invTilesY) - row * sheet.invTilesY, sheet.invTilesX, sheet.invTilesY);
        }
        if (sheet.channel1)
        {
            // The extra reciprocal moves on by one frame before the row is taken. After frame 7 of
            // that sheet the row is 2 and v starts at -0.5, below the sheet, so what appears there
            // depends on how the texture wraps.
            const float row = std::floor(fr * sheet.reciprocalTilesX + sheet.reciprocalTilesX);
            SetCell(texture.second, (fl + 1.0f - sheet.tilesX * row) * sheet.invTilesX,
                    (1.0f - sheet.invTilesY) - row * sheet.invTilesY, sheet.invTilesX, sheet.invTilesY);
        }
    }
    if (sheet.flips)
    {
        // Row 1 swaps left and right, row 2 swaps top and bottom, and row 3 does both.
        static const int32_t kFlipTable[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
        // Two offsets on the one seed give separate draws for u and v. They depend on nothing
        // else, so a particle keeps its flip while its seed stays the same. The last two lanes are
        // not read.
        const uint32_t seeds[4] = {p.randomSeed[i] + 693089735u, p.randomSeed[i] + 13945730u, 0u, 0u};
        const Lanes4 r = Rand4::FloatFromSeed(seeds);
        // Each setting is the share of particles mirrored in that direction, and the two results
        // add up to a row from 0 to 3.
        const int32_t row = (r[0] < sheet.flipU ? 1 : 0) + (r[1] < sheet.flipV ? 2 : 0);
        std::memcpy(texture.cornerRecord, kFlipTable[row], sizeof(texture.cornerRecord));
    }
}

// One particle's four corners (output space) and their normal directions.
struct BillboardCorners
{
    // SetNormals reads the offsets only for their direction. In the rotated geometries they
    // include the pivot shift; in the stretched and the horizontal or vertical ones they do not.
    Vector3f position[4];
    Vector3f offset[4];
};

// Places one particle's quad around its centre, which is already in output space. The half extents
// come clamped from Place, while the pivot uses the unclamped sizes sx and sy. The geometry is a
// template argument, so each instance compiles just one of the three branches.
template<int Geometry, bool General>
void PlaceCorners(const ParticleGeometryJobData& data, const Matrix3x3f& basis, const Matrix3x3f& velocityToView,
                  const ParticleArrays& p, uint32_t i, const Vector3f& centre, float hx, float hy, float sx, float sy,
                  float sinZ, float cosZ, BillboardCorners& out)
{
    const Vector3f& pivot = data.settings.m_Pivot;
    if constexpr (Geometry == kGeometryStretched)
    {
        const Vector3f velocity(p.velocity.x[i] + p.animatedVelocity.x[i], p.velocity.y[i] + p.animatedVelocity.y[i],
                                p.velocity.z[i] + p.animatedVelocity.z[i]);
        const ParticleRendererData& settings = data.settings;
        // The streak is built in camera space, where its width can be laid flat against the view.
        Vector3f head = data.worldToCamera.MultiplyPoint3(centre);
        // Both velocities are in camera space: the camera's was turned there by
        // ComputeGeometryConstants, which therefore has to run first.
        const Vector3f vs = velocityToView.MultiplyVector3(velocity) -
                            data.cameraVelocity * (settings.m_CameraVelocityScale * data.emitterScale.x);
        const float q = SqrMagnitude(vs);
        // A particle that hardly moves relative to the camera gets 0 instead of a huge reciprocal,
        // which also removes the length scale's share of the streak.
        const float inv = q <= kBillboardAxisEpsilon ? 0.0f : 1.00024426f / std::sqrt(q);
        if constexpr (General)
            head += vs * (sy * pivot.y * inv);
        // Multiplied by vs below, the first term is a fixed length and the second grows with
        // speed. Size 0.5, length scale 2, emitter scale 1, velocity scale 0.1 and speed 10 give a
        // streak of about 0.5 * 2 + 0.1 * 10 = 2.
        const float stretch = sy * settings.m_LengthScale * data.emitterScale.x * inv + settings.m_VelocityScale;
        Vector3f tail = head - vs * stretch;
        // Head and tail are points seen from the camera at the origin, so their cross product is
        // at right angles to the streak as it appears on screen. Its z part is dropped and the
        // rest scaled to the half width.
        const Vector3f n = Cross(tail, head);
        const float q2 = n.x * n.x + n.y * n.y;
        // When the streak points straight at the camera there is no sideways direction, and the
        // quad collapses to zero width instead of dividing by zero.
        const float scale2 = q2 > 0.0f ? hx / std::sqrt(q2) : 0.0f;
        const Vector3f w2(n.x * scale2, n.y * scale2, 0.0f);
        if constexpr (General)
        {
            head += w2 * (sx * pivot.x);
            tail += w2 * (sx * pivot.x);
        }
        const Vector3f w = basis.MultiplyVector3(w2);
        // Without a pivot the head never moved, so the centre is used as it is and the trip
        // through camera space is spared.
        const Vector3f h = General ? data.cameraToWorld.MultiplyPoint3(head) : centre;
        const Vector3f t = data.cameraToWorld.MultiplyPoint3(tail);
        // Corners 0 and 3 lie at the head, 1 and 2 at the tail. The offsets below hold only the
        // sideways direction, in the pairing that the stretched form of SetNormals relies on.
        out.position[0] = h + w, out.position[1] = t + w, out.position[2] = t - w, out.position[3] = h - w;
        out.offset[0] = out.offset[1] = w;
        out.offset[2] = out.offset[3] = -w;
    }
    else if constexpr (Geometry == kGeometryHorizontalVertical)
    {
        const float theta = p.rotation.z[i];
        // The quarter turn points the first direction at a corner instead of along an axis. At
        // angle 0 the sine and cosine are both about 0.7071, so with extents of 1 corner 0 lies
        // 0.7071 along each axis.
        const float phi = theta + 0.785398185f;
        const float c = FastCos(phi), s = FastSin(phi);
        const Vector3f o0 = data.axisA * (c * hx) + data.axisB * (s * hy);
        const Vector3f o1 = data.axisB * (c * hy) - data.axisA * (s * hx);
        Vector3f shift(0.0f, 0.0f, 0.0f);
        if constexpr (General)
        {
            // The pivot turns by the plain angle, without the quarter turn added for the corners.
            const float st = FastSin(theta), ct = FastCos(theta);
            shift =
                Vector3f(sx * pivot.x, ct * sx * pivot.z - st * sy * pivot.y, st * sx * pivot.z + ct * sy * pivot.y);
        }
        // Opposite corners are mirror images through the centre, so two directions are enough for
        // four corners.
        const Vector3f o[4] = {o0, o1, -o0, -o1};
        for (int32_t k = 0; k < 4; ++k)
        {
            out.position[k] = centre + basis.MultiplyVector3(o[k] + shift);
            // Left without the shift, so moving the pivot does not bend the normals.
            out.offset[k] = basis.MultiplyVector3(o[k]);
        }
    }
    else
    {
        constexpr bool rotation3D = Geometry == kGeometryRotation3D || Geometry == kGeometryFacing3D;
        constexpr bool facing = Geometry == kGeometryFacing2D || Geometry == kGeometryFacing3D;
        Axes3 axes;
        if constexpr (facing)
        {
            const Vector3f d = centre - data.cameraToWorld.GetPosition();
            // A particle at the camera's own position has no direction to face and takes +Z.
            const Vector3f f = SqrMagnitude(d) > kBillboardAxisEpsilon ? FastUnit(d) : Vector3f(0.0f, 0.0f, 1.0f);
            Vector3f r = Cross(data.cameraToWorld.GetAxisY(), f);
            // When the view direction runs along the camera's up axis the cross product vanishes,
            // and +X stands in for it.
            r = SqrMagnitude(r) > kBillboardAxisEpsilon ? FastUnit(r) : Vector3f(1.0f, 0.0f, 0.0f);
            axes = {r, Cross(f, r), f};
        }
        else
            axes = AxesOf(basis);
        const Axes3 q = TurnedAxes<rotation3D>(axes, p, i, sinZ, cosZ);
        Vector3f shift(0.0f, 0.0f, 0.0f);
        // The facing kernels exist in one form only, so they apply the pivot whatever its size.
        // The z pivot scales with the x size, as the block gathers no third size.
        if constexpr (General || facing)
            shift = q.Apply(Vector3f(sx * pivot.x, sy * pivot.y, sx * pivot.z));
        const Vector3f across = q.x * hx, upward = q.y * hy;
        // Top left, top right, bottom right, bottom left, matching the order of the texture
        // records.
        out.offset[0] = upward - across + shift;
        out.offset[1] = upward + across + shift;
        out.offset[2] = across - upward + shift;
        out.offset[3] = shift - across - upward;
        for (int32_t k = 0; k < 4; ++k)
            out.position[k] = centre + out.offset[k];
    }
}

// Whether the corners turn by the z rotation's own sine and cosine.
constexpr bool TurnsAboutZ(int geometry)
{
    return geometry == kGeometryRotation2D || geometry == kGeometryRotation3D || geometry == kGeometryFacing2D ||
           geometry == kGeometryFacing3D;
}

// The kernels take particles a block at a time: they gather what each
// needs (in sort order), then compute the centres, the clamped half extents,
// the sines and cosines of the z rotation, the corners and their normals in
// plain loops over the block's arrays, which the compiler widens where the
// geometry has no branch; the vertices are written from those arrays.
constexpr uint32_t kBillboardBlock = 64;

// One array per component, filled in a fixed order for each block: Gather, Place, SetCorners for
// each particle, then SetNormals if the layout has normals. Every step reads what the one before
// it wrote.
struct BillboardBlock
{
    // The particle behind each slot, needed to reach the colours, seeds and custom records, which
    // are not copied into the block.
    uint32_t index[kBillboardBlock];
    float x[kBillboardBlock], y[kBillboardBlock], z[kBillboardBlock];
    float sizeX[kBillboardBlock], sizeY[kBillboardBlock];
    float age[kBillboardBlock], angle[kBillboardBlock];
    float centreX[kBillboardBlock], centreY[kBillboardBlock], centreZ[kBillboardBlock];
    float halfX[kBillboardBlock], halfY[kBillboardBlock];
    float sinZ[kBillboardBlock], cosZ[kBillboardBlock];
    // By corner: its position, its offset from the centre and its normal.
    float positionX[4][kBillboardBlock], positionY[4][kBillboardBlock], positionZ[4][kBillboardBlock];
    float offsetX[4][kBillboardBlock], offsetY[4][kBillboardBlock], offsetZ[4][kBillboardBlock];
    float normalX[4][kBillboardBlock], normalY[4][kBillboardBlock], normalZ[4][kBillboardBlock];

    void SetCorners(uint32_t b, const BillboardCorners& corners)
    {
        for (int32_t k = 0; k < 4; ++k)
        {
            positionX[k][b] = corners.position[k].x, positionY[k][b] = corners.position[k].y;
            positionZ[k][b] = corners.position[k].z;
            offsetX[k][b] = corners.offset[k].x, offsetY[k][b] = corners.offset[k].y;
            offsetZ[k][b] = corners.offset[k].z;
        }
    }
    Vector3f Position(int32_t k, uint32_t b) const
    {
        return Vector3f(positionX[k][b], positionY[k][b], positionZ[k][b]);
    }

    // Each corner's normal: its offset's direction, weighted and bent by
    // the renderer's normal direction; a stretched quad's last two corners
    // take the negated first.
    template<bool Stretched>
    void SetNormals(float weight, const Vector3f& bias, uint32_t n)
    {
        for (int32_t k = 0; k < 4; ++k)
            for (uint32_t b = 0; b < n; ++b)
            {
                Vector3f unit;
                if constexpr (Stretched)
                {
                    const Vector3f first = FastUnit(Vector3f(offsetX[0][b], offsetY[0][b], offsetZ[0][b]));
                    unit = k < 2 ? first : -first;
                }
                else
                    unit = FastUnit(Vector3f(offsetX[k][b], offsetY[k][b], offsetZ[k][b]));
                // A corner without an offset gets just the bias as its normal. The sum is stored
                // as it comes, without being normalised again.
                const Vector3f normal = unit * weight + bias;
                normalX[k][b] = normal.x, normalY[k][b] = normal.y, normalZ[k][b] = normal.z;
            }
    }

    // Slots past the count repeat the last particle.
    template<bool General>
    void Gather(const ParticleArrays& particles, const ParticleRenderValues& values, uint32_t base, uint32_t n,
                uint32_t count)
    {
        for (uint32_t b = 0; b < n; ++b)
        {
            // Sort entries are read for the padding slots too, so they must hold valid particle
            // indices up to the rounded count. Unsorted slots are clamped instead.
            const uint32_t slot = base + b;
            const uint32_t i =
                values.sortEntries != nullptr ? values.sortEntries[slot].index : std::min(slot, count - 1);
            index[b] = i;
            x[b] = particles.position.x[i], y[b] = particles.position.y[i], z[b] = particles.position.z[i];
            sizeX[b] = values.sizeX[i];
            // The simple kernels copy x, which is why SelectBillboardKernel sends 3D sizes to the
            // general ones.
            sizeY[b] = General ? values.sizeY[i] : sizeX[b];
            age[b] = particles.agePercent[i];
            angle[b] = particles.rotation.z[i];
        }
    }

    // The centre in output space; the half extents: the larger size clamped
    // between the view's minimum and maximum sizes at the particle's depth,
    // shared out by the sizes, zero for a dead particle or one of size 0.
    template<bool Turns>
    void Place(const Matrix4x4f& toOutput, const float* depthRow, float slopeMin, float offsetMin, float slopeMax,
               float offsetMax, uint32_t n)
    {
        for (uint32_t b = 0; b < n; ++b)
        {
            const Vector3f position(x[b], y[b], z[b]);
            const Vector3f centre = toOutput.MultiplyPoint3(position);
            centreX[b] = centre.x, centreY[b] = centre.y, centreZ[b] = centre.z;
            const float w =
                depthRow[0] * position.x + depthRow[1] * position.y + depthRow[2] * position.z + depthRow[3];
            // Each limit is a slope times depth plus a constant, so one formula serves limits that
            // grow with distance and limits that do not.
            const float minSize = w * slopeMin + offsetMin, maxSize = w * slopeMax + offsetMax;
            const float sx = sizeX[b], sy = sizeY[b];
            // Clamping the larger size and scaling both by the same factor keeps the proportions.
            // Sizes 2 and 1 with a maximum of 1 give half = 0.5 and k = 0.25, so the half extents
            // are 0.5 and 0.25.
            const float big = std::max(sx, sy);
            // A negative minimum gives zero extents, while a negative maximum only switches off
            // the upper clamp on the next line.
            float half = SelectFloat(minSize >= 0.0f, std::max(big, minSize) * 0.5f, 0.0f);
            half = SelectFloat(maxSize >= 0.0f, std::min(half, maxSize * 0.5f), half);
            // A particle of size 0 keeps zero extents rather than 0 / 0.
            const float k = SelectFloat(big != 0.0f, half / big, 0.0f);
            const bool alive = age[b] < 100.0f;
            halfX[b] = SelectFloat(alive, k * sx, 0.0f);
            halfY[b] = SelectFloat(alive, k * sy, 0.0f);
        }
        if constexpr (Turns)
            for (uint32_t b = 0; b < n; ++b)
            {
                sinZ[b] = FastSin(angle[b]);
                cosZ[b] = FastCos(angle[b]);
            }
    }
};

// One billboard kernel: the corner geometry and whether the pivot and 3D
// sizes apply are compile-time; the per-vertex work only tests the layout.
template<int Geometry, bool General>
void BillboardKernel(uint8_t* out, const ParticleGeometryJobData& data, const ParticleRendererData& settings,
                     const ParticleSystemModules* modules, const ParticleArrays& particles,
                     const ParticleRenderValues& values, const ParticleStreamLayout& layout, uint8_t* custom)
{
    const uint32_t count = particles.GetCount();
    if (count == 0)
        return;
    // Up to three extra quads repeat a particle, and their vertices are really written, so the
    // caller must provide room for the padded count.
    const uint32_t padded = (count + 3u) & ~3u;
    const bool customStreams = settings.appliedCustomStreams;
    // The other geometries always take the camera's basis: the stretched and the horizontal or
    // vertical corners are computed in camera space and need it to get back to the output space.
    const Matrix3x3f basis = ScaledAlignment(data, Geometry == kGeometryRotation2D || Geometry == kGeometryRotation3D
                                                       ? settings.GetDrawnAlignment()
                                                       : kParticleAlignmentViewPlane);
    const SheetConstants sheet = MakeSheetConstants(data, modules, customStreams);
    const Matrix3x3f positionRotation(data.particleToWorld);
    const Matrix3x3f velocityToView(data.particleToCamera);
    const float* depthRow = data.depthRow;
    const float slopeMin = data.perspectiveMinSize, slopeMax = data.perspectiveMaxSize;
    const float offsetMin = data.orthographicMinSize, offsetMax = data.orthographicMaxSize;
    const size_t stride = layout.stride;
    const float normalWeight = data.normalCosine;
    const Vector3f normalBias = data.normalSine;
    const bool sheetTexture = sheet.frames || sheet.flips;
    // Shared by all particles when neither frames nor flips are on, which saves building a texture
    // for each one.
    const BillboardTexture wholeQuad;
    // Zeroed, because the sine and cosine arrays are passed on below even by geometries for which
    // Place does not fill them.
    BillboardBlock block{};
    for (uint32_t base = 0; base < padded; base += kBillboardBlock)
    {
        // Only the last block can be shorter: 70 particles pad to 72 and run as blocks of 64 and
        // 8.
        const uint32_t n = std::min(kBillboardBlock, padded - base);
        block.Gather<General>(particles, values, base, n, count);
        block.Place<TurnsAboutZ(Geometry)>(data.particleToWorld, depthRow, slopeMin, offsetMin, slopeMax, offsetMax, n);
        for (uint32_t b = 0; b < n; ++b)
        {
            BillboardCorners corners;
            PlaceCorners<Geometry, General>(data, basis, velocityToView, particles, block.index[b],
                                            Vector3f(block.centreX[b], block.centreY[b], block.centreZ[b]),
                                            block.halfX[b], block.halfY[b], block.sizeX[b], block.sizeY[b],
                                            block.sinZ[b], block.cosZ[b], corners);
            block.SetCorners(b, corners);
        }
        // Runs after the corner loop has filled the offsets of the whole block.
        if (layout.normalOffset >= 0)
            block.SetNormals<Geometry == kGeometryStretched>(normalWeight, normalBias, n);
        for (uint32_t b = 0; b < n; ++b)
        {
            const uint32_t slot = base + b;
            const uint32_t i = block.index[b];
            const Vector3f centre(block.centreX[b], block.centreY[b], block.centreZ[b]);
            BillboardTexture sheetCells;
            if (sheetTexture)
                SetSheetTexture(sheet, particles, values, i, sheetCells);
            const BillboardTexture& texture = sheetTexture ? sheetCells : wholeQuad;
            const uint32_t color = values.colors[i];
            // The record belongs to the particle, not the slot, and is changed in place below. A
            // padding slot simply writes its particle's values again.
            uint8_t* record = custom != nullptr ? custom + size_t(i) * size_t(layout.customBytes) : nullptr;
            if (record != nullptr)
            {
                // Values shared by all four corners are stored once here, and those that differ by
                // corner inside the loop.
                if (layout.idOffset[kParticleStreamCenter] >= 0)
                    StoreVector(record + layout.idOffset[kParticleStreamCenter], centre);
                if (layout.idOffset[kParticleStreamVelocity] >= 0 || layout.idOffset[kParticleStreamSpeed] >= 0)
                {
                    const Vector3f v = positionRotation.MultiplyVector3(
                        Vector3f(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                                 particles.velocity.y[i] + particles.animatedVelocity.y[i],
                                 particles.velocity.z[i] + particles.animatedVelocity.z[i]));
                    StoreVelocityAndSpeed(record, layout, v);
                }
            }
            // Points along the top edge from corner 0 to corner 1, and is zero when the quad has
            // collapsed.
            const Vector3f tangent =
                layout.tangentOffset >= 0 ? FastUnit(block.Position(1, b) - block.Position(0, b)) : Vector3f();
            for (int32_t corner = 0; corner < 4; ++corner)
            {
                // The slot sets the place in the buffer, so the sort order becomes the draw order.
                // Slot 3, corner 2 with a stride of 24 starts at byte (3 * 4 + 2) * 24 = 336.
                uint8_t* vertex = out + (size_t(slot) * 4u + size_t(corner)) * stride;
                if (layout.positionOffset >= 0)
                    StoreLane(vertex + layout.positionOffset, block.positionX[corner], block.positionY[corner],
                              block.positionZ[corner], b);
                if (layout.normalOffset >= 0)
                    StoreLane(vertex + layout.normalOffset, block.normalX[corner], block.normalY[corner],
                              block.normalZ[corner], b);
                if (layout.colorOffset >= 0)
                    std::memcpy(vertex + layout.colorOffset, &color, 4);
                if (layout.tangentOffset >= 0)
                {
                    const float values4[4] = {tangent.x, tangent.y, tangent.z, -1.0f};
                    Store(vertex + layout.tangentOffset, values4, 4);
                }
                // The texture block is the last thing written, so without one this corner is done.
                if (layout.texCoordOffset < 0)
                    continue;
                if (record == nullptr)
                {
                    // The built-in layout: the corner's record through the flip table.
                    if (layout.hasUVs)
                        Store(vertex + layout.texCoordOffset, texture.first[texture.cornerRecord[corner]], 2);
                    continue;
                }
                // The four corners share one record, so each must store its own coordinates and
                // index before the copy below.
                if (layout.idOffset[kParticleStreamUV] >= 0)
                    Store(record + layout.idOffset[kParticleStreamUV], texture.first[corner], 2);
                if (layout.idOffset[kParticleStreamUV2] >= 0)
                    Store(record + layout.idOffset[kParticleStreamUV2], texture.second[corner], 2);
                if (layout.idOffset[kParticleStreamVertexID] >= 0)
                {
                    const float id = float(corner);
                    Store(record + layout.idOffset[kParticleStreamVertexID], &id, 1);
                }
                // Copies no more than the declared texture channels hold, cut to whole floats: a
                // record of 28 bytes in a layout that declares 24 loses its last float rather than
                // running into the next vertex.
                std::memcpy(vertex + layout.texCoordOffset, record,
                            size_t(std::min(layout.customBytes, layout.texCoordBytes)) & ~size_t(3));
            }
        }
    }
}

using BillboardKernelFunction = void (*)(uint8_t*, const ParticleGeometryJobData&, const ParticleRendererData&,
                                         const ParticleSystemModules*, const ParticleArrays&,
                                         const ParticleRenderValues&, const ParticleStreamLayout&, uint8_t*);

// By ParticleBillboardKernel.
const BillboardKernelFunction kBillboardKernels[] = {
    nullptr,
    &BillboardKernel<kGeometryFacing2D, true>,
    &BillboardKernel<kGeometryFacing3D, true>,
    &BillboardKernel<kGeometryRotation2D, false>,
    &BillboardKernel<kGeometryRotation3D, false>,
    &BillboardKernel<kGeometryRotation2D, true>,
    &BillboardKernel<kGeometryRotation3D, true>,
    &BillboardKernel<kGeometryStretched, false>,
    &BillboardKernel<kGeometryStretched, true>,
    &BillboardKernel<kGeometryHorizontalVertical, true>,
    &BillboardKernel<kGeometryHorizontalVertical, true>,
    &BillboardKernel<kGeometryHorizontalVertical, false>,
};
} // namespace

// Has to agree with the kernel table. WriteVertexStreams gets the answer, so the x and y rotation
// streams are zero for kernels that turn about z only, even if the particles store three angles.
bool BillboardKernelUses3DRotation(ParticleBillboardKernel kernel)
{
    return kernel == kBillboardKernelFacing3D || kernel == kBillboardKernelCameraFacing3D ||
           kernel == kBillboardKernelCameraFacingPivot3D;
}

void WriteBillboards(ParticleBillboardKernel kernel, uint8_t* out, const ParticleGeometryJobData& data,
                     const ParticleRendererData& settings, const ParticleSystemModules* modules,
                     const ParticleArrays& particles, const ParticleRenderValues& values,
                     const ParticleStreamLayout& layout, uint8_t* custom)
{
    // Keeps the value inside the table and off its null first entry. Anything else writes nothing.
    if (kernel <= kBillboardKernelNone || kernel > kBillboardKernelHorizontalOrVertical)
        return;
    kBillboardKernels[kernel](out, data, settings, modules, particles, values, layout, custom);
}

namespace
{
// A mesh channel as the mesh writer reads it: the element type the writer
// expects, or a constant replacement read with stride 0.
struct MeshSource
{
    // Points at the current vertex's element.
    const uint8_t* at = nullptr;
    uint32_t stride = 0;

    // With stride 0 the pointer stays on the constant, so the vertex loop can advance all sources
    // without asking which are real.
    void Next() { at += stride; }
};

MeshSource ChannelSource(const VertexData& vertices, uint32_t channel, uint8_t format, uint8_t minDimension,
                         const void* replacement)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    MeshSource source;
    source.at = static_cast<const uint8_t*>(replacement);
    // Nothing is converted: a channel in another format, or with too few components, counts as
    // missing and gives the replacement. Callers that pass null as the replacement use it to
    // detect that.
    if (vertices.GetDataPtr() == nullptr || info.dimension < minDimension || info.format != format)
        return source;
    const StridedPointer pointer = vertices.GetChannelDataPointer(int32_t(channel));
    if (pointer.address == nullptr)
        return source;
    source.at = pointer.address;
    source.stride = pointer.stride;
    return source;
}

// The sheet tile of frame f (the next frame for sets 1 to 3).
void SheetTile(float f, bool next, uint32_t tilesX, float width, float height, float uv[2])
{
    // Negative frames clamp to 0 before the cast to unsigned. Frame 5.6 on a sheet 4 wide and 2
    // high is tile 5, row 1, column 1, so (0.5, 0.5) becomes (0.25 + 0.125, 0.5 - 0.5 + 0.25) =
    // (0.375, 0.25).
    uint32_t k = uint32_t(std::max(0.0f, std::trunc(f)));
    if (next)
        ++k;
    // The caller passes at least one tile across, which keeps this division valid.
    const uint32_t row = k / tilesX;
    const uint32_t column = k - row * tilesX;
    uv[0] = float(column) * width + uv[0] * width;
    uv[1] = (1.0f - height) - float(row) * height + uv[1] * height;
}

uint32_t ModulateColor(const uint8_t mesh[4], uint32_t particle)
{
    uint8_t p[4];
    std::memcpy(p, &particle, 4);
    uint8_t out[4];
    // Adding 1 makes 255 neutral: 256 * p >> 8 is p again, while 127 halves 200 to 100 and 0 gives
    // 0. The largest product, 256 * 255, fits easily.
    for (int32_t k = 0; k < 4; ++k)
        out[k] = uint8_t(((uint32_t(mesh[k]) + 1u) * uint32_t(p[k])) >> 8);
    uint32_t color;
    std::memcpy(&color, out, 4);
    return color;
}

// One instance per sheet, normal, colour and tangent switch: the per-vertex
// loop tests only the custom block and each set's mask bit.
template<bool Sheet, bool Normal, bool Color, bool Tangent>
void WriteMeshParticleVertices(const MeshParticleVertexInput& in, uint8_t*& out)
{
    static const float kZero4[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    const VertexData& vertices = in.mesh->meshData->m_VertexData;
    // A mesh without vertex data writes nothing and leaves the caller's pointer where it was.
    const uint32_t vertexCount = vertices.GetDataPtr() != nullptr ? vertices.GetVertexCount() : 0;
    const ParticleStreamLayout& layout = *in.layout;
    MeshSource position = ChannelSource(vertices, kVertexChannelPosition, kVertexFormatFloat, 3, kZero4);
    MeshSource normal = ChannelSource(vertices, kVertexChannelNormal, kVertexFormatFloat, 3, kZero4);
    // White stands in for missing mesh colours, so the particle's colour passes through unchanged.
    MeshSource color = ChannelSource(vertices, kVertexChannelColor, kVertexFormatColor, 4, kWhite);
    MeshSource tangent = ChannelSource(vertices, kVertexChannelTangent, kVertexFormatFloat, 4, kZero4);
    const uint32_t setCount = std::min<uint32_t>(in.uvSetCount, 4u);
    MeshSource uv[4];
    for (uint32_t i = 0; i < setCount; ++i)
    {
        // Asked for with a null replacement, so that a missing set shows up in the test below.
        uv[i] = ChannelSource(vertices, kVertexChannelTexCoord0 + i, kVertexFormatFloat, 2, nullptr);
        // A missing set repeats the nearest lower one, in step with it.
        if (uv[i].at == nullptr)
            uv[i] = i > 0 ? uv[i - 1] : MeshSource{reinterpret_cast<const uint8_t*>(kZero4), 0};
    }
    uint32_t mask = 0, tilesX = 1;
    float frame = 0.0f, width = 1.0f, height = 1.0f;
    if constexpr (Sheet)
    {
        // Bit i selects sheet coordinates for texture set i. A set whose bit is clear keeps the
        // mesh's own coordinates.
        mask = (in.data->packed >> kParticlePackedUVChannelShift) & 0x1Fu;
        tilesX = std::max(1u, in.data->packed & kParticlePackedTilesMask);
        frame = in.values->sheetFrames[in.particle] * in.data->sheetTileProduct;
        width = in.data->inverseTilesX;
        height = in.data->inverseTilesY;
    }
    const Matrix4x4f& matrix = *in.matrix;
    const Matrix3x3f& rotation = *in.rotation;
    uint8_t* record = in.record;
    // Values common to the whole mesh copy go into the record once, ahead of the vertex loop that
    // copies it out.
    if (record != nullptr)
    {
        const ParticleArrays& p = *in.particles;
        const uint32_t i = in.particle;
        const Vector3f v = rotation.MultiplyVector3(Vector3f(p.velocity.x[i] + p.animatedVelocity.x[i],
                                                             p.velocity.y[i] + p.animatedVelocity.y[i],
                                                             p.velocity.z[i] + p.animatedVelocity.z[i]));
        StoreVelocityAndSpeed(record, layout, v);
        if (layout.idOffset[kParticleStreamCenter] >= 0)
            StoreVector(record + layout.idOffset[kParticleStreamCenter], matrix.GetPosition());
    }
    const size_t recordBytes = size_t(std::min(layout.customBytes, layout.texCoordBytes)) & ~size_t(3);
    uint8_t* vertex = out;
    for (uint32_t j = 0; j < vertexCount; ++j)
    {
        // Fields are packed one after another as position, normal, colour, texture data, tangent,
        // without using the channel offsets. The declared vertex layout has to follow the same
        // order, or the fields land in the wrong channels.
        uint8_t* at = vertex;
        Vector3f mp;
        std::memcpy(&mp, position.at, 12);
        StoreVector(at, matrix.MultiplyPoint3(mp + in.pivot));
        at += 12;
        if constexpr (Normal)
        {
            Vector3f n;
            std::memcpy(&n, normal.at, 12);
            // Uses the rotation without the scale, so normals are not stretched by the particle
            // size.
            StoreVector(at, rotation.MultiplyVector3(n));
            at += 12;
        }
        if constexpr (Color)
        {
            const uint32_t c = ModulateColor(color.at, in.color);
            std::memcpy(at, &c, 4);
            at += 4;
        }
        for (uint32_t i = 0; i < setCount; ++i)
        {
            float coordinate[2];
            std::memcpy(coordinate, uv[i].at, 8);
            // Set 0 shows the current frame and the higher sets the next one, which lets a shader
            // blend between them.
            if (Sheet && (mask & (1u << i)) != 0)
                SheetTile(frame, i > 0, tilesX, width, height, coordinate);
            if (record == nullptr)
            {
                Store(at, coordinate, 2);
                at += 8;
                // The built-in layout has a blend and frame pair after the second set: frame 5.6
                // stores 0.6 and 5.6. Zeros are stored when that set has no sheet, so the fields
                // that follow stay in place.
                if (i == 1)
                {
                    const bool blend = Sheet && (mask & 2u) != 0;
                    const float pair[2] = {blend ? frame - std::trunc(frame) : 0.0f, blend ? frame : 0.0f};
                    Store(at, pair, 2);
                    at += 8;
                }
            }
            else if (layout.idOffset[kParticleStreamUV + i] >= 0)
                Store(record + layout.idOffset[kParticleStreamUV + i], coordinate, 2);
            // Advances even when the layout has no slot for this set, keeping it in step with the
            // other channels.
            uv[i].Next();
        }
        if (record != nullptr)
        {
            // The index starts again at 0 for each particle's copy and is stored as a float like
            // the rest of the record.
            if (layout.idOffset[kParticleStreamVertexID] >= 0)
            {
                const float id = float(j);
                Store(record + layout.idOffset[kParticleStreamVertexID], &id, 1);
            }
            // Comes after the coordinates and the index have been stored, because the next vertex
            // overwrites them in the same record.
            std::memcpy(at, record, recordBytes);
            at += recordBytes;
        }
        if constexpr (Tangent)
        {
            float t[4];
            std::memcpy(t, tangent.at, 16);
            // Only the direction turns; the fourth component goes out as the mesh has it.
            const Vector3f turned = rotation.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            const float written[4] = {turned.x, turned.y, turned.z, t[3]};
            Store(at, written, 4);
        }
        position.Next(), normal.Next(), color.Next(), tangent.Next();
        // Steps by the declared stride and not by the bytes written, so any padding at the end of
        // a vertex is skipped.
        vertex += layout.stride;
    }
    // Hands the position after the last vertex back to the caller, where the next particle's copy
    // begins.
    out = vertex;
}

template<bool Sheet, bool Normal>
void DispatchByColorAndTangent(const MeshParticleVertexInput& in, bool color, bool tangent, uint8_t*& out)
{
    // Turns the run-time switches into template arguments, so the choice is made once per particle
    // and not at each vertex.
    if (color && tangent)
        WriteMeshParticleVertices<Sheet, Normal, true, true>(in, out);
    else if (color)
        WriteMeshParticleVertices<Sheet, Normal, true, false>(in, out);
    else if (tangent)
        WriteMeshParticleVertices<Sheet, Normal, false, true>(in, out);
    else
        WriteMeshParticleVertices<Sheet, Normal, false, false>(in, out);
}
} // namespace

void DispatchMeshParticleVertices(const MeshParticleVertexInput& in, uint8_t*& out)
{
    const ParticleStreamLayout& layout = *in.layout;
    // The sheet instance reads the data, the values and the frame array without testing them, so
    // all three must be present, along with the flag set by ComputeGeometryConstants, before it
    // may be chosen.
    const bool sheet = in.data != nullptr && in.values != nullptr && in.values->sheetFrames != nullptr &&
                       (in.data->packed & kParticlePackedSheetFrames) != 0;
    // These switches come from the same offsets the layout uses to mark absent channels, so a
    // field is written exactly when it is declared.
    const bool normal = layout.normalOffset >= 0;
    const bool color = layout.colorOffset >= 0;
    const bool tangent = layout.tangentOffset >= 0;
    if (sheet)
        normal ? DispatchByColorAndTangent<true, true>(in, color, tangent, out)
               : DispatchByColorAndTangent<true, false>(in, color, tangent, out);
    else
        normal ? DispatchByColorAndTangent<false, true>(in, color, tangent, out)
               : DispatchByColorAndTangent<false, false>(in, color, tangent, out);
}
