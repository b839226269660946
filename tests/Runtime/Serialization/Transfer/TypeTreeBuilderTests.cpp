/*
 * Builds type trees from small structures and compares them node by node with the expected lists.
 * Build runs a TypeTreeBuilder over an object, View gathers what one node shows, and ExpectShape
 * compares the whole tree in node order. Flags, indices, versions and offsets are checked apart
 * from the shape. A parent comes before its children in the list, so adding a field to a structure
 * moves the node numbers used in later checks.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "tests/Runtime/Serialization/Transfer/TransferTestTypes.h"

namespace
{
// The sizes 4, 4 and 8 leave no gaps, so the stored size of 16 is also the sum of the fields.
struct ThreeNumbers
{
    int32_t count = 0;
    float scale = 0;
    int64_t total = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(scale, "m_Scale");
        transfer.Transfer(total, "m_Total");
    }
};

struct Flagged
{
    bool enabled = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        // Align transfers no value. It marks the field before it, and so has to follow that field
        // directly.
        transfer.Align();
    }
    static const char* GetTypeString() { return "Flagged"; }
};

// A structure holding an aligned one, then a plain field after it.
struct Outer
{
    Flagged inner;
    int32_t after = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is set on the node being described, here the root, and is not handed down to
        // the inner structure.
        transfer.SetVersion(3);
        // 0x10 is an arbitrary flag bit from the test's side; what matters is that it reaches the
        // child of the inner structure as well.
        transfer.Transfer(inner, "m_Inner", 0x10);
        transfer.Transfer(after, "m_After");
    }
};

struct Containers
{
    dynamic_array<int32_t> values;
    CoreString name;
    TestObjectRef target;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(target, "m_Target", kMetaStrongHierarchyLink);
    }
};

// Fields in the object, outside it, and in a second region.
struct Regions
{
    int32_t own = 0;
    // Both pointers must be set before the object is transferred, because the routine dereferences
    // them even when a tree is built.
    int32_t* outside = nullptr;
    int32_t* second = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(own, "m_Own");
        transfer.Transfer(*outside, "m_Outside");
        transfer.Transfer(*second, "m_Second");
    }
};

struct Typeless
{
    uint32_t size = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferTypelessDataSize(size, "m_Bytes", 0x10);
        // A null pointer is enough for the builder here, since the tree describes the type of the
        // bytes and holds none of their values.
        transfer.TransferTypelessDataBytes(size, nullptr);
        // This local lies outside the object, so its address cannot give an offset within it. The
        // test checks its shape and leaves the offset alone.
        int32_t after = 0;
        transfer.Transfer(after, "m_After");
    }
};

struct Unindexed
{
    // A structure is used and not a plain field, so that the test also sees whether the mark
    // reaches a child.
    Flagged hidden;
    int32_t shown = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(hidden, "m_Hidden", kMetaUnindexed);
        transfer.Transfer(shown, "m_Shown");
    }
};

template<class T>
void Build(TypeTree& tree, T& object, TransferFlags flags = 0)
{
    // The address and size tell the builder which field addresses lie in the object; the distance
    // from the start becomes the byte offset.
    TypeTreeBuilder builder(tree, flags, &object, sizeof(object));
    builder.TransferRoot(object, "TestClass");
}

struct NodeView
{
    std::string type;
    std::string name;
    int level;
    int32_t byteSize;
    bool isArray;
};

// Copies both names into strings and turns the array mark into a bool, so that expected nodes can
// be written as plain literals.
NodeView View(const TypeTree& tree, uint32_t index)
{
    TypeTreeIterator it(&tree, index);
    const TypeTreeNode& node = it.GetNode();
    return NodeView{it.GetTypeName(), it.GetFieldName(), node.m_Level, node.m_ByteSize, node.m_IsArray != 0};
}

void ExpectShape(const TypeTree& tree, const std::vector<NodeView>& expected)
{
    // A failed ASSERT leaves this helper but not the calling test. It keeps the loop from indexing
    // past the shorter list, while the checks after the call still run.
    ASSERT_EQ(tree.GetNodeCount(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i)
    {
        const NodeView actual = View(tree, i);
        SCOPED_TRACE("node " + std::to_string(i) + " " + actual.name);
        EXPECT_EQ(actual.type, expected[i].type);
        EXPECT_EQ(actual.name, expected[i].name);
        EXPECT_EQ(actual.level, expected[i].level);
        EXPECT_EQ(actual.byteSize, expected[i].byteSize);
        EXPECT_EQ(actual.isArray, expected[i].isArray);
    }
}
} // namespace

TEST(TypeTreeBuilder, FixedFieldsSumIntoTheRootWithRunningIndicesAndOffsets)
{
    TypeTree tree;
    ThreeNumbers object;
    Build(tree, object);

    // The root is named "Base" whatever type name is passed, and its size is 4 + 4 + 8 = 16.
    ExpectShape(tree, {{"TestClass", "Base", 0, 16, false},
                       {"int", "m_Count", 1, 4, false},
                       {"float", "m_Scale", 1, 4, false},
                       {"SInt64", "m_Total", 1, 8, false}});
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(tree.GetNode(i).m_Index, static_cast<int32_t>(i));
    // The offsets are those of the C++ object in memory, hence the comparison with offsetof; the
    // root starts at 0.
    EXPECT_EQ(tree.GetByteOffset(0), 0);
    EXPECT_EQ(tree.GetByteOffset(1), static_cast<int32_t>(offsetof(ThreeNumbers, count)));
    EXPECT_EQ(tree.GetByteOffset(2), static_cast<int32_t>(offsetof(ThreeNumbers, scale)));
    EXPECT_EQ(tree.GetByteOffset(3), static_cast<int32_t>(offsetof(ThreeNumbers, total)));
    // Names found in the common-strings table are stored as references to it.
    EXPECT_EQ(tree.GetNode(0).m_NameStrOffset, 0x80000000u | 55u);
    EXPECT_EQ(tree.GetNode(1).m_TypeStrOffset, 0x800000DEu);
}

TEST(TypeTreeBuilder, AlignMarksTheLastFieldAndEveryEnclosingNode)
{
    TypeTree tree;
    Outer object;
    Build(tree, object);

    // The root's size is 1 + 4 = 5: padding after the bool is recorded in a flag and not counted
    // in the sizes.
    ExpectShape(tree, {{"TestClass", "Base", 0, 5, false},
                       {"Flagged", "m_Inner", 1, 1, false},
                       {"bool", "m_Enabled", 2, 1, false},
                       {"int", "m_After", 1, 4, false}});
    // The field carries the bit passed for its parent and the mark that padding follows. The two
    // nodes around it have a different mark, saying that something below them is aligned.
    EXPECT_EQ(tree.GetNode(2).m_MetaFlag, 0x10u | kMetaAlignAfter);
    EXPECT_EQ(tree.GetNode(1).m_MetaFlag, 0x10u | kMetaHasAlignedChild);
    EXPECT_EQ(tree.GetNode(0).m_MetaFlag, kMetaHasAlignedChild);
    // A sibling after the aligned field inherits neither padding bit.
    EXPECT_EQ(tree.GetNode(3).m_MetaFlag, 0u);
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
    EXPECT_EQ(tree.GetNode(1).m_Version, 1);
}

TEST(TypeTreeBuilder, ContainersAreVariableAndReferencesAreTwelveBytes)
{
    TypeTree tree;
    Containers object;
    Build(tree, object);

    // A variable-size part makes every node around it -1, up to the root, while the elements keep
    // a size of their own. The reference stays fixed at 4 + 8 = 12, though in memory the object
    // holds a single 4-byte id.
    ExpectShape(tree, {{"TestClass", "Base", 0, -1, false},
                       {"vector", "m_Values", 1, -1, false},
                       {"Array", "Array", 2, -1, true},
                       {"int", "size", 3, 4, false},
                       {"int", "data", 3, 4, false},
                       {"string", "m_Name", 1, -1, false},
                       {"Array", "Array", 2, -1, true},
                       {"int", "size", 3, 4, false},
                       {"char", "data", 3, 1, false},
                       {"PPtr<GameObject>", "m_Target", 1, 12, false},
                       {"int", "m_FileID", 2, 4, false},
                       {"SInt64", "m_PathID", 2, 8, false}});
    // The string's characters carry 0x1 and the string is padded after them.
    EXPECT_EQ(tree.GetNode(6).m_MetaFlag, kMetaHideInEditor | kMetaAlignAfter);
    EXPECT_EQ(tree.GetNode(8).m_MetaFlag, kMetaHideInEditor);
    // The string node itself does not have the mark for padding; its Array child does, and passes
    // the aligned-child mark upwards.
    EXPECT_EQ(tree.GetNode(5).m_MetaFlag, kMetaHasAlignedChild);
    // The flag given for the reference is inherited by both of its parts.
    EXPECT_EQ(tree.GetNode(10).m_MetaFlag, kMetaStrongHierarchyLink);
    EXPECT_EQ(tree.GetNode(11).m_MetaFlag, kMetaStrongHierarchyLink);
    EXPECT_EQ(tree.GetByteOffset(1), static_cast<int32_t>(offsetof(Containers, values)));
    // Elements are described by a value outside the object: no offset.
    EXPECT_EQ(tree.GetByteOffset(4), -1);
}

TEST(TypeTreeBuilder, OffsetsComeFromTheObjectOrTheSecondRegionOnly)
{
    int32_t outside = 0;
    int32_t secondRegion[4] = {};
    Regions object;
    object.outside = &outside;
    // The third element lies 2 * 4 = 8 bytes into the region, which is the offset expected below.
    object.second = &secondRegion[2];

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, &object, sizeof(object));
    // The region has to be known before TransferRoot, as the offsets are worked out while the
    // fields are transferred.
    builder.SetSecondRegion(secondRegion, sizeof(secondRegion));
    builder.TransferRoot(object, "TestClass");

    EXPECT_EQ(tree.GetByteOffset(1), static_cast<int32_t>(offsetof(Regions, own)));
    // An address in neither range gives -1, so it cannot be mistaken for offset 0, the start of
    // the object.
    EXPECT_EQ(tree.GetByteOffset(2), -1);
    // The high bit tells the second region from the object, and the remaining bits hold the 8
    // bytes.
    EXPECT_EQ(static_cast<uint32_t>(tree.GetByteOffset(3)), 0x80000000u | 8u);
}

TEST(TypeTreeBuilder, TypelessDataIsAnArrayOfBytesFollowedByPadding)
{
    TypeTree tree;
    Typeless object;
    Build(tree, object);

    // Unlike a vector or a string, the typeless node is itself the array, with size and data
    // directly below it and no Array node between.
    ExpectShape(tree, {{"TestClass", "Base", 0, -1, false},
                       {"TypelessData", "m_Bytes", 1, -1, true},
                       {"int", "size", 2, 4, false},
                       {"UInt8", "data", 2, 1, false},
                       {"int", "m_After", 1, 4, false}});
    // The bit 0x10 goes to the node and both children, but the padding mark stays on the node,
    // because padding follows the last byte and not each one.
    EXPECT_EQ(tree.GetNode(1).m_MetaFlag, 0x10u | kMetaAlignAfter);
    EXPECT_EQ(tree.GetNode(2).m_MetaFlag, 0x10u);
    EXPECT_EQ(tree.GetNode(3).m_MetaFlag, 0x10u);
    EXPECT_EQ(tree.GetNode(0).m_MetaFlag, kMetaHasAlignedChild);
}

TEST(TypeTreeBuilder, UnindexedFieldsGetNoIndexOnlyWhenThePassAsks)
{
    struct Case
    {
        TransferFlags flags;
        int32_t hidden, hiddenChild, shown;
    };
    // Without the flag the four nodes are numbered 0 to 3. With it the hidden structure and its
    // child get -1 and use up no number, so the next field is 1.
    const Case cases[] = {{0, 1, 2, 3}, {kTransferUnindexedMarked, -1, -1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        TypeTree tree;
        Unindexed object;
        Build(tree, object, c.flags);
        ASSERT_EQ(tree.GetNodeCount(), 4u);
        EXPECT_EQ(tree.GetNode(0).m_Index, 0);
        EXPECT_EQ(tree.GetNode(1).m_Index, c.hidden);
        EXPECT_EQ(tree.GetNode(2).m_Index, c.hiddenChild);
        EXPECT_EQ(tree.GetNode(3).m_Index, c.shown);
    }
}

TEST(TypeTreeBuilder, BuildingAgainStartsFromAFreshRoot)
{
    TypeTree tree;
    Containers containers;
    // The first build leaves 12 nodes and the names of other fields, none of which may survive the
    // second build of 4 nodes.
    Build(tree, containers);
    ThreeNumbers object;
    Build(tree, object);

    TypeTree fresh;
    Build(fresh, object);
    EXPECT_TRUE(IsTypeTreeEqual(tree, fresh));
    EXPECT_EQ(tree.GetNodeCount(), 4u);
    // Equal buffer sizes show that the names of the first build are gone too, which the node count
    // alone would not tell.
    EXPECT_EQ(tree.GetStringBuffer().size(), fresh.GetStringBuffer().size());
}
