// Copies and moves of files and directory trees between any two paths, also
// across handlers: a move within one handler when it can, otherwise a copy
// and the deletion of the source, with an optional backup of the
// destination. Every step either completes or is rolled back; only when a
// cleanup or rollback itself fails is an error logged (data may then remain
// in two places).

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"

namespace
{
const uint32_t kMoveReplace = 1;
const uint32_t kMoveKeepBackup = 2;
const uint32_t kCopyDeleteDestination = 1;
const uint32_t kCopySkipExistingFile = 4;
const uint64_t kCopyChunk = 65536;
const uint32_t kBackupAttributeMask = 11;
const uint32_t kBackupAttributeValues = kFileAttributeTemporary | kFileAttributeNotContentIndexed;

const char kCleanupFailed[] = "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";
const char kRollbackFailed[] =
    "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'";
const char kBackupNotDeleted[] = "Unable to delete backup after file move operation from '%s' to '%s'.";

bool SameHandlers(const FileSystemEntry& a, const FileSystemEntry& b)
{
    return a.m_Handler != nullptr && a.m_Handler == b.m_Handler && a.m_FileHandler == b.m_FileHandler;
}

CoreString WithSuffix(const char* path, const char* suffix)
{
    CoreString text(path, kMemFile);
    text += ".";
    text += suffix;
    return text;
}

const char* ChildName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = std::strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

bool CopyFileBytes(FileSystemEntry& source, FileSystemEntry& destination)
{
    FileAccessor in, out;
    if (!in.Open(source, kFileOpenRead) || !out.Open(destination, kFileOpenWrite))
        return false;
    uint64_t size = in.Size();
    uint64_t chunk = size < kCopyChunk ? size : kCopyChunk;
    if (chunk == 0)
    {
        in.Close();
        return out.Close();
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(chunk));
    uint64_t written = 0;
    while (written < size)
    {
        uint64_t got = 0;
        if (!in.Read(chunk, buffer.begin(), &got) || got == 0)
            break;
        uint64_t put = 0;
        if (!out.Write(got, buffer.begin(), &put) || put != got)
            return false;
        written += put;
    }
    in.Close();
    return out.Close() && written == size;
}

void CleanupCopy(FileSystemEntry& copy, bool recursive, const FileSystemEntry& source)
{
    if (!copy.Delete(recursive))
        ORVEX_ERROR(kCleanupFailed, source.Path(), copy.Path());
}
} // namespace

bool FileSystemEntry::CopyTo(FileSystemEntry& destination, uint32_t copyFlags)
{
    if (m_Handler == nullptr || destination.m_Handler == nullptr)
        return false;
    if ((copyFlags & kCopyDeleteDestination) != 0)
        destination.Delete(true);
    if (IsDirectory())
    {
        dynamic_array<FileListEntry> children(kMemTempAlloc);
        int32_t counter = 0;
        m_Handler->Enumerate(*this, children, false, &counter, 0);
        destination.CreateDirectory();
        for (const FileListEntry& child : children)
        {
            FileSystemEntry from(child.path);
            CoreString to(destination.Path(), kMemFile);
            to += "/";
            to += ChildName(child.path);
            FileSystemEntry into(to.c_str());
            if (!from.CopyTo(into, kCopyDeleteDestination))
                return false;
        }
        return true;
    }
    if ((copyFlags & kCopySkipExistingFile) != 0 && Exists())
        return true;
    if (SameHandlers(*this, destination))
        return m_Handler->Copy(*this, destination);
    return CopyFileBytes(*this, destination);
}

bool FileSystemEntry::MoveByCopy(FileSystemEntry& destination, uint32_t moveFlags)
{
    if (!CopyTo(destination, moveFlags))
    {
        CleanupCopy(destination, true, *this);
        return false;
    }
    if (m_Handler == nullptr || !IsDirectory())
    {
        if (Delete(false))
            return true;
        CleanupCopy(destination, false, *this);
        return false;
    }
    CoreString tempPath = WithSuffix(Path(), "tmp");
    FileSystemEntry temp(tempPath.c_str());
    bool moved = false;
    if (SameHandlers(*this, temp))
        moved = m_Handler->Move(*this, temp);
    else
        m_Error = kFileSystemErrorNotSameDevice;
    FileSystemEntry* toDelete = &temp;
    if (!moved)
    {
        if (m_Error != kFileSystemErrorNotSupported && m_Error != kFileSystemErrorNotSameDevice)
        {
            CleanupCopy(destination, true, *this);
            return false;
        }
        toDelete = this;
    }
    if (toDelete->Delete(true))
        return true;
    m_Error = toDelete->m_Error;
    // Put the data back where it was; the copy at the destination stays.
    if (!destination.CopyTo(*this, kCopySkipExistingFile))
        ORVEX_REPORT(kLogModeError | 0x10, 0, kRollbackFailed, Path(), destination.Path(), destination.Path());
    return false;
}

bool FileSystemEntry::Move(FileSystemEntry& destination, uint32_t moveFlags)
{
    if (SameHandlers(*this, destination))
    {
        if (m_Handler->Move(*this, destination))
            return true;
    }
    else
        m_Error = kFileSystemErrorNotSameDevice;
    if (m_Error != kFileSystemErrorNotSupported && m_Error != kFileSystemErrorNotSameDevice)
        return false;

    CoreString backupPath = WithSuffix(destination.Path(), "bak");
    FileSystemEntry backup(backupPath.c_str());
    bool backedUp = false;
    if ((moveFlags & kMoveKeepBackup) != 0 && (moveFlags & kMoveReplace) == 0 && destination.Exists())
    {
        if (!destination.MoveWithinHandler(backup))
        {
            m_Error = destination.m_Error;
            return false;
        }
        backup.SetAttributes(kBackupAttributeMask, kBackupAttributeValues);
        backedUp = true;
    }
    if (!MoveByCopy(destination, moveFlags))
    {
        if (backedUp && !backup.MoveWithinHandler(destination))
            ORVEX_REPORT(kLogModeError | 0x10, 0, kRollbackFailed, Path(), destination.Path(), backup.Path());
        return false;
    }
    if (backedUp && (backup.m_Handler == nullptr || !backup.Delete(true)))
        ORVEX_ERROR(kBackupNotDeleted, Path(), destination.Path());
    return true;
}
