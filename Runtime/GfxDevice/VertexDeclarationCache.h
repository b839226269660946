#pragma once

// VertexDeclarationCache: one API vertex declaration per distinct channel
// layout for a device's lifetime. Each back end derives its own (creating and
// destroying the API objects) and embeds one in its device.
//
// Threading: GetVertexDecl may run on job threads. The committed entries are
// searched without the lock; they change only in Flush and Clear, which the
// engine calls when no job uses the device (after SyncAsyncJobs, at the frame
// end, at destruction). Declarations made since the last Flush wait in the
// pending entries, used under the lock, which also guards creation. Derived
// classes call Clear from their destructor.

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

struct VertexDeclaration;

class VertexDeclarationCache
{
public:
    VertexDeclarationCache();
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    virtual VertexDeclaration* GetVertexDecl(const VertexChannelsInfo& layout);
    // Moves every pending entry into the committed ones.
    void Flush();
    // Flush, then destroys every declaration and empties the cache.
    void Clear();
    uint32_t GetCommittedCount() const { return m_Committed.size(); }
    uint32_t GetPendingCount();

protected:
    virtual VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) = 0;
    virtual void DestroyVertexDecl(VertexDeclaration* declaration) = 0;

private:
    struct Entry
    {
        VertexChannelsInfo layout;
        VertexDeclaration* declaration;
    };
    // Both sorted by CompareVertexLayouts.
    static VertexDeclaration* Find(const dynamic_array<Entry>& entries, const VertexChannelsInfo& layout);
    static void Insert(dynamic_array<Entry>& entries, const Entry& entry);

    dynamic_array<Entry> m_Committed;
    dynamic_array<Entry> m_Pending;
    Mutex m_Lock;
};
