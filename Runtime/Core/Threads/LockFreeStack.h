#pragma once

// Lock-free LIFO of nodes for any number of pushing and popping threads. The
// first word of a pushed record is its link, so any record whose first word
// can serve as a LockFreeNode::next may be pushed. Nodes must stay allocated
// while the stack may be used (keep them in pools).

#include "Runtime/Core/Threads/Internal/LockFreeNode.h"
#include "Runtime/Core/Threads/Internal/LockFreeTaggedHead.h"

class LockFreeStack
{
public:
    LockFreeStack() : m_Head{nullptr, 0} {}
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    void Push(LockFreeNode* node);
    // Pushes a chain already linked from first to last in one step.
    void PushList(LockFreeNode* first, LockFreeNode* last);
    // The newest node, or null when the stack is empty.
    LockFreeNode* Pop();
    // Takes the whole chain (newest first), or null when the stack is empty.
    LockFreeNode* PopAll();
    bool IsEmpty() const;

private:
    LockFreeTaggedHead m_Head;
};

// A stack record allocated under the Thread label; destroy it with
// DestroyLockFreeStack.
LockFreeStack* CreateLockFreeStack();
void DestroyLockFreeStack(LockFreeStack* stack);
