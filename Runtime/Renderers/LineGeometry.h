#pragma once

// The ribbon shared by line and trail renderers: one non-indexed triangle
// strip of 24-byte vertices, two per point plus the fans of round corners
// and caps, rebuilt per camera by jobs straight into the device's dynamic
// geometry buffer.
//
// ComputeLineVertexCount gives the exact number of vertices BuildLineStrip
// writes; both clamp the corner and cap counts to 0..90 where they use them
// (script values are kept until a consistency check), and the count is
// computed in 64 bits. A ribbon whose count passes kLineMaxVertexCount is
// left out by the preparations.
//
// Alignment space: the input matrix maps each point there (view space for
// the view alignment, the transform's space for the local one); the sides of
// the ribbon lie in its x-y plane and the output matrix maps the vertices to
// world space.
//
// Geometry reuse: a renderer's LineGeometryRecord keeps the chunk its
// vertices went to and the camera state they were built for; a later camera
// of the same frame with the same culling mask and bit-identical matrices
// schedules nothing for it.
//
// Threading: BuildLineStrip runs on any thread and reads only its input; the
// preparations run on the main thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class LineParameters;
class RenderableBase;
class RenderNodeQueue;
struct RenderNode;
struct DynamicGeometryRequest;

struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u;
    float v;
};
static_assert(sizeof(LineVertex) == 24, "the line vertex is 24 bytes");

constexpr uint32_t kLineVertexStride = 24;
// Position, colour and one texture coordinate.
constexpr uint32_t kLineVertexChannels = 0x0D;
// The most vertices one ribbon may have (its bytes stay within 32 bits).
constexpr int64_t kLineMaxVertexCount = int64_t(0xFFFFFFFFu / kLineVertexStride);

// What a renderer's node and its reuse check need of the vertices written
// for it.
struct LineGeometryRecord
{
    // The chunk the vertices were written to (invalid: nothing written).
    DynamicGeometryChunk chunk;
    // Byte offset of the renderer's first vertex within the chunk.
    uint32_t firstVertexOffset = 0;
    Matrix4x4f cachedWorldToCamera;
    Matrix4x4f cachedWorldToClip;
    int32_t cachedCullingMask = 0;
};

struct LineStripInput
{
    LineVertex* output = nullptr;
    const LineParameters* parameters = nullptr;
    Matrix4x4f inputMatrix;
    Matrix4x4f outputMatrix;
    const Vector3f* points = nullptr;
    // At least 2; for a loop the stored count plus one.
    int32_t pointCount = 0;
    bool loop = false;
    // B, G, R, A colour bytes (devices that store vertex colours so).
    bool swapColorBytes = false;
};

// The ribbon view of one point list: the points in alignment space (w =
// 1), the length of the segment ending at each point, the side normal at
// each point and the corner offset of each interior point; `corners` and
// `caps` are the round vertex counts (0 for plain ends and mitred corners),
// `loop` whether the list closes. One temporary allocation, sized by
// Allocate(point count) before PrepareSegments fills it.
struct LineSide
{
    float x, y;
};

struct LineSegments
{
    dynamic_array<float> storage{kMemTempJobAlloc};
    Vector4f* points = nullptr;
    float* lengths = nullptr;
    LineSide* normals = nullptr;
    LineSide* miters = nullptr;
    int32_t count = 0;
    int32_t corners = 0;
    int32_t caps = 0;
    int32_t alignment = 0;
    bool loop = false;

    void Allocate(int32_t w);
};

// The two steps of a ribbon that lines, trail renderers and particle trails
// share: PrepareSegments takes `n` points (the allocated count) through the
// ribbon view matrix and fills the segments, returning the total length (at
// least 0.000001); WritePointVertices writes point i's vertices (two, or a
// corner fan or cap where the segments ask for one) at half width
// `halfWidth`, the first with v = 1, and returns the next write address;
// WriteVertex writes one vertex, its ribbon-space position carried back to
// world space by `toWorld`.
namespace LineGeometry
{
float PrepareSegments(LineSegments& segments, const Matrix4x4f& ribbonView, const Vector3f* points, int32_t n);
LineVertex* WritePointVertices(const LineSegments& segments, int32_t i, LineVertex* at, const Matrix4x4f& toWorld,
                               ColorRGBA32 color, float u, float halfWidth);
void WriteVertex(LineVertex* at, const Matrix4x4f& toWorld, const Vector3f& position, ColorRGBA32 color, float u,
                 float v);
} // namespace LineGeometry

// Corner and cap counts as the builder uses them.
int32_t ClampLineRoundVertices(int32_t count);
// `pointCount` as in LineStripInput; 0 below 2 points.
int64_t ComputeLineVertexCount(int32_t pointCount, int32_t numCornerVertices, int32_t numCapVertices, bool loop);
// Writes exactly ComputeLineVertexCount vertices at input.output.
void BuildLineStrip(const LineStripInput& input);

// The corner offset of two unit normals (incoming, outgoing), in half
// widths, at most 4 long.
void ComputeMiterOffset(const float a[2], const float b[2], float out[2]);
// v / |v| in two dimensions with the refined reciprocal square root (a zero
// vector stays zero).
void NormalizeLine2D(float& x, float& y);

// A counted, copy-on-write array of points (a line's positions, a trail's
// history): geometry jobs hold references while they read it, writers make
// it unique first (a copy under the array's label when shared).
template<class T>
struct SharedPointArray
{
    explicit SharedPointArray(MemoryLabel label) : points(label) {}

    std::atomic<int32_t> refCount{1};
    dynamic_array<T> points;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // One holder less; the last frees the array and the record under the
    // array's label.
    static void Release(SharedPointArray* shared)
    {
        if (shared == nullptr || shared->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        const MemoryLabel label = shared->points.get_label();
        ORVEX_DELETE(shared, label);
    }
    static SharedPointArray* MakeUnique(SharedPointArray*& handle)
    {
        if (handle->refCount.load(std::memory_order_relaxed) == 1)
            return handle;
        const MemoryLabel label = handle->points.get_label();
        SharedPointArray* copy = ORVEX_NEW(SharedPointArray, label, label);
        copy->points = handle->points;
        Release(handle);
        handle = copy;
        return copy;
    }
};

// The camera state a preparation builds for.
struct LineCameraState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    int32_t cullingMask = 0;
};

// Whether the record's vertices can be drawn for this camera as they are.
bool CanReuseLineGeometry(const LineGeometryRecord& record, const LineCameraState& camera);
// The matrices of an alignment: view uses the camera's, any other value the
// renderer's world matrix; `localPoints` first takes the points to world.
void ChooseLineMatrices(int32_t alignment, const LineCameraState& camera, const Matrix4x4f& world, bool localPoints,
                        Matrix4x4f& input, Matrix4x4f& output);

// One scheduled write for the renderers of a preparation: the requests'
// user data point at the callers' job records. Assigns each request's first
// vertex offset (running sum of count × 24) to its record, schedules the
// jobs (a triangle-strip chunk), waits for them and stores the chunk in
// every record. Nothing is scheduled for an empty list.
void ScheduleLineGeometryJobs(void (*job)(DynamicGeometryRequest* request), DynamicGeometryRequest* requests,
                              LineGeometryRecord* const* records, int32_t count, const LineCameraState& camera);

// The jobs of one preparation: each with its request (the vertex count,
// stride 24) and the record that takes the write.
template<class Job>
struct LineGeometryJobList
{
    dynamic_array<Job> jobs{kMemTempJobAlloc};
    dynamic_array<DynamicGeometryRequest> requests{kMemTempJobAlloc};
    dynamic_array<LineGeometryRecord*> records{kMemTempJobAlloc};

    void Add(const Job& job, int64_t vertexCount, LineGeometryRecord& record)
    {
        jobs.push_back(job);
        DynamicGeometryRequest request;
        request.vertexCount = uint32_t(vertexCount);
        request.stride = kLineVertexStride;
        requests.push_back(request);
        records.push_back(&record);
    }
    void Schedule(void (*function)(DynamicGeometryRequest* request), const LineCameraState& camera)
    {
        for (uint32_t i = 0; i < requests.size(); ++i)
            requests[i].userData = &jobs[i];
        ScheduleLineGeometryJobs(function, requests.data(), records.data(), int32_t(requests.size()), camera);
    }
};

// The node of a line or trail renderer: the common set-up, then a copy of
// its record and the vertex count in the node's own data, drawn by the
// line-geometry node callbacks; -1 when the common set-up fails.
int32_t AddLineGeometryRenderNode(RenderNodeQueue& queue, RenderableBase& renderable, const LineGeometryRecord& record,
                                  int64_t vertexCount, int32_t rendererType, float userWord, int32_t nodeIndex,
                                  bool mayLoad, struct PagedBumpBuffer* pagedBuffer);
