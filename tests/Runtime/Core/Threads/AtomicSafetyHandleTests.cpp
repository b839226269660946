#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<std::string>& Raised()
{
    static std::vector<std::string> raised;
    return raised;
}

void RecordRaise(const char* message)
{
    Raised().push_back(message);
}

class AtomicSafetyHandleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateSafetyHandlePool();
        Raised().clear();
        SetInvalidOperationExceptionRaiser(&RecordRaise);
    }
    void TearDown() override { SetInvalidOperationExceptionRaiser(nullptr); }
};

TEST_F(AtomicSafetyHandleTest, ChecksOnAReleasedContainerRaiseForEveryCopy)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle copy = handle;
    EXPECT_TRUE(AtomicSafetyHandle::CheckReadAndThrow(handle));
    EXPECT_TRUE(AtomicSafetyHandle::CheckWriteAndThrow(copy));
    EXPECT_TRUE(AtomicSafetyHandle::CheckDeallocateAndThrow(copy));
    EXPECT_TRUE(Raised().empty());

    AtomicSafetyHandle::Release(handle);
    EXPECT_FALSE(AtomicSafetyHandle::CheckReadAndThrow(handle));
    EXPECT_FALSE(AtomicSafetyHandle::CheckReadAndThrow(copy));
    EXPECT_FALSE(AtomicSafetyHandle::CheckWriteAndThrow(copy));
    EXPECT_FALSE(AtomicSafetyHandle::CheckDeallocateAndThrow(copy));
    ASSERT_EQ(4u, Raised().size());
    for (const std::string& message : Raised())
        EXPECT_EQ("The Buffer has been deallocated.", message);
}

TEST_F(AtomicSafetyHandleTest, ANullHandleFailsEveryCheckEvenWithPermissionBits)
{
    AtomicSafetyHandle null{nullptr, kSafetyReadUnchecked | kSafetyWriteUnchecked};
    EXPECT_FALSE(AtomicSafetyHandle::CheckReadAndThrow(null));
    EXPECT_FALSE(AtomicSafetyHandle::CheckWriteAndThrow(null));
    EXPECT_FALSE(AtomicSafetyHandle::CheckDeallocateAndThrow(null));
    EXPECT_EQ(3u, Raised().size());
}

TEST_F(AtomicSafetyHandleTest, SecondReleaseLogsAndLeavesTheRecordPooledOnce)
{
    LogCapture log;
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle::Release(handle);
    EXPECT_EQ(0, log.Count("The Handle has already been released."));
    AtomicSafetyHandle::Release(handle);
    EXPECT_EQ(1, log.Count("The Handle has already been released."));

    // Pooled twice, the record would come out of two consecutive creations.
    AtomicSafetyHandle first = AtomicSafetyHandle::Create();
    AtomicSafetyHandle second = AtomicSafetyHandle::Create();
    EXPECT_EQ(handle.versionNode, first.versionNode);
    EXPECT_NE(first.versionNode, second.versionNode);
    EXPECT_EQ(handle.version + kSafetyVersionStep, first.version);
    AtomicSafetyHandle::Release(first);
    AtomicSafetyHandle::Release(second);
}

TEST_F(AtomicSafetyHandleTest, PermissionBitsRelaxOnlyTheirOwnCheck)
{
    struct Case
    {
        uint32_t bits;
        bool readAfterRelease, writeAfterRelease, deallocateWhileLive;
    };
    const Case cases[] = {
        {0, false, false, true},
        {kSafetyReadUnchecked, true, false, true},
        {kSafetyWriteUnchecked, false, true, true},
        {kSafetyUndisposable, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
        AtomicSafetyHandle view = handle;
        view.version |= c.bits;
        if (c.bits == kSafetyUndisposable)
        {
            view = handle;
            AtomicSafetyHandle::PrepareUndisposable(view);
        }
        EXPECT_TRUE(AtomicSafetyHandle::CheckReadAndThrow(view));
        EXPECT_TRUE(AtomicSafetyHandle::CheckWriteAndThrow(view));
        EXPECT_EQ(c.deallocateWhileLive, AtomicSafetyHandle::CheckDeallocateAndThrow(view));
        AtomicSafetyHandle::Release(handle);
        EXPECT_EQ(c.readAfterRelease, AtomicSafetyHandle::CheckReadAndThrow(view));
        EXPECT_EQ(c.writeAfterRelease, AtomicSafetyHandle::CheckWriteAndThrow(view));
        EXPECT_FALSE(AtomicSafetyHandle::CheckDeallocateAndThrow(view));
    }
}

TEST_F(AtomicSafetyHandleTest, BumpingTheSecondaryVersionInvalidatesOnlySecondaryHandles)
{
    AtomicSafetyHandle primary = AtomicSafetyHandle::Create();
    AtomicSafetyHandle secondary = AtomicSafetyHandle::UseSecondaryVersion(primary);
    EXPECT_NE(primary.versionNode, secondary.versionNode);
    EXPECT_TRUE(AtomicSafetyHandle::CheckReadAndThrow(secondary));

    AtomicSafetyHandle::BumpSecondaryVersion(primary);
    EXPECT_FALSE(AtomicSafetyHandle::CheckReadAndThrow(secondary));
    EXPECT_FALSE(AtomicSafetyHandle::CheckWriteAndThrow(secondary));
    EXPECT_TRUE(AtomicSafetyHandle::CheckReadAndThrow(primary));
    EXPECT_TRUE(AtomicSafetyHandle::CheckWriteAndThrow(primary));

    // A fresh secondary handle matches again; bumping through it moves the
    // same record's word, not the neighbouring memory.
    AtomicSafetyHandle again = AtomicSafetyHandle::UseSecondaryVersion(primary);
    EXPECT_TRUE(AtomicSafetyHandle::CheckWriteAndThrow(again));
    AtomicSafetyHandle::BumpSecondaryVersion(again);
    EXPECT_FALSE(AtomicSafetyHandle::CheckWriteAndThrow(again));
    EXPECT_TRUE(AtomicSafetyHandle::CheckWriteAndThrow(primary));

    // Releasing through a secondary handle releases the record.
    AtomicSafetyHandle current = AtomicSafetyHandle::UseSecondaryVersion(primary);
    AtomicSafetyHandle::Release(current);
    EXPECT_FALSE(AtomicSafetyHandle::CheckReadAndThrow(primary));
}

TEST_F(AtomicSafetyHandleTest, UseSecondaryVersionOfAReleasedHandleLogs)
{
    LogCapture log;
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle::Release(handle);
    AtomicSafetyHandle::UseSecondaryVersion(handle);
    EXPECT_EQ(1, log.Count("The Handle has already been released."));
}

TEST_F(AtomicSafetyHandleTest, MoreThanThePoolAllocatesRecordsThatJoinThePoolOnRelease)
{
    const int count = kSafetyInitialRecordCount + 44;
    std::vector<AtomicSafetyHandle> handles;
    for (int i = 0; i < count; ++i)
        handles.push_back(AtomicSafetyHandle::Create());
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < i + 4 && j < count; ++j)
            ASSERT_NE(handles[i].versionNode, handles[j].versionNode);
    for (const AtomicSafetyHandle& handle : handles)
        EXPECT_TRUE(AtomicSafetyHandle::CheckWriteAndThrow(handle));
    for (const AtomicSafetyHandle& handle : handles)
        AtomicSafetyHandle::Release(handle);
    // Every record, the extra ones too, comes back out of the pool.
    std::vector<AtomicSafetyHandle> again;
    for (int i = 0; i < count; ++i)
        again.push_back(AtomicSafetyHandle::Create());
    int reused = 0;
    for (const AtomicSafetyHandle& handle : again)
        for (const AtomicSafetyHandle& old : handles)
            reused += handle.versionNode == old.versionNode;
    EXPECT_GE(reused, count);
    for (const AtomicSafetyHandle& handle : again)
        AtomicSafetyHandle::Release(handle);
}

TEST(AtomicSafetyHandleRaiser, DefaultRaiserLogsTheMessageAsAnError)
{
    LogCapture log;
    SetInvalidOperationExceptionRaiser(nullptr);
    EXPECT_FALSE(AtomicSafetyHandle::CheckReadAndThrow(AtomicSafetyHandle{nullptr, 0}));
    EXPECT_EQ(1, log.Count("The Buffer has been deallocated."));
}

TEST(AtomicSafetyHandleThreadTest, CreateAndReleaseFromManyThreadsKeepEveryHandleDistinct)
{
    CreateSafetyHandlePool();
    const int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
                    // A record handed to two threads at once would be released by
                    // the other one and fail this check.
                    if (!AtomicSafetyHandle::IsValid(handle))
                        ++failures[t];
                    AtomicSafetyHandle::Release(handle);
                    if (AtomicSafetyHandle::IsValid(handle))
                        ++failures[t];
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, failures[t]);
}
} // namespace
