/*
 * Rebuilds a forest from a data file and compares the world pose of each node with a second file
 * of expected values. Row i of one file belongs to row i of the other, and also to element i of
 * the list of transforms. Poses are first set on the fake transforms, then one rebuild per root
 * copies them into storage, and the world values are read through the combined walk, the separate
 * walks and the matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "tests/Runtime/ObjectModel/Transform/FakeTransformTree.h"

namespace
{
std::string DataPath(const char* name)
{
    // The directory is a string macro that the build has to define.
    return std::string(ORVEX_TEST_DATA_DIR) + "/" + name;
}

// Data lines of a probe file, comment lines skipped.
std::vector<std::vector<float>> ReadRows(const char* name)
{
    std::vector<std::vector<float>> rows;
    // A file that cannot be opened gives no rows, which the size assertions in the test then
    // report.
    std::ifstream in(DataPath(name));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::vector<float> row;
        float value;
        // Reading stops at the end of the line or at the first word that is not a number, so a
        // damaged node line shows up as a short row.
        while (s >> value)
            row.push_back(value);
        rows.push_back(row);
    }
    return rows;
}

class TransformHierarchyProbe : public ::testing::Test
{
protected:
    void SetUp() override { CreateTransformChangeDispatch(); }
    void TearDown() override { DestroyTransformChangeDispatch(); }
};

// A fixed 1,000-node forest (hierarchy_probe_nodes.txt) against world poses
// computed independently in double precision by data/hierarchy_reference.py.
TEST_F(TransformHierarchyProbe, WorldPosesMatchTheIndependentReference)
{
    const std::vector<std::vector<float>> nodes = ReadRows("hierarchy_probe_nodes.txt");
    const std::vector<std::vector<float>> reference = ReadRows("hierarchy_probe_reference.txt");
    ASSERT_EQ(nodes.size(), 1000u);
    ASSERT_EQ(reference.size(), nodes.size());

    FakeTransformTree tree;
    std::vector<FakeTransform*> transforms;
    std::vector<FakeTransform*> roots;
    for (const std::vector<float>& row : nodes)
    {
        ASSERT_EQ(row.size(), 12u);
        // Columns are parent in 1, position in 2 to 4, rotation x, y, z, w in 5 to 8 and scale in
        // 9 to 11. A parent must stand on an earlier row, since the list holds just the nodes read
        // so far; a negative value marks a root.
        const int parent = int(row[1]);
        FakeTransform* t = tree.Add("n", parent < 0 ? nullptr : transforms[size_t(parent)]);
        t->pose.position = Vector3f(row[2], row[3], row[4]);
        t->pose.rotation = Quaternionf(row[5], row[6], row[7], row[8]);
        t->pose.scale = Vector3f(row[9], row[10], row[11]);
        transforms.push_back(t);
        if (parent < 0)
            roots.push_back(t);
    }
    // Runs once all nodes are linked and posed, because the rebuild takes both links and poses
    // from the tree.
    for (FakeTransform* root : roots)
        RebuildTransformHierarchy(root->AsTransform());

    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const std::vector<float>& expected = reference[i];
        const TransformHierarchy& h = transforms[i]->Hierarchy();
        const int node = transforms[i]->Node();
        Vector3f p;
        Quaternionf r;
        h.CalculateGlobalPositionAndRotation(node, p, r);
        Matrix4x4f toWorld;
        h.CalculateLocalToWorldMatrix(node, toWorld);
        const Vector3f alone = h.CalculateGlobalPosition(node);
        const Quaternionf aloneRotation = h.CalculateGlobalRotation(node);
        for (int k = 0; k < 3; ++k)
        {
            // Relative for large coordinates and absolute below 1: an expected 250 allows 0.0025,
            // an expected 0.2 allows 0.00001.
            const float tolerance = 1e-5f * std::fmax(1.0f, std::fabs(expected[size_t(1 + k)]));
            EXPECT_NEAR(p[k], expected[size_t(1 + k)], tolerance) << "node " << i << " axis " << k;
            EXPECT_NEAR(alone[k], expected[size_t(1 + k)], tolerance) << "node " << i;
            EXPECT_NEAR(toWorld.GetPosition()[k], expected[size_t(1 + k)], tolerance) << "node " << i;
        }
        for (int k = 0; k < 4; ++k)
        {
            // Components are compared without flipping the sign, so the walk must return the same
            // one of q and -q as the reference.
            EXPECT_NEAR(r[k], expected[size_t(4 + k)], 1e-5f) << "node " << i << " component " << k;
            EXPECT_NEAR(aloneRotation[k], expected[size_t(4 + k)], 1e-5f) << "node " << i;
        }
    }
}
} // namespace
