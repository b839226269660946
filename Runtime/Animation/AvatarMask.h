#pragma once

// AvatarMask (class 319): which parts of a character an animation layer may
// drive: 13 humanoid body-part switches (9 and 10 are the feet's inverse
// kinematics) and a list of transform paths below the avatar's root with
// their weights. Every change is told to the mask's users with
// "OnDidModifyMotion", as clips tell theirs.
//
// Stored form: "m_Name", "m_Mask" (the switches), "m_Elements" (each
// "m_Path", "m_Weight"); older files named them "elements", "path" and
// "weight". Bad indices from scripts log "Invalid BodyPart Index" or
// "Invalid Transform Index" and change nothing.
//
// Threading: main thread. Ownership: the mask owns its elements; users link
// to its dependency node and either side's destruction unlinks.

#include <cstdint>

#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Transform;

struct TransformMaskElement
{
    CoreString m_Path;
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "TransformMaskElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class AvatarMask : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()
    AvatarMask(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AvatarMask, NamedObject)
    // The older field names.
    static void InitializeClass();

    static constexpr int32_t kBodyPartCount = 13;
    static constexpr int32_t kLeftFootIK = 9;
    static constexpr int32_t kRightFootIK = 10;

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    bool GetHumanoidBodyPartActive(int32_t index) const;
    void SetHumanoidBodyPartActive(int32_t index, bool active);
    bool GetHasFeetIK() const;

    int32_t GetTransformCount() const { return int32_t(m_Elements.size()); }
    // Below 0 counts as 0; new elements have an empty path and weight 0.
    void SetTransformCount(int32_t count);
    CoreString GetTransformPath(int32_t index) const;
    void SetTransformPath(int32_t index, const CoreString& path);
    // The element's weight (0 out of range).
    float GetTransformActive(int32_t index) const;
    void SetTransformActive(int32_t index, float weight);
    // The transform's path from its root (and, when recursive, its whole
    // subtree depth first) appended with weight 1; the same path twice gives
    // two elements.
    void AddTransformPath(Transform& transform, bool recursive);
    // Elements of the transform's path (recursive: every path that begins
    // with its text) removed, the others kept in order.
    void RemoveTransformPath(Transform& transform, bool recursive);

    const dynamic_array<TransformMaskElement>& GetElements() const { return m_Elements; }
    const dynamic_array<uint32_t>& GetBodyParts() const { return m_Mask; }
    void AddUser(MotionDependencyNode& user) { m_Users.AddLink(user); }
    MotionDependencyNode& GetUsers() { return m_Users; }

private:
    void Changed() const;
    void AddTransformPathBelow(Transform& transform, bool recursive, const CoreString& parentPath);
    bool ValidTransformIndex(int32_t index) const;

    dynamic_array<TransformMaskElement> m_Elements;
    dynamic_array<uint32_t> m_Mask;
    MotionDependencyNode m_Users;
};
