// The archive reader over fuzzed bytes: the header, blocks info and
// directory of any kind, then every node read back. Properties: opening
// either fails or gives cumulative offsets that agree with the block list;
// a read never reports more bytes than asked, and reading one node whole
// gives the same bytes as reading it in two halves.

#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "fuzz/ArchiveSeeds.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitialize();
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        FileAccessor file;
        if (!file.Open("mem:/fuzz.orvex", kFileOpenWrite))
            return 0;
        uint64_t put = 0;
        file.Write(size, data, &put);
        file.Close();
    }
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile);
    if (reader->OpenArchive("mem:/fuzz.orvex", 0) == 0)
    {
        uint64_t total = 0;
        for (const ArchiveStorageBlock& block : reader->GetBlocksInfo().blocks)
            total += block.uncompressedSize;
        FUZZ_CHECK(reader->GetUncompressedDataSize() == total);
        size_t visited = 0;
        for (const ArchiveNode& node : reader->GetNodes())
        {
            if (++visited > 16)
                break;
            uint64_t length = node.size < 4096 ? node.size : 4096;
            std::vector<uint8_t> whole(size_t(length) + 1), halves(size_t(length) + 1);
            uint64_t got = 0, first = 0, second = 0;
            bool ok = reader->Read(node.offset, length, whole.data(), &got);
            if (!ok)
                continue;
            FUZZ_CHECK(got <= length);
            uint64_t half = got / 2;
            if (reader->Read(node.offset, half, halves.data(), &first) && first == half && got > half &&
                reader->Read(node.offset + half, got - half, halves.data() + half, &second) && second == got - half)
                FUZZ_CHECK(std::equal(whole.begin(), whole.begin() + long(got), halves.begin()));
        }
        reader->CloseFile();
    }
    reader->Release();
    return 0;
}

// The seeds: archives written by the player's writer, staged with chunked
// LZ4 and direct with one streamed block.
void SeedArchive(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "archive", "staged-lz4", sampleseeds::SampleArchive(true, false));
    FuzzSeed(folder, "archive", "direct-streamed", sampleseeds::SampleArchive(false, true));
}
FUZZ_SEEDS(SeedArchive)
