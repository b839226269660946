/*
 * Keeps two arrays sorted by layout bytes and finds entries by binary search. A lookup tries the
 * committed array without the lock, then the pending one under it, and creates a declaration only
 * when both miss. Flush merges pending into committed, and Clear flushes first so that one loop
 * destroys everything.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <algorithm>

namespace
{
template<class E>
E* LowerBound(E* begin, E* end, const VertexChannelsInfo& layout)
{
    return std::lower_bound(begin, end, layout,
                            [](const E& entry, const VertexChannelsInfo& key)
                            { return CompareVertexLayouts(entry.layout, key) < 0; });
}
} // namespace

VertexDeclarationCache::VertexDeclarationCache() : m_Committed(kMemVertexData), m_Pending(kMemVertexData) {}

VertexDeclarationCache::~VertexDeclarationCache() = default;

VertexDeclaration* VertexDeclarationCache::Find(const dynamic_array<Entry>& entries, const VertexChannelsInfo& layout)
{
    const Entry* found = LowerBound(entries.begin(), entries.end(), layout);
    // The search gives the first entry not below the key, which may be the end or a larger layout,
    // so both are tested.
    return found != entries.end() && found->layout == layout ? found->declaration : nullptr;
}

void VertexDeclarationCache::Insert(dynamic_array<Entry>& entries, const Entry& entry)
{
    entries.insert(LowerBound(entries.begin(), entries.end(), entry.layout), entry);
}

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsInfo& layout)
{
    if (VertexDeclaration* committed = Find(m_Committed, layout))
        return committed;
    // Held from the second search through the insert, so two threads asking for one new layout
    // create it once.
    Mutex::AutoLock lock(m_Lock);
    if (VertexDeclaration* pending = Find(m_Pending, layout))
        return pending;
    VertexDeclaration* created = CreateVertexDecl(layout);
    Insert(m_Pending, Entry{layout, created});
    return created;
}

void VertexDeclarationCache::Flush()
{
    Mutex::AutoLock lock(m_Lock);
    // A layout becomes pending only after missing in the committed array, so this adds no
    // duplicates.
    for (const Entry& entry : m_Pending)
        Insert(m_Committed, entry);
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    Flush();
    for (const Entry& entry : m_Committed)
        DestroyVertexDecl(entry.declaration);
    m_Committed.clear_dealloc();
}

uint32_t VertexDeclarationCache::GetPendingCount()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Pending.size();
}
