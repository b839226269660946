#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Serialization/SerializedFile/FileCacheReader.h"
#include "Runtime/Serialization/SerializedFile/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFileRoutines.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"

const char* const kSerializedFilePlayerVersion = kPlayerEngineVersion;

namespace
{
const BuiltinResourceNames kDefaultBuiltinNames = {"library/orvex default resources", "library/orvex editor resources"};
const BuiltinResourceNames* s_BuiltinNames = nullptr;

template<class T>
void SwapValue(T& value)
{
    if constexpr (sizeof(T) == 2)
        value = static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(value)));
    else if constexpr (sizeof(T) == 4)
        value = static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(value)));
    else if constexpr (sizeof(T) == 8)
        value = static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(value)));
}

uint32_t BigEndianWord(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// A walk over the metadata whose every read stops at its end.
template<bool kSwap>
struct MetadataCursor
{
    const uint8_t* begin;
    const uint8_t* at;
    const uint8_t* end;

    size_t Left() const { return size_t(end - at); }

    template<class T>
    bool Read(T& value)
    {
        if (Left() < sizeof(T))
            return false;
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        if constexpr (kSwap)
            SwapValue(value);
        return true;
    }
    bool Skip(size_t count)
    {
        if (Left() < count)
            return false;
        at += count;
        return true;
    }
    // To the next multiple of 4 from the metadata's first byte.
    bool Align() { return Skip((4 - size_t(at - begin) % 4) % 4); }
    // A string ends at its zero byte or at the metadata's end.
    void ReadString(CoreString* out)
    {
        const uint8_t* start = at;
        while (at < end && *at != 0)
            ++at;
        if (out != nullptr)
            out->assign(reinterpret_cast<const char*>(start), size_t(at - start));
        if (at < end)
            ++at;
    }
    // A count of entries that each take at least `minimumBytes`.
    bool ReadCount(int32_t& count, size_t minimumBytes)
    {
        return Read(count) && count >= 0 && uint64_t(count) * minimumBytes <= Left();
    }
    // 64-bit and aligned from format 14, else 32-bit and sign-extended.
    bool ReadPathID(int32_t version, int64_t& pathID)
    {
        if (version >= 14)
            return Align() && Read(pathID);
        int32_t shortID = 0;
        if (!Read(shortID))
            return false;
        pathID = shortID;
        return true;
    }
    bool ReadWords(uint32_t (&words)[4])
    {
        for (uint32_t& word : words)
            if (!Read(word))
                return false;
        return true;
    }
};

const char kPastMetadataEnd[] = "it runs past the metadata's end";

// Null when the record reads, else what is wrong with it.
template<bool kSwap>
const char* ReadTypeRecord(MetadataCursor<kSwap>& cursor, int32_t version, bool typeTrees, SerializedTypeRecord& record,
                           int32_t& key)
{
    if (version >= 16)
    {
        uint8_t stripped = 0;
        if (!cursor.Read(record.classID) || !cursor.Read(stripped))
            return kPastMetadataEnd;
        record.stripped = stripped != 0;
        key = record.classID;
    }
    else
    {
        if (!cursor.Read(key))
            return kPastMetadataEnd;
        record.classID = key >= 0 ? key : -1;
    }
    if (version >= 17 && !cursor.Read(record.scriptTypeIndex))
        return kPastMetadataEnd;
    if (version >= 13)
    {
        if ((record.classID == kMonoBehaviourPersistentTypeID || record.classID == -1) &&
            !cursor.ReadWords(record.scriptIDHash))
            return kPastMetadataEnd;
        if (!cursor.ReadWords(record.typeHash))
            return kPastMetadataEnd;
    }
    if (typeTrees)
    {
        TypeTree* tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        const uint8_t* at = cursor.at;
        if (!ReadTypeTree(*tree, at, cursor.end, version, kSwap))
        {
            ORVEX_DELETE(tree, kMemTypeTree);
            return "its type tree does not read (a node count, string offset or size out of range)";
        }
        cursor.at = at;
        record.storedTree = tree;
    }
    return nullptr;
}

bool EngineVersionMatches(const CoreString& version)
{
    const char* text = version.c_str();
    if (const char* lineFeed = std::strchr(text, '\n'))
        return std::strcmp(lineFeed + 1, "2") == 0;
    return std::strcmp(text, kSerializedFilePlayerVersion) == 0;
}
} // namespace

void SetBuiltinResourceNames(const BuiltinResourceNames* names)
{
    s_BuiltinNames = names;
}

const BuiltinResourceNames& GetBuiltinResourceNames()
{
    return s_BuiltinNames != nullptr ? *s_BuiltinNames : kDefaultBuiltinNames;
}

SerializedFile::SerializedFile(MemoryLabel label)
    : m_Label(label), m_ObjectLabel(kMemBaseObject), m_Types(label), m_Objects(label), m_ScriptTypes(label),
      m_Reader(nullptr), m_ResourceImages{nullptr, nullptr, nullptr}, m_Start(0), m_AvailableSize(0), m_Flags(0),
      m_MetadataSize(0), m_FileSize(0), m_DataOffset(0), m_FormatVersion(0), m_TargetPlatform(-2), m_BigEndian(false),
      m_TypeTreesPresent(true), m_OpenedFromStream(false), m_EngineVersion(label), m_UserText(label),
      m_OpenFailure(label), m_RefCount(1)
{
}

SerializedFile::~SerializedFile()
{
    for (SerializedTypeRecord& record : m_Types)
        ORVEX_DELETE(record.storedTree, kMemTypeTree);
    for (ResourceImage*& image : m_ResourceImages)
        ORVEX_DELETE(image, kMemFile);
    ORVEX_DELETE(m_Reader, m_Label);
}

void SerializedFile::AddRef()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED);
}

void SerializedFile::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(this, m_Label);
}

int32_t SerializedFile::OpenForRead(const char* path, ResourceImage** images, size_t blockSize, int32_t, uint32_t flags,
                                    uint32_t start, int64_t size)
{
    return OpenForRead(ORVEX_NEW(FileCacheReader, m_Label, path, blockSize), images, flags, start, size);
}

int32_t SerializedFile::OpenForRead(CacheReaderBase* backend, ResourceImage** images, uint32_t flags, uint32_t start,
                                    int64_t size)
{
    m_Start = start;
    m_Reader = backend;
    const uint64_t length = backend->GetLength();
    // Never more than the carrying file has, whatever the caller states.
    m_AvailableSize = size < 0 ? length : std::min<uint64_t>(uint64_t(size), length);
    if (images != nullptr)
        for (int i = 0; i < kResourceImageCount; ++i)
            m_ResourceImages[i] = images[i];
    m_Flags = flags | kSerializedFileReadFlag;
    m_BigEndian = (flags & kSerializedFileBigEndianFlag) != 0;
    m_OpenFailure.clear();
    return ReadHeader();
}

bool SerializedFile::FailOpen(const char* format, ...)
{
    if (m_OpenFailure.empty())
    {
        va_list args;
        va_start(args, format);
        m_OpenFailure = FormatStringV(format, args);
        va_end(args);
    }
    return false;
}

int32_t SerializedFile::ReadHeader()
{
    if (m_Start > m_AvailableSize)
    {
        FailOpen("it starts at offset %u, past the end of the file that holds it (%llu bytes)", m_Start,
                 static_cast<unsigned long long>(m_AvailableSize));
        return kSerializedFileInvalid;
    }
    if (m_AvailableSize - m_Start < kSerializedFileHeaderSize)
    {
        m_FileSize = kSerializedFileHeaderSize;
        return kSerializedFileTruncated;
    }
    uint8_t header[kSerializedFileHeaderSize];
    ReadFileCache(*m_Reader, header, m_Start, sizeof(header));
    m_MetadataSize = BigEndianWord(header);
    m_FileSize = BigEndianWord(header + 4);
    const uint32_t version = BigEndianWord(header + 8);
    const uint32_t dataOffset = BigEndianWord(header + 12);

    if (m_MetadataSize == 0xFFFFFFFFu)
    {
        FailOpen("its header states a metadata size of 0xFFFFFFFF at offset 0");
        return kSerializedFileInvalid;
    }
    // Sizes beyond the file's end: some other file (text, say), whatever its
    // version word reads.
    // A header that agrees with itself, cut off by the file's end: truncated.
    if (uint64_t(m_Start) + m_FileSize > m_AvailableSize || m_MetadataSize > m_FileSize)
    {
        const bool plausible = m_MetadataSize <= m_FileSize && version >= 2 &&
                               version <= uint32_t(kSerializedFileNewestFormat) &&
                               (version < 9 || dataOffset <= m_FileSize);
        return plausible ? kSerializedFileTruncated : kSerializedFileNotSerialized;
    }
    if (version < 2)
    {
        FailOpen("its header states format version %u at offset 8, expected 2 to %d", version,
                 kSerializedFileNewestFormat);
        return kSerializedFileInvalid;
    }
    if (version > uint32_t(kSerializedFileNewestFormat))
        return kSerializedFileTooNew;
    m_FormatVersion = int32_t(version);

    const uint64_t fileEnd = uint64_t(m_Start) + m_FileSize;
    uint64_t metadataPosition;
    uint32_t metadataBytes;
    uint64_t dataLimit;
    uint8_t byteOrder;
    if (version >= 9)
    {
        if (fileEnd > m_AvailableSize || dataOffset > m_FileSize || m_FileSize == 0 || m_FileSize == 0xFFFFFFFFu)
        {
            FailOpen("its header states a file size of %u (offset 4) and its data at offset %u (offset 12), expected "
                     "the data inside the file",
                     m_FileSize, dataOffset);
            return kSerializedFileInvalid;
        }
        // The metadata block must lie inside the stated file (and so inside
        // the carrying file).
        if (uint64_t(kSerializedFileHeaderSize) + m_MetadataSize > m_FileSize)
        {
            FailOpen("its header states %u bytes of metadata after the header, past the file's %u bytes",
                     m_MetadataSize, m_FileSize);
            return kSerializedFileInvalid;
        }
        byteOrder = header[16];
        metadataPosition = uint64_t(m_Start) + kSerializedFileHeaderSize;
        metadataBytes = m_MetadataSize;
        m_DataOffset = dataOffset;
        dataLimit = m_FileSize;
    }
    else
    {
        if (m_MetadataSize == 0 || fileEnd > m_AvailableSize || m_MetadataSize > m_FileSize)
        {
            FailOpen("its header states %u bytes of metadata at the end of its %u bytes, expected at least one",
                     m_MetadataSize, m_FileSize);
            return kSerializedFileInvalid;
        }
        const uint64_t flagPosition = fileEnd - m_MetadataSize;
        ReadFileCache(*m_Reader, &byteOrder, flagPosition, 1);
        metadataPosition = flagPosition + 1;
        metadataBytes = m_MetadataSize - 1;
        m_DataOffset = 0;
        dataLimit = m_FileSize - m_MetadataSize;
    }
    if (byteOrder > 1)
    {
        FailOpen("its byte-order flag at offset %llu is %u, expected 0 or 1",
                 static_cast<unsigned long long>(version >= 9 ? 16 : metadataPosition - 1 - m_Start), byteOrder);
        return kSerializedFileInvalid;
    }
    m_BigEndian = byteOrder == 1;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(metadataBytes);
    if (metadataBytes != 0)
        ReadFileCache(*m_Reader, metadata.data(), metadataPosition, metadataBytes);
    const uint64_t metadataOffset = metadataPosition - m_Start;
    const bool read = m_BigEndian ? ReadMetadata<true>(metadata.data(), metadataBytes, metadataOffset, dataLimit)
                                  : ReadMetadata<false>(metadata.data(), metadataBytes, metadataOffset, dataLimit);
    if (!read)
        return kSerializedFileInvalid;
    ApplyClassRemaps();
    return kSerializedFileOpened;
}

template<bool kSwap>
bool SerializedFile::ReadMetadata(const uint8_t* bytes, uint32_t size, uint64_t metadataOffset, uint64_t dataLimit)
{
    MetadataCursor<kSwap> cursor{bytes, bytes, bytes + size};
    const int32_t version = m_FormatVersion;
    // Offsets in the causes are from the file's first byte.
    const auto offsetOf = [&](const uint8_t* at)
    { return static_cast<unsigned long long>(metadataOffset + (at - bytes)); };
    const unsigned long long metadataEnd = offsetOf(cursor.end);
    // A part that runs past the metadata's end.
    const auto pastEnd = [&](const char* part, const uint8_t* at) {
        return FailOpen("%s at offset %llu runs past the metadata's end at offset %llu", part, offsetOf(at),
                        metadataEnd);
    };
    // A count of entries that each take at least `minimumBytes`.
    const auto readCount = [&](int32_t& count, size_t minimumBytes, const char* entries)
    {
        const uint8_t* at = cursor.at;
        if (!cursor.Read(count))
            return pastEnd(FormatString("the count of %s", entries).c_str(), at);
        if (count < 0 || uint64_t(count) * minimumBytes > cursor.Left())
            return FailOpen("the count of %s at offset %llu is %d, expected 0 to %llu (the metadata's %llu bytes "
                            "left hold no more)",
                            entries, offsetOf(at), count, static_cast<unsigned long long>(cursor.Left() / minimumBytes),
                            static_cast<unsigned long long>(cursor.Left()));
        return true;
    };

    if (version >= 7)
        cursor.ReadString(&m_EngineVersion);
    if (version >= 8)
    {
        if (!cursor.Read(m_TargetPlatform))
            return pastEnd("the build target", cursor.at);
        if (!IsCompatibleBuildTarget(m_TargetPlatform))
        {
            ORVEX_ERROR("The file can not be loaded because it was created for another build target that is not "
                        "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                        "target platform that it is used by.\nFile's Build target is: %d\n",
                        m_TargetPlatform);
            return false;
        }
    }
    m_TypeTreesPresent = true;
    if (version >= 13)
    {
        uint8_t flag = 0;
        if (!cursor.Read(flag))
            return pastEnd("the type-tree flag", cursor.at);
        m_TypeTreesPresent = flag != 0;
    }

    int32_t typeCount = 0;
    if (!readCount(typeCount, 4, "type records"))
        return false;
    m_Types.resize_initialized(uint32_t(typeCount));
    std::map<int32_t, int32_t> indexOfKey;
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t key = 0;
        const uint8_t* at = cursor.at;
        if (const char* wrong = ReadTypeRecord(cursor, version, m_TypeTreesPresent, m_Types[uint32_t(i)], key))
            return FailOpen("type record %d of %d (at offset %llu): %s", i + 1, typeCount, offsetOf(at), wrong);
        if (version < 16)
            indexOfKey[key] = i;
    }
    if (version >= 7 && version <= 13 && !cursor.Skip(4))
        return pastEnd("the word after the type records", cursor.at);

    int32_t objectCount = 0;
    if (!readCount(objectCount, 12, "objects"))
        return false;
    m_Objects.reserve(uint32_t(objectCount));
    // Below format 17 the first object of a record gives it its stripped flag
    // and script type index.
    dynamic_array<uint8_t> used(kMemTempAlloc);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        const uint8_t* at = cursor.at;
        const CoreString object = FormatString("object %d of %d", i + 1, objectCount);
        ObjectTableEntry entry;
        if (!cursor.ReadPathID(version, entry.pathID))
            return pastEnd(object.c_str(), at);
        int32_t type = 0;
        int16_t classID = 0, scriptTypeIndex = -1;
        uint8_t stripped = 0;
        if (!cursor.Read(entry.byteStart) || !cursor.Read(entry.byteSize) || !cursor.Read(type) ||
            (version < 16 && !cursor.Read(classID)) || (version <= 10 && !cursor.Skip(2)) ||
            (version >= 11 && version <= 16 && !cursor.Read(scriptTypeIndex)) ||
            (version >= 15 && version <= 16 && !cursor.Read(stripped)))
            return pastEnd(object.c_str(), at);
        // The entry named in a cause: its place in the table, its path id
        // and where the entry starts.
        const CoreString named = FormatString("%s (path id %lld, at offset %llu)", object.c_str(),
                                              static_cast<long long>(entry.pathID), offsetOf(at));

        const uint64_t absoluteStart = uint64_t(entry.byteStart) + m_DataOffset;
        const uint64_t end = absoluteStart + entry.byteSize;
        if (end > 0xFFFFFFFFu || end > dataLimit)
            return FailOpen("%s: its data is %u bytes from offset %llu, expected to end by offset %llu (the end of "
                            "the object data)",
                            named.c_str(), entry.byteSize, static_cast<unsigned long long>(absoluteStart),
                            static_cast<unsigned long long>(dataLimit));
        entry.byteStart = uint32_t(absoluteStart);

        int32_t index;
        if (version >= 16)
        {
            if (type < 0 || uint32_t(type) >= m_Types.size())
                return FailOpen("%s: type record %d, expected 0 to %u", named.c_str(), type,
                                static_cast<uint32_t>(m_Types.size()) - 1u);
            index = type;
        }
        else
        {
            auto found = indexOfKey.find(type);
            if (found == indexOfKey.end())
                return FailOpen("%s: type %d, which no type record has", named.c_str(), type);
            index = found->second;
            SerializedTypeRecord& record = m_Types[uint32_t(index)];
            if (record.classID == -1)
            {
                record.classID = classID;
                record.comparisonAllowed = false;
            }
            else if (record.classID != classID)
            {
                index = FindOrAddTypeRecord(classID, stripped != 0, scriptTypeIndex, index);
                m_Types[uint32_t(index)].comparisonAllowed = false;
            }
        }
        if (version < 17)
        {
            if (version < 11 && m_Types[uint32_t(index)].classID == kMonoBehaviourPersistentTypeID &&
                !ExtractScriptTypeIndex(m_Types[uint32_t(index)], entry, scriptTypeIndex))
            {
                ORVEX_ERROR("Script extraction failure");
                return FailOpen("%s: no script reference found in its data", named.c_str());
            }
            used.resize_initialized(m_Types.size());
            SerializedTypeRecord& record = m_Types[uint32_t(index)];
            if (used[uint32_t(index)] == 0)
            {
                used[uint32_t(index)] = 1;
                record.stripped = stripped != 0;
                record.scriptTypeIndex = scriptTypeIndex;
            }
            else if (record.stripped != (stripped != 0))
            {
                ORVEX_ERROR("Invalid serialized file. File: \"%s\"", m_Reader->GetPathName());
                return FailOpen("%s: its stripped flag differs from the first object of its type", named.c_str());
            }
            else if (record.scriptTypeIndex != scriptTypeIndex)
            {
                index = FindOrAddTypeRecord(record.classID, stripped != 0, scriptTypeIndex, index);
                used.resize_initialized(m_Types.size());
                used[uint32_t(index)] = 1;
            }
        }
        entry.typeIndex = index;
        m_Objects.push_back(entry);
    }

    if (!m_Objects.empty() && !m_TypeTreesPresent && (m_Flags & kSerializedFileBuiltinResources) == 0 &&
        !EngineVersionMatches(m_EngineVersion))
    {
        ORVEX_ERROR("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                    m_Reader->GetPathName(), kSerializedFilePlayerVersion, m_EngineVersion.c_str());
        return false;
    }

    if (version >= 11)
    {
        int32_t scriptCount = 0;
        if (!readCount(scriptCount, 8, "script types"))
            return false;
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            const uint8_t* at = cursor.at;
            ScriptTypeReference reference;
            if (!cursor.Read(reference.localFileIndex) || !cursor.ReadPathID(version, reference.pathID))
                return pastEnd(FormatString("script type %d of %d", i + 1, scriptCount).c_str(), at);
            m_ScriptTypes.push_back(reference);
        }
    }

    int32_t externalCount = 0;
    if (!readCount(externalCount, 1, "external references"))
        return false;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        const uint8_t* at = cursor.at;
        ExternalFileReference reference;
        if (version >= 6)
            cursor.ReadString(nullptr);
        if (version >= 5 && (!cursor.ReadWords(reference.guid) || !cursor.Read(reference.type)))
            return pastEnd(FormatString("external reference %d of %d", i + 1, externalCount).c_str(), at);
        cursor.ReadString(&reference.pathName);
        m_Externals.push_back(reference);
    }
    if (version >= 5)
        cursor.ReadString(&m_UserText);
    if (cursor.at != cursor.end)
        return FailOpen("the metadata's last entry ends at offset %llu, expected the metadata to end there (at "
                        "offset %llu)",
                        offsetOf(cursor.at), metadataEnd);
    return true;
}

bool SerializedFile::ExtractScriptTypeIndex(const SerializedTypeRecord& record, const ObjectTableEntry& entry,
                                            int16_t& scriptTypeIndex)
{
    if (record.storedTree == nullptr)
        return false;
    // The "m_Script" field among the top-level fields, by adding up the
    // sizes of the fields before it.
    uint64_t offset = 0;
    TypeTreeIterator field = record.storedTree->Root().Children();
    for (; !field.IsNull(); field = field.Next())
    {
        if (std::strcmp(field.GetFieldName(), "m_Script") == 0)
            break;
        const TypeTreeNode& node = field.GetNode();
        if (node.m_ByteSize < 0)
            return false;
        offset += uint32_t(node.m_ByteSize);
        if ((node.m_MetaFlag & kTypeTreeAlignBytesFlag) != 0)
            offset = (offset + 3) & ~uint64_t(3);
    }
    if (field.IsNull() || offset + 8 > entry.byteSize)
        return false;
    int32_t words[2];
    ReadFileCache(*m_Reader, words, uint64_t(m_Start) + entry.byteStart + offset, sizeof(words));
    if (m_BigEndian)
        for (int32_t& word : words)
            SwapValue(word);
    const ScriptTypeReference wanted = {words[0], int64_t(words[1])};
    for (uint32_t i = 0; i < m_ScriptTypes.size(); ++i)
        if (m_ScriptTypes[i].localFileIndex == wanted.localFileIndex && m_ScriptTypes[i].pathID == wanted.pathID)
        {
            scriptTypeIndex = int16_t(i);
            return true;
        }
    if (m_ScriptTypes.size() >= 0x7FFF)
        return false;
    m_ScriptTypes.push_back(wanted);
    scriptTypeIndex = int16_t(m_ScriptTypes.size() - 1);
    return true;
}

int32_t SerializedFile::FindOrAddTypeRecord(int32_t classID, bool stripped, int16_t scriptTypeIndex,
                                            int32_t sourceIndex)
{
    const bool sourceMatches = sourceIndex < 0 || m_Types[uint32_t(sourceIndex)].classID == classID;
    if (sourceMatches)
        for (uint32_t i = 0; i < m_Types.size(); ++i)
        {
            const SerializedTypeRecord& record = m_Types[i];
            if (record.classID == classID && record.stripped == stripped && record.scriptTypeIndex == scriptTypeIndex)
                return int32_t(i);
        }
    SerializedTypeRecord added;
    added.classID = classID;
    added.stripped = stripped;
    added.scriptTypeIndex = scriptTypeIndex;
    if (sourceIndex >= 0)
    {
        const SerializedTypeRecord& source = m_Types[uint32_t(sourceIndex)];
        added.sourceIndex = source.sourceIndex >= 0 ? source.sourceIndex : sourceIndex;
        const bool hashed = (source.typeHash[0] | source.typeHash[1] | source.typeHash[2] | source.typeHash[3]) != 0;
        if (hashed)
        {
            std::memcpy(added.typeHash, source.typeHash, sizeof(added.typeHash));
            if (source.storedTree != nullptr)
                added.storedTree = ORVEX_NEW(TypeTree, kMemTypeTree, *source.storedTree);
        }
    }
    m_Types.push_back(added);
    return int32_t(m_Types.size() - 1);
}

void SerializedFile::ApplyClassRemaps()
{
    for (ObjectTableEntry& entry : m_Objects)
    {
        const SerializedTypeRecord record = m_Types[uint32_t(entry.typeIndex)];
        int32_t remapped = record.classID;
        switch (record.classID)
        {
        case 241:
            remapped = 240;
            break;
        case 243:
            remapped = 273;
            break;
        case 245:
            remapped = 272;
            break;
        case 1011:
        case 1012:
            remapped = 319;
            break;
        case 1046:
        case 1052:
        case 1053:
        case 1054:
            remapped = 1055;
            break;
        case kMonoBehaviourPersistentTypeID:
        {
            const ScriptTypeReference script = GetScriptTypeOfRecord(record);
            if (script.localFileIndex >= 1 && uint32_t(script.localFileIndex) <= m_Externals.size())
            {
                const int32_t builtin =
                    BuiltinResourceClassOverride(m_Externals[size_t(script.localFileIndex - 1)], script.pathID);
                if (builtin != -1)
                    remapped = builtin;
            }
            break;
        }
        default:
            break;
        }
        if (remapped != record.classID)
        {
            const int32_t source = entry.typeIndex;
            entry.typeIndex = FindOrAddTypeRecord(remapped, record.stripped, -1, source);
            SerializedTypeRecord& target = m_Types[uint32_t(entry.typeIndex)];
            if (target.sourceIndex >= 0 && target.remapSourceIndex < 0)
                target.remapSourceIndex = source;
        }
    }
}

const ObjectTableEntry* SerializedFile::FindObject(int64_t pathID) const
{
    // Path ids are mostly dense from the first one: try the entry that many
    // places on first. It must be the first entry with the path id, as the
    // search below finds it.
    if (!m_Objects.empty())
    {
        const uint64_t guess = uint64_t(pathID) - uint64_t(m_Objects[0].pathID);
        if (guess < m_Objects.size() && m_Objects[uint32_t(guess)].pathID == pathID &&
            (guess == 0 || m_Objects[uint32_t(guess) - 1].pathID < pathID))
            return &m_Objects[uint32_t(guess)];
    }
    const ObjectTableEntry* found =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                         [](const ObjectTableEntry& entry, int64_t wanted) { return entry.pathID < wanted; });
    return found != m_Objects.end() && found->pathID == pathID ? found : nullptr;
}

int64_t SerializedFile::GetHighestPathID() const
{
    return m_Objects.empty() ? 0 : m_Objects[m_Objects.size() - 1].pathID;
}

const SerializedTypeRecord* SerializedFile::GetTypeRecordOfObject(int64_t pathID) const
{
    const ObjectTableEntry* entry = FindObject(pathID);
    return entry != nullptr ? &m_Types[uint32_t(entry->typeIndex)] : nullptr;
}

ScriptTypeReference SerializedFile::GetScriptTypeOfRecord(const SerializedTypeRecord& record) const
{
    if (record.scriptTypeIndex < 0 || uint32_t(record.scriptTypeIndex) >= m_ScriptTypes.size())
        return {-1, 0};
    return m_ScriptTypes[uint32_t(record.scriptTypeIndex)];
}
