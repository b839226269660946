#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"

#include "Runtime/ObjectModel/Transform/Internal/TransformNodeHooks.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformTempArray.h"

namespace
{
struct PendingMessage
{
    Transform* transform;
    int flags;
};
} // namespace

void SendTransformChangedMessages(TransformHierarchy& h, int node, int flags)
{
    const int count = int(h.deepChildCount[node]);
    h.dirtyFlags[node] |= uint8_t(flags & kTransformDirtyFlagsMask);
    int d = h.nextIndices[node];
    for (int i = 1; i < count; ++i, d = h.nextIndices[d])
    {
        const uint8_t own = h.dirtyFlags[d];
        uint8_t merged = uint8_t(own | h.dirtyFlags[h.parentIndices[d]] | kTransformChangedThroughParent |
                                 kTransformChangedPosition);
        if (own != 0)
            merged &= uint8_t(~kTransformChangedThroughParent);
        h.dirtyFlags[d] = merged;
    }

    TransformTempArray<PendingMessage> messages(count);
    int pending = 0;
    d = node;
    for (int i = 0; i < count; ++i, d = h.nextIndices[d])
    {
        if (h.GetReceiverBit(d))
            messages[pending++] = PendingMessage{h.transforms[d], flags | h.dirtyFlags[d]};
        h.dirtyFlags[d] = 0;
    }
    const TransformNodeHooks& hooks = GetTransformNodeHooks();
    for (int i = 0; i < pending; ++i)
        hooks.sendTransformChanged(messages[i].transform, messages[i].flags);
}

void QueueTransformChanges(TransformHierarchy& h, int node, int flags)
{
    SendTransformChangedMessages(h, node, flags);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(h);
}

void SendPendingTransformChanged(TransformHierarchy& h, int node, int flags)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(h);
    const int count = int(h.deepChildCount[node]);
    int n = node;
    for (int visited = 0; visited < count;)
    {
        const uint8_t dirty = h.dirtyFlags[n];
        if (dirty == 0)
        {
            n = h.nextIndices[n];
            ++visited;
            continue;
        }
        // The message pass covers the dirty node's whole subtree: skip it.
        const int covered = int(h.deepChildCount[n]);
        const int dirtyNode = n;
        for (int k = 0; k < covered; ++k)
            n = h.nextIndices[n];
        visited += covered;
        SendTransformChangedMessages(h, dirtyNode, (flags & kTransformPassedOnFlagsMask) | dirty);
    }
}

bool GetTransformHasChanged(const TransformHierarchy& h, int node)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch != nullptr && (h.changeBits[node] & dispatch->GetHasChangedMask()) != 0;
}

void SetTransformHasChanged(TransformHierarchy& h, int node, bool changed)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    const uint32_t bit = dispatch->GetHasChangedMask();
    if (changed)
    {
        h.changeBits[node] |= bit;
        h.changedMask |= bit;
    }
    else
        h.changeBits[node] &= ~bit;
}
