// The intrusive list: moves between lists, insertion before a position and
// before the head, unlinking to (null, null), walks whose visited owner
// leaves the list, and nodes and lists that unlink on destruction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/List.h"

namespace
{
struct Item
{
    explicit Item(char n) : name(n), node(this) {}
    char name;
    ListNode<Item> node;
};

std::string Names(List<Item>& list)
{
    std::string names;
    list.ForEach([&names](Item& item) { names += item.name; });
    return names;
}

TEST(ListTest, MovesInsertsAndUnlinks)
{
    Item a('a'), b('b'), c('c');
    List<Item> first;
    List<Item> second;
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(first.front(), nullptr);
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_EQ(a.node.GetNext(), nullptr);

    first.push_back(a.node);
    first.push_back(b.node);
    first.push_front(c.node);
    EXPECT_EQ(Names(first), "cab");
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first.front(), &c);
    EXPECT_EQ(first.back(), &b);

    // Moving into another list unlinks from the first.
    second.push_back(a.node);
    EXPECT_EQ(Names(first), "cb");
    EXPECT_EQ(Names(second), "a");
    // Before a node; before the head appends.
    ListNode<Item>::MoveBefore(b.node, a.node);
    EXPECT_EQ(Names(second), "ba");
    ListNode<Item>::MoveBefore(c.node, second.root());
    EXPECT_EQ(Names(second), "bac");
    EXPECT_TRUE(first.empty());
    ListNode<Item>::MoveBefore(c.node, c.node);
    EXPECT_EQ(Names(second), "bac");

    a.node.RemoveFromList();
    EXPECT_EQ(a.node.GetNext(), nullptr);
    EXPECT_EQ(a.node.GetPrevious(), nullptr);
    a.node.RemoveFromList();
    EXPECT_EQ(Names(second), "bc");
    EXPECT_TRUE(second.contains(c.node));
    EXPECT_FALSE(second.contains(a.node));
}

TEST(ListTest, AWalkSurvivesItsOwnerLeavingAndDestructionUnlinks)
{
    List<Item> list;
    List<Item> other;
    Item a('a'), b('b');
    list.push_back(a.node);
    list.push_back(b.node);
    {
        Item c('c');
        list.push_back(c.node);
        std::string seen;
        list.ForEach(
            [&](Item& item)
            {
                seen += item.name;
                other.push_back(item.node);
            });
        EXPECT_EQ(seen, "abc");
        EXPECT_TRUE(list.empty());
    }
    EXPECT_EQ(Names(other), "ab");
    {
        List<Item> shortLived;
        shortLived.push_back(a.node);
    }
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_EQ(Names(other), "b");
}
} // namespace
