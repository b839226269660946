#pragma once

// Builds archives for the archive suites: bytes with a pattern, archives
// written by the writer, and a reader over a path.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"

namespace archivetest
{
// Compressible bytes: a repeating text with the index mixed in.
inline std::vector<uint8_t> PatternBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t("archive-data:"[i % 13] + (i / 4096) % 7);
    return bytes;
}

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 7)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(generator());
    return bytes;
}

struct NodeSpec
{
    std::string path;
    uint64_t offset;
    uint64_t size;
};

// Writes `data` as one block (chunked with `codec`, or streamed codec 0 when
// chunk is 0) and the nodes; true on success.
inline bool WriteArchive(const std::string& path, const std::vector<uint8_t>& data, int codec, uint32_t chunk,
                         const std::vector<NodeSpec>& nodes, bool staged = true, uint32_t* crc = nullptr)
{
    ArchiveStorageWriter writer;
    if (!writer.Open(path.c_str(), staged))
        return false;
    bool streamed = chunk == 0;
    if (!writer.BeginBlock(streamed, codec, 1, streamed ? 0xFFFFFFFFu : chunk))
        return false;
    if (!writer.AddData(data.data(), data.size()))
        return false;
    for (const NodeSpec& node : nodes)
        if (!writer.AddNode(node.path.c_str(), 0, node.offset, node.size))
            return false;
    return writer.Finalize(crc);
}

// A reader that the holder releases.
struct ReaderHolder
{
    ArchiveStorageReader* reader = new_reader();
    ~ReaderHolder() { reader->Release(); }
    static ArchiveStorageReader* new_reader() { return ORVEX_NEW(ArchiveStorageReader, kMemFile); }
    ArchiveStorageReader* operator->() { return reader; }
};

inline std::vector<uint8_t> ReadAll(ArchiveStorageReader& reader, uint64_t offset, uint64_t size)
{
    std::vector<uint8_t> out(size);
    uint64_t got = 0;
    if (!reader.Read(offset, size, out.data(), &got))
        return {};
    out.resize(got);
    return out;
}
} // namespace archivetest
