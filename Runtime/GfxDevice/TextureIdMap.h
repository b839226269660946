#pragma once

// Texture and compute-buffer identifiers and the map from texture identifier
// to native texture object.
//
// Identifiers are handed out by the engine with atomic increments (from any
// thread), so a texture is named before its device object exists; the first
// texture identifier is 11, the first compute-buffer identifier 1, 0 is none.
//
// TextureIdMap: one process-wide open-addressing table (power-of-two bucket
// count of at least 32, empty key -1, deleted key -2; grows when the count
// would pass half the buckets, shrinks at the next insertion once deletions
// left fewer than a fifth live) under label Renderer, guarded by a spin lock
// word (0 free, -15 held). Every back end and outside native texture goes
// through it; lookups take the same lock.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

TextureID CreateNextTextureID();
ComputeBufferID CreateNextComputeBufferID();
// Test seam: sets both counters back to their initial values (10 and 0).
void ResetGfxIdentifierCounters();

class TextureIdMap
{
public:
    TextureIdMap();
    ~TextureIdMap();
    TextureIdMap(const TextureIdMap&) = delete;
    TextureIdMap& operator=(const TextureIdMap&) = delete;

    // Replaces the object of a present identifier or inserts the pair.
    void Update(TextureID id, void* native);
    // Marks the identifier's bucket deleted when present.
    void Remove(TextureID id);
    // The object of an identifier, null when absent.
    void* Find(TextureID id);
    uint32_t GetCount();
    uint32_t GetBucketCount();

private:
    struct Bucket
    {
        TextureID key;
        void* value;
    };
    void Lock();
    void Unlock() { m_Lock.store(0, std::memory_order_release); }
    void Rehash(uint32_t bucketCount);
    int32_t FindBucket(TextureID id) const;

    std::atomic<int32_t> m_Lock{0};
    Bucket* m_Buckets = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_Count = 0;   // live entries
    uint32_t m_Deleted = 0; // deleted markers
    bool m_ShrinkPending = false;
};

// The process-wide map: created by InitializeGfxDevice, released by
// DestroyGfxDevice; null outside.
void CreateTextureIdMap();
void ReleaseTextureIdMap();
TextureIdMap* GetTextureIdMap();
