#pragma once

// The per-camera terrain driver, run inside each camera's culling through
// the module slot (RenderTerrains). For every active terrain on a layer the
// camera culls: a moved terrain drops its renderer sets; expired sets (idle
// more than 100 frames, or whose camera is gone) are dropped; pending
// changes are applied; the camera's set is found or made. Terrains with a
// size along x and z then select their patches (PrepareLOD; editor render
// flags exactly 1 make every patch near), link their neighbours' trees (a
// neighbour of another heightmap resolution is dropped with a warning logged
// once per terrain and side), even out levels across the borders and get one
// one-frame renderer (QuadTreeNodeRenderer, pool "QuadTreeNodeRenderer") per
// drawn patch and splat pass, or one with the base-map material for far
// patches; then the detail renderer (Details/DetailRenderer.h) when the
// terrain draws details (editor flag 4, trees and foliage on, detail
// distance above 0.001); before it the tree renderer (Trees/TreeRenderer.h)
// when the terrain draws trees (editor flag 2, trees and foliage on, tree
// distance above 0.001), with the directional lights of the terrain's layer.
//
// The patch renderers add a render node each whose draw callback draws the
// patch's index and vertex buffers (references held by the node's data until
// the node's clean-up).
//
// Threading: main thread, inside a camera's culling.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Renderers/IntermediateRenderer.h"

class Camera;
class Material;
class Terrain;
class TerrainQuadTree;
class Transform;
struct QuadTreeNode;
struct TerrainRendererSet;
class Heightmap;

// Sets idle for more frames than this are dropped.
inline constexpr uint32_t kTerrainRendererSetIdleFrames = 100;

struct PatchRendererParams
{
    Camera* camera = nullptr;
    int32_t layer = 0;
    uint8_t castShadows = 0;
    int32_t reflectionProbeUsage = 0;
    Transform* probeAnchor = nullptr;
    Material* splatMaterials[8] = {};
    int32_t splatMaterialCount = 0;
    Material* baseMapMaterial = nullptr;
};

class QuadTreeNodeRenderer : public IntermediateRenderer
{
public:
    static QuadTreeNodeRenderer* Create();
    void Destroy() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    TerrainQuadTree* tree = nullptr;
    QuadTreeNode* node = nullptr;
};

// What the patch render node carries.
struct PatchRenderNodeData
{
    class VertexFormat* vertexFormat = nullptr;
    class SharedGfxBuffer* vertexBuffer = nullptr;
    class SharedGfxBuffer* indexBuffer = nullptr;
    uint32_t vertexStride = 0;
    uint32_t indexCount = 0;
};

void RenderTerrains(Camera& camera, uint32_t cullingMask);
// Editor flag 2, trees and foliage on, a tree distance above 0.001.
bool TerrainDrawsTrees(const Terrain& terrain);
TerrainRendererSet* GetRendererSet(Terrain& terrain, Camera& camera, bool create);
void DropExpiredRendererSets(Terrain& terrain);
void DropAllRendererSets(Terrain& terrain);
void ApplyTerrainChanges(Terrain& terrain);
void UpdatePatchRenderers(TerrainQuadTree& tree, QuadTreeNode& node, const PatchRendererParams& params);
void CreatePatchRenderer(TerrainQuadTree& tree, QuadTreeNode& node, const Matrix4x4f& matrix, Material* material,
                         const PatchRendererParams& params);

// The pool's start-up and shut-down (the module's start-up table entries).
void CreateQuadTreeNodeRendererPool();
void DestroyQuadTreeNodeRendererPool();
