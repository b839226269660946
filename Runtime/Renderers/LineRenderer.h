#pragma once

// The renderer that draws a polyline given by scripts or data as a ribbon
// (Runtime/Renderers/LineGeometry.h): the positions (world space or the
// transform's space, optionally closed into a loop) in a counted,
// copy-on-write point storage, and the shape in a LineParameters record.
//
// Stored after the Renderer fields: "m_Positions" (vector of Vector3f),
// "m_Parameters" (LineParameters), "m_UseWorldSpace" (older data:
// "m_WorldSpace"), "m_Loop"; version 1. Every read makes both records
// unique first.
//
// Bounds: the box of the positions grown by half the width multiplier on
// each axis, made the world box directly (world-space points) or through
// the transform (local points). A line with fewer than 2 positions makes no
// node and no geometry job.
//
// Per camera, the visibility callback of renderer type 6 schedules one
// geometry job per visible line whose vertices cannot be reused; each job
// holds references on the line's points and parameters while it runs.
//
// The width multiplier is animatable as "m_Parameters.widthMultiplier"
// (binding kind 29).
//
// Threading: main thread; geometry jobs on workers read only the records
// they hold references on.
//
// Persistent id 120.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/Renderer.h"

class AnimationBinding;

typedef SharedPointArray<Vector3f> LinePointStorage;

class LineRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    LineRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~LineRenderer() override;

    ORVEX_DECLARE_CLASS(LineRenderer, Renderer)

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    int32_t GetPositionCount() const { return int32_t(m_Positions->points.size()); }
    void SetPositionCount(int32_t count);
    Vector3f GetPosition(int32_t index) const;
    void SetPosition(int32_t index, const Vector3f& position);
    // Copies min(count, length); too short a destination logs.
    int32_t GetPositions(Vector3f* destination, int32_t length) const;
    // Copies min(count, length) into the first slots; the count stays.
    void SetPositions(const Vector3f* source, int32_t length);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace);
    bool GetLoop() const { return m_Loop; }
    // Only the flag: nothing else is rebuilt.
    void SetLoop(bool loop) { m_Loop = loop; }

    // The shape, read-only; writers go through GetParametersForWrite.
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetParametersForWrite() { return *LineParameters::MakeUnique(m_Parameters); }
    LineParameters*& GetParametersHandle() { return m_Parameters; }
    const LinePointStorage* GetPointStorage() const { return m_Positions; }
    float GetWidthMultiplier() const { return m_Parameters->widthMultiplier; }
    void SetWidthMultiplier(float value) { GetParametersForWrite().widthMultiplier = value; }

    const LineGeometryRecord& GetGeometryRecord() const { return m_Geometry; }
    // The number of vertices the line's ribbon has (0 below 2 positions).
    int64_t GetVertexCount() const;

    // Bounds from the positions, then the base's matrices.
    void UpdateTransformInfo(int32_t frame) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    // The visibility callback of renderer type 6 and its camera-free form.
    static void PrepareGeometryJobs(void* renderers, int32_t count, void* camera, const void* worldToCamera);
    static void PrepareGeometryJobsFor(LineRenderer* const* renderers, int32_t count, const LineCameraState& camera);

private:
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
    LineParameters* m_Parameters;
    LinePointStorage* m_Positions;
    LineGeometryRecord m_Geometry;
};

constexpr int32_t kLineRendererBindingKind = 29;
constexpr int32_t kTrailRendererBindingKind = 30;

// The float binding of "m_Parameters.widthMultiplier" for a renderer class
// (kind 29 lines, 30 trails): the getter reads the multiplier, the setter
// makes the record unique and stores it. Registered once with the animation
// module when one is installed; released at the class's clean-up.
typedef LineParameters** (*LineParametersOfObject)(Object& target);
void RegisterLineWidthBinding(int32_t bindingKind, const RuntimeTypeRecord& type, LineParametersOfObject of);
void UnregisterLineWidthBinding(int32_t bindingKind);
AnimationBinding* GetLineWidthBinding(int32_t bindingKind);

// The box (centre, extents) of world space in the space of `world`: the
// centre through the inverse of its 3 × 3 part (by cofactors; the identity
// when |determinant| <= 1e-30) after taking off its translation, the extents
// through that inverse's absolute values.
AABB InverseTransformLineBox(const Matrix4x4f& world, const Vector3f& centre, const Vector3f& extents);

// Camera state for the line and trail preparations.
LineCameraState MakeLineCameraState(void* camera, const void* worldToCamera);
