/*
 * Turns paths and path ids into open serialized files, instance ids and types. Each path gets a
 * stream index shared by m_PathNames, m_Streams, m_LocalToGlobal and m_GlobalToLocal, which grow
 * together. GetSerializedFile opens a stream's file on first need and then records its externals,
 * so that file ids stored in the data can be turned into streams and back. The remapper pairs a
 * stream and path id with an instance id. Methods holding m_StoreLock call others that lock it
 * again, so it has to stay re-entrant; m_MemoryStreamLock is taken after it where both are held.
 */
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/ResourceImage.h"
#include "Runtime/Serialization/Store/Internal/ActivationMap.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"

namespace
{
const size_t kCacheBlockSize = 7168;
PlayerPersistentObjectStore* s_Store = nullptr;

// Gives the key used in m_PathToStream, so that Data/Level and data/level share one stream.
CoreString LowerASCII(const char* path)
{
    CoreString lowered(path, kMemSerialization);
    return ToLower(lowered);
}

// A directory counts as absent, so callers do not go on to open one as a file.
bool IsFileOnDisk(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Exists() && !entry.IsDirectory();
}

bool IsBuiltinResourceName(const char* path)
{
    const BuiltinResourceNames& names = GetBuiltinResourceNames();
    return StrICmp(path, names.defaultResources) == 0 || StrICmp(path, names.editorResources) == 0;
}

// Finds two dots only where they form a whole path component, with either slash as separator:
// a/../b matches, while a..b and a name of three dots do not. After a miss the search moves on by
// one character, so overlapping dots are tested as well.
bool HasParentComponent(const CoreString& path)
{
    const char* text = path.c_str();
    for (const char* at = text; (at = std::strstr(at, "..")) != nullptr; ++at)
    {
        // The comparison with text comes first because at[-1] would read before the string when
        // the dots open the path.
        const bool startsComponent = at == text || at[-1] == '/' || at[-1] == '\\';
        const bool endsComponent = at[2] == 0 || at[2] == '/' || at[2] == '\\';
        if (startsComponent && endsComponent)
            return true;
    }
    return false;
}

// Keeps where a truncated file's reading failed, and why an invalid one was
// refused, for its error message.
void RecordOpenFailure(StreamEntry& entry, const SerializedFile& file)
{
    entry.openFailedAt = file.GetAvailableSize();
    // Widening the start first keeps the sum in 64 bits: a start of 4294967000 and a size of 1000
    // give 4294968000 instead of wrapping past 32 bits.
    entry.openNeeded = uint64_t(file.GetStart()) + file.GetFileSize();
    entry.openFailure = file.GetOpenFailure();
}
} // namespace

// A stream of -1 means that nothing is being read or written; LocalFileIDToInstanceID and
// InstanceIDToFileAndPathID then answer with no reference.
PlayerPersistentObjectStore::PlayerPersistentObjectStore(int32_t cacheBlockCount)
    : m_ActivationMap(ORVEX_NEW(ActivationMap, kMemSerialization)), m_CacheBlockCount(cacheBlockCount),
      m_ActiveLoadingStream(-1), m_ActiveWritingStream(-1)
{
    // The converting reader's basic-type pairs; registering again replaces.
    RegisterNumericTypeConverters();
}

PlayerPersistentObjectStore::~PlayerPersistentObjectStore()
{
    // Objects read and never integrated are registered nowhere: nothing else
    // frees them.
    for (auto& entry : *m_ActivationMap)
        DestroyObjectWithoutCleanup(entry.second.object);
    ORVEX_DELETE(m_ActivationMap, kMemSerialization);
    for (StreamEntry& entry : m_Streams)
    {
        if (entry.file != nullptr)
            entry.file->Release();
        ORVEX_DELETE(entry.destroyedPathIDs, kMemSerialization);
    }
    m_Remapper.Clear();
}

// Finds the stream of a path, or registers the path when create is set; an unknown path gives -1
// otherwise. Registering does not open the file or check that it exists.
int32_t PlayerPersistentObjectStore::InsertPathName(const char* path, bool create)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    CoreString key = LowerASCII(path);
    auto found = m_PathToStream.find(key);
    if (found != m_PathToStream.end())
        return found->second;
    if (!create)
        return -1;
    // The next free index is the current table size: with three known paths the new one gets 3.
    // All four tables must grow here, since the other methods index them with the same number and
    // do not check each one.
    const int32_t stream = int32_t(m_PathNames.size());
    m_PathToStream.emplace(key, stream);
    // The name keeps the caller's spelling, unlike the key, because it is used to open the file
    // and in messages.
    m_PathNames.emplace_back(path, kMemSerialization);
    m_Streams.emplace_back();
    m_LocalToGlobal.emplace_back();
    m_GlobalToLocal.emplace_back();
    return stream;
}

int32_t PlayerPersistentObjectStore::InsertFileIdentifier(const ExternalFileReference& reference, bool create)
{
    return InsertPathName(reference.pathName.c_str(), create);
}

CoreString PlayerPersistentObjectStore::PathIDToPathName(int32_t stream)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    if (stream < 0 || size_t(stream) >= m_PathNames.size())
        return CoreString(kMemSerialization);
    return m_PathNames[size_t(stream)];
}

ExternalFileReference PlayerPersistentObjectStore::PathIDToFileIdentifier(int32_t stream)
{
    ExternalFileReference reference;
    reference.pathName = PathIDToPathName(stream);
    return reference;
}

uint32_t PlayerPersistentObjectStore::GetStreamCount()
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    return uint32_t(m_Streams.size());
}

// Keeps the map sorted by key with one entry per key, which the binary search in LookUpFileID
// depends on. An existing key has its value replaced in place.
void PlayerPersistentObjectStore::RecordFileID(FileIDMap& map, int32_t key, int32_t value)
{
    auto at =
        std::lower_bound(map.begin(), map.end(), key,
                         [](const std::pair<int32_t, int32_t>& entry, int32_t wanted) { return entry.first < wanted; });
    if (at != map.end() && at->first == key)
        at->second = value;
    else
        map.insert(at, {key, value});
}

// On a miss the value is left untouched, so callers must test the result before using it.
bool PlayerPersistentObjectStore::LookUpFileID(const FileIDMap& map, int32_t key, int32_t& value)
{
    auto at =
        std::lower_bound(map.begin(), map.end(), key,
                         [](const std::pair<int32_t, int32_t>& entry, int32_t wanted) { return entry.first < wanted; });
    if (at == map.end() || at->first != key)
        return false;
    value = at->second;
    return true;
}

// Needs the stream's file to be open. File ids are one-based positions in the externals list and 0
// is the file itself: externals A and B give 1 and 2. The numbering has to follow the list order
// because the file's data refers to these numbers.
void PlayerPersistentObjectStore::RegisterExternalReferences(int32_t stream)
{
    SerializedFile& file = *m_Streams[size_t(stream)].file;
    const bool downloaded = file.IsOpenedFromStream();
    int32_t fileID = 1;
    for (const ExternalFileReference& reference : file.GetExternals())
    {
        // A grown table shows that the reference named a path not seen before. Only such a stream
        // is marked as coming from a downloaded file; one that was already registered keeps its
        // standing.
        const size_t before = m_Streams.size();
        const int32_t global = InsertFileIdentifier(reference, true);
        if (downloaded && m_Streams.size() > before)
            m_Streams[size_t(global)].fromDownloadedReference = true;
        RecordFileID(m_GlobalToLocal[size_t(stream)], global, fileID);
        RecordFileID(m_LocalToGlobal[size_t(stream)], fileID, global);
        ++fileID;
    }
    // Recorded last, so that a file which lists itself among its externals still maps its own
    // stream to 0.
    RecordFileID(m_GlobalToLocal[size_t(stream)], stream, 0);
    RecordFileID(m_LocalToGlobal[size_t(stream)], 0, stream);
}

// Decides whether a path named by a downloaded file's externals may be opened. Archive and
// built-in resource names pass. Anything else must be relative, without a colon or a parent
// component, since GetSerializedFile appends it to the data folder: sub/level1 passes, while
// /sub/level1, c:level1 and sub/../level1 are refused.
bool PlayerPersistentObjectStore::MayOpenDownloadedReference(const CoreString& path) const
{
    if (std::strncmp(path.c_str(), "archive:/", 9) == 0 || IsBuiltinResourceName(path.c_str()))
        return true;
    if (path.empty() || path[0] == '/' || path[0] == '\\' || std::strchr(path.c_str(), ':') != nullptr)
        return false;
    return !HasParentComponent(path);
}

// An explicit remap wins, then the file system's absolute path, then the path as given. A remap's
// target is returned as it stands and is not looked up a second time.
CoreString PlayerPersistentObjectStore::RemapPath(const char* path)
{
    auto at = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                               [](const std::pair<CoreString, CoreString>& entry, const char* wanted)
                               { return StrICmp(entry.first.c_str(), wanted) < 0; });
    if (at != m_PathRemaps.end() && StrICmp(at->first.c_str(), path) == 0)
        return at->second;
    if (IsFileSystemCreated())
        return GetFileSystem()->ToAbsolutePath(path);
    return CoreString(path, kMemSerialization);
}

void PlayerPersistentObjectStore::SetPathRemap(const char* from, const char* to)
{
    // The list is kept in the order of StrICmp, ignoring case; RemapPath searches with the same
    // comparison and would miss entries if the two ever differed.
    auto at = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), from,
                               [](const std::pair<CoreString, CoreString>& entry, const char* wanted)
                               { return StrICmp(entry.first.c_str(), wanted) < 0; });
    const bool present = at != m_PathRemaps.end() && StrICmp(at->first.c_str(), from) == 0;
    // A null or empty target removes the remap; asking this for a path that has none does nothing.
    if (to == nullptr || *to == 0)
    {
        if (present)
            m_PathRemaps.erase(at);
        return;
    }
    if (!present)
        m_PathRemaps.insert(at, {CoreString(from, kMemSerialization), CoreString(to, kMemSerialization)});
}

// Returns the stream's entry, opening its file if that has not happened yet. The file stays null
// for an empty name, a refused reference, a missing file or a failed open, so callers must test
// it; a later call then tries again. The index is not checked here and must be in range.
StreamEntry& PlayerPersistentObjectStore::GetSerializedFile(int32_t stream)
{
    StreamEntry& entry = m_Streams[size_t(stream)];
    if (entry.file != nullptr)
        return entry;
    const CoreString name = m_PathNames[size_t(stream)];
    if (name.empty())
        return entry;
    CoreString resolved(kMemSerialization);
    if (entry.fromDownloadedReference)
    {
        if (!MayOpenDownloadedReference(name))
            return entry;
        // A plain relative name goes straight under the data folder, so path remaps do not apply
        // to it; archive and built-in names take the usual route through RemapPath.
        const bool direct = std::strncmp(name.c_str(), "archive:/", 9) == 0 || IsBuiltinResourceName(name.c_str());
        resolved = direct ? RemapPath(name.c_str()) : GetDataPath().Append("/").Append(name);
    }
    else
        resolved = RemapPath(name.c_str());
    if (!IsFileOnDisk(resolved.c_str()))
        return entry;

    const uint32_t options = IsBuiltinResourceName(name.c_str()) ? uint32_t(kSerializedFileBuiltinResources) : 0u;
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    // The companion files are optional. For a file resolved to level0 the first two slots look for
    // level0.resG and level0.res, and a slot stays null when its file is absent. The last slot is
    // not filled here.
    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, nullptr};
    const char* extensions[2] = {"resG", "res"};
    for (int slot = 0; slot < 2; ++slot)
    {
        CoreString imagePath = FormatString("%s.%s", resolved.c_str(), extensions[slot]);
        if (IsFileOnDisk(imagePath.c_str()))
            images[slot] = ORVEX_NEW(ResourceImage, kMemFile, imagePath.c_str());
    }
    entry.openError = file->OpenForRead(resolved.c_str(), images, kCacheBlockSize, m_CacheBlockCount, options, 0, -1);
    if (entry.openError != kSerializedFileOpened)
    {
        // The failure details are copied into the entry before the file is released, because
        // GetSerializedFileErrorMessage needs them later.
        RecordOpenFailure(entry, *file);
        file->Release();
        return entry;
    }
    // The entry must hold the file before the externals are registered, since
    // RegisterExternalReferences fetches it from there.
    entry.file = file;
    RegisterExternalReferences(stream);
    return entry;
}

SerializedFile* PlayerPersistentObjectStore::GetSerializedFileByPath(const char* path)
{
    return GetSerializedFile(InsertPathName(path, true)).file;
}

// Opens actualPath with the given start and size but registers it under name, so later lookups by
// name find the open file. A stream that is already open is an error and keeps its file; a missing
// actualPath returns false without a message.
bool PlayerPersistentObjectStore::LoadFileFromStream(const char* name, const char* actualPath, uint32_t options,
                                                     uint32_t start, int64_t size)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    const int32_t stream = InsertPathName(name, true);
    StreamEntry& entry = m_Streams[size_t(stream)];
    if (entry.file != nullptr)
    {
        ORVEX_ERROR("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileOnDisk(actualPath))
        return false;
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    entry.openError = file->OpenForRead(actualPath, nullptr, kCacheBlockSize, m_CacheBlockCount, options, start, size);
    if (entry.openError != kSerializedFileOpened)
    {
        RecordOpenFailure(entry, *file);
        file->Release();
        return false;
    }
    // Must be set before the externals are registered, because that step reads the mark to flag
    // newly named streams. It also keeps UnloadUnusedSerializedFiles from closing the file.
    file->SetOpenedFromStream(true);
    entry.file = file;
    RegisterExternalReferences(stream);
    Mutex::AutoLock memoryLock(m_MemoryStreamLock);
    m_MemoryStreamPaths.insert(CoreString(name, kMemSerialization));
    return true;
}

bool PlayerPersistentObjectStore::IsStreamLoaded(const char* path)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    const int32_t stream = InsertPathName(path, false);
    return stream >= 0 && m_Streams[size_t(stream)].file != nullptr;
}

// Takes only the memory stream lock, so the question does not wait for a thread that holds the
// store lock while opening a file.
bool PlayerPersistentObjectStore::IsStreamFromMemory(const char* path)
{
    Mutex::AutoLock lock(m_MemoryStreamLock);
    return m_MemoryStreamPaths.count(CoreString(path, kMemSerialization)) != 0;
}

// Needs an open file. The stream keeps its index, name and instance ids, so GetSerializedFile can
// open it again and rebuild both id maps. When dropDestroyed is false the list of destroyed path
// ids survives and still hides those objects after reopening.
void PlayerPersistentObjectStore::CloseStream(int32_t stream, bool dropDestroyed)
{
    StreamEntry& entry = m_Streams[size_t(stream)];
    if (dropDestroyed)
    {
        ORVEX_DELETE(entry.destroyedPathIDs, kMemSerialization);
        entry.destroyedPathIDs = nullptr;
    }
    entry.file->Release();
    entry.file = nullptr;
    m_GlobalToLocal[size_t(stream)].clear();
    m_LocalToGlobal[size_t(stream)].clear();
}

void PlayerPersistentObjectStore::UnloadStream(const char* path, bool dropDestroyed)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    const int32_t stream = InsertPathName(path, false);
    if (stream < 0 || m_Streams[size_t(stream)].file == nullptr)
        return;
    CloseStream(stream, dropDestroyed);
    Mutex::AutoLock memoryLock(m_MemoryStreamLock);
    // The set holds names as they were spelled when loaded, while streams are found regardless of
    // case; both the registered spelling and the caller's are therefore removed.
    m_MemoryStreamPaths.erase(m_PathNames[size_t(stream)]);
    m_MemoryStreamPaths.erase(CoreString(path, kMemSerialization));
}

void PlayerPersistentObjectStore::UnloadUnusedSerializedFiles()
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    int unloaded = 0, loaded = 0;
    for (size_t stream = 0; stream < m_Streams.size(); ++stream)
    {
        StreamEntry& entry = m_Streams[stream];
        if (entry.file == nullptr)
            continue;
        const bool destroyed = entry.destroyedPathIDs != nullptr && !entry.destroyedPathIDs->empty();
        // A file opened from a stream stays, as its entry does not keep the actual path and start
        // needed to open it again. One with destroyed objects stays because closing it here drops
        // that list, and the objects would reappear on the next open.
        if (entry.file->IsOpenedFromStream() || destroyed)
        {
            ++loaded;
            continue;
        }
        CloseStream(int32_t(stream), true);
        ++unloaded;
    }
    ORVEX_LOG("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, loaded);
}

// Registers the path and creates the instance id as needed without opening the file, so an id
// comes back even if no such object exists.
int32_t PlayerPersistentObjectStore::GetInstanceIDFromPathAndPathID(const char* path, int64_t pathID)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    return m_Remapper.GetOrCreateInstanceID({InsertPathName(path, true), pathID});
}

int32_t PlayerPersistentObjectStore::AssignInstanceIDToFileObject(const char* path, int64_t localID)
{
    return GetInstanceIDFromPathAndPathID(path, localID);
}

bool PlayerPersistentObjectStore::GetPreloadAssetInstanceIDs(const char* path, int64_t pathID,
                                                             dynamic_array<int32_t>& out)
{
    // The store lock is already released again when the object is looked up, in keeping with the
    // lock order noted in ForgetObject. A missing object or one of another type leaves out
    // unchanged.
    Object* object = InstanceIDToObject(GetInstanceIDFromPathAndPathID(path, pathID));
    if (object == nullptr || !object->IsDerivedFrom(PreloadData::GetTypeStatic()))
        return false;
    static_cast<PreloadData*>(object)->GetAssetInstanceIDs(out);
    return true;
}

// Drops only the instance ids; the stream and its open file stay. True means that the path is
// known, even if it had no ids to remove.
bool PlayerPersistentObjectStore::ForgetFileInstanceIDs(const char* path)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    const int32_t stream = InsertPathName(path, false);
    if (stream < 0)
        return false;
    dynamic_array<int32_t> removed(kMemTempAlloc);
    m_Remapper.RemoveFile(stream, removed);
    return true;
}

void PlayerPersistentObjectStore::GetLoadedInstanceIDsAtPath(const char* path, std::set<int32_t>& out)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    const int32_t stream = InsertPathName(path, false);
    if (stream >= 0)
        m_Remapper.GetLoadedInstanceIDsOfFile(stream, out);
}

// May open the file as a side effect. Null stands for an index out of range, a file that cannot be
// opened or an object without a known type. Destroyed path ids are not consulted here, unlike in
// FileHolding.
const RuntimeTypeRecord* PlayerPersistentObjectStore::TypeOfIdentifier(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex < 0 || size_t(identifier.serializedFileIndex) >= m_Streams.size())
        return nullptr;
    SerializedFile* file = GetSerializedFile(identifier.serializedFileIndex).file;
    return file != nullptr ? GetTypeOfSerializedObject(*file, identifier.pathID) : nullptr;
}

const RuntimeTypeRecord* PlayerPersistentObjectStore::GetTypeFromPathAndPathID(const char* path, int64_t pathID)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    return TypeOfIdentifier({InsertPathName(path, true), pathID});
}

const RuntimeTypeRecord* PlayerPersistentObjectStore::GetTypeFromInstanceID(int32_t instanceID)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    return TypeOfIdentifier(identifier);
}

void PlayerPersistentObjectStore::GetTypesFromInstanceIDs(const dynamic_array<int32_t>& ids,
                                                          dynamic_array<const RuntimeTypeRecord*>& types)
{
    dynamic_array<SerializedObjectIdentifier> identifiers(kMemTempAlloc);
    GetTypesAndIdentifiersFromInstanceIDs(ids, types, identifiers);
}

// Appends exactly one type and one identifier per id, so the outputs stay parallel to the input if
// they start empty: for two ids of which the second is unknown, types gets the first type and then
// null.
void PlayerPersistentObjectStore::GetTypesAndIdentifiersFromInstanceIDs(
    const dynamic_array<int32_t>& ids, dynamic_array<const RuntimeTypeRecord*>& types,
    dynamic_array<SerializedObjectIdentifier>& identifiers)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    for (int32_t id : ids)
    {
        SerializedObjectIdentifier identifier;
        const RuntimeTypeRecord* type = nullptr;
        if (m_Remapper.InstanceIDToSerializedObjectIdentifier(id, identifier))
            type = TypeOfIdentifier(identifier);
        // Covers an id that resolved to an identifier but not to a type, so that a null type comes
        // with a default identifier in every case.
        if (type == nullptr)
            identifier = SerializedObjectIdentifier();
        types.push_back(type);
        identifiers.push_back(identifier);
    }
}

void PlayerPersistentObjectStore::GetPathIDsInFile(const char* path, dynamic_array<int64_t>& pathIDs)
{
    dynamic_array<const RuntimeTypeRecord*> types(kMemTempAlloc);
    GetPathIDsAndTypesInFile(path, pathIDs, types);
}

// Appends the objects the file can produce, leaving out those recorded as destroyed. If the file
// cannot be opened, both arrays stay as they were.
void PlayerPersistentObjectStore::GetPathIDsAndTypesInFile(const char* path, dynamic_array<int64_t>& pathIDs,
                                                           dynamic_array<const RuntimeTypeRecord*>& types)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    StreamEntry& entry = GetSerializedFile(InsertPathName(path, true));
    if (entry.file == nullptr)
        return;
    dynamic_array<int64_t> producible(kMemTempAlloc);
    GetProducibleObjectPathIDs(*entry.file, producible);
    for (int64_t pathID : producible)
    {
        if (entry.destroyedPathIDs != nullptr &&
            std::find(entry.destroyedPathIDs->begin(), entry.destroyedPathIDs->end(), pathID) !=
                entry.destroyedPathIDs->end())
            continue;
        pathIDs.push_back(pathID);
        types.push_back(GetTypeOfSerializedObject(*entry.file, pathID));
    }
}

// Gives the file only if it opens, has the path id and the object has not been recorded as
// destroyed. It may open the file to find out.
SerializedFile* PlayerPersistentObjectStore::FileHolding(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex < 0 || size_t(identifier.serializedFileIndex) >= m_Streams.size())
        return nullptr;
    StreamEntry& entry = GetSerializedFile(identifier.serializedFileIndex);
    if (entry.file == nullptr || !entry.file->IsAvailable(identifier.pathID))
        return nullptr;
    if (entry.destroyedPathIDs != nullptr && std::find(entry.destroyedPathIDs->begin(), entry.destroyedPathIDs->end(),
                                                       identifier.pathID) != entry.destroyedPathIDs->end())
        return nullptr;
    return entry.file;
}

SerializedFile* PlayerPersistentObjectStore::FileHoldingInstanceID(int32_t instanceID,
                                                                   SerializedObjectIdentifier& identifier)
{
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    return FileHolding(identifier);
}

bool PlayerPersistentObjectStore::IsObjectAvailable(int32_t instanceID)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    SerializedObjectIdentifier identifier;
    SerializedFile* file = FileHoldingInstanceID(instanceID, identifier);
    if (file == nullptr)
        return false;
    // Presence in the file is not enough: an object of an unknown or abstract class could not be
    // created, so it counts as unavailable.
    const RuntimeTypeRecord* type = GetTypeOfSerializedObject(*file, identifier.pathID);
    return type != nullptr && !type->isAbstract;
}

// Cuts the link between an instance id and its place in a file. A live object that is not
// persistent is left alone, while an id without a live object is still removed. With mode 1 the
// path id is also recorded as destroyed, which makes FileHolding and the path id listing skip it
// from then on.
void PlayerPersistentObjectStore::ForgetObject(int32_t instanceID, int32_t mode)
{
    // The id map is asked under the object-creation lock, before the store
    // lock (the order every loading path keeps).
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    {
        OwnedMutex::AutoLock lock(m_StoreLock);
        SerializedObjectIdentifier identifier;
        // The identifier has to be read before RemoveInstanceID below discards the pairing.
        if (mode == 1 && m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        {
            StreamEntry& entry = GetSerializedFile(identifier.serializedFileIndex);
            if (entry.file != nullptr)
            {
                if (entry.destroyedPathIDs == nullptr)
                    entry.destroyedPathIDs = ORVEX_NEW(dynamic_array<int64_t>, kMemSerialization, kMemSerialization);
                entry.destroyedPathIDs->push_back(identifier.pathID);
            }
        }
        m_Remapper.RemoveInstanceID(instanceID);
    }
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// Turns a reference found in the file being loaded into an instance id. With externals A and B,
// file id 2 means the stream of B and file id 0 the loading file itself. A path id of 0, no active
// loading stream or an unlisted file id gives 0, which is no reference.
int32_t PlayerPersistentObjectStore::LocalFileIDToInstanceID(int32_t fileID, int64_t pathID)
{
    if (pathID == 0)
        return 0;
    OwnedMutex::AutoLock lock(m_StoreLock);
    if (m_ActiveLoadingStream < 0)
        return 0;
    int32_t stream = m_ActiveLoadingStream;
    if (fileID != 0 && !LookUpFileID(m_LocalToGlobal[size_t(m_ActiveLoadingStream)], fileID, stream))
        return 0;
    // A reference into an open file that holds no such object (a damaged
    // path id) would read as none when it is followed: the referring file
    // names it once, with the object being read. Files not open yet are not
    // opened for it.
    const StreamEntry* target = size_t(stream) < m_Streams.size() ? &m_Streams[size_t(stream)] : nullptr;
    // The insert comes last in the condition, so only references that are really missing enter the
    // set, and its result limits the message to one per referring stream and target.
    if (target != nullptr && target->file != nullptr && !target->file->IsAvailable(pathID) &&
        m_ReportedMissingReferences.insert({m_ActiveLoadingStream, {stream, pathID}}).second)
    {
        char referrer[128] = "";
        if (m_ReadingObject != nullptr)
            std::snprintf(referrer, sizeof(referrer), ": the %s of path id %lld", m_ReadingObject->GetClassName(),
                          static_cast<long long>(m_ReadingPathID));
        ORVEX_ERROR("'%s'%s refers to the object of path id %lld in '%s', which that file does not hold; the "
                    "reference is none",
                    m_PathNames[size_t(m_ActiveLoadingStream)].c_str(), referrer, static_cast<long long>(pathID),
                    m_PathNames[size_t(stream)].c_str());
    }
    // An id is created even for a reference just reported as missing; the reference comes out as
    // none only when it is followed.
    return m_Remapper.GetOrCreateInstanceID({stream, pathID});
}

// The reverse of LocalFileIDToInstanceID, for the file being written. Both outputs start at 0 and
// stay so for a zero or unknown instance id or when no stream is being written.
void PlayerPersistentObjectStore::InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    OwnedMutex::AutoLock lock(m_StoreLock);
    SerializedObjectIdentifier identifier;
    if (instanceID == 0 || m_ActiveWritingStream < 0 ||
        !m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    const size_t writing = size_t(m_ActiveWritingStream);
    int32_t local = 0;
    if (!LookUpFileID(m_GlobalToLocal[writing], identifier.serializedFileIndex, local))
    {
        SerializedFile* file = m_Streams[writing].file;
        if (file == nullptr)
            return;
        // The target is not among the file's externals yet, so it is added. File ids are
        // one-based, which makes the new list size the new id: after two externals the added one
        // is 3. Both maps are updated so the next reference to that file reuses the number.
        file->AddExternalReference(PathIDToFileIdentifier(identifier.serializedFileIndex));
        local = int32_t(file->GetExternals().size());
        RecordFileID(m_GlobalToLocal[writing], identifier.serializedFileIndex, local);
        RecordFileID(m_LocalToGlobal[writing], local, identifier.serializedFileIndex);
    }
    fileID = local;
    pathID = identifier.pathID;
}

// Reads the script reference from the object's type record, so the object itself need not be
// loaded. It returns false without the hook, for a path id with no record and for classes other
// than script behaviours.
bool PlayerPersistentObjectStore::GetScriptClassNameOfObject(const char* path, int64_t pathID, CoreString& name)
{
    const ScriptLayoutHooks& hooks = GetScriptLayoutHooks();
    if (hooks.getScriptClassNameOfScript == nullptr)
        return false;
    int32_t scriptID = 0;
    {
        OwnedMutex::AutoLock lock(m_StoreLock);
        const int32_t stream = InsertPathName(path, true);
        SerializedFile* file = GetSerializedFile(stream).file;
        const SerializedTypeRecord* record = file != nullptr ? file->GetTypeRecordOfObject(pathID) : nullptr;
        if (record == nullptr || record->classID != kMonoBehaviourPersistentTypeID)
            return false;
        const ScriptTypeReference script = file->GetScriptTypeOfRecord(*record);
        int32_t scriptStream = stream;
        // Index 0 means that the script lies in this same file, so scriptStream keeps its initial
        // value; other indices go through the file's externals.
        if (script.localFileIndex < 0 ||
            (script.localFileIndex != 0 &&
             !LookUpFileID(m_LocalToGlobal[size_t(stream)], script.localFileIndex, scriptStream)))
            return false;
        scriptID = m_Remapper.GetOrCreateInstanceID({scriptStream, script.pathID});
    }
    // The hook runs after the block above has released the store lock, so it is free to take other
    // locks first.
    return hooks.getScriptClassNameOfScript(scriptID, name);
}

// Tries to open the file, then words the error recorded for it. An empty result means that none of
// the errors below is recorded, which also covers a file that is simply not there.
CoreString PlayerPersistentObjectStore::GetSerializedFileErrorMessage(const char* path)
{
    OwnedMutex::AutoLock lock(m_StoreLock);
    const StreamEntry& entry = GetSerializedFile(InsertPathName(path, true));
    if (entry.openError == kSerializedFileTooNew)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this "
                            "version of Orvex supports.",
                            path);
    if (entry.openError == kSerializedFileInvalid)
    {
        CoreString message = FormatString("Unknown error occurred while loading '%s'.", path);
        if (!entry.openFailure.empty())
            message.Append(FormatString("\n'%s': %s.", path, entry.openFailure.c_str()));
        return message;
    }
    if (entry.openError == kSerializedFileTruncated)
        return FormatString("Failed to load '%s': the file is truncated; reading failed at offset %llu, its header "
                            "needs %llu bytes.",
                            path, static_cast<unsigned long long>(entry.openFailedAt),
                            static_cast<unsigned long long>(entry.openNeeded));
    if (entry.openError == kSerializedFileNotSerialized)
        return FormatString("Failed to load '%s': it is not a serialized file (its header states sizes beyond the "
                            "file's end).",
                            path);
    return CoreString(kMemSerialization);
}

// Returns true if the file could not be opened, whether or not this call logged it. A missing file
// counts only when missingToo is set.
bool PlayerPersistentObjectStore::ReportUnopenedFile(const char* path, bool missingToo)
{
    CoreString message = GetSerializedFileErrorMessage(path);
    bool firstReport = false;
    {
        OwnedMutex::AutoLock lock(m_StoreLock);
        if (message.empty())
        {
            if (!missingToo)
                return false;
            // Opened, or never tried because nothing is there.
            const int32_t stream = InsertPathName(path, true);
            if (GetSerializedFile(stream).file != nullptr || IsFileOnDisk(RemapPath(path).c_str()))
                return false;
            message = FormatString("Failed to load '%s': the file is missing.", path);
        }
        // The set limits the message to the first report for a path; the logging itself waits
        // until the store lock is released.
        firstReport = m_ReportedFiles.insert(CoreString(path, kMemSerialization)).second;
    }
    if (firstReport)
        ORVEX_ERROR("%s", message.c_str());
    return true;
}

// Creates the store on the first call and returns the same one afterwards. Its files are opened
// with two cache blocks of kCacheBlockSize bytes each, 14336 bytes in all.
PlayerPersistentObjectStore* CreatePlayerPersistentObjectStore()
{
    if (s_Store == nullptr)
    {
        s_Store = ORVEX_NEW(PlayerPersistentObjectStore, kMemManager, 2);
        SetPersistentObjectStore(s_Store);
    }
    return s_Store;
}

void DestroyPlayerPersistentObjectStore()
{
    if (s_Store == nullptr)
        return;
    // Unregistered before deletion, so the global registration does not point at a store that is
    // being destroyed.
    SetPersistentObjectStore(nullptr);
    ORVEX_DELETE(s_Store, kMemManager);
    s_Store = nullptr;
}

// Null before the store is created and again after it is destroyed.
PlayerPersistentObjectStore* GetPlayerPersistentObjectStore()
{
    return s_Store;
}
