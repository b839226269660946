/*
 * Builds a serialized file in memory and writes it to disk, in the layout of the format number
 * held in `version`. Objects enter through AddObject, AddRawObject or FromFile, which fill the
 * lists of objects, type records and externals. Write then sorts the objects by path id, fixes
 * their byte starts, builds the metadata and puts header, metadata and data together. From format
 * 9 the metadata stands before the object data, below it after. Options such as `typeTrees` must
 * be set before objects are added, because AddObject already reads them.
 */
#include "tools/serialized/SerializedFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

namespace
{
// Appends values to a vector it only refers to, so that vector must outlive it. Others may append
// to the same vector between calls, as Write does when it passes `metadata` to the type tree
// functions.
struct Bytes
{
    std::vector<uint8_t>& out;
    bool swap;

    template<class T>
    void Put(T value)
    {
        // The type T alone decides how many bytes go out, so the casts at the callers are part of
        // the format. With `swap` on a little-endian machine, int32_t(1) becomes 00 00 00 01.
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if (swap)
            std::reverse(raw, raw + sizeof(T));
        out.insert(out.end(), raw, raw + sizeof(T));
    }
    // The terminating zero is written too; no length is stored, so it is what marks the end of the
    // text.
    void PutString(const char* text) { out.insert(out.end(), text, text + std::strlen(text) + 1); }
    void PutWords(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            Put(word);
    }
    void Pad(size_t from, size_t multiple)
    {
        // Counts from offset `from` in the vector, not in the finished file: with `from` 0,
        // `multiple` 4 and 10 bytes held, two zeros are added.
        while ((out.size() - from) % multiple != 0)
            out.push_back(0);
    }
};

// Overwrites four bytes in place, so `out` must already reach `at` + 4.
void PutBigEndian(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Writes a node's own fields, its child count, then each child's subtree depth first. Format 2 has
// an extra 32-bit zero after the size; format 3 leaves out the index and the meta flag.
void WriteRecursiveNode(const TypeTree& tree, uint32_t index, int version, Bytes& bytes)
{
    TypeTreeIterator node(&tree, index);
    const TypeTreeNode& record = node.GetNode();
    bytes.PutString(node.GetTypeName());
    bytes.PutString(node.GetFieldName());
    bytes.Put(record.m_ByteSize);
    if (version == 2)
        bytes.Put(int32_t(0));
    if (version != 3)
        bytes.Put(record.m_Index);
    bytes.Put(int32_t(record.m_IsArray));
    bytes.Put(int32_t(record.m_Version));
    if (version != 3)
        bytes.Put(record.m_MetaFlag);
    // The count goes before the children, so they are gathered first.
    std::vector<uint32_t> children;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        children.push_back(child.GetNodeIndex());
    bytes.Put(uint32_t(children.size()));
    for (uint32_t child : children)
        WriteRecursiveNode(tree, child, version, bytes);
}
} // namespace

// The flat form: node count, string buffer size, all nodes in tree order, then the string buffer.
// Nesting is kept only by each node's `m_Level`, and names only as offsets into the strings, so
// neither nodes nor strings may be reordered here.
void WriteTypeTreeBlob(const TypeTree& tree, bool bigEndian, std::vector<uint8_t>& out)
{
    Bytes bytes{out, bigEndian};
    bytes.Put(tree.GetNodeCount());
    bytes.Put(uint32_t(tree.GetStringBuffer().size()));
    for (const TypeTreeNode& node : tree.GetNodes())
    {
        bytes.Put(node.m_Version);
        bytes.Put(node.m_Level);
        bytes.Put(node.m_IsArray);
        bytes.Put(node.m_TypeStrOffset);
        bytes.Put(node.m_NameStrOffset);
        bytes.Put(node.m_ByteSize);
        bytes.Put(node.m_Index);
        bytes.Put(node.m_MetaFlag);
    }
    out.insert(out.end(), tree.GetStringBuffer().begin(), tree.GetStringBuffer().end());
}

void WriteTypeTreeRecursive(const TypeTree& tree, int formatVersion, bool bigEndian, std::vector<uint8_t>& out)
{
    Bytes bytes{out, bigEndian};
    WriteRecursiveNode(tree, 0, formatVersion, bytes);
}

SerializedFileWriter::SerializedFileWriter() : engineVersion(kSerializedFilePlayerVersion), userText("") {}

// Serializes the object at once, so later changes to it don't reach the file. Objects share a type
// record when their class and, with type trees on, their tree are equal; one class can therefore
// have several records.
void SerializedFileWriter::AddObject(Object& object, int64_t pathID)
{
    WrittenObject written;
    written.pathID = pathID;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(data, object, kTransferFileReferences);
    written.bytes.assign(data.begin(), data.end());

    const int32_t classID = object.GetType()->persistentTypeID;
    TypeTree tree(kMemTypeTree);
    // Without type trees `tree` stays as constructed and the search below compares the class
    // alone.
    if (typeTrees)
        GenerateTypeTreeForObject(object, tree, kTransferFileReferences);
    int32_t index = -1;
    for (size_t i = 0; i < types.size() && index < 0; ++i)
        if (types[i].classID == classID && (!typeTrees || IsTypeTreeEqual(types[i].tree, tree)))
            index = int32_t(i);
    if (index < 0)
    {
        WrittenTypeRecord record;
        record.classID = classID;
        record.hasTree = typeTrees;
        record.tree = tree;
        types.push_back(record);
        index = int32_t(types.size() - 1);
    }
    written.type = index;
    written.classID = int16_t(classID);
    objects.push_back(written);
}

// The bytes are stored untouched, whatever `bigEndian` says, so the caller must supply them in the
// file's byte order. The record is found by class alone and gets no tree from here.
void SerializedFileWriter::AddRawObject(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes)
{
    int32_t record = -1;
    for (size_t i = 0; i < types.size() && record < 0; ++i)
        if (types[i].classID == classID)
            record = int32_t(i);
    if (record < 0)
    {
        WrittenTypeRecord type;
        type.classID = classID;
        types.push_back(type);
        record = int32_t(types.size() - 1);
    }
    WrittenObject object;
    object.pathID = pathID;
    object.type = record;
    object.classID = int16_t(classID);
    object.bytes = std::move(bytes);
    objects.push_back(object);
}

void SerializedFileWriter::AddExternal(const char* pathName, const uint32_t (&guid)[4], int32_t type)
{
    ExternalFileReference reference;
    reference.pathName = pathName;
    std::memcpy(reference.guid, guid, sizeof(reference.guid));
    reference.type = type;
    externals.push_back(reference);
}

std::vector<uint8_t> SerializedFileWriter::Write() const
{
    // Sorting pointers leaves `objects` as it was. From here on `starts[i]` belongs to
    // `ordered[i]`, and both must be walked with the same index.
    std::vector<const WrittenObject*> ordered;
    for (const WrittenObject& object : objects)
        ordered.push_back(&object);
    // Objects with equal path ids stay in the order they were added.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const WrittenObject* a, const WrittenObject* b) { return a->pathID < b->pathID; });

    // Object byte starts, from the data region (format 9 and up) or from the
    // file's first byte.
    std::vector<uint32_t> starts;
    // Below format 9 starts count from the file's beginning, so the first object must clear the
    // header; `dataOffset` then stays 0.
    uint32_t cursor = version >= 9 ? 0 : kSerializedFileHeaderSize;
    for (const WrittenObject* object : ordered)
    {
        // Rounds up to a multiple of 8: an object ending at 13 puts the next at 16. An empty
        // object takes no room, so the next one can have the same start.
        cursor = (cursor + 7) & ~7u;
        starts.push_back(cursor);
        cursor += uint32_t(object->bytes.size());
    }
    const uint32_t dataEnd = cursor;

    // Built apart from the file because its size decides the data offset and goes into the header.
    std::vector<uint8_t> metadata;
    Bytes bytes{metadata, bigEndian};
    if (version >= 7)
        bytes.PutString(engineVersion.c_str());
    if (version >= 8)
        bytes.Put(targetPlatform);
    if (version >= 13)
        bytes.Put(uint8_t(typeTrees ? 1 : 0));
    bytes.Put(int32_t(types.size()));
    for (const WrittenTypeRecord& type : types)
    {
        if (version >= 16)
        {
            bytes.Put(type.classID);
            bytes.Put(uint8_t(type.stripped ? 1 : 0));
        }
        else
            bytes.Put(type.key != INT32_MIN ? type.key : type.classID);
        if (version >= 17)
            bytes.Put(type.scriptTypeIndex);
        if (version >= 13)
        {
            // Script records carry a script hash: class 114 or -1, below
            // format 16 any negative key (whose class reads as -1).
            const int32_t key = type.key != INT32_MIN ? type.key : type.classID;
            const bool scriptRecord =
                version >= 16 ? (type.classID == 114 || type.classID == -1) : (key == 114 || key < 0);
            // The script hash comes before the type hash. At format 15 a record with key -2 gets
            // both, one with key 28 only the type hash.
            if (scriptRecord)
                bytes.PutWords(type.scriptIDHash);
            bytes.PutWords(type.typeHash);
        }
        // Below format 13 every record carries its tree.
        if ((typeTrees || version < 13) && type.hasTree)
        {
            // Format 11 falls back to the recursive form although format 10 uses the flat one.
            if (version == 10 || version >= 12)
                WriteTypeTreeBlob(type.tree, bigEndian, metadata);
            else
                WriteTypeTreeRecursive(type.tree, version, bigEndian, metadata);
        }
    }
    if (version >= 7 && version <= 13)
        bytes.Put(int32_t(0));
    bytes.Put(int32_t(ordered.size()));
    for (size_t i = 0; i < ordered.size(); ++i)
    {
        const WrittenObject& object = *ordered[i];
        // Format 14 widens path ids to 64 bits, aligned to 4 from the start of the metadata; below
        // it only the low 32 bits are kept.
        if (version >= 14)
        {
            bytes.Pad(0, 4);
            bytes.Put(object.pathID);
        }
        else
            bytes.Put(int32_t(object.pathID));
        bytes.Put(starts[i]);
        bytes.Put(uint32_t(object.bytes.size()));
        bytes.Put(object.type);
        // The entry's tail changes with the format. From 17 it ends with the type, as the script
        // type index and the stripped flag then stand in the type record.
        if (version < 16)
            bytes.Put(object.classID);
        if (version <= 10)
            bytes.Put(int16_t(0));
        if (version >= 11 && version <= 16)
            bytes.Put(object.scriptTypeIndex);
        if (version >= 15 && version <= 16)
            bytes.Put(uint8_t(object.stripped ? 1 : 0));
    }
    if (version >= 11)
    {
        bytes.Put(int32_t(scriptTypes.size()));
        for (const ScriptTypeReference& script : scriptTypes)
        {
            bytes.Put(script.localFileIndex);
            if (version >= 14)
            {
                bytes.Pad(0, 4);
                bytes.Put(script.pathID);
            }
            else
                bytes.Put(int32_t(script.pathID));
        }
    }
    bytes.Put(int32_t(externals.size()));
    for (const ExternalFileReference& external : externals)
    {
        if (version >= 6)
            bytes.PutString("");
        if (version >= 5)
        {
            bytes.PutWords(external.guid);
            bytes.Put(external.type);
        }
        bytes.PutString(external.pathName.c_str());
    }
    if (version >= 5)
        bytes.PutString(userText.c_str());
    // These zeros count as metadata: they enlarge the stated metadata size and, from format 9, can
    // push the data back.
    metadata.insert(metadata.end(), extraMetadataBytes, 0);

    std::vector<uint8_t> file(kSerializedFileHeaderSize, 0);
    uint32_t dataOffset = 0;
    if (version >= 9)
    {
        file[16] = bigEndian ? 1 : 0;
        file.insert(file.end(), metadata.begin(), metadata.end());
        // Rounds up to a multiple of 16: 100 bytes of header and metadata put the data at 112.
        dataOffset = (uint32_t(file.size()) + 15) & ~15u;
        file.resize(dataOffset, 0);
    }
    for (size_t i = 0; i < ordered.size(); ++i)
    {
        // Fills the alignment gap with zeros. As starts never decrease, this can't cut off an
        // object already written.
        file.resize(dataOffset + starts[i], 0);
        file.insert(file.end(), ordered[i]->bytes.begin(), ordered[i]->bytes.end());
    }
    file.resize(dataOffset + std::max<uint32_t>(dataEnd, version >= 9 ? 0 : kSerializedFileHeaderSize), 0);
    uint32_t metadataSize = uint32_t(metadata.size());
    // The byte order flag leads the metadata here and counts in its size, so file size minus
    // metadata size is the flag's position.
    if (version < 9)
    {
        file.push_back(bigEndian ? 1 : 0);
        file.insert(file.end(), metadata.begin(), metadata.end());
        metadataSize += 1;
    }
    // The header words are big-endian whatever `bigEndian` says, and come last because the file
    // size is known only now.
    PutBigEndian(file, 0, metadataSize);
    PutBigEndian(file, 4, uint32_t(file.size()));
    PutBigEndian(file, 8, uint32_t(version));
    PutBigEndian(file, 12, dataOffset);
    return file;
}

bool SerializedFileWriter::WriteToFile(const char* path) const
{
    const std::vector<uint8_t> data = Write();
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Closing flushes buffered bytes and can fail too, so it counts towards the result. It stands
    // first so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

// Object bytes are copied raw, which is why the source's byte order and format are taken over with
// them. The file must still be open, since the bytes are read through its reader.
SerializedFileWriter SerializedFileWriter::FromFile(const SerializedFile& file)
{
    SerializedFileWriter writer;
    writer.version = file.GetFormatVersion();
    writer.bigEndian = file.IsBigEndian();
    writer.typeTrees = file.HasTypeTrees();
    writer.targetPlatform = file.GetTargetPlatform();
    writer.engineVersion = file.GetEngineVersion();
    writer.userText = file.GetUserText();
    // Only the records read from the metadata are written. The ones the
    // reader added (for an object of another class or script type, or for a
    // remapped class) carry no tree below format 13, nor when their source
    // has no type hash: their objects go under the record they were added
    // for, with their own class and script type, and reading the result adds
    // them again. Below format 16 the records get keys: the class id for the
    // first record of a class, a negative key (a script type, whose class the
    // first object gives) for any other.
    const dynamic_array<SerializedTypeRecord>& records = file.GetTypeRecords();
    // Maps a reader's record index to its index in `writer.types`, with -1 for skipped records. If
    // the second of three was added by the reader, the map is 0, -1, 1.
    std::vector<int32_t> writtenIndex(records.size(), -1);
    std::vector<int32_t> usedKeys;
    int32_t nextNegativeKey = -1;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const SerializedTypeRecord& record = records[i];
        if (record.sourceIndex >= 0)
            continue;
        WrittenTypeRecord type;
        type.classID = record.classID;
        // Records of classes 28, 114 and 114 get the keys 28, 114 and -1; a further repeat would
        // get -2, so keys stay distinct.
        if (record.classID >= 0 && std::find(usedKeys.begin(), usedKeys.end(), record.classID) == usedKeys.end())
            type.key = record.classID;
        else
            type.key = nextNegativeKey--;
        usedKeys.push_back(type.key);
        type.stripped = record.stripped;
        type.scriptTypeIndex = record.scriptTypeIndex;
        std::memcpy(type.scriptIDHash, record.scriptIDHash, sizeof(type.scriptIDHash));
        std::memcpy(type.typeHash, record.typeHash, sizeof(type.typeHash));
        type.hasTree = record.storedTree != nullptr;
        if (type.hasTree)
            type.tree = *record.storedTree;
        writtenIndex[i] = int32_t(writer.types.size());
        writer.types.push_back(type);
    }
    for (const ObjectTableEntry& entry : file.GetObjects())
    {
        // An object of a remapped class is written with the class it was
        // stored with.
        const SerializedTypeRecord& read = records[uint32_t(entry.typeIndex)];
        // Two steps lead back to a written record: first from the remapped record to its source,
        // then from an added record to the one it was added for. With type 5 remapped from 3, and
        // 3 added for 1, the object goes under record 1 but keeps the class of 3.
        const uint32_t recordIndex = uint32_t(read.remapSourceIndex >= 0 ? read.remapSourceIndex : entry.typeIndex);
        const SerializedTypeRecord& record = records[recordIndex];
        const int32_t stored = writtenIndex[record.sourceIndex >= 0 ? uint32_t(record.sourceIndex) : recordIndex];
        WrittenObject object;
        object.pathID = entry.pathID;
        // From format 16 an object names its record by index, below that by key.
        object.type = writer.version >= 16 ? stored : writer.types[uint32_t(stored)].key;
        object.classID = int16_t(record.classID);
        object.scriptTypeIndex = record.scriptTypeIndex;
        object.stripped = record.stripped;
        object.bytes.resize(entry.byteSize);
        if (entry.byteSize != 0)
            ReadFileCache(*file.GetReader(), object.bytes.data(), size_t(file.GetStart()) + entry.byteStart,
                          entry.byteSize);
        writer.objects.push_back(object);
    }
    writer.scriptTypes.assign(file.GetScriptTypes().begin(), file.GetScriptTypes().end());
    writer.externals.assign(file.GetExternals().begin(), file.GetExternals().end());
    return writer;
}
