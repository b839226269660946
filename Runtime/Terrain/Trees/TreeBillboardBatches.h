#pragma once

// The far terrain trees as camera-facing quads from the imposter atlas.
// The mesh trees of a terrain are kept in a binary space partition whose
// leaves hold at most 500 trees (up to 1000 by insertion). The per-frame
// walk (TreePartition::Traverse) skips nodes beyond the tree distance,
// draws a leaf wholly beyond the cross-fade band as one prebuilt mesh
// ("tree billboard") whose triangles are re-sorted only when the camera
// moves into another of nine sectors around it, and sorts the trees of
// other leaves into the near list or the billboard list.
//
// A billboard vertex is 32 bytes: the tree position, the colour, uv0 (the
// atlas column and the vertical corner offset) and uv1 (the corner's
// right and up offsets, placed by the shader along the camera's axes).
//
// Threading: main thread.

#include <cstdint>
#include <limits>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Mesh;
class TreeDatabase;
struct Plane;

constexpr int32_t kTreeLeafSize = 500;
constexpr int32_t kTreeLeafLimit = 1000;

// What the billboard meshes are built from.
struct TreeBillboardContext
{
    TreeDatabase* database = nullptr;
    Vector3f terrainPosition{0.0f, 0.0f, 0.0f};
    Vector3f terrainSize{1.0f, 1.0f, 1.0f};
    // The imposter atlas rectangle of each prototype.
    const dynamic_array<Rectf>* areas = nullptr;
    bool linearColorSpace = false;
};

struct TreePartitionNode
{
    ~TreePartitionNode();

    dynamic_array<int32_t> trees;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Vector3f minimum{kInfinity, kInfinity, kInfinity};
    Vector3f maximum{-kInfinity, -kInfinity, -kInfinity};
    Mesh* mesh = nullptr;
    int32_t sortedSector = -1;
    int32_t sector = -1;
    // 0 no mesh, 1 drawn this frame, -1 drawn last frame, not yet this one.
    int32_t visible = 0;
    Vector3f planeNormal{0.0f, 0.0f, 0.0f};
    float planeDistance = 0.0f;
    TreePartitionNode* left = nullptr;
    TreePartitionNode* right = nullptr;

    bool IsLeaf() const { return left == nullptr; }
    void DiscardMesh();
};

// The lists one walk fills.
struct TreeTraversal
{
    dynamic_array<int32_t> nearTrees;
    dynamic_array<int32_t> billboards;
    dynamic_array<TreePartitionNode*> visibleLeaves;
};

namespace TreePartition
{
// The root over every mesh tree of the database; null when there is none.
TreePartitionNode* Build(const TreeBillboardContext& context, int32_t leafSize = kTreeLeafSize);
void Split(const TreeBillboardContext& context, TreePartitionNode& node, int32_t leafSize = kTreeLeafSize);
// False when the leaf reached holds kTreeLeafLimit trees: the caller
// rebuilds the partition.
bool Insert(const TreeBillboardContext& context, TreePartitionNode& root, int32_t tree);
// `planes`: the six frustum planes. S² and D² as in the renderer.
void Traverse(const TreeBillboardContext& context, TreePartitionNode& node, const Plane* planes,
              const Vector3f& camera, float sSquared, float dSquared, TreeTraversal& out);
void Destroy(TreePartitionNode* node);
} // namespace TreePartition

// Before a walk: last frame's drawn leaves become -1. After it: leaves
// still at -1 lose their meshes.
void MarkTreeLeavesUnseen(const dynamic_array<TreePartitionNode*>& leaves);
void ReleaseUnseenTreeLeaves(const dynamic_array<TreePartitionNode*>& leaves);

// The sector (0..8) of a camera around a box: column by x, row by z.
int32_t ComputeTreeLeafSector(const Vector3f& camera, const Vector3f& minimum, const Vector3f& maximum);
// Rewrites the leaf mesh's triangles in the sector's order (tree order for
// sector 4).
void SortLeafTriangles(const TreeBillboardContext& context, TreePartitionNode& leaf, int32_t sector);
// The vertices and bounds of `count` trees; the triangles too, in list
// order, when `writeTriangles`.
void FillBillboardMesh(const TreeBillboardContext& context, Mesh& mesh, const int32_t* trees, int32_t count,
                       bool writeTriangles);
// One channel of instance colour x lightmap colour as the billboard stores
// it (converted from gamma in the linear colour space).
uint8_t TreeBillboardColorChannel(uint8_t color, uint8_t lightmap, bool linear, bool alpha);
// The tree's world position and box from its prototype's record.
Vector3f TreeWorldPosition(const TreeBillboardContext& context, int32_t tree);
