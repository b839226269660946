#pragma once

// The archive that the archive and bundle_load targets' seeds share, written
// by the player's writer.
//
// Threading: the target's main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"

namespace sampleseeds
{
// An archive written by the player's writer: staged or direct, chunked LZ4
// or one streamed block. Its first node "CAB-seed" (flagged a serialized
// file) holds `serialized` when given, else a piece of text like the rest.
inline std::vector<uint8_t> SampleArchive(bool staged, bool streamed, const std::vector<uint8_t>* serialized = nullptr)
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "seed archive line " + std::to_string(i) + "\n";
    const size_t first = serialized != nullptr ? serialized->size() : 1000;
    if (serialized != nullptr)
        text.insert(text.begin(), serialized->begin(), serialized->end());
    ArchiveStorageWriter writer;
    writer.Open("mem:/seed.orvex", staged);
    writer.BeginBlock(streamed, streamed ? 0 : 2, 1, streamed ? 0xFFFFFFFFu : 1024);
    writer.AddData(text.data(), text.size());
    writer.AddNode("CAB-seed", 4, 0, first);
    writer.AddNode("CAB-seed.resS", 0, first, text.size() - first);
    writer.Finalize(nullptr);
    FileAccessor file;
    std::vector<uint8_t> bytes;
    if (file.Open("mem:/seed.orvex", kFileOpenRead))
    {
        bytes.resize(size_t(file.Size()));
        uint64_t got = 0;
        file.Read(bytes.size(), bytes.data(), &got);
        bytes.resize(size_t(got));
    }
    GetFileSystem()->ReleaseMemoryFileSystem();
    return bytes;
}
} // namespace sampleseeds
