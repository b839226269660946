/*
 * Holds an avatar's constant as one blob in an arena of its own and replaces it as a whole, either
 * from a stream or from a copy given to SetAsset. Both ways go through Clear, which drops the
 * pointer, releases the arena and raises the version that tells holders of the old pointer it is
 * stale. A read ends with a consistency check that empties a damaged avatar, so the accessors only
 * have to test for a null constant. The human accessors build on each other, from muscle to bone,
 * to skeleton node, to axes, and edit the constant in place.
 */
#include "Runtime/Animation/Avatar.h"

#include <cstring>

#include "Runtime/Animation/Core/AvatarConstantCheck.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(Avatar, 90, .initCallback = Avatar::InitializeClass)

void Avatar::InitializeClass()
{
    // Older avatar constants named the avatar skeleton and its pose without
    // the prefix.
    RegisterSerializedFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterSerializedFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

Avatar::Avatar(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Dependents(this) {}

void Avatar::CleanupBeforeDestroy()
{
    m_Dependents.RemoveAllLinks();
    Super::CleanupBeforeDestroy();
}

// Leaves the name table alone; the callers replace it themselves. The version rises even when
// there was no constant to drop.
void Avatar::Clear()
{
    ++m_AssetVersion;
    m_Damaged = false;
    m_Avatar = nullptr;
    m_AvatarSize = 0;
    m_Arena.Release();
}

bool Avatar::IsHuman() const
{
    const Human* human = m_Avatar != nullptr ? m_Avatar->m_Human.Get() : nullptr;
    return human != nullptr && human->m_Skeleton.Get() != nullptr && human->m_Skeleton->m_NodeCount >= 1;
}

float Avatar::GetHumanScale() const
{
    return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f;
}

bool Avatar::HasRootMotion() const
{
    return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1;
}

int32_t Avatar::HumanBoneToSkeletonNode(int32_t bone) const
{
    const Human* human = m_Avatar != nullptr ? m_Avatar->m_Human.Get() : nullptr;
    if (bone < 0 || human == nullptr || bone >= HumanTrait::kBoneCount)
        return -1;
    if (bone < HumanTrait::kBodyBoneCount)
        return human->m_HumanBoneIndex[bone];
    // Hand bones are numbered after the body, left hand first, and each hand's table starts at 0.
    // The bone number is therefore rebased by the first bone of its hand, so kRightHandFirstBone
    // reads entry 0 of the right hand.
    const bool left = bone < HumanTrait::kRightHandFirstBone;
    const Hand* hand = left ? human->m_LeftHand.Get() : human->m_RightHand.Get();
    if (hand == nullptr)
        return -1;
    return hand->m_HandBoneIndex[bone - (left ? HumanTrait::kLeftHandFirstBone : HumanTrait::kRightHandFirstBone)];
}

Axes* Avatar::GetHumanBoneAxes(int32_t bone)
{
    const int32_t node = HumanBoneToSkeletonNode(bone);
    // A node of 0 or more is only returned when both the constant and its human exist, so neither
    // pointer is tested again here.
    Skeleton* skeleton = node >= 0 ? m_Avatar->m_Human->m_Skeleton.Get() : nullptr;
    // The bone tables hold plain indices, so the node is checked against the skeleton's count
    // before use, and the axes index likewise below.
    if (skeleton == nullptr || uint32_t(node) >= skeleton->m_NodeCount)
        return nullptr;
    const int32_t axesId = skeleton->m_Node[node].m_AxesId;
    if (axesId < 0 || uint32_t(axesId) >= skeleton->m_AxesCount)
        return nullptr;
    // Points into the arena, so it goes stale with the next SetAsset or read, just as the constant
    // does.
    return &skeleton->m_AxesArray[axesId];
}

// Edits the constant in place: the asset version stays the same and no message goes to the
// dependents.
void Avatar::SetMuscleMinMax(int32_t muscle, float minimumDegrees, float maximumDegrees)
{
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    Axes* axes = GetHumanBoneAxes(bone);
    if (axes == nullptr)
        return;
    // Degrees to radians: a limit of 90 is stored as about 1.5708.
    const float kDegrees = 0.0174532924f;
    float* minimum[3] = {&axes->m_Limit.m_Min.x, &axes->m_Limit.m_Min.y, &axes->m_Limit.m_Min.z};
    float* maximum[3] = {&axes->m_Limit.m_Max.x, &axes->m_Limit.m_Max.y, &axes->m_Limit.m_Max.z};
    // A bone has up to three muscles, one per axis; only the axis that maps back to this muscle is
    // changed, and the other limits stay.
    for (int32_t axis = 0; axis < 3; ++axis)
        if (HumanTrait::MuscleFromBone(bone, axis) == muscle)
        {
            *minimum[axis] = minimumDegrees * kDegrees;
            *maximum[axis] = maximumDegrees * kDegrees;
            return;
        }
}

void Avatar::SetParameter(int32_t parameter, float value)
{
    Human* human = m_Avatar != nullptr ? m_Avatar->m_Human.Get() : nullptr;
    if (human == nullptr)
        return;
    // The position in this array is the parameter id, so the order must stay: id 4 writes
    // m_ArmStretch. Values are stored without clamping.
    float* fields[] = {&human->m_ArmTwist,   &human->m_ForeArmTwist, &human->m_UpperLegTwist, &human->m_LegTwist,
                       &human->m_ArmStretch, &human->m_LegStretch,   &human->m_FeetSpacing};
    if (parameter >= 0 && parameter < int32_t(sizeof(fields) / sizeof(fields[0])))
        *fields[parameter] = value;
}

// Scans the table from the front, so the first of several equal hashes wins. The text belongs to
// the table and is valid until the table changes.
const char* Avatar::FindNameFromHash(uint32_t hash) const
{
    for (const auto& entry : m_TOS)
        if (entry.first == hash)
            return entry.second.c_str();
    return "";
}

void Avatar::SetAsset(const AvatarConstant* avatar, const AvatarNameTable& tos)
{
    // A relocatable copy first: the source may live in this avatar's arena.
    ChainedBlobAllocator staging(kMemTempAlloc);
    size_t size = 0;
    const AvatarConstant* copy = avatar != nullptr ? CopyBlob(*avatar, staging, size) : nullptr;
    // Skipped when the caller passes this avatar's own table, which is then already in place.
    if (&tos != &m_TOS)
        m_TOS = tos;
    Clear();
    if (copy != nullptr)
    {
        m_Arena.Reserve(size);
        void* region = m_Arena.Allocate(size, 16);
        // If the arena yields no memory the avatar ends up without a constant, but with the new
        // name table.
        if (region != nullptr)
        {
            std::memcpy(region, copy, size);
            m_Avatar = static_cast<AvatarConstant*>(region);
            m_AvatarSize = uint32_t(size);
        }
    }
    // Sent last, so that listeners see the new state, and sent in every case, also when the
    // constant was cleared or could not be allocated.
    m_Dependents.SendToDependents(kOnDidModifyAvatar);
}

void Avatar::CheckConsistency(const char* path)
{
    if (m_Avatar == nullptr)
        return;
    const char* problem = CheckAvatarConstant(*m_Avatar);
    if (problem == nullptr)
        return;
    ORVEX_ERROR("The avatar '%s' in '%s' is damaged: the avatar constant %s; it holds no skeleton", GetName(),
                path != nullptr ? path : "", problem);
    Clear();
    // Set after Clear, which resets the flag.
    m_Damaged = true;
}

size_t Avatar::ReserveForRead(uint32_t storedSize, uint64_t bytesLeft)
{
    // The 64 leaves a little room even when no bytes are left. A stored size of 1000000 with 100
    // bytes left reserves 100 * 4 + 64 = 464, while a stored size of 5000 with 10000 bytes left
    // reserves the full 5000. The sum is made in 64 bits.
    const uint64_t fillable = bytesLeft * 4 + 64;
    uint64_t reserve = storedSize < kMaxReserve ? storedSize : kMaxReserve;
    return size_t(reserve < fillable ? reserve : fillable);
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        // Comes before the size is read, since it sets m_AvatarSize to 0.
        Clear();
        transfer.Transfer(m_AvatarSize, "m_AvatarSize");
        // The stored size is a hint: one block of it, within reason.
        m_Arena.Reserve(ReserveForRead(m_AvatarSize, transfer.GetCachedReader().GetBytesLeftInRange()));
        m_Avatar = AllocateAvatarConstant(m_Arena);
        AvatarConstant scratch;
        // Without memory for the constant, the stored one is still read, into a throwaway, so that
        // the stream stands at the name table afterwards.
        AvatarConstant& target = m_Avatar != nullptr ? *m_Avatar : scratch;
        {
            // The scope covers the constant alone and closes before the name table, which keeps
            // its entries in its own container and not in the arena.
            BlobTransferScope<TransferFunction> scope(transfer, m_Arena);
            transfer.Transfer(target, "m_Avatar");
        }
        transfer.TransferWithTypeString(m_TOS, "m_TOS", "map", kNoTransferFlags);
        if (m_Avatar == nullptr)
            ORVEX_ERROR("The avatar '%s' has no memory for its constant", GetName());
        // Last, once the constant is completely read. It does nothing without a constant, so
        // running out of memory does not mark the avatar as damaged.
        CheckConsistency(transfer.GetCachedReader().GetPathName());
    }
    else
    {
        // A never-loaded avatar is written with a default constant.
        ChainedBlobAllocator scratchArena(kMemTempAlloc);
        AvatarConstant defaults;
        AvatarConstant& source = m_Avatar != nullptr ? *m_Avatar : defaults;
        BlobAllocator& arena = m_Avatar != nullptr ? m_Arena : scratchArena;
        // An avatar emptied as damaged is written this way too, with size 0 and a default
        // constant, but with the name table it read.
        uint32_t size = m_Avatar != nullptr ? m_AvatarSize : 0;
        transfer.Transfer(size, "m_AvatarSize");
        {
            BlobTransferScope<TransferFunction> scope(transfer, arena);
            transfer.Transfer(source, "m_Avatar");
        }
        transfer.TransferWithTypeString(m_TOS, "m_TOS", "map", kNoTransferFlags);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar)
