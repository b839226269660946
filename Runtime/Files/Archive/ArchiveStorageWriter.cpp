/*
 * Turns the bytes given to AddData into storage blocks on disk and then, in Finalize, adds the
 * tables that make them an archive. BeginBlock chooses the compressor, and AddData passes bytes
 * either to WriteCompressedChunk, which records a block per chunk, or to CompressStream, whose
 * running sizes EndBlock records as one block. Both append at the current position of m_File and
 * add to m_CompressedTotal, so nothing else may move that position between Open and Finalize. The
 * layout is remembered only as a bit in m_Header.flags, which IsStaged reads. Finalize ends the
 * open block, then calls WriteBlocksInfo, which fills in the header's sizes, and WriteHeader,
 * which stores them.
 */
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Files/FileSystem/FileSystem.h"

// The version strings set here count towards GetHeaderSize. The direct layout reserves that room
// in Open and fills it in Finalize, so the strings must not change in between.
ArchiveStorageWriter::ArchiveStorageWriter()
    : m_Path(kMemFile), m_TempPath(kMemFile), m_Nodes(kMemFile), m_CompressedTotal(0), m_Crc(0),
      m_BlockStarted(false), m_BlockFlags(0), m_BlockUncompressed(0), m_BlockCompressed(0), m_ChunkSize(0), m_Level(5),
      m_Compressor(nullptr), m_StreamOpen(false), m_Pending(kMemFile), m_Output(kMemFile)
{
    m_Header.kind = kArchiveKindFileSystem;
    m_Header.version = kArchiveWrittenVersion;
    m_Header.minimumPlayerVersion = kArchiveMinimumPlayerVersion;
    m_Header.engineVersion = kPlayerEngineVersion;
}

// Closing does not finalize: if Finalize never ran, the file is left without its header and a
// staged temporary file stays on disk.
ArchiveStorageWriter::~ArchiveStorageWriter()
{
    DropCompressor();
    m_File.Close();
}

// Leaves m_Compressor null, which the rest of the class reads as "store the bytes as they are". An
// open stream is ended before its codec is destroyed.
void ArchiveStorageWriter::DropCompressor()
{
    if (m_Compressor == nullptr)
        return;
    if (m_StreamOpen)
        m_Compressor->StreamEnd();
    m_StreamOpen = false;
    DestroyCodec(m_Compressor, kMemFile);
    m_Compressor = nullptr;
}

bool ArchiveStorageWriter::Open(const char* path, bool staged)
{
    m_Path = path;
    m_Nodes.clear();
    m_BlocksInfo.blocks.clear();
    std::memset(m_BlocksInfo.hash, 0, sizeof(m_BlocksInfo.hash));
    m_CompressedTotal = 0;
    m_BlockStarted = false;
    m_Pending.clear();
    // From here on this bit alone tells IsStaged which layout is in use, so it has to be set
    // before any data is written.
    if (staged)
        m_Header.flags &= ~uint32_t(kArchiveBlocksInfoAtTheEnd);
    else
        m_Header.flags |= kArchiveBlocksInfoAtTheEnd;
    // The running CRC value is only started here; Finalize completes it with Crc32Finish.
    m_Crc = staged ? Crc32Begin() : 0;
    m_TempPath = m_Path;
    if (staged)
        m_TempPath += ".tmp";
    if (!m_File.Open(m_TempPath.c_str(), kFileOpenWrite))
    {
        ORVEX_ERROR("Unable to open archive file for writing: '%s'", m_TempPath.c_str());
        return false;
    }
    // The staged temporary file gets no header room: it holds block data from byte 0, so its
    // length can be checked against m_CompressedTotal when it is copied.
    if (!staged)
    {
        uint64_t headerSize = m_Header.GetHeaderSize();
        if (!m_File.SetSize(headerSize) || !m_File.Seek(int64_t(headerSize), kFileSeekBegin))
        {
            ORVEX_ERROR("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
            return false;
        }
    }
    return true;
}

// Begins a block, first ending one that is still open, so callers need no EndBlock between blocks.
// When this fails no block is open, and a following AddData is refused.
bool ArchiveStorageWriter::BeginBlock(bool streamed, int codec, int level, uint32_t chunkSize)
{
    if (m_BlockStarted && !EndBlock())
        return false;
    // A compressor is kept from block to block while the codec stays the same. Switching to codec
    // 0 drops it and creates none.
    if (m_Compressor != nullptr && int(m_Compressor->GetType()) != codec)
        DropCompressor();
    if (m_Compressor == nullptr && codec != 0)
    {
        m_Compressor = CreateCompressor(codec, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    if (streamed && m_Compressor != nullptr)
    {
        if (m_StreamOpen)
            m_Compressor->StreamEnd();
        m_StreamOpen = m_Compressor->StreamBegin();
        if (!m_StreamOpen)
            return false;
    }
    // A chunk size of 0 would keep AddData looping forever on empty chunks, so it becomes 1.
    m_ChunkSize = chunkSize != 0 ? chunkSize : 1;
    m_Level = level;
    m_BlockFlags = uint16_t((codec & kStorageBlockCompressionTypeMask) | (streamed ? kStorageBlockStreamed : 0));
    m_BlockUncompressed = 0;
    m_BlockCompressed = 0;
    m_BlockStarted = true;
    return true;
}

// A short write counts as a failure. An empty write succeeds without touching the file, so `bytes`
// may then be null.
bool ArchiveStorageWriter::WriteAll(FileAccessor& file, const void* bytes, uint64_t count)
{
    uint64_t written = 0;
    return count == 0 || (file.Write(count, bytes, &written) && written == count);
}

bool ArchiveStorageWriter::WriteCompressedChunk(const uint8_t* bytes, uint32_t count)
{
    // An empty chunk adds no block, which lets EndBlock call this even when the data ended exactly
    // on a chunk boundary.
    if (count == 0)
        return true;
    // The CRC covers the uncompressed bytes, so it does not depend on the codec or on which chunks
    // ended up stored raw.
    if (IsStaged())
        m_Crc = Crc32Update(m_Crc, bytes, count);
    // The flags are a local copy: a chunk stored raw loses its codec bits only in its own block,
    // and the next chunk is tried with the compressor again. A result of exactly `count` bytes is
    // also stored raw.
    const uint8_t* chosen = bytes;
    uint32_t chosenSize = count;
    uint16_t flags = m_BlockFlags;
    if (m_Compressor != nullptr)
    {
        // An output as large as the input: a chunk that does not shrink runs out of room.
        m_Output.resize_uninitialized(count);
        size_t produced = count;
        if (m_Compressor->Compress(bytes, count, m_Output.begin(), &produced) && produced < count)
        {
            chosen = m_Output.begin();
            chosenSize = uint32_t(produced);
        }
        else
            flags = uint16_t(flags & ~kStorageBlockCompressionTypeMask);
    }
    if (!WriteAll(m_File, chosen, chosenSize))
    {
        ORVEX_ERROR("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
        return false;
    }
    m_CompressedTotal += chosenSize;
    ArchiveStorageBlock block;
    block.uncompressedSize = count;
    block.compressedSize = chosenSize;
    block.flags = flags;
    m_BlocksInfo.blocks.push_back(block);
    m_BlockUncompressed = 0;
    m_BlockCompressed = 0;
    return true;
}

// Feeds the open stream and writes out whatever it produces. With `last` set it flushes the
// stream's tail, and EndBlock then passes null and 0 for the input.
bool ArchiveStorageWriter::CompressStream(const uint8_t* bytes, uint64_t count, bool last)
{
    if (IsStaged() && count != 0)
        m_Crc = Crc32Update(m_Crc, bytes, size_t(count));
    if (m_Compressor == nullptr)
    {
        if (!WriteAll(m_File, bytes, count))
        {
            ORVEX_ERROR("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        m_BlockUncompressed += uint32_t(count);
        m_BlockCompressed += uint32_t(count);
        m_CompressedTotal += count;
        return true;
    }
    m_Output.resize_uninitialized(kStreamOutputSize);
    for (;;)
    {
        // Both sizes go in as the room available and come back as the amount used, so they are set
        // again on every pass.
        size_t consumed = size_t(count);
        size_t produced = kStreamOutputSize;
        if (!m_Compressor->StreamCompress(bytes, &consumed, m_Output.begin(), &produced, last))
        {
            ORVEX_ERROR("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
            return false;
        }
        if (produced != 0 && !WriteAll(m_File, m_Output.begin(), produced))
        {
            ORVEX_ERROR("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        bytes += consumed;
        count -= consumed;
        m_BlockUncompressed += uint32_t(consumed);
        m_BlockCompressed += uint32_t(produced);
        m_CompressedTotal += produced;
        // Ordinary data is done once all input is consumed, even if the codec still holds output
        // back. The final flush repeats until a call produces nothing, since the tail may exceed
        // one output buffer.
        if (count == 0 && (!last || produced == 0))
            return true;
        if (consumed == 0 && produced == 0)
            return !last;
    }
}

bool ArchiveStorageWriter::AddData(const void* data, uint64_t count)
{
    if (!m_BlockStarted)
    {
        ORVEX_ERROR("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if ((m_BlockFlags & kStorageBlockStreamed) != 0)
    {
        if (!m_Pending.empty())
        {
            ORVEX_ERROR("Compression buffer must not be used for the streamed block!");
            return false;
        }
        return CompressStream(bytes, count, false);
    }
    // With a chunk size of 100, adding 30 bytes leaves 30 pending. Adding 250 more takes 70 to
    // complete that chunk, writes the next 100 straight from the caller's memory and leaves 80
    // pending for EndBlock. The direct path requires m_Pending to be empty, otherwise bytes would
    // be written out of order.
    while (count > 0)
    {
        if (m_Pending.empty() && count >= m_ChunkSize)
        {
            if (!WriteCompressedChunk(bytes, m_ChunkSize))
                return false;
            bytes += m_ChunkSize;
            count -= m_ChunkSize;
            continue;
        }
        uint64_t room = m_ChunkSize - m_Pending.size();
        uint64_t take = count < room ? count : room;
        size_t old = m_Pending.size();
        m_Pending.resize_uninitialized(old + size_t(take));
        std::memcpy(m_Pending.begin() + old, bytes, size_t(take));
        bytes += take;
        count -= take;
        m_BlockUncompressed += uint32_t(take);
        if (m_Pending.size() == m_ChunkSize)
        {
            if (!WriteCompressedChunk(m_Pending.begin(), uint32_t(m_Pending.size())))
                return false;
            m_Pending.clear();
        }
    }
    return true;
}

bool ArchiveStorageWriter::EndBlock()
{
    if (!m_BlockStarted)
    {
        ORVEX_ERROR("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    // Cleared before any work, so the block counts as ended even when writing its rest fails.
    m_BlockStarted = false;
    if ((m_BlockFlags & kStorageBlockStreamed) == 0)
    {
        bool written = WriteCompressedChunk(m_Pending.begin(), uint32_t(m_Pending.size()));
        m_Pending.clear();
        return written;
    }
    if (m_Compressor != nullptr && !CompressStream(nullptr, 0, true))
        return false;
    // A stream that took in and produced nothing gets no entry in the block table.
    if (m_BlockUncompressed != 0 || m_BlockCompressed != 0)
    {
        ArchiveStorageBlock block;
        block.uncompressedSize = m_BlockUncompressed;
        block.compressedSize = m_BlockCompressed;
        block.flags = m_BlockFlags;
        m_BlocksInfo.blocks.push_back(block);
    }
    m_BlockUncompressed = 0;
    m_BlockCompressed = 0;
    return true;
}

// Checks the new node against all earlier ones, by exact path and by range. The range is not
// compared with the amount of data added, so nodes may be added before their data.
bool ArchiveStorageWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    for (const ArchiveNode& node : m_Nodes)
        if (node.path == path)
        {
            ORVEX_ERROR("Node '%s' already exists in the archive", path);
            return false;
        }
    // Beside a node covering 100 to 200, an empty node at 100 or 200 is accepted and one at 150 is
    // refused. The reverse holds too: with an empty node at 100, a new range 50 to 150 is refused
    // but 100 to 200 is accepted.
    for (const ArchiveNode& node : m_Nodes)
    {
        // Half-open ranges; an empty range overlaps a node it lies strictly inside.
        bool overlaps = size == 0 ? (offset > node.offset && offset < node.offset + node.size)
                                  : (offset < node.offset + node.size && node.offset < offset + size &&
                                     (node.size != 0 || (node.offset > offset && node.offset < offset + size)));
        if (overlaps)
        {
            ORVEX_ERROR("Node '%s' overlaps with existing node '%s' in the archive", path, node.path.c_str());
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    m_Nodes.push_back(node);
    return true;
}

// Serialises the block and node tables at the current file position and completes the header
// fields, so it must run after the last block and before WriteHeader.
bool ArchiveStorageWriter::WriteBlocksInfo()
{
    // ArchiveBlocksInfoSize must count exactly the bytes stored below: 16 for the hash, 4 for each
    // of the two counts, 10 per block, and 21 plus the path length per node. One block and one
    // node named "a" make 16 + 4 + 10 + 4 + 22 = 56.
    uint64_t size = ArchiveBlocksInfoSize(m_BlocksInfo.blocks, m_Nodes);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_initialized(size_t(size));
    uint8_t* out = buffer.begin();
    std::memcpy(out, m_BlocksInfo.hash, 16);
    out += 16;
    StoreBigEndian32(out, uint32_t(m_BlocksInfo.blocks.size()));
    out += 4;
    for (const ArchiveStorageBlock& block : m_BlocksInfo.blocks)
    {
        StoreBigEndian32(out, block.uncompressedSize);
        StoreBigEndian32(out + 4, block.compressedSize);
        StoreBigEndian16(out + 8, block.flags);
        out += 10;
    }
    StoreBigEndian32(out, uint32_t(m_Nodes.size()));
    out += 4;
    for (const ArchiveNode& node : m_Nodes)
    {
        StoreBigEndian64(out, node.offset);
        StoreBigEndian64(out + 8, node.size);
        StoreBigEndian32(out + 16, node.flags);
        std::memcpy(out + 20, node.path.c_str(), node.path.size() + 1);
        out += 21 + node.path.size();
    }
    // The codec bits are cleared because the tables are stored raw, which is also why both sizes
    // below are equal.
    m_Header.flags = (m_Header.flags & ~uint32_t(kArchiveCompressionTypeMask)) | kArchiveBlocksAndDirectoryInfoCombined;
    m_Header.compressedBlocksInfoSize = uint32_t(size);
    m_Header.uncompressedBlocksInfoSize = uint32_t(size);
    m_Header.totalSize = m_Header.GetHeaderSize() + size + m_CompressedTotal;
    if (!WriteAll(m_File, buffer.begin(), size))
    {
        ORVEX_ERROR("Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }
    return true;
}

bool ArchiveStorageWriter::WriteHeader()
{
    uint64_t headerSize = m_Header.GetHeaderSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_initialized(size_t(headerSize));
    uint8_t* out = buffer.begin();
    // Strings are stored with their terminating zero, and `out` moves past it.
    auto putString = [&out](const char* text) {
        size_t n = std::strlen(text) + 1;
        std::memcpy(out, text, n);
        out += n;
    };
    putString(kArchiveSignatureFileSystem);
    StoreBigEndian32(out, m_Header.version);
    out += 4;
    putString(m_Header.minimumPlayerVersion.c_str());
    putString(m_Header.engineVersion.c_str());
    // The last 20 bytes are fixed fields addressed from `out`, which is not advanced any more.
    StoreBigEndian64(out, m_Header.totalSize);
    StoreBigEndian32(out + 8, m_Header.compressedBlocksInfoSize);
    StoreBigEndian32(out + 12, m_Header.uncompressedBlocksInfoSize);
    StoreBigEndian32(out + 16, m_Header.flags);
    if (!m_File.Seek(0, kFileSeekBegin))
    {
        ORVEX_ERROR("Unable to seek archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (!WriteAll(m_File, buffer.begin(), headerSize))
    {
        ORVEX_ERROR("Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }
    return true;
}

// Needs a block that is still open: EndBlock fails without one, so the caller must not end the
// last block itself, and at least one BeginBlock is required.
bool ArchiveStorageWriter::Finalize(uint32_t* crc)
{
    if (!EndBlock())
    {
        ORVEX_ERROR("Unable to process final block of to archive file: '%s'", m_Path.c_str());
        return false;
    }
    uint64_t headerSize = m_Header.GetHeaderSize();
    bool staged = IsStaged();
    if (staged)
    {
        if (!m_File.Close())
        {
            ORVEX_ERROR("Failed to close temporary archive file: '%s'", m_TempPath.c_str());
            return false;
        }
        // m_File now switches from the temporary file to the final one, positioned after the
        // header room so that the blocks info lands in front of the data.
        if (!m_File.Open(m_Path.c_str(), kFileOpenWrite))
        {
            ORVEX_ERROR("Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        if (!m_File.SetSize(headerSize) || !m_File.Seek(int64_t(headerSize), kFileSeekBegin))
        {
            ORVEX_ERROR("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
            return false;
        }
        m_Crc = Crc32Finish(m_Crc);
    }
    if (!WriteBlocksInfo())
        return false;
    if (staged)
    {
        FileAccessor temp;
        if (!temp.Open(m_TempPath.c_str(), kFileOpenRead))
        {
            ORVEX_ERROR("Unable to open temporary archive file for reading: '%s'", m_TempPath.c_str());
            return false;
        }
        dynamic_array<uint8_t> piece(kMemTempAlloc);
        piece.resize_uninitialized(kStagedCopySize);
        uint64_t copied = 0;
        // The loop stops in the same way at the end of the file and on an error; only the byte
        // count afterwards tells them apart. For 70000 bytes the pieces are 32768, 32768 and 4464.
        for (;;)
        {
            uint64_t got = 0;
            if (!temp.Read(kStagedCopySize, piece.begin(), &got) || got == 0)
                break;
            if (!WriteAll(m_File, piece.begin(), got))
                break;
            copied += got;
        }
        if (copied != m_CompressedTotal)
        {
            ORVEX_ERROR("Copying data failed when creating archive file: '%s'", m_Path.c_str());
            return false;
        }
        // Closed before the path is deleted. The earlier failure returns leave the temporary file
        // in place.
        temp.Close();
        GetFileSystem()->DeletePath(m_TempPath.c_str(), false);
    }
    if (!WriteHeader())
        return false;
    // The same sum as the totalSize stored in the header, so a file with missing or surplus bytes
    // is reported here.
    uint64_t expected = headerSize + m_Header.compressedBlocksInfoSize + m_CompressedTotal;
    uint64_t actual = m_File.Size();
    if (actual != expected)
    {
        ORVEX_ERROR("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                    (unsigned long long)expected, (unsigned long long)actual);
        return false;
    }
    if (!m_File.Close())
    {
        ORVEX_ERROR("Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (crc != nullptr)
        *crc = staged ? m_Crc : 0;
    return true;
}
