#pragma once

// Writes a file-system archive, format version 6, from data blocks and a
// node list. Staged layout: data goes to "<path>.tmp" first and the archive
// becomes header, blocks info, data (a CRC-32 of the data is kept). Direct
// layout: header room is reserved, then data and blocks info follow
// (kArchiveBlocksInfoAtTheEnd; no CRC). The blocks info is stored
// uncompressed with the directory combined.
//
// Order of calls: Open, per block BeginBlock and AddData, AddNode for every
// node (any time), Finalize. A chunked block becomes one archive block per
// chunk, stored with codec 0 where compression does not shrink it; a streamed
// block is one compression stream (codec 0 only: LZ4 has no stream mode).
// Every failure logs one error naming the archive and returns false; nothing
// is rolled back. One thread at a time.

#include <cstdint>

#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"

class ArchiveStorageWriter
{
public:
    static constexpr uint32_t kStreamOutputSize = 131072;
    static constexpr uint32_t kStagedCopySize = 32768;

    ArchiveStorageWriter();
    ~ArchiveStorageWriter();
    ArchiveStorageWriter(const ArchiveStorageWriter&) = delete;
    ArchiveStorageWriter& operator=(const ArchiveStorageWriter&) = delete;

    bool Open(const char* path, bool staged);
    bool BeginBlock(bool streamed, int codec, int level, uint32_t chunkSize);
    bool AddData(const void* bytes, uint64_t count);
    bool EndBlock();
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    // On success stores the CRC-32 of the data (staged) or 0 (direct).
    bool Finalize(uint32_t* crc = nullptr);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const dynamic_array<ArchiveStorageBlock>& GetBlocks() const { return m_BlocksInfo.blocks; }
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }

private:
    bool IsStaged() const { return (m_Header.flags & kArchiveBlocksInfoAtTheEnd) == 0; }
    // Writes one chunk (pending bytes or a whole chunk of the caller's) as a block.
    bool WriteCompressedChunk(const uint8_t* bytes, uint32_t count);
    bool CompressStream(const uint8_t* bytes, uint64_t count, bool last);
    bool WriteAll(FileAccessor& file, const void* bytes, uint64_t count);
    bool WriteBlocksInfo();
    bool WriteHeader();
    void DropCompressor();

    CoreString m_Path;
    CoreString m_TempPath;
    FileAccessor m_File;
    ArchiveHeader m_Header;
    ArchiveBlocksInfo m_BlocksInfo;
    dynamic_array<ArchiveNode> m_Nodes;
    uint64_t m_CompressedTotal;
    uint32_t m_Crc;
    bool m_BlockStarted;
    uint16_t m_BlockFlags;
    uint32_t m_BlockUncompressed;
    uint32_t m_BlockCompressed;
    uint32_t m_ChunkSize;
    int m_Level;
    Compressor* m_Compressor;
    bool m_StreamOpen;
    // Bytes of a chunk not yet complete; whole chunks of the caller's bytes
    // are compressed in place, without this copy.
    dynamic_array<uint8_t> m_Pending;
    dynamic_array<uint8_t> m_Output;
};
