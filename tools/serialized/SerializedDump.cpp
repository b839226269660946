// Prints what the player reads from a serialized file, and writes files with
// the tools' writer:
//   serialized-dump dump <file>            header, type records (with their
//                                          trees), objects, script types and
//                                          externals; byte order left out, so
//                                          twins of both orders print alike
//   serialized-dump rewrite <in> <out>     reads <in> and writes it again
//   serialized-dump write-sample <out>     a file of two engine objects and
//                                          one external reference
// A file the reader refuses prints "error: <file>: <why>" and exits with 1:
// no such file, not a serialized file (a text, an executable), a format
// newer than the reader's, or a damaged or cut serialized file.

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
uint32_t BigEndianWordAt(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// Why the reader refused `path`, in a user's terms: a file that is not there,
// a file that is no serialized file at all (a text, an executable: its header
// holds no format number a serialized file could have), one of a newer format
// than the reader's, or a damaged or cut serialized file.
void ReportRefused(const char* path, int32_t result)
{
    uint8_t header[kSerializedFileHeaderSize] = {};
    size_t got = 0;
    long length = -1;
    if (FILE* file = std::fopen(path, "rb"))
    {
        got = std::fread(header, 1, sizeof(header), file);
        if (std::fseek(file, 0, SEEK_END) == 0)
            length = std::ftell(file);
        std::fclose(file);
    }
    if (got < sizeof(header))
    {
        std::fprintf(stderr, "error: %s: not a serialized file (%zu bytes, shorter than the %d-byte header)\n", path,
                     got, int(kSerializedFileHeaderSize));
        return;
    }
    const uint32_t metadataSize = BigEndianWordAt(header);
    const uint32_t fileSize = BigEndianWordAt(header + 4);
    const uint32_t version = BigEndianWordAt(header + 8);
    // Format numbers are small; up to format 21 the header also states the
    // file's size, which a serialized file never exceeds.
    bool looksSerialized = version >= 2 && version <= 255;
    if (looksSerialized && version <= 21)
        looksSerialized = fileSize != 0 && length >= 0 && fileSize <= uint64_t(length) && metadataSize <= fileSize &&
                          (version < 9 || header[16] <= 1);
    if (!looksSerialized)
        std::fprintf(stderr, "error: %s: not a serialized file\n", path);
    else if (result == kSerializedFileTooNew)
        std::fprintf(stderr, "error: %s: a serialized file of format %u, newer than the newest this tool reads (%d)\n",
                     path, version, int(kSerializedFileNewestFormat));
    else
        std::fprintf(stderr, "error: %s: a damaged or cut serialized file (format %u): its tables do not read\n", path,
                     version);
}

SerializedFile* Open(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0)
    {
        std::fprintf(stderr, "error: %s: %s\n", path, errno == ENOENT ? "no such file" : std::strerror(errno));
        return nullptr;
    }
    if (S_ISDIR(status.st_mode))
    {
        std::fprintf(stderr, "error: %s: a folder, not a serialized file\n", path);
        return nullptr;
    }
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    const int32_t result = file->OpenForRead(path, nullptr, 7168, 2, 0);
    if (result == kSerializedFileOpened)
        return file;
    ReportRefused(path, result);
    file->Release();
    return nullptr;
}

void PrintHash(const char* name, const uint32_t (&words)[4])
{
    std::printf(" %s=%08x%08x%08x%08x", name, words[0], words[1], words[2], words[3]);
}

int Dump(const char* path)
{
    SerializedFile* file = Open(path);
    if (file == nullptr)
        return 1;
    std::printf("format %d file-size %u metadata-size %u data-offset %u\n", file->GetFormatVersion(),
                file->GetFileSize(), file->GetMetadataSize(), file->GetDataOffset());
    std::printf("engine-version \"%s\" target %d type-trees %d\n", file->GetEngineVersion().c_str(),
                file->GetTargetPlatform(), file->HasTypeTrees() ? 1 : 0);
    const auto& types = file->GetTypeRecords();
    std::printf("types %u\n", types.size());
    for (uint32_t i = 0; i < types.size(); ++i)
    {
        const SerializedTypeRecord& record = types[i];
        std::printf("  type %u class %d stripped %d script %d", i, record.classID, record.stripped ? 1 : 0,
                    record.scriptTypeIndex);
        PrintHash("script-hash", record.scriptIDHash);
        PrintHash("type-hash", record.typeHash);
        std::printf("\n");
        if (record.storedTree == nullptr)
            continue;
        const TypeTree& tree = *record.storedTree;
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n)
        {
            TypeTreeIterator node(&tree, n);
            const TypeTreeNode& data = node.GetNode();
            std::printf("    %u %s %s size=%d index=%d array=%u version=%d meta=0x%x\n", data.m_Level,
                        node.GetTypeName(), node.GetFieldName(), data.m_ByteSize, data.m_Index, data.m_IsArray,
                        data.m_Version, data.m_MetaFlag);
        }
    }
    std::printf("objects %u\n", file->GetObjects().size());
    for (const ObjectTableEntry& entry : file->GetObjects())
        std::printf("  path-id %" PRId64 " start %u size %u type %d class %d\n", entry.pathID, entry.byteStart,
                    entry.byteSize, entry.typeIndex, types[uint32_t(entry.typeIndex)].classID);
    std::printf("script-types %u\n", file->GetScriptTypes().size());
    for (const ScriptTypeReference& script : file->GetScriptTypes())
        std::printf("  file %d path-id %" PRId64 "\n", script.localFileIndex, script.pathID);
    std::printf("externals %zu\n", file->GetExternals().size());
    for (const ExternalFileReference& external : file->GetExternals())
    {
        std::printf("  \"%s\" type %d", external.pathName.c_str(), external.type);
        PrintHash("guid", external.guid);
        std::printf("\n");
    }
    file->Release();
    return 0;
}

int Rewrite(const char* input, const char* output)
{
    SerializedFile* file = Open(input);
    if (file == nullptr)
        return 1;
    const bool written = SerializedFileWriter::FromFile(*file).WriteToFile(output);
    file->Release();
    return written ? 0 : 1;
}

int WriteSample(const char* output)
{
    if (!InitializeObjectModel())
        return 1;
    GameObject* hero = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    GameObject* crate = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    hero->SetName("Sample Hero");
    hero->SetLayer(5);
    crate->SetName("Crate");
    SerializedFileWriter writer;
    writer.AddObject(*hero, 1);
    writer.AddObject(*crate, 2);
    const uint32_t guid[4] = {1, 2, 3, 4};
    writer.AddExternal("library/orvex default resources", guid);
    const bool written = writer.WriteToFile(output);
    DestroyAndFreeObject(hero);
    DestroyAndFreeObject(crate);
    return CleanupObjectModel() == 0 && written ? 0 : 1;
}
} // namespace

const char kUsage[] = "usage: serialized-dump dump <file>             header, types, objects, script types, externals\n"
                      "       serialized-dump rewrite <in> <out>      read <in> and write it again\n"
                      "       serialized-dump write-sample <out>      a file of two game objects and one external\n";

int main(int argc, char** argv)
{
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    int result = 2;
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
        result = Dump(argv[2]);
    else if (argc == 4 && std::strcmp(argv[1], "rewrite") == 0)
        result = Rewrite(argv[2], argv[3]);
    else if (argc == 3 && std::strcmp(argv[1], "write-sample") == 0)
        result = WriteSample(argv[2]);
    else if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::printf("%s", kUsage);
        result = 0;
    }
    else
        std::fprintf(stderr, "%s", kUsage);
    CleanupAsyncReadManager();
    return result;
}
