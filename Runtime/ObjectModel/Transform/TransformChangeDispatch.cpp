#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"

#include <emmintrin.h>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
TransformChangeDispatch* s_Dispatch = nullptr;
int s_HasChangedSystem = -1;
} // namespace

// Lives in DispatchChanges' frame, which waits for every job before it
// returns: no allocation per dispatch.
struct TransformChangeDispatch::JobData
{
    int system;
    TransformChangeDispatch* dispatch;
    BlockRange ranges[kMaxJobsPerRange];
    int jobCount;
    JobFence fence;
    void* userData;
    TransformChangeBatchCallback batch;
    uint32_t hasChangedMask;
};

namespace
{
// The node count when the hierarchy's chain runs through slots 0, 1, 2, ...
// in order (as a block is built), else 0. The chain is checked whole, so a
// stale subtree count only costs the fast scan.
int SequentialChainLength(const TransformHierarchy& h)
{
    if (h.capacity == 0)
        return 0;
    const uint32_t count = h.deepChildCount[0];
    if (count == 0 || count > h.capacity)
        return 0;
    const int32_t* next = h.nextIndices;
    int32_t mismatch = next[count - 1] ^ -1;
    for (int32_t i = 0; i + 1 < int32_t(count); ++i)
        mismatch |= next[i] ^ (i + 1);
    return mismatch == 0 ? int(count) : 0;
}

// The default split gives each worker about two jobs; a long queue is cut
// finer (up to the range maximum, kMinHierarchiesPerJob or more each) so that
// a worker that starts late on a busy machine still takes its share.
int DispatchJobCount(int queued)
{
    const int kMinHierarchiesPerJob = 32;
    const int jobs = ComputeJobCountForRange(queued, 1);
    if (!IsJobSystemCreated() || GetJobQueueThreadCount() <= 0)
        return jobs;
    const int fine = queued / kMinHierarchiesPerJob;
    if (fine <= jobs)
        return jobs;
    return fine < kMaxJobsPerRange ? fine : kMaxJobsPerRange;
}

// Asks for the lines the scan of a hierarchy holding `bit` reads.
void PrefetchScanArrays(const TransformHierarchy& h, uint32_t bit)
{
    if ((h.changedMask & bit) == 0)
        return;
    const int kLineWords = 16;
    const int kMaxLines = 32;
    const int words = int(h.capacity < uint32_t(kLineWords * kMaxLines) ? h.capacity : kLineWords * kMaxLines);
    __builtin_prefetch(h.deepChildCount);
    for (int w = 0; w < words; w += kLineWords)
    {
        __builtin_prefetch(h.changeBits + w);
        __builtin_prefetch(h.nextIndices + w);
    }
}

// Bit k is set when words[k] holds `bit`, for k in 0..15.
uint32_t HitMask16(const uint32_t* words, uint32_t bit)
{
    const __m128i wanted = _mm_set1_epi32(int32_t(bit));
    const __m128i zero = _mm_setzero_si128();
    uint32_t misses = 0;
    for (int q = 0; q < 4; ++q)
    {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * q)), wanted);
        misses |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero)))) << (4 * q);
    }
    return ~misses & 0xFFFFu;
}

// Collects one job's changed nodes into batches of up to kBatchSize; each
// node's bit is cleared just before its batch is delivered.
struct ChangedNodeBatch
{
    TransformAccess nodes[TransformChangeDispatch::kBatchSize];
    int count;
    uint32_t clearMask;
    int jobIndex;
    TransformChangeBatchCallback deliver;
    void* userData;

    void Flush()
    {
        if (count == 0)
            return;
        for (int i = 0; i < count; ++i)
            nodes[i].hierarchy->changeBits[nodes[i].index] &= clearMask;
        deliver(userData, jobIndex, nodes, count);
        count = 0;
    }

    // One visited node: its slot is always written and the count (kept in a
    // register by the caller) only moves on a hit, so the scans below have
    // no branch per node.
    void Visit(TransformHierarchy* h, int node, bool hit, int& n)
    {
        nodes[n] = TransformAccess{h, node};
        n += hit ? 1 : 0;
        if (n == TransformChangeDispatch::kBatchSize)
        {
            count = n;
            Flush();
            n = 0;
        }
    }

    // Adds the hierarchy's nodes holding `bit` in chain order.
    void AddChanged(TransformHierarchy* h, uint32_t bit)
    {
        const uint32_t* changeBits = h->changeBits;
        int n = count;
        if (const int length = SequentialChainLength(*h))
        {
            // Chain order is slot order: no pointer chase, and 16 nodes
            // are tested at a time.
            int node = 0;
            for (; node + 16 <= length; node += 16)
                for (uint32_t hits = HitMask16(changeBits + node, bit); hits != 0; hits &= hits - 1)
                    Visit(h, node + __builtin_ctz(hits), true, n);
            for (; node < length; ++node)
                Visit(h, node, (changeBits[node] & bit) != 0, n);
        }
        else
        {
            for (int node = 0; node != -1; node = h->nextIndices[node])
                Visit(h, node, (changeBits[node] & bit) != 0, n);
        }
        count = n;
    }
};
} // namespace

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
    JobData data;
    data.system = system;
    data.dispatch = this;
    data.jobCount = SplitIntoBlockRanges(data.ranges, int(m_Queue.size()), DispatchJobCount(int(m_Queue.size())));
    data.userData = userData;
    data.batch = batch;
    data.hasChangedMask = m_HasChangedMask;

    // One group of jobCount jobs: the calling thread helps while it waits.
    if (IsJobSystemCreated())
        ScheduleJobForEach(data.fence, &DispatchJob, &data, data.jobCount, nullptr);
    else
    {
        for (int i = 0; i < data.jobCount; ++i)
            DispatchJob(&data, unsigned(i));
    }
    FinishDispatch(data);
    if (completion)
        completion(userData);
}

void TransformChangeDispatch::DispatchJob(void* userData, unsigned jobIndex)
{
    JobData& data = *static_cast<JobData*>(userData);
    BlockRange& range = data.ranges[jobIndex];
    TransformHierarchy** queue = data.dispatch->m_Queue.data();
    const uint32_t bit = 1u << data.system;

    ChangedNodeBatch batch;
    batch.count = 0;
    batch.clearMask = ~bit;
    batch.jobIndex = int(jobIndex);
    batch.deliver = data.batch;
    batch.userData = data.userData;
    int kept = 0;
    for (int i = 0; i < range.rangeSize; ++i)
    {
        TransformHierarchy* h = queue[range.startIndex + i];
        // The scan is bound by memory (the marks were written on another
        // thread): fetch the header two ahead and the next one's arrays.
        if (i + 2 < range.rangeSize)
            __builtin_prefetch(queue[range.startIndex + i + 2]);
        if (i + 1 < range.rangeSize)
            PrefetchScanArrays(*queue[range.startIndex + i + 1], bit);
        uint32_t pending = h->changedMask & ~data.hasChangedMask;
        if (pending & bit)
        {
            batch.AddChanged(h, bit);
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
    batch.Flush();
    range.rangeSize = kept;
}

void TransformChangeDispatch::FinishDispatch(JobData& data)
{
    if (!data.fence.IsEmpty())
        SyncFence(data.fence);
    const int size = CompactJobRanges(data.ranges, data.jobCount, m_Queue.data());
    m_Queue.resize_uninitialized(uint32_t(size));
    for (int i = 0; i < size; ++i)
        m_Queue[uint32_t(i)]->queueIndex = i;
    m_Dispatching = false;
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
