/*
 * Checks how dynamic_array grows, owns memory and keeps its label. An array either owns its block
 * or wraps memory given to assign_external, and growing a wrapped array moves the elements to an
 * owned block. Exact capacities are asserted because push_back doubles, while reserve, copying and
 * shrink_to_fit take just the count needed. CoreString elements check that objects with storage of
 * their own survive being moved around.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace
{
TEST(DynamicArray, PushBackGrowsByDoubling)
{
    dynamic_array<int> a;
    EXPECT_EQ(a.get_label(), kMemDynamicArray);
    EXPECT_EQ(a.data(), nullptr);
    // Capacity expected after each push: a full array doubles, so the ninth element takes it from
    // 8 to 16.
    const uint32_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i);
        EXPECT_EQ(a.capacity(), expected[i]) << i;
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], i);
}

TEST(DynamicArray, ReserveOfWrappedMemoryCopiesAndLeavesTheBuffer)
{
    int buffer[3] = {1, 2, 3};
    {
        dynamic_array<int> a;
        a.assign_external(buffer, buffer + 3);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(a.capacity(), 3u);
        a.reserve(3); // enough room: nothing happens
        EXPECT_EQ(a.data(), buffer);
        a.reserve(5);
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(a.data(), buffer);
        EXPECT_EQ(a.capacity(), 5u);
        EXPECT_EQ(a.size(), 3u);
        EXPECT_EQ(a[2], 3);
        // This write must reach the owned copy alone; the buffer is checked after the array has
        // been destroyed.
        a[0] = 9;
    }
    EXPECT_EQ(buffer[0], 1);

    dynamic_array<int> b;
    b.assign_external(buffer, buffer + 3);
    b.push_back(4); // grows from twice the element count
    EXPECT_EQ(b.capacity(), 6u);
    EXPECT_EQ(b[3], 4);
    b.clear_dealloc();

    dynamic_array<int> c;
    c.assign_external(buffer, buffer + 3);
    c.deallocate(); // the caller's memory is not freed (ASan would report it)
    EXPECT_EQ(c.data(), nullptr);
}

TEST(DynamicArray, ResizeInitializedAdoptsLabelOnlyWithoutStorage)
{
    dynamic_array<int> a;
    // Without a block the array adopts the label passed in. The later call with kMemString finds
    // storage and keeps the old label.
    a.resize_initialized(4, kMemTempAlloc);
    EXPECT_EQ(a.get_label(), kMemTempAlloc);
    EXPECT_EQ(a.capacity(), 4u);
    for (int v : a)
        EXPECT_EQ(v, 0);
    a[1] = 7;
    a.resize_initialized(2, kMemString);
    EXPECT_EQ(a.get_label(), kMemTempAlloc);
    EXPECT_EQ(a.capacity(), 4u);
    // The size went 4, 2, 3 within one block: element 1 keeps its 7, and element 2 reads zero when
    // it comes back.
    a.resize_initialized(3);
    EXPECT_EQ(a[1], 7);
    EXPECT_EQ(a[2], 0);
}

TEST(DynamicArray, CopyAndAssignment)
{
    dynamic_array<int> a(kMemTempAlloc);
    for (int i = 0; i < 5; ++i)
        a.push_back(i);
    dynamic_array<int> copy(a);
    EXPECT_EQ(copy.get_label(), kMemTempAlloc);
    // The copy is sized for its 5 elements, although pushing them had doubled the source's
    // capacity to 8.
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_EQ(copy[4], 4);

    dynamic_array<int> assigned;
    assigned.push_back(42);
    assigned = a;
    // Unlike copy construction, assignment keeps the destination's own label.
    EXPECT_EQ(assigned.get_label(), kMemDynamicArray);
    EXPECT_EQ(assigned.size(), 5u);
    EXPECT_EQ(assigned.capacity(), 5u);
    // Self-assignment must not release the elements before reading them.
    assigned = assigned;
    EXPECT_EQ(assigned[3], 3);

    int buffer[2] = {5, 6};
    dynamic_array<int> wrapped;
    wrapped.assign_external(buffer, buffer + 2);
    dynamic_array<int> owned(wrapped);
    EXPECT_TRUE(owned.owns_data());
    EXPECT_NE(owned.data(), buffer);
}

TEST(DynamicArray, HoldsStringsAcrossGrowthAndErase)
{
    dynamic_array<CoreString> a;
    for (int i = 0; i < 20; ++i)
    {
        // Alternating short and long texts mixes inline and heap strings, and the added letter
        // makes each one distinct.
        CoreString s(i % 2 ? "short" : "a string that lives on the heap");
        s += char('a' + i);
        a.push_back(s);
    }
    a.push_back(a[0]); // an element of the array itself, while growing
    EXPECT_EQ(a.size(), 21u);
    EXPECT_EQ(a[20], a[0]);
    a.erase(a.begin(), a.begin() + 2);
    // With two elements erased, the former element 2 comes first; its suffix is 'a' + 2, or 'c'.
    EXPECT_EQ(a[0], "a string that lives on the heapc");
    a.insert(a.begin(), CoreString("first"));
    EXPECT_EQ(a[0], "first");
    a.pop_back();
    // 21 elements, less 2 erased, plus 1 inserted, less 1 popped.
    EXPECT_EQ(a.size(), 19u);
    dynamic_array<CoreString> b(a);
    EXPECT_EQ(b[18], a[18]);
}

TEST(DynamicArray, ShrinkToFitAndAlignment)
{
    dynamic_array<char, 16> a;
    for (int i = 0; i < 5; ++i)
        a.push_back(char(i));
    EXPECT_EQ(a.capacity(), 8u);
    // The second template argument sets the alignment of the block, even for one-byte elements.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data()) % 16, 0u);
    a.shrink_to_fit();
    EXPECT_EQ(a.capacity(), 5u);
    EXPECT_EQ(a[4], 4);
}
} // namespace
