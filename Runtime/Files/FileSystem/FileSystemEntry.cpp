/*
 * Binds a path to the handler found for it and passes operations on to that handler, answering
 * false or 0 while unbound. Setting, assigning and destroying release the current handler first,
 * so a binding is not dropped silently. Open-file state lives in the two private words, which a
 * copy does not inherit; Lock is the one place here that hands them to another entry. The const
 * queries cast constness away because the handler calls take a mutable entry.
 */
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"

FileSystemEntry::FileSystemEntry()
    : m_Handler(nullptr), m_FileHandler(nullptr), m_PrivateWord0(0), m_PrivateWord1(0), m_Error(0)
{
    m_Path[0] = 0;
    m_Path[kFileSystemPathBufferSize - 1] = 0;
}

// The default constructor must run first, because Set releases the old binding and so reads
// m_Handler.
FileSystemEntry::FileSystemEntry(const char* path) : FileSystemEntry()
{
    Set(path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other) : FileSystemEntry()
{
    CopyFrom(other);
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    // Self-assignment would release the binding and then copy from the cleared fields.
    if (this == &other)
        return *this;
    ReleaseBinding();
    CopyFrom(other);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    if (m_Handler != nullptr)
        m_Handler->Release(*this);
}

void FileSystemEntry::CopyFrom(const FileSystemEntry& other)
{
    CopyPathText(m_Path, other.m_Path);
    m_Handler = other.m_Handler;
    m_FileHandler = other.m_FileHandler;
    m_PrivateWord0 = 0;
    m_PrivateWord1 = 0;
    m_Error = 0;
    // Binding through the same handler, not a new lookup, keeps the copy on it even if the mounts
    // have changed since.
    if (other.m_Handler != nullptr)
        other.m_Handler->Bind(*this);
}

void FileSystemEntry::ReleaseBinding()
{
    if (m_Handler != nullptr)
        m_Handler->Release(*this);
    m_Handler = nullptr;
    m_FileHandler = nullptr;
    m_PrivateWord0 = 0;
    m_PrivateWord1 = 0;
    m_Error = 0;
}

void FileSystemEntry::Set(const char* path)
{
    ReleaseBinding();
    if (path == nullptr)
        path = "";
    CopyPathText(m_Path, path);
    for (char* c = m_Path; *c != 0; ++c)
        if (*c == '\\')
            *c = '/';
    FileSystem* fileSystem = GetFileSystem();
    // With no file system the entry keeps its path but stays unbound.
    if (fileSystem != nullptr)
        fileSystem->FindHandler(path)->Bind(*this);
}

bool FileSystemEntry::Exists() const
{
    FileSystemEntry& self = const_cast<FileSystemEntry&>(*this);
    return m_Handler != nullptr && m_Handler->Exists(self);
}

// Takes the handler's answer alone, while IsDirectory also needs the path to exist.
bool FileSystemEntry::QueryIsDirectory() const
{
    FileSystemEntry& self = const_cast<FileSystemEntry&>(*this);
    return m_Handler != nullptr && m_Handler->IsDirectory(self);
}

bool FileSystemEntry::IsDirectory() const
{
    FileSystemEntry& self = const_cast<FileSystemEntry&>(*this);
    return m_Handler != nullptr && m_Handler->IsDirectory(self) && m_Handler->Exists(self);
}

bool FileSystemEntry::IsLocked() const
{
    FileSystemEntry& self = const_cast<FileSystemEntry&>(*this);
    return m_Handler != nullptr && m_Handler->IsLocked(self);
}

uint64_t FileSystemEntry::Size() const
{
    FileSystemEntry& self = const_cast<FileSystemEntry&>(*this);
    return m_FileHandler != nullptr ? m_FileHandler->Size(self) : 0;
}

bool FileSystemEntry::SetAttributes(uint32_t mask, uint32_t values)
{
    return m_Handler != nullptr && m_Handler->SetAttributes(*this, mask, values);
}

bool FileSystemEntry::CreateFile()
{
    return m_Handler != nullptr && m_Handler->CreateFile(*this);
}

bool FileSystemEntry::CreateDirectory()
{
    return m_Handler != nullptr && m_Handler->CreateDirectory(*this);
}

bool FileSystemEntry::Delete(bool recursive)
{
    return m_Handler != nullptr && m_Handler->Delete(*this, recursive);
}

bool FileSystemEntry::MoveWithinHandler(FileSystemEntry& destination)
{
    // An unbound source also ends here. The error is left on this entry, not on the destination.
    if (m_Handler == nullptr || m_Handler != destination.m_Handler || m_FileHandler != destination.m_FileHandler)
    {
        m_Error = kFileSystemErrorNotSameDevice;
        return false;
    }
    return m_Handler->Move(*this, destination);
}

bool FileSystemEntry::Lock(int32_t lockMode, FileAccessor* holder)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, lockMode))
        return false;
    if (holder != nullptr)
    {
        // The assignment gives a closed copy, so the words are moved by hand. Clearing them here
        // leaves the holder as the only owner, and its flag makes its destructor call the
        // handler's Close.
        holder->m_Entry = *this;
        holder->m_Entry.m_PrivateWord0 = m_PrivateWord0;
        holder->m_Entry.m_PrivateWord1 = m_PrivateWord1;
        holder->m_OpenAttempted = true;
        m_PrivateWord0 = 0;
        m_PrivateWord1 = 0;
    }
    return true;
}
