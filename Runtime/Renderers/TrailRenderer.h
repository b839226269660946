#pragma once

// The renderer that draws the path its transform travelled as a ribbon
// (Runtime/Renderers/LineGeometry.h) fading out over time: while it is in
// the renderer scene, each move of its transform by more than
// m_MinVertexDistance records the world position with the game time;
// points older than m_Time are dropped; the ribbon runs from the current
// position through the recorded points, newest first.
//
// The history is a counted, copy-on-write ring of TrailPoint: it grows to
// the largest number of simultaneously live points and keeps that size
// until Clear. Recording is a transform-change system of its own (all
// change kinds) whose changes the renderer update pass dispatches before
// the bounds update of renderer type 5.
//
// With m_Autodestruct, the first camera preparation that finds an emptied
// trail (one that has had points) in play mode destroys its game object.
//
// Stored after the Renderer fields: "m_Time", "m_Parameters",
// "m_MinVertexDistance", "m_Autodestruct"; version 2. A converting read of
// version 1 takes "m_StartWidth"/"m_EndWidth" and the five "m_Colors"
// ("DeprecatedColors") into the shape. The history is not stored.
//
// The width multiplier is animatable as "m_Parameters.widthMultiplier"
// (binding kind 30).
//
// Threading: main thread; recording and bounds run in jobs of the renderer
// update, each touching only its own trail.
//
// Persistent id 96.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/Renderer.h"

struct TrailPoint
{
    Vector3f position;
    float time;
};
static_assert(sizeof(TrailPoint) == 16, "a trail point is 16 bytes");

typedef SharedPointArray<TrailPoint> TrailHistory;

class TrailRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    ORVEX_DECLARE_CLASS(TrailRenderer, Renderer)

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

    // Empties the history and the box (has-had-points stays).
    void Clear();
    int32_t GetPositionCount() const { return m_LiveCount; }
    // Live point `index`, oldest first.
    Vector3f GetPosition(int32_t index) const;
    int32_t GetPositions(Vector3f* destination, int32_t length) const;
    void AddPosition(const Vector3f& position);
    void RemoveExpiredPoints(bool fromTransformUpdate);
    // AddPosition, RemoveExpiredPoints(true) and the box for one move.
    void RecordPosition(const Vector3f& position);

    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool on) { m_Autodestruct = on; }
    bool GetHasHadPoints() const { return m_HasHadPoints; }
    int32_t GetSlotCount() const { return int32_t(m_History->points.size()); }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetParametersForWrite() { return *LineParameters::MakeUnique(m_Parameters); }
    LineParameters*& GetParametersHandle() { return m_Parameters; }
    const LineGeometryRecord& GetGeometryRecord() const { return m_Geometry; }
    int64_t GetVertexCount() const;

    void UpdateTransformInfo(int32_t frame) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    static void PrepareGeometryJobs(void* renderers, int32_t count, void* camera, const void* worldToCamera);
    static void PrepareGeometryJobsFor(TrailRenderer* const* renderers, int32_t count, const LineCameraState& camera);
    // The recording system's index (registered on first use), -1 without a
    // transform-change dispatch.
    static int32_t GetRecordingSystem();
    // Delivers the recording system's changed transforms to their trails.
    static void DispatchRecording();

private:
    const TrailPoint& LivePoint(int32_t index) const;
    void SetRecordingInterest(bool on);

    bool m_BoundsDirty = true;
    bool m_HasHadPoints = false;
    TrailHistory* m_History;
    int32_t m_NewestIndex = 0;
    int32_t m_HeadIndex = 0;
    int32_t m_LiveCount = 0;
    Vector3f m_BoundsMin;
    Vector3f m_BoundsMax;
    LineParameters* m_Parameters;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    LineGeometryRecord m_Geometry;
};
