#pragma once

// A block of queued events: one request's worth of events with the session
// header they share. A block can be saved as a folder inside its service's
// archive folder, where it survives a crash or a quit until the uploader has
// posted and deleted it.
//
// Folder "<identifier>.<xxh32 of the header, 8 hex digits>" holding
//   e  the events, one per line: "(flags)json" when the flags are not 0, else "json"
//   s  the header text
//   g  the tag text (only when not empty)
//   d  an empty marker: the folder could not be deleted and is not uploaded again
//
// Threading: a block belongs to its service's worker thread; the queue's
// StopQueue closes its current block on the main thread when the worker has
// none in flight.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Web/Services/ServiceEvent.h"

// The caller's bounded buffer through which stored files are read: "e" in
// pieces of `size` bytes; a file above `fileLimit` bytes is refused.
struct EventReadBuffer
{
    static constexpr size_t kDefaultSize = 2048;
    static constexpr uint64_t kDefaultFileLimit = 16u << 20;
    explicit EventReadBuffer(size_t size = kDefaultSize, uint64_t fileLimit = kDefaultFileLimit);
    dynamic_array<char> bytes;
    uint64_t fileLimit;
};

class EventBlock
{
public:
    EventBlock();
    ~EventBlock();
    EventBlock(const EventBlock&) = delete;
    EventBlock& operator=(const EventBlock&) = delete;

    // Takes a reference; the first event gives the block its identifier.
    void AddEvent(EventRecord* record);
    void RemoveFront(uint32_t count);
    // Drops every event, the names, header, tag, identifier and flags.
    void Reset();

    // Creates the folder (one level) and writes "s" and "g" when the header is
    // dirty, then "e". True when the header step succeeded or was not needed,
    // or "e" was written; then the dirty flags are cleared.
    bool Save();
    // Rewrites "e" only, when the events changed.
    bool SaveEvents();
    // Reads the folder `name` inside the base folder. True when "e" or "s"
    // could be read. A name without a leading decimal identifier, or a file
    // above the buffer's limit, is refused; `refused` then tells the uploader
    // to delete the folder.
    bool Load(const char* name, EventReadBuffer& buffer);
    // Deletes the folder, retrying and emptying locked files; records what
    // was left in `deleteResults`. True when the folder is gone.
    bool DeleteFolder();
    bool HasDroppedMarker(const char* name) const;
    bool MarkDropped();

    CoreString FolderPath() const;
    uint32_t EventCount() const { return uint32_t(events.size()); }

    // A new identifier: whole seconds since 1970 times 100000 plus the low
    // 16 bits of a process-wide counter, kept to 49 bits.
    void MakeIdentifier();

    CoreString baseFolder;
    CoreString folderName;
    CoreString tag;
    CoreString header;
    dynamic_array<EventRecord*> events;
    bool inUse = false;
    bool dirty = false;
    bool headerDirty = false;
    bool kept = false;
    bool timerArmed = false;
    // Set by the flush timer on the main thread, read on the worker.
    std::atomic<bool> flushDue{false};
    bool refused = false;
    uint64_t identifier = 0;
    uint16_t index = 0;
    EventBlockQueue* owner = nullptr;
    uint32_t seconds = 0;
    uint16_t counter = 0;
    DeleteFolderResults deleteResults;
};

// The header's hash in block folder names (XXH32, seed 0x8F37154B).
uint32_t EventBlockHeaderHash(const char* text, size_t length);

// The identifier in front of the first "." of a block folder's name; false
// for any other name.
bool ParseEventBlockFolderName(const char* name, uint64_t& identifier);

// The clock of block identifiers (whole seconds since 1970); tests set their own.
typedef uint64_t (*EventBlockClock)();
void SetEventBlockClock(EventBlockClock clock);
uint64_t GetEventBlockSeconds();
