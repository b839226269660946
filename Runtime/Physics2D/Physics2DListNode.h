#pragma once

// The link of a 2D component in one of the module's intrusive lists (the
// manager's body lists, the breakable joints, the effector update list):
// circular through the list's head node, whose owner is null.
//
// Threading: main thread. Ownership: the node lives inside its owner; a list
// only links nodes.

template<class Owner>
struct Physics2DListNode
{
    Physics2DListNode* prev = nullptr;
    Physics2DListNode* next = nullptr;
    Owner* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
    // Unlinks the node first when it is in a list, then puts it last before
    // `head`.
    void AppendTo(Physics2DListNode& head)
    {
        Unlink();
        prev = head.prev;
        next = &head;
        head.prev->next = this;
        head.prev = this;
    }
};
