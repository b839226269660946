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

// A node of the walk whose subtree is still being visited: the walk position
// past its last descendant and its merged dirty byte.
struct OpenNode
{
    int end;
    uint8_t merged;
};

// One pre-order walk of the node's subtree: each node's dirty byte merged with
// its parent's (the innermost open node), cleared, and its message taken; the
// messages go out after the walk. Gives the node after the subtree in the
// chain, read before any message is sent.
int SendSubtreeMessages(TransformHierarchy& h, int node, int flags)
{
    const int count = int(h.deepChildCount[node]);
    TransformTempArray<PendingMessage> messages(count);
    TransformTempArray<OpenNode> open(count);
    const uint8_t rootMerged = uint8_t(h.dirtyFlags[node] | (flags & kTransformDirtyFlagsMask));
    h.dirtyFlags[node] = 0;
    int pending = 0;
    if (h.GetReceiverBit(node))
        messages[pending++] = PendingMessage{h.transforms[node], flags | rootMerged};
    open[0] = OpenNode{count, rootMerged};
    int top = 1;
    int d = h.nextIndices[node];
    for (int i = 1; i < count; ++i, d = h.nextIndices[d])
    {
        while (open[top - 1].end <= i)
            --top;
        const uint8_t own = h.dirtyFlags[d];
        uint8_t merged =
            uint8_t(own | open[top - 1].merged | kTransformChangedThroughParent | kTransformChangedPosition);
        if (own != 0)
            merged &= uint8_t(~kTransformChangedThroughParent);
        h.dirtyFlags[d] = 0;
        if (h.GetReceiverBit(d))
            messages[pending++] = PendingMessage{h.transforms[d], flags | merged};
        const int subtree = int(h.deepChildCount[d]);
        if (subtree > 1)
            open[top++] = OpenNode{i + subtree, merged};
    }
    const TransformNodeHooks& hooks = GetTransformNodeHooks();
    for (int i = 0; i < pending; ++i)
        hooks.sendTransformChanged(messages[i].transform, messages[i].flags);
    return d;
}
} // namespace

void SendTransformChangedMessages(TransformHierarchy& h, int node, int flags)
{
    SendSubtreeMessages(h, node, flags);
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
        // The message pass covers the dirty node's whole subtree and gives
        // the node after it.
        visited += int(h.deepChildCount[n]);
        n = SendSubtreeMessages(h, n, (flags & kTransformPassedOnFlagsMask) | dirty);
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
