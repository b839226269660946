#include "Runtime/Animation/Core/ClipSetBindings.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "Runtime/Animation/Core/HumanCurveNames.h"

namespace
{
constexpr int32_t kTransformTypeID = 4;
constexpr int32_t kAnimatorTypeID = 95;
constexpr uint32_t kPositionAttribute = 1, kRotationAttribute = 2, kScaleAttribute = 3, kEulerAttribute = 4;
constexpr uint8_t kEulerOrderBase = 10;

typedef std::tuple<uint32_t, uint32_t, int32_t, int32_t, uint8_t, uint8_t> BindingKey;

bool IsTransform(const GenericBinding& b)
{
    return b.typeID == kTransformTypeID;
}

bool IsRotation(const GenericBinding& b)
{
    return IsTransform(b) && (b.attribute == kRotationAttribute || b.attribute == kEulerAttribute);
}

// A path's quaternion and Euler curves are one binding: both fill its
// rotation value, whatever rotation order the Euler curve has.
BindingKey KeyOf(const GenericBinding& b)
{
    if (IsRotation(b))
        return BindingKey(b.path, kRotationAttribute, b.script.GetInstanceID(), b.typeID, 0, b.isPPtrCurve);
    return BindingKey(b.path, b.attribute, b.script.GetInstanceID(), b.typeID, b.customType, b.isPPtrCurve);
}

// Position 1, rotation 2 and Euler 4 together, then scale 3.
int AttributeGroup(uint32_t attribute)
{
    switch (attribute)
    {
    case kPositionAttribute:
        return 0;
    case kRotationAttribute:
    case kEulerAttribute:
        return 1;
    case kScaleAttribute:
        return 2;
    default:
        return 3;
    }
}

bool SortsBefore(const DistinctClipBinding& x, const DistinctClipBinding& y)
{
    if (x.constancy != y.constancy)
        return x.constancy == kBindingVarying;
    const GenericBinding& a = x.binding;
    const GenericBinding& b = y.binding;
    if (IsTransform(a) != IsTransform(b))
        return IsTransform(a);
    if (IsTransform(a))
        return std::make_tuple(AttributeGroup(a.attribute), a.path) <
               std::make_tuple(AttributeGroup(b.attribute), b.path);
    return std::make_tuple(a.typeID, a.isPPtrCurve, a.customType, a.path, a.script.GetInstanceID(), a.attribute) <
           std::make_tuple(b.typeID, b.isPPtrCurve, b.customType, b.path, b.script.GetInstanceID(), b.attribute);
}

ClipBindingKind KindOf(const GenericBinding& b)
{
    if (IsTransform(b))
    {
        switch (b.attribute)
        {
        case kPositionAttribute:
            return kBindingPosition;
        case kRotationAttribute:
        case kEulerAttribute:
            return kBindingRotation;
        case kScaleAttribute:
            return kBindingScale;
        default:
            return kBindingUnusable;
        }
    }
    if (b.isPPtrCurve != 0)
        return kBindingObjectReference;
    // The animator's human curves are read through the clip's index table.
    if (b.typeID == kAnimatorTypeID && b.attribute < uint32_t(kHumanCurveCount))
        return kBindingUnusable;
    return kBindingGenericFloat;
}

// The constant values of a binding at curve k of a clip, when k lies in the
// clip's constant part.
bool ConstantValues(const ClipMuscleConstant& muscle, uint32_t k, uint32_t n, float* values)
{
    const Clip& clip = *muscle.m_Clip;
    const uint64_t first = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    if (k < first || uint64_t(k) - first + n > clip.m_ConstantClip.m_DataCount)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        values[i] = clip.m_ConstantClip.data[uint32_t(k - first) + i];
    return true;
}

bool AllocateTable(BlobAllocator& allocator, OffsetPtr<int16_t>& table, uint32_t count)
{
    table.Set(nullptr);
    if (count == 0)
        return true;
    int16_t* entries = allocator.Construct<int16_t>(count);
    if (entries == nullptr)
        return false;
    std::fill(entries, entries + count, int16_t(-1));
    table.Set(entries);
    return true;
}

int16_t CurveNumber(uint32_t k)
{
    return k <= uint32_t(kMaxClipCurveCount) ? int16_t(k) : int16_t(-1);
}
} // namespace

uint32_t GetBindingComponentCount(const GenericBinding& binding)
{
    if (!IsTransform(binding))
        return 1;
    if (binding.attribute == kRotationAttribute)
        return 4;
    return binding.attribute == kPositionAttribute || binding.attribute == kScaleAttribute ||
                   binding.attribute == kEulerAttribute
               ? 3
               : 1;
}

dynamic_array<DistinctClipBinding> ClassifyConstantCurves(const ClipSetInput* clips, uint32_t clipCount)
{
    std::map<BindingKey, DistinctClipBinding> distinct;
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        const ClipMuscleConstant* muscle = clips[c].muscleClip;
        if (muscle == nullptr || muscle->m_Clip.IsNull())
            continue;
        uint32_t k = 0;
        for (uint32_t i = 0; i < clips[c].bindingCount; ++i)
        {
            const GenericBinding& binding = clips[c].bindings[i];
            const uint32_t n = GetBindingComponentCount(binding);
            DistinctClipBinding& entry = distinct[KeyOf(binding)];
            const bool fresh = entry.constancy == kBindingNotSeen;
            // A quaternion constant and an Euler one never count as equal.
            const bool sameForm = fresh || entry.binding.attribute == binding.attribute;
            entry.binding = binding;
            float values[4] = {};
            if (!IsTransform(binding) || !ConstantValues(*muscle, k, n, values))
                entry.constancy = kBindingVarying;
            else if (fresh)
            {
                std::copy(values, values + n, entry.values);
                entry.constancy = kBindingConstant;
            }
            else if (entry.constancy == kBindingConstant &&
                     (!sameForm || !std::equal(values, values + n, entry.values)))
                entry.constancy = kBindingVarying;
            k += n;
        }
    }
    dynamic_array<DistinctClipBinding> sorted(kMemTempAlloc);
    for (const auto& pair : distinct)
        sorted.push_back(pair.second);
    std::stable_sort(sorted.begin(), sorted.end(), SortsBefore);
    return sorted;
}

bool CollectBindings(const ClipSetInput* clips, uint32_t clipCount, ClipSetEntry* entries, ClipSetBindingLists& lists,
                     BlobAllocator& allocator)
{
    dynamic_array<DistinctClipBinding> sorted = ClassifyConstantCurves(clips, clipCount);
    int32_t counters[kBindingUnusable + 1] = {};
    std::map<BindingKey, const DistinctClipBinding*> byKey;
    for (DistinctClipBinding& entry : sorted)
    {
        entry.kind = KindOf(entry.binding);
        entry.slot = entry.kind == kBindingUnusable ? -1 : counters[entry.kind]++;
        byKey[KeyOf(entry.binding)] = &entry;
        if (IsTransform(entry.binding))
        {
            lists.transformBindings.push_back(entry.binding);
            if (entry.constancy == kBindingVarying)
                ++lists.varyingTransformCount;
            else
                for (uint32_t i = 0; i < GetBindingComponentCount(entry.binding); ++i)
                    lists.constantTransformValues.push_back(entry.values[i]);
        }
        else if (entry.kind == kBindingGenericFloat)
            lists.genericBindings.push_back(entry.binding);
        else if (entry.kind == kBindingObjectReference)
            lists.pptrBindings.push_back(entry.binding);
    }
    lists.positionCount = uint32_t(counters[kBindingPosition]);
    lists.rotationCount = uint32_t(counters[kBindingRotation]);
    lists.scaleCount = uint32_t(counters[kBindingScale]);

    for (uint32_t c = 0; c < clipCount; ++c)
    {
        entries[c] = ClipSetEntry();
        const ClipMuscleConstant* muscle = clips[c].muscleClip;
        if (muscle == nullptr || muscle->m_Clip.IsNull())
            continue;
        ClipBindings* tables = allocator.Construct<ClipBindings>();
        if (tables == nullptr || !AllocateTable(allocator, tables->m_PositionIndex, lists.positionCount) ||
            !AllocateTable(allocator, tables->m_QuaternionIndex, lists.rotationCount) ||
            !AllocateTable(allocator, tables->m_EulerIndex, lists.rotationCount) ||
            !AllocateTable(allocator, tables->m_EulerOrder, lists.rotationCount) ||
            !AllocateTable(allocator, tables->m_ScaleIndex, lists.scaleCount) ||
            !AllocateTable(allocator, tables->m_FloatIndex, uint32_t(counters[kBindingGenericFloat])) ||
            !AllocateTable(allocator, tables->m_IntIndex, uint32_t(counters[kBindingObjectReference])))
            return false;
        uint32_t k = 0, curveCount = 0;
        for (uint32_t i = 0; i < clips[c].bindingCount; ++i)
        {
            const GenericBinding& binding = clips[c].bindings[i];
            const uint32_t n = GetBindingComponentCount(binding);
            const DistinctClipBinding& entry = *byKey[KeyOf(binding)];
            const int32_t s = entry.slot;
            switch (entry.kind)
            {
            case kBindingPosition:
                tables->m_PositionIndex[s] = CurveNumber(k);
                break;
            case kBindingRotation:
                if (binding.attribute == kEulerAttribute)
                {
                    tables->m_EulerIndex[s] = CurveNumber(k);
                    tables->m_EulerOrder[s] = int16_t(binding.customType - kEulerOrderBase);
                }
                else
                    tables->m_QuaternionIndex[s] = CurveNumber(k);
                break;
            case kBindingScale:
                tables->m_ScaleIndex[s] = CurveNumber(k);
                break;
            case kBindingGenericFloat:
                tables->m_FloatIndex[s] = CurveNumber(k);
                break;
            case kBindingObjectReference:
                tables->m_IntIndex[s] = CurveNumber(k);
                break;
            default:
                break;
            }
            if (entry.constancy == kBindingVarying)
                curveCount = std::max(curveCount, k + n);
            k += n;
        }
        for (uint32_t j = 0; j < ClipMuscleConstant::kIndexCount; ++j)
            if (muscle->m_IndexArray[j] >= 0)
                curveCount = std::max(curveCount, uint32_t(muscle->m_IndexArray[j]) + 1);
        entries[c].bindings = tables;
        entries[c].curveCount = curveCount;
    }
    return true;
}
