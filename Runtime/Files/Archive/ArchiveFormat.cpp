#include "Runtime/Files/Archive/ArchiveFormat.h"

#include <cstring>

const char kArchiveSignatureFileSystem[] = "OrvexFS";
const char kArchiveSignatureRaw[] = "OrvexRaw";
const char kArchiveSignatureWeb[] = "OrvexWeb";
const char kArchiveSignatureIndexed[] = "OrvexArchive";
const char kArchiveMinimumPlayerVersion[] = "5.x.x";

namespace
{
const uint64_t kLongestSignature = sizeof(kArchiveSignatureIndexed);
const uint64_t kBlockEntrySize = 10;
const uint64_t kSmallestNodeSize = 21;
const uint64_t kSmallestOldNodeSize = 9;
const uint64_t kIndexedBlockEntrySize = 8 + 16;
} // namespace

const char* ArchiveHeader::Signature() const
{
    switch (kind)
    {
    case kArchiveKindFileSystem:
        return kArchiveSignatureFileSystem;
    case kArchiveKindRaw:
        return kArchiveSignatureRaw;
    case kArchiveKindWeb:
        return kArchiveSignatureWeb;
    case kArchiveKindIndexed:
        return kArchiveSignatureIndexed;
    default:
        return "";
    }
}

uint64_t ArchiveHeader::GetHeaderSize() const
{
    uint64_t signature = (flags & kArchiveWebSignature) != 0 ? 10 : std::strlen(Signature()) + 1;
    return signature + 4 + minimumPlayerVersion.size() + 1 + engineVersion.size() + 1 + 8 + 4 + 4 + 4;
}

uint64_t ArchiveHeader::GetBlocksInfoOffset() const
{
    if ((flags & kArchiveBlocksInfoAtTheEnd) == 0)
        return GetHeaderSize();
    return totalSize >= compressedBlocksInfoSize ? totalSize - compressedBlocksInfoSize : 0;
}

uint64_t ArchiveHeader::GetDataOffset() const
{
    // The old kinds store where their data starts (the indexed archive in its
    // directory), not a header size.
    if (kind == kArchiveKindRaw || kind == kArchiveKindWeb || kind == kArchiveKindIndexed)
        return oldDataOffset;
    if ((flags & kArchiveBlocksInfoAtTheEnd) != 0)
        return GetHeaderSize();
    return GetHeaderSize() + compressedBlocksInfoSize;
}

uint64_t ArchiveHeader::GetBytesNeededToOpen() const
{
    if (kind == kArchiveKindRaw || kind == kArchiveKindWeb)
        return oldDataOffset;
    if ((flags & kArchiveBlocksInfoAtTheEnd) != 0 && totalSize == 0)
        return 0;
    return GetBlocksInfoOffset() + compressedBlocksInfoSize;
}

bool ArchiveMemorySource::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    uint64_t available = position < m_Size ? m_Size - position : 0;
    uint64_t n = size < available ? size : available;
    if (n != 0)
        std::memcpy(buffer, m_Bytes + position, size_t(n));
    *count = n;
    return true;
}

bool ArchiveCursor::ReadBytes(void* out, uint64_t count)
{
    if (count == 0)
        return true;
    if (count > Remaining())
        return false;
    uint64_t got = 0;
    if (!m_Source.ReadAt(m_Position, count, out, &got) || got != count)
        return false;
    m_Position += count;
    return true;
}

bool ArchiveCursor::ReadU16(uint16_t& out)
{
    uint8_t b[2];
    if (!ReadBytes(b, 2))
        return false;
    out = uint16_t((b[0] << 8) | b[1]);
    return true;
}

bool ArchiveCursor::ReadU32(uint32_t& out)
{
    uint8_t b[4];
    if (!ReadBytes(b, 4))
        return false;
    out = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

bool ArchiveCursor::ReadU64(uint64_t& out)
{
    uint32_t high = 0, low = 0;
    if (!ReadU32(high) || !ReadU32(low))
        return false;
    out = (uint64_t(high) << 32) | low;
    return true;
}

bool ArchiveCursor::ReadString(CoreString& out, uint64_t maxLength)
{
    out.clear();
    out.Reserve(64);
    // Read in small pieces so a string costs about its own length.
    char piece[64];
    for (;;)
    {
        uint64_t want = sizeof(piece);
        if (want > Remaining())
            want = Remaining();
        if (want == 0)
            return false;
        uint64_t got = 0;
        if (!m_Source.ReadAt(m_Position, want, piece, &got) || got == 0)
            return false;
        const void* zero = std::memchr(piece, 0, size_t(got));
        uint64_t take = zero != nullptr ? uint64_t(static_cast<const char*>(zero) - piece) : got;
        if (uint64_t(out.size()) + take > maxLength)
            return false;
        out.Append(piece, CoreString::size_type(take));
        if (zero != nullptr)
        {
            m_Position += take + 1;
            return true;
        }
        m_Position += got;
    }
}

bool ArchiveCursor::Skip(uint64_t count)
{
    if (count > Remaining())
        return false;
    m_Position += count;
    return true;
}

int ReadArchiveSignature(ArchiveCursor& cursor, ArchiveKind& kind)
{
    kind = kArchiveKindNone;
    CoreString text(kMemFile);
    uint64_t start = cursor.Position();
    if (!cursor.ReadString(text, kLongestSignature))
    {
        // No zero byte among the first bytes: not a signature when enough
        // bytes were there to hold the longest one, else too short to tell.
        cursor.SetPosition(start);
        uint8_t probe[kLongestSignature];
        return cursor.ReadBytes(probe, sizeof(probe)) ? -1 : 1;
    }
    if (text == kArchiveSignatureFileSystem)
        kind = kArchiveKindFileSystem;
    else if (text == kArchiveSignatureRaw)
        kind = kArchiveKindRaw;
    else if (text == kArchiveSignatureWeb)
        kind = kArchiveKindWeb;
    else if (text == kArchiveSignatureIndexed)
        kind = kArchiveKindIndexed;
    else
        return -1;
    return 0;
}

bool IsArchiveSignature(const void* bytes, uint64_t size)
{
    ArchiveMemorySource source(bytes, size);
    ArchiveCursor cursor(source, 0, size);
    ArchiveKind kind;
    return ReadArchiveSignature(cursor, kind) == 0;
}

int ReadArchiveHeaderFields(ArchiveCursor& cursor, ArchiveHeader& header)
{
    if (!cursor.ReadU32(header.version))
        return 1;
    if (header.version > kArchiveWrittenVersion)
        return -1;
    if (!cursor.ReadString(header.minimumPlayerVersion) || !cursor.ReadString(header.engineVersion))
        return 1;
    uint32_t flags = 0;
    if (!cursor.ReadU64(header.totalSize) || !cursor.ReadU32(header.compressedBlocksInfoSize) ||
        !cursor.ReadU32(header.uncompressedBlocksInfoSize) || !cursor.ReadU32(flags))
        return 1;
    header.flags = flags;
    if (header.uncompressedBlocksInfoSize < header.compressedBlocksInfoSize)
        return -1;
    return 0;
}

int ReadOldArchiveHeader(ArchiveCursor& cursor, ArchiveHeader& header, ArchiveStorageBlock& stream)
{
    if (!cursor.ReadU32(header.version))
        return 1;
    if (!cursor.ReadString(header.minimumPlayerVersion) || !cursor.ReadString(header.engineVersion))
        return 1;
    if (header.version >= 4 && !cursor.Skip(16 + 4))
        return 1;
    uint32_t headerSize = 0, firstCount = 0, secondCount = 0;
    if (!cursor.Skip(4) || !cursor.ReadU32(headerSize) || !cursor.ReadU32(firstCount) || !cursor.ReadU32(secondCount))
        return 1;
    if (firstCount > secondCount)
        return -1;
    // The pairs lie inside the header, before the data.
    if (uint64_t(secondCount) * 8 > headerSize)
        return -1;
    uint32_t compressedEnd = 0, uncompressedEnd = 0;
    if (secondCount > 0)
    {
        if (!cursor.Skip(uint64_t(secondCount - 1) * 8) || !cursor.ReadU32(compressedEnd) ||
            !cursor.ReadU32(uncompressedEnd))
            return 1;
    }
    uint32_t totalSize = 0;
    if (header.version >= 2 && !cursor.ReadU32(totalSize))
        return 1;
    if (header.version >= 3 && !cursor.Skip(4))
        return 1;
    header.totalSize = totalSize;
    header.oldDataOffset = headerSize;
    stream.compressedSize = compressedEnd;
    stream.uncompressedSize = uncompressedEnd;
    stream.flags = uint16_t((header.kind == kArchiveKindWeb ? 1 : 0) | kStorageBlockStreamed);
    return 0;
}

int ReadArchiveBlocksInfo(ArchiveCursor& cursor, uint64_t blocksInfoSize, ArchiveBlocksInfo& info)
{
    uint32_t count = 0;
    if (!cursor.ReadBytes(info.hash, 16) || !cursor.ReadU32(count))
        return 1;
    if (uint64_t(count) * kBlockEntrySize > blocksInfoSize)
        return -1;
    info.blocks.clear();
    info.blocks.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveStorageBlock block;
        if (!cursor.ReadU32(block.uncompressedSize) || !cursor.ReadU32(block.compressedSize) ||
            !cursor.ReadU16(block.flags))
            return 1;
        info.blocks.push_back(block);
    }
    return 0;
}

namespace
{
int ReadNodes(ArchiveCursor& cursor, uint32_t count, dynamic_array<ArchiveNode>& nodes)
{
    if (uint64_t(count) * kSmallestNodeSize > cursor.Remaining())
        return cursor.Limit() == ~uint64_t(0) ? 1 : -1;
    nodes.clear();
    nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        if (!cursor.ReadU64(node.offset) || !cursor.ReadU64(node.size) || !cursor.ReadU32(node.flags) ||
            !cursor.ReadString(node.path))
            return 1;
        nodes.push_back(node);
    }
    return 0;
}
} // namespace

int ReadArchiveDirectory(ArchiveCursor& cursor, dynamic_array<ArchiveNode>& nodes)
{
    uint32_t count = 0;
    if (!cursor.ReadU32(count))
        return 1;
    return ReadNodes(cursor, count, nodes);
}

int ReadOldArchiveDirectory(ArchiveCursor& cursor, dynamic_array<ArchiveNode>& nodes)
{
    uint32_t count = 0;
    if (!cursor.ReadU32(count))
        return 1;
    // Bounded by what has arrived: more nodes than bytes is a short read.
    if (uint64_t(count) * kSmallestOldNodeSize > cursor.Remaining())
        return 1;
    dynamic_array<ArchiveNode> read(kMemFile);
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        uint32_t offset = 0, size = 0;
        if (!cursor.ReadString(node.path) || !cursor.ReadU32(offset) || !cursor.ReadU32(size))
            return 1;
        node.offset = offset;
        node.size = size;
        node.flags = OldArchiveNodeFlags(node.path.c_str());
        read.push_back(node);
    }
    nodes = read;
    return 0;
}

int ReadIndexedArchive(ArchiveCursor& cursor, ArchiveHeader& header, ArchiveBlocksInfo& info,
                       dynamic_array<ArchiveNode>& nodes)
{
    uint64_t indexPosition = 0;
    if (!cursor.ReadU64(indexPosition))
        return 1;
    cursor.SetPosition(indexPosition);
    if (!cursor.ReadU32(header.version))
        return 1;
    if (header.version != 5)
        return -1;
    uint32_t directoryPosition = 0;
    if (!cursor.ReadString(header.minimumPlayerVersion) || !cursor.ReadString(header.engineVersion) ||
        !cursor.Skip(16 + 8) || !cursor.ReadU32(directoryPosition))
        return 1;
    cursor.SetPosition(indexPosition + directoryPosition);
    uint32_t dataOffset = 0, nodeCount = 0;
    if (!cursor.ReadU32(dataOffset) || !cursor.ReadU32(nodeCount))
        return 1;
    int result = ReadNodes(cursor, nodeCount, nodes);
    if (result != 0)
        return result;
    uint32_t blockCount = 0;
    if (!cursor.ReadU32(blockCount))
        return 1;
    header.oldDataOffset = dataOffset;
    info.blocks.clear();
    if (blockCount == 0)
        return 0;
    if ((uint64_t(blockCount) + 1) * kIndexedBlockEntrySize > cursor.Remaining())
        return cursor.Limit() == ~uint64_t(0) ? 1 : -1;
    dynamic_array<uint64_t> uncompressed(kMemFile);
    uncompressed.resize_uninitialized(blockCount + 1);
    for (uint64_t& value : uncompressed)
        if (!cursor.ReadU64(value))
            return 1;
    info.blocks.reserve(blockCount);
    uint64_t previousPosition = 0;
    uint32_t previousCodec = 0, previousExtra = 0;
    for (uint32_t i = 0; i <= blockCount; ++i)
    {
        uint64_t position = 0;
        uint32_t codec = 0, extra = 0;
        if (!cursor.ReadU64(position) || !cursor.ReadU32(codec) || !cursor.ReadU32(extra))
            return 1;
        if (i > 0)
        {
            uint64_t compressed = position - previousPosition;
            uint64_t size = uncompressed[i] - uncompressed[i - 1];
            if (position < previousPosition || uncompressed[i] < uncompressed[i - 1] || compressed > 0xFFFFFFFFu ||
                size > 0xFFFFFFFFu)
                return -1;
            ArchiveStorageBlock block;
            block.uncompressedSize = uint32_t(size);
            block.compressedSize = uint32_t(compressed);
            block.flags = uint16_t((previousCodec & kStorageBlockCompressionTypeMask) |
                                   ((previousExtra & 1) != 0 ? kStorageBlockStreamed : 0));
            info.blocks.push_back(block);
        }
        previousPosition = position;
        previousCodec = codec;
        previousExtra = extra;
    }
    return 0;
}

uint32_t OldArchiveNodeFlags(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return kArchiveNodeSerializedFile;
    const char* extension = dot + 1;
    if (*extension == 0 || std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}

uint64_t ArchiveBlocksInfoSize(const dynamic_array<ArchiveStorageBlock>& blocks, const dynamic_array<ArchiveNode>& nodes)
{
    uint64_t size = 16 + 4 + kBlockEntrySize * blocks.size() + 4;
    for (const ArchiveNode& node : nodes)
        size += kSmallestNodeSize + node.path.size();
    return size;
}

void StoreBigEndian16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

void StoreBigEndian32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (24 - 8 * i));
}

void StoreBigEndian64(uint8_t* out, uint64_t value)
{
    StoreBigEndian32(out, uint32_t(value >> 32));
    StoreBigEndian32(out + 4, uint32_t(value));
}
