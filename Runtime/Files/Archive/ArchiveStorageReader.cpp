/*
 * Opens an archive from a file or a stream and serves reads at positions in its uncompressed data.
 * Opening parses the signature, header, block list and, where it can be read at once, the
 * directory; Finish then sums the block sizes into start tables, which Read searches to split a
 * request by block. Uncompressed blocks are read directly, the others through cache entries that
 * hold a whole decoded block or a window sliding along a stream. m_CacheLock guards the entry list
 * but is not held while a block is decoded. The directory of an old web archive is gathered from
 * the bytes Read decodes.
 */
#include "Runtime/Files/Archive/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Files/FileSystem/FileStream.h"
#include "Runtime/Files/FileSystem/MemoryFileStream.h"

namespace
{
// The data of an old web archive starts with 5 LZMA property bytes, then an 8-byte size. The
// decoder wants the properties followed directly by the compressed data, so ReadRaw leaves the
// size field out.
const uint32_t kWebPropertyBytes = 5;
const uint32_t kWebSizeFieldBytes = 8;
// Largest blocks info decoded in memory.
const uint32_t kMaxBlocksInfoSize = 64u * 1024u * 1024u;

// A size of 0 asks for one byte, so a null result means failure and not an empty buffer. The
// memory goes back with ORVEX_FREE under kMemFile.
uint8_t* AllocateBytes(uint64_t size)
{
    return static_cast<uint8_t*>(ORVEX_MALLOC_NULL(kMemFile, size_t(size != 0 ? size : 1)));
}

// The archive as errors name it; an archive read from a stream has no path.
const char* ArchiveName(const FileSystemEntry& entry)
{
    return entry.Path()[0] != '\0' ? entry.Path() : "<stream>";
}
} // namespace

// One decoded block, or one position in a streamed block. `busy` is exclusive ownership: held
// while a whole block is decoded, and for the entire read of a streamed one, because decoding
// moves its window. `refs` counts the readers of the entry, and only an entry with neither can be
// given to another block.
struct ArchiveBlockCacheEntry
{
    // Index of the block held, -1 when the entry holds none.
    int32_t block = -1;
    // Offset in the block's uncompressed data of the first byte of `window`; 0 for a block decoded
    // whole.
    uint32_t position = 0;
    uint8_t* window = nullptr;
    uint32_t windowSize = 0;
    uint32_t windowCapacity = 0;
    std::atomic<int32_t> refs{0};
    std::atomic<int32_t> busy{0};
    // Value of m_UseCounter at the last use; the lowest stamp among the free entries is reused
    // first.
    uint32_t stamp = 0;
    DecompressionStreamState* stream = nullptr;
    int32_t streamCodec = -1;
    bool streamStarted = false;
    uint8_t* input = nullptr;
    uint32_t inputSize = 0;
    // Bytes of `input` the decoder has taken. `compressedRead` counts what was fetched from the
    // block instead, so it runs ahead by the bytes still waiting in `input`.
    uint32_t inputConsumed = 0;
    uint64_t compressedRead = 0;
    // Not in the cache list: freed after its one read.
    bool transient = false;
};

// Lets the parsers read through ReadFileAt, and so under m_FileLock. Positions are those of the
// file or stream, since m_BaseOffset is not known until the header is parsed.
class ArchiveStorageReader::Source : public ArchiveByteSource
{
public:
    explicit Source(ArchiveStorageReader& reader) : m_Reader(reader) {}
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override
    {
        return m_Reader.ReadFileAt(position, size, buffer, count);
    }

private:
    ArchiveStorageReader& m_Reader;
};

// The count starts at 1, which is the creator's own reference; Release gives it back.
ArchiveStorageReader::ArchiveStorageReader()
    : m_RefCount(1), m_Nodes(kMemFile), m_UncompressedStarts(kMemFile), m_CompressedStarts(kMemFile),
      m_CacheSizeHint(0), m_DirectoryKnown(false), m_DirectoryAccumulator(nullptr), m_Stream(nullptr),
      m_StreamAvailable(0), m_FileUsers(0), m_BaseOffset(0), m_MountPoint(kMemFile), m_WebStream(false),
      m_Cache(kMemFile), m_UseCounter(0), m_DecodeCount(0)
{
    for (Decompressor*& slot : m_Decompressors)
        slot = nullptr;
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    // The cache goes first: ending an entry's stream needs the decompressor that began it, and
    // those are destroyed next.
    ClearCache();
    for (Decompressor*& slot : m_Decompressors)
        if (slot != nullptr)
            DestroyCodec(slot, kMemFile);
    if (m_DirectoryAccumulator != nullptr)
        ORVEX_DELETE(m_DirectoryAccumulator, kMemFile);
    if (m_FileUsers > 0)
        m_File.Close();
}

void ArchiveStorageReader::Release()
{
    // Acquire-release order makes what other threads did before their own Release visible to the
    // one that deletes. The object must have been allocated under kMemFile.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ArchiveStorageReader* self = this;
        ORVEX_DELETE(self, kMemFile);
    }
}

int ArchiveStorageReader::OpenArchive(const char* path, uint64_t startOffset)
{
    FileSystemEntry entry(path);
    return Open(entry, startOffset);
}

// Returns 0 when open, 1 when the bytes end too early and -1 when the file can't be opened or is
// no readable archive. Only -1 is logged. On success the file stays open until the matching
// CloseFile.
int ArchiveStorageReader::Open(const FileSystemEntry& entry, uint64_t startOffset)
{
    m_Entry = entry;
    if (!OpenFile())
        return -1;
    int result = ReadHeaderAndBlocksInfo(startOffset);
    if (result == -1)
        ORVEX_ERROR("Unable to read header from archive file: %s", m_Entry.Path());
    if (result != 0)
    {
        CloseFile();
        return result;
    }
    return Finish();
}

// Reads from a stream that may still be filling: `available` is how many bytes may be touched now,
// and 1 means they were too few. The reader keeps the pointer but neither closes nor deletes the
// stream, which has to outlive the reads.
int ArchiveStorageReader::OpenStream(FileStream* stream, uint64_t startOffset, uint64_t available)
{
    m_Stream = stream;
    m_StreamAvailable = available;
    int result = ReadHeaderAndBlocksInfo(startOffset);
    if (result == -1)
        ORVEX_ERROR("Unable to read header from archive file: %s", "<stream>");
    // Later reads may reach bytes that arrive after the open.
    m_StreamAvailable = ~uint64_t(0);
    return result != 0 ? result : Finish();
}

// Builds the tables of block starts, with one extra element for the total. Uncompressed sizes of
// 100 and 50 give the starts 0, 100, 150, so the last element is the size of the data.
int ArchiveStorageReader::Finish()
{
    const dynamic_array<ArchiveStorageBlock>& blocks = m_BlocksInfo.blocks;
    m_UncompressedStarts.resize_initialized(blocks.size() + 1);
    m_CompressedStarts.resize_initialized(blocks.size() + 1);
    m_UncompressedStarts[0] = 0;
    m_CompressedStarts[0] = 0;
    uint64_t largest = 65536;
    float ratio = 3.4028235e38f;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const ArchiveStorageBlock& block = blocks[i];
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + block.uncompressedSize;
        m_CompressedStarts[i + 1] = m_CompressedStarts[i] + block.compressedSize;
        if (!block.IsStreamed())
            largest = std::max<uint64_t>(largest, block.compressedSize);
        if (block.uncompressedSize != 0)
            ratio = std::min(ratio, float(block.compressedSize) / float(block.uncompressedSize));
    }
    // The hint scales the largest compressed block, at least 65536, by the best compression seen.
    // A block of 65536 bytes that decodes to 131072 has the ratio 0.5 and gives 131072. A
    // compressed size of 0 makes the ratio 0, which must not be divided by.
    float hint = ratio > 0.0f ? float(largest) / ratio : 4294967295.0f;
    // Converting a float beyond the range of uint32_t is undefined, so large hints are capped
    // before the cast.
    m_CacheSizeHint = hint >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(hint);
    BoundNodesByData();
    return 0;
}

// A node is a view of the blocks' data: a damaged directory can state a size
// (or an offset) past it, and whoever opens the node would take that size for
// the bytes there are (a serialized file then allocates its stated metadata).
// Such a node keeps the bytes the blocks hold.
void ArchiveStorageReader::BoundNodesByData()
{
    const uint64_t total = GetUncompressedDataSize();
    const char* name = ArchiveName(m_Entry);
    for (ArchiveNode& node : m_Nodes)
    {
        // Subtracting after the comparison can't wrap, while offset + size could with damaged
        // values. With 1000 bytes of data, a node at 900 stating 300 bytes keeps 100, and one at
        // 1200 keeps 0.
        const uint64_t available = node.offset < total ? total - node.offset : 0;
        if (node.size <= available)
            continue;
        ORVEX_ERROR("Archive file %s: node '%s' states %llu bytes at offset %llu, past the archive's data (%llu bytes); "
                    "it is read as %llu bytes.",
                    name, node.path.c_str(), (unsigned long long)node.size, (unsigned long long)node.offset,
                    (unsigned long long)total, (unsigned long long)available);
        node.size = available;
    }
}

bool ArchiveStorageReader::OpenFile()
{
    Mutex::AutoLock lock(m_FileLock);
    if (m_Stream != nullptr)
        return true;
    // The first user opens the file and later ones share it; CloseFile counts down again. A stream
    // is not counted.
    if (m_FileUsers++ == 0)
    {
        if (!m_File.Open(m_Entry, kFileOpenRead))
        {
            ORVEX_ERROR("Unable to open archive file: %s", m_Entry.Path());
            return false;
        }
    }
    return true;
}

void ArchiveStorageReader::CloseFile()
{
    {
        Mutex::AutoLock lock(m_FileLock);
        if (m_Stream != nullptr || m_FileUsers <= 0 || --m_FileUsers != 0)
            return;
        m_File.Close();
    }
    // Runs after m_FileLock is released, so this path never holds both locks. ClearCache frees
    // entries whatever their `refs` say, so no read may be under way when the last user closes.
    ClearCache();
}

// The end that the parsers may not pass: the file's size, or for a stream what had arrived when
// the open began.
uint64_t ArchiveStorageReader::FileLimit()
{
    if (m_Stream != nullptr)
        return m_StreamAvailable;
    Mutex::AutoLock lock(m_FileLock);
    return m_File.Size();
}

bool ArchiveStorageReader::ReadFileAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    // One lock serves the file and the stream, so reads from several threads reach them one at a
    // time.
    Mutex::AutoLock lock(m_FileLock);
    if (m_Stream != nullptr)
        return m_Stream->ReadAt(position, size, buffer, count);
    return m_File.ReadAt(position, size, buffer, count);
}

// Reads compressed data at a position relative to the start of the archive's data. For an old web
// stream the size field is cut out: position 3 with 10 bytes takes 2 bytes at base + 3, then 8
// bytes at base + 13. A short read is a success with a smaller count.
bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    if (!m_WebStream)
        return ReadFileAt(m_BaseOffset + position, size, buffer, count);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    if (position < kWebPropertyBytes)
    {
        uint64_t head = std::min<uint64_t>(size, kWebPropertyBytes - position);
        uint64_t got = 0;
        if (!ReadFileAt(m_BaseOffset + position, head, out, &got))
            return false;
        done = got;
        // The second part must not be read after a short first part, or the buffer would have a
        // hole.
        if (got < head)
        {
            *count = done;
            return true;
        }
        position += head;
    }
    uint64_t got = 0;
    if (done < size && !ReadFileAt(m_BaseOffset + position + kWebSizeFieldBytes, size - done, out + done, &got))
        return false;
    *count = done + got;
    return true;
}

int ArchiveStorageReader::ReadHeaderAndBlocksInfo(uint64_t startOffset)
{
    Source source(*this);
    uint64_t limit = FileLimit();
    ArchiveCursor cursor(source, startOffset, limit);
    ArchiveKind kind;
    int result = ReadArchiveSignature(cursor, kind);
    if (result != 0)
        return result;
    m_Header.kind = kind;
    // These kinds store no flags of this sort; their directory is read along with the rest, so the
    // bit is set here.
    if (kind == kArchiveKindIndexed || kind == kArchiveKindRaw)
        m_Header.flags = kArchiveBlocksAndDirectoryInfoCombined;
    if (kind == kArchiveKindWeb)
    {
        // The web signature is shared by two layouts, and the version that follows tells them
        // apart. The cursor is then set back, because the header parser reads the version itself.
        uint64_t afterSignature = cursor.Position();
        uint32_t version = 0;
        if (!cursor.ReadU32(version))
            return 1;
        if (version == 6)
        {
            m_Header.kind = kArchiveKindFileSystem;
            m_Header.flags |= kArchiveWebSignature;
        }
        cursor.SetPosition(afterSignature);
        // Clears the codec bits and the combined-directory bit, so an old web archive starts with
        // neither.
        m_Header.flags &= ~uint32_t(0x7F);
    }

    if (m_Header.kind == kArchiveKindIndexed)
    {
        // The index positions are absolute file positions.
        ArchiveCursor absolute(source, cursor.Position(), limit);
        result = ReadIndexedArchive(absolute, m_Header, m_BlocksInfo, m_Nodes);
        if (result != 0)
            return result;
        // The nodes are complete before the flag is set with release order, so a thread that sees
        // the flag with acquire order also sees the nodes.
        m_DirectoryKnown.store(true, std::memory_order_release);
    }
    else if (m_Header.kind == kArchiveKindRaw || m_Header.kind == kArchiveKindWeb)
    {
        ArchiveStorageBlock stream;
        result = ReadOldArchiveHeader(cursor, m_Header, stream);
        if (result != 0)
            return result;
        m_BlocksInfo.blocks.clear();
        m_BlocksInfo.blocks.push_back(stream);
        // Raw data is uncompressed, so the directory can be read in place. That of a web archive
        // lies inside the LZMA stream and stays unknown until Read has decoded it.
        if (m_Header.kind == kArchiveKindRaw)
        {
            ArchiveCursor directory(source, m_Header.oldDataOffset, limit);
            result = ReadOldArchiveDirectory(directory, m_Nodes);
            if (result != 0)
                return result;
            m_DirectoryKnown.store(true, std::memory_order_release);
        }
    }
    else
    {
        // The stored flags replace those in memory, the web-signature bit too.
        result = ReadArchiveHeaderFields(cursor, m_Header);
        if (result != 0)
            return result;
        result = ReadFileSystemBlocksInfo(cursor, startOffset);
        if (result != 0)
            return result;
    }

    // Refuses such a block before DecodeWholeBlock would allocate a window of its full size.
    // Streamed blocks decode through a fixed window and uncompressed ones need none, so they may
    // be larger.
    for (const ArchiveStorageBlock& block : m_BlocksInfo.blocks)
        if (!block.IsStreamed() && block.Codec() != 0 && block.uncompressedSize > kArchiveMaxBlockSize)
            return -1;

    // From here on the start tables count from this position, wherever the archive begins in the
    // file.
    m_BaseOffset = startOffset + m_Header.GetDataOffset();
    if (m_Header.kind == kArchiveKindWeb && !m_BlocksInfo.blocks.empty() &&
        m_BlocksInfo.blocks[0].compressedSize > kWebSizeFieldBytes)
    {
        m_WebStream = true;
        // The block now has the length ReadRaw presents: a stream of 1000 stored bytes counts as
        // 992. Without this the decoder would wait for 8 bytes that belong to something else.
        m_BlocksInfo.blocks[0].compressedSize -= kWebSizeFieldBytes;
    }
    return 0;
}

// Reads the block list and, when combined, the directory right behind it with the same cursor.
// Returns 0, 1 or -1 like the parsers.
int ArchiveStorageReader::ReadFileSystemBlocksInfo(ArchiveCursor& cursor, uint64_t startOffset)
{
    Source source(*this);
    // Blocks info at the end is located from the total size; while that is still 0 the position
    // can't be known, so the answer is "too early".
    if ((m_Header.flags & kArchiveBlocksInfoAtTheEnd) != 0 && m_Header.totalSize == 0)
        return 1;
    uint64_t offset = startOffset + m_Header.GetBlocksInfoOffset();
    uint64_t compressed = m_Header.compressedBlocksInfoSize;
    uint64_t uncompressed = m_Header.uncompressedBlocksInfoSize;
    bool combined = (m_Header.flags & kArchiveBlocksAndDirectoryInfoCombined) != 0;
    uint32_t codec = m_Header.Codec();
    // Compares without adding, so huge sizes can't wrap. With a limit of 100, an offset of 90 and
    // 20 bytes, 20 exceeds the 10 left and the result is 1.
    if (offset > cursor.Limit() || compressed > cursor.Limit() - offset)
        return 1;
    if (codec == 0)
    {
        ArchiveCursor info(source, offset, offset + compressed);
        int result = ReadArchiveBlocksInfo(info, compressed, m_BlocksInfo);
        if (result == 0 && combined)
            result = ReadArchiveDirectory(info, m_Nodes);
        if (result != 0)
            return result;
        // Without a combined directory the archive has no nodes.
        m_DirectoryKnown.store(true, std::memory_order_release);
        return 0;
    }
    Decompressor* decompressor = codec < 4 ? CreateDecompressor(int(codec), kMemFile) : nullptr;
    if (decompressor == nullptr)
    {
        if (codec >= 4)
            ORVEX_ERROR("Decompressing this format (%d) is not supported on this platform.", int(codec));
        return -1;
    }
    // The size comes from the header, so it is capped at 64 MiB before any buffer is allocated for
    // it.
    if (uncompressed > kMaxBlocksInfoSize)
    {
        DestroyCodec(decompressor, kMemFile);
        return -1;
    }
    // Small blocks info stays on the stack.
    uint8_t stackIn[2000], stackOut[2000];
    // Sizes up to 1999 use the stack and 2000 or more the heap. The frees below compare the
    // pointers with the stack arrays to tell which was used.
    uint8_t* in = compressed < sizeof(stackIn) ? stackIn : AllocateBytes(compressed);
    uint8_t* out = uncompressed < sizeof(stackOut) ? stackOut : AllocateBytes(uncompressed);
    int result = 0;
    uint64_t got = 0;
    if (in == nullptr || out == nullptr)
        result = -1;
    else if (!ReadFileAt(offset, compressed, in, &got) || got != compressed)
        result = 1;
    else
    {
        size_t srcSize = size_t(compressed), dstSize = size_t(uncompressed);
        // `dstSize` goes in as the room in `out` and comes back as the bytes produced. Fewer than
        // stated would leave the parsers reading unset bytes.
        if (!decompressor->Decompress(in, &srcSize, out, &dstSize) || dstSize != uncompressed)
            result = 1;
        else
        {
            ArchiveMemorySource memory(out, uncompressed);
            ArchiveCursor info(memory, 0, uncompressed);
            result = ReadArchiveBlocksInfo(info, uncompressed, m_BlocksInfo);
            if (result == 0 && combined)
                result = ReadArchiveDirectory(info, m_Nodes);
            if (result == 0)
                m_DirectoryKnown.store(true, std::memory_order_release);
        }
    }
    if (in != stackIn && in != nullptr)
        ORVEX_FREE(kMemFile, in);
    if (out != stackOut && out != nullptr)
        ORVEX_FREE(kMemFile, out);
    DestroyCodec(decompressor, kMemFile);
    return result;
}

uint64_t ArchiveStorageReader::GetUncompressedDataSize() const
{
    return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back();
}

bool ArchiveStorageReader::HasStreamedCompressedBlock() const
{
    for (const ArchiveStorageBlock& block : m_BlocksInfo.blocks)
        if (block.IsStreamed() && block.Codec() != 0)
            return true;
    return false;
}

// Tells the lowest file position a read at `offset` would need: the start of its block, since a
// whole block is decoded from its first byte. The largest value means that no position has to be
// kept.
uint64_t ArchiveStorageReader::GetFirstSourcePositionNeeded(uint64_t offset) const
{
    size_t blockCount = m_BlocksInfo.blocks.size();
    if (blockCount == 0 || m_UncompressedStarts.size() != blockCount + 1 || m_CompressedStarts.size() < blockCount ||
        offset >= m_UncompressedStarts.back())
        return ~uint64_t(0);
    const uint64_t* starts = m_UncompressedStarts.begin();
    // upper_bound finds the first start beyond `offset`, and the block is the one before it. With
    // starts 0, 100, 150, offset 100 gives index 2 and so block 1. Empty blocks share their start
    // with the next one and are passed over.
    size_t block = size_t(std::upper_bound(starts, starts + blockCount + 1, offset) - starts) - 1;
    // A stream is decoded onwards: it reads nothing behind it again.
    if (m_BlocksInfo.blocks[block].IsStreamed())
        return ~uint64_t(0);
    return m_BaseOffset + m_CompressedStarts[block];
}

// Reads uncompressed data across block borders. False means an offset past the end or a failure; a
// true result may still have a smaller count, so callers must check it. With starts 0, 100, 150,
// reading 30 bytes at 90 takes 10 from block 0 and 20 from block 1.
bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    size_t blockCount = m_BlocksInfo.blocks.size();
    if (blockCount == 0 || m_UncompressedStarts.size() != blockCount + 1)
        return false;
    uint64_t total = m_UncompressedStarts.back();
    if (offset >= total)
        return false;
    const uint64_t* starts = m_UncompressedStarts.begin();
    size_t block = size_t(std::upper_bound(starts, starts + blockCount + 1, offset) - starts) - 1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    for (; block < blockCount && done < size; ++block)
    {
        uint64_t inside = done == 0 ? offset - starts[block] : 0;
        uint64_t blockSize = m_BlocksInfo.blocks[block].uncompressedSize;
        if (inside >= blockSize)
            continue;
        uint32_t want = uint32_t(std::min<uint64_t>(size - done, blockSize - inside));
        uint32_t got = 0;
        if (!ReadFromBlock(uint32_t(block), uint32_t(inside), want, out + done, &got))
            return false;
        done += got;
        // A short block ends the read, because going on to the next one would put bytes behind a
        // gap.
        if (got == 0 || got < want)
            break;
    }
    // Whoever reads an old web archive also helps to find its directory.
    if (!IsDirectoryKnown() && done > 0)
        FeedDirectoryData(offset, buffer, done);
    *count = done;
    return true;
}

// Returns false on a failure only; when the compressed bytes have not arrived yet it returns true
// with what could be copied.
bool ArchiveStorageReader::ReadFromBlock(uint32_t blockIndex, uint32_t offset, uint32_t size, uint8_t* buffer,
                                         uint32_t* count)
{
    *count = 0;
    const ArchiveStorageBlock& block = m_BlocksInfo.blocks[blockIndex];
    // Uncompressed data goes straight to the caller's buffer and takes no cache entry.
    if (block.Codec() == 0)
    {
        uint64_t got = 0;
        if (!ReadRaw(m_CompressedStarts[blockIndex] + offset, size, buffer, &got))
            return false;
        *count = uint32_t(got);
        return true;
    }
    // Another reader may claim the block between the lookup and the claim:
    // the claim then sends this reader back to wait for that entry.
    ArchiveBlockCacheEntry* entry = nullptr;
    int result = 0;
    do
    {
        entry = FindCachedBlock(blockIndex, offset);
        if (entry == nullptr)
            entry = AcquireCacheEntry(blockIndex, &result);
    } while (entry == nullptr && result == kClaimedElsewhere);
    // Without an entry, 1 means that the bytes are not there yet, which is a success with 0 bytes;
    // negative results are failures.
    if (entry == nullptr)
        return result == 1;
    uint32_t done = 0;
    result = 0;
    while (done < size)
    {
        uint32_t at = offset + done;
        if (at >= entry->position && at < entry->position + entry->windowSize)
        {
            uint32_t inside = at - entry->position;
            uint32_t n = std::min(size - done, entry->windowSize - inside);
            std::memcpy(buffer + done, entry->window + inside, n);
            done += n;
            continue;
        }
        // A whole block has everything in its window, so a miss can't be cured by decoding more.
        // For a stream the next window is decoded and tried again.
        if (!block.IsStreamed())
            break;
        result = DecodeStreamWindow(*entry);
        if (result != 0)
            break;
    }
    ReleaseEntry(entry);
    *count = done;
    return result >= 0;
}

void ArchiveStorageReader::ReleaseEntry(ArchiveBlockCacheEntry* entry)
{
    if (entry->transient)
    {
        FreeEntry(entry);
        return;
    }
    // Read before the reference is dropped: after that another thread may give the entry to a
    // different block.
    bool streamed = entry->block >= 0 && m_BlocksInfo.blocks[size_t(entry->block)].IsStreamed();
    // `refs` falls before `busy` is cleared, so whoever wins `busy` next finds the entry
    // unreferenced.
    entry->refs.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        entry->busy.store(0, std::memory_order_release);
}

// Returns a referenced entry that can serve `offset`, or null. A whole block's entry is shared by
// its readers; a streamed one is returned with `busy` held and belongs to the caller until
// ReleaseEntry.
ArchiveBlockCacheEntry* ArchiveStorageReader::FindCachedBlock(uint32_t blockIndex, uint32_t offset)
{
    bool streamed = m_BlocksInfo.blocks[blockIndex].IsStreamed();
    m_CacheLock.Lock();
    for (size_t i = 0; i < m_Cache.size(); ++i)
    {
        ArchiveBlockCacheEntry* entry = m_Cache[i];
        if (entry->block != int32_t(blockIndex))
            continue;
        if (!streamed)
        {
            // The reference is taken under the lock, so the entry can't be reused during the wait.
            // The lock must be let go for the wait, since the decoding thread takes it to get its
            // decompressor.
            entry->refs.fetch_add(1, std::memory_order_acq_rel);
            m_CacheLock.Unlock();
            // The claiming thread is decoding the block: wait for it.
            while (entry->busy.load(std::memory_order_acquire) != 0)
                ThreadSleep(0.01);
            m_CacheLock.Lock();
            // A failed decode sets the block to -1 before clearing `busy`. The waiter then gives
            // its reference back, and its caller tries to claim the block itself.
            if (entry->block != int32_t(blockIndex))
            {
                entry->refs.fetch_sub(1, std::memory_order_acq_rel);
                m_CacheLock.Unlock();
                return nullptr;
            }
            entry->stamp = ++m_UseCounter;
            m_CacheLock.Unlock();
            return entry;
        }
        int32_t expected = 0;
        // An entry in use by another reader is skipped, not waited for: several entries may decode
        // the same stream at different places.
        if (!entry->busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        // The window's end is included because the next window starts right there. With a window
        // of 100 bytes at 200, offsets 200 to 300 match; an earlier or later one needs another
        // entry that decodes from the block's start.
        if (offset >= entry->position && offset <= entry->position + entry->windowSize)
        {
            entry->refs.fetch_add(1, std::memory_order_acq_rel);
            entry->stamp = ++m_UseCounter;
            m_CacheLock.Unlock();
            return entry;
        }
        entry->busy.store(0, std::memory_order_release);
    }
    m_CacheLock.Unlock();
    return nullptr;
}

// Claims an entry for the block and decodes into it. On success it comes back with one reference.
// Null comes with kClaimedElsewhere when a whole block is already in the list, otherwise with the
// decoder's result.
ArchiveBlockCacheEntry* ArchiveStorageReader::AcquireCacheEntry(uint32_t blockIndex, int* result)
{
    const ArchiveStorageBlock& block = m_BlocksInfo.blocks[blockIndex];
    ArchiveBlockCacheEntry* chosen = nullptr;
    {
        Mutex::AutoLock lock(m_CacheLock);
        // A whole block is decoded by one reader only.
        if (!block.IsStreamed())
        {
            for (ArchiveBlockCacheEntry* entry : m_Cache)
            {
                if (entry->block == int32_t(blockIndex))
                {
                    *result = kClaimedElsewhere;
                    return nullptr;
                }
            }
        }
        // Looks for the least recently used free entry, holding `busy` on the best one so far.
        // With stamps 7, 3, 5 it takes the first, swaps it for the second and leaves the third.
        for (ArchiveBlockCacheEntry* entry : m_Cache)
        {
            int32_t expected = 0;
            if (!entry->busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
                continue;
            if (entry->refs.load(std::memory_order_acquire) != 0 ||
                (chosen != nullptr && entry->stamp >= chosen->stamp))
            {
                entry->busy.store(0, std::memory_order_release);
                continue;
            }
            if (chosen != nullptr)
                chosen->busy.store(0, std::memory_order_release);
            chosen = entry;
        }
        // The list grows only when all its entries are in use. At the limit the new entry stays
        // out of it, so other readers can't find it and ReleaseEntry frees it.
        if (chosen == nullptr)
        {
            chosen = ORVEX_NEW(ArchiveBlockCacheEntry, kMemFile);
            chosen->busy.store(1, std::memory_order_relaxed);
            chosen->stamp = ++m_UseCounter;
            if (m_Cache.size() < kMaxCacheEntries)
                m_Cache.push_back(chosen);
            else
                chosen->transient = true;
        }
        // Done under the lock, so the block number is visible to others before the decoding starts
        // and a second reader waits instead of decoding the same block.
        ResetCacheEntry(*chosen, int32_t(blockIndex));
        chosen->refs.store(1, std::memory_order_release);
    }
    m_DecodeCount.fetch_add(1, std::memory_order_relaxed);
    int loaded = block.IsStreamed() ? DecodeStreamWindow(*chosen) : DecodeWholeBlock(*chosen);
    *result = loaded;
    // A stream that ran out of input keeps what it decoded and goes on later, so 1 still gives an
    // entry. A whole block is useful only when complete; its `busy` is cleared here to let the
    // waiting readers in.
    if (loaded == 0 || (loaded == 1 && block.IsStreamed()))
    {
        if (!block.IsStreamed())
            chosen->busy.store(0, std::memory_order_release);
        return chosen;
    }
    if (chosen->transient)
    {
        FreeEntry(chosen);
        return nullptr;
    }
    Mutex::AutoLock lock(m_CacheLock);
    // Unmarks the block under the lock and before clearing `busy`, which is what waiters in
    // FindCachedBlock check for.
    chosen->block = -1;
    chosen->windowSize = 0;
    chosen->refs.fetch_sub(1, std::memory_order_acq_rel);
    chosen->busy.store(0, std::memory_order_release);
    return nullptr;
}

// For callers that don't hold m_CacheLock. ResetCacheEntry already runs under it and uses
// GetDecompressor directly.
Decompressor* ArchiveStorageReader::GetDecompressorLocked(uint32_t codec)
{
    Mutex::AutoLock lock(m_CacheLock);
    return GetDecompressor(codec);
}

Decompressor* ArchiveStorageReader::GetDecompressor(uint32_t codec)
{
    // Codec numbers past the slots have no decompressor.
    if (codec >= kDecompressorSlots || codec == 0)
        return nullptr;
    // Created at the first use and kept until the destructor, one for each codec.
    if (m_Decompressors[codec] == nullptr && codec < 4)
        m_Decompressors[codec] = CreateDecompressor(int(codec), kMemFile);
    return m_Decompressors[codec];
}

// Prepares an entry for a block from its first byte; the caller holds m_CacheLock and owns the
// entry. The window and input buffers stay for reuse, only their counts are reset.
void ArchiveStorageReader::ResetCacheEntry(ArchiveBlockCacheEntry& entry, int32_t blockIndex)
{
    const ArchiveStorageBlock& block = m_BlocksInfo.blocks[size_t(blockIndex)];
    // A stream state is kept when the new block uses the same codec. Otherwise the decompressor
    // that began it must end it, which needs the old `streamCodec` before it is overwritten.
    if (entry.stream != nullptr && (!block.IsStreamed() || entry.streamCodec != int32_t(block.Codec())))
    {
        if (Decompressor* old = GetDecompressor(uint32_t(entry.streamCodec)))
            old->StreamEnd(entry.stream);
        entry.stream = nullptr;
        entry.streamCodec = -1;
    }
    entry.block = blockIndex;
    entry.position = 0;
    entry.windowSize = 0;
    entry.streamStarted = false;
    if (block.IsStreamed() && block.Codec() != 0)
    {
        if (Decompressor* decompressor = GetDecompressor(block.Codec()))
        {
            if (decompressor->StreamBegin(entry.stream, block.uncompressedSize))
                entry.streamCodec = int32_t(block.Codec());
        }
    }
    entry.inputSize = 0;
    entry.inputConsumed = 0;
    entry.compressedRead = 0;
    entry.stamp = ++m_UseCounter;
}

namespace
{
// Makes room for `need` bytes without keeping the old contents. When the allocation fails, the old
// buffer and capacity stay as they were.
bool EnsureCapacity(uint8_t*& buffer, uint32_t& capacity, uint32_t need)
{
    if (capacity >= need && buffer != nullptr)
        return true;
    uint8_t* grown = AllocateBytes(need);
    if (grown == nullptr)
        return false;
    if (buffer != nullptr)
        ORVEX_FREE(kMemFile, buffer);
    buffer = grown;
    capacity = need;
    return true;
}
} // namespace

// Returns 0 when the window holds the entire block, 1 when its bytes end early, -1 when it can't
// be decoded and -2 when the read failed. The window's size is set only at the end, so a failure
// never exposes half a block.
int ArchiveStorageReader::DecodeWholeBlock(ArchiveBlockCacheEntry& entry)
{
    const ArchiveStorageBlock& block = m_BlocksInfo.blocks[size_t(entry.block)];
    Decompressor* decompressor = GetDecompressorLocked(block.Codec());
    if (decompressor == nullptr)
        return -1;
    if (!EnsureCapacity(entry.window, entry.windowCapacity, block.uncompressedSize))
        return -1;
    uint64_t start = m_CompressedStarts[size_t(entry.block)];
    uint64_t got = 0;
    // Equal sizes mean that the block was stored as it is despite its codec, so the bytes are read
    // straight into the window.
    if (block.compressedSize != block.uncompressedSize)
    {
        if (block.compressedSize > kArchiveMaxBlockSize)
            return -1;
        uint8_t* input = AllocateBytes(block.compressedSize);
        if (input == nullptr)
            return -1;
        int result = 0;
        if (!ReadRaw(start, block.compressedSize, input, &got))
            result = -2;
        else if (got < block.compressedSize)
            result = 1;
        else
        {
            size_t srcSize = block.compressedSize, dstSize = block.uncompressedSize;
            if (!decompressor->Decompress(input, &srcSize, entry.window, &dstSize) || dstSize != block.uncompressedSize)
                result = -1;
        }
        ORVEX_FREE(kMemFile, input);
        if (result != 0)
            return result;
    }
    else
    {
        if (!ReadRaw(start, block.uncompressedSize, entry.window, &got))
            return -2;
        if (got < block.uncompressedSize)
            return 1;
    }
    entry.position = 0;
    entry.windowSize = block.uncompressedSize;
    return 0;
}

// Replaces the window by the next piece of the stream, so bytes behind it are gone for this entry.
// For a block of 250 bytes and a window of 100, successive full windows hold 100, 100 and 50. On 1
// the bytes decoded so far stay in the window, and the next call continues behind them.
int ArchiveStorageReader::DecodeStreamWindow(ArchiveBlockCacheEntry& entry)
{
    const ArchiveStorageBlock& block = m_BlocksInfo.blocks[size_t(entry.block)];
    Decompressor* decompressor = GetDecompressorLocked(block.Codec());
    if (decompressor == nullptr || entry.stream == nullptr)
        return -1;
    entry.position += entry.windowSize;
    entry.windowSize = 0;
    uint32_t left = block.uncompressedSize - std::min(block.uncompressedSize, entry.position);
    uint32_t target = std::min(kStreamWindowSize, left);
    if (!EnsureCapacity(entry.window, entry.windowCapacity, kStreamWindowSize))
        return -1;
    if (entry.input == nullptr)
    {
        entry.input = AllocateBytes(kStreamWindowSize);
        if (entry.input == nullptr)
            return -1;
    }
    uint64_t start = m_CompressedStarts[size_t(entry.block)];
    // Keeps the unconsumed input and appends the block's next compressed
    // bytes: 0 read some, 1 none have arrived, -2 the read failed.
    auto fetchInput = [&](uint32_t unconsumed) -> int
    {
        // The leftover bytes move to the front to make room behind them; the two ranges may
        // overlap, hence memmove.
        if (unconsumed != 0)
            std::memmove(entry.input, entry.input + entry.inputConsumed, unconsumed);
        entry.inputConsumed = 0;
        entry.inputSize = unconsumed;
        uint64_t want = std::min<uint64_t>(kStreamWindowSize - unconsumed, block.compressedSize - entry.compressedRead);
        uint64_t got = 0;
        if (!ReadRaw(start + entry.compressedRead, want, entry.input + unconsumed, &got))
            return -2;
        if (got == 0)
            return 1;
        entry.inputSize += uint32_t(got);
        entry.compressedRead += got;
        return 0;
    };
    while (entry.windowSize < target)
    {
        uint32_t unconsumed = entry.inputSize - entry.inputConsumed;
        bool moreCompressed = entry.compressedRead < block.compressedSize;
        // The first step needs the property bytes in one piece.
        bool needMore = unconsumed == 0 || (!entry.streamStarted && unconsumed < kWebPropertyBytes);
        if (needMore && moreCompressed)
        {
            int fetched = fetchInput(unconsumed);
            if (fetched != 0)
                return fetched;
            // A fetch may bring fewer bytes than needed, for example 3 of the 5 property bytes, so
            // the conditions are checked anew.
            continue;
        }
        // The block's compressed bytes are used up before the window reached its target, so no
        // more can be decoded.
        if (unconsumed == 0)
            return 1;
        // An LZMA stream keeps as much history as its dictionary states, up to
        // the block's size: a damaged header can ask for gigabytes.
        if (!entry.streamStarted && block.Codec() == kCompressionLzma &&
            LzmaHistorySize(entry.input + entry.inputConsumed, block.uncompressedSize) > kLzmaMaxHistorySize)
        {
            ORVEX_ERROR("Archive file %s: block %d is an LZMA stream of %u bytes stating a dictionary of %u bytes; "
                        "the decoder keeps at most %llu bytes of history.",
                        ArchiveName(m_Entry), int(entry.block), block.uncompressedSize,
                        LzmaStatedDictionarySize(entry.input + entry.inputConsumed),
                        (unsigned long long)kLzmaMaxHistorySize);
            return -1;
        }
        size_t srcSize = unconsumed;
        size_t dstSize = target - entry.windowSize;
        // The decoder is told to finish only when all the input has been fetched and this window
        // reaches the end of the block.
        bool last = entry.compressedRead == block.compressedSize && entry.position + target == block.uncompressedSize;
        if (!decompressor->StreamDecompress(entry.stream, entry.input + entry.inputConsumed, &srcSize,
                                            entry.window + entry.windowSize, &dstSize, last))
            return -1;
        entry.streamStarted = true;
        // No input taken and no output made: the same call would repeat forever. More input can
        // help only if the block has some left and the buffer has room for it.
        if (srcSize == 0 && dstSize == 0)
        {
            if (!moreCompressed || unconsumed >= kStreamWindowSize)
                return 1;
            // The decoder wants more input than is buffered: fetch it.
            int fetched = fetchInput(unconsumed);
            if (fetched != 0)
                return fetched;
            continue;
        }
        entry.inputConsumed += uint32_t(srcSize);
        entry.windowSize += uint32_t(dstSize);
    }
    return 0;
}

// Frees the buffers and ends the stream. It takes m_CacheLock to get the decompressor, so it is
// called without that lock.
void ArchiveStorageReader::FreeEntry(ArchiveBlockCacheEntry* entry)
{
    if (entry->stream != nullptr)
    {
        if (Decompressor* decompressor = GetDecompressorLocked(uint32_t(entry->streamCodec)))
            decompressor->StreamEnd(entry->stream);
    }
    if (entry->window != nullptr)
        ORVEX_FREE(kMemFile, entry->window);
    if (entry->input != nullptr)
        ORVEX_FREE(kMemFile, entry->input);
    ORVEX_DELETE(entry, kMemFile);
}

void ArchiveStorageReader::ClearCache()
{
    // The list is emptied under the lock and the entries are freed after it, because FreeEntry
    // takes the lock itself.
    dynamic_array<ArchiveBlockCacheEntry*> entries(kMemFile);
    {
        Mutex::AutoLock lock(m_CacheLock);
        entries = m_Cache;
        m_Cache.clear();
    }
    for (ArchiveBlockCacheEntry* entry : entries)
        FreeEntry(entry);
}

// Tries to parse the old directory from the decoded bytes at the start of the data. Until that
// succeeds, the bytes of successive reads are gathered in m_DirectoryAccumulator.
void ArchiveStorageReader::FeedDirectoryData(uint64_t offset, const void* bytes, uint64_t count)
{
    Mutex::AutoLock lock(m_DirectoryLock);
    // Another reader may have completed the directory while this one waited for the lock.
    if (IsDirectoryKnown())
        return;
    dynamic_array<ArchiveNode> nodes(kMemFile);
    // When the first read from offset 0 already holds the entire directory, it is parsed in place
    // and nothing is gathered.
    if (m_DirectoryAccumulator == nullptr && offset == 0)
    {
        ArchiveMemorySource memory(bytes, count);
        ArchiveCursor cursor(memory, 0, count);
        if (ReadOldArchiveDirectory(cursor, nodes) == 0)
        {
            m_Nodes = nodes;
            m_DirectoryKnown.store(true, std::memory_order_release);
            return;
        }
    }
    if (m_DirectoryAccumulator == nullptr)
        m_DirectoryAccumulator = ORVEX_NEW(MemoryFileStream, kMemFile, kMemFile, nullptr, kFileOpenReadWrite);
    // With 300 bytes gathered, a read starting at 200 is dropped and one starting at 300 is added.
    if (offset < m_DirectoryAccumulator->Size())
        return;
    uint64_t written = 0;
    m_DirectoryAccumulator->WriteAt(offset, count, bytes, &written);
    uint64_t size = m_DirectoryAccumulator->Size();
    // The parser needs the bytes in one piece and from the beginning, so each attempt parses a
    // fresh copy of all that was gathered.
    uint8_t* copy = AllocateBytes(size);
    if (copy == nullptr)
        return;
    uint64_t got = 0;
    m_DirectoryAccumulator->ReadAt(0, size, copy, &got);
    ArchiveMemorySource memory(copy, got);
    ArchiveCursor cursor(memory, 0, got);
    if (ReadOldArchiveDirectory(cursor, nodes) == 0)
    {
        m_Nodes = nodes;
        m_DirectoryKnown.store(true, std::memory_order_release);
        ORVEX_DELETE(m_DirectoryAccumulator, kMemFile);
        m_DirectoryAccumulator = nullptr;
    }
    ORVEX_FREE(kMemFile, copy);
}
