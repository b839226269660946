// The archive stream converter over fuzzed bytes, fed as a download feeds
// it. The first byte picks the target codec (bit 0: 2 LZ4, else 0 none) and
// the piece size (bits 1-7: 1 + 509 x value bytes); the rest is the archive.
// Properties: a conversion fails with a reason, or its output opens with
// the source's nodes, each first 4096 bytes the same as the source reader
// gives; the output is a file-system archive, except that an old raw archive
// stating its total size (version 2 on) converted to codec 0 comes out as
// its first total-size bytes, unchanged.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStreamConverter.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const char* const kSourcePath = "mem:/fuzz/source.orvex";
const char* const kOutputPath = "mem:/fuzz/converted.orvex";

class Output : public ArchiveStreamConverterListener
{
public:
    explicit Output(int codec) : m_Codec(codec) {}
    bool OnArchiveOpened(ArchiveStreamConverter& converter, ArchiveStorageReader&) override
    {
        return converter.BeginOutput(kOutputPath, m_Codec, 131072);
    }
    bool OnDirectoryRead(ArchiveStreamConverter&, ArchiveStorageReader&) override { return true; }

private:
    int m_Codec;
};

std::vector<uint8_t> FileBytes(const char* path)
{
    std::vector<uint8_t> bytes;
    FileAccessor file;
    if (!file.Open(path, kFileOpenRead))
        return bytes;
    bytes.resize(size_t(file.Size()));
    uint64_t got = 0;
    if (!bytes.empty() && !file.ReadAt(0, bytes.size(), bytes.data(), &got))
        got = 0;
    bytes.resize(size_t(got));
    file.Close();
    return bytes;
}

std::vector<uint8_t> NodeStart(ArchiveStorageReader& reader, const ArchiveNode& node)
{
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(node.size, 4096)));
    uint64_t got = 0;
    if (!reader.Read(node.offset, bytes.size(), bytes.data(), &got))
        got = 0;
    bytes.resize(size_t(got));
    return bytes;
}

void Setup()
{
    FuzzInitialize();
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const int codec = (mode & 1) != 0 ? 2 : 0;
    const size_t piece = 1 + size_t(mode >> 1) * 509;
    const std::vector<uint8_t> bytes = input.TakeRest();

    bool converted = false;
    {
        Output output(codec);
        ArchiveStreamConverter converter(&output, false);
        for (size_t at = 0; at < bytes.size(); at += piece)
            if (converter.Feed(bytes.data() + at, std::min(piece, bytes.size() - at)) < 0)
                break;
        uint32_t crc = 0;
        converted = converter.Finish(&crc);
        FUZZ_CHECK(converted || converter.GetFailureReason() != nullptr || bytes.size() <= 12);
    }
    if (converted)
    {
        FileAccessor file;
        if (file.Open(kSourcePath, kFileOpenWrite))
        {
            uint64_t put = 0;
            file.Write(bytes.size(), bytes.data(), &put);
            file.Close();
        }
        ArchiveStorageReader* source = ORVEX_NEW(ArchiveStorageReader, kMemFile);
        ArchiveStorageReader* result = ORVEX_NEW(ArchiveStorageReader, kMemFile);
        FUZZ_CHECK(source->OpenArchive(kSourcePath, 0) == 0);
        FUZZ_CHECK(result->OpenArchive(kOutputPath, 0) == 0);
        const ArchiveHeader& stated = source->GetHeader();
        if (codec == 0 && stated.kind == kArchiveKindRaw && stated.version >= 2)
        {
            FUZZ_CHECK(stated.totalSize <= bytes.size());
            FUZZ_CHECK(FileBytes(kOutputPath) ==
                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(stated.totalSize)));
            FUZZ_CHECK(result->GetHeader().kind == kArchiveKindRaw);
        }
        else
            FUZZ_CHECK(result->GetHeader().kind == kArchiveKindFileSystem);
        const dynamic_array<ArchiveNode>& before = source->GetNodes();
        const dynamic_array<ArchiveNode>& after = result->GetNodes();
        FUZZ_CHECK(before.size() == after.size());
        for (uint32_t i = 0; i < before.size() && i < 16; ++i)
        {
            FUZZ_CHECK(before[i].path == after[i].path && before[i].size == after[i].size);
            FUZZ_CHECK(NodeStart(*source, before[i]) == NodeStart(*result, after[i]));
        }
        source->CloseFile();
        source->Release();
        result->CloseFile();
        result->Release();
        GetFileSystem()->DeletePath(kSourcePath, false);
    }
    GetFileSystem()->DeletePath(kOutputPath, false);
    return 0;
}
