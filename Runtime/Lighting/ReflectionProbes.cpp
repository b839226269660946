/*
 * Keeps the list of active reflection probes, mirrors the cube probes into a contiguous table, and
 * searches it for the probes that a renderer's bounds overlap. Listing changes mark the table out
 * of date; UpdateFrameProbeData rebuilds it, and until then the search reads the probes' live
 * bounds. UpdateProbeRecord ties a probe to its entry through recordIndex, which the shape and
 * texture setters and the anchor lookup rely on. Box corners are also kept in separate arrays,
 * plus a copy sorted by low x that narrows the search. Queued updates hold raw probe pointers, so
 * RemoveProbe purges them.
 */
#include "Runtime/Lighting/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeWeights.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
int32_t s_CubeProbeRenders = 0;

// Uninitialised scratch records for one search: on the stack up to 2000
// bytes, above that from the temporary memory.
template<class T>
class ProbeScratch
{
public:
    // Enough for 500 table indices, or for 250 mark words, which cover 2000 boxes.
    static constexpr size_t kStackBytes = 2000;

    explicit ProbeScratch(uint32_t count)
        : m_Data(size_t(count) * sizeof(T) <= kStackBytes
                     ? reinterpret_cast<T*>(m_Stack)
                     : static_cast<T*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(T), alignof(T))))
    {
    }
    ~ProbeScratch()
    {
        // The pointer itself records where the memory came from: only a block outside m_Stack is
        // freed.
        if (m_Data != reinterpret_cast<T*>(m_Stack))
            ORVEX_FREE(kMemTempAlloc, m_Data);
    }
    // A copy would keep pointing into the source's m_Stack, or free the same block twice.
    ProbeScratch(const ProbeScratch&) = delete;
    ProbeScratch& operator=(const ProbeScratch&) = delete;

    T& operator[](uint32_t i) { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    alignas(16) unsigned char m_Stack[kStackBytes];
    T* m_Data;
};

// The overlap weight's edge test of box `i` of six corner arrays (low x, y,
// z, high x, y, z) against the bounds' corners: every edge of the
// intersection at least 0 (touching meets; a NaN never does).
inline uint32_t MeetsBounds(const dynamic_array<float> (&corners)[6], uint32_t i, const Vector3f& low,
                            const Vector3f& high)
{
    // Joined with & rather than &&, so all three axes are computed without a branch and the result
    // is exactly 0 or 1, which callers add to a counter or store as a mark.
    return uint32_t(std::min(corners[3][i], high.x) - std::max(corners[0][i], low.x) >= 0.0f) &
           uint32_t(std::min(corners[4][i], high.y) - std::max(corners[1][i], low.y) >= 0.0f) &
           uint32_t(std::min(corners[5][i], high.z) - std::max(corners[2][i], low.z) >= 0.0f);
}

TextureID TextureIDOrBlackCube(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID();
}
} // namespace

int32_t GetCubeProbeRenderCount()
{
    return s_CubeProbeRenders;
}

void BeginCubeProbeRender()
{
    ++s_CubeProbeRenders;
}

void EndCubeProbeRender()
{
    // An unmatched end leaves the count at 0 instead of driving it negative.
    if (s_CubeProbeRenders > 0)
        --s_CubeProbeRenders;
}

ReflectionProbes::ReflectionProbes()
{
    ClearReflectionProbeBlock(m_DefaultBlock);
}

ReflectionProbes::~ReflectionProbes()
{
    // Probes that outlive the manager find no list to leave and no targets.
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->recordIndex = -1;
        probe->currentTargets = nullptr;
    }
    // The free entries go as at any release, their textures left to the
    // object cleanup; entries still in use go with the manager too.
    ReleaseFreeRealtimeTargets(false);
    for (RealtimeProbeTargets* entry : m_TargetPool)
        ORVEX_DELETE(entry, kMemRenderer);
}

void ReflectionProbes::SetDefaultReflection(Texture* texture, float intensity)
{
    // Both values are stored before the rebuild, because the default block takes its texture and
    // its decode values from them.
    m_DefaultTexture = PPtr<Texture>(texture);
    m_DefaultIntensity = intensity;
    UpdateFrameProbeData();
}

Texture* ReflectionProbes::GetDefaultTexture() const
{
    return m_DefaultTexture.Resolve();
}

Texture* ReflectionProbes::GetDefaultReflectionTexture(bool& builtin) const
{
    if (Texture* texture = m_DefaultTexture.Resolve())
    {
        builtin = false;
        return texture;
    }
    builtin = true;
    return GetBlackCubeTexture();
}

Vector4f ReflectionProbes::GetDefaultTextureHDRDecodeValues() const
{
    return ReflectionProbeTextureDecodeValues(m_DefaultTexture.Resolve(), m_DefaultIntensity);
}

bool ReflectionProbes::IsListed(const ReflectionProbe& probe) const
{
    // Compares addresses only, so the probe passed in is not read.
    for (const ReflectionProbe* listed : m_Probes)
        if (listed == &probe)
            return true;
    return false;
}

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    m_Probes.push_back(&probe);
    // From here until the next rebuild the search walks m_Probes, so the new probe is found before
    // it has a table entry.
    m_TableCurrent = false;
}

void ReflectionProbes::RemoveProbe(int32_t probeInstanceID)
{
    for (uint32_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe* probe = m_Probes[i];
        if (probe->GetInstanceID() != probeInstanceID)
            continue;
        // With the index gone, the record setters no longer patch the old table entry and an
        // anchor on this probe no longer names it. The entry still holds the probe's pointer,
        // which the search does not follow while m_TableCurrent is false.
        probe->recordIndex = -1;
        m_TableCurrent = false;
        // Removing B from A, B, C, D leaves A, D, C. The moved probe keeps its recordIndex, since
        // the table itself has not been reordered.
        m_Probes[i] = m_Probes[m_Probes.size() - 1];
        m_Probes.resize_uninitialized(m_Probes.size() - 1);
        RemoveQueuedSteps(*probe);
        // Its queued update is gone: a later request starts a new one.
        probe->updatePending = false;
        return;
    }
}

void ReflectionProbes::RemoveQueuedSteps(const ReflectionProbe& probe)
{
    // Both queues are compacted in place: the write position never passes the read position, so no
    // unread step is overwritten.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_ImmediateUpdates.size(); ++i)
        if (m_ImmediateUpdates[i].probe != &probe)
            m_ImmediateUpdates[kept++] = m_ImmediateUpdates[i];
    m_ImmediateUpdates.resize_uninitialized(kept);

    const int32_t capacity = int32_t(m_TimeSliced.size());
    int32_t keptSteps = 0;
    for (int32_t i = 0; i < m_TimeSlicedCount; ++i)
    {
        const ProbeUpdateStep step = m_TimeSliced[uint32_t((m_TimeSlicedHead + i) % capacity)];
        // Positions are counted from the head and wrapped. With capacity 8, head 6 and steps in
        // slots 6, 7, 0 and 1, dropping the one in slot 7 moves slot 0 to 7 and slot 1 to 0,
        // leaving a count of 3.
        if (step.probe != &probe)
            m_TimeSliced[uint32_t((m_TimeSlicedHead + keptSteps++) % capacity)] = step;
    }
    m_TimeSlicedCount = keptSteps;
}

void ReflectionProbes::ScheduleProbeUpdate(int32_t kind, ReflectionProbe& probe, int32_t faceMask)
{
    // Steps keep a raw pointer that only RemoveProbe takes out again, so a probe outside the list
    // must not get into a queue.
    if (!IsListed(probe))
        return;
    const ProbeUpdateStep step{&probe, faceMask, kind};
    if (kind != kProbeStepWholeUpdate)
    {
        const int32_t capacity = int32_t(m_TimeSliced.size());
        // Also true for the first step, when count and capacity are both 0; growing before the
        // store keeps the modulo below from dividing by zero.
        if (m_TimeSlicedCount == capacity)
        {
            // Unroll the ring into a larger array, oldest first.
            dynamic_array<ProbeUpdateStep> grown(kMemDynamicArray);
            // Capacity goes from 0 to 8, then 16, 32 and so on.
            grown.resize_uninitialized(uint32_t(capacity > 0 ? capacity * 2 : 8));
            for (int32_t i = 0; i < m_TimeSlicedCount; ++i)
                grown[uint32_t(i)] = m_TimeSliced[uint32_t((m_TimeSlicedHead + i) % capacity)];
            m_TimeSliced = std::move(grown);
            m_TimeSlicedHead = 0;
        }
        m_TimeSliced[uint32_t((m_TimeSlicedHead + m_TimeSlicedCount) % int32_t(m_TimeSliced.size()))] = step;
        ++m_TimeSlicedCount;
        return;
    }
    // A repeated request is dropped whole: the queued step keeps its own face mask.
    for (const ProbeUpdateStep& queued : m_ImmediateUpdates)
        if (queued.probe == &probe && queued.kind == kProbeStepWholeUpdate)
            return;
    probe.updatePending = true;
    m_ImmediateUpdates.push_back(step);
}

const ProbeUpdateStep& ReflectionProbes::GetTimeSlicedStep(int32_t i) const
{
    // The caller keeps i between 0 and GetTimeSlicedStepCount() - 1; an empty queue has no valid
    // index.
    return m_TimeSliced[uint32_t((m_TimeSlicedHead + i) % int32_t(m_TimeSliced.size()))];
}

void ReflectionProbes::UpdateFrameProbeData()
{
    // Reserving for every listed probe, card probes included, means the pushes below do not
    // reallocate.
    m_ProbeBoxes.reserve(m_Probes.size());
    m_ProbeRecords.reserve(m_Probes.size());
    m_TableProbes.reserve(m_Probes.size());
    m_ProbeBoxes.resize_uninitialized(0);
    m_ProbeRecords.resize_uninitialized(0);
    m_TableProbes.resize_uninitialized(0);

    ClearReflectionProbeBlock(m_DefaultBlock);
    const float infinity = std::numeric_limits<float>::infinity();
    const Texture* defaultTexture = m_DefaultTexture.Resolve();
    for (ReflectionProbeBlockProbe& part : m_DefaultBlock.probes)
    {
        part.boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
        // An infinite extent lets the default reflection's box cover all of space.
        part.boxExtent = Vector3f(infinity, infinity, infinity);
        part.texture = TextureIDOrBlackCube(defaultTexture);
        part.hdrDecode = GetDefaultTextureHDRDecodeValues();
        part.position = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    m_DefaultBlock.blend = 0.0f;

    int32_t index = 0;
    // Holds back the sorting in StoreTableCorners, which would otherwise run for each probe whose
    // corners changed and read entries not yet filled.
    m_RebuildingTable = true;
    for (ReflectionProbe* probe : m_Probes)
    {
        if (!probe->IsCube())
            continue;
        // The blank entries have to exist first, because UpdateProbeRecord returns early for an
        // index beyond the table. The index counts cube probes only: for a list of cube, card,
        // cube the entries are 0 and 1.
        m_ProbeBoxes.push_back(AABB());
        m_ProbeRecords.push_back(ReflectionProbeRecord());
        m_TableProbes.push_back(probe);
        UpdateProbeRecord(*probe, index++);
    }
    m_RebuildingTable = false;
    BuildSortedCorners();
    // Set last, once boxes, records, probe pointers and sorted corners all describe the same list.
    m_TableCurrent = true;
}

void ReflectionProbes::StoreTableCorners(uint32_t index)
{
    // The six arrays grow together, so the size of the first speaks for all. They do not shrink
    // with the table, which is why readers take their count from m_ProbeBoxes.
    if (m_TableCorners[0].size() < m_ProbeBoxes.size())
        for (dynamic_array<float>& corners : m_TableCorners)
            corners.resize_uninitialized(m_ProbeBoxes.size());
    const AABB& box = m_ProbeBoxes[index];
    const Vector3f low = box.GetMin(), high = box.GetMax();
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The old corners are compared before being overwritten, so storing an unchanged box costs
        // no new sort. During a rebuild the flag is ignored.
        changed |= m_TableCorners[axis][index] != low[axis] || m_TableCorners[3 + axis][index] != high[axis];
        m_TableCorners[axis][index] = low[axis];
        m_TableCorners[3 + axis][index] = high[axis];
    }
    if (changed && !m_RebuildingTable)
        BuildSortedCorners();
}

void ReflectionProbes::BuildSortedCorners()
{
    const uint32_t count = m_ProbeBoxes.size();
    m_SortedUsable = true;
    m_SortedMaxWidthX = 0.0f;
    // One infinite or NaN corner turns the sorted search off for the whole table; the search then
    // uses the linear pass. Checking first also matters for the sort, whose comparison gives no
    // consistent order with NaN.
    for (uint32_t i = 0; i < count && m_SortedUsable; ++i)
        for (const dynamic_array<float>& corners : m_TableCorners)
            m_SortedUsable &= std::isfinite(corners[i]);
    if (!m_SortedUsable)
        return;
    m_SortedIndex.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        m_SortedIndex[i] = i;
    const float* lowX = m_TableCorners[0].data();
    // Equal low x corners fall back to the table index, so the order is fully determined.
    std::sort(m_SortedIndex.begin(), m_SortedIndex.end(),
              [lowX](uint32_t a, uint32_t b) { return lowX[a] < lowX[b] || (lowX[a] == lowX[b] && a < b); });
    for (int k = 0; k < 6; ++k)
    {
        m_SortedCorners[k].resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
            m_SortedCorners[k][i] = m_TableCorners[k][m_SortedIndex[i]];
    }
    // The widest box bounds how far left of the search bounds a box may start and still reach
    // them: x ranges 0 to 2 and 5 to 9 give 4.
    for (uint32_t i = 0; i < count; ++i)
        m_SortedMaxWidthX = std::max(m_SortedMaxWidthX, m_SortedCorners[3][i] - m_SortedCorners[0][i]);
}

void ReflectionProbes::UpdateProbeRecord(ReflectionProbe& probe, int32_t index)
{
    // Assigned before the checks, so the probe carries the index even when no record is written.
    probe.recordIndex = index;
    if (!probe.IsCube() || index < 0 || uint32_t(index) >= m_ProbeRecords.size())
        return;
    m_TableProbes[uint32_t(index)] = &probe;
    // The box goes in before StoreTableCorners, which reads it back from m_ProbeBoxes.
    m_ProbeBoxes[uint32_t(index)] = probe.GetBounds();
    StoreTableCorners(uint32_t(index));
    ReflectionProbeRecord& record = m_ProbeRecords[uint32_t(index)];
    // Records are compared bytewise by the trackers: no stale padding.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    const Texture* texture = probe.GetTexture();
    record.texture = TextureIDOrBlackCube(texture);
    record.hdrDecode = probe.GetTextureHDRDecodeValues();
    record.boxOffset = probe.GetBoxOffset();
    record.blendDistance = probe.GetBlendDistance();
    const Transform* transform = probe.GetTransform();
    if (transform != nullptr)
        record.localToWorld = transform->GetLocalToWorldMatrix();
    else
        record.localToWorld.SetIdentity();
    record.importance = probe.GetImportance();
    // 0 marks a probe without a texture, although record.texture then names the black cube.
    record.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    record.boxProjection = probe.GetBoxProjection();
    record.probeInstanceID = probe.GetInstanceID();
}

void ReflectionProbes::ProbeShapeChanged(ReflectionProbe& probe)
{
    if (!IsListed(probe))
        return;
    const int32_t index = probe.recordIndex;
    // The index may date from an earlier rebuild, so it is checked against the present table size.
    const bool inTable = index >= 0 && uint32_t(index) < m_ProbeBoxes.size();
    if (inTable && probe.IsCube())
    {
        m_ProbeBoxes[uint32_t(index)] = probe.GetBounds();
        StoreTableCorners(uint32_t(index));
    }
    else if (inTable || probe.IsCube())
        m_TableCurrent = false;
}

void ReflectionProbes::UpdateProbeRecordTexture(ReflectionProbe& probe, Texture* texture)
{
    const int32_t index = probe.recordIndex;
    if (!probe.IsCube() || index < 0 || uint32_t(index) >= m_ProbeRecords.size())
        return;
    ReflectionProbeRecord& record = m_ProbeRecords[uint32_t(index)];
    record.texture = TextureIDOrBlackCube(texture);
    // The decode values come from the texture passed in, not from the one the probe currently
    // returns, so they match the id just written.
    record.hdrDecode = ReflectionProbeTextureDecodeValues(texture, probe.GetIntensityMultiplier());
}

void ReflectionProbes::CopyReflectionProbeContext(ReflectionProbeContext& destination) const
{
    destination.boxes.resize_uninitialized(m_ProbeBoxes.size());
    destination.records.resize_uninitialized(m_ProbeRecords.size());
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!m_ProbeBoxes.empty())
        std::memcpy(destination.boxes.data(), m_ProbeBoxes.data(), m_ProbeBoxes.size() * sizeof(AABB));
    if (!m_ProbeRecords.empty())
        std::memcpy(static_cast<void*>(destination.records.data()), m_ProbeRecords.data(),
                    m_ProbeRecords.size() * sizeof(ReflectionProbeRecord));
    destination.defaultBlock = m_DefaultBlock;
}

void ReflectionProbes::FindClosestProbes(const AABB& bounds, const Transform* anchor, int32_t usage,
                                         dynamic_array<ReflectionProbeBlendInfo>& out) const
{
    if (usage == kReflectionProbesOff)
        return;
    out.resize_uninitialized(0);
    AABB sampling;
    int16_t recordIndex = -1;
    int16_t importance = -1;
    // An anchored probe wins outright: its box is not tested against the bounds, and neither
    // importance nor usage alters its weight.
    if (ReflectionProbe* anchored = ResolveProbeAnchor(anchor, bounds, sampling, recordIndex, importance))
    {
        out.push_back({anchored, 1.0f});
        return;
    }

    // The frame's table while it lists exactly the listed cube probes (its
    // boxes are contiguous); the probes' live bounds after a listing change.
    // A candidate's index is its entry in that source.
    const bool useTable = m_TableCurrent;
    const uint32_t count = useTable ? m_ProbeBoxes.size() : m_Probes.size();
    const auto probeAt = [&](uint32_t i) { return useTable ? m_TableProbes[i] : m_Probes[i]; };
    uint32_t found = 0;
    ReflectionProbeCandidate* candidates = nullptr;
    // Writes through the captured pointer, so each path below must point candidates at its scratch
    // memory before the first call. That memory needs room for every box passed in, as each adds
    // at most one candidate.
    const auto consider = [&](uint32_t i, const AABB& box)
    {
        const float weight = ComputeProbeOverlapWeight(box, sampling);
        if (weight <= 0.0f)
            return;
        ReflectionProbeCandidate& candidate = candidates[found++];
        candidate.index = int32_t(i);
        candidate.weight = weight;
        candidate.importance = probeAt(i)->GetImportance();
        candidate.boxCenter = box.m_Center;
    };
    if (useTable)
    {
        const Vector3f low = sampling.GetMin(), high = sampling.GetMax();
        // The binary searches need finite x limits. An infinite y or z does not matter here,
        // because those axes are left to MeetsBounds.
        if (m_SortedUsable && m_SortedIndex.size() == count && std::isfinite(low.x) && std::isfinite(high.x))
        {
            // Only the boxes whose low x corner lies in [low x - the widest
            // extent, high x] can meet the bounds on x (the lower end
            // widened against rounding); those get the full edge test, and
            // the ones that meet are taken in table order.
            const float* sortedLowX = m_SortedCorners[0].data();
            // With a widest box of 4 and bounds from x 10 to 12, reach is 4.00014 and the range of
            // low x is 5.99986 to 12. A box starting at 5 ends at 9 at the latest and is skipped;
            // one starting at 6 may just touch.
            const float reach = m_SortedMaxWidthX + (std::fabs(low.x) + m_SortedMaxWidthX) * 1e-5f;
            const uint32_t begin =
                uint32_t(std::lower_bound(sortedLowX, sortedLowX + count, low.x - reach) - sortedLowX);
            // upper_bound keeps boxes that start exactly at high.x, since touching counts as
            // meeting.
            const uint32_t end = uint32_t(std::upper_bound(sortedLowX, sortedLowX + count, high.x) - sortedLowX);
            ProbeScratch<uint32_t> hits(end > begin ? end - begin : 0);
            uint32_t meeting = 0;
            for (uint32_t k = begin; k < end; ++k)
            {
                // Each index is written, but the position advances only on a hit, so a miss is
                // overwritten by the next one. If boxes 7, 3 and 9 are tested and 3 misses, 7 and
                // 9 remain.
                hits[meeting] = m_SortedIndex[k];
                meeting += MeetsBounds(m_SortedCorners, k, low, high);
            }
            // Back to table order, so that candidates the ranking treats as equal come out in the
            // same order as from the linear pass.
            for (uint32_t i = 1; i < meeting; ++i)
                for (uint32_t j = i; j > 0 && hits[j] < hits[j - 1]; --j)
                    std::swap(hits[j], hits[j - 1]);
            ProbeScratch<ReflectionProbeCandidate> kept(meeting);
            candidates = kept.data();
            for (uint32_t i = 0; i < meeting; ++i)
                consider(hits[i], m_ProbeBoxes[hits[i]]);
            FinishProbeSearch(sampling, usage, candidates, found, out);
            return;
        }
        // A branch-free first pass over the corner arrays marks the boxes
        // that meet the bounds (the overlap weight's own edge test); the
        // marks are then read eight at a time, so the weights are taken for
        // the few boxes that meet only.
        const uint32_t words = (count + 7) / 8;
        ProbeScratch<uint64_t> marks(words);
        uint8_t* meets = reinterpret_cast<uint8_t*>(marks.data());
        for (uint32_t i = 0; i < count; ++i)
            meets[i] = uint8_t(MeetsBounds(m_TableCorners, i, low, high));
        // Counted before any weight is taken, to size the candidate memory exactly.
        uint32_t meeting = 0;
        for (uint32_t i = 0; i < count; ++i)
            meeting += meets[i];
        // The scratch memory starts uninitialised, and the loop below reads whole words. Without
        // clearing, a stray mark past the last box would index beyond m_ProbeBoxes.
        for (uint32_t i = count; i < words * 8; ++i)
            meets[i] = 0;
        ProbeScratch<ReflectionProbeCandidate> kept(meeting);
        candidates = kept.data();
        for (uint32_t word = 0; word < words; ++word)
        {
            if (marks[word] == 0)
                continue;
            for (uint32_t i = word * 8; i < word * 8 + 8; ++i)
                if (meets[i] != 0)
                    consider(i, m_ProbeBoxes[i]);
        }
        FinishProbeSearch(sampling, usage, candidates, found, out);
    }
    else
    {
        ProbeScratch<ReflectionProbeCandidate> kept(count);
        candidates = kept.data();
        // m_Probes also holds card probes, which the table leaves out, so they are filtered here.
        // The full count is therefore an upper limit for the candidates.
        for (uint32_t i = 0; i < count; ++i)
            if (m_Probes[i]->IsCube())
                consider(i, m_Probes[i]->GetBounds());
        FinishProbeSearch(sampling, usage, candidates, found, out);
    }
}

void ReflectionProbes::FinishProbeSearch(const AABB& sampling, int32_t usage, ReflectionProbeCandidate* candidates,
                                         uint32_t found, dynamic_array<ReflectionProbeBlendInfo>& out) const
{
    if (found == 0)
        return;
    const bool useTable = m_TableCurrent;
    const auto probeAt = [&](uint32_t i) { return useTable ? m_TableProbes[i] : m_Probes[i]; };
    const auto boxAt = [&](uint32_t i) { return useTable ? m_ProbeBoxes[i] : m_Probes[i]->GetBounds(); };
    // Ties in importance and weight are settled by distance to the sampling centre, which is the
    // anchor's position when an anchor moved the bounds.
    SortProbeCandidates(candidates, int32_t(found), sampling.m_Center);

    out.resize_uninitialized(found);
    // Every overlapping probe is returned; those after the first two keep weight 0.
    for (uint32_t i = 0; i < found; ++i)
        out[i] = {probeAt(uint32_t(candidates[i].index)), 0.0f};
    const ReflectionProbeCandidate& first = candidates[0];
    if (usage == kReflectionProbesSimple)
    {
        out[0].weight = 1.0f;
        return;
    }
    const bool two = found > 1;
    const AABB zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The second probe's importance and box come before the first probe's box and weight. Without
    // a second probe, the weight of 0 selects the single-probe rule and the -1 and the zero box go
    // unused. For usage 2, an overlap of 2 in bounds of volume 8 then gives 0.25.
    const float w = ComputeProbeBlendWeight(
        sampling, two ? candidates[1].importance : -1, two ? boxAt(uint32_t(candidates[1].index)) : zero,
        boxAt(uint32_t(first.index)), first.weight, first.importance, two ? candidates[1].weight : 0.0f, usage);
    out[0].weight = w;
    // The two weights add up to 1, whichever rule produced w.
    if (two)
        out[1].weight = 1.0f - w;
}

ReflectionProbe* ResolveProbeAnchor(const Transform* anchor, const AABB& bounds, AABB& samplingBounds,
                                    int16_t& recordIndex, int16_t& importance)
{
    // The outputs get their defaults first, so every return leaves them set.
    recordIndex = -1;
    importance = -1;
    samplingBounds = bounds;
    if (anchor == nullptr)
        return nullptr;
    if (GameObject* gameObject = anchor->GetGameObjectPtr())
        if (Component* component = gameObject->QueryComponentByType(ReflectionProbe::GetTypeStatic()))
        {
            ReflectionProbe* probe = static_cast<ReflectionProbe*>(component);
            // A cube probe without a table entry is not named; its anchor then only supplies a
            // position, like any other transform.
            if (probe->IsCube() && probe->recordIndex != -1)
            {
                recordIndex = int16_t(probe->recordIndex);
                importance = probe->GetImportance();
                return probe;
            }
        }
    // The size stays the renderer's own, so overlap volumes are still measured against the same
    // volume.
    samplingBounds = AABB(anchor->GetPosition(), bounds.m_Extent);
    return nullptr;
}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

void CreateReflectionProbes()
{
    // A second call keeps the existing manager and its listed probes.
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = ORVEX_NEW(ReflectionProbes, kMemRenderer);
}

void DestroyReflectionProbes()
{
    ORVEX_DELETE(s_ReflectionProbes, kMemRenderer);
    // Cleared so that GetReflectionProbes returns null afterwards and a later create makes a new
    // manager.
    s_ReflectionProbes = nullptr;
}
