#pragma once

// The shape module: where a new particle starts relative to its emitter and
// which way it starts to move. Its type picks one of 17 shapes (spheres,
// hemispheres, cones, discs, a line, boxes and three mesh sources); the arc
// of the cones and discs and the radius of the line can move over time
// (MultiModeParameter: random, loop, ping-pong or spread evenly over the
// emission call). Every draw comes from the module's own Rand4 stream,
// reseeded from the system's seed at every restart, so a fixed seed repeats
// its shapes exactly.
//
// Stored as "ShapeModule" (version 4): "enabled" (aligned), "type", "angle",
// "length", "boxX", "boxY", "boxZ", "radius" and "arc" ("MultiModeParameter":
// "value", "mode", "spread", "speed"), "placementMode", "m_Mesh",
// "m_MeshRenderer", "m_SkinnedMeshRenderer", "m_MeshMaterialIndex",
// "m_MeshNormalOffset", "m_MeshScale", "m_UseMeshMaterialIndex",
// "m_UseMeshColors", "alignToDirection" (aligned), "randomDirectionAmount",
// "sphericalDirectionAmount". Version 3 and older store radius and arc as
// plain floats; version 2 and older a bool "randomDirection". After every
// read the system calls ValidateAfterTransfer; script setters store values
// unchanged, so every routine here copes with out-of-range values.
//
// Threading: the validation, resets and setters run on the main thread;
// AdvancePhases and Emit run inside the owning system's update job, the
// module's only user while it runs.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Rand4.h"

class Matrix4x4f;
class Mesh;
class MeshRenderer;
class Renderer;
class MeshUserNode;
class Object;
class SharedMeshData;
class SkinnedMeshRenderer;
class ParticleArrays;
struct SkinMeshInfo;
struct EmissionState;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

enum ShapeType
{
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBoxVolume = 5,
    kShapeMeshAsset = 6,
    kShapeConeBaseRim = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeRim = 9,
    kShapeDisc = 10,
    kShapeDiscRim = 11,
    kShapeLine = 12,
    kShapeMeshRendererSource = 13,
    kShapeSkinnedMeshSource = 14,
    kShapeBoxSurface = 15,
    kShapeBoxEdges = 16,
    kShapeTypeCount = 17,
};

enum ShapeMultiMode
{
    kMultiModeRandom = 0,
    kMultiModeLoop = 1,
    kMultiModePingPong = 2,
    kMultiModeSpreadEvenly = 3,
};

enum MeshPlacement
{
    kPlaceVertex = 0,
    kPlaceEdge = 1,
    kPlaceTriangle = 2,
};

// A value that can move over time: its mode, the step as a fraction of the
// value (0 for continuous) and the phase speed of the loop and ping-pong
// modes over the system's normalised time.
struct MultiModeParameter
{
    static const char* GetTypeString() { return "MultiModeParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float value = 0.0f;
    int32_t mode = kMultiModeRandom;
    float spread = 0.0f;
    MinMaxCurve speed;

    // value, random mode, no spread, constant speed 1.
    void Reset(float initialValue);
};

// The mode pickers over four lanes: each returns values in [0, v], step =
// spread x v. `counter` holds the lanes' particle numbers within the
// emission call (offset + k) and advances by 4; the phases are the current
// and previous phase of the step and `spacing` the emission interval.
Lanes4 PickMultiModeRandom(Rand4& rand, float v, float step);
Lanes4 PickMultiModeLoop(float v, float step, float phase, float previousPhase, float spacing, Lanes4& counter);
Lanes4 PickMultiModePingPong(float v, float step, float phase, float previousPhase, float spacing, Lanes4& counter);

// The samplers of the generators, four lanes, drawing from `rand` in the
// order given: a point on the unit sphere, inside it (at least cbrt(0.005)
// from the centre), on the unit circle, in a disc between radii sqrt(lo) and
// sqrt(hi), in a box of the given half sizes (drawn z, y, x), and an integer
// in [min, max).
struct Lanes4x3
{
    Lanes4 x, y, z;
};
Lanes4x3 SampleUnitSphereSurface(Rand4& rand);
Lanes4x3 SampleSphereVolume(Rand4& rand);
void SampleUnitCircle(Rand4& rand, Lanes4& x, Lanes4& y);
void SampleDisc(Rand4& rand, float lo, float hi, Lanes4& x, Lanes4& y);
Lanes4x3 SampleBoxVolume(Rand4& rand, float hx, float hy, float hz);
void SampleIntRange(Rand4& rand, int32_t min, int32_t max, int32_t out[4]);

// One entry of the mesh source's triangle table: half the length of the
// cross product of two edges, the three vertex indices (strips converted to
// lists) and the position of its submesh among the included ones.
struct ShapeTriangle
{
    float area = 0.0f;
    uint16_t index[3] = {0, 0, 0};
    int16_t submesh = 0;
};

// Barycentric weights of a point in a triangle (two draws) and on its
// perimeter (one draw; each edge a third of the time whatever its length).
void SampleBarycentric(Rand4& rand, Lanes4 weights[3]);
void SampleTrianglePerimeter(Rand4& rand, Lanes4 weights[3]);
// Per lane the first triangle of the table (largest area first) whose
// running area sum reaches (1 - u) x totalArea; a lane that rounding leaves
// without one takes the last triangle. The table is not empty.
void PickTriangleByArea(Rand4& rand, const ShapeTriangle* table, uint32_t size, float totalArea, int32_t out[4]);

// cos(2 pi x) and sin(2 pi x) per lane by the module's polynomial.
Lanes4 CosTurns(const Lanes4& x);
Lanes4 SinTurns(const Lanes4& x);
// atan2 by the module's polynomial.
float ShapeAtan2(float y, float x);

// The mesh source's runtime link: the mesh the table was built from (null:
// resolve again at the next acquisition), the counted reference on its
// shared data held for one update, and the node in the mesh's user list
// through which the mesh tells the owning system of changes. The skinned
// renderer's source also holds, for one update, the renderer's skinning
// record (bones relative to the simulation space) and the vertices it
// deforms into, filled by the first emission of the update. A copy starts
// unlinked; destruction releases the data and unlinks the node.
struct ShapeMeshLink
{
    Mesh* cachedMesh = nullptr;
    SharedMeshData* meshData = nullptr;
    MeshUserNode* node = nullptr;
    SkinMeshInfo* skinData = nullptr;
    dynamic_array<uint8_t> skinnedVertices{kMemParticles};
    bool skinned = false;

    ShapeMeshLink() = default;
    ShapeMeshLink(const ShapeMeshLink&) {}
    ShapeMeshLink& operator=(const ShapeMeshLink&) { return *this; }
    ~ShapeMeshLink();
};

class ShapeModule : public ParticleSystemModule
{
public:
    ORVEX_PARTICLE_MODULE_STORED("ShapeModule")

    int32_t type = kShapeConeBase;
    MultiModeParameter radius;
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f;
    float boxY = 1.0f;
    float boxZ = 1.0f;
    MultiModeParameter arc;
    int32_t placementMode = kPlaceVertex;
    // Instance identifiers of the mesh sources; 0 is none.
    int32_t m_Mesh = 0;
    int32_t m_MeshRenderer = 0;
    int32_t m_SkinnedMeshRenderer = 0;
    int32_t m_MeshMaterialIndex = 0;
    float m_MeshNormalOffset = 0.0f;
    float m_MeshScale = 1.0f;
    float totalArea = 0.0f;
    // Centre and extent of the mesh source.
    Vector3f sourceCenter = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f sourceExtent = Vector3f(0.0f, 0.0f, 0.0f);
    float randomDirectionAmount = 0.0f;
    float sphericalDirectionAmount = 0.0f;
    bool alignToDirection = false;
    bool m_UseMeshMaterialIndex = false;
    bool m_UseMeshColors = true;
    Rand4 rand;
    // The mesh source's triangle table, largest area first, and one colour
    // per included submesh.
    dynamic_array<ShapeTriangle> triangles{kMemParticles};
    dynamic_array<uint32_t> submeshColors{kMemParticles};
    float radiusPhase = 0.0f;
    float radiusPhasePrevious = 0.0f;
    float arcPhase = 0.0f;
    float arcPhasePrevious = 0.0f;
    ShapeMeshLink meshSource;
    // The mesh last reported unusable (instance identifier).
    int32_t warnedMesh = 0;

    // The stream from four zero seeds, then the defaults.
    ShapeModule();
    // Every setting but the mesh references to its default: an enabled cone
    // of radius 1, angle 25, length 5, a unit box, arc 360, all modes random,
    // speeds 1, mesh colours on; the phases 0.
    void SetDefaults();
    void Reset() { SetDefaults(); }
    // The ranges every read applies, in the order type, placement, angle,
    // radius, radius spread, length, box, arc, arc spread, the two amounts.
    void ValidateAfterTransfer();
    // Wake-up of the system: the stream from the system's seed, phases 0.
    void ResetForSystem(const ParticleSystemMainSettings& main);
    // Every restart: the stream from the system's seed (lane k from seed +
    // 367 k), phases 0.
    void ResetRandom(const ParticleSystemMainSettings& main);
    // Once per simulation step while enabled: both phases move by their
    // speed (its maximum) at the system's normalised time times dt.
    void AdvancePhases(const ParticleSystemMainSettings& main, const ParticleSystemState& state, float dt);
    // Whether the shape lets its system be culled while invisible.
    bool AllowsCulling() const { return arc.mode == kMultiModeRandom && radius.mode == kMultiModeRandom; }

    // Places particles first .. the arrays' count (first a multiple of 4):
    // positions move from the emitter origin onto the shape, velocities turn
    // from the emitter axis to the shape's direction keeping their length.
    // `emitterMatrix` maps emitter to simulation space (identity for local
    // simulation); `count` is the call's particle count (spread evenly).
    void Emit(const ParticleSystemState& state, ParticleArrays& particles, const EmissionState& emission,
              const Matrix4x4f& emitterMatrix, uint32_t first, bool writeAxis, uint32_t count);

    // The placement stage for particles i .. i + 3 from local positions p and
    // directions d.
    void PlaceParticles4(const Matrix4x4f& emitterMatrix, const Vector3f& shapeScale, ParticleArrays& particles,
                         uint32_t i, Lanes4x3 p, Lanes4x3 d, float randomAmount, float sphericalAmount, bool align,
                         bool writeAxis);

    // Builds the triangle table of `mesh` (null: an empty table) from its
    // triangle-list and strip submeshes (only m_MeshMaterialIndex's with
    // m_UseMeshMaterialIndex). A mesh whose included submeshes are not 16-bit
    // triangle lists or strips, whose index ranges leave the index data,
    // whose indices reach past its vertices or whose positions are not three
    // floats is unusable: the table stays empty and one warning per mesh
    // names it and `systemName`. True with a usable mesh.
    bool BuildTriangleTable(const Mesh* mesh, const char* systemName);
    // The mesh of the source (m_Mesh, the mesh a MeshRenderer draws or the
    // mesh of a SkinnedMeshRenderer), linked to `owner` for its change
    // messages, the material index kept within its submeshes, and its table
    // built.
    void ResolveMesh(Object& owner, const char* systemName);
    // Main thread, before an update: for mesh types, resolves the source
    // when none is cached and takes a reference on its shared data; the
    // skinned renderer's source also takes the renderer's skinning record
    // with its bones brought by `worldToEmitter` (null: identity) into the
    // space placement starts from, so the deformed vertices are mesh-local
    // like the other sources' and the emitter matrix moves them once.
    void AcquireMeshData(Object& owner, const char* systemName, const Matrix4x4f* worldToEmitter = nullptr);
    // The colour of each included submesh from the renderer's materials
    // ("_Color", else "_TintColor"; white without either, past the material
    // count, or without a renderer) while mesh colours are on.
    void UpdateMeshColors(const Renderer* renderer);
    // When the update ends (any thread): drops the reference and the
    // skinning record.
    void ReleaseMeshData();
    // The cached mesh changed its data: the table is rebuilt at once (the
    // caller has completed the system's job).
    void OnMeshDataChanged(const char* systemName);
    // The cached mesh is cleared or destroyed: no source until resolved.
    void OnMeshCleared();
    // Out of the mesh's user list (the owner is going away).
    void UnlinkMeshUser();

    // The animated properties in index order (the path after
    // "ShapeModule."): floats but for the three bool-kind switches.
    static constexpr uint32_t kAnimatedPropertyCount = 19;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    // The property's value (the material index as float, a bool as 0 or 1;
    // 0 past the list). Setting stores floats unchanged, a speed curve's
    // scalar through its setter, the material index truncated toward zero
    // (outside the int32 range, or NaN: the least int32) and a bool as
    // value != 0.
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);

    // The space new particles fill at birth, grown by what they reach with
    // the two start-speed bounds.
    void CalculateEmissionBounds(MinMaxAABB& bounds, const Vector3f& shapeScale, float speedNear, float speedFar) const;

private:
    void EmitArc(const ParticleSystemState& state, ParticleArrays& particles, const EmissionState& emission,
                 const Matrix4x4f& emitterMatrix, uint32_t first, bool writeAxis, uint32_t count);
    void AcquireSkinData(SkinnedMeshRenderer& renderer, const Matrix4x4f& worldToEmitter);
    // The skinned vertices of this update (deformed at the first call), or
    // null when the source is not skinned.
    uint8_t* SkinnedVertices();
    void EmitMesh(const ParticleSystemState& state, ParticleArrays& particles, const Matrix4x4f& emitterMatrix,
                  uint32_t first, bool writeAxis);
    void EmitLine(const ParticleSystemState& state, ParticleArrays& particles, const EmissionState& emission,
                  const Matrix4x4f& emitterMatrix, uint32_t first, bool writeAxis, uint32_t count);
    // The mode's value for one step of four of the call; k counts the
    // call's particles for the spread-evenly mode.
    Lanes4 PickValue(const MultiModeParameter& parameter, float v, float phase, float previousPhase,
                     const EmissionState& emission, Lanes4& counter, uint32_t k, uint32_t n);
};
