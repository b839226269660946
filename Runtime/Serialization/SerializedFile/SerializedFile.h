#pragma once

// One open serialized file: the container of scenes, asset files, the global
// managers and the files inside bundles. Opening reads the 20-byte header and
// the whole metadata once and keeps the type records, the object table
// (ascending by path id, searched by binary search), the script type
// references and the external references; single objects are read later by
// path id (Runtime/Serialization/Store/SerializedObjectReader.h, which needs
// the object model).
//
// Layout. The four header words are big-endian; byte 16 (format 9 and up) or
// the first byte of the metadata block (below 9, where the metadata ends the
// file) names the byte order of everything else. Formats 2 to 17 are read;
// 18 and up are refused as too new. Alignment inside the metadata counts from
// the metadata's first byte; inside object data from the carrying file's.
//
// A serialized file may start at an offset of a larger carrying file; every
// offset of the format counts from its own first byte.
//
// Untrusted data: every fixed-width read of the metadata is checked against
// the metadata's end, the metadata block must lie inside both the stated file
// size and the carrying file, and objects naming an unknown type key or a type
// index outside the records make the file invalid, like any other malformed
// metadata (OpenForRead answers -1, no message). The messages that are logged:
// the build-target refusal, "Script extraction failure", "Invalid serialized
// file. File: ..." (a stripped-flag conflict) and the engine version refusal.
//
// Threading: no lock of its own; the store's lock serialises opening, reading
// and queries. Only the reference count is atomic.
//
// This layer has no type registry: records keep persistent class ids, and the
// store layer turns them into runtime types.
//
// What needs the type registry or Object's transfer entries sits in
// orvex_store: ReadSerializedObject and the type queries
// (Store/SerializedObjectReader.h), the Remapper (Store/Remapper.h) and the
// player's store (installed by CreatePlayerPersistentObjectStore). The
// built-in resource names reach this layer through SetBuiltinResourceNames
// (default "library/orvex default resources", "library/orvex editor
// resources"). The writer (tools/serialized) stamps this player's identity:
// build target kSerializedFilePlayerTarget = 5 and engine version
// kSerializedFilePlayerVersion = "5.6.0f3" (from kPlayerEngineVersion, the
// string the engine-version rule checks files without type trees against).
//
// Where the pieces live (serialized files):
// Runtime/Serialization/SerializedFile/SerializedFile.h.

#include <cstdint>
#include <deque>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"

class ResourceImage;
class TypeTree;

enum : int32_t
{
    kSerializedFileOpened = 0,
    kSerializedFileInvalid = -1,
    kSerializedFileTooNew = 1,
    // The header's sizes do not fit the file: not a serialized file at all.
    kSerializedFileNotSerialized = -2,
    // A plausible header (version and sizes agree) that states more bytes
    // than the file holds, or a file shorter than a header: reading fails at
    // the file's end (GetAvailableSize; GetFileSize states what was needed).
    kSerializedFileTruncated = -3,
};

enum : int
{
    kSerializedFileHeaderSize = 20,
    kSerializedFileNewestFormat = 17,
};

enum : uint32_t
{
    // Always set on a file's flags: every object read from a serialized file.
    kSerializedFileReadFlag = 0x100,
    // Big-endian before the header says so.
    kSerializedFileBigEndianFlag = 0x200,
    // Opened as one of the built-in resource files: no engine version check,
    // every object read gets hide flags 0x3F.
    kSerializedFileBuiltinResources = 0x1000000,
};

// The class id of script behaviours, whose type records and objects carry
// script data.
constexpr int32_t kMonoBehaviourPersistentTypeID = 114;

// What the writer stamps and the version rule checks (see the top of this
// file).
constexpr int32_t kSerializedFilePlayerTarget = 5;
extern const char* const kSerializedFilePlayerVersion;

// The build targets this player loads: IsCompatibleBuildTarget
// (SerializedFileRoutines.h).

// The path names of the two built-in resource files. The player layer may
// install its own; the default answers "library/orvex default resources" and
// "library/orvex editor resources". Read on any thread, installed at start-up.
struct BuiltinResourceNames
{
    const char* defaultResources;
    const char* editorResources;
};
// Null restores the defaults.
void SetBuiltinResourceNames(const BuiltinResourceNames* names);
const BuiltinResourceNames& GetBuiltinResourceNames();

struct SerializedTypeRecord
{
    int32_t classID = -1;
    uint32_t scriptIDHash[4] = {0, 0, 0, 0};
    uint32_t typeHash[4] = {0, 0, 0, 0};
    bool stripped = false;
    // False when the class came from an object or the record was added for an
    // object of another class: its stored tree is then never compared.
    bool comparisonAllowed = true;
    int16_t scriptTypeIndex = -1;
    // Owned.
    TypeTree* storedTree = nullptr;
    // -1 not yet compared, 0 the stored tree equals the class's layout, 1 it
    // differs. Written on an object's first read.
    int32_t layoutState = -1;
    // -1 for a record read from the metadata; for one the reader added (an
    // object of another class or script type, a remapped class), the record
    // read from the metadata that it was added for. Lets a writer give the
    // file its stored records back.
    int32_t sourceIndex = -1;
    // For a record a class remap added: the record whose objects it took
    // over (their stored class and script type), else -1.
    int32_t remapSourceIndex = -1;
};

struct ObjectTableEntry
{
    int64_t pathID;
    // From the serialized file's first byte (stored start + data offset).
    uint32_t byteStart;
    uint32_t byteSize;
    int32_t typeIndex;
};

struct ScriptTypeReference
{
    // 0 this file, n external reference n.
    int32_t localFileIndex;
    int64_t pathID;
};

struct ExternalFileReference
{
    CoreString pathName;
    uint32_t guid[4] = {0, 0, 0, 0};
    int32_t type = 0;
};

class SerializedFile
{
public:
    explicit SerializedFile(MemoryLabel label = kMemSerialization);
    // Owners drop their reference with Release instead.
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens `path` through a file-backed block cache (blocks of `blockSize`;
    // the count is accepted and unused). `images` (three slots, may be null)
    // pass to the file. `size` -1: the carrying file's length. Answers
    // kSerializedFileOpened, kSerializedFileInvalid, kSerializedFileTooNew or
    // kSerializedFileNotSerialized or kSerializedFileTruncated (both checked
    // before the version).
    int32_t OpenForRead(const char* path, ResourceImage** images, size_t blockSize, int32_t blockCount, uint32_t flags,
                        uint32_t start = 0, int64_t size = -1);
    // The same over a backend the file takes over (memory, tests).
    int32_t OpenForRead(CacheReaderBase* backend, ResourceImage** images, uint32_t flags, uint32_t start = 0,
                        int64_t size = -1);

    // Atomically drops a reference; the last one destroys the file.
    void AddRef();
    void Release();

    const ObjectTableEntry* FindObject(int64_t pathID) const;
    bool IsAvailable(int64_t pathID) const { return FindObject(pathID) != nullptr; }
    // 0 for an empty table.
    int64_t GetHighestPathID() const;
    // The record of the object, or null when the path id is absent.
    const SerializedTypeRecord* GetTypeRecordOfObject(int64_t pathID) const;
    // The script type of a record; (-1, 0) when it has none.
    ScriptTypeReference GetScriptTypeOfRecord(const SerializedTypeRecord& record) const;

    // Index of the first record with the class, stripped flag and script type
    // index (when `sourceIndex` is negative or names a record of that class),
    // else of a new one copying the source's tree and type hash.
    int32_t FindOrAddTypeRecord(int32_t classID, bool stripped, int16_t scriptTypeIndex, int32_t sourceIndex);

    void AddExternalReference(const ExternalFileReference& reference) { m_Externals.push_back(reference); }

    const dynamic_array<ObjectTableEntry>& GetObjects() const { return m_Objects; }
    dynamic_array<SerializedTypeRecord>& GetTypeRecords() { return m_Types; }
    const dynamic_array<SerializedTypeRecord>& GetTypeRecords() const { return m_Types; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    const std::deque<ExternalFileReference>& GetExternals() const { return m_Externals; }

    CacheReaderBase* GetReader() const { return m_Reader; }
    ResourceImage* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }
    uint32_t GetStart() const { return m_Start; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_TypeTreesPresent; }
    int32_t GetFormatVersion() const { return m_FormatVersion; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetDataOffset() const { return m_DataOffset; }
    uint32_t GetMetadataSize() const { return m_MetadataSize; }
    uint32_t GetFileSize() const { return m_FileSize; }
    // The bytes the carrying file holds from its start (of the last open).
    uint64_t GetAvailableSize() const { return m_AvailableSize; }
    // Of an open that answered kSerializedFileInvalid: the part of the file
    // found wrong, its offset from the file's first byte and what was
    // expected there ("object 2 of 13 (path id 5, at offset 200): its data
    // ..."). Empty when the failure logged its own error (a build target or
    // engine version this player does not load) and after a good open.
    const CoreString& GetOpenFailure() const { return m_OpenFailure; }
    const CoreString& GetEngineVersion() const { return m_EngineVersion; }
    const CoreString& GetUserText() const { return m_UserText; }

    MemoryLabel GetObjectLabel() const { return m_ObjectLabel; }
    void SetObjectLabel(MemoryLabel label) { m_ObjectLabel = label; }
    bool IsOpenedFromStream() const { return m_OpenedFromStream; }
    void SetOpenedFromStream(bool value) { m_OpenedFromStream = value; }

private:
    int32_t ReadHeader();
    // `metadataOffset`: the metadata's first byte from the file's first byte.
    template<bool kSwap>
    bool ReadMetadata(const uint8_t* bytes, uint32_t size, uint64_t metadataOffset, uint64_t dataLimit);
    // Keeps the first cause of a failed open (printf form); answers false.
    bool FailOpen(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool ExtractScriptTypeIndex(const SerializedTypeRecord& record, const ObjectTableEntry& entry,
                                int16_t& scriptTypeIndex);
    void ApplyClassRemaps();

    MemoryLabel m_Label;
    MemoryLabel m_ObjectLabel;
    dynamic_array<SerializedTypeRecord> m_Types;
    dynamic_array<ObjectTableEntry> m_Objects;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    std::deque<ExternalFileReference> m_Externals;
    CacheReaderBase* m_Reader;
    ResourceImage* m_ResourceImages[kResourceImageCount];
    uint32_t m_Start;
    uint64_t m_AvailableSize;
    uint32_t m_Flags;
    uint32_t m_MetadataSize;
    uint32_t m_FileSize;
    uint32_t m_DataOffset;
    int32_t m_FormatVersion;
    int32_t m_TargetPlatform;
    bool m_BigEndian;
    bool m_TypeTreesPresent;
    bool m_OpenedFromStream;
    CoreString m_EngineVersion;
    CoreString m_UserText;
    CoreString m_OpenFailure;
    int32_t m_RefCount;
};
