/*
 * Divides a terrain's mesh trees into nested boxes and turns the distant ones into quads. Build
 * and Split make the partition, Insert adds to it, and Traverse walks it once per frame and fills
 * a TreeTraversal. A distant leaf gets its vertices from FillBillboardMesh when it comes into view
 * and its index order from SortLeafTriangles. A frame runs MarkTreeLeavesUnseen on the previous
 * leaf list, then Traverse, then ReleaseUnseenTreeLeaves on that same previous list. The `visible`
 * field of the nodes carries the state between these steps.
 */
#include "Runtime/Terrain/Trees/TreeBillboardBatches.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace
{
// Indexed by the result of ComputeTreeLeafSector. An entry points from the box towards a camera in
// that sector, so a larger dot product means nearer to the camera. The middle entry is zero
// because a camera over the box has no side.
const Vector3f kSectorDirections[9] = {{-1, 0, 1}, {0, 0, 1},   {1, 0, 1},  {-1, 0, 0}, {0, 0, 0},
                                       {1, 0, 0},  {-1, 0, -1}, {0, 0, -1}, {1, 0, -1}};

// Null for an index outside the records, negative ones included; callers then use default sizes or
// leave the tree out.
const TreePrototypeRenderRecord* RecordOf(const TreeBillboardContext& context, const TreeInstance& tree)
{
    const auto& records = context.database->GetRenderRecords();
    return tree.index >= 0 && size_t(tree.index) < records.size() ? &records[size_t(tree.index)] : nullptr;
}

bool IsMeshTree(const TreeBillboardContext& context, const TreeInstance& tree)
{
    const TreePrototypeRenderRecord* record = RecordOf(context, tree);
    return record != nullptr && record->kind == kTreePrototypeMesh;
}

// The tree's world box; false when it is not finite (a scale of infinity
// or NaN from data): such a tree then counts by its position only.
bool TreeBounds(const TreeBillboardContext& context, int32_t index, Vector3f& outMin, Vector3f& outMax)
{
    const TreeInstance& tree = context.database->GetInstances()[size_t(index)];
    const Vector3f p = TreeWorldPosition(context, index);
    const TreePrototypeRenderRecord* record = RecordOf(context, tree);
    const Vector3f c = record != nullptr ? record->boundsCenter : Vector3f(0, 0, 0);
    const Vector3f e = record != nullptr ? record->boundsExtent : Vector3f(0, 0, 0);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    outMin = p + Vector3f((c.x - e.x) * s.x, (c.y - e.y) * s.y, (c.z - e.z) * s.z);
    outMax = p + Vector3f((c.x + e.x) * s.x, (c.y + e.y) * s.y, (c.z + e.z) * s.z);
    // One infinite or NaN component makes the whole sum non-finite, so a single test covers all
    // six.
    const bool finite = std::isfinite(outMin.x + outMin.y + outMin.z + outMax.x + outMax.y + outMax.z);
    if (!finite)
        outMin = outMax = p;
    return finite;
}

// A fresh node's box runs from +infinity to -infinity, so the first call sets it outright and
// later calls can only widen it.
void Grow(TreePartitionNode& node, const Vector3f& minimum, const Vector3f& maximum)
{
    node.minimum = Vector3f(std::min(node.minimum.x, minimum.x), std::min(node.minimum.y, minimum.y),
                            std::min(node.minimum.z, minimum.z));
    node.maximum = Vector3f(std::max(node.maximum.x, maximum.x), std::max(node.maximum.y, maximum.y),
                            std::max(node.maximum.z, maximum.z));
}

// Height is left out, so the result is 0 when the camera is inside, above or below the box. For a
// box with x from 12 to 20, a camera at x 10 gives dx 2 and one at x 23 gives dx 3.
float HorizontalSquaredDistance(const Vector3f& camera, const Vector3f& minimum, const Vector3f& maximum)
{
    auto axis = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    const float dx = axis(camera.x, minimum.x, maximum.x);
    const float dz = axis(camera.z, minimum.z, maximum.z);
    return dx * dx + dz * dz;
}

AABB BoxOf(const Vector3f& minimum, const Vector3f& maximum)
{
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// The sRGB curve: a straight piece near black, then a power. Exactly 1 returns 1, so full white
// suffers no rounding.
float Linear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    return x == 1.0f ? 1.0f : std::pow(x, 2.2f);
}

void WriteTriangles(Mesh& mesh, const dynamic_array<int32_t>& order)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.reserve(order.size() * 6);
    for (int32_t i : order)
    {
        // Quad i owns vertices 4i to 4i + 3. The indices have 16 bits, so i may be at most 16383
        // (4 * 16383 + 3 = 65535). Quad 2 gives the triangles 8, 9, 10 and 10, 9, 11.
        const uint16_t v = uint16_t(4 * i);
        for (uint16_t k : {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1),
                           uint16_t(v + 3)})
            indices.push_back(k);
    }
    mesh.SetIndicesForSubMesh16(indices.data(), uint32_t(indices.size()), -1, 0, false);
}

void AddVisibleLeaf(const TreeBillboardContext& context, TreePartitionNode& leaf, TreeTraversal& out)
{
    // Only state 0 needs a new mesh. A leaf at -1 still has the one from the previous frame and is
    // merely marked as drawn again.
    if (leaf.visible == 0)
    {
        leaf.mesh = CreateMeshObject(4, kMemTerrain);
        leaf.mesh->SetHideFlags(kHideAndDontSave);
        leaf.mesh->SetName("tree billboard");
        // No triangles are written yet: the -1 set below differs from every sector 0..8, so
        // Traverse calls SortLeafTriangles right afterwards, and that writes them.
        FillBillboardMesh(context, *leaf.mesh, leaf.trees.data(), int32_t(leaf.trees.size()), false);
        leaf.sortedSector = -1;
    }
    leaf.visible = 1;
    out.visibleLeaves.push_back(&leaf);
}
} // namespace

// Instance positions are fractions of the terrain size: x 0.5 on a terrain 2000 wide that starts
// at x 100 gives 1100. `tree` must be a valid instance index.
Vector3f TreeWorldPosition(const TreeBillboardContext& context, int32_t tree)
{
    const Vector3f& p = context.database->GetInstances()[size_t(tree)].position;
    const Vector3f& size = context.terrainSize;
    return context.terrainPosition + Vector3f(p.x * size.x, p.y * size.y, p.z * size.z);
}

TreePartitionNode::~TreePartitionNode()
{
    DiscardMesh();
}

// Puts the leaf back in its meshless state, so the next AddVisibleLeaf builds the mesh from the
// tree list as it is then. It also works on a node without a mesh.
void TreePartitionNode::DiscardMesh()
{
    if (mesh != nullptr)
        DestroyAndFreeObject(mesh);
    mesh = nullptr;
    sortedSector = -1;
    visible = 0;
}

// The nodes store instance indices, so a partition is valid only while the database keeps its
// instances in the same order. The caller owns the root and frees it with Destroy.
TreePartitionNode* TreePartition::Build(const TreeBillboardContext& context, int32_t leafSize)
{
    const auto& instances = context.database->GetInstances();
    auto* root = ORVEX_NEW(TreePartitionNode, kMemTerrain);
    for (size_t i = 0; i < instances.size(); ++i)
        if (IsMeshTree(context, instances[i]))
            root->trees.push_back(int32_t(i));
    if (root->trees.empty())
    {
        ORVEX_DELETE(root, kMemTerrain);
        return nullptr;
    }
    Split(context, *root, leafSize);
    return root;
}

void TreePartition::Split(const TreeBillboardContext& context, TreePartitionNode& node, int32_t leafSize)
{
    // The node's box encloses whole trees, while the plane below is chosen from the tree positions
    // alone; the boxes of two siblings may therefore overlap.
    for (int32_t tree : node.trees)
    {
        Vector3f minimum, maximum;
        TreeBounds(context, tree, minimum, maximum);
        Grow(node, minimum, maximum);
    }
    if (int32_t(node.trees.size()) <= leafSize)
        return;
    Vector3f low = TreeWorldPosition(context, node.trees[0]);
    Vector3f high = low;
    for (int32_t tree : node.trees)
    {
        const Vector3f p = TreeWorldPosition(context, tree);
        low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const float hx = (high.x - low.x) * 0.5f;
    const float hz = (high.z - low.z) * 0.5f;
    // Trees standing on practically one spot cannot be parted by a vertical plane, so the node
    // stays a leaf even above leafSize.
    if (hx <= 1e-6f && hz <= 1e-6f)
        return;
    const Vector3f normal = hx > hz ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    // The plane lies midway between the outermost positions. For x from 0 to 100 the distance is
    // -50: a tree at x 80 gives 30 and goes left, one at x 50 gives 0 and goes right.
    const float distance = -Dot(normal, (low + high) * 0.5f);
    dynamic_array<int32_t> leftTrees(kMemTerrain), rightTrees(kMemTerrain);
    for (int32_t tree : node.trees)
        (Dot(normal, TreeWorldPosition(context, tree)) + distance > 0.0f ? leftTrees : rightTrees).push_back(tree);
    // Rounding can put all trees on one side; stopping here keeps the recursion from splitting the
    // same set forever.
    if (leftTrees.empty() || rightTrees.empty())
        return;
    node.planeNormal = normal;
    node.planeDistance = distance;
    node.left = ORVEX_NEW(TreePartitionNode, kMemTerrain);
    node.right = ORVEX_NEW(TreePartitionNode, kMemTerrain);
    node.left->trees = leftTrees;
    node.right->trees = rightTrees;
    // From here on only the leaves list trees. IsLeaf looks at `left` alone, so both children are
    // set together.
    node.trees.clear();
    Split(context, *node.left, leafSize);
    Split(context, *node.right, leafSize);
}

// The tree must already be in the database, since its box and position are read from there. The
// prototype kind is not tested here, unlike in Build.
bool TreePartition::Insert(const TreeBillboardContext& context, TreePartitionNode& root, int32_t tree)
{
    Vector3f minimum, maximum;
    TreeBounds(context, tree, minimum, maximum);
    const Vector3f p = TreeWorldPosition(context, tree);
    TreePartitionNode* node = &root;
    for (;;)
    {
        // The nodes on the path have to grow too, or Traverse would cull the new tree by a box
        // that does not enclose it.
        Grow(*node, minimum, maximum);
        if (node->IsLeaf())
            break;
        // The same test as in Split, with 0 going right, so the tree lands where a split by this
        // plane would have put it.
        node = Dot(node->planeNormal, p) + node->planeDistance > 0.0f ? node->left : node->right;
    }
    // The mesh lacks the new tree, so it is dropped and rebuilt when the leaf is next drawn. This
    // comes before the limit test, so a refused insertion drops it as well.
    node->DiscardMesh();
    if (int32_t(node->trees.size()) >= kTreeLeafLimit)
        return false;
    node->trees.push_back(tree);
    return true;
}

void TreePartition::Traverse(const TreeBillboardContext& context, TreePartitionNode& node, const Plane* planes,
                             const Vector3f& camera, float sSquared, float dSquared, TreeTraversal& out)
{
    const float nodeDistance = HorizontalSquaredDistance(camera, node.minimum, node.maximum);
    if (nodeDistance > dSquared)
        return;
    if (!node.IsLeaf())
    {
        // The positive side is the left child, so a camera there visits the right child first. The
        // lists thus fill from the far side of each plane to the near side, the order blending
        // wants.
        const bool rightFirst = Dot(node.planeNormal, camera) + node.planeDistance > 0.0f;
        Traverse(context, rightFirst ? *node.right : *node.left, planes, camera, sSquared, dSquared, out);
        Traverse(context, rightFirst ? *node.left : *node.right, planes, camera, sSquared, dSquared, out);
        return;
    }
    // The distance is to the box, so when it exceeds S no tree of the leaf stands inside the band
    // and the leaf can be drawn as one mesh.
    if (nodeDistance > sSquared)
    {
        if (!IntersectAABBFrustum(BoxOf(node.minimum, node.maximum), planes))
            return;
        // Sector 4 cannot come up here: it needs the camera over the box, where the distance is 0.
        node.sector = ComputeTreeLeafSector(camera, node.minimum, node.maximum);
        AddVisibleLeaf(context, node, out);
        if (node.sector != node.sortedSector)
            SortLeafTriangles(context, node, node.sector);
        return;
    }
    auto& instances = context.database->GetInstances();
    for (int32_t tree : node.trees)
    {
        const Vector3f p = TreeWorldPosition(context, tree);
        const float dx = p.x - camera.x;
        const float dz = p.z - camera.z;
        const float d2 = dx * dx + dz * dz;
        // Written before the cut-off, so trees dropped just below get a fresh distance as well.
        // Trees of a leaf drawn as one mesh keep their former value.
        instances[size_t(tree)].temporaryDistance = d2;
        if (d2 >= dSquared)
            continue;
        Vector3f minimum, maximum;
        // TreeBounds has to run before the frustum test because it fills the box tested there. The
        // near list takes whatever fails a condition: closer than S, without a finite box, or with
        // its box outside the frustum.
        if (d2 >= sSquared && TreeBounds(context, tree, minimum, maximum) &&
            IntersectAABBFrustum(BoxOf(minimum, maximum), planes))
            out.billboards.push_back(tree);
        else
            out.nearTrees.push_back(tree);
    }
}

// A node's destructor frees its mesh but not its children, so a partition must be freed through
// here. Leaf pointers kept from an earlier walk dangle afterwards.
void TreePartition::Destroy(TreePartitionNode* node)
{
    if (node == nullptr)
        return;
    Destroy(node->left);
    Destroy(node->right);
    ORVEX_DELETE(node, kMemTerrain);
}

void MarkTreeLeavesUnseen(const dynamic_array<TreePartitionNode*>& leaves)
{
    // A leaf at 0 has lost its mesh since it was drawn, for example through Insert, and must stay
    // at 0 so that AddVisibleLeaf rebuilds it.
    for (TreePartitionNode* leaf : leaves)
        if (leaf->visible == 1)
            leaf->visible = -1;
}

// Needs the list from before the walk, because a leaf that went out of view is missing from the
// new one.
void ReleaseUnseenTreeLeaves(const dynamic_array<TreePartitionNode*>& leaves)
{
    for (TreePartitionNode* leaf : leaves)
        if (leaf->visible == -1)
            leaf->DiscardMesh();
}

// For a box from 0 to 10 in x and z, a camera at x -5, z 20 is in column 0, row 0, sector 0; one
// at x 5, z -3 is in column 1, row 2, sector 7.
int32_t ComputeTreeLeafSector(const Vector3f& camera, const Vector3f& minimum, const Vector3f& maximum)
{
    const int32_t column = camera.x <= minimum.x ? 0 : (camera.x > maximum.x ? 2 : 1);
    const int32_t row = camera.z > maximum.z ? 0 : (camera.z <= minimum.z ? 2 : 1);
    return column + 3 * row;
}

void SortLeafTriangles(const TreeBillboardContext& context, TreePartitionNode& leaf, int32_t sector)
{
    if (leaf.mesh == nullptr)
        return;
    // The vertices stay where they are: entry i of leaf.trees is also quad i, so reordering the
    // indices is enough.
    const int32_t count = int32_t(leaf.trees.size());
    dynamic_array<int32_t> order(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
        order.push_back(i);
    if (sector != 4 && sector >= 0 && sector < 9)
    {
        const auto& instances = context.database->GetInstances();
        const Vector3f d = kSectorDirections[sector];
        dynamic_array<float> keys(kMemTempAlloc);
        for (int32_t tree : leaf.trees)
            keys.push_back(Dot(instances[size_t(tree)].position, d));
        // Ascending keys put the tree farthest from the camera first, so nearer quads blend over
        // those behind them.
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    WriteTriangles(*leaf.mesh, order);
    leaf.sortedSector = sector;
}

// Colour 255 with lightmap 128 gives 0.502, stored as 128 in gamma space and as 55 after the
// conversion to linear. Alpha is no colour and stays unconverted.
uint8_t TreeBillboardColorChannel(uint8_t color, uint8_t lightmap, bool linear, bool alpha)
{
    float x = (float(color) / 255.0f) * (float(lightmap) / 255.0f);
    if (linear && !alpha)
        x = Linear(x);
    x = std::clamp(x, 0.0f, 1.0f);
    return uint8_t(std::floor(x * 255.0f + 0.5f));
}

void FillBillboardMesh(const TreeBillboardContext& context, Mesh& mesh, const int32_t* trees, int32_t count,
                       bool writeTriangles)
{
    const auto& instances = context.database->GetInstances();
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<float> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
    // An inverted box, so the first tree sets both corners.
    Vector3f low(TreePartitionNode::kInfinity, TreePartitionNode::kInfinity, TreePartitionNode::kInfinity);
    Vector3f high = -low;
    for (int32_t n = 0; n < count; ++n)
    {
        const TreeInstance& tree = instances[size_t(trees[n])];
        const TreePrototypeRenderRecord* record = RecordOf(context, tree);
        const Rectf area = context.areas != nullptr && tree.index >= 0 && size_t(tree.index) < context.areas->size()
                               ? (*context.areas)[size_t(tree.index)]
                               : Rectf();
        const float W = record != nullptr ? record->billboardWidth : 1.0f;
        const float H = record != nullptr ? record->billboardHeight : 1.0f;
        const float T = record != nullptr ? record->billboardTop : 1.0f;
        const Vector3f scale = record != nullptr ? record->prefabScale : Vector3f(1, 1, 1);
        const float sx = scale.x * tree.widthScale;
        const float sy = scale.y * tree.heightScale;
        // Pads a quad that is wider than tall to a square, matching the square view DrawPrototype
        // uses for such a tree. W 6 and H 4 give t 1; with T 4 the quad then runs from -1 to 5.
        const float t = (std::max(W, H) - H) / 2.0f;
        const Vector3f p = TreeWorldPosition(context, trees[n]);
        const ColorRGBA32 color(TreeBillboardColorChannel(tree.color.r, tree.lightmapColor.r, context.linearColorSpace, false),
                                TreeBillboardColorChannel(tree.color.g, tree.lightmapColor.g, context.linearColorSpace, false),
                                TreeBillboardColorChannel(tree.color.b, tree.lightmapColor.b, context.linearColorSpace, false),
                                TreeBillboardColorChannel(tree.color.a, tree.lightmapColor.a, context.linearColorSpace, true));
        // Bit 0 of k selects the right side and bit 1 the upper one, the corner order
        // WriteTriangles relies on. All four corners share the tree's position and differ only in
        // their uv values.
        for (int32_t k = 0; k < 4; ++k)
        {
            const bool r = (k & 1) != 0;
            const bool u = (k >> 1) != 0;
            positions.push_back(p);
            colors.push_back(color);
            uv0.push_back(area.x + (r ? area.width : 0.0f));
            uv0.push_back((u ? 1.0f : -1.0f) * std::max(W, H) * sx / 2.0f);
            uv1.push_back((r ? 1.0f : -1.0f) * W * sx / 2.0f);
            uv1.push_back(u ? (T + t) * sy : (T - H - t) * sy);
        }
        const Vector3f centre(p.x, p.y + (T - H / 2.0f) * sy, p.z);
        // The quad turns with the camera, so its half width counts along both x and z.
        const Vector3f half(W * sx / 2.0f, H * sy / 2.0f, W * sx / 2.0f);
        const Vector3f a = centre - half;
        const Vector3f b = centre + half;
        low = Vector3f(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
        high = Vector3f(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
    }
    mesh.Clear(true);
    const uint32_t vertices = uint32_t(positions.size());
    mesh.SetVertices(positions.data(), vertices);
    mesh.SetColors32(colors.data(), vertices);
    mesh.SetUV(0, uv0.data(), 2, vertices);
    mesh.SetUV(1, uv1.data(), 2, vertices);
    if (writeTriangles)
    {
        dynamic_array<int32_t> order(kMemTempAlloc);
        for (int32_t i = 0; i < count; ++i)
            order.push_back(i);
        WriteTriangles(mesh, order);
    }
    // The vertices hold only tree positions, so the bounds must be set by hand. With no trees the
    // box is still infinite and its centre would be NaN, hence the test.
    if (count > 0)
        mesh.SetBounds(BoxOf(low, high));
}
