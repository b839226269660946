#pragma once

// Avatar (class 90): the asset that owns an avatar's constant (the skeleton,
// poses, human description and root-motion data of
// Runtime/Animation/Core/AnimationRecords.h) in a blob arena of its own, and
// the table of the names its node path hashes stand for ("m_TOS").
//
// Stored form: "m_AvatarSize" (the blob's size: a reserve hint for the arena,
// capped, never trusted for a copy), "m_Avatar" (the constant), "m_TOS"
// (hash and name pairs). After a read the constant passes
// CheckAvatarConstant; a damaged one logs one error naming the avatar and
// its file, and the avatar is invalid: it holds no constant (no skeleton, no
// human), so a binding over it binds nothing. A never-loaded avatar writes
// size 0, a default constant and an empty table.
//
// Objects that depend on the avatar (animators, later) link to its
// dependency node and hear "OnDidModifyAvatar" when SetAsset replaces the
// constant; either side's destruction unlinks.
//
// Threading: main thread; the constant is then only read (evaluation jobs
// read it through the animators). Ownership: the avatar owns its arena, the
// constant in it and its table; GetAsset's pointer lives until the next
// SetAsset, read or destruction.

#include <cstdint>
#include <utility>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

typedef dynamic_array<std::pair<uint32_t, CoreString>> AvatarNameTable;

class Avatar : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Avatar(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(Avatar, NamedObject)
    // Registers the older field names of the avatar constant.
    static void InitializeClass();

    // The constant, or null for an avatar that holds none (never loaded,
    // or damaged on load).
    const AvatarConstant* GetAsset() const { return m_Avatar; }
    uint32_t GetAssetSize() const { return m_AvatarSize; }
    const AvatarNameTable& GetTOS() const { return m_TOS; }
    // The name of a path hash, "" when the table lacks it.
    const char* FindNameFromHash(uint32_t hash) const;
    bool IsValid() const { return m_Avatar != nullptr; }
    // The last read refused a damaged constant (a never-loaded or cleared
    // avatar holds none either, but was never refused).
    bool IsDamaged() const { return m_Damaged; }
    // A constant with a human whose skeleton has a node.
    bool IsHuman() const;
    // The human's scale (its body height), 1 for an avatar that is not
    // human.
    float GetHumanScale() const;
    bool HasRootMotion() const;
    // The human skeleton node of a bone in the trait's numbering (body bones,
    // then the left and right hands' finger bones), or -1.
    int32_t HumanBoneToSkeletonNode(int32_t bone) const;
    // The axes of a human bone (trait numbering), or null when the bone has
    // no node or its node no axes.
    Axes* GetHumanBoneAxes(int32_t bone);
    // The limits (degrees in, radians stored) of the axis that carries the
    // muscle; nothing for a muscle outside the trait or a bone without axes.
    void SetMuscleMinMax(int32_t muscle, float minimumDegrees, float maximumDegrees);
    // The human's tuning value of the id: 0 arm twist, 1 forearm twist, 2
    // upper leg twist, 3 leg twist, 4 arm stretch, 5 leg stretch, 6 feet
    // spacing; other ids, or an avatar without a human, change nothing.
    void SetParameter(int32_t parameter, float value);
    // Changes with every replacement of the constant (SetAsset, a read), so
    // that a holder of GetAsset's pointer can tell it is stale.
    uint32_t GetAssetVersion() const { return m_AssetVersion; }

    // A copy of `avatar` into this avatar's arena (null clears it) with the
    // name table; tells the dependents "OnDidModifyAvatar".
    void SetAsset(const AvatarConstant* avatar, const AvatarNameTable& tos);

    void AddDependent(MotionDependencyNode& dependent) { m_Dependents.AddLink(dependent); }
    MotionDependencyNode& GetDependencyNode() { return m_Dependents; }
    void CleanupBeforeDestroy() override;

    // The reserve hint's cap: the arena grows past it as the blob needs.
    static constexpr uint32_t kMaxReserve = 16u * 1024u * 1024u;
    // The arena reserved before a stored constant is read: its stored size,
    // but no more than the `bytesLeft` of the stream can become in memory
    // (each stored byte at most four) nor kMaxReserve, so a damaged size
    // reserves nothing the data could not fill.
    static size_t ReserveForRead(uint32_t storedSize, uint64_t bytesLeft);

private:
    void Clear();
    void CheckConsistency(const char* path);

    ChainedBlobAllocator m_Arena{kMemAnimation};
    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;
    uint32_t m_AssetVersion = 0;
    bool m_Damaged = false;
    AvatarNameTable m_TOS{kMemAnimation};
    MotionDependencyNode m_Dependents;
};
