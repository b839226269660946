/*
 * Checks a string that either points into a fixed buffer of common names or holds a counted heap
 * block. The fixture makes sure the pool that looks up those names exists before each test. The
 * tests follow the reference count through copies, scopes and threads, and walk the buffer to
 * compare it with the pool's buckets. The hash is checked apart, without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"
#include "Runtime/Core/Utilities/SharedConstString.h"

namespace
{
class SharedConstStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The start-up table normally builds the pool; tests build it when
        // the runner did not.
        if (GetSharedConstStringPool() == nullptr)
        {
            CreateSharedConstStringPool(nullptr);
            m_Created = true;
        }
    }
    void TearDown() override
    {
        if (m_Created)
            DestroySharedConstStringPool(nullptr);
    }
    // Set only when this fixture built the pool, so that TearDown leaves a pool built elsewhere in
    // place.
    bool m_Created = false;
};

TEST_F(SharedConstStringTest, CommonNamesShareTheBufferWithoutCounting)
{
    SharedConstString s;
    s.AssignText("GameObject");
    // A common name is used where it lies in the buffer: there is no block to count, so the count
    // reads 0 and a copy has the same address.
    EXPECT_TRUE(IsInCommonTypeNameBuffer(s.c_str()));
    EXPECT_FALSE(s.IsHeapText());
    EXPECT_EQ(s.GetRefCount(), 0);
    SharedConstString t(s);
    EXPECT_EQ(t.c_str(), s.c_str());
    EXPECT_STREQ(t.c_str(), "GameObject");
}

TEST_F(SharedConstStringTest, OtherTextsAreCountedAndFreedOnce)
{
    SharedConstString a;
    a.AssignText("NotACommonName", kMemTempAlloc);
    EXPECT_TRUE(a.IsHeapText());
    EXPECT_EQ(a.GetRefCount(), 1);
    {
        SharedConstString b;
        b = a;
        EXPECT_EQ(b.c_str(), a.c_str());
        EXPECT_EQ(a.GetRefCount(), 2);
        b = b; // self-assignment keeps the count
        EXPECT_EQ(a.GetRefCount(), 2);
    }
    // Leaving the scope destroyed b, which gave back its reference: 2 falls to 1.
    EXPECT_EQ(a.GetRefCount(), 1);
    SharedConstString c("NotACommonName");
    EXPECT_NE(c.c_str(), a.c_str()); // not interned
    EXPECT_TRUE(c == a);
    a.Release(); // the last holder frees (a leak or double free shows under ASan)
    // After Release the string is still usable and reads as empty.
    EXPECT_STREQ(a.c_str(), "");
}

TEST_F(SharedConstStringTest, ClearGivesTheEmptyTextOfTheBuffer)
{
    SharedConstString s("heap text");
    s.Clear();
    // Addresses are compared, because an equal text alone wouldn't show that the empty string
    // comes from the buffer.
    EXPECT_EQ(s.c_str(), GetCommonTypeNameEmptyText());
    EXPECT_TRUE(s == "");
    EXPECT_TRUE(s == SharedConstString());
    SharedConstString fromEmpty("");
    EXPECT_EQ(fromEmpty.c_str(), GetCommonTypeNameEmptyText());
}

TEST_F(SharedConstStringTest, PoolHoldsEveryBufferTextInItsHashBucket)
{
    const SharedConstStringPool* pool = GetSharedConstStringPool();
    ASSERT_NE(pool, nullptr);
    const char* end = GetCommonTypeNameBufferEnd();
    int texts = 0;
    // The buffer holds zero-ended texts back to back, so a step is the length plus one: from
    // "AABB" it is 5 bytes. The closing empty text is counted too.
    for (const char* text = GetCommonTypeNameBufferBegin(); text < end; text += std::strlen(text) + 1, ++texts)
    {
        // Searching with a copy at another address shows that Find compares characters and returns
        // the buffer's own pointer. Each text must fit in 63 characters and the terminator, since
        // strcpy doesn't check.
        char copy[64];
        std::strcpy(copy, text);
        EXPECT_EQ(pool->Find(copy), text) << text;
    }
    uint32_t entries = 0;
    for (int i = 0; i < SharedConstStringPool::kBucketCount; ++i)
    {
        const dynamic_array<SharedConstStringPool::Entry>& bucket = pool->GetBucket(i);
        // The buckets carry no spare capacity.
        EXPECT_EQ(bucket.capacity(), bucket.size());
        for (const SharedConstStringPool::Entry& e : bucket)
            EXPECT_EQ(e.hash % SharedConstStringPool::kBucketCount, uint32_t(i));
        entries += bucket.size();
    }
    // Every text was found above, so equal totals also rule out duplicate or extra entries.
    EXPECT_EQ(entries, uint32_t(texts));
    EXPECT_EQ(pool->Find("Gameobject"), nullptr);
    EXPECT_EQ(pool->Find(nullptr), nullptr);
    EXPECT_STREQ(GetCommonTypeNameBufferBegin(), "AABB");
    EXPECT_EQ(*GetCommonTypeNameEmptyText(), 0);
    // "Type*" takes five characters and a terminator, so it starts six bytes before the empty
    // text.
    EXPECT_STREQ(GetCommonTypeNameEmptyText() - 6, "Type*");
}

TEST(SharedConstStringHash, FNV1aReferenceValues)
{
    // With no bytes to mix in, FNV-1a returns its 32-bit offset basis.
    EXPECT_EQ(HashFNV1a32(""), 0x811C9DC5u);
    EXPECT_EQ(HashFNV1a32("a"), 0xE40C292Cu);
    EXPECT_EQ(HashFNV1a32("foobar"), 0xBF9CF968u);
}
} // namespace

#include <thread>
#include <vector>

namespace
{
// Copies of one block taken and dropped on several threads: the count ends
// where it started and the block is freed exactly once.
TEST(SharedConstStringThreads, CountsAreAtomicAcrossThreads)
{
    // Held by pointer so that it can be deleted below while another holder still uses the text.
    SharedConstString* shared = new SharedConstString("text shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [shared]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // Each round adds two references, one for copy and one for other, and drops
                    // both at the end of the body.
                    SharedConstString copy(*shared);
                    SharedConstString other;
                    other = copy;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // Read only after the joins, when no thread can still hold a reference.
    EXPECT_EQ(shared->GetRefCount(), 1);
    SharedConstString last(*shared);
    delete shared;
    // Deleting shared took the count from 2 to 1, and last keeps the block alive.
    EXPECT_EQ(last.GetRefCount(), 1);
    EXPECT_STREQ(last.c_str(), "text shared between threads");
}
} // namespace
