/*
 * Keeps one record per registered level-of-detail group and works out, for each camera, which
 * levels are drawn and how far a fade has gone. UpdateLODGroupParameters turns a group's relative
 * heights into distance thresholds and fade parameters; CalculateLODs later scales each camera
 * distance into the same unit, and SelectLOD compares the two. Masks and fades are kept per camera
 * between updates, because time-based fades continue from the previous mask. The record array and
 * every camera's arrays share one index and must grow, shrink and move together. Index 0 is a
 * placeholder that stands for no group.
 */
#include "Runtime/Renderers/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/HandleTable.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Renderers/LODGroup.h"

namespace
{
// The slots of every manager (index = slot + 1); created with the first
// manager, reset when the last one goes.
HandleTable s_Slots;
// Counts managers sharing the slot table, so the last destructor can destroy it and a later
// constructor can initialise it again.
int32_t s_LiveManagers = 0;
LODGroupManager* s_GlobalManager = nullptr;
// Null selects the monotonic system clock.
LODGroupManagerClock s_Clock = nullptr;
// Null means CollectLODGroupManagers reports the global manager alone.
LODGroupManagerCollector s_Collector = nullptr;

double HighResolutionSeconds()
{
    // The monotonic clock does not jump when the wall clock is set, so the age of cached camera
    // data stays meaningful.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Now()
{
    return s_Clock != nullptr ? s_Clock() : HighResolutionSeconds();
}

// Copies the bits, since reading a uint32_t through a float pointer would be undefined behaviour.
// A fade parameter holds either a float width or an integer tag in the same 32 bits.
float AsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t AsBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool IsAnimatedTag(uint32_t parameter)
{
    return parameter == kLODFadeAnimated || parameter == kLODFadeAnimatedBothWays;
}

// Fading between the target level `b` and a neighbour over time.
bool StepAnimatedFade(uint32_t tag, uint32_t b, float step, uint8_t& mask, float& fade)
{
    // Without elapsed time no fade advances; false makes the caller snap to the target level.
    if (step <= 0.0f)
        return false;
    // This tag bit allows a fade from the finer level b >> 1. The group fade is the finer level's
    // share, so it runs from 1 to 0: with step 0.25 the calls give 1, 0.75, 0.5, 0.25, then mask b
    // with fade 0.
    if ((tag & 2u) != 0)
    {
        if (mask == (b >> 1))
        {
            mask = uint8_t(b | (b >> 1));
            fade = 1.0f;
            return true;
        }
        if (mask == (b | (b >> 1)))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = uint8_t(b);
                fade = 0.0f;
            }
            return true;
        }
    }
    // Coming back from the coarser level, the target is the finer of the two, so the fade rises
    // from 0 to 1 instead.
    if (mask == (b << 1))
    {
        mask = uint8_t(b | (b << 1));
        fade = 0.0f;
        return true;
    }
    if (mask == (b | (b << 1)))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = uint8_t(b);
            fade = 0.0f;
        }
        return true;
    }
    // The mask is already b, or is no neighbour of it. The caller then sets b with fade 0, so a
    // jump over several levels is not animated.
    return false;
}

// Fading out of the last level towards the culled bit `b` (bit lodCount).
bool StepAnimatedCullFade(uint32_t b, float step, uint8_t& mask, float& fade)
{
    if (step <= 0.0f)
        return false;
    if (mask == (b >> 1))
    {
        mask = uint8_t(b | (b >> 1));
        fade = 1.0f;
        return true;
    }
    if (mask == (b | (b >> 1)))
    {
        fade -= step;
        if (fade <= 0.0f)
        {
            // The mask ends on a bit no level owns rather than on 0. Nothing is drawn, yet
            // StepAnimatedFade can recognise it as b << 1 of the last level and fade that level
            // back in.
            mask = uint8_t(b);
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

void CreateGlobalManagerEntry(void*)
{
    CreateGlobalLODGroupManager();
}

void DestroyGlobalManagerEntry(void*)
{
    DestroyGlobalLODGroupManager();
}

// Hooks creation and destruction of the global manager into the start-up table.
const StaticRegistration s_GlobalManagerEntry("LODGroupManager", CreateGlobalManagerEntry, DestroyGlobalManagerEntry);
} // namespace

LODGroupManager::LODGroupManager(MemoryLabel label) : m_Label(label), m_Groups(label), m_Cameras(label)
{
    if (s_Slots.GetWordCount() == 0)
        s_Slots.Init(kMemRenderer);
    m_Slot = int32_t(s_Slots.AllocateIndex()) - 1;
    ++s_LiveManagers;
    // Occupies index 0, so the first real group gets index 1.
    m_Groups.push_back(LODGroupRecord());
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_Cameras)
        ORVEX_DELETE(data, m_Label);
    m_Cameras.clear();
    // The handle table counts from 1 while m_Slot counts from 0, hence the + 1 that undoes the
    // constructor's - 1.
    s_Slots.FreeIndex(uint32_t(m_Slot + 1));
    if (--s_LiveManagers == 0)
        s_Slots.Destroy();
}

uint32_t LODGroupManager::AddLODGroup(LODGroup* owner, const Vector3f& worldReferencePoint, float worldSize)
{
    const uint32_t index = uint32_t(m_Groups.size());
    m_Groups.push_back(LODGroupRecord());
    // Must follow the push_back: the update ignores an index outside the array.
    UpdateLODGroupParameters(index, owner, worldReferencePoint, worldSize);
    for (CameraLODData* data : m_Cameras)
    {
        data->lodMasks.push_back(0);
        data->fades.push_back(0.0f);
    }
    m_Groups[index].forcedMask = 0;
    return index;
}

// Fills the gap with the last record, so removal is constant time but changes the index of the
// group that was last.
void LODGroupManager::RemoveLODGroup(uint32_t index)
{
    if (index == 0 || index >= m_Groups.size())
        return;
    const uint32_t last = uint32_t(m_Groups.size()) - 1;
    // Told before the records move, so that the owner can rewrite the index it has handed to its
    // renderers.
    if (m_Groups[last].owner != nullptr)
        m_Groups[last].owner->SetLODGroupIndex(int32_t(index));
    m_Groups[index] = m_Groups[last];
    m_Groups.pop_back();
    for (CameraLODData* data : m_Cameras)
    {
        data->lodMasks[index] = data->lodMasks[last];
        data->fades[index] = data->fades[last];
        data->lodMasks.pop_back();
        data->fades.pop_back();
    }
}

// Gathers the owner's settings into a description and passes it on. Only the first lodCount
// entries of the local arrays are filled, and the overload reads no further.
void LODGroupManager::UpdateLODGroupParameters(uint32_t index, LODGroup* owner, const Vector3f& worldReferencePoint,
                                               float worldSize)
{
    float heights[kMaximumLODLevels];
    float widths[kMaximumLODLevels];
    LODGroupDescription description;
    if (owner != nullptr)
    {
        description.fadeMode = owner->GetFadeMode();
        description.animateCrossFading = owner->GetAnimateCrossFading();
        description.lodCount = std::min<uint32_t>(uint32_t(owner->GetLODCount()), kMaximumLODLevels);
        for (uint32_t i = 0; i < description.lodCount; ++i)
        {
            heights[i] = owner->GetLOD(int32_t(i)).screenRelativeHeight;
            widths[i] = owner->GetLOD(int32_t(i)).fadeTransitionWidth;
        }
        description.lastLevelIsSingleBillboard = owner->LastLevelIsSingleBillboard();
    }
    description.screenRelativeHeights = heights;
    description.fadeTransitionWidths = widths;
    UpdateLODGroupParameters(index, owner, description, worldReferencePoint, worldSize);
}

void LODGroupManager::UpdateLODGroupParameters(uint32_t index, LODGroup* owner, const LODGroupDescription& description,
                                               const Vector3f& worldReferencePoint, float worldSize)
{
    if (index == 0 || index >= m_Groups.size())
        return;
    LODGroupRecord& record = m_Groups[index];
    // A group that skipped its consistency check never writes past the record.
    const uint32_t n = std::min(description.lodCount, kMaximumLODLevels);
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.owner = owner;
    record.lodCount = n;
    record.cullDistance = 0.0f;

    // First level that cross-fades; in mode 1 that is level 0. In mode 2 with four levels it is
    // level 2 if the last is a single billboard, otherwise level 3. The max keeps the unsigned
    // subtraction from wrapping below two levels.
    uint32_t firstFading = 0;
    if (description.fadeMode == 2)
    {
        if (description.lastLevelIsSingleBillboard)
            firstFading = std::max<uint32_t>(n, 2) - 2;
        else
            firstFading = n == 0 ? 0 : n - 1;
    }
    bool animate = description.animateCrossFading;
    // Fading to culled needs the bit after the last level, and with the maximum number of levels
    // the 8-bit mask has none left.
    if (animate && n == kMaximumLODLevels)
    {
        ORVEX_REPORT(kLogModeWarning, owner != nullptr ? owner->GetInstanceID() : 0,
                     "Animated Cross-fading is disabled for LODGroups with %d LODs.", int(kMaximumLODLevels));
        animate = false;
    }
    const bool zeroSize = std::fabs(worldSize) <= 1e-6f;
    for (uint32_t i = 0; i < kMaximumLODLevels; ++i)
    {
        record.thresholds[i] = 0.0f;
        record.fadeParameters[i] = 0;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const float height = description.screenRelativeHeights[i];
        const float width = description.fadeTransitionWidths[i];
        // The scaled distance at which the level ends. Size 2 with heights 0.5 and 0.1 gives 4 and
        // 20: distance 3 picks level 0, distance 10 level 1, and 20 or more is culled.
        record.thresholds[i] = float(double(worldSize) / double(height));
        record.cullDistance = std::max(record.cullDistance, record.thresholds[i]);
        // A group without size keeps fade parameters of 0, so its levels switch without a fade.
        if (zeroSize)
            continue;
        if (description.fadeMode != 0 && i >= firstFading)
        {
            if (animate)
                record.fadeParameters[i] = i == firstFading ? kLODFadeAnimated : kLODFadeAnimatedBothWays;
            else if (width > 1e-5f)
            {
                // Length of the fade zone before the threshold. For size 2, height 0.5, previous
                // height 1 and width 0.5, the zone starts at 2 / 0.75 = 2.667 and ends at 4, so
                // 1.333 is stored.
                const float previous = i == 0 ? 1.0f : description.screenRelativeHeights[i - 1];
                record.fadeParameters[i] =
                    AsBits(record.thresholds[i] - worldSize / ((previous - height) * width + height));
            }
        }
        else if (description.fadeMode == 2 && i < firstFading)
            record.fadeParameters[i] = kLODFadeSpeedTree;
    }
}

void LODGroupManager::UpdateLODGroupPosition(uint32_t index, const Vector3f& worldReferencePoint)
{
    if (index != 0 && index < m_Groups.size())
        m_Groups[index].worldReferencePoint = worldReferencePoint;
}

// A mask of 0 ends the forcing, because SelectLOD reads 0 as not forced.
void LODGroupManager::SetForcedMask(uint32_t index, uint32_t mask)
{
    if (index != 0 && index < m_Groups.size())
        m_Groups[index].forcedMask = mask;
}

void LODGroupManager::Reserve(uint32_t count)
{
    m_Groups.reserve(count);
    for (CameraLODData* data : m_Cameras)
    {
        data->lodMasks.reserve(count);
        data->fades.reserve(count);
    }
}

// Drops every group but the placeholder. The owners are not told, so indices they still hold no
// longer name a record.
void LODGroupManager::Clear()
{
    m_Groups.resize_initialized(1);
    for (CameraLODData* data : m_Cameras)
    {
        data->lodMasks.resize_initialized(1);
        data->fades.resize_initialized(1);
    }
}

// Both arrays need one entry per record. They are input as well as output: an animated fade reads
// the previous mask and fade from them.
void LODGroupManager::CalculateLODs(const CullingCameraProperties& params, float deltaTime, uint8_t* masks,
                                    float* fades) const
{
    float view;
    if (params.orthographic)
        view = 2.0f * params.orthographicSize;
    else
    {
        const float halfAngle = (params.fieldOfView / 360.0f * 2.0f * 3.14159265358979323846f) * 0.5f;
        view = 2.0f * std::tan(halfAngle);
    }
    // View is the visible height at distance 1, about 1.155 for a 60 degree field of view. A bias
    // of 2 halves the scaled distance, so each level lasts twice as far.
    const float scale = view / m_LODBias;
    const uint32_t start = uint32_t(m_MaximumLODLevel);
    // A negative level (never after the quality settings' clamp) starts at bit 0.
    const uint32_t startBit = 1u << uint32_t(std::clamp(m_MaximumLODLevel, 0, 7));
    const float step = deltaTime / m_CrossFadeAnimationDuration;
    fades[0] = 0.0f;
    const float scaleSquared = scale * scale;
    const uint32_t count = uint32_t(m_Groups.size());
    for (uint32_t g = 1; g < count; ++g)
    {
        const LODGroupRecord& record = m_Groups[g];
        float d;
        if (params.orthographic)
            d = scale;
        else
        {
            const Vector3f offset = record.worldReferencePoint - params.cameraPosition;
            const float squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
            d = std::sqrt(squared * scaleSquared);
        }
        SelectLOD(record, d, start, startBit, step, masks[g], fades[g]);
    }
}

void LODGroupManager::SelectLOD(const LODGroupRecord& record, float d, uint32_t start, uint32_t bit, float step,
                                uint8_t& mask, float& fade)
{
    // Tested before distance and maximum level, so a forced level is drawn even beyond the cull
    // distance.
    if (record.forcedMask != 0)
    {
        mask = uint8_t(record.forcedMask);
        fade = 0.0f;
        return;
    }
    const uint32_t count = std::min(record.lodCount, kMaximumLODLevels);
    if (d >= record.cullDistance || start >= count)
    {
        if (count > 0 && count < kMaximumLODLevels && IsAnimatedTag(record.fadeParameters[count - 1]))
        {
            if (!StepAnimatedCullFade(1u << count, step, mask, fade))
            {
                mask = uint8_t(1u << count);
                fade = 0.0f;
            }
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    uint32_t i = start;
    // Can run past the last level although the cull test passed, when the largest threshold
    // belongs to a skipped level: with thresholds 20 and 4, start 1 and d 10, the group is culled
    // here.
    while (d >= record.thresholds[i])
    {
        ++i;
        bit <<= 1;
        if (i >= count)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
    }
    const uint32_t parameter = record.fadeParameters[i];
    const float value = AsFloat(parameter);
    // A width is tested for before the tags, so a tag's bits must never read as a positive float.
    if (value > 0.0f)
    {
        const float gap = record.thresholds[i] - d;
        if (value > gap)
        {
            // Inside the fade zone this level and the next are both active. With threshold 4, zone
            // 1.333 and d 3, the gap is 1 and the fade 0.75, reaching 0 at the threshold.
            mask = uint8_t(bit | (bit << 1));
            fade = gap / value;
        }
        else
        {
            mask = uint8_t(bit);
            fade = 0.0f;
        }
    }
    else if (parameter == kLODFadeSpeedTree)
    {
        // The fade runs from 0 to 1 across the level's whole range. Level 0 starts at the world
        // size, the distance for height 1; closer than that the fade is negative, which
        // ComputeLODFade turns into 0.
        const float from = i == 0 ? record.worldSize : record.thresholds[i - 1];
        mask = uint8_t(bit);
        fade = (d - from) / (record.thresholds[i] - from);
    }
    else if (IsAnimatedTag(parameter))
    {
        if (!StepAnimatedFade(parameter, bit, step, mask, fade))
        {
            mask = uint8_t(bit);
            fade = 0.0f;
        }
    }
    else
    {
        mask = uint8_t(bit);
        fade = 0.0f;
    }
}

// The returned pointers lead into the cached arrays, so adding or removing groups, or dropping
// this camera's data, can invalidate them.
LODSelection LODGroupManager::GetCameraLODData(const CullingCameraProperties& params, const Camera* camera,
                                               float deltaTime)
{
    CameraLODData* data = nullptr;
    for (CameraLODData* candidate : m_Cameras)
        if (candidate->camera == camera)
        {
            data = candidate;
            break;
        }
    if (data == nullptr)
    {
        data = ORVEX_NEW(CameraLODData, m_Label, m_Label);
        data->camera = camera;
        // Must match the record count, since CalculateLODs writes by group index.
        data->lodMasks.resize_initialized(m_Groups.size());
        data->fades.resize_initialized(m_Groups.size());
        m_Cameras.push_back(data);
    }
    const double now = Now();
    // Repeated calls for a camera within a millisecond share one result, so its animated fades do
    // not advance twice.
    if (now - data->lastUpdateTime > 0.001)
    {
        data->lastUpdateTime = now;
        CalculateLODs(params, deltaTime, data->lodMasks.data(), data->fades.data());
    }
    LODSelection selection;
    selection.activeMasks = data->lodMasks.data();
    selection.fades = data->fades.data();
    selection.groupCount = int32_t(data->lodMasks.size());
    return selection;
}

LODSelection LODGroupManager::GetCameraLODData(const CullingSceneParams& params, Camera& camera, float deltaTime)
{
    return GetCameraLODData(params.camera, &camera, deltaTime);
}

void LODGroupManager::PurgeStaleCameraData()
{
    const double now = Now();
    for (size_t i = 0; i < m_Cameras.size();)
    {
        if (float(now - m_Cameras[i]->lastUpdateTime) > m_CrossFadeAnimationDuration)
        {
            ORVEX_DELETE(m_Cameras[i], m_Label);
            // The last entry takes the freed place and i stays put, so the moved entry is checked
            // too.
            m_Cameras[i] = m_Cameras.back();
            m_Cameras.pop_back();
        }
        else
            ++i;
    }
}

void LODGroupManager::RemoveCameraData(const Camera* camera)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
        if (m_Cameras[i]->camera == camera)
        {
            ORVEX_DELETE(m_Cameras[i], m_Label);
            m_Cameras[i] = m_Cameras.back();
            m_Cameras.pop_back();
            return;
        }
}

LODGroupManager* GetLODGroupManager()
{
    return s_GlobalManager;
}

void CreateGlobalLODGroupManager()
{
    if (s_GlobalManager == nullptr)
        s_GlobalManager = ORVEX_NEW(LODGroupManager, kMemRenderer, kMemRenderer);
}

void DestroyGlobalLODGroupManager()
{
    if (s_GlobalManager == nullptr)
        return;
    ORVEX_DELETE(s_GlobalManager, kMemRenderer);
    s_GlobalManager = nullptr;
}

void SetLODGroupManagerClock(LODGroupManagerClock clock)
{
    s_Clock = clock;
}

void SetLODGroupManagerCollector(LODGroupManagerCollector collector)
{
    s_Collector = collector;
}

void CollectLODGroupManagers(Camera& camera, dynamic_array<LODGroupManager*>& out, bool builtinOnly)
{
    out.clear();
    // The table may have no words before the first manager exists, but entry 0 is always written.
    out.resize_initialized(std::max<size_t>(s_Slots.GetWordCount(), 1));
    out[0] = s_GlobalManager;
    if (!builtinOnly && s_Collector != nullptr)
        s_Collector(camera, out);
}

// Returns 0 for no fade, a negative value for progress within a single level, and a value between
// 0 and 1 for a cross-fade between two levels.
float ComputeLODFade(uint8_t rendererMask, uint8_t groupMask, float groupFade)
{
    const int bits = __builtin_popcount(groupMask);
    if (bits == 1)
        return groupFade >= 0.0f ? -groupFade : 0.0f;
    if (bits != 2)
        return 0.0f;
    // A renderer listed in both levels stays fully visible instead of fading against itself.
    if ((rendererMask & groupMask) == groupMask)
        return 0.0f;
    const uint8_t lower = uint8_t(groupMask & -groupMask);
    // The lower bit is the finer level and takes the group fade; the other takes the rest. With
    // group mask 6 and fade 0.75, a renderer with mask 2 gets 0.75 and one with mask 4 gets 0.25.
    const float v = (rendererMask & lower) != 0 ? groupFade : 1.0f - groupFade;
    // The clamps keep the result off 0, 0.5 and 1, so a running cross-fade is never mistaken for
    // the 0 that means no fade.
    if (v <= 0.5f)
        return std::clamp(v, 0.0001f, 0.4999f);
    return std::clamp(v, 0.5001f, 0.9999f);
}
