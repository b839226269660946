/*
 * Brings an asset bundle from a file, the download cache or memory into the object store. An
 * archive that can be read in place is opened directly; otherwise its bytes go through a converter
 * into a "__data" file in a cache or memory folder, and that file is opened instead. Workers may
 * do this part, then the integration step mounts the archive, loads its serialized files and
 * passes archive and folder to the AssetBundle object. Until that handover the operation owns both
 * and its destructor gives them up. The first error recorded is kept, so later steps may report a
 * general one without hiding the cause.
 */
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"

#include <cstring>
#include <ctime>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
constexpr uint32_t kCrcPieceSize = 32768;
constexpr uint32_t kConversionPieceSize = 131072;
constexpr uint32_t kOutputChunkSize = 131072;
constexpr uint32_t kOpenFromStreamOption = 0x100;

// Indexed by the error code, so the order here must follow the codes. FormatErrorMessage tests the
// range 0 to 9 by hand; a new entry needs that bound raised too.
const char* const kErrorTexts[] = {
    "",
    "Cancelled loading AssetBundle '%s'.",
    "AssetBundle '%s' has invalid crc!",
    "Failed to initialize cache for the AssetBundle '%s'.",
    "The '%s' file is not a valid AssetBundle.",
    "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.",
    "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.",
    "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.",
    "Failed to read data for the AssetBundle '%s'.",
    "Failed to decompress data for the AssetBundle '%s'.",
};

// Copies the 16 bytes as they lie in memory, without reordering the bytes of a word, so both sides
// of a comparison must hold them in the same form.
Hash128 HashOfWords(const uint32_t (&words)[4])
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, words, 16);
    return hash;
}
} // namespace

// Picks the folder below "archive:/" from the prefix of a node path. "CAB-1" gives "CAB-1/", while
// "BuildPlayer-Main.sharedAssets" loses its extension and gives "BuildPlayer-Main/", the same
// folder as a node named "BuildPlayer-Main". Any other path, null included, gives an empty string,
// which means the root of "archive:/".
CoreString GetArchiveMountDirectory(const char* nodePath)
{
    const char* path = nodePath != nullptr ? nodePath : "";
    if (BeginsWith(path, "CustomAssetBundle") || BeginsWith(path, "CAB"))
        return CoreString(path) + "/";
    if (BeginsWith(path, "BuildPlayer"))
        return RemovePathExtension(GetLastPathComponent(CoreString(path))) + "/";
    return CoreString();
}

CoreString GetArchiveMountPath(const char* nodePath)
{
    return CoreString("archive:/") + GetArchiveMountDirectory(nodePath);
}

AssetBundleLoadOperation::AssetBundleLoadOperation(const char* name)
    : AsyncOperation(kMemFile), m_Name(name != nullptr ? name : "", kMemFile), m_ExpectedCrc(0),
      m_CompatibilityChecks(true), m_ThreadedConversion(false), m_Result(0), m_ErrorCode(0), m_ErrorText(kMemFile),
      m_Archive(nullptr), m_Converter(nullptr), m_ConversionProgress(0.0f), m_DataFolder(kMemFile),
      m_DataFolderIsCache(false), m_DataFolderIsTemp(false), m_CachePath(kMemFile), m_HoldsMemoryFileSystem(false),
      m_LockFile(nullptr), m_ArchiveDataSize(0), m_IncomingArchiveSize(0), m_Mounted(false)
{
    // The work's reference, next to the creator's.
    Retain();
}

// The order matters: the converter was given this operation and writes into the data folder, so it
// goes first, and the lock file is closed before the folder is deleted or unlocked.
AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    if (m_Converter != nullptr)
        ORVEX_DELETE(m_Converter, kMemFile);
    DestroyArchive();
    // The lock file is not removed by path here: after a successful load the folder name has been
    // cleared, and the folder itself belongs to the bundle.
    CloseLockFile(false);
    ReleaseDataFolder();
}

// Unmounts before it drops the reference, so that the file system does not keep an archive this
// operation no longer holds. Calling it again does nothing.
void AssetBundleLoadOperation::DestroyArchive()
{
    if (m_Archive == nullptr)
        return;
    if (m_Mounted)
        GetArchiveFileSystemHandler()->UnmountArchive(m_Archive);
    m_Mounted = false;
    m_Archive->Release();
    m_Archive = nullptr;
}

// Gives up the folder by its kind: one in memory is deleted, an unfinished cache folder is deleted
// through the cache, and a finished entry is only unlocked so that it stays cached. An empty name
// means there is no folder, or that the bundle has taken it over.
void AssetBundleLoadOperation::ReleaseDataFolder()
{
    const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache;
    if (!m_DataFolder.empty() && !m_DataFolderIsCache)
        FileSystemEntry(m_DataFolder.c_str()).Delete(true);
    else if (!m_DataFolder.empty() && cache != nullptr)
    {
        // A download that never reached its entry leaves nothing behind.
        if (m_DataFolderIsTemp)
            cache->deleteCacheFolder(m_DataFolder.c_str());
        else
            cache->unlockCacheFolder(m_DataFolder.c_str());
    }
    m_DataFolder.clear();
    // Comes after the deletion above, because the folder lives in the memory file system whose use
    // is given up here.
    if (m_HoldsMemoryFileSystem && GetFileSystem() != nullptr)
        GetFileSystem()->ReleaseMemoryFileSystem();
    m_HoldsMemoryFileSystem = false;
}

// An error counts as done at once, even before the operation's state says that it was performed.
bool AssetBundleLoadOperation::IsDone() const
{
    return GetErrorCode() != 0 || AsyncOperation::IsDone();
}

// Conversion makes up nine tenths and the base operation's progress the rest: half converted with
// nothing integrated is 0.9 * 0.5 + 0 = 0.45. Once a bundle is registered the result is nonzero
// and the answer is 1, whether or not a conversion took place.
float AssetBundleLoadOperation::GetProgress() const
{
    if (GetResult() != 0)
        return 1.0f;
    return 0.9f * m_ConversionProgress.load(std::memory_order_acquire) + 0.1f * AsyncOperation::GetProgress();
}

// Reaches only a converter that exists already; one made later takes the current priority in
// FeedData.
void AssetBundleLoadOperation::SetPriority(int32_t priority)
{
    AsyncOperation::SetPriority(priority);
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(priority);
}

CoreString AssetBundleLoadOperation::FormatErrorMessage(int32_t code, const char* name)
{
    const char* format =
        code >= 0 && code <= 9 ? kErrorTexts[code] : "The AssetBundle '%s' can't be loaded because of internal error.";
    return FormatString(format, name != nullptr ? name : "");
}

// Records the first error and ignores later ones, returning the code that stands. Callers rely on
// this: CompleteConversion ends each failure with a general decompression error, which changes
// nothing when the CRC check or the cache move has already given a reason. A null text selects the
// standard message for the code.
int32_t AssetBundleLoadOperation::SetError(int32_t code, const char* text)
{
    Mutex::AutoLock lock(m_ErrorMutex);
    const int32_t current = m_ErrorCode.load(std::memory_order_acquire);
    if (current != 0)
        return current;
    m_ErrorText = text != nullptr ? CoreString(text, kMemFile) : FormatErrorMessage(code, m_Name.c_str());
    // Stored after the text, so a thread that sees a nonzero code and then asks for the text gets
    // the one that belongs to it.
    m_ErrorCode.store(code, std::memory_order_seq_cst);
    return code;
}

CoreString AssetBundleLoadOperation::GetErrorText() const
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return m_ErrorText;
}

// Logs the recorded error; a cancelled load stays silent because it was asked for.
void AssetBundleLoadOperation::ReportError()
{
    const int32_t code = GetErrorCode();
    if (code == 0 || code == kAssetBundleLoadCancelled)
        return;
    const CoreString text = GetErrorText();
    ORVEX_ERROR("%s", text.c_str());
}

// The result is an instance id that is looked up anew on each call, so the operation never keeps a
// pointer to a bundle that may have been destroyed since. Null before the load has succeeded.
AssetBundle* AssetBundleLoadOperation::GetAssetBundle() const
{
    Object* object = FindObjectInInstanceIDMap(GetResult());
    return object != nullptr && object->IsDerivedFrom(AssetBundle::GetTypeStatic()) ? static_cast<AssetBundle*>(object)
                                                                                    : nullptr;
}

// Zero until a conversion has read the archive's header; an archive opened directly leaves it at
// zero.
uint64_t AssetBundleLoadOperation::GetIncomingArchiveSize() const
{
    return m_IncomingArchiveSize.load(std::memory_order_acquire);
}

// Returns 0 when the archive is open and held in m_Archive, 1 when it has to be converted first,
// and -1 on failure. In the last two cases m_Archive is null, which FeedData and
// CompleteConversion require before they will work.
int AssetBundleLoadOperation::OpenArchive(const char* path, uint64_t startOffset)
{
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile);
    const int opened = reader->OpenArchive(path, startOffset);
    if (opened != 0)
    {
        reader->Release();
        // The reader reports what is not an archive; a file too short from
        // the offset on (or an offset past its end) is the load's to report.
        if (opened == 1)
            SetError(kAssetBundleLoadReadFailed);
        return -1;
    }
    // Without a known directory the nodes cannot be listed, and a streamed compressed block cannot
    // be used in place; both send the caller to the converter, with no error set.
    if (!reader->IsDirectoryKnown() || reader->HasStreamedCompressedBlock())
    {
        reader->Release();
        return 1;
    }
    m_Archive = reader;
    // VerifyCrc reads through m_Archive, so the member is set before the check and taken back when
    // it fails.
    if (!VerifyCrc())
    {
        DestroyArchive();
        return -1;
    }
    uint64_t dataSize = 0;
    for (const ArchiveStorageBlock& block : reader->GetBlocksInfo().blocks)
        dataSize += block.compressedSize;
    m_ArchiveDataSize = dataSize;
    // Only the file is closed; the reader, with its directory, is kept for the mount.
    reader->CloseFile();
    return 0;
}

// Computes the CRC over the uncompressed data, so the compression of the archive does not affect
// it. An expected value of 0 turns the check off and saves reading the whole archive.
bool AssetBundleLoadOperation::VerifyCrc()
{
    if (m_Archive == nullptr)
        return false;
    if (m_ExpectedCrc == 0)
        return true;
    const uint64_t total = m_Archive->GetUncompressedDataSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(kCrcPieceSize);
    uint32_t running = Crc32Begin();
    // Advances by what was read, not by what was asked for. With 70000 bytes the requests are
    // 32768, 32768 and 4464. A failed or empty read ends the loop, and the CRC of the bytes read
    // so far is then compared.
    for (uint64_t offset = 0; offset < total;)
    {
        const uint64_t want = std::min<uint64_t>(kCrcPieceSize, total - offset);
        uint64_t got = 0;
        if (!m_Archive->Read(offset, want, buffer.data(), &got) || got == 0)
            break;
        running = Crc32Update(running, buffer.data(), static_cast<size_t>(got));
        offset += got;
    }
    const uint32_t computed = Crc32Finish(running);
    if (computed == m_ExpectedCrc)
        return true;
    const CoreString text =
        FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                     m_ExpectedCrc, computed, m_Name.c_str());
    SetError(kAssetBundleLoadInvalidCrc, text.c_str());
    return false;
}

// Passes the next bytes of the archive to the converter, which is made on the first call, so
// m_ThreadedConversion must be set before that. A call with count 0 makes the converter but feeds
// nothing. Refused once an error stands or an archive is open.
bool AssetBundleLoadOperation::FeedData(const void* bytes, uint64_t count)
{
    if (GetErrorCode() != 0 || m_Archive != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        m_Converter = ORVEX_NEW(ArchiveStreamConverter, kMemFile, this, m_ThreadedConversion);
        m_Converter->SetThreadPriority(GetPriority());
    }
    if (count > 0 && m_Converter->Feed(bytes, count) < 0)
    {
        SetError(kAssetBundleLoadDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_release);
    // The converter's callbacks into this operation can record an error themselves, so the code is
    // checked again even though the feed was accepted.
    return GetErrorCode() == 0;
}

// Tries to set up a temporary cache folder for the converted data. False is not an error:
// OnArchiveOpened then converts into memory, which is why problems here are logged as warnings at
// most.
bool AssetBundleLoadOperation::PrepareCacheFolder()
{
    const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache;
    if (m_CachePath.empty() || cache == nullptr)
        return false;
    const CoreString entry = cache->getCacheFolderPath(m_CachePath.c_str(), false);
    if (entry.empty())
        return false;
    // An old entry under the same name is removed first, because the finished folder will be moved
    // to exactly this path.
    if (FileSystemEntry(entry.c_str()).Exists() && !cache->deleteCacheFolder(entry.c_str()))
    {
        ORVEX_WARNING("Couldn't remove existing cached file '%s'.", entry.c_str());
        return false;
    }
    const uint64_t needed = m_Converter != nullptr ? m_Converter->EstimateOutputSize() : 0;
    // The cache is asked to make room only when the estimate exceeds what is available now.
    if (needed > cache->getAvailableSpace() && !cache->ensureSpaceFree(needed))
    {
        ORVEX_WARNING("Not enough space in cache to write file.");
        return false;
    }
    const CoreString temp = cache->createTempFolder();
    if (temp.empty())
    {
        ORVEX_WARNING("Couldn't create temporary cache directory '%s'!",
                      cache->getCacheFolderPath("Temp", false).c_str());
        return false;
    }
    m_DataFolder = temp;
    m_DataFolderIsCache = true;
    // Marks the folder as unfinished, so ReleaseDataFolder deletes it unless MoveIntoCache clears
    // the flag.
    m_DataFolderIsTemp = true;
    return true;
}

// Prepares the output before converted data is written: a folder in the cache or in memory, its
// lock file, then "__data". Returning false refuses the archive, with the error already recorded.
bool AssetBundleLoadOperation::OnArchiveOpened(ArchiveStreamConverter& converter, ArchiveStorageReader& source)
{
    m_IncomingArchiveSize.store(source.GetHeader().totalSize, std::memory_order_release);
    const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache;
    if (!PrepareCacheFolder())
    {
        // Not cached: the converted data goes to a folder in memory.
        m_CachePath.clear();
        FileSystem* fileSystem = GetFileSystem();
        if (fileSystem == nullptr)
        {
            SetError(kAssetBundleLoadCacheFailed);
            return false;
        }
        // Acquired before the folder is made and noted at once, so the use is given back by
        // ReleaseDataFolder even when a later step fails.
        fileSystem->AcquireMemoryFileSystem();
        m_HoldsMemoryFileSystem = true;
        const char* first = source.IsDirectoryKnown() && !source.GetNodes().empty() ? source.GetNodes()[0].path.c_str()
                                                                                    : "OrvexAssetBundle";
        // The node path comes from the data: only its last component names the folder.
        const CoreString base = CoreString("mem:/") + GetLastPathComponentCStr(first, std::strlen(first));
        const PathString folder = CreateUniqueTempCacheFolder(PathString(base.c_str()), 100);
        if (folder.empty())
        {
            SetError(kAssetBundleLoadCacheFailed);
            return false;
        }
        m_DataFolder = folder.c_str();
        m_DataFolderIsCache = false;
    }
    FileSystemEntry(m_DataFolder.c_str())
        .SetAttributes(kFileAttributeTemporary | kFileAttributeNotContentIndexed,
                       kFileAttributeTemporary | kFileAttributeNotContentIndexed);
    // Held open as a member until the folder is moved into the cache or the operation ends;
    // closing it gives up the lock.
    m_LockFile = ORVEX_NEW(FileAccessor, kMemFile);
    const CoreString lockPath = AppendPathComponent(m_DataFolder, CoreString("__lock"));
    if (!m_LockFile->Open(lockPath.c_str(), kFileOpenWrite))
    {
        SetError(kAssetBundleLoadCacheFailed);
        return false;
    }
    // The write open holds the exclusive flock that marks the folder in use.
    const int codec = cache != nullptr && cache->isCompressionEnabled() ? 2 : 0;
    const CoreString dataPath = AppendPathComponent(m_DataFolder, CoreString("__data"));
    if (!converter.BeginOutput(dataPath.c_str(), codec, kOutputChunkSize))
    {
        SetError(kAssetBundleLoadDecompressFailed);
        return false;
    }
    return true;
}

// Closes the lock file and, when asked, deletes it. The path is built from m_DataFolder, so
// removal must come before that member changes.
void AssetBundleLoadOperation::CloseLockFile(bool remove)
{
    if (m_LockFile == nullptr)
        return;
    m_LockFile->Close();
    ORVEX_DELETE(m_LockFile, kMemFile);
    m_LockFile = nullptr;
    if (remove)
        FileSystemEntry(AppendPathComponent(m_DataFolder, CoreString("__lock")).c_str()).Delete(false);
}

// Turns the temporary folder into a cache entry: write the info file, drop the lock file, move the
// folder, then lock and index the entry. For a bundle converted into memory the cache path is
// empty and there is nothing to do, which counts as success. After a failure before the move the
// folder is still marked temporary and is deleted with the operation.
bool AssetBundleLoadOperation::MoveIntoCache()
{
    const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache;
    if (m_CachePath.empty() || cache == nullptr)
        return true;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    uint64_t infoSize = 0;
    if (!cache->writeEntryInfo(m_DataFolder.c_str(), now, &infoSize))
    {
        SetError(
            kAssetBundleLoadCacheFailed,
            FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", m_Name.c_str()).c_str());
        return false;
    }
    // Measured while the folder is still at its old path. An info file of 40 bytes and data of
    // 1000 bytes are indexed as 1040; the lock file is not counted because it does not move along.
    const uint64_t size =
        infoSize + FileSystemEntry(AppendPathComponent(m_DataFolder, CoreString("__data")).c_str()).Size();
    CloseLockFile(true);
    if (cache->getCacheFolderPath("", true).empty())
    {
        SetError(kAssetBundleLoadCacheFailed,
                 FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_DataFolder.c_str(),
                              m_Name.c_str())
                     .c_str());
        return false;
    }
    const CoreString entry = cache->getCacheFolderPath(m_CachePath.c_str(), false);
    if (entry.empty() || !cache->moveCacheFolder(m_DataFolder.c_str(), entry.c_str()))
    {
        SetError(kAssetBundleLoadCacheFailed,
                 FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                              m_DataFolder.c_str(), entry.c_str(), m_Name.c_str())
                     .c_str());
        return false;
    }
    // The file lock is gone since the move, so the cache's own lock now marks the entry as in use
    // until the operation or the bundle releases it.
    cache->lockCacheFolder(entry.c_str());
    cache->addToIndex(entry.c_str(), size, now);
    m_DataFolder = entry;
    m_DataFolderIsCache = true;
    // From here on ReleaseDataFolder unlocks the entry instead of deleting it.
    m_DataFolderIsTemp = false;
    return true;
}

// Opens a finished entry and leaves its archive in m_Archive. Having no entry is a plain miss:
// false, with no error recorded. A read failure or CRC mismatch in an existing entry does record
// one.
bool AssetBundleLoadOperation::TryLoadFromCache()
{
    const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache;
    if (m_CachePath.empty() || cache == nullptr)
        return false;
    const CoreString entry = cache->getCacheFolderPath(m_CachePath.c_str(), false);
    int64_t used = 0;
    if (!entry.empty() && cache->readEntryInfo(entry.c_str(), used))
    {
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        // Renews the time in the info file and in the cache's index together, so that both agree
        // on when the entry was last used.
        cache->writeEntryInfo(entry.c_str(), now, nullptr);
        cache->markEntryUsed(entry.c_str(), now);
        // Only 0 is a hit. An entry that would need conversion (1) is treated like a broken one
        // and falls through to the deletion below.
        if (OpenArchive(AppendPathComponent(entry, CoreString("__data")).c_str(), 0) == 0)
        {
            cache->lockCacheFolder(entry.c_str());
            m_DataFolder = entry;
            m_DataFolderIsCache = true;
            m_DataFolderIsTemp = false;
            return true;
        }
    }
    if (!entry.empty() && FileSystemEntry(entry.c_str()).Exists())
        cache->deleteCacheFolder(entry.c_str());
    return false;
}

// Stops the conversion as soon as the directory is known when no node is a serialized file, rather
// than after the whole output has been written.
bool AssetBundleLoadOperation::OnDirectoryRead(ArchiveStreamConverter&, ArchiveStorageReader& source)
{
    for (const ArchiveNode& node : source.GetNodes())
    {
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            return true;
    }
    SetError(kAssetBundleLoadNotABundle);
    return false;
}

// Ends the conversion, checks the CRC, moves the folder into the cache and opens the result, each
// step only if the one before succeeded. When no data was ever fed there is no converter, and that
// is reported as a failed decompression.
bool AssetBundleLoadOperation::CompleteConversion()
{
    if (GetErrorCode() != 0 || m_Archive != nullptr)
        return false;
    bool ok = false;
    if (m_Converter != nullptr)
    {
        uint32_t crc = 0;
        ok = m_Converter->Finish(&crc);
        ORVEX_DELETE(m_Converter, kMemFile);
        m_Converter = nullptr;
        const CoreString dataPath = AppendPathComponent(m_DataFolder, CoreString("__data"));
        if (ok && m_ExpectedCrc != 0)
        {
            // A zero from the converter is not compared. The written file is opened instead, which
            // runs VerifyCrc over it, and closed again because the folder may be moved before the
            // final open.
            if (crc == 0)
            {
                ok = OpenArchive(dataPath.c_str(), 0) == 0;
                DestroyArchive();
            }
            else if (crc != m_ExpectedCrc)
            {
                const CoreString text =
                    FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                 m_ExpectedCrc, crc, m_Name.c_str());
                SetError(kAssetBundleLoadInvalidCrc, text.c_str());
                ok = false;
            }
            // The data has been checked, so clearing the value keeps the final OpenArchive from
            // reading it through a second time.
            m_ExpectedCrc = 0;
        }
        if (ok)
            ok = MoveIntoCache();
        // The path is built again because MoveIntoCache may have changed m_DataFolder from the
        // temporary folder to the entry.
        if (ok)
            ok = OpenArchive(AppendPathComponent(m_DataFolder, CoreString("__data")).c_str(), 0) == 0;
    }
    if (!ok)
    {
        SetError(kAssetBundleLoadDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(1.0f, std::memory_order_release);
    return true;
}

// Takes back a partly finished load. The streams go before the unmount because they read from the
// mounted archive; the archive reference itself stays with the operation.
void AssetBundleLoadOperation::UnloadStreams(const dynamic_array<CoreString>& paths)
{
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    for (const CoreString& path : paths)
        store->UnloadStream(path.c_str(), true);
    if (m_Mounted)
        GetArchiveFileSystemHandler()->UnmountArchive(m_Archive);
    m_Mounted = false;
}

// Compares the type hashes stored in a serialized file with those of the running player: scripts
// by their script id, other classes by their class. The reason goes into `message` and not to
// SetError, so the caller can unlock the store first.
bool AssetBundleLoadOperation::CheckTypes(const char* path, CoreString& message) const
{
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    SerializedFile* file = store->GetSerializedFileByPath(path);
    // A file with type trees describes its own layouts and needs no matching hashes.
    if (file == nullptr || file->HasTypeTrees())
        return true;
    const AssetBundleHooks& hooks = GetAssetBundleHooks();
    const RuntimeTypeRecord* monoBehaviour = FindTypeByName("MonoBehaviour");
    for (const SerializedTypeRecord& record : file->GetTypeRecords())
    {
        const RuntimeTypeRecord* type = FindOrCreateTypeForPersistentID(record.classID);
        const bool script = monoBehaviour != nullptr && type == monoBehaviour;
        Hash128 expected;
        if (script && hooks.getScriptHash != nullptr)
            expected = hooks.getScriptHash(HashOfWords(record.scriptIDHash));
        else if (!script && hooks.getRuntimeClassHash != nullptr)
            expected = hooks.getRuntimeClassHash(type);
        // Without the matching hook `expected` stays zero, and then only a record whose stored
        // hash is zero passes.
        if (HashOfWords(record.typeHash) == expected)
            continue;
        message =
            FormatString(script ? "The AssetBundle '%s' could not be loaded because it references scripts that are "
                                  "not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this "
                                  "error."
                                : "The AssetBundle '%s' could not be loaded because it contains run-time classes of "
                                  "incompatible version. Rebuild the AssetBundle to fix this error.",
                         m_Name.c_str());
        return false;
    }
    return true;
}

// Mounts the opened archive and loads its serialized files into the store, then goes on to make
// the bundle object. An earlier error ends it here and releases the archive; having no archive and
// no error, as after a cache miss, returns false quietly.
bool AssetBundleLoadOperation::LoadArchiveFiles()
{
    if (GetErrorCode() != 0)
    {
        DestroyArchive();
        return false;
    }
    if (m_Archive == nullptr)
        return false;
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    ORVEX_ERROR_RETURN(store != nullptr, false, "No persistent object store to load AssetBundle '%s' into.",
                       m_Name.c_str());
    const dynamic_array<ArchiveNode>& nodes = m_Archive->GetNodes();
    // The first node alone decides the folder for the whole archive. The mount point and the paths
    // below use the same value; for a node "CAB-1" the stream path becomes "archive:/CAB-1/CAB-1".
    const CoreString directory = nodes.empty() ? CoreString() : GetArchiveMountDirectory(nodes[0].path.c_str());
    m_Archive->SetMountPoint(directory.c_str());
    const CoreString base = CoreString("archive:/") + directory;

    dynamic_array<CoreString> paths(kMemTempAlloc);
    for (const ArchiveNode& node : nodes)
    {
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            paths.push_back(AppendPathComponent(base, node.path));
    }
    if (paths.empty())
    {
        SetError(kAssetBundleLoadNoSerializedData);
        return false;
    }

    // The lock is held from the duplicate check until the files are loaded, so another load cannot
    // bring in the same paths in between. All paths are checked before the mount, so a duplicate
    // leaves nothing to undo.
    store->Lock();
    for (const CoreString& path : paths)
    {
        if (store->IsStreamLoaded(path.c_str()))
        {
            store->Unlock();
            SetError(kAssetBundleLoadAlreadyLoaded);
            return false;
        }
    }
    m_Mounted = GetArchiveFileSystemHandler()->MountArchive(m_Archive);
    for (const CoreString& path : paths)
    {
        if (!store->LoadFileFromStream(path.c_str(), path.c_str(), kOpenFromStreamOption, 0, -1))
        {
            store->Unlock();
            SetError(kAssetBundleLoadIncompatible);
            UnloadStreams(paths);
            return false;
        }
    }
    // Comes after the loading because the type records are read from the files now in the store.
    if (m_CompatibilityChecks)
    {
        for (const CoreString& path : paths)
        {
            CoreString message;
            if (!CheckTypes(path.c_str(), message))
            {
                store->Unlock();
                SetError(kAssetBundleLoadIncompatible, message.c_str());
                UnloadStreams(paths);
                return false;
            }
        }
    }
    store->Unlock();
    return CreateAssetBundle(paths);
}

// Finds or makes the bundle object, hands it the archive and the data folder, and registers it.
// `paths` must not be empty; LoadArchiveFiles has checked that.
bool AssetBundleLoadOperation::CreateAssetBundle(const dynamic_array<CoreString>& paths)
{
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    const RuntimeTypeRecord& bundleType = AssetBundle::GetTypeStatic();
    AssetBundle* bundle = nullptr;
    const char* first = paths[0].c_str();
    for (int64_t pathID : {int64_t(1), int64_t(2)})
    {
        // The stored type is asked first, so an object of another class under this id is not
        // loaded. The first id with the right type ends the search, even if its object fails to
        // load.
        if (store->GetTypeFromPathAndPathID(first, pathID) != &bundleType)
            continue;
        Object* object = InstanceIDToObject(store->GetInstanceIDFromPathAndPathID(first, pathID));
        if (object != nullptr && object->IsDerivedFrom(bundleType))
            bundle = static_cast<AssetBundle*>(object);
        break;
    }
    // The files hold no usable bundle object, so an empty one stands in to own the storage. Its
    // compatibility is set to 0, which means it survives only when the compatibility checks are
    // off.
    if (bundle == nullptr)
    {
        bundle =
            static_cast<AssetBundle*>(Object::Produce(&bundleType, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        bundle->Reset();
        bundle->AwakeAfterLoad(4);
        bundle->SetRuntimeCompatibility(0);
    }
    // Passes on the operation's own reference, so there is no Release here. Clearing the members
    // afterwards keeps the destructor from unmounting the archive or deleting the folder that the
    // bundle now uses.
    bundle->SetArchive(m_Archive);
    m_Archive = nullptr;
    m_Mounted = false;
    bundle->SetDataFolder(m_DataFolder, m_DataFolderIsCache);
    m_DataFolder.clear();
    m_DataFolderIsTemp = false;
    if (m_HoldsMemoryFileSystem)
    {
        // The bundle's data folder keeps the memory file system in use.
        m_HoldsMemoryFileSystem = false;
        bundle->SetHoldsMemoryFileSystem(true);
    }

    // Checked after the handover, so that the storage already belongs to the bundle when it is
    // unloaded.
    if (m_CompatibilityChecks && bundle->GetRuntimeCompatibility() == 0)
    {
        SetError(kAssetBundleLoadIncompatible,
                 FormatString("The AssetBundle '%s' could not be loaded because it is not compatible with this newer "
                              "version of the Orvex runtime. Rebuild the AssetBundle to fix this error.",
                              m_Name.c_str())
                     .c_str());
        UnloadAssetBundle(*bundle, true);
        return false;
    }
    // Registered before the result is published: whoever sees a nonzero result finds the bundle in
    // the manager.
    GetAssetBundleManager()->RegisterAssetBundle(bundle);
    m_Result.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}

// Completes a conversion whose data came in through FeedData. The state becomes performed on
// failure too, so a waiting caller is not left hanging.
bool AssetBundleLoadOperation::FinishDownload()
{
    const bool ok = CompleteConversion();
    SetState(kAsyncOperationPerformed);
    return ok && GetErrorCode() == kAssetBundleLoadNoError;
}

void AssetBundleLoadOperation::IntegrateMainThread()
{
    if (!LoadArchiveFiles())
        ReportError();
}

// Does the integration on the calling thread and consumes the operation. The bundle is looked up
// before the last Release because the result is stored in the operation; the returned pointer does
// not depend on it.
AssetBundle* AssetBundleLoadOperation::FinishSynchronous()
{
    if (!LoadArchiveFiles())
        ReportError();
    // The work's reference, then the caller's: the operation is gone after.
    Release();
    AssetBundle* bundle = GetAssetBundle();
    Release();
    return bundle;
}

// Runs `job` with this operation on a worker, or right here when there are none. The job may
// already have given up the work's reference when this returns, so a caller without a reference of
// its own must not touch the operation afterwards.
void AssetBundleLoadOperation::Schedule(void (*job)(void*))
{
    // The queue is made on first use, which is not safe from two threads:
    // make it here, before the job that queues into it starts.
    GetPreloadManager();
    BackgroundWorkerQueue* workers = GetBackgroundWorkerQueue();
    if (workers == nullptr)
    {
        // No workers (no job system): the step runs here.
        job(this);
        return;
    }
    JobFence fence;
    workers->ScheduleJobDepends(fence, job, this, JobFence());
}

// The last step of a job: queues the operation for integration and gives up the work's reference,
// so the job must not use the operation after it. Failed and cancelled loads come through here as
// well, which lets the integration report the error.
void AssetBundleLoadOperation::QueueAndRelease()
{
    GetPreloadManager().AddToQueue(this);
    Release();
}

// Integrates directly instead of through the preload queue, then gives up the work's reference.
void AssetBundleLoadOperation::IntegrateAndRelease()
{
    IntegrateMainThread();
    Release();
}

// --- From a file ---------------------------------------------------------------

AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(const char* path, uint32_t crc, uint64_t offset)
    : AssetBundleLoadOperation(path), m_Path(path != nullptr ? path : "", kMemFile), m_Offset(offset)
{
    m_ExpectedCrc = crc;
}

// Reads the file from the offset to its end and feeds it to the converter piece by piece. If
// nothing is read, no converter is made and CompleteConversion reports the failure.
bool AssetBundleLoadFromFileOperation::ConvertFile()
{
    FileAccessor file;
    if (!file.Open(m_Path.c_str(), kFileOpenRead))
        return false;
    const uint64_t size = file.Size();
    if (!file.Seek(static_cast<int64_t>(m_Offset), kFileSeekBegin))
        return false;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Sized by the file, between 1 and 131072 bytes: a file of 50000 bytes gets a buffer of 50000,
    // one of 300000 read from offset 0 takes pieces of 131072, 131072 and 37856. The lower bound
    // keeps the buffer from being empty.
    buffer.resize_uninitialized(
        static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(size, 1), kConversionPieceSize)));
    // Set before the first FeedData, which passes it to the converter it makes.
    m_ThreadedConversion = false;
    for (;;)
    {
        uint64_t got = 0;
        if (!file.Read(buffer.size(), buffer.data(), &got) || got == 0)
            break;
        if (!FeedData(buffer.data(), got))
            return false;
    }
    file.Close();
    return CompleteConversion();
}

// First step on a worker. Only the answer 1 leads to a second job, and the work's reference goes
// along with it; success, failure and cancellation go straight to the queue.
void AssetBundleLoadFromFileOperation::OpenJob(void* self)
{
    AssetBundleLoadFromFileOperation& operation = *static_cast<AssetBundleLoadFromFileOperation*>(self);
    if (!operation.IsCancelled() && operation.OpenArchive(operation.m_Path.c_str(), operation.m_Offset) == 1)
    {
        operation.Schedule(&ConvertJob);
        return;
    }
    operation.QueueAndRelease();
}

// Asks about cancellation again, since time may have passed between the two jobs.
void AssetBundleLoadFromFileOperation::ConvertJob(void* self)
{
    AssetBundleLoadFromFileOperation& operation = *static_cast<AssetBundleLoadFromFileOperation*>(self);
    if (!operation.IsCancelled())
        operation.ConvertFile();
    operation.QueueAndRelease();
}

void AssetBundleLoadFromFileOperation::Start()
{
    Schedule(&OpenJob);
}

// Takes the same steps as the two jobs, one after the other on the calling thread. Failures need
// no handling here because FinishSynchronous reports the recorded error and returns null.
AssetBundle* AssetBundleLoadFromFileOperation::LoadSynchronous(const char* path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation =
        ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, path, crc, offset);
    if (operation->OpenArchive(path, offset) == 1)
        operation->ConvertFile();
    return operation->FinishSynchronous();
}

// --- From the download cache -----------------------------------------------------

AssetBundleLoadFromCacheOperation::AssetBundleLoadFromCacheOperation(const char* name, const Hash128& version,
                                                                     uint32_t crc)
    : AssetBundleLoadOperation(name)
{
    m_ExpectedCrc = crc;
    m_ThreadedConversion = true;
    // Without a cache the path stays empty: TryLoadFromCache then finds nothing, and fed data is
    // converted into memory.
    if (const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache)
        SetCachePath(cache->getEntryName(name, version));
}

// A hit leaves an open archive for the integration; a plain miss queues the operation with neither
// archive nor error, so it ends without a bundle.
void AssetBundleLoadFromCacheOperation::LoadJob(void* self)
{
    AssetBundleLoadFromCacheOperation& operation = *static_cast<AssetBundleLoadFromCacheOperation*>(self);
    if (!operation.IsCancelled())
        operation.TryLoadFromCache();
    operation.QueueAndRelease();
}

void AssetBundleLoadFromCacheOperation::Start()
{
    Schedule(&LoadJob);
}

// Converts a downloaded bundle into the cache without loading it. The returned code and `stored`
// are separate answers: a valid bundle for which the cache had no room gives code 0 and `stored`
// false.
int32_t AssetBundleLoadFromCacheOperation::StoreDownload(const char* name, const Hash128& version, uint32_t crc,
                                                         const void* bytes, uint64_t count, CoreString& error,
                                                         bool& stored)
{
    AssetBundleLoadFromCacheOperation* operation =
        ORVEX_NEW(AssetBundleLoadFromCacheOperation, kMemFile, name, version, crc);
    // Overrides the constructor's choice while there is no converter yet; the whole download is
    // converted within this call.
    operation->m_ThreadedConversion = false;
    stored = false;
    if (!operation->GetCachePath().empty() && operation->FeedData(bytes, count) && operation->CompleteConversion())
        // The conversion clears the cache path when the cache refused the bundle.
        stored = !operation->GetCachePath().empty();
    const int32_t code = operation->GetErrorCode();
    // Copied out before the two releases below, which may destroy the operation.
    error = code != 0 ? operation->GetErrorText() : CoreString();
    // Never loaded: the work's reference and the creator's; the entry's lock
    // goes with the operation.
    operation->Release();
    operation->Release();
    return code;
}

// --- From memory ---------------------------------------------------------------

AssetBundleLoadFromMemoryOperation::AssetBundleLoadFromMemoryOperation(uint32_t crc)
    : AssetBundleLoadOperation("Memory")
{
    m_ExpectedCrc = crc;
    m_ThreadedConversion = true;
}

// Finishes on a worker what Start began by feeding the bytes.
void AssetBundleLoadFromMemoryOperation::CompleteJob(void* self)
{
    AssetBundleLoadFromMemoryOperation& operation = *static_cast<AssetBundleLoadFromMemoryOperation*>(self);
    if (!operation.IsCancelled())
        operation.CompleteConversion();
    operation.QueueAndRelease();
}

// Feeds the bytes on the calling thread and leaves the completion to a job.
void AssetBundleLoadFromMemoryOperation::Start(const void* bytes, uint64_t count)
{
    if (!FeedData(bytes, count))
    {
        // No job is needed after a refused feed, but the operation is still queued so that its
        // error is reported and the work's reference released.
        QueueAndRelease();
        return;
    }
    Schedule(&CompleteJob);
}

// A refused feed skips the completion and goes straight to FinishSynchronous, which reports the
// error and releases the operation in either case.
AssetBundle* AssetBundleLoadFromMemoryOperation::LoadSynchronous(const void* bytes, uint64_t count, uint32_t crc)
{
    AssetBundleLoadFromMemoryOperation* operation = ORVEX_NEW(AssetBundleLoadFromMemoryOperation, kMemFile, crc);
    if (operation->FeedData(bytes, count))
        operation->CompleteConversion();
    return operation->FinishSynchronous();
}
