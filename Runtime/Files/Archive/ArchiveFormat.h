#pragma once

// The archive container: a file of named nodes whose bytes are a sequence of
// independently compressed blocks. Four kinds are read, told apart by the
// signature at the start: "OrvexFS" (versions 0-6; the one kind written, as
// version 6), "OrvexRaw" (old, uncompressed), "OrvexWeb" (old, one LZMA
// stream; with version 6 a file-system archive) and "OrvexArchive" (old,
// indexed, version 5). Every integer is big-endian; strings end with a zero
// byte; nothing is aligned or padded.
//
// File-system archive: header, then blocks info and data (staged layout) or
// data and blocks info (direct layout, kArchiveBlocksInfoAtTheEnd). The blocks
// info is a 16-byte hash (carried, never checked), the block list and, with
// kArchiveBlocksAndDirectoryInfoCombined, the directory.
//
// Counts and sizes come from the file: every parser here bounds a count by the
// bytes that can hold it before it allocates (a block takes 10 bytes of the
// blocks info, a node at least 21, an old node at least 9), and refuses a
// block that decodes to more than kArchiveMaxBlockSize bytes.
//
// Where the archive code lives (all orvex_files): the reader, writer and
// download converter here in Runtime/Files/Archive (ArchiveStorageReader.h,
// ArchiveStorageWriter.h, ArchiveStreamConverter.h); the handlers over
// archives, the player data archive and moves across handlers beside the file
// system (Runtime/Files/FileSystem: ArchiveFileSystem.h, PlayerDataArchive.h,
// FileSystemMoves.cpp). A block decoded whole is at most 256 MiB; the block
// cache holds at most 32 entries (a reader past that decodes into an entry of
// its own). Start-up installs the data archive with
// InstallPlayerDataArchive(dataFolder); clean-up may undo it with
// RemovePlayerDataArchive().

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

enum ArchiveFlags : uint32_t
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveBlocksAndDirectoryInfoCombined = 0x40,
    kArchiveBlocksInfoAtTheEnd = 0x80,
    kArchiveWebSignature = 0x100,
};

enum ArchiveStorageBlockFlags : uint16_t
{
    kStorageBlockCompressionTypeMask = 0x3F,
    kStorageBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 0x1,
    kArchiveNodeSerializedFile = 0x4,
};

enum ArchiveKind
{
    kArchiveKindNone,
    kArchiveKindFileSystem, // "OrvexFS"
    kArchiveKindRaw,        // "OrvexRaw"
    kArchiveKindWeb,        // "OrvexWeb" (old layout)
    kArchiveKindIndexed,    // "OrvexArchive"
};

extern const char kArchiveSignatureFileSystem[]; // "OrvexFS"
extern const char kArchiveSignatureRaw[];        // "OrvexRaw"
extern const char kArchiveSignatureWeb[];        // "OrvexWeb"
extern const char kArchiveSignatureIndexed[];    // "OrvexArchive"

const uint32_t kArchiveWrittenVersion = 6;
extern const char kArchiveMinimumPlayerVersion[]; // "5.x.x"
// Largest uncompressed size of one block that is decoded as a whole.
const uint32_t kArchiveMaxBlockSize = 256u * 1024u * 1024u;

struct ArchiveHeader
{
    ArchiveKind kind = kArchiveKindNone;
    uint32_t version = 0;
    CoreString minimumPlayerVersion{kMemFile};
    CoreString engineVersion{kMemFile};
    uint64_t totalSize = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;
    // Old kinds: where the data starts (the "header size" field, the indexed
    // archive's stored data offset).
    uint64_t oldDataOffset = 0;

    const char* Signature() const;
    // The lengths of the three strings + 27; with kArchiveWebSignature the
    // signature counts as 10 bytes.
    uint64_t GetHeaderSize() const;
    uint64_t GetBlocksInfoOffset() const;
    uint64_t GetDataOffset() const;
    // Bytes that must be there before the archive can be opened; 0 while not
    // known (blocks info at the end without a total size).
    uint64_t GetBytesNeededToOpen() const;
    uint32_t Codec() const { return flags & kArchiveCompressionTypeMask; }
};

struct ArchiveStorageBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    uint32_t Codec() const { return flags & kStorageBlockCompressionTypeMask; }
    bool IsStreamed() const { return (flags & kStorageBlockStreamed) != 0; }
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    CoreString path{kMemFile};
};

struct ArchiveBlocksInfo
{
    uint8_t hash[16] = {};
    dynamic_array<ArchiveStorageBlock> blocks{kMemFile};
};

// Where the parsers read from: positioned reads that may come up short.
class ArchiveByteSource
{
public:
    virtual ~ArchiveByteSource() {}
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) = 0;
};

// Bytes in memory as a source.
class ArchiveMemorySource : public ArchiveByteSource
{
public:
    ArchiveMemorySource(const void* bytes, uint64_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size) {}
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;

private:
    const uint8_t* m_Bytes;
    uint64_t m_Size;
};

// A big-endian cursor over a source, limited to [position, limit). Every
// read reports false when the bytes end first.
class ArchiveCursor
{
public:
    ArchiveCursor(ArchiveByteSource& source, uint64_t position, uint64_t limit = ~uint64_t(0))
        : m_Source(source), m_Position(position), m_Limit(limit)
    {
    }
    bool ReadBytes(void* out, uint64_t count);
    bool ReadU16(uint16_t& out);
    bool ReadU32(uint32_t& out);
    bool ReadU64(uint64_t& out);
    // Up to the zero byte; false when none comes within `maxLength` bytes or
    // before the limit.
    bool ReadString(CoreString& out, uint64_t maxLength = ~uint64_t(0));
    bool Skip(uint64_t count);
    uint64_t Position() const { return m_Position; }
    void SetPosition(uint64_t position) { m_Position = position; }
    uint64_t Limit() const { return m_Limit; }
    // Bytes left before the limit (the limit may be unknown: then huge).
    uint64_t Remaining() const { return m_Limit > m_Position ? m_Limit - m_Position : 0; }

private:
    ArchiveByteSource& m_Source;
    uint64_t m_Position;
    uint64_t m_Limit;
};

// Results of the parsers: 0 read, 1 the bytes ended too early, -1 not a
// readable archive.
int ReadArchiveSignature(ArchiveCursor& cursor, ArchiveKind& kind);
bool IsArchiveSignature(const void* bytes, uint64_t size);
// The file-system header after its signature.
int ReadArchiveHeaderFields(ArchiveCursor& cursor, ArchiveHeader& header);
// The old "OrvexRaw"/"OrvexWeb" header after its signature; `lastPair` gets
// the compressed and uncompressed size of the whole data stream.
int ReadOldArchiveHeader(ArchiveCursor& cursor, ArchiveHeader& header, ArchiveStorageBlock& stream);
// The hash and the block list; `blocksInfoSize` bounds the block count.
int ReadArchiveBlocksInfo(ArchiveCursor& cursor, uint64_t blocksInfoSize, ArchiveBlocksInfo& info);
int ReadArchiveDirectory(ArchiveCursor& cursor, dynamic_array<ArchiveNode>& nodes);
// The old directory at the start of an old archive's data.
int ReadOldArchiveDirectory(ArchiveCursor& cursor, dynamic_array<ArchiveNode>& nodes);
// The "OrvexArchive" index at its absolute position `indexPosition`.
int ReadIndexedArchive(ArchiveCursor& cursor, ArchiveHeader& header, ArchiveBlocksInfo& info,
                       dynamic_array<ArchiveNode>& nodes);

// The old directory marks a node as a serialized file when the text after the
// last '.' of its path (none when no '.' follows the last '/') is empty,
// "assets" or "sharedAssets".
uint32_t OldArchiveNodeFlags(const char* path);

// Byte sizes of the written blocks info: 16 + 4 + 10 x blocks + 4 + per node
// 21 + path length.
uint64_t ArchiveBlocksInfoSize(const dynamic_array<ArchiveStorageBlock>& blocks,
                               const dynamic_array<ArchiveNode>& nodes);

// Big-endian stores for the writer.
void StoreBigEndian16(uint8_t* out, uint16_t value);
void StoreBigEndian32(uint8_t* out, uint32_t value);
void StoreBigEndian64(uint8_t* out, uint64_t value);
