// The tree database: validation (silent clamps, one error per bad index),
// adding on the ground, removal by point and radius, re-seating, single-tree
// replacement and the prototypes' refresh.

#include <gtest/gtest.h>

#include <cmath>

#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Runs the tree database against a small sloped terrain with one listening user. Trees builds the
// terrain and clears the event list, a test then plants trees, and the operation is judged by the
// instances left, the errors logged and the messages the user heard. Except in the adding test,
// trees are pushed straight into the instance array, which skips validation and sends no message,
// so whatever is recorded afterwards belongs to the operation under test.
class TreeDatabaseTest : public TerrainFixture
{
protected:
    // A sloped terrain with a user and `prototypes` prefab-less prototypes.
    TreeDatabase& Trees(int32_t prototypes)
    {
        m_Terrain = MakeTerrain(33, Vector3f(32, 8, 32));
        std::vector<float> heights(33 * 33);
        // The remainder is the column, so the ground climbs with x from 0 to 32 / 64 = 0.5 and is
        // level along z.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = float(i % 33) / 64.0f;
        m_Terrain->GetHeightmap().SetHeights(0, 0, 33, 33, heights.data(), false);
        MakeUser(*m_Terrain);
        std::vector<TreePrototype> list(static_cast<size_t>(prototypes));
        TreeDatabase& trees = m_Terrain->GetTreeDatabase();
        trees.SetTreePrototypes(list.data(), prototypes);
        // Setting the prototypes has already sent the user a message; left in the list, it would
        // break the exact event comparisons in the tests.
        Events().clear();
        return trees;
    }
    static TreeInstance Tree(float x, float y, float z, int32_t index)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, y, z);
        tree.index = index;
        return tree;
    }
    // The y expected of a tree at (x, z), both in 0..1: the interpolated height divided by the
    // vertical scale, because tree positions are relative to the terrain's size. Needs the terrain
    // made by Trees.
    float Ground(float x, float z) const
    {
        return m_Terrain->GetHeightmap().GetInterpolatedHeight(x, z) / m_Terrain->GetHeightmap().GetScale().y;
    }
    TerrainData* m_Terrain = nullptr;
};

TEST_F(TreeDatabaseTest, ValidationClampsSilentlyAndReportsEachBadIndexOnceAscending)
{
    // Valid indices are 0 and 1. Index 5 is planted before 2 and occurs twice, which tests both
    // the sorting and the single error per index.
    TreeDatabase& trees = Trees(2);
    for (const TreeInstance& tree :
         {Tree(1.2f, -0.1f, 0.5f, 0), Tree(0.1f, 0.1f, 0.1f, 5), Tree(std::nanf(""), 0.5f, 0.25f, 1),
          Tree(0.2f, 0.2f, 0.2f, 2), Tree(0.3f, 0.3f, 0.3f, 5), Tree(0.4f, 0.4f, 0.4f, 1)})
        trees.GetInstances().push_back(tree);
    {
        LogCapture log;
        trees.UpdateTreeInstances();
        EXPECT_EQ(Lines(log),
                  (std::vector<std::string>{"Tree removed: invalid prototype 2", "Tree removed: invalid prototype 5"}));
    }
    ASSERT_EQ(trees.GetTreeCount(), 3);
    EXPECT_EQ(trees.GetInstances()[0].position, Vector3f(1, 0, 0.5f));
    // NaN ends up at the lower limit, 0.
    EXPECT_EQ(trees.GetInstances()[1].position, Vector3f(0, 0.5f, 0.25f));
    EXPECT_EQ(trees.GetInstances()[2].position, Vector3f(0.4f, 0.4f, 0.4f));
    // Three clamped coordinates and three removals still make a single message.
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 2"}));

    // Fewer prototypes: the trees of the dropped one go, the records follow.
    LogCapture shorter;
    TreePrototype one;
    trees.SetTreePrototypes(&one, 1);
    // Two of the three remaining trees used prototype 1 and go with it, under one error.
    EXPECT_EQ(trees.GetTreeCount(), 1);
    EXPECT_EQ(shorter.Count("Tree removed: invalid prototype 1"), 1);
    EXPECT_EQ(shorter.Count("A tree couldn't be loaded because the prefab is missing."), 1);
    EXPECT_EQ(trees.GetRenderRecords().size(), 1u);
    EXPECT_EQ(Events().back(), "message 8");
}

TEST_F(TreeDatabaseTest, AddedTreesStandOnTheGroundAndBadIndicesChangeNothing)
{
    TreeDatabase& trees = Trees(2);
    EXPECT_TRUE(trees.AddTree(Tree(0.55f, 0.9f, 0.25f, 1)));
    ASSERT_EQ(trees.GetTreeCount(), 1);
    // The y of 0.9 passed in is replaced by the ground's. The check after it rules out a match in
    // which both sides are 0.
    EXPECT_EQ(trees.GetInstances()[0].position.y, Ground(0.55f, 0.25f));
    EXPECT_GT(trees.GetInstances()[0].position.y, 0.0f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 2"}));
    Events().clear();
    LogCapture log;
    // Index 2 equals the prototype count, the first value out of range.
    EXPECT_FALSE(trees.AddTree(Tree(0.5f, 0.5f, 0.5f, 2)));
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"Cannot add tree instance: invalid prototype index 2"}));
    EXPECT_EQ(trees.GetTreeCount(), 1);
    EXPECT_TRUE(Events().empty());

    // Re-seating after the ground moved.
    const float flat = 0.0f;
    std::vector<float> zeros(33 * 33, flat);
    m_Terrain->GetHeightmap().SetHeights(0, 0, 33, 33, zeros.data(), false);
    // Drops whatever the height change itself sent, so that the list shows the re-seating alone.
    Events().clear();
    trees.RecalculateTreePositions();
    EXPECT_EQ(trees.GetInstances()[0].position.y, 0.0f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 2"}));
}

TEST_F(TreeDatabaseTest, RemovalTakesTheMatchingTreesWithinTheRadiusEdgeIncluded)
{
    const std::vector<TreeInstance> planted = {Tree(0.5f, 0, 0.5f, 0), Tree(0.5f, 0, 0.5f, 1), Tree(0.75f, 0, 0.5f, 0),
                                               Tree(0.5f, 0, 0.75f, 1)};
    // Trees 0 and 1 share one spot; trees 2 and 3 stand exactly 0.25 away along x and z. Radius
    // 0.25 therefore reaches all four, 0.24 the shared spot alone, and 0 still takes the trees
    // right at the centre. Prototype -1 matches any tree. The coordinates 0.25, 0.5 and 0.75 are
    // exact as floats, so rounding cannot blur the edge.
    struct Case
    {
        float x, z, radius;
        int32_t prototype;
        std::vector<int32_t> kept; // indices into `planted`
    } cases[] = {
        {0.5f, 0.5f, 0.0f, -1, {2, 3}},    {0.5f, 0.5f, 0.25f, 0, {1, 3}},        {0.5f, 0.5f, 0.25f, -1, {}},
        {0.5f, 0.5f, 0.24f, 1, {0, 2, 3}}, {0.1f, 0.1f, 0.01f, -1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // A new terrain per case, which also clears the events of the case before.
        TreeDatabase& trees = Trees(2);
        for (const TreeInstance& tree : planted)
            trees.GetInstances().push_back(tree);
        const int32_t removed = trees.RemoveTrees(c.x, c.z, c.radius, c.prototype);
        EXPECT_EQ(removed, int32_t(planted.size() - c.kept.size())) << c.radius << " " << c.prototype;
        ASSERT_EQ(trees.GetTreeCount(), int32_t(c.kept.size()));
        // The survivors must keep their planting order.
        for (size_t i = 0; i < c.kept.size(); ++i)
        {
            EXPECT_EQ(trees.GetInstances()[uint32_t(i)].position, planted[size_t(c.kept[i])].position);
            EXPECT_EQ(trees.GetInstances()[uint32_t(i)].index, planted[size_t(c.kept[i])].index);
        }
        // One message however many trees went, and none when nothing matched.
        EXPECT_EQ(Events().size(), removed == 0 ? 0u : 1u);
    }
}

TEST_F(TreeDatabaseTest, ReplacingOneTreeTellsTheUsersAndEditorOnlyRemovalRefuses)
{
    TreeDatabase& trees = Trees(2);
    trees.GetInstances().push_back(Tree(0.5f, 0.5f, 0.5f, 0));
    TreeInstance replaced = Tree(0.5f, 0.5f, 0.5f, 0);
    replaced.widthScale = 3.0f;
    replaced.color = ColorRGBA32(1, 2, 3, 4);
    trees.SetTreeInstance(0, replaced);
    EXPECT_EQ(trees.GetInstances()[0].widthScale, 3.0f);
    EXPECT_EQ(trees.GetInstances()[0].color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 2"}));
    LogCapture log;
    trees.RemoveTreePrototype(0);
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"only implemented in editor"}));
    EXPECT_EQ(trees.GetPrototypes().size(), 2u);
}
} // namespace
