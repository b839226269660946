#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BehaviourTestFixture.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/GameObject.h"

namespace
{
// What the coroutine functions saw, in order.
std::vector<std::string> s_Seen;

struct WaitingCoroutine
{
    AsyncOperation* operation = nullptr;
    // Drop the operation's last reference from the cleanup.
    bool releaseInCleanup = false;
};

int32_t Continue(Object* owner, void* userData)
{
    (void)userData;
    s_Seen.push_back(std::string("continue:") + owner->GetName());
    return 0;
}

void ReleaseCoroutine(void* userData)
{
    WaitingCoroutine& coroutine = *static_cast<WaitingCoroutine*>(userData);
    s_Seen.push_back("cleanup");
    if (coroutine.releaseInCleanup)
        coroutine.operation->Release();
}

// Counts its destruction.
class CountedOperation : public AsyncOperation
{
public:
    CountedOperation(MemoryLabel label, int* destroyed) : AsyncOperation(label), m_Destroyed(destroyed) {}
    ~CountedOperation() override { ++*m_Destroyed; }
    void Perform() override {}

private:
    int* m_Destroyed;
};

class AsyncOperationTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        s_Seen.clear();
        m_Owner = NewGameObject(true, "Runner");
        m_Operation = ORVEX_NEW(CountedOperation, kMemSerialization, kMemSerialization, &m_Destroyed);
        m_Coroutine.operation = m_Operation;
    }
    void TearDown() override
    {
        if (m_Destroyed == 0)
            m_Operation->Release();
        EXPECT_EQ(m_Destroyed, 1);
        BehaviourTest::TearDown();
    }
    void Wait() { m_Operation->SetWaitingCoroutine(Continue, m_Owner, &m_Coroutine, ReleaseCoroutine); }

    GameObject* m_Owner = nullptr;
    AsyncOperation* m_Operation = nullptr;
    WaitingCoroutine m_Coroutine;
    int m_Destroyed = 0;
};
} // namespace

TEST_F(AsyncOperationTest, ADiscardCleansUpOnceAndNeverContinuesEvenWithALiveOwner)
{
    Wait();
    EXPECT_EQ(m_Operation->GetWaitingOwnerInstanceID(), m_Owner->GetInstanceID());
    m_Operation->DiscardWaitingCoroutine();
    m_Operation->DiscardWaitingCoroutine();
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"cleanup"}));
    EXPECT_FALSE(m_Operation->HasWaitingCoroutine());
    // Only the continuation is cleared.
    EXPECT_EQ(m_Operation->GetWaitingCleanup(), ReleaseCoroutine);
    EXPECT_EQ(m_Operation->GetWaitingUserData(), &m_Coroutine);
    EXPECT_EQ(m_Operation->GetWaitingOwnerInstanceID(), m_Owner->GetInstanceID());
}

TEST_F(AsyncOperationTest, DiscardingWithoutAWaitingCoroutineDoesNothing)
{
    m_Operation->DiscardWaitingCoroutine();
    Wait();
    m_Operation->SetWaitingCoroutine(nullptr, nullptr, nullptr, nullptr);
    m_Operation->DiscardWaitingCoroutine();
    EXPECT_TRUE(s_Seen.empty());
    EXPECT_EQ(m_Operation->GetWaitingOwnerInstanceID(), 0);
}

TEST_F(AsyncOperationTest, ResumingContinuesWithTheOwnerThenCleansUpOnce)
{
    Wait();
    m_Operation->ResumeWaitingCoroutine();
    m_Operation->ResumeWaitingCoroutine();
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"continue:Runner", "cleanup"}));
}

TEST_F(AsyncOperationTest, ResumingForAGoneOwnerOnlyCleansUp)
{
    Wait();
    DestroyAndFreeObject(m_Owner);
    m_Operation->ResumeWaitingCoroutine();
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"cleanup"}));

    m_Operation->SetWaitingCoroutine(Continue, nullptr, &m_Coroutine, ReleaseCoroutine);
    EXPECT_EQ(m_Operation->GetWaitingOwnerInstanceID(), 0);
    m_Operation->ResumeWaitingCoroutine();
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"cleanup", "cleanup"}));
}

TEST_F(AsyncOperationTest, ACleanupMayDropTheLastReferenceOfTheOperation)
{
    m_Coroutine.releaseInCleanup = true;
    Wait();
    m_Operation->DiscardWaitingCoroutine();
    EXPECT_EQ(m_Destroyed, 1);

    int destroyed = 0;
    m_Operation = ORVEX_NEW(CountedOperation, kMemSerialization, kMemSerialization, &destroyed);
    m_Coroutine.operation = m_Operation;
    Wait();
    m_Operation->ResumeWaitingCoroutine();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"cleanup", "continue:Runner", "cleanup"}));
}

TEST_F(AsyncOperationTest, TheLastReleaseDestroysTheOperation)
{
    m_Operation->Retain();
    EXPECT_EQ(m_Operation->GetRefCount(), 2);
    m_Operation->Release();
    EXPECT_EQ(m_Destroyed, 0);
    m_Operation->Release();
    EXPECT_EQ(m_Destroyed, 1);
}
