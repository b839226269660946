#pragma once

// Reads an archive of any kind (ArchiveFormat.h) and serves byte ranges of
// its uncompressed data to any number of threads. Shared by counted
// references (asset bundles, the archive handlers, the player data archive,
// the download converter); the last Release destroys it.
//
// The file is reached through a FileSystemEntry, so an archive may lie in any
// mounted file system; the converter opens one over a stream it feeds
// (OpenStream). Users of the file call OpenFile/CloseFile in pairs; the last
// CloseFile closes it and empties the cache.
//
// Blocks are decoded on demand into a cache of entries: a non-streamed block
// is decoded whole, once, by the thread that claimed its entry while others
// wait for it and then share it read-only; a streamed block is decoded in
// windows of 65536 bytes that slide forward, one reader at a time. Codec-0
// blocks are never cached. The cache holds at most kMaxCacheEntries entries:
// past that a reader decodes into an entry of its own that is dropped after
// the read.
//
// Locks: the file lock serialises positioned reads of the file and the user
// count; the cache lock guards the entry list, the use counter and the
// decompressor slots. The two are never held together and decoding happens
// outside the cache lock. A web archive's directory arrives with its first
// data; the directory lock guards its accumulation and IsDirectoryKnown
// publishes it.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

class FileStream;
class MemoryFileStream;
struct ArchiveBlockCacheEntry;

class ArchiveStorageReader
{
public:
    static constexpr uint32_t kStreamWindowSize = 65536;
    static constexpr uint32_t kMaxCacheEntries = 32;
    static constexpr int kDecompressorSlots = 5;

    ArchiveStorageReader();
    // Holders call Release; only the last one destroys.
    ~ArchiveStorageReader();
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the reader when the last reference goes.
    void Release();

    // 0 opened (the file stays open with one user), 1 too short or a read
    // failed, -1 not a readable archive.
    int Open(const FileSystemEntry& entry, uint64_t startOffset);
    int OpenArchive(const char* path, uint64_t startOffset);
    // Over a stream that the caller keeps open for the reader's whole life;
    // `available` bytes of it are there now. No file users are counted.
    int OpenStream(FileStream* stream, uint64_t startOffset, uint64_t available);

    bool OpenFile();
    void CloseFile();

    // Copies up to `size` bytes of the uncompressed data from `offset`. False
    // when the offset lies outside the data or a block cannot be read or
    // decoded; a short count means the data (or what has arrived) ended.
    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* count);

    uint64_t GetUncompressedDataSize() const;
    bool HasStreamedCompressedBlock() const;
    // The first source position a read from uncompressed `offset` on may
    // still need: a block decoded as a whole is read again from its start
    // when its bytes had not all arrived. ~0 for a stream (decoded onwards)
    // and past the end.
    uint64_t GetFirstSourcePositionNeeded(uint64_t offset) const;

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    // Complete once IsDirectoryKnown is true.
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }
    bool IsDirectoryKnown() const { return m_DirectoryKnown.load(std::memory_order_acquire); }
    uint32_t GetCacheSizeHint() const { return m_CacheSizeHint; }
    const CoreString& GetMountPoint() const { return m_MountPoint; }
    void SetMountPoint(const char* text) { m_MountPoint = text != nullptr ? text : ""; }
    const char* GetPath() const { return m_Entry.Path(); }
    // Blocks decoded so far (whole blocks and stream starts), for tests.
    uint32_t GetDecodeCount() const { return m_DecodeCount.load(std::memory_order_relaxed); }

private:
    class Source;
    friend class Source;

    int ReadHeaderAndBlocksInfo(uint64_t startOffset);
    int ReadFileSystemBlocksInfo(ArchiveCursor& cursor, uint64_t startOffset);
    int Finish();
    void BoundNodesByData();
    bool ReadFileAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count);
    bool ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* count);
    uint64_t FileLimit();

    bool ReadFromBlock(uint32_t block, uint32_t offset, uint32_t size, uint8_t* buffer, uint32_t* count);
    ArchiveBlockCacheEntry* FindCachedBlock(uint32_t block, uint32_t offset);
    // Claims an entry and decodes into it; null with *result 1 (short data),
    // -1 (failure) or kClaimedElsewhere (another reader holds the whole block
    // now: look it up again).
    static constexpr int kClaimedElsewhere = 2;
    ArchiveBlockCacheEntry* AcquireCacheEntry(uint32_t block, int* result);
    void ReleaseEntry(ArchiveBlockCacheEntry* entry);
    void ResetCacheEntry(ArchiveBlockCacheEntry& entry, int32_t block);
    int DecodeWholeBlock(ArchiveBlockCacheEntry& entry);
    int DecodeStreamWindow(ArchiveBlockCacheEntry& entry);
    // The slot of a codec, filled on first use; the caller holds the cache lock.
    Decompressor* GetDecompressor(uint32_t codec);
    Decompressor* GetDecompressorLocked(uint32_t codec);
    void FreeEntry(ArchiveBlockCacheEntry* entry);
    void ClearCache();
    void FeedDirectoryData(uint64_t offset, const void* bytes, uint64_t count);

    std::atomic<int32_t> m_RefCount;
    ArchiveHeader m_Header;
    ArchiveBlocksInfo m_BlocksInfo;
    dynamic_array<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_CompressedStarts;
    uint32_t m_CacheSizeHint;
    std::atomic<bool> m_DirectoryKnown;
    MemoryFileStream* m_DirectoryAccumulator;
    Mutex m_DirectoryLock;

    FileSystemEntry m_Entry;
    FileAccessor m_File;
    FileStream* m_Stream;
    uint64_t m_StreamAvailable;
    int32_t m_FileUsers;
    Mutex m_FileLock;
    uint64_t m_BaseOffset;
    CoreString m_MountPoint;
    bool m_WebStream;

    dynamic_array<ArchiveBlockCacheEntry*> m_Cache;
    Mutex m_CacheLock;
    uint32_t m_UseCounter;
    Decompressor* m_Decompressors[kDecompressorSlots];
    std::atomic<uint32_t> m_DecodeCount;
};
