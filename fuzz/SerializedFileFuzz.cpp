// A serialized file from memory: the whole input is the file. Where it opens,
// every object whose class has a factory is read into a fresh object of that
// class. Properties of a file that opens:
// - every object's data lies inside the file (below format 9, before its
//   metadata block) and inside the input, and names one of the type records;
// - the table is kept in the stored order (out-of-order objects are simply
//   not found), so a find answers an entry of the path id it was asked for,
//   and in an ascending table every object is found at its own entry;
// - formats 16 and 17 with an ascending table that the writer can lay out
//   (no type trees, or a tree on every record) written again by the writer
//   from what was read open again with the same header fields, type records,
//   object table and object bytes, script types and externals, and writing
//   that file again gives the same bytes.

#include <cstring>

#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SampleSeeds.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
// A file opened over a copy of exactly the given bytes, so a read past them
// is seen by the address sanitizer; the bytes live as long as the file.
struct MemoryFile
{
    dynamic_array<uint8_t> bytes;
    SerializedFile* file;
    int32_t result;

    MemoryFile(const uint8_t* data, size_t size) : bytes(kMemTempAlloc)
    {
        bytes.resize_uninitialized(uint32_t(size));
        if (size != 0)
            std::memcpy(bytes.data(), data, size);
        file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        result = file->OpenForRead(ORVEX_NEW(MemoryCacheReader, kMemSerialization, bytes), nullptr, 0);
    }
    explicit MemoryFile(const std::vector<uint8_t>& data) : MemoryFile(data.data(), data.size()) {}
    ~MemoryFile() { file->Release(); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
};

bool IsAscending(const SerializedFile& file)
{
    const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
    for (uint32_t i = 1; i < objects.size(); ++i)
        if (objects[i - 1].pathID > objects[i].pathID)
            return false;
    return true;
}

void CheckTable(const SerializedFile& file, size_t inputSize)
{
    const uint64_t dataEnd =
        file.GetFormatVersion() >= 9 ? file.GetFileSize() : uint64_t(file.GetFileSize()) - file.GetMetadataSize();
    const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
    for (uint32_t i = 0; i < objects.size(); ++i)
    {
        const ObjectTableEntry& entry = objects[i];
        FUZZ_CHECK(uint64_t(entry.byteStart) + entry.byteSize <= dataEnd);
        FUZZ_CHECK(uint64_t(file.GetStart()) + entry.byteStart + entry.byteSize <= inputSize);
        FUZZ_CHECK(entry.typeIndex >= 0 && uint32_t(entry.typeIndex) < file.GetTypeRecords().size());
        const ObjectTableEntry* found = file.FindObject(entry.pathID);
        FUZZ_CHECK(found == nullptr || found->pathID == entry.pathID);
    }
    if (!IsAscending(file))
        return;
    for (uint32_t i = 0; i < objects.size(); ++i)
        if (i == 0 || objects[i - 1].pathID != objects[i].pathID)
            FUZZ_CHECK(file.FindObject(objects[i].pathID) == &objects[i]);
}

std::vector<uint8_t> TreeBytes(const TypeTree* tree)
{
    std::vector<uint8_t> out;
    if (tree != nullptr)
        WriteTypeTreeBlob(*tree, false, out);
    return out;
}

bool SameRecord(const SerializedTypeRecord& a, const SerializedTypeRecord& b)
{
    return a.classID == b.classID && a.stripped == b.stripped && a.scriptTypeIndex == b.scriptTypeIndex &&
           a.comparisonAllowed == b.comparisonAllowed &&
           std::memcmp(a.scriptIDHash, b.scriptIDHash, sizeof(a.scriptIDHash)) == 0 &&
           std::memcmp(a.typeHash, b.typeHash, sizeof(a.typeHash)) == 0 &&
           (a.storedTree != nullptr) == (b.storedTree != nullptr) && TreeBytes(a.storedTree) == TreeBytes(b.storedTree);
}

std::vector<uint8_t> ObjectBytes(const SerializedFile& file, const ObjectTableEntry& entry)
{
    std::vector<uint8_t> bytes(entry.byteSize);
    if (entry.byteSize != 0)
        ReadFileCache(*file.GetReader(), bytes.data(), size_t(file.GetStart()) + entry.byteStart, entry.byteSize);
    return bytes;
}

bool WriterCanLayOut(const SerializedFile& file)
{
    if (file.GetFormatVersion() < 16 || !IsAscending(file))
        return false;
    if (file.HasTypeTrees())
        for (const SerializedTypeRecord& record : file.GetTypeRecords())
            if (record.storedTree == nullptr)
                return false;
    return true;
}

// The writer's copy of a file.
std::vector<uint8_t> Rewrite(const SerializedFile& file)
{
    return SerializedFileWriter::FromFile(file).Write();
}

void CheckRewrite(const SerializedFile& file)
{
    const std::vector<uint8_t> written = Rewrite(file);
    MemoryFile again(written);
    FUZZ_CHECK(again.result == kSerializedFileOpened);
    const SerializedFile& copy = *again.file;
    FUZZ_CHECK(copy.GetFormatVersion() == file.GetFormatVersion());
    FUZZ_CHECK(copy.IsBigEndian() == file.IsBigEndian());
    FUZZ_CHECK(copy.HasTypeTrees() == file.HasTypeTrees());
    FUZZ_CHECK(copy.GetTargetPlatform() == file.GetTargetPlatform());
    FUZZ_CHECK(std::strcmp(copy.GetEngineVersion().c_str(), file.GetEngineVersion().c_str()) == 0);
    FUZZ_CHECK(std::strcmp(copy.GetUserText().c_str(), file.GetUserText().c_str()) == 0);

    FUZZ_CHECK(copy.GetTypeRecords().size() == file.GetTypeRecords().size());
    for (uint32_t i = 0; i < file.GetTypeRecords().size(); ++i)
        FUZZ_CHECK(SameRecord(copy.GetTypeRecords()[i], file.GetTypeRecords()[i]));

    FUZZ_CHECK(copy.GetObjects().size() == file.GetObjects().size());
    for (uint32_t i = 0; i < file.GetObjects().size(); ++i)
    {
        const ObjectTableEntry& a = file.GetObjects()[i];
        const ObjectTableEntry& b = copy.GetObjects()[i];
        FUZZ_CHECK(a.pathID == b.pathID && a.byteSize == b.byteSize && a.typeIndex == b.typeIndex);
        FUZZ_CHECK(ObjectBytes(file, a) == ObjectBytes(copy, b));
    }

    FUZZ_CHECK(copy.GetScriptTypes().size() == file.GetScriptTypes().size());
    for (uint32_t i = 0; i < file.GetScriptTypes().size(); ++i)
        FUZZ_CHECK(copy.GetScriptTypes()[i].localFileIndex == file.GetScriptTypes()[i].localFileIndex &&
                   copy.GetScriptTypes()[i].pathID == file.GetScriptTypes()[i].pathID);
    FUZZ_CHECK(copy.GetExternals().size() == file.GetExternals().size());
    for (size_t i = 0; i < file.GetExternals().size(); ++i)
    {
        const ExternalFileReference& a = file.GetExternals()[i];
        const ExternalFileReference& b = copy.GetExternals()[i];
        FUZZ_CHECK(std::strcmp(a.pathName.c_str(), b.pathName.c_str()) == 0 && a.type == b.type &&
                   std::memcmp(a.guid, b.guid, sizeof(a.guid)) == 0);
    }
    // The writer's layout is its own fixed point.
    FUZZ_CHECK(Rewrite(copy) == written);
}

void ReadEveryObject(SerializedFile& file)
{
    for (const ObjectTableEntry& entry : file.GetObjects())
    {
        const RuntimeTypeRecord* type = GetTypeOfSerializedObject(file, entry.pathID);
        if (type == nullptr || type->factory == nullptr)
            continue;
        Object* object = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        if (object == nullptr)
            continue;
        const TypeTree* storedTree = nullptr;
        bool converted = false;
        ReadSerializedObject(file, entry.pathID, false, false, &storedTree, &converted, *object);
        DestroyAndFreeObject(object);
    }
}
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile opened(data, size);
    if (opened.result != kSerializedFileOpened)
        return 0;
    SerializedFile& file = *opened.file;
    CheckTable(file, size);
    // Before any object read, which settles the records' layout states.
    if (WriterCanLayOut(file))
        CheckRewrite(file);
    ReadEveryObject(file);
    return 0;
}

// The seeds: a GameObject and the TagManager in a file of formats 9, 14 and
// 17, both byte orders, with and without type trees.
void SeedSerializedFile(const std::filesystem::path& folder)
{
    for (const int32_t version : {9, 14, 17})
        for (const bool bigEndian : {false, true})
            for (const bool typeTrees : {true, false})
            {
                if (!typeTrees && version < 13)
                    continue;
                const std::string name = "format" + std::to_string(version) + (bigEndian ? "-big" : "-little") +
                                         (typeTrees ? "-trees" : "-no-trees");
                FuzzSeed(folder, "serialized_file", name.c_str(),
                         sampleseeds::SampleFile(version, bigEndian, typeTrees));
            }
}
FUZZ_SEEDS(SeedSerializedFile)
