/*
 * Serves the files inside mounted archives as a read-only file system, and provides two handlers
 * that forward to others. ArchiveFileSystem maps each node's full path to its reader, and Open
 * turns a mapped node into an ArchiveNodeStream that keeps the reader referenced until it is
 * closed. ChainFileSystem asks its members in turn. ArchiveRedirectFileSystem passes requests to
 * an inner ArchiveFileSystem made with the first archive, and mounts itself in the global
 * FileSystem while it has something to serve.
 */
#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"

#include <cstring>
#include <functional>
#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Memory/LabelledAllocator.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

// Takes a reference on the reader and opens its file; Close gives both back. The reference keeps
// the reader, and with it the node this stream points to, alive if the archive is unmounted while
// the stream is open.
ArchiveNodeStream::ArchiveNodeStream(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0), m_FileOpen(false)
{
    m_Reader->AddRef();
    m_FileOpen = m_Reader->OpenFile();
}

ArchiveNodeStream::~ArchiveNodeStream()
{
    Close();
}

bool ArchiveNodeStream::Close()
{
    // A null reader marks a closed stream, so the destructor can call Close again after an
    // explicit one.
    if (m_Reader == nullptr)
        return true;
    // The file is closed first because Release may destroy the reader.
    m_Reader->CloseFile();
    m_Reader->Release();
    m_Reader = nullptr;
    return true;
}

uint64_t ArchiveNodeStream::Size()
{
    return m_Node->size;
}

// Reads are cut at the node's end so that they cannot run into the next file of the archive. In a
// node of 100 bytes, 20 bytes at offset 90 become 10, offset 100 succeeds with a count of 0, and
// offset 101 fails.
bool ArchiveNodeStream::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    if (m_Reader == nullptr || offset > m_Node->size)
        return false;
    uint64_t left = m_Node->size - offset;
    uint64_t want = size < left ? size : left;
    if (want == 0)
    {
        m_Position = offset;
        return true;
    }
    // Node offsets are relative to the archive's data, so the node's own start is added to the
    // position within the file.
    if (!m_Reader->Read(m_Node->offset + offset, want, buffer, count))
    {
        m_Position = offset;
        return false;
    }
    // Advances by what was really read, which may be less than was asked for.
    m_Position = offset + *count;
    return true;
}

bool ArchiveNodeStream::Seek(int64_t offset, FileSeekOrigin origin)
{
    // The arithmetic is unsigned: from position 50 an offset of -10 gives 40, while a step to
    // before the start wraps to a huge value that the range test rejects. From the end the offset
    // counts backwards, so 10 in a node of 100 bytes gives 90. A rejected seek leaves the position
    // alone.
    uint64_t target = origin == kFileSeekCurrent ? m_Position + uint64_t(offset)
                      : origin == kFileSeekEnd   ? m_Node->size - uint64_t(offset)
                                                 : uint64_t(offset);
    if (target >= m_Node->size)
        return false;
    m_Position = target;
    return true;
}

ArchiveFileSystem::ArchiveFileSystem(const char* root) : m_Root(root != nullptr ? root : "", kMemFile), m_Readers(kMemFile)
{
    // Drops a trailing slash, so "archive:/" is kept as "archive:". KeyOf relies on this when it
    // removes the root and the slash after it separately.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.Resize(m_Root.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Only readers opened by MountArchiveFile are released here. Those passed to MountArchive
    // belong to their caller.
    for (auto& file : m_ArchiveFiles)
        file.second->Release();
}

bool ArchiveFileSystem::MountArchiveFile(const char* archivePath, const char* mountPoint)
{
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile);
    if (reader->OpenArchive(archivePath, 0) != 0)
    {
        reader->Release();
        return false;
    }
    // Has to come before MountArchive, which builds the node keys from the mount point.
    reader->SetMountPoint(mountPoint);
    {
        Mutex::AutoLock lock(m_Mutex);
        CoreString key(archivePath, kMemFile);
        // An archive path can be registered once; the reader just opened is given up and the first
        // one stays.
        if (m_ArchiveFiles.find(key) != m_ArchiveFiles.end())
        {
            reader->CloseFile();
            reader->Release();
            return false;
        }
        // The map takes over the reference from the creation, which the destructor releases.
        m_ArchiveFiles.emplace(key, reader);
    }
    // Called after the inner scope has ended because it takes m_Mutex itself.
    MountArchive(reader);
    // The file need not stay open while the archive is mounted: each ArchiveNodeStream opens it
    // for its own lifetime.
    reader->CloseFile();
    return true;
}

// Takes no reference, and stores pointers into the reader's node list, so the reader and that list
// must stay in place until UnmountArchive.
bool ArchiveFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Readers.push_back(reader);
    // Mount point and node path are joined without a separator, so the mount point has to bring
    // its own. A key that exists already is taken over by the newer archive.
    for (const ArchiveNode& node : reader->GetNodes())
        m_Nodes[reader->GetMountPoint() + node.path] = Mapped{reader, &node};
    return true;
}

bool ArchiveFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t index = 0;
    while (index < m_Readers.size() && m_Readers[index] != reader)
        ++index;
    // A reader that is not mounted counts as unmounted, so a repeated call succeeds.
    if (index == m_Readers.size())
        return true;
    for (const ArchiveNode& node : reader->GetNodes())
    {
        // The key is built again from the mount point, which therefore must not change while the
        // archive is mounted.
        auto found = m_Nodes.find(reader->GetMountPoint() + node.path);
        // A key that a later archive took over stays with that archive.
        if (found != m_Nodes.end() && found->second.reader == reader)
            m_Nodes.erase(found);
    }
    m_Readers.erase(m_Readers.begin() + index);
    return true;
}

bool ArchiveFileSystem::HasArchives()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Readers.empty();
}

// Turns a path into a map key by removing the root, if present, and one leading slash. With the
// root "archive:" both "archive:/data/a" and "data/a" give "data/a".
CoreString ArchiveFileSystem::KeyOf(const char* path) const
{
    if (!m_Root.empty() && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0)
        path += m_Root.size();
    if (*path == '/')
        ++path;
    return CoreString(path, kMemFile);
}

// The caller must hold m_Mutex, also while it uses the result, since an unmount may erase the
// entry.
const ArchiveFileSystem::Mapped* ArchiveFileSystem::FindNode(const char* path)
{
    auto found = m_Nodes.find(KeyOf(path));
    return found != m_Nodes.end() ? &found->second : nullptr;
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    ArchiveNodeStream* stream = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        const Mapped* mapped = FindNode(entry.m_Path);
        if (mapped == nullptr)
            return false;
        // Made under the lock, so the stream has its reference on the reader before another thread
        // can unmount the archive.
        stream = ORVEX_NEW(ArchiveNodeStream, kMemFile, mapped->reader, mapped->node);
    }
    // The node exists but the archive's file could not be opened. This is the one failure that
    // sets an error in the entry; a wrong mode or an unknown path leaves the entry untouched.
    if (!stream->IsOpen())
    {
        ORVEX_DELETE(stream, kMemFile);
        entry.m_Error = kFileSystemErrorFailed;
        return false;
    }
    entry.m_Handler = this;
    entry.m_FileHandler = this;
    // The entry owns the stream from here on; Close deletes it and clears the word, so a second
    // Close finds no stream and returns false.
    entry.m_PrivateWord1 = reinterpret_cast<uintptr_t>(stream);
    return true;
}

bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    FileStream* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    ORVEX_DELETE(stream, kMemFile);
    entry.m_Error = 0;
    entry.m_PrivateWord1 = 0;
    return true;
}

uint64_t ArchiveFileSystem::Size(FileSystemEntry& entry)
{
    // An open entry asks its stream and needs no lock. Otherwise the path is looked up, and an
    // unknown path gives 0 just as an empty file does.
    if (FileStream* stream = StreamOf(entry))
        return stream->Size();
    Mutex::AutoLock lock(m_Mutex);
    const Mapped* mapped = FindNode(entry.m_Path);
    return mapped != nullptr ? mapped->node->size : 0;
}

bool ArchiveFileSystem::CanHandle(const char* path)
{
    return std::strstr(path, m_Root.c_str()) != nullptr;
}

CoreString ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return CoreString(AppendPathComponent(m_Root, CoreString(path, kMemFile)).c_str(), kMemFile);
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

// `out` is set even when the result is false. It gets the text before the last slash, or nothing
// without a slash; the result tells whether the archives hold a node for it.
bool ArchiveFileSystem::GetParentDirectory(const char* path, CoreString& out)
{
    const char* slash = std::strrchr(path, '/');
    out = slash != nullptr ? CoreString(path, CoreString::size_type(slash - path), kMemFile) : CoreString(kMemFile);
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(out.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const Mapped* mapped = FindNode(entry.m_Path);
    return mapped != nullptr && (mapped->node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(entry.m_Path) != nullptr;
}

// Walks the node map from the directory's own entry onwards. This depends on the map being sorted
// by path, which puts everything that starts with the key in one run. An existing path with
// nothing to list still returns true.
bool ArchiveFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive,
                                  int32_t*, uint32_t flags)
{
    // Remembers whether the query carried the root, so results come back in the same form:
    // "archive:/a" lists "archive:/a/b", while "a" lists "a/b".
    bool rooted = !m_Root.empty() && std::strncmp(entry.m_Path, m_Root.c_str(), m_Root.size()) == 0;
    CoreString key = KeyOf(entry.m_Path);
    while (!key.empty() && (key.back() == '/' || key.back() == '\\'))
        key.Resize(key.size() - 1);
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Nodes.begin();
    // An empty key means the top level, which has no node of its own, so the walk starts at the
    // first entry and fails only when nothing is mounted.
    if (key.empty())
    {
        if (m_Nodes.empty())
            return false;
    }
    else
    {
        it = m_Nodes.find(key);
        if (it == m_Nodes.end())
            return false;
        // Steps over the directory itself, which is not part of its own listing.
        ++it;
    }
    for (; it != m_Nodes.end(); ++it)
    {
        const CoreString& nodeKey = it->first;
        // The first key without the prefix ends the run, as no later one can have it.
        if (nodeKey.size() < key.size() || std::strncmp(nodeKey.c_str(), key.c_str(), key.size()) != 0)
            break;
        const char* rest = nodeKey.c_str() + key.size();
        if (!key.empty())
        {
            // Same prefix but a sibling, not a child. This must skip and not stop: for the key "a"
            // the entry "a.txt" sorts before "a/b", because '.' comes before '/'.
            if (*rest != '/')
                continue;
            ++rest;
        }
        // A further slash means a deeper level, which only a recursive listing includes.
        if (!recursive && std::strchr(rest, '/') != nullptr)
            continue;
        bool isDirectory = (it->second.node->flags & kArchiveNodeDirectory) != 0;
        const char* slash = std::strrchr(nodeKey.c_str(), '/');
        const char* name = slash != nullptr ? slash + 1 : nodeKey.c_str();
        if (!PassesEnumerateFilter(name, isDirectory, false, flags))
            continue;
        FileListEntry element;
        CoreString path = rooted ? m_Root + "/" + nodeKey : nodeKey;
        CopyPathText(element.path, path.c_str());
        element.lastWriteTime = DateTime();
        element.isDirectory = isDirectory;
        element.isSymbolicLink = 0;
        element.isHidden = 0;
        listing.push_back(element);
    }
    return true;
}

// The chain asks its members from the last added to the first.
ChainFileSystem::ChainFileSystem(FileSystemHandler* const* members, size_t count) : m_Members(kMemFile)
{
    for (size_t i = 0; i < count; ++i)
        m_Members.push_back(members[i]);
}

// Expands to a whole function body with its final return, so nothing may follow it. `call` is
// evaluated for one member after another until one succeeds; what failed members did to the
// arguments is not undone.
#define ORVEX_CHAIN_ANY(call)                                                                                          \
    for (size_t i = m_Members.size(); i-- > 0;)                                                                        \
        if (m_Members[i]->call)                                                                                        \
            return true;                                                                                               \
    return false

// Used where the answer itself cannot show failure, such as a size of 0 or "not a directory".
// Asking until a member says yes would let an older member answer for a path that a newer one
// holds.
FileSystemHandler* ChainFileSystem::Owner(FileSystemEntry& entry)
{
    for (size_t i = m_Members.size(); i-- > 0;)
        if (m_Members[i]->Exists(entry))
            return m_Members[i];
    return nullptr;
}

bool ChainFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags)
{
    for (size_t i = m_Members.size(); i-- > 0;)
        if (m_Members[i]->Open(entry, mode, flags))
        {
            // Binds the entry to the member itself, so later operations on the open file go
            // straight there and not through the chain.
            entry.m_Handler = m_Members[i];
            entry.m_FileHandler = m_Members[i];
            return true;
        }
    return false;
}

bool ChainFileSystem::Close(FileSystemEntry& entry)
{
    // An open entry is bound to the member that opened it.
    return entry.m_FileHandler != this && entry.m_FileHandler != nullptr && entry.m_FileHandler->Close(entry);
}

uint64_t ChainFileSystem::Size(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner != nullptr ? owner->Size(entry) : 0;
}

bool ChainFileSystem::CanHandle(const char* path)
{
    ORVEX_CHAIN_ANY(CanHandle(path));
}

CoreString ChainFileSystem::ToAbsolutePath(const char* path)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        CoreString result = m_Members[i]->ToAbsolutePath(path);
        // A member that returns the path unchanged is taken as not responsible, and the next one
        // is asked.
        if (result != path)
            return result;
    }
    return CoreString(path, kMemFile);
}

bool ChainFileSystem::IsAbsolutePath(const char* path)
{
    ORVEX_CHAIN_ANY(IsAbsolutePath(path));
}

bool ChainFileSystem::GetParentDirectory(const char* path, CoreString& out)
{
    ORVEX_CHAIN_ANY(GetParentDirectory(path, out));
}

const char* ChainFileSystem::GetFileName(const char* path)
{
    for (size_t i = m_Members.size(); i-- > 0;)
        if (const char* name = m_Members[i]->GetFileName(path))
            return name;
    return nullptr;
}

bool ChainFileSystem::IsDirectory(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner != nullptr && owner->IsDirectory(entry);
}

bool ChainFileSystem::IsHidden(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner != nullptr && owner->IsHidden(entry);
}

bool ChainFileSystem::IsSymbolicLink(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner != nullptr && owner->IsSymbolicLink(entry);
}

DateTime ChainFileSystem::GetLastWriteTime(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner != nullptr ? owner->GetLastWriteTime(entry) : DateTime();
}

bool ChainFileSystem::IsLocked(FileSystemEntry& entry)
{
    ORVEX_CHAIN_ANY(IsLocked(entry));
}

bool ChainFileSystem::QueryEntry(FileSystemEntry& entry, uint32_t value)
{
    ORVEX_CHAIN_ANY(QueryEntry(entry, value));
}

bool ChainFileSystem::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t values)
{
    ORVEX_CHAIN_ANY(SetAttributes(entry, mask, values));
}

bool ChainFileSystem::CreateFile(FileSystemEntry& entry)
{
    ORVEX_CHAIN_ANY(CreateFile(entry));
}

bool ChainFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    ORVEX_CHAIN_ANY(CreateDirectory(entry));
}

// Stops at the first member that deletes the path; a copy in an older member stays and becomes
// visible.
bool ChainFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    ORVEX_CHAIN_ANY(Delete(entry, recursive));
}

bool ChainFileSystem::Canonicalize(FileSystemEntry& entry, FileSystemEntry& out)
{
    ORVEX_CHAIN_ANY(Canonicalize(entry, out));
}

bool ChainFileSystem::Lock(FileSystemEntry& entry, int32_t lockMode)
{
    ORVEX_CHAIN_ANY(Lock(entry, lockMode));
}

// Both entries go to the same member; the chain itself does not carry data from one member to
// another.
bool ChainFileSystem::Copy(FileSystemEntry& source, FileSystemEntry& destination)
{
    ORVEX_CHAIN_ANY(Copy(source, destination));
}

bool ChainFileSystem::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    ORVEX_CHAIN_ANY(Move(source, destination));
}

FileIdentity ChainFileSystem::GetIdentity(FileSystemEntry& entry)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        FileIdentity identity = m_Members[i]->GetIdentity(entry);
        // An identity of only zero bytes means that the member has none, so the search goes on.
        for (uint8_t byte : identity.bytes)
            if (byte != 0)
                return identity;
    }
    return FileIdentity{};
}

bool ChainFileSystem::ProbeEntry(FileSystemEntry& entry, bool flag)
{
    ORVEX_CHAIN_ANY(ProbeEntry(entry, flag));
}

bool ChainFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive,
                                int32_t* counter, uint32_t flags)
{
    bool any = false;
    // The member's call stands left of `||` so that it always runs; the other way round, the first
    // success would skip the remaining members. A path held by two members can be listed twice.
    for (size_t i = m_Members.size(); i-- > 0;)
        any = m_Members[i]->Enumerate(entry, listing, recursive, counter, flags) || any;
    return any;
}

bool ChainFileSystem::Exists(FileSystemEntry& entry)
{
    ORVEX_CHAIN_ANY(Exists(entry));
}

#undef ORVEX_CHAIN_ANY

namespace
{
// FNV-1a over the path's bytes.
struct PathTextHash
{
    size_t operator()(const CoreString& path) const
    {
        uint64_t hash = 14695981039346656037ull;
        // The cast to uint8_t keeps bytes above 127 from being sign-extended, which would change
        // the hash where char is signed.
        for (size_t i = 0; i < path.size(); ++i)
            hash = (hash ^ uint8_t(path[i])) * 1099511628211ull;
        return size_t(hash);
    }
};
} // namespace

// Path to path; the buckets under the file label.
struct ArchiveRedirectFileSystem::RedirectTable
{
    // Must be the map's own value type, a pair with a const key, since the allocator is declared
    // for it.
    typedef std::pair<const CoreString, CoreString> Entry;
    google::dense_hash_map<CoreString, CoreString, PathTextHash, std::equal_to<CoreString>,
                           LabelledAllocator<Entry, kMemFile>>
        map;
};

ArchiveRedirectFileSystem::ArchiveRedirectFileSystem(const char* prefix)
    : m_Redirects(ORVEX_NEW(RedirectTable, kMemFile)), m_Inner(nullptr), m_Root(prefix, kMemFile), m_Mounted(false)
{
    // An empty table sized for no entries (32 buckets: it grows past half of
    // them and shrinks below a fifth), then its reserved keys.
    m_Redirects->map.set_empty_key(CoreString("", kMemString));
    // dense_hash_map marks free and erased buckets with these two keys. They have to be set before
    // the first insertion and the first erase, and neither can be the path of a real redirect.
    m_Redirects->map.set_deleted_key(CoreString("<>", kMemString));
}

ArchiveRedirectFileSystem::~ArchiveRedirectFileSystem()
{
    // Unmounts before anything is deleted, so the file system cannot hand out a handler that is
    // being destroyed. The file system may be gone already, hence the check.
    if (m_Mounted && GetFileSystem() != nullptr)
        GetFileSystem()->Unmount(this);
    if (m_Inner != nullptr)
        ORVEX_DELETE(m_Inner, kMemFile);
    ORVEX_DELETE(m_Redirects, kMemFile);
}

// Turns the load factors into entry counts, cut to whole numbers: with 32 buckets, a maximum of
// 0.5 gives 16 and a minimum of 0.2 gives 6.
ArchiveRedirectFileSystem::RedirectTableShape ArchiveRedirectFileSystem::GetRedirectTableShape() const
{
    const auto& map = m_Redirects->map;
    const size_t buckets = map.bucket_count();
    return RedirectTableShape{buckets,
                              size_t(float(buckets) * map.max_load_factor()),
                              size_t(float(buckets) * map.min_load_factor()),
                              map.size(),
                              map.empty_key(),
                              map.deleted_key()};
}

bool ArchiveRedirectFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    // Mounted with the first archive. Without a file system the flag stays false, and the next
    // call tries again.
    if (!m_Mounted && GetFileSystem() != nullptr)
        m_Mounted = GetFileSystem()->Mount(this);
    // Once made, the inner file system stays until the destructor, also after its last archive is
    // unmounted.
    if (m_Inner == nullptr)
        m_Inner = ORVEX_NEW(ArchiveFileSystem, kMemFile, m_Root.c_str());
    return m_Inner->MountArchive(reader);
}

bool ArchiveRedirectFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Inner != nullptr)
        m_Inner->UnmountArchive(reader);
    // The handler leaves the global list only when neither redirects nor archives remain; a later
    // MountArchive mounts it again.
    if (m_Mounted && m_Redirects->map.empty() && (m_Inner == nullptr || !m_Inner->HasArchives()))
    {
        if (GetFileSystem() != nullptr)
            GetFileSystem()->Unmount(this);
        m_Mounted = false;
    }
    return true;
}

// The inner file system enters itself as the entry's handler, so an opened file no longer passes
// through this object.
bool ArchiveRedirectFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags)
{
    return m_Inner != nullptr && m_Inner->Open(entry, mode, flags);
}

bool ArchiveRedirectFileSystem::Close(FileSystemEntry& entry)
{
    return m_Inner != nullptr && m_Inner->Close(entry);
}

uint64_t ArchiveRedirectFileSystem::Size(FileSystemEntry& entry)
{
    return m_Inner != nullptr ? m_Inner->Size(entry) : 0;
}

// Runs under the FileSystem's mount lock, while MountArchive takes that lock with m_Mutex held.
// Taking m_Mutex here would reverse the order and could deadlock, so only m_Root is read. Unlike
// the inner file system, this one keeps the root's trailing slash.
bool ArchiveRedirectFileSystem::CanHandle(const char* path)
{
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

CoreString ArchiveRedirectFileSystem::ToAbsolutePath(const char* path)
{
    return CoreString(path, kMemFile);
}

bool ArchiveRedirectFileSystem::IsAbsolutePath(const char* path)
{
    return CanHandle(path);
}

bool ArchiveRedirectFileSystem::GetParentDirectory(const char* path, CoreString& out)
{
    return m_Inner != nullptr && m_Inner->GetParentDirectory(path, out);
}

bool ArchiveRedirectFileSystem::IsDirectory(FileSystemEntry& entry)
{
    return m_Inner != nullptr && m_Inner->IsDirectory(entry);
}

bool ArchiveRedirectFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing,
                                          bool recursive, int32_t* counter, uint32_t flags)
{
    return m_Inner != nullptr && m_Inner->Enumerate(entry, listing, recursive, counter, flags);
}

bool ArchiveRedirectFileSystem::Exists(FileSystemEntry& entry)
{
    return m_Inner != nullptr && m_Inner->Exists(entry);
}

ArchiveRedirectFileSystem* GetArchiveFileSystemHandler()
{
    // The static is initialised once, even when several threads make the first call together. The
    // handler is not deleted here, so the pointer can be kept.
    static ArchiveRedirectFileSystem* s_Handler =
        ORVEX_NEW_ALIGNED(ArchiveRedirectFileSystem, kMemFile, 16, "archive:/");
    return s_Handler;
}
