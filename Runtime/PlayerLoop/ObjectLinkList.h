#pragma once

// Two-way links through which one engine object keeps track of the objects
// that depend on it (an asset and the components that use it) and sends them
// a message when it changes. Either side removes a link in constant time:
// each entry knows the index of its mirror in the partner list.
//
// A list links to other lists (both sides hold an entry) or to handles, a
// side that holds at most one link. The invariant: entry i of list A with
// partner list B is mirrored by B's entry at its partner index, which points
// back to A and i; an entry whose partner is a handle H has H.list = A and
// H.index = i (partner index -1).
//
// Threading: main thread, as the objects that embed the lists.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Object;
class ObjectLinkHandle;
class ObjectLinkList;
class ScriptMessageId;
struct MessageData;

struct ObjectLinkEntry
{
    // The partner list, or the partner handle when `partnerIndex` is -1.
    void* partner;
    int32_t partnerIndex;

    ObjectLinkList* PartnerList() const { return static_cast<ObjectLinkList*>(partner); }
    ObjectLinkHandle* PartnerHandle() const { return static_cast<ObjectLinkHandle*>(partner); }
};

class ObjectLinkList
{
public:
    explicit ObjectLinkList(Object* owner) : m_Owner(owner) {}
    ~ObjectLinkList() { Clear(); }
    ObjectLinkList(const ObjectLinkList&) = delete;
    ObjectLinkList& operator=(const ObjectLinkList&) = delete;

    void Reserve(uint32_t count) { m_Links.reserve(count); }
    // Links both lists; returns the other list's new entry.
    ObjectLinkEntry& Link(ObjectLinkList& other);
    // Unlinks the handle first when it is linked anywhere.
    void LinkHandle(ObjectLinkHandle& handle);
    // Removes entry `index` from this list only; the last entry moves into
    // its place and its mirror is repaired.
    void RemoveAt(uint32_t index);
    // Removes every link from both sides.
    void Clear();
    // Sends the message to the owner of every partner, last entry first.
    // Receivers may remove links meanwhile: no entry is visited twice and
    // none is skipped by a removal behind it.
    void SendMessage(const ScriptMessageId& message, MessageData& data);
    void SendMessageNoData(const ScriptMessageId& message);

    Object* GetOwner() const { return m_Owner; }
    uint32_t GetCount() const { return m_Links.size(); }
    const ObjectLinkEntry& GetEntry(uint32_t index) const { return m_Links[index]; }

private:
    Object* m_Owner;
    dynamic_array<ObjectLinkEntry> m_Links;
};

class ObjectLinkHandle
{
public:
    explicit ObjectLinkHandle(Object* owner) : m_Owner(owner) {}
    ~ObjectLinkHandle() { Unlink(); }
    ObjectLinkHandle(const ObjectLinkHandle&) = delete;
    ObjectLinkHandle& operator=(const ObjectLinkHandle&) = delete;

    void Unlink();
    bool IsLinked() const { return m_List != nullptr; }
    ObjectLinkList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }
    Object* GetOwner() const { return m_Owner; }

private:
    friend class ObjectLinkList;
    Object* m_Owner;
    ObjectLinkList* m_List = nullptr;
    int32_t m_Index = -1;
};
