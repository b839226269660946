#include "Runtime/ObjectModel/BehaviourListManager.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Behaviour.h"

// One key: the behaviours that take part in walks, and those added since the
// last walk began.
struct BehaviourListManager::KeyEntry
{
    int32_t key;
    BehaviourListNode* active;
    BehaviourListNode* pending;
};

namespace
{
BehaviourListManager* s_BehaviourManager = nullptr;
BehaviourListManager* s_FixedBehaviourManager = nullptr;
BehaviourListManager* s_LateBehaviourManager = nullptr;

BehaviourListNode* NewHead()
{
    BehaviourListNode* head = ORVEX_NEW(BehaviourListNode, kMemBaseObject, nullptr);
    head->previous = head->next = head;
    return head;
}

bool IsEmpty(const BehaviourListNode& head)
{
    return head.next == &head;
}

void LinkAtTail(BehaviourListNode& head, BehaviourListNode& node)
{
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

// Moves every node of `from`, in order, to the tail of `to`; `from` ends empty.
void SpliceToTail(BehaviourListNode& to, BehaviourListNode& from)
{
    if (IsEmpty(from))
        return;
    BehaviourListNode* first = from.next;
    BehaviourListNode* last = from.previous;
    first->previous = to.previous;
    to.previous->next = first;
    last->next = &to;
    to.previous = last;
    from.previous = from.next = &from;
}

// Unlinks every node of the list and frees the head.
void DeleteHead(BehaviourListNode* head)
{
    while (!IsEmpty(*head))
        head->next->RemoveFromList();
    // Heads carry no owner; their destructor finds them self-linked.
    head->previous = head->next = nullptr;
    ORVEX_DELETE(head, kMemBaseObject);
}
} // namespace

void BehaviourListNode::RemoveFromList()
{
    if (previous == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

BehaviourListManager::BehaviourListManager(BehaviourHook hook) : m_Entries(kMemBaseObject), m_Hook(hook) {}

BehaviourListManager::~BehaviourListManager()
{
    // Nodes still linked would otherwise point into freed heads and the next
    // removal would write there.
    for (KeyEntry* entry : m_Entries)
    {
        DeleteHead(entry->active);
        DeleteHead(entry->pending);
        ORVEX_DELETE(entry, kMemBaseObject);
    }
}

BehaviourListManager::KeyEntry* BehaviourListManager::FindEntryAfter(int32_t key) const
{
    KeyEntry* const* after = std::upper_bound(m_Entries.begin(), m_Entries.end(), key,
                                              [](int32_t value, const KeyEntry* entry) { return value < entry->key; });
    return after != m_Entries.end() ? *after : nullptr;
}

void BehaviourListManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    KeyEntry** position = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                           [](const KeyEntry* entry, int32_t value) { return entry->key < value; });
    KeyEntry* entry = position != m_Entries.end() && (*position)->key == key ? *position : nullptr;
    if (entry == nullptr)
    {
        entry = ORVEX_NEW(KeyEntry, kMemBaseObject);
        entry->key = key;
        entry->active = NewHead();
        entry->pending = NewHead();
        m_Entries.insert(position, entry);
    }
    node.RemoveFromList();
    LinkAtTail(*entry->pending, node);
}

void BehaviourListManager::MergePendingLists()
{
    for (KeyEntry* entry : m_Entries)
        SpliceToTail(*entry->active, *entry->pending);
}

void BehaviourListManager::Update()
{
    MergePendingLists();
    if (m_Entries.empty())
        return;
    // The next key is looked up by value after each key's walk, so keys that
    // hooks create meanwhile are found when they sort after the current one.
    for (KeyEntry* entry = m_Entries[0]; entry != nullptr; entry = FindEntryAfter(entry->key))
    {
        BehaviourListNode walk(nullptr);
        walk.previous = walk.next = &walk;
        SpliceToTail(walk, *entry->active);
        while (!IsEmpty(walk))
        {
            BehaviourListNode* node = walk.next;
            node->RemoveFromList();
            // Back in the active list before its hook runs, so the hook may
            // remove, re-add or destroy its own behaviour.
            LinkAtTail(*entry->active, *node);
            (node->owner->*m_Hook)();
        }
        walk.previous = walk.next = nullptr;
    }
}

BehaviourListManager* GetBehaviourManagerPtr()
{
    return s_BehaviourManager;
}

BehaviourListManager* GetFixedBehaviourManagerPtr()
{
    return s_FixedBehaviourManager;
}

BehaviourListManager* GetLateBehaviourManagerPtr()
{
    return s_LateBehaviourManager;
}

BehaviourListManager& GetBehaviourManager()
{
    return *s_BehaviourManager;
}

BehaviourListManager& GetFixedBehaviourManager()
{
    return *s_FixedBehaviourManager;
}

BehaviourListManager& GetLateBehaviourManager()
{
    return *s_LateBehaviourManager;
}

void Behaviour::InitializeClass()
{
    if (s_BehaviourManager != nullptr)
        return;
    s_BehaviourManager = ORVEX_NEW(BehaviourListManager, kMemBaseObject, &Behaviour::UpdateHook);
    s_FixedBehaviourManager = ORVEX_NEW(BehaviourListManager, kMemBaseObject, &Behaviour::FixedUpdateHook);
    s_LateBehaviourManager = ORVEX_NEW(BehaviourListManager, kMemBaseObject, &Behaviour::LateUpdateHook);
}

void Behaviour::CleanupClass()
{
    for (BehaviourListManager** list : {&s_BehaviourManager, &s_FixedBehaviourManager, &s_LateBehaviourManager})
    {
        ORVEX_DELETE(*list, kMemBaseObject);
        *list = nullptr;
    }
}
