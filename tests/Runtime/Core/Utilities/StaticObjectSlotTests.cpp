/*
 * Checks objects that are created in static slots by the init pass or, for lazy slots, on first
 * access. The slots register themselves in the init and cleanup table, and the objects'
 * constructors write to one shared list that shows who was created and when. The first test runs
 * cleanup, init and cleanup again in that order; the second reads only names and settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"

namespace
{
std::vector<std::string>& Created()
{
    // A function-local static is built on the first call, so the list exists whenever a
    // constructor first writes to it.
    static std::vector<std::string> created;
    return created;
}

template<int Order>
struct Ordered
{
    Ordered() { Created().push_back("order" + std::to_string(Order)); }
};

struct LazyThing
{
    LazyThing() { Created().push_back("lazy"); }
    // Reading 7 back through the slot shows that the object was really constructed in its storage.
    int value = 7;
};

// File order 1, 0, -1: the init pass must create them the other way round.
StaticObjectSlotOf<Ordered<1>> s_Late("", "", kMemManager, 16, 1);
StaticObjectSlotOf<Ordered<0>> s_Middle("", "", kMemManager, 16, 0);
StaticObjectSlotOf<Ordered<-1>> s_Early("", "", kMemManager, 16, -1);
StaticObjectSlotOf<LazyThing> s_Lazy("Lazy", "Thing", kMemManager, 16, 0, kStaticObjectSlotLazy);
StaticObjectSlotOf<LazyThing> s_NeverUsed("AreaNameOfThirtyTwoCharactersXYZ", "ObjectNameLongerThanThirtyTwoCharacters",
                                          kMemManager, 16, 0, kStaticObjectSlotLazy);

// Slots are recognised by address, since each entry carries its slot as userData. Gives null when
// no entry belongs to the slot.
const InitCleanupEntry* FindEntry(const StaticObjectSlot& slot)
{
    for (int32_t i = 0; i < GetInitCleanupEntryCount(); ++i)
    {
        if (GetInitCleanupEntry(i).userData == &slot)
            return &GetInitCleanupEntry(i);
    }
    return nullptr;
}
} // namespace

TEST(StaticObjectSlotTest, InitPassCreatesEagerSlotsByOrderAndLeavesLazyOnes)
{
    // Another test's passes may have created or destroyed the slots: a cleanup
    // pass first makes the init pass below the one that creates them.
    RunCleanupCallbacks();
    // Emptied after the cleanup pass and before the init pass, so that the list holds only what
    // this init pass creates.
    Created().clear();
    RunInitCallbacks();
    const std::vector<std::string> expected = {"order-1", "order0", "order1"};
    EXPECT_EQ(Created(), expected);
    EXPECT_NE(s_Early.Get(), nullptr);
    EXPECT_EQ(s_Lazy.Get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s_Middle.Get()) % 16, 0u);

    const InitCleanupEntry* lazy = FindEntry(s_Lazy);
    ASSERT_NE(lazy, nullptr);
    // A lazy slot registers no init callback, which is why the init pass leaves it empty, but it
    // does register a cleanup for the object it may get later.
    EXPECT_EQ(lazy->init, nullptr);
    EXPECT_NE(lazy->cleanup, nullptr);
    EXPECT_EQ(FindEntry(s_Late)->order, 1);

    // The accessor creates once; a second create keeps the first object.
    LazyThing* thing = s_Lazy.GetOrCreate();
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->value, 7);
    EXPECT_EQ(s_Lazy.GetOrCreate(), thing);
    StaticObjectSlot::Create(&s_Lazy);
    EXPECT_EQ(s_Lazy.Get(), thing);
    EXPECT_EQ(Created().back(), "lazy");
    // Three ordered objects and one lazy one: neither the repeated calls nor s_NeverUsed added
    // another.
    EXPECT_EQ(Created().size(), 4u);

    RunCleanupCallbacks();
    EXPECT_EQ(s_Lazy.Get(), nullptr);
    EXPECT_EQ(s_Early.Get(), nullptr);
    EXPECT_EQ(s_NeverUsed.Get(), nullptr) << "a never-used lazy slot frees nothing";
}

TEST(StaticObjectSlotTest, NamesOfThirtyTwoOrMoreCharactersKeepThirtyOne)
{
    // The name has exactly 32 characters, so it loses only its final Z.
    EXPECT_STREQ(s_NeverUsed.GetAreaName(), "AreaNameOfThirtyTwoCharactersXY");
    EXPECT_STREQ(s_NeverUsed.GetObjectName(), "ObjectNameLongerThanThirtyTwoCh");
    EXPECT_STREQ(s_Lazy.GetAreaName(), "Lazy");
    EXPECT_STREQ(s_Lazy.GetObjectName(), "Thing");
    EXPECT_EQ(s_Lazy.GetLabel(), kMemManager);
    EXPECT_EQ(s_Lazy.GetAlignment(), 16u);
}
