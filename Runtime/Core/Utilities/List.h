#pragma once

// An intrusive doubly linked list: a node (previous, next, owner) lives inside
// the object it links, and a list is a sentinel head node linked to itself
// when empty. A node in no list is (null, null). Moving a node into a list
// first unlinks it from wherever it is; inserting before a list's head
// appends at the end. List moves allocate nothing.
//
// Walks (ForEach) fetch the next node before they visit one, so the visited
// owner may unlink itself, or move to another list, inside its visit.
//
// Threading: none of its own; a list and its nodes belong to one thread.
// Ownership: the owner holds its nodes; a node unlinks itself when destroyed,
// and a list unlinks every node when destroyed.

#include <cstddef>

template<class T>
class List;

template<class T>
class ListNode
{
public:
    explicit ListNode(T* owner = nullptr) : m_Previous(nullptr), m_Next(nullptr), m_Owner(owner) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    // Leaves the node (null, null); nothing for a node in no list.
    void RemoveFromList()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }
    // Unlinks `node` from the list it is in (if any) and inserts it before
    // `position`; before a list head that appends at the end.
    static void MoveBefore(ListNode& node, ListNode& position)
    {
        if (&node == &position)
            return;
        node.RemoveFromList();
        node.m_Previous = position.m_Previous;
        node.m_Next = &position;
        position.m_Previous->m_Next = &node;
        position.m_Previous = &node;
    }

    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrevious() const { return m_Previous; }
    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }

private:
    friend class List<T>;
    // The sentinel of a list: linked to itself.
    struct SentinelTag
    {
    };
    explicit ListNode(SentinelTag) : m_Previous(this), m_Next(this), m_Owner(nullptr) {}

    ListNode* m_Previous;
    ListNode* m_Next;
    T* m_Owner;
};

template<class T>
class List
{
public:
    typedef ListNode<T> Node;

    List() : m_Root(typename Node::SentinelTag{}) {}
    ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    size_t size() const
    {
        size_t count = 0;
        for (const Node* node = m_Root.m_Next; node != &m_Root; node = node->m_Next)
            ++count;
        return count;
    }
    // Moves the node to the end (or the front) of this list.
    void push_back(Node& node) { Node::MoveBefore(node, m_Root); }
    void push_front(Node& node) { Node::MoveBefore(node, *m_Root.m_Next); }
    // Unlinks every node.
    void clear()
    {
        while (!empty())
            m_Root.m_Next->RemoveFromList();
    }
    bool contains(const Node& node) const
    {
        for (const Node* at = m_Root.m_Next; at != &m_Root; at = at->m_Next)
            if (at == &node)
                return true;
        return false;
    }

    // The first and last nodes, or the head itself (end()) when empty.
    Node* begin() { return m_Root.m_Next; }
    Node* last() { return m_Root.m_Previous; }
    Node* end() { return &m_Root; }
    const Node* begin() const { return m_Root.m_Next; }
    const Node* end() const { return &m_Root; }
    // The owners of the first and last nodes; null when empty.
    T* front() const { return empty() ? nullptr : m_Root.m_Next->m_Owner; }
    T* back() const { return empty() ? nullptr : m_Root.m_Previous->m_Owner; }
    // The head, as a position for ListNode::MoveBefore.
    Node& root() { return m_Root; }

    // Calls visit(T&) for every owner, first to last.
    template<class Visit>
    void ForEach(Visit&& visit)
    {
        for (Node* node = m_Root.m_Next; node != &m_Root;)
        {
            Node* next = node->m_Next;
            visit(*node->m_Owner);
            node = next;
        }
    }

private:
    Node m_Root;
};
