/*
 * Keeps files and folders in memory as one flat, sorted map from lower-case path keys to nodes,
 * where a node without data is a directory. Paths are stripped of the root and reduced to names
 * joined by '/', so ASCII case and separator style don't affect lookups. Open stores a stream and
 * the node's serial in the entry, and Close uses both to undo the node's state. Delete, Move and
 * Enumerate rely on the sort order, which keeps keys with a common prefix together. The find and
 * create helpers take no lock, so operations hold the mutex around them.
 */
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem/BlockMemoryFileData.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/MemoryFileStream.h"

namespace
{
// Map nodes come from the memory manager under the file label.
template<class T>
struct FileLabelAllocator
{
    typedef T value_type;
    FileLabelAllocator() = default;
    template<class U>
    FileLabelAllocator(const FileLabelAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(ORVEX_MALLOC_ALIGNED(kMemFile, n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t) { ORVEX_FREE(kMemFile, p); }
    // Instances hold no state, so any two are equal and memory from one may be freed through
    // another.
    template<class U>
    bool operator==(const FileLabelAllocator<U>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const FileLabelAllocator<U>&) const
    {
        return false;
    }
};

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The key continues below `prefix`: it begins with it followed by a separator.
bool IsBelow(const CoreString& key, const CoreString& prefix)
{
    // An empty prefix matches no key, because keys never start with a separator.
    return key.size() > prefix.size() && std::memcmp(key.c_str(), prefix.c_str(), prefix.size()) == 0 &&
           IsSeparator(key[prefix.size()]);
}

bool BeginsWithKey(const CoreString& key, const CoreString& prefix)
{
    return key.size() >= prefix.size() && std::memcmp(key.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The path without its last component and the separators around it, or
// empty. Trailing separators belong to no component, as in keys.
CoreString RemoveLastComponent(const char* path)
{
    // For "a/b//" the first loop drops the trailing separators, the second the name "b" and the
    // third the separator before it, leaving "a". A single name leaves an empty string.
    size_t end = std::strlen(path);
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    while (end > 0 && !IsSeparator(path[end - 1]))
        --end;
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    return CoreString(path, end, kMemFile);
}
} // namespace

// The map owns its nodes through plain pointers, so erasing an entry does not free the node:
// FreeNode has to go with it.
struct MemoryFileSystem::NodeMap
{
    std::map<CoreString, MemoryFileNode*, std::less<CoreString>,
             FileLabelAllocator<std::pair<const CoreString, MemoryFileNode*>>>
        nodes;
};

// Serials start at 1, so the 0 that Close leaves in an entry matches no node.
MemoryFileSystem::MemoryFileSystem(const char* root) : m_Nodes(nullptr), m_Root(root, kMemFile), m_NextSerial(1)
{
    // ToAbsolutePath and Enumerate add the separator after the root themselves.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.Resize(m_Root.size() - 1);
    m_Nodes = ORVEX_NEW(NodeMap, kMemFile);
    // The root directory has the empty key. Listing the root, or asking for the parent of a
    // top-level name, looks this node up and would fail without it.
    FindOrCreate("", true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& entry : m_Nodes->nodes)
        FreeNode(entry.second);
    ORVEX_DELETE(m_Nodes, kMemFile);
}

// Gives up only the node's reference. A stream still open on the data holds its own, so the bytes
// outlive the node.
void MemoryFileSystem::FreeNode(MemoryFileNode* node)
{
    if (node->data != nullptr)
        node->data->Release();
    ORVEX_DELETE(node, kMemFile);
}

// Gives the path below the root in its original case: with root "mem:", the path "mem:/A//b/"
// becomes "A/b". A path without the root is taken as already relative, and names such as ".." are
// kept as they are, not resolved.
CoreString MemoryFileSystem::SpellingOf(const char* path) const
{
    const char* p = BeginsWith(path, m_Root.c_str()) ? path + m_Root.size() : path;
    CoreString spelling(kMemFile);
    while (*p != 0)
    {
        while (IsSeparator(*p))
            ++p;
        const char* component = p;
        while (*p != 0 && !IsSeparator(*p))
            ++p;
        // Only separators were left; going on would append a '/' with no name after it.
        if (p == component)
            break;
        if (!spelling.empty())
            spelling.push_back('/');
        spelling.AppendRange(component, p);
    }
    return spelling;
}

// Folds ASCII letters only, so names that differ in the case of other letters stay distinct.
CoreString MemoryFileSystem::KeyOf(const char* path) const
{
    CoreString key = SpellingOf(path);
    char* chars = key.MutableData();
    for (size_t i = 0; i < key.size(); ++i)
        chars[i] = ToLowerASCII(chars[i]);
    return key;
}

MemoryFileNode* MemoryFileSystem::Find(const char* path)
{
    auto it = m_Nodes->nodes.find(KeyOf(path));
    return it != m_Nodes->nodes.end() ? it->second : nullptr;
}

MemoryFileNode* MemoryFileSystem::FindOrCreate(const char* path, bool directory)
{
    CoreString spelling = SpellingOf(path);
    return FindOrCreateKey(KeyOf(path), spelling, directory);
}

// Returns an existing node unchanged whatever its kind, so a caller that needs a file must check
// its data; `directory` matters for new nodes only. Parents are not created along with a node.
MemoryFileNode* MemoryFileSystem::FindOrCreateKey(const CoreString& key, const CoreString& spelling, bool directory)
{
    auto it = m_Nodes->nodes.find(key);
    if (it != m_Nodes->nodes.end())
        return it->second;
    MemoryFileNode* node = ORVEX_NEW(MemoryFileNode, kMemFile);
    node->data = directory ? nullptr
                           : ORVEX_NEW(BlockMemoryFileData, kMemFile, kMemFile, BlockMemoryFileData::kDefaultBlockSize);
    node->state = MemoryFileNode::kClosed;
    node->attributes = 0;
    node->shared = false;
    // An empty display name means the key is already the right spelling; a second string is kept
    // only when the case differs.
    node->displayName = CoreString(kMemFile);
    if (spelling != key)
        node->displayName = spelling;
    node->serial = m_NextSerial++;
    node->readers = 0;
    m_Nodes->nodes.emplace(key, node);
    return node;
}

// A writer shuts out every later open of its node until it closes, while readers keep out neither
// each other nor a writer.
bool MemoryFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileStream* stream = nullptr;
    MemoryFileNode* node = nullptr;
    if (mode == kFileOpenRead)
    {
        node = Find(entry.m_Path);
        if (node == nullptr || node->state == MemoryFileNode::kOpenWrite)
            return false;
        // A directory has no data: its stream makes an empty file of its own.
        stream = ORVEX_NEW(MemoryFileStream, kMemFile, kMemFile, node->data, kFileOpenRead);
    }
    else if (mode == kFileOpenWrite || mode == kFileOpenReadWrite || mode == kFileOpenAppend)
    {
        node = FindOrCreate(entry.m_Path, false);
        // An existing directory comes back from FindOrCreate as it is and is refused here by its
        // null data.
        if (node->data == nullptr || node->state == MemoryFileNode::kOpenWrite)
            return false;
        // The bytes may still belong to a copy as well, so the node takes its own clone before the
        // first write. Streams already reading keep the old bytes through their references. If
        // cloning fails, the node stays as it was. The other side keeps its mark and clones on its
        // own next write.
        if (node->shared)
        {
            MemoryFileData* clone = node->data->Clone();
            if (clone == nullptr)
                return false;
            node->data->Release();
            node->data = clone;
            node->shared = false;
        }
        stream = ORVEX_NEW(MemoryFileStream, kMemFile, kMemFile, node->data, mode);
        // Write mode empties the file and append starts at its end, while read-write keeps the
        // contents and starts at 0. A failed step closes the stream, which the IsOpen check below
        // turns into an error.
        if ((mode == kFileOpenWrite && !stream->SetSize(0)) ||
            (mode == kFileOpenAppend && !stream->Seek(0, kFileSeekEnd)))
            stream->Close();
    }
    else
        return false;

    if (!stream->IsOpen())
    {
        ORVEX_DELETE(stream, kMemFile);
        entry.m_Error = kFileSystemErrorFailed;
        return false;
    }
    if (mode == kFileOpenRead)
    {
        ++node->readers;
        node->state = MemoryFileNode::kOpenRead;
    }
    else
        node->state = MemoryFileNode::kOpenWrite;
    entry.m_PrivateWord0 = node->serial;
    // Converted to the base pointer before it becomes an integer, because the integer can only be
    // turned back into the pointer type it was made from.
    entry.m_PrivateWord1 = reinterpret_cast<uintptr_t>(static_cast<FileStream*>(stream));
    entry.m_Handler = this;
    entry.m_FileHandler = this;
    return true;
}

// Closing an entry that has no stream succeeds, so a second Close does no harm.
bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    FileStream* stream = StreamOf(entry);
    if (stream == nullptr)
        return true;
    Mutex::AutoLock lock(m_Mutex);
    // The mode lives in the stream, so it must be read before the delete, which also drops the
    // stream's reference on the data.
    const bool wrote = static_cast<MemoryFileStream*>(stream)->GetMode() != kFileOpenRead;
    ORVEX_DELETE(stream, kMemFile);
    const uintptr_t serial = entry.m_PrivateWord0;
    entry.m_Error = 0;
    entry.m_PrivateWord0 = 0;
    entry.m_PrivateWord1 = 0;
    // Only the node this entry opened: its path may now name another one.
    MemoryFileNode* node = Find(entry.m_Path);
    // If the file was deleted and made again while open, say with serial 5 and then 9, the new
    // node's state and reader count must not change.
    if (node == nullptr || node->serial != serial)
        return true;
    if (!wrote && node->readers > 0)
        --node->readers;
    // A reader that closes must not clear a writer's state. With two readers and a writer, the
    // first reader to close leaves the node open for writing, the writer's close then sets it to
    // open for reading, and the last reader's close sets it to closed.
    if (wrote || node->state != MemoryFileNode::kOpenWrite)
        node->state = node->readers > 0 ? MemoryFileNode::kOpenRead : MemoryFileNode::kClosed;
    return true;
}

uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    // An open entry asks its own stream, which works even after the node was moved or deleted.
    // Otherwise the path decides, and directories and missing paths give 0.
    FileStream* stream = StreamOf(entry);
    if (stream != nullptr)
        return stream->Size();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = Find(entry.m_Path);
    return node != nullptr && node->data != nullptr ? node->data->Size() : 0;
}

bool MemoryFileSystem::CanHandle(const char* path)
{
    return BeginsWith(path, m_Root.c_str());
}

CoreString MemoryFileSystem::ToAbsolutePath(const char* path)
{
    CoreString result(m_Root);
    // Both "a" and "/a" gain exactly one separator after the root, and an empty path gives the
    // bare root. The rest is appended as given, without changing case or separators.
    if (path[0] != 0 && !IsSeparator(path[0]))
        result.push_back('/');
    result.Append(path);
    return result;
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return BeginsWith(path, m_Root.c_str());
}

// `out` is filled in even when the result is false, which means that no node exists for the
// parent.
bool MemoryFileSystem::GetParentDirectory(const char* path, CoreString& out)
{
    out = RemoveLastComponent(path);
    Mutex::AutoLock lock(m_Mutex);
    return Find(out.c_str()) != nullptr;
}

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = Find(entry.m_Path);
    return node != nullptr && node->data == nullptr;
}

bool MemoryFileSystem::IsHidden(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = Find(entry.m_Path);
    return node != nullptr && (node->attributes & kFileAttributeHidden) != 0;
}

DateTime MemoryFileSystem::GetLastWriteTime(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = Find(entry.m_Path);
    return node != nullptr ? node->lastWriteTime : DateTime();
}

// Only a writer counts as a lock; a file open for reading reports false.
bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = Find(entry.m_Path);
    return node != nullptr && node->data != nullptr && node->state == MemoryFileNode::kOpenWrite;
}

bool MemoryFileSystem::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t values)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = Find(entry.m_Path);
    if (node == nullptr)
        return false;
    // Only the bits in `mask` change: attributes 5 with mask 3 and values 2 give 6.
    node->attributes = (values & mask) | (node->attributes & ~mask);
    return true;
}

bool MemoryFileSystem::CreateFile(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // A node of either kind blocks the name. The test and the creation share one lock, so two
    // threads cannot both succeed for the same path.
    if (Find(entry.m_Path) != nullptr)
        return false;
    FindOrCreate(entry.m_Path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (Find(entry.m_Path) != nullptr)
        return false;
    FindOrCreate(entry.m_Path, true);
    return true;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    Mutex::AutoLock lock(m_Mutex);
    CoreString key = KeyOf(entry.m_Path);
    // The empty key is the root, which must stay for the handler's whole life.
    if (key.empty())
        return false;
    auto it = m_Nodes->nodes.find(key);
    if (it == m_Nodes->nodes.end())
        return false;
    MemoryFileNode* node = it->second;
    if (node->data == nullptr)
    {
        // Siblings such as "dir2" or "dir.txt" share the prefix but are not below it.
        auto next = std::next(it);
        // Siblings have to be stepped over, not taken as the end, because some sort before the
        // children: "dir.txt" comes before "dir/a", as '.' is less than '/'.
        while (next != m_Nodes->nodes.end() && BeginsWithKey(next->first, key))
        {
            if (!IsBelow(next->first, key))
            {
                ++next;
                continue;
            }
            // The first child found ends a plain delete before anything has been freed.
            if (!recursive)
                return false;
            FreeNode(next->second);
            // Erasing from a map leaves other iterators valid, so `it` can still be used after the
            // loop.
            next = m_Nodes->nodes.erase(next);
        }
    }
    FreeNode(node);
    m_Nodes->nodes.erase(it);
    return true;
}

bool MemoryFileSystem::Copy(FileSystemEntry& source, FileSystemEntry& destination)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* from = Find(source.m_Path);
    if (from == nullptr || from->data == nullptr || from->state == MemoryFileNode::kOpenWrite)
        return false;
    // Asking for a directory avoids allocating a block file that would be released at once; the
    // data assigned below makes the new node a file.
    MemoryFileNode* to = FindOrCreate(destination.m_Path, true);
    // Copying a file onto itself must not mark it as shared, which would cost a needless clone at
    // the next write.
    if (to == from)
        return true;
    from->data->AddRef();
    if (to->data != nullptr)
        to->data->Release();
    to->data = from->data;
    // Both sides clone before their first write, so neither sees the other's.
    to->shared = true;
    from->shared = true;
    return true;
}

bool MemoryFileSystem::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    Mutex::AutoLock lock(m_Mutex);
    CoreString sourceKey = KeyOf(source.m_Path);
    CoreString destinationSpelling = SpellingOf(destination.m_Path);
    CoreString destinationKey = KeyOf(destination.m_Path);
    if (sourceKey.empty())
        return false;
    auto sourceIt = m_Nodes->nodes.find(sourceKey);
    if (sourceIt == m_Nodes->nodes.end())
        return false;
    // An existing file is replaced, but a directory or a file being written is not. A rename that
    // changes only ASCII case finds the source itself here and is refused.
    MemoryFileNode* target = Find(destination.m_Path);
    if (target != nullptr &&
        (target->data == nullptr || target->state == MemoryFileNode::kOpenWrite || target == sourceIt->second))
        return false;
    // A directory cannot move below itself.
    if (IsBelow(destinationKey, sourceKey))
        return false;

    // Keys are gathered before any change, because the second loop inserts and erases as it goes,
    // and because a child open for writing must refuse the move while the map is still untouched.
    dynamic_array<CoreString> keys(kMemFile);
    keys.push_back(sourceKey);
    if (sourceIt->second->data == nullptr)
    {
        for (auto it = std::next(sourceIt); it != m_Nodes->nodes.end() && BeginsWithKey(it->first, sourceKey); ++it)
        {
            if (!IsBelow(it->first, sourceKey))
                continue;
            if (it->second->state == MemoryFileNode::kOpenWrite)
                return false;
            keys.push_back(it->first);
        }
    }
    for (const CoreString& key : keys)
    {
        auto it = m_Nodes->nodes.find(key);
        if (it == m_Nodes->nodes.end())
            continue;
        MemoryFileNode* moved = it->second;
        // Below the new name each node keeps its own spelling; keys and
        // spellings differ only in case, so they share the source's length.
        const CoreString& spelling = moved->displayName.empty() ? key : moved->displayName;
        // Moving "dir" to "New" with a child spelled "Dir/A.txt" cuts three characters from both
        // forms, giving the spelling "New/A.txt" and the key "new/a.txt". For the source itself
        // the remainder is empty.
        CoreString newSpelling = destinationSpelling + spelling.Substr(sourceKey.size());
        CoreString newKey = destinationKey + key.Substr(sourceKey.size());
        // Created without data because it takes over the moved node's. Inserting into a map leaves
        // `it` valid for the erase below.
        MemoryFileNode* into = FindOrCreateKey(newKey, newSpelling, true);
        into->displayName = newSpelling != newKey ? newSpelling : CoreString(kMemFile);
        if (into->data != nullptr)
            into->data->Release();
        into->data = moved->data;
        into->lastWriteTime = moved->lastWriteTime;
        into->attributes = moved->attributes;
        into->shared = moved->shared;
        // The reference now belongs to the new node; left in place, it would be released by
        // FreeNode and the new node would point at bytes it does not own.
        moved->data = nullptr;
        FreeNode(moved);
        m_Nodes->nodes.erase(it);
    }
    return true;
}

// Appends to `listing` without clearing it, and fails only when the path has no node.
bool MemoryFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive,
                                 int32_t*, uint32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    CoreString key = KeyOf(entry.m_Path);
    if (m_Nodes->nodes.find(key) == m_Nodes->nodes.end())
        return false;
    // With the '/' added, siblings such as "dir2" fall outside the range, so the loop can stop at
    // the first key without the prefix. For the root the prefix stays empty and every key matches.
    CoreString prefix = key;
    if (!prefix.empty())
        prefix.push_back('/');
    // Results follow the form of the request: they carry the root when the given path did, and are
    // relative otherwise.
    bool rooted = BeginsWith(entry.m_Path, m_Root.c_str());
    for (auto it = m_Nodes->nodes.lower_bound(prefix); it != m_Nodes->nodes.end(); ++it)
    {
        const CoreString& childKey = it->first;
        if (childKey.empty())
            continue; // the root itself
        if (!BeginsWithKey(childKey, prefix))
            break;
        // A further '/' marks a deeper level: below "a/", the key "a/b" is listed and "a/b/c" is
        // passed over.
        if (!recursive && std::strchr(childKey.c_str() + prefix.size(), '/') != nullptr)
            continue;
        MemoryFileNode* node = it->second;
        const CoreString& shown = node->displayName.empty() ? childKey : node->displayName;
        CoreString path(kMemFile);
        if (rooted)
        {
            path = m_Root;
            path.push_back('/');
        }
        path.Append(shown);
        bool isDirectory = node->data == nullptr;
        // The filter judges the last name alone. Children of a folder it rejects are still visited
        // in a recursive listing, since the walk follows keys, not folders.
        if (!PassesEnumerateFilter(GetFileName(path.c_str()), isDirectory, false, flags))
            continue;
        FileListEntry element;
        CopyPathText(element.path, path.c_str());
        element.lastWriteTime = node->lastWriteTime;
        element.isDirectory = isDirectory;
        element.isSymbolicLink = 0;
        element.isHidden = 0;
        listing.push_back(element);
    }
    return true;
}

bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return Find(entry.m_Path) != nullptr;
}

// Reports the operation as unsupported through the entry's error code and leaves the nodes as they
// are.
bool MemoryFileSystem::WriteAllAtomically(FileSystemEntry& entry, const void*, uint64_t)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}
