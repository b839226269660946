#pragma once

// "OnTransformChanged" delivery and the has-changed flag. Each node keeps a
// dirty byte of the flags collected since its last message (0x01 position,
// 0x02 rotation, 0x08 scale, 0x10 changed only through an ancestor); the int
// sent also carries 0x40 parent changed, 0x80 rectangle layout and 0x100
// order of children. Messages go to nodes with the receiver bit through
// TransformNodeHooks::sendTransformChanged. Main thread only.

#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

enum TransformChangedFlags
{
    kTransformChangedPosition = 0x01,
    kTransformChangedRotation = 0x02,
    kTransformChangedScale = 0x08,
    kTransformChangedThroughParent = 0x10,
    kTransformChangedParent = 0x40,
    kTransformChangedByLayout = 0x80,
    kTransformChangedChildOrder = 0x100,
    kTransformDirtyFlagsMask = 0x1F,
    kTransformPassedOnFlagsMask = 0x1E0,
};

// Merges the flags into the node's dirty byte, passes them down the subtree
// (a clean descendant also gets 0x10) and sends each receiver its flags,
// clearing the subtree's dirty bytes.
void SendTransformChangedMessages(TransformHierarchy& hierarchy, int node, int flags);
// The messages, then the hierarchy joins the change queue.
void QueueTransformChanges(TransformHierarchy& hierarchy, int node, int flags);
// After setters without notification: queues the hierarchy, then sends the
// messages of every dirty node of the subtree (with the flags' 0x1E0 bits)
// once, each covering its own subtree.
void SendPendingTransformChanged(TransformHierarchy& hierarchy, int node, int flags);

// The built-in has-changed system's bit of the node; only SetTransformHasChanged
// clears it.
bool GetTransformHasChanged(const TransformHierarchy& hierarchy, int node);
void SetTransformHasChanged(TransformHierarchy& hierarchy, int node, bool changed);
