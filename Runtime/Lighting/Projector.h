#pragma once

// A projector (persistent id 119) draws its material over the geometry inside
// its perspective or orthographic frustum. While active and enabled it is
// held by the render manager under its render queue: the material's queue,
// 2000 taken as 2501 (behind the opaque geometry), 2501 without a material.
// The queue is fixed at registration: a new material moves the projector
// only when it registers again.
//
// Per camera, the render node queue's finish step (flag bit 0) appends one
// extra node per projector that applies to the camera: its material resolves,
// the camera's culling mask holds the projector's layer and the camera does
// not render with a replacement shader. The node's record (ProjectorRenderData,
// in the queue's pages, with the hit list beside it) lists the visible nodes
// whose world boxes touch the projector's frustum and whose layers are not
// ignored; an empty list adds no node. When the render loop reaches the
// node's queue, DrawProjectorNode draws every hit node again with each pass
// of the material's first sub-shader and the three projector matrices; a
// node's material slot whose shader carries "IGNOREPROJECTOR" = "true" is
// skipped.
//
// Stored (version 2), after the Behaviour's fields: "m_NearClipPlane",
// "m_FarClipPlane", "m_FieldOfView", "m_AspectRatio", "m_Orthographic"
// (aligned), "m_OrthographicSize", "m_Material", "m_IgnoreLayers"; the former
// names "m_IsOrthoGraphic" and "m_OrthoGraphicSize" are accepted.
// CheckConsistency (after loading and after each plane or shape setter)
// keeps the planes at least 0.01 apart (perspective: near at least 0.01) and
// the field of view, aspect and orthographic size away from 0.
//
// Threading: the component, its registration and the node set-up run on the
// main thread; DrawProjectorNode runs wherever the render loop draws,
// reading only the record, its hit list and the queue's nodes.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Material;
class MaterialSharedData;
class RenderNodeQueue;
class ShadingContext;
struct RenderNode;

// The queue a projector registers under for a material's render queue.
inline constexpr int32_t kProjectorDefaultRenderQueue = 2501;
int32_t ProjectorRenderQueueFor(int32_t materialQueue);

// The per-camera record of one projector node.
struct ProjectorRenderData
{
    // One reference the record holds (ReleaseProjectorNode drops it).
    MaterialSharedData* sharedMaterial = nullptr;
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f cullingMatrix;
    Material* material = nullptr;
    int32_t subShaderIndex = 0;
    int32_t passCount = 0;
    int32_t hitCount = 0;
    // Indices of the visible nodes to draw, beside the record.
    const int32_t* hits = nullptr;
};

class Projector : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Projector(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~Projector() override;

    ORVEX_DECLARE_CLASS(Projector, Behaviour)

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }

    // Into the render manager under the material's queue (any former entry
    // removed first); out of it.
    void AddToManager();
    void RemoveFromManager();

    // Entries 2 to 8 of the record for `material` (the matrices from the
    // projector's world position and rotation, scale ignored; sub-shader 0
    // and its pass count).
    void ComputeProjectorMatrices(Material& material, ProjectorRenderData& out) const;

    // The plane and shape setters store and then run CheckConsistency; the
    // material and the ignored layers are only stored.
    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value);
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value);
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value);
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers.m_Bits = layers; }
    Material* GetMaterial() const;
    void SetMaterial(Material* material);

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    BitField m_IgnoreLayers{0u};
    PPtr<Material> m_Material;
};

// The projector nodes of a camera, written from index `visibleNodeCount` on
// (walking the render manager's projectors by ascending queue); their
// number. None without a current camera or with `replacementShader`.
int32_t AddProjectorRenderNodes(RenderNodeQueue& queue, int32_t visibleNodeCount, bool replacementShader);

// The draw and clean-up of a projector node.
void DrawProjectorNode(const RenderNode* nodes, int32_t nodeIndex, ShadingContext& context);
void ReleaseProjectorNode(RenderNode* nodes, int32_t nodeIndex);

// Draws, in node order, the queue's extra nodes whose render queue lies in
// [firstQueue, lastQueue]: the render loop's entry for the projectors that
// fall between two stretches of its draw list.
void DrawProjectorNodesInQueueRange(const RenderNodeQueue& queue, int32_t firstQueue, int32_t lastQueue,
                                    ShadingContext& context);
