#pragma once

// The renderer that draws one instance of a BillboardAsset
// (Runtime/Renderers/BillboardAsset.h) at its transform's position: always
// upright, scaled by the transform's x and y scale (z is ignored), turned
// towards the camera by its shader from per-instance values (scale x, scale
// y, yaw) and the per-camera global billboard state.
//
// The renderer listens to its asset: a size change or a load recomputes the
// local bounds (centre (0, bottom + height / 2, 0), extents (width / 2,
// height / 2, width / 2)), a destroyed asset leaves it with none. It is drawn
// with its asset's material only; without an asset, a material or drawable
// data it makes no node.
//
// Draws go through the device's dynamic geometry buffer with the 36-byte
// BillboardVertex (channels position, texcoord0, texcoord1 of 4 floats;
// mask 0x19): one node alone, or a run of nodes in groups that share one
// BillboardData record, each group at most floor(65535 / vertex count)
// instances so that 16-bit indices suffice, written by
// max(1, n / 512) parallel jobs and drawn with one draw call. A billboard
// with a scale of 0 or less on x or y is not drawn.
//
// Stored after the Renderer fields: "m_Billboard" (PPtr<BillboardAsset>).
//
// Threading: main thread; the transform update runs on workers and touches
// only its own renderer; batch jobs read the instance array and the data
// records and write only their own ranges.
//
// Persistent id 227, renderer type 8.

#include <cstdint>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/Renderer.h"

class VertexFormat;
struct ShaderKeywordBits;
struct BuiltinShaderParamValues;

class BillboardRenderer : public Renderer, public BillboardAssetListener
{
public:
    DECLARE_OBJECT_SERIALIZE()

    BillboardRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    ORVEX_DECLARE_CLASS(BillboardRenderer, Renderer)

    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    PPtr<BillboardAsset> GetBillboardReference() const { return m_Billboard; }
    BillboardAsset* GetBillboard() const { return m_Billboard.Resolve(); }
    // The same object changes nothing; otherwise stored and refreshed.
    void SetBillboard(PPtr<BillboardAsset> billboard);
    // Links to the dereferenced m_Billboard when it is not the current asset.
    void RefreshBillboard();
    BillboardAsset* GetCurrentAsset() const { return m_CurrentAsset; }
    void UpdateLocalBounds();
    // (scale x, scale y, yaw, 0) as the last transform update left them.
    const Vector4f& GetInstanceParameters() const { return m_InstanceParameters; }
    // The tree wind's oscillation time for this billboard (not stored; set
    // by the tree wind handler).
    float GetWindTime() const { return m_WindTime; }
    void SetWindTime(float time) { m_WindTime = time; }

    // The asset's material alone.
    int32_t GetMaterialCount() const override;
    PPtr<Object> GetMaterial(int32_t index) const override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    // Position and scale of the transform, its rotation as the yaw only.
    void UpdateTransformInfo(int32_t frame) override;

    void OnBillboardAssetDestroyed() override;
    void OnBillboardAssetChanged() override;

private:
    PPtr<BillboardAsset> m_Billboard;
    BillboardAsset* m_CurrentAsset = nullptr;
    Vector4f m_InstanceParameters{1.0f, 1.0f, 0.0f, 0.0f};
    float m_WindTime = 0.0f;
};

// The asset's box in the renderer's own space (the level-of-detail groups'
// prototype bounds); false for a renderer that is not a billboard renderer
// or has no asset.
bool QueryBillboardLODBounds(const Renderer& renderer, AABB& out);

// --- Geometry -------------------------------------------------------------------------

struct BillboardVertex
{
    Vector3f position;
    float texcoord0[2];
    float texcoord1[4];
};
static_assert(sizeof(BillboardVertex) == 36, "the billboard vertex is 36 bytes");

constexpr uint32_t kBillboardVertexStride = 36;
constexpr uint32_t kBillboardVertexChannels = 0x19;
// A group of 512 instances or more is split into n / 512 jobs.
constexpr int32_t kBillboardInstancesPerJob = 512;

// One drawn billboard of a batch.
struct BillboardInstance
{
    const BillboardData* data = nullptr;
    Vector3f position;
    Vector4f parameters;
};

// Whether the instance is drawn: drawable data and a positive x and y scale.
bool IsBillboardInstanceDrawn(const BillboardInstance& instance);

// Writes the vertices and indices of instances [first, end): per instance
// every index of its data plus `baseVertex` (then the base moves on by the
// vertex count), and per asset vertex (instance position, vertex, the four
// parameters).
void FillBillboardGeometry(BillboardVertex* vertices, uint16_t* indices, const BillboardData& data,
                           const BillboardInstance* instances, int32_t first, int32_t end, uint32_t baseVertex);

// A group of a batch: positions [first, end) of the working order, all of
// one data record.
struct BillboardBatchGroup
{
    int32_t first = 0;
    int32_t end = 0;
};
// Orders `instances` into groups of one data record each (at most
// floor(65535 / vertex count) instances), in the order their first member
// appears; undrawn instances are left out. Every drawn instance lands in
// exactly one group.
void PlanBillboardBatch(BillboardInstance* instances, int32_t count, dynamic_array<BillboardBatchGroup>& groups);
// The job ranges of a group of n instances from `first`: max(1, n / 512)
// jobs of floor(n / jobs) instances, the last one taking the rest.
int32_t SplitBillboardJobs(int32_t first, int32_t n, dynamic_array<BillboardBatchGroup>& jobs);

// A billboard node of `asset` for `renderable` (its record gives the
// position; `parameters` are scale x, scale y, yaw and the wind time), as a
// BillboardRenderer adds its own: -1 without the asset's material or
// drawable data. The terrain's LOD trees draw their billboard level so.
int32_t AddBillboardAssetRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request,
                                    RenderableBase& renderable, BillboardAsset& asset, const Vector4f& parameters,
                                    int32_t rendererInstanceID);

// The node callbacks: one node alone; a run (nodes sharing material and
// pass), batched when it holds more than one node.
void DrawBillboardNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subMesh);
void DrawBillboardNodes(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                        CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* instancing);
void DrawBillboardBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count, uint32_t channels);

// The shared vertex format of the billboard layout (made on first use; the
// module set-up makes it at start-up).
VertexFormat* GetBillboardVertexFormat();

// --- Global shader state -----------------------------------------------------------------

// The billboard vectors of the device's built-in vector block.
enum : int32_t
{
    kBuiltinVectorBillboardNormal = 105,
    kBuiltinVectorBillboardTangent = 106,
    kBuiltinVectorBillboardCameraParams = 107,
};

// The keyword "BILLBOARD_FACE_CAMERA_POS" set or cleared in `keywords`, and
// the built-in vectors "orvex_BillboardNormal" (N, 0),
// "orvex_BillboardTangent" (T, 0) and "orvex_BillboardCameraParams"
// (camera position, angle) from the world-to-camera matrix.
void SetBillboardShaderState(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
                             const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

// Saves the keyword bit and the three built-in vectors when made; when the
// state was set through it, its end puts them back.
class BillboardShaderStateScope
{
public:
    BillboardShaderStateScope(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins);
    ~BillboardShaderStateScope();
    BillboardShaderStateScope(const BillboardShaderStateScope&) = delete;
    BillboardShaderStateScope& operator=(const BillboardShaderStateScope&) = delete;

    void SetState(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

private:
    ShaderKeywordBits& m_Keywords;
    BuiltinShaderParamValues& m_Builtins;
    bool m_Changed = false;
    bool m_SavedKeyword = false;
    Vector4f m_SavedVectors[3];
};
