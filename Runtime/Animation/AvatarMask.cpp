/*
 * Stores the body-part switches and weighted transform paths of a mask, and tells dependents when
 * they are edited or loaded. The setters check the index, return early when the value is
 * unchanged, and otherwise store it and call Changed. Adding and removing paths works on whole
 * subtrees and sends one message at the end. Serialized data fills the same two arrays, so the
 * accessors test against their actual sizes.
 */
#include "Runtime/Animation/AvatarMask.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(AvatarMask, 319, .initCallback = AvatarMask::InitializeClass)

namespace
{
// The weight's node carries the tools' slider flag.
constexpr TransferMetaFlags kWeightMeta = TransferMetaFlags(0x4);
} // namespace

template<class TransferFunction>
void TransformMaskElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Weight, "m_Weight", kWeightMeta);
}

void AvatarMask::InitializeClass()
{
    // The element's renames are registered under the type name that its GetTypeString returns; the
    // two strings have to stay equal.
    RegisterSerializedFieldRename("AvatarMask", "elements", "m_Elements");
    RegisterSerializedFieldRename("TransformMaskElement", "path", "m_Path");
    RegisterSerializedFieldRename("TransformMaskElement", "weight", "m_Weight");
}

AvatarMask::AvatarMask(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Elements(label), m_Mask(label), m_Users(this)
{
    m_Mask.resize_with_value(kBodyPartCount, 1u);
}

void AvatarMask::Reset()
{
    Super::Reset();
    // Emptying the array first makes the fill set all 13 switches to on, including those that had
    // been turned off.
    m_Mask.clear();
    m_Mask.resize_with_value(kBodyPartCount, 1u);
    m_Elements.clear_dealloc();
}

void AvatarMask::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    Changed();
}

void AvatarMask::CleanupBeforeDestroy()
{
    // Dependents are unlinked before the base class cleans up, while the mask is still intact.
    m_Users.RemoveAllLinks();
    Super::CleanupBeforeDestroy();
}

void AvatarMask::Changed() const
{
    m_Users.SendToDependents(kOnDidModifyMotion);
}

bool AvatarMask::GetHumanoidBodyPartActive(int32_t index) const
{
    // The array is also tested because it is serialized and may be loaded with fewer than 13
    // entries. With 9 stored, index 9 is a valid body part but still takes the error path.
    if (index < 0 || index >= kBodyPartCount || uint32_t(index) >= m_Mask.size())
    {
        ORVEX_REPORT(kLogModeError, 0, "Invalid BodyPart Index");
        return false;
    }
    return m_Mask[uint32_t(index)] != 0;
}

void AvatarMask::SetHumanoidBodyPartActive(int32_t index, bool active)
{
    if (index < 0 || index >= kBodyPartCount || uint32_t(index) >= m_Mask.size())
    {
        ORVEX_REPORT(kLogModeError, 0, "Invalid BodyPart Index");
        return;
    }
    const uint32_t value = active ? 1u : 0u;
    if (m_Mask[uint32_t(index)] == value)
        return;
    m_Mask[uint32_t(index)] = value;
    Changed();
}

bool AvatarMask::GetHasFeetIK() const
{
    // Testing the size against the higher index, 10, covers index 9 as well. A shorter array gives
    // false without logging an error.
    return m_Mask.size() > uint32_t(kRightFootIK) && m_Mask[kLeftFootIK] != 0 && m_Mask[kRightFootIK] != 0;
}

void AvatarMask::SetTransformCount(int32_t count)
{
    const uint32_t wanted = count < 0 ? 0u : uint32_t(count);
    if (wanted == m_Elements.size())
        return;
    // Dropped elements are destroyed; new ones have an empty path.
    if (wanted < m_Elements.size())
        m_Elements.erase(m_Elements.begin() + wanted, m_Elements.end());
    else
        m_Elements.resize_initialized(wanted);
    Changed();
}

bool AvatarMask::ValidTransformIndex(int32_t index) const
{
    if (index >= 0 && uint32_t(index) < m_Elements.size())
        return true;
    ORVEX_REPORT(kLogModeError, 0, "Invalid Transform Index");
    return false;
}

CoreString AvatarMask::GetTransformPath(int32_t index) const
{
    return ValidTransformIndex(index) ? m_Elements[uint32_t(index)].m_Path : CoreString();
}

void AvatarMask::SetTransformPath(int32_t index, const CoreString& path)
{
    // The index test must come first: it logs the error and keeps the comparison from reading past
    // the array.
    if (!ValidTransformIndex(index) || m_Elements[uint32_t(index)].m_Path == path)
        return;
    m_Elements[uint32_t(index)].m_Path = path;
    Changed();
}

float AvatarMask::GetTransformActive(int32_t index) const
{
    return ValidTransformIndex(index) ? m_Elements[uint32_t(index)].m_Weight : 0.0f;
}

void AvatarMask::SetTransformActive(int32_t index, float weight)
{
    if (!ValidTransformIndex(index) || m_Elements[uint32_t(index)].m_Weight == weight)
        return;
    m_Elements[uint32_t(index)].m_Weight = weight;
    Changed();
}

void AvatarMask::AddTransformPathBelow(Transform& transform, bool recursive, const CoreString& parentPath)
{
    CoreString path;
    // An empty parent path means either the first call or a parent that is the root itself.
    // Computing the path afresh then gives Hips for a child of the root, where joining would give
    // /Hips.
    if (parentPath.empty())
        path = CalculateTransformPath(transform, &transform.GetRoot());
    else
    {
        path = parentPath;
        path += "/";
        path += transform.GetName();
    }
    // The recursion below appends to the same array and may move its storage, so this reference is
    // not used after the weight is set; the children receive the local path instead.
    TransformMaskElement& element = m_Elements.emplace_back();
    element.m_Path = path;
    element.m_Weight = 1.0f;
    if (recursive)
        for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
            AddTransformPathBelow(*transform.GetChild(i), true, path);
}

void AvatarMask::AddTransformPath(Transform& transform, bool recursive)
{
    AddTransformPathBelow(transform, recursive, CoreString());
    Changed();
}

void AvatarMask::RemoveTransformPath(Transform& transform, bool recursive)
{
    const CoreString path = CalculateTransformPath(transform, &transform.GetRoot());
    // A recursive removal takes every path that begins with the text (for a
    // root, whose path is empty, every path).
    size_t kept = 0;
    // Compacts in place: kept counts the survivors and is where the next one goes. If only element
    // 1 of 4 matches, elements 2 and 3 move to 1 and 2, and the erase drops the last slot.
    for (size_t i = 0; i < m_Elements.size(); ++i)
    {
        const CoreString& candidate = m_Elements[i].m_Path;
        const bool matches = recursive ? std::strncmp(candidate.c_str(), path.c_str(), path.size()) == 0
                                       : candidate == path;
        if (!matches)
        {
            if (kept != i)
                m_Elements[kept] = m_Elements[i];
            ++kept;
        }
    }
    m_Elements.erase(m_Elements.begin() + kept, m_Elements.end());
    // Sent even when no element matched, unlike in the setters.
    Changed();
}

template<class TransferFunction>
void AvatarMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mask, "m_Mask");
    transfer.Transfer(m_Elements, "m_Elements");
}

IMPLEMENT_OBJECT_SERIALIZE(AvatarMask)
INSTANTIATE_TEMPLATE_TRANSFER(TransformMaskElement)
