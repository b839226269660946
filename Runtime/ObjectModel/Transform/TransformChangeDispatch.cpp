#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobBatchScheduler.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
TransformChangeDispatch* s_Dispatch = nullptr;
int s_HasChangedSystem = -1;
} // namespace

struct TransformChangeDispatch::JobRecord
{
    JobData* data;
    int jobIndex;
};

struct TransformChangeDispatch::JobData
{
    int system;
    TransformChangeDispatch* dispatch;
    BlockRange ranges[kMaxJobsPerRange];
    int jobCount;
    JobFence fences[kMaxJobsPerRange];
    void* userData;
    TransformChangeBatchCallback batch;
    TransformChangeCompletionCallback completion;
    uint32_t hasChangedMask;
    JobRecord records[kMaxJobsPerRange];
};

TransformChangeDispatch::TransformChangeDispatch()
    : m_Queue(kMemDynamicArray), m_KindMasks{0, 0, 0, 0}, m_UsedSystems(0), m_HasChangedMask(0), m_Dispatching(false)
{
}

int TransformChangeDispatch::RegisterSystem(uint32_t kinds)
{
    for (int i = 0; i < kMaxSystems; ++i)
    {
        const uint32_t bit = 1u << i;
        if (m_UsedSystems & bit)
            continue;
        m_UsedSystems |= bit;
        for (int k = 0; k < 4; ++k)
            if (kinds & (1u << k))
                m_KindMasks[k] |= bit;
        return i;
    }
    ORVEX_ERROR("Only up to 32 systems are supported in TransformChangeDispatch");
    return kInvalidSystem;
}

uint32_t TransformChangeDispatch::GetInterestMask(uint32_t kinds) const
{
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k)
        if (kinds & (1u << k))
            mask |= m_KindMasks[k];
    return mask;
}

void TransformChangeDispatch::SetSystemInterest(TransformHierarchy& h, int node, int system, bool on)
{
    h.positionInterestMask = m_KindMasks[0];
    h.rotationInterestMask = m_KindMasks[1];
    h.scaleInterestMask = m_KindMasks[2];
    const uint32_t bit = 1u << system;
    if (on)
        h.interestBits[node] |= bit;
    else
    {
        h.interestBits[node] &= ~bit;
        h.changeBits[node] &= ~bit;
    }
}

bool TransformChangeDispatch::GetSystemInterest(const TransformHierarchy& h, int node, int system) const
{
    return (h.interestBits[node] >> system) & 1u;
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& h)
{
    if (h.queueIndex != -1 || (h.changedMask & ~m_HasChangedMask) == 0)
        return;
    // The jobs own the queue's memory until the dispatch compacts it.
    ORVEX_ERROR_RETURN_VOID(!m_Dispatching,
                            "Cannot queue Transform changes while transform changes are being dispatched.");
    h.queueIndex = int32_t(m_Queue.size());
    m_Queue.push_back(&h);
}

void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy& h)
{
    if (h.queueIndex < 0)
        return;
    TransformHierarchy* last = m_Queue.back();
    m_Queue[uint32_t(h.queueIndex)] = last;
    last->queueIndex = h.queueIndex;
    m_Queue.pop_back();
    h.queueIndex = -1;
}

void TransformChangeDispatch::DispatchChanges(int system, TransformChangeBatchCallback batch, void* userData,
                                              TransformChangeCompletionCallback completion, uint32_t /*extra*/)
{
    if (m_Queue.empty() || system < 0 || system >= kMaxSystems)
    {
        if (completion)
            completion(userData);
        return;
    }
    m_Dispatching = true;
    JobData& data = *ORVEX_NEW(JobData, kMemTempJobAlloc);
    data.system = system;
    data.dispatch = this;
    data.jobCount =
        SplitIntoBlockRanges(data.ranges, int(m_Queue.size()), ComputeJobCountForRange(int(m_Queue.size()), 1));
    data.userData = userData;
    data.batch = batch;
    data.completion = completion;
    data.hasChangedMask = m_HasChangedMask;
    for (int i = 0; i < data.jobCount; ++i)
        data.records[i] = JobRecord{&data, i};

    if (IsJobSystemCreated())
    {
        JobBatchScheduler scheduler(0, JobBatchScheduler::kFlushPerWorkerCount);
        for (int i = 0; i < data.jobCount; ++i)
            scheduler.ScheduleJobDepends(data.fences[i], &DispatchJob, &data.records[i], JobFence());
        scheduler.KickJobs();
    }
    else
    {
        for (int i = 0; i < data.jobCount; ++i)
            DispatchJob(&data.records[i]);
    }
    FinishDispatch(data);
}

void TransformChangeDispatch::DispatchJob(void* userData)
{
    const JobRecord& record = *static_cast<JobRecord*>(userData);
    JobData& data = *record.data;
    BlockRange& range = data.ranges[record.jobIndex];
    TransformHierarchy** queue = data.dispatch->m_Queue.data();
    const uint32_t bit = 1u << data.system;

    TransformAccess batch[kBatchSize];
    int batchCount = 0;
    int kept = 0;
    for (int i = 0; i < range.rangeSize; ++i)
    {
        TransformHierarchy* h = queue[range.startIndex + i];
        uint32_t pending = h->changedMask & ~data.hasChangedMask;
        if (pending & bit)
        {
            for (int node = 0; node != -1; node = h->nextIndices[node])
            {
                if ((h->changeBits[node] & bit) == 0)
                    continue;
                h->changeBits[node] &= ~bit;
                batch[batchCount++] = TransformAccess{h, node};
                if (batchCount == kBatchSize)
                {
                    data.batch(data.userData, record.jobIndex, batch, batchCount);
                    batchCount = 0;
                }
            }
            pending &= ~bit;
            h->changedMask = pending;
        }
        if (pending != 0)
        {
            h->queueIndex = -2;
            queue[range.startIndex + kept++] = h;
        }
        else
            h->queueIndex = -1;
    }
    if (batchCount != 0)
        data.batch(data.userData, record.jobIndex, batch, batchCount);
    range.rangeSize = kept;
}

void TransformChangeDispatch::FinishDispatch(JobData& data)
{
    for (int i = data.jobCount - 1; i >= 0; --i)
        if (!data.fences[i].IsEmpty())
            SyncFence(data.fences[i]);
    const int size = CompactJobRanges(data.ranges, data.jobCount, m_Queue.data());
    m_Queue.resize_uninitialized(uint32_t(size));
    for (int i = 0; i < size; ++i)
        m_Queue[uint32_t(i)]->queueIndex = i;
    m_Dispatching = false;
    if (data.completion)
        data.completion(data.userData);
    ORVEX_DELETE(&data, kMemTempJobAlloc);
}

int CompactJobRanges(BlockRange* ranges, int rangeCount, TransformHierarchy** items)
{
    int last = rangeCount - 1;
    for (int i = 0; i + 1 < rangeCount; ++i)
    {
        const int end = ranges[i + 1].startIndex;
        while (ranges[i].startIndex + ranges[i].rangeSize < end)
        {
            while (last > i && ranges[last].rangeSize == 0)
                --last;
            if (last <= i)
                break;
            BlockRange& donor = ranges[last];
            items[ranges[i].startIndex + ranges[i].rangeSize++] = items[donor.startIndex + --donor.rangeSize];
        }
        if (last <= i)
            break;
    }
    for (int i = rangeCount - 1; i >= 0; --i)
        if (ranges[i].rangeSize > 0)
            return ranges[i].startIndex + ranges[i].rangeSize;
    return 0;
}

void CreateTransformChangeDispatch()
{
    if (s_Dispatch != nullptr)
        return;
    s_Dispatch = ORVEX_NEW(TransformChangeDispatch, kMemDefault);
    CreateTransformHierarchyChangeDispatch();
    s_HasChangedSystem =
        s_Dispatch->RegisterSystem(TransformChangeDispatch::kPositionChange | TransformChangeDispatch::kRotationChange |
                                   TransformChangeDispatch::kScaleChange);
    s_Dispatch->m_HasChangedMask = 1u << s_HasChangedSystem;
}

void DestroyTransformChangeDispatch()
{
    DestroyTransformHierarchyChangeDispatch();
    if (s_Dispatch == nullptr)
        return;
    // Queued hierarchies outlive the dispatcher only in clean-up: forget them.
    for (TransformHierarchy* h : s_Dispatch->m_Queue)
        h->queueIndex = -1;
    ORVEX_DELETE(s_Dispatch, kMemDefault);
    s_Dispatch = nullptr;
    s_HasChangedSystem = -1;
}

TransformChangeDispatch* GetTransformChangeDispatch()
{
    return s_Dispatch;
}

int GetHasChangedSystemIndex()
{
    return s_HasChangedSystem;
}
