/*
 * Keeps a batch of events in memory and mirrors it to a small folder on disk, from which it can be
 * rebuilt later. Events enter through AddEvent, Save settles the folder name once and writes the
 * files, and Load restores the same state from a folder name. The block owns one reference per
 * record in its list and gives it back in RemoveFront, Reset or a refused Load. The dirty flags
 * decide whether a save has work to do, and DeleteFolder falls back to emptying files that resist
 * removal.
 */
#include "Runtime/Web/Services/EventBlock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Core/Disk/DiskTypes.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

namespace
{
// The largest identifier, 562949953421311, has 15 digits, so names made here stay within the 19
// digits that ParseFolderName accepts.
constexpr uint64_t kIdentifierMask = (uint64_t(1) << 49) - 1;
constexpr uint32_t kFileFlags = kFileAttributeNotContentIndexed | 8;

std::atomic<uint32_t> s_IdentifierCounter{0};

uint64_t SystemSeconds()
{
    return uint64_t(std::time(nullptr));
}

// Atomic because SetEventBlockClock may swap the function while another thread is making an
// identifier.
std::atomic<EventBlockClock> s_Clock{&SystemSeconds};

CoreString JoinPath(const CoreString& folder, const char* name)
{
    CoreString path(folder, kMemCloudService);
    path.push_back('/');
    path.Append(name);
    return path;
}

// Replaces the file's whole content, creating it when missing.
bool WriteWholeFile(const CoreString& path, const char* bytes, size_t count)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenWrite))
        return false;
    uint64_t written = 0;
    // A short write counts as a failure. With count 0 there is no Write call: opening the file is
    // enough to leave it empty, which is how MarkDropped makes its marker.
    const bool ok = count == 0 || (file.Write(count, bytes, &written) && written == count);
    const bool closed = file.Close();
    // The flags only mean something to handlers that keep them; the write does
    // not depend on them. Given once the file exists, so that the lookup finds
    // it by its exact name.
    SetFileFlags(path, kFileFlags, kFileFlags);
    return closed && ok;
}

enum ReadOutcome
{
    kReadFailed,
    kReadOk,
    kReadTooLarge,
};

// Reads a small file ("s", "g") whole, refusing one above the limit.
ReadOutcome ReadSmallFile(const CoreString& path, CoreString& out, uint64_t limit)
{
    out.clear();
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenRead))
        return kReadFailed;
    const uint64_t size = file.Size();
    // Tested before the resize, so a huge stored file cannot cause a huge allocation. An empty
    // file is fine here and gives an empty text, whereas an empty "e" counts as failed.
    if (size > limit)
    {
        file.Close();
        return kReadTooLarge;
    }
    out.Resize(CoreString::size_type(size));
    uint64_t count = 0;
    const bool ok = size == 0 || (file.Read(size, out.MutableData(), &count) && count == size);
    file.Close();
    if (!ok)
    {
        out.clear();
        return kReadFailed;
    }
    return kReadOk;
}

// One stored line: "(decimal)text" gives the flags and the text after ")";
// any other line is the text itself with flags 0.
EventRecord* RecordFromLine(const char* line, size_t length)
{
    // "(4){}" gives flags 4 and the text "{}". "()x", "(12" and "(4294967296)x" each miss one of
    // the conditions and are kept whole with flags 0.
    if (length >= 2 && line[0] == '(')
    {
        size_t i = 1;
        uint64_t flags = 0;
        // Reads at most 11 digits, so the 64-bit sum cannot overflow before it is compared with
        // the 32-bit maximum.
        while (i < length && i < 12 && line[i] >= '0' && line[i] <= '9')
            flags = flags * 10 + uint64_t(line[i++] - '0');
        if (i > 1 && i < length && line[i] == ')' && flags <= 0xFFFFFFFFu)
            return EventRecord::Create(line + i + 1, length - i - 1, uint32_t(flags));
    }
    return EventRecord::Create(line, length, 0);
}

// Reads "e" in pieces of the buffer's size; a line cut at a piece's end is
// completed by the next one, text after the file's last "\n" is dropped.
ReadOutcome ReadEventsFile(const CoreString& path, EventReadBuffer& buffer, dynamic_array<EventRecord*>& events)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenRead))
        return kReadFailed;
    const uint64_t size = file.Size();
    if (size == 0 || size > buffer.fileLimit || buffer.bytes.empty())
    {
        file.Close();
        // An empty buffer is reported as a failed read even when the file is oversized, so Load
        // does not mark a folder as refused on account of the caller's buffer.
        return size == 0 || buffer.bytes.empty() ? kReadFailed : kReadTooLarge;
    }
    CoreString carry(kMemCloudService);
    uint64_t remaining = size;
    while (remaining > 0)
    {
        const uint64_t want = remaining < buffer.bytes.size() ? remaining : buffer.bytes.size();
        uint64_t got = 0;
        // Stopping early keeps the lines completed so far, and the outcome is still kReadOk.
        if (!file.Read(want, buffer.bytes.data(), &got) || got == 0)
            break;
        remaining -= got;
        const char* piece = buffer.bytes.data();
        size_t start = 0;
        for (size_t i = 0; i < got; ++i)
        {
            if (piece[i] != '\n')
                continue;
            const char* line = piece + start;
            size_t length = i - start;
            // With a 4-byte buffer, "ab\ncd\n" arrives as "ab\nc" and "d\n". The first piece
            // yields "ab" and leaves "c" in carry; the second completes it to "cd".
            if (!carry.empty())
            {
                carry.Append(line, CoreString::size_type(length));
                line = carry.c_str();
                length = carry.size();
            }
            // Empty lines give no record. Unlike AddEvent there is no AddRef: the list takes over
            // the reference that came from Create.
            if (length != 0)
                events.push_back(RecordFromLine(line, length));
            carry.clear();
            start = i + 1;
        }
        // Appends rather than assigns, because a long line can span several pieces without any
        // newline.
        carry.Append(piece + start, CoreString::size_type(got - start));
    }
    file.Close();
    return kReadOk;
}

// The identifier in front of the first "." of a block folder's name; false
// for a name that is not a block folder's.
bool ParseFolderName(const char* name, uint64_t& identifier)
{
    if (name == nullptr || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr)
        return false;
    size_t i = 0;
    uint64_t value = 0;
    while (name[i] >= '0' && name[i] <= '9')
    {
        // Nineteen digits always fit in 64 bits and twenty might not, so a twentieth digit rejects
        // the name instead of wrapping the value.
        if (i == 19)
            return false;
        value = value * 10 + uint64_t(name[i++] - '0');
    }
    if (i == 0 || name[i] != '.')
        return false;
    identifier = value;
    return true;
}

bool WriteEventsFile(const CoreString& folder, const dynamic_array<EventRecord*>& events)
{
    CoreString text(kMemCloudService);
    for (EventRecord* record : events)
    {
        record->AppendLine(text);
        // The newline also ends the last line, since ReadEventsFile drops text that has none after
        // it.
        text.push_back('\n');
    }
    return WriteWholeFile(JoinPath(folder, "e"), text.c_str(), text.size());
}

bool PathGone(const CoreString& path)
{
    return !FileSystemEntry(path.c_str()).Exists();
}

// Success is judged by a fresh lookup and not by what Delete returns, so a folder that was never
// there also counts as deleted.
bool DeleteRecursively(const CoreString& path)
{
    FileSystemEntry entry(path.c_str());
    if (entry.Exists())
        entry.Delete(true);
    return PathGone(path);
}

// A file that resists deletion is emptied to one newline and deleted again;
// a missing file counts as deleted.
void DeleteStoredFile(const CoreString& path, uint8_t& deleted, uint8_t& locked)
{
    FileSystemEntry entry(path.c_str());
    if (!entry.Exists() || entry.Delete(false))
    {
        deleted = 1;
        return;
    }
    locked = entry.IsLocked() ? 1 : 0;
    // If the second deletion fails too, an "e" left as one newline loads as a block without
    // events, so its old events are not read again.
    WriteWholeFile(path, "\n", 1);
    FileSystemEntry retry(path.c_str());
    deleted = retry.Delete(false) ? 1 : 0;
}
} // namespace

// The hash only becomes part of the folder name; Load does not compare it with the header it
// reads.
uint32_t EventBlockHeaderHash(const char* text, size_t length)
{
    return XXH32(text, length, 0x8F37154B);
}

void SetEventBlockClock(EventBlockClock clock)
{
    s_Clock.store(clock != nullptr ? clock : &SystemSeconds);
}

EventReadBuffer::EventReadBuffer(size_t size, uint64_t limit) : bytes(kMemCloudService), fileLimit(limit)
{
    // The bytes start out undefined; ReadEventsFile looks only at those the last read filled in.
    bytes.resize_uninitialized(size);
}

EventBlock::EventBlock()
    : baseFolder(kMemCloudService), folderName(kMemCloudService), tag(kMemCloudService), header(kMemCloudService),
      events(kMemCloudService)
{
}

EventBlock::~EventBlock()
{
    Reset();
}

void EventBlock::MakeIdentifier()
{
    const uint64_t now = s_Clock.load()();
    const uint32_t count = s_IdentifierCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // The counter part stays below 65536 and so never reaches the seconds: second 1700000000 with
    // count 7 gives 170000000000007, which Load splits by dividing by 100000.
    identifier = (now * 100000u + (count & 0xFFFFu)) & kIdentifierMask;
    seconds = uint32_t(now);
    counter = uint16_t(count & 0xFFFFu);
}

void EventBlock::AddEvent(EventRecord* record)
{
    record->AddRef();
    events.push_back(record);
    dirty = true;
    if (identifier == 0)
        MakeIdentifier();
}

void EventBlock::RemoveFront(uint32_t count)
{
    // Clamped, so a count above the list's length empties the block instead of reading past its
    // end.
    if (count > events.size())
        count = uint32_t(events.size());
    for (uint32_t i = 0; i < count; ++i)
        events[i]->Release();
    events.erase(events.begin(), events.begin() + count);
    // Makes the next SaveEvents rewrite "e" without the removed events.
    dirty = true;
}

// Leaves baseFolder, index and owner alone, because they belong to the slot and not to its
// content; Load counts on baseFolder surviving this call.
void EventBlock::Reset()
{
    for (EventRecord* record : events)
        record->Release();
    events.clear();
    folderName.clear();
    header.clear();
    tag.clear();
    identifier = 0;
    seconds = 0;
    counter = 0;
    inUse = dirty = headerDirty = kept = timerArmed = flushDue = refused = false;
    deleteResults = DeleteFolderResults();
}

// Needs a folderName: with an empty one the result is the archive folder itself plus a slash, so
// Save and Load set the name before they call this.
CoreString EventBlock::FolderPath() const
{
    return JoinPath(baseFolder, folderName.c_str());
}

bool EventBlock::SaveEvents()
{
    if (!dirty)
        return true;
    // A block that was never saved has no folder yet, so the full Save has to make one.
    if (folderName.empty())
        return Save();
    if (!WriteEventsFile(FolderPath(), events))
        return false;
    dirty = false;
    return true;
}

bool EventBlock::Save()
{
    // The name is fixed by the first save. A later header change does not rename the folder, so
    // further saves go to the same place.
    if (folderName.empty())
    {
        if (identifier == 0)
            MakeIdentifier();
        char name[48];
        std::snprintf(name, sizeof(name), "%llu.%08x", static_cast<unsigned long long>(identifier),
                      EventBlockHeaderHash(header.c_str(), header.size()));
        folderName = name;
    }
    const CoreString folder = FolderPath();
    // Made first and looked up only when that fails: a lookup of a missing
    // name lists the whole archive folder (names match ignoring case).
    FileSystemEntry entry(folder.c_str());
    if (!entry.CreateDirectory() && !(entry.Exists() && entry.IsDirectory()))
        return false;
    bool headerOk = true;
    if (headerDirty)
    {
        headerOk = WriteWholeFile(JoinPath(folder, "s"), header.c_str(), header.size());
        // The tag file is optional and its write does not affect the result.
        if (!tag.empty())
            WriteWholeFile(JoinPath(folder, "g"), tag.c_str(), tag.size());
    }
    const bool eventsOk = WriteEventsFile(folder, events);
    const bool ok = headerOk || eventsOk;
    if (ok)
        dirty = headerDirty = false;
    return ok;
}

bool EventBlock::Load(const char* name, EventReadBuffer& buffer)
{
    Reset();
    uint64_t parsed = 0;
    // A bad name leaves the block fully reset, with no folderName and refused still false.
    if (!ParseFolderName(name, parsed))
        return false;
    identifier = parsed;
    seconds = uint32_t(parsed / 100000u);
    counter = uint16_t(parsed - uint64_t(seconds) * 100000u);
    // Set before the reads, and kept on a refusal, so that DeleteFolder can still find the folder.
    folderName = name;
    const CoreString folder = FolderPath();
    const ReadOutcome eventsRead = ReadEventsFile(JoinPath(folder, "e"), buffer, events);
    const ReadOutcome headerRead = ReadSmallFile(JoinPath(folder, "s"), header, buffer.fileLimit);
    const ReadOutcome tagRead = ReadSmallFile(JoinPath(folder, "g"), tag, buffer.fileLimit);
    if (eventsRead == kReadTooLarge || headerRead == kReadTooLarge || tagRead == kReadTooLarge)
    {
        // Outside data that does not fit the bounded reads: the folder goes.
        for (EventRecord* record : events)
            record->Release();
        events.clear();
        header.clear();
        tag.clear();
        refused = true;
        return false;
    }
    // One readable file is enough. A missing "g" is normal, since Save writes it only for a tagged
    // block.
    const bool ok = eventsRead == kReadOk || headerRead == kReadOk;
    if (ok)
        dirty = headerDirty = false;
    return ok;
}

bool EventBlock::DeleteFolder()
{
    // The results stay zero when one of the first two attempts removes the folder; they are filled
    // in only for a folder that resists.
    deleteResults = DeleteFolderResults();
    const CoreString folder = FolderPath();
    if (DeleteRecursively(folder) || DeleteRecursively(folder))
        return true;
    deleteResults.folderLocked = FileSystemEntry(folder.c_str()).IsLocked() ? 1 : 0;
    DeleteStoredFile(JoinPath(folder, "e"), deleteResults.eDeleted, deleteResults.eLocked);
    DeleteStoredFile(JoinPath(folder, "s"), deleteResults.sDeleted, deleteResults.sLocked);
    // A last attempt, now that "e" and "s" have been deleted or emptied one by one.
    return DeleteRecursively(folder);
}

// Takes a name instead of using folderName, so a folder can be checked without loading it.
bool EventBlock::HasDroppedMarker(const char* name) const
{
    return FileSystemEntry(JoinPath(JoinPath(baseFolder, name), "d").c_str()).Exists();
}

bool EventBlock::MarkDropped()
{
    return WriteWholeFile(JoinPath(FolderPath(), "d"), "", 0);
}

bool ParseEventBlockFolderName(const char* name, uint64_t& identifier)
{
    return ParseFolderName(name, identifier);
}

uint64_t GetEventBlockSeconds()
{
    return s_Clock.load()();
}
