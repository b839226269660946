#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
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

template<bool kSwap>
bool ReadTypeRecord(MetadataCursor<kSwap>& cursor, int32_t version, bool typeTrees, SerializedTypeRecord& record,
                    int32_t& key)
{
    if (version >= 16)
    {
        uint8_t stripped = 0;
        if (!cursor.Read(record.classID) || !cursor.Read(stripped))
            return false;
        record.stripped = stripped != 0;
        key = record.classID;
    }
    else
    {
        if (!cursor.Read(key))
            return false;
        record.classID = key >= 0 ? key : -1;
    }
    if (version >= 17 && !cursor.Read(record.scriptTypeIndex))
        return false;
    if (version >= 13)
    {
        if ((record.classID == kMonoBehaviourPersistentTypeID || record.classID == -1) &&
            !cursor.ReadWords(record.scriptIDHash))
            return false;
        if (!cursor.ReadWords(record.typeHash))
            return false;
    }
    if (typeTrees)
    {
        TypeTree* tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        const uint8_t* at = cursor.at;
        if (!ReadTypeTree(*tree, at, cursor.end, version, kSwap))
        {
            ORVEX_DELETE(tree, kMemTypeTree);
            return false;
        }
        cursor.at = at;
        record.storedTree = tree;
    }
    return true;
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
      m_TypeTreesPresent(true), m_OpenedFromStream(false), m_EngineVersion(label), m_UserText(label), m_RefCount(1)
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
    return ReadHeader();
}

int32_t SerializedFile::ReadHeader()
{
    if (m_Start > m_AvailableSize)
        return kSerializedFileInvalid;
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
        return kSerializedFileInvalid;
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
        return kSerializedFileInvalid;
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
            return kSerializedFileInvalid;
        // The metadata block must lie inside the stated file (and so inside
        // the carrying file).
        if (uint64_t(kSerializedFileHeaderSize) + m_MetadataSize > m_FileSize)
            return kSerializedFileInvalid;
        byteOrder = header[16];
        metadataPosition = uint64_t(m_Start) + kSerializedFileHeaderSize;
        metadataBytes = m_MetadataSize;
        m_DataOffset = dataOffset;
        dataLimit = m_FileSize;
    }
    else
    {
        if (m_MetadataSize == 0 || fileEnd > m_AvailableSize || m_MetadataSize > m_FileSize)
            return kSerializedFileInvalid;
        const uint64_t flagPosition = fileEnd - m_MetadataSize;
        ReadFileCache(*m_Reader, &byteOrder, flagPosition, 1);
        metadataPosition = flagPosition + 1;
        metadataBytes = m_MetadataSize - 1;
        m_DataOffset = 0;
        dataLimit = m_FileSize - m_MetadataSize;
    }
    if (byteOrder > 1)
        return kSerializedFileInvalid;
    m_BigEndian = byteOrder == 1;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(metadataBytes);
    if (metadataBytes != 0)
        ReadFileCache(*m_Reader, metadata.data(), metadataPosition, metadataBytes);
    const bool read = m_BigEndian ? ReadMetadata<true>(metadata.data(), metadataBytes, dataLimit)
                                  : ReadMetadata<false>(metadata.data(), metadataBytes, dataLimit);
    if (!read)
        return kSerializedFileInvalid;
    ApplyClassRemaps();
    return kSerializedFileOpened;
}

template<bool kSwap>
bool SerializedFile::ReadMetadata(const uint8_t* bytes, uint32_t size, uint64_t dataLimit)
{
    MetadataCursor<kSwap> cursor{bytes, bytes, bytes + size};
    const int32_t version = m_FormatVersion;

    if (version >= 7)
        cursor.ReadString(&m_EngineVersion);
    if (version >= 8)
    {
        if (!cursor.Read(m_TargetPlatform))
            return false;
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
            return false;
        m_TypeTreesPresent = flag != 0;
    }

    int32_t typeCount = 0;
    if (!cursor.ReadCount(typeCount, 4))
        return false;
    m_Types.resize_initialized(uint32_t(typeCount));
    std::map<int32_t, int32_t> indexOfKey;
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t key = 0;
        if (!ReadTypeRecord(cursor, version, m_TypeTreesPresent, m_Types[uint32_t(i)], key))
            return false;
        if (version < 16)
            indexOfKey[key] = i;
    }
    if (version >= 7 && version <= 13 && !cursor.Skip(4))
        return false;

    int32_t objectCount = 0;
    if (!cursor.ReadCount(objectCount, 12))
        return false;
    m_Objects.reserve(uint32_t(objectCount));
    // Below format 17 the first object of a record gives it its stripped flag
    // and script type index.
    dynamic_array<uint8_t> used(kMemTempAlloc);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectTableEntry entry;
        if (!cursor.ReadPathID(version, entry.pathID))
            return false;
        int32_t type = 0;
        int16_t classID = 0, scriptTypeIndex = -1;
        uint8_t stripped = 0;
        if (!cursor.Read(entry.byteStart) || !cursor.Read(entry.byteSize) || !cursor.Read(type))
            return false;
        if (version < 16 && !cursor.Read(classID))
            return false;
        if (version <= 10 && !cursor.Skip(2))
            return false;
        if (version >= 11 && version <= 16 && !cursor.Read(scriptTypeIndex))
            return false;
        if (version >= 15 && version <= 16 && !cursor.Read(stripped))
            return false;

        const uint64_t absoluteStart = uint64_t(entry.byteStart) + m_DataOffset;
        const uint64_t end = absoluteStart + entry.byteSize;
        if (end > 0xFFFFFFFFu || end > dataLimit)
            return false;
        entry.byteStart = uint32_t(absoluteStart);

        int32_t index;
        if (version >= 16)
        {
            if (type < 0 || uint32_t(type) >= m_Types.size())
                return false;
            index = type;
        }
        else
        {
            auto found = indexOfKey.find(type);
            if (found == indexOfKey.end())
                return false;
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
                return false;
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
                return false;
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
        if (!cursor.ReadCount(scriptCount, 8))
            return false;
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            ScriptTypeReference reference;
            if (!cursor.Read(reference.localFileIndex) || !cursor.ReadPathID(version, reference.pathID))
                return false;
            m_ScriptTypes.push_back(reference);
        }
    }

    int32_t externalCount = 0;
    if (!cursor.ReadCount(externalCount, 1))
        return false;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        ExternalFileReference reference;
        if (version >= 6)
            cursor.ReadString(nullptr);
        if (version >= 5 && (!cursor.ReadWords(reference.guid) || !cursor.Read(reference.type)))
            return false;
        cursor.ReadString(&reference.pathName);
        m_Externals.push_back(reference);
    }
    if (version >= 5)
        cursor.ReadString(&m_UserText);
    return cursor.at == cursor.end;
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
