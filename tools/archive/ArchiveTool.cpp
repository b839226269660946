// archive-tool: packs files into an archive, lists an archive's nodes, writes
// one node to standard output and converts an archive (for instance an old
// web archive) into a file-system archive; an archive already in the asked
// codec (a file-system archive, or an uncompressed old raw one that states
// its size) is copied as it is. It drives the player's own archive reader,
// writer and converter, so what it writes is what the player reads.
//
//   archive-tool pack <out> [--codec N] [--chunk BYTES] [--direct] [--serialized] <file>...
//   archive-tool list <archive>
//   archive-tool cat <archive> <node>
//   archive-tool convert <in> <out> [--codec N]
//
// pack stores each file as one node named by the path as given, in one
// block, and prints "crc32 <hex>" (the CRC of the node data, as the writer
// reports it). --serialized flags every node as a serialized file (an asset
// bundle's files). `archive-tool --help` says this and lists the codec
// numbers: 0 none and 2 LZ4 are written, 1 LZMA and 3 LZ4HC only read (a
// codec it cannot write is refused with the ones it can). Exit status: 0
// success, 1 failure, 2 usage.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Archive/ArchiveStreamConverter.h"
#include "Runtime/Files/FileSystem/FileSystem.h"

namespace
{
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// The codec numbers of archive blocks. The player reads all four; the
// archive writer compresses with LZ4 only (and stores uncompressed).
struct CodecName
{
    uint64_t number;
    const char* name;
    bool written;
    const char* note;
};
const CodecName kCodecs[] = {
    {kCompressionNone, "none", true, "no compression; written and read"},
    {kCompressionLzma, "LZMA", false, "read only (old archives and web archives)"},
    {kCompressionLz4, "LZ4", true, "written and read; the default"},
    {kCompressionLz4HC, "LZ4HC", false, "read only"},
};

const char kUsage[] = "usage: archive-tool pack <out> [--codec N] [--chunk BYTES] [--direct] [--serialized] <file>...\n"
                      "       archive-tool list <archive>\n"
                      "       archive-tool cat <archive> <node>\n"
                      "       archive-tool convert <in> <out> [--codec N]\n";

void PrintHelp()
{
    std::printf("%s", kUsage);
    std::printf("\n"
                "pack      stores each file as one node named by its path as given; prints the data's CRC-32\n"
                "          --chunk: bytes per compressed chunk (131072); --direct: write without a staging\n"
                "          file; --serialized: flag the nodes as serialized files (an asset bundle's)\n"
                "list      one line per node: offset, size, flags, path\n"
                "cat       writes one node's bytes to standard output\n"
                "convert   rewrites an archive (an old web archive too) as a file-system archive; one whose\n"
                "          blocks already use the codec is copied (for codec 0, an old raw archive that\n"
                "          states its total size too)\n"
                "\n"
                "codecs (--codec N):\n");
    for (const CodecName& codec : kCodecs)
        std::printf("  %llu  %-6s %s\n", static_cast<unsigned long long>(codec.number), codec.name, codec.note);
    std::printf("\nexit status: 0 success, 1 failure, 2 usage\n");
}

// Whether pack and convert can write `codec`; if not, says which they can.
bool CheckWritableCodec(uint64_t codec)
{
    const CodecName* known = nullptr;
    for (const CodecName& entry : kCodecs)
        if (entry.number == codec)
            known = &entry;
    if (known != nullptr && known->written)
        return true;
    if (known != nullptr)
        std::fprintf(stderr, "archive-tool: codec %llu (%s) is read but not written;",
                     static_cast<unsigned long long>(codec), known->name);
    else
        std::fprintf(stderr, "archive-tool: there is no codec %llu;", static_cast<unsigned long long>(codec));
    std::fprintf(stderr, " this tool writes codec");
    bool first = true;
    for (const CodecName& entry : kCodecs)
    {
        if (!entry.written)
            continue;
        std::fprintf(stderr, "%s %llu (%s)", first ? "" : " or", static_cast<unsigned long long>(entry.number),
                     entry.name);
        first = false;
    }
    std::fprintf(stderr, " (archive-tool --help lists the codecs)\n");
    return false;
}

bool ParseNumber(const char* text, uint64_t& out)
{
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    out = value;
    return true;
}

int Pack(int argc, char** argv)
{
    if (argc < 1)
        return 2;
    const char* output = argv[0];
    uint64_t codec = kCompressionLz4;
    uint64_t chunk = 131072;
    bool staged = true;
    uint32_t nodeFlags = 0;
    std::vector<const char*> inputs;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--codec") == 0 && i + 1 < argc)
        {
            if (!ParseNumber(argv[++i], codec))
                return 2;
        }
        else if (std::strcmp(argv[i], "--chunk") == 0 && i + 1 < argc)
        {
            if (!ParseNumber(argv[++i], chunk) || chunk == 0 || chunk > 0xFFFFFFFFu)
                return 2;
        }
        else if (std::strcmp(argv[i], "--direct") == 0)
            staged = false;
        else if (std::strcmp(argv[i], "--serialized") == 0)
            nodeFlags = kArchiveNodeSerializedFile;
        else
            inputs.push_back(argv[i]);
    }
    if (inputs.empty())
        return 2;
    if (!CheckWritableCodec(codec))
        return 3;

    ArchiveStorageWriter writer;
    if (!writer.Open(output, staged))
    {
        std::fprintf(stderr, "archive-tool: cannot create '%s'\n", output);
        return 1;
    }
    if (!writer.BeginBlock(false, int(codec), 1, uint32_t(chunk)))
        return 1;
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    for (const char* input : inputs)
    {
        if (!ReadWholeFile(input, bytes))
        {
            std::fprintf(stderr, "archive-tool: cannot read '%s'\n", input);
            return 1;
        }
        const char* name = input;
        while (std::strncmp(name, "./", 2) == 0)
            name += 2;
        if (!writer.AddData(bytes.data(), bytes.size()) || !writer.AddNode(name, nodeFlags, offset, bytes.size()))
            return 1;
        offset += bytes.size();
    }
    uint32_t crc = 0;
    if (!writer.Finalize(&crc))
        return 1;
    std::printf("crc32 %08x\n", crc);
    return 0;
}

// A reader over the archive at `path`, or null after reporting why.
ArchiveStorageReader* OpenReader(const char* path)
{
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile);
    int result = reader->OpenArchive(path, 0);
    if (result != 0)
    {
        std::fprintf(stderr, "archive-tool: '%s' is %s\n", path,
                     result == 1 ? "truncated or unreadable" : "not a readable archive");
        reader->Release();
        return nullptr;
    }
    return reader;
}

int List(const char* path)
{
    ArchiveStorageReader* reader = OpenReader(path);
    if (reader == nullptr)
        return 1;
    for (const ArchiveNode& node : reader->GetNodes())
        std::printf("%llu %llu %u %s\n", static_cast<unsigned long long>(node.offset),
                    static_cast<unsigned long long>(node.size), node.flags, node.path.c_str());
    reader->Release();
    return 0;
}

int Cat(const char* path, const char* nodePath)
{
    ArchiveStorageReader* reader = OpenReader(path);
    if (reader == nullptr)
        return 1;
    int status = 1;
    for (const ArchiveNode& node : reader->GetNodes())
    {
        if (node.path != nodePath)
            continue;
        std::vector<uint8_t> buffer(65536);
        uint64_t done = 0;
        status = 0;
        while (done < node.size)
        {
            uint64_t want = std::min<uint64_t>(buffer.size(), node.size - done);
            uint64_t got = 0;
            if (!reader->Read(node.offset + done, want, buffer.data(), &got) || got != want ||
                std::fwrite(buffer.data(), 1, size_t(got), stdout) != got)
            {
                std::fprintf(stderr, "archive-tool: reading '%s' failed\n", nodePath);
                status = 1;
                break;
            }
            done += got;
        }
        break;
    }
    if (status != 0 && std::ferror(stdout) == 0)
        std::fprintf(stderr, "archive-tool: no node '%s' in '%s'\n", nodePath, path);
    reader->Release();
    return status;
}

class ConvertListener : public ArchiveStreamConverterListener
{
public:
    ConvertListener(const char* output, int codec) : m_Output(output), m_Codec(codec) {}
    bool OnArchiveOpened(ArchiveStreamConverter& converter, ArchiveStorageReader&) override
    {
        return converter.BeginOutput(m_Output, m_Codec, 131072);
    }
    bool OnDirectoryRead(ArchiveStreamConverter&, ArchiveStorageReader&) override { return true; }

private:
    const char* m_Output;
    int m_Codec;
};

int Convert(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    uint64_t codec = kCompressionLz4;
    if (argc == 4 && std::strcmp(argv[2], "--codec") == 0)
    {
        if (!ParseNumber(argv[3], codec))
            return 2;
    }
    else if (argc != 2)
        return 2;
    if (!CheckWritableCodec(codec))
        return 3;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(argv[0], bytes))
    {
        std::fprintf(stderr, "archive-tool: cannot read '%s'\n", argv[0]);
        return 1;
    }
    ConvertListener listener(argv[1], int(codec));
    ArchiveStreamConverter converter(&listener, false);
    // Fed in download-sized pieces, as the converter is used for downloads.
    const size_t piece = 16384;
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (converter.Feed(bytes.data() + at, std::min(piece, bytes.size() - at)) < 0)
            break;
    uint32_t crc = 0;
    if (!converter.Finish(&crc))
    {
        const char* reason = converter.GetFailureReason();
        std::fprintf(stderr, "archive-tool: converting '%s' failed: %s\n", argv[0],
                     reason != nullptr ? reason : "the converter gave no reason");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    CreateFileSystem();
    int status = 2;
    if (argc >= 3 && std::strcmp(argv[1], "pack") == 0)
        status = Pack(argc - 2, argv + 2);
    else if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        status = List(argv[2]);
    else if (argc == 4 && std::strcmp(argv[1], "cat") == 0)
        status = Cat(argv[2], argv[3]);
    else if (argc >= 4 && std::strcmp(argv[1], "convert") == 0)
        status = Convert(argc - 2, argv + 2);
    else if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                           std::strcmp(argv[1], "help") == 0))
    {
        PrintHelp();
        status = 0;
    }
    // A codec it cannot write was reported already: a usage error all the same.
    if (status == 3)
        status = 2;
    else if (status == 2)
        std::fprintf(stderr, "%s(archive-tool --help says more)\n", kUsage);
    std::fflush(stdout);
    return status;
}
