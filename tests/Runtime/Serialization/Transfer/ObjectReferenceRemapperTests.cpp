/*
 * Checks that the remapper walks an object through its ordinary Transfer routine and hands each
 * reference to a callback along with the meta flags in force. A recording callback keeps the order
 * of visits and returns changed ids, which reach the object only when write-back is on. The last
 * test drives the meta flag stack directly, including more pops than pushes.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"
#include "tests/Runtime/Serialization/Transfer/TransferTestTypes.h"

namespace
{
struct Owned
{
    TestObjectRef script;
    int32_t value = 7;
    static const char* GetTypeString() { return "Owned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(script, "m_Script");
    }
};

// References sit at the top level, in an array and in a nested object, between plain numbers that
// must not be reported.
struct Holder
{
    TestObjectRef owner;
    dynamic_array<TestObjectRef> list;
    dynamic_array<int32_t> numbers;
    Owned nested;
    TestObjectRef last;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(owner, "m_GameObject", kMetaStrongHierarchyLink);
        transfer.Transfer(list, "m_Component", 0x4);
        transfer.Transfer(numbers, "m_Numbers");
        // The flag given here must still hold for the reference inside the nested object, which
        // passes none of its own.
        transfer.Transfer(nested, "m_Nested", 0x10);
        transfer.Transfer(last, "m_Last");
    }
};

struct Recorder : ObjectReferenceRemapCallback
{
    std::vector<std::pair<int32_t, TransferMetaFlags>> seen;
    // Adds 1000 so that a replaced id is easy to recognize, and keeps 0 as 0 so that an empty
    // reference stays empty.
    int32_t Remap(int32_t instanceID, TransferMetaFlags meta) override
    {
        seen.emplace_back(instanceID, meta);
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
};

Holder MakeHolder()
{
    Holder holder;
    holder.owner.instanceID = 2;
    holder.list.push_back(TestObjectRef{4});
    holder.list.push_back(TestObjectRef{0});
    holder.numbers.push_back(99);
    holder.nested.script.instanceID = -6;
    holder.last.instanceID = 8;
    return holder;
}
} // namespace

TEST(ObjectReferenceRemapper, VisitsEveryReferenceWithTheFlagsInForce)
{
    Holder holder = MakeHolder();
    Recorder recorder;
    ObjectReferenceRemapper remapper(0, false);
    remapper.SetCallback(&recorder);
    remapper.TransferRoot(holder, "Holder");

    // Entries follow the order of the Transfer calls. The empty reference is reported too, and the
    // final 0 shows that the nested object's 0x10 was removed again.
    const std::vector<std::pair<int32_t, TransferMetaFlags>> expected = {
        {2, kMetaStrongHierarchyLink}, {4, 0x4}, {0, 0x4}, {-6, 0x10}, {8, 0}};
    EXPECT_EQ(recorder.seen, expected);
    // Without write-back nothing changes.
    EXPECT_EQ(holder.owner.instanceID, 2);
    EXPECT_EQ(holder.list[0].instanceID, 4);
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0u);
}

TEST(ObjectReferenceRemapper, WriteBackReplacesEachReferenceAndLeavesValuesAlone)
{
    Holder holder = MakeHolder();
    Recorder recorder;
    ObjectReferenceRemapper remapper(kTransferClone | kTransferSkipOwnerReference, true);
    remapper.SetCallback(&recorder);
    remapper.TransferRoot(holder, "Holder");

    // The owner is remapped even though kTransferSkipOwnerReference is set.
    EXPECT_EQ(holder.owner.instanceID, 1002);
    EXPECT_EQ(holder.list[0].instanceID, 1004);
    EXPECT_EQ(holder.list[1].instanceID, 0);
    // -6 + 1000 = 994: negative ids are remapped like positive ones.
    EXPECT_EQ(holder.nested.script.instanceID, 994);
    EXPECT_EQ(holder.last.instanceID, 1008);
    EXPECT_EQ(holder.nested.value, 7);
    EXPECT_EQ(holder.numbers[0], 99);
}

TEST(ObjectReferenceRemapper, MetaFlagStackKeepsItsBottomEntry)
{
    ObjectReferenceRemapper remapper(0, false);
    remapper.PushMetaFlag(0x40);
    remapper.PushMetaFlag(0x1);
    // A pushed flag is combined with those already in force: 0x40 | 0x1 = 0x41.
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0x41u);
    remapper.PopMetaFlag();
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0x40u);
    remapper.PopMetaFlag();
    // One pop too many, which must leave the bottom entry in place so that the next push starts
    // from 0.
    remapper.PopMetaFlag();
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0u);
    remapper.PushMetaFlag(0x2);
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0x2u);

    // Nesting deeper than the stack holds still unwinds to the bottom.
    for (int i = 0; i < 300; ++i)
        remapper.PushMetaFlag(0x100);
    // One pop more than the loop pushed, for the 0x2 still on the stack.
    for (int i = 0; i < 301; ++i)
        remapper.PopMetaFlag();
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0u);
}
