#pragma once

// How the hierarchy code reaches the Transform components whose nodes it
// stores: the father and the ordered children list, the (hierarchy, node) pair
// kept in each component, the serialized local pose, whether the component's
// game object handles "OnTransformChanged", and message delivery. The
// Transform class installs its table at class initialisation; every hook must
// be set. Main thread only.

#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

struct TransformNodeHooks
{
    Transform* (*getFather)(Transform* transform);
    int (*getChildCount)(Transform* transform);
    Transform* (*getChild)(Transform* transform, int index);

    TransformAccess (*getAccess)(Transform* transform);
    void (*setAccess)(Transform* transform, TransformAccess access);

    // Serialized local position, rotation and scale; the pads written as 0.
    void (*readLocalPose)(Transform* transform, TransformTRS& pose);
    void (*writeLocalPose)(Transform* transform, const TransformTRS& pose);

    bool (*handlesTransformChanged)(Transform* transform);
    // "OnTransformChanged" with its int flags to the Transform's game object.
    void (*sendTransformChanged)(Transform* transform, int flags);

    // Links of cloned Transforms (instantiation).
    void (*setFather)(Transform* transform, Transform* father);
    void (*setChildCount)(Transform* transform, int count);
    void (*setChild)(Transform* transform, int index, Transform* child);
};

// The table is copied; null restores the empty table.
void SetTransformNodeHooks(const TransformNodeHooks* hooks);
const TransformNodeHooks& GetTransformNodeHooks();
ORVEX_HOOK_PROVIDERS(TransformNodeHooks, "the transform (orvex_objectmodel)")
ORVEX_HOOK_MEMBERS(TransformNodeHooks, getFather, getChildCount, getChild, getAccess, setAccess, readLocalPose,
                   writeLocalPose, handlesTransformChanged, sendTransformChanged, setFather, setChildCount, setChild)
