/*
 * Adds, removes and walks two-way links so that both ends agree on each other's position. New
 * entries go to the end, so an entry's index is the size before the push, and RemoveAt fills a
 * hole with the last entry and corrects the index its partner holds. Clear and Unlink use RemoveAt
 * to take out the far side of a link.
 */
#include "Runtime/PlayerLoop/ObjectLinkList.h"

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"

// Both sizes are read before either push: with 2 links here and 5 there, the new entry here stores
// 5 and the one there stores 2. The returned reference lasts only until the other list grows or
// shrinks.
ObjectLinkEntry& ObjectLinkList::Link(ObjectLinkList& other)
{
    const int32_t mine = static_cast<int32_t>(m_Links.size());
    const int32_t theirs = static_cast<int32_t>(other.m_Links.size());
    m_Links.push_back(ObjectLinkEntry{&other, theirs});
    other.m_Links.push_back(ObjectLinkEntry{this, mine});
    return other.m_Links.back();
}

void ObjectLinkList::LinkHandle(ObjectLinkHandle& handle)
{
    // Unlinking comes before the size is read, because the handle may already sit in this same
    // list, which then shrinks by one.
    handle.Unlink();
    handle.m_List = this;
    handle.m_Index = static_cast<int32_t>(m_Links.size());
    m_Links.push_back(ObjectLinkEntry{&handle, -1});
}

// Needs `index` below the size, so never an empty list. The removed entry's partner is not told;
// the caller updates that side.
void ObjectLinkList::RemoveAt(uint32_t index)
{
    const uint32_t last = m_Links.size() - 1;
    if (index != last)
    {
        ObjectLinkEntry& moved = m_Links[index];
        moved = m_Links[last];
        // Removing index 1 of 4 moves entry 3 to slot 1, so the partner's stored 3 must become 1.
        if (moved.partnerIndex < 0)
            moved.PartnerHandle()->m_Index = static_cast<int32_t>(index);
        else
            moved.PartnerList()->m_Links[static_cast<uint32_t>(moved.partnerIndex)].partnerIndex =
                static_cast<int32_t>(index);
    }
    m_Links.resize_uninitialized(last);
}

void ObjectLinkList::Clear()
{
    while (!m_Links.empty())
    {
        // The entry is copied and popped first. Taking the last one means no other entry here
        // moves, so only the partner's side needs repair.
        const ObjectLinkEntry entry = m_Links.back();
        m_Links.resize_uninitialized(m_Links.size() - 1);
        if (entry.partnerIndex < 0)
        {
            entry.PartnerHandle()->m_List = nullptr;
            entry.PartnerHandle()->m_Index = -1;
        }
        else
            entry.PartnerList()->RemoveAt(static_cast<uint32_t>(entry.partnerIndex));
    }
    m_Links.clear_dealloc();
}

void ObjectLinkList::SendMessage(const ScriptMessageId& message, MessageData& data)
{
    // `position` walks down; a receiver that removes links shrinks the list,
    // and the walk goes on below the smaller of the two.
    uint32_t position = m_Links.size();
    while (position > 0)
    {
        --position;
        const ObjectLinkEntry& entry = m_Links[position];
        // The owner is looked up before sending, since the receiver may change the list and leave
        // `entry` stale.
        Object* receiver = entry.partnerIndex < 0 ? entry.PartnerHandle()->GetOwner() : entry.PartnerList()->GetOwner();
        if (receiver != nullptr)
            SendMessageToObject(*receiver, message, data);
        // If receivers cut 8 links to 3 while `position` is 5, the walk continues with entry 2.
        if (m_Links.size() < position)
            position = m_Links.size();
    }
}

void ObjectLinkList::SendMessageNoData(const ScriptMessageId& message)
{
    MessageData data;
    SendMessage(message, data);
}

void ObjectLinkHandle::Unlink()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveAt(static_cast<uint32_t>(m_Index));
    m_List = nullptr;
    m_Index = -1;
}
