#pragma once

// Service events and the texts built from them. An event becomes one line of
// compact JSON (its envelope), travels as a reference-counted EventRecord
// through the block queue and the block files, and the uploader joins the
// stored texts of a block into a request body in one of two forms.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

class JSONWrite;
class EventBlockQueue;

enum ServiceEventFlags : uint32_t
{
    kServiceEventUrgent = 1,       // the receiving block is closed and handed over at once
    kServiceEventWriteThrough = 2, // the receiving block is saved at once
};

// Base of every event a service sends. Subclasses call the base's
// TransferFields first, then write their own members in their own order.
class ServiceEvent
{
public:
    ServiceEvent(const char* typeName, uint32_t flags);
    virtual ~ServiceEvent();

    virtual void TransferFields(JSONWrite& writer);

    // Compact JSON. A version other than 0 gives {"type":"<prefix>.<name>.v<version>","msg":{...}}
    // ("<name>.v<version>" without a prefix); version 0 gives the type name
    // itself with the fields at the top level.
    void ToJson(CoreString& out, uint32_t version, const char* prefix);

    const CoreString& GetTypeName() const { return m_TypeName; }
    uint32_t GetFlags() const { return m_Flags; }
    uint64_t GetTimeStamp() const { return m_TimeStamp; }
    void SetTimeStamp(uint64_t milliseconds) { m_TimeStamp = milliseconds; }

private:
    CoreString m_TypeName;
    uint32_t m_Flags;
    uint64_t m_TimeStamp; // milliseconds since 1970-01-01 UTC; 0 until a session sets it
};

// One queued event: shared by the block that holds it and by stored copies,
// freed by its last holder.
class EventRecord
{
public:
    // Made with a reference count of 1.
    static EventRecord* Create(const char* json, size_t length, uint32_t flags);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    CoreString json;
    CoreString tag;
    uint32_t flags = 0;
    EventBlockQueue* owner = nullptr;
    // 0: serialised with the session's protocol version; 1: without a version
    // while the session has one; 2: with another version.
    uint32_t kind = 0;

    // The line stored in a block's "e" file (without its "\n"): "(flags)" and
    // the text when the flags are not 0, the text alone otherwise. A text
    // that would not read back as itself with flags 0 (empty, or beginning
    // with "(decimal)") keeps an explicit "(0)".
    void AppendLine(CoreString& out) const;

    EventRecord();
    ~EventRecord();

private:
    std::atomic<int32_t> m_RefCount{1};
};

// A stored event text goes into a body when it is not empty, begins with "{"
// and ends with "}".
bool IsValidEventText(const char* text, size_t length);

struct EventBodyKeys
{
    const char* header = "header"; // array form
    const char* events = "events"; // array form
    const char* common = "common"; // line form
};

enum EventBodyFormat
{
    kEventBodyArray = 1, // {"header":...,"events":[...]}
    kEventBodyLines = 2, // {"common":...}\n then one event per line
};

struct EventBodyResult
{
    uint32_t valid = 0;
    uint32_t skipped = 0;
};

// Builds the body of the first `count` events (capped at `eventCount`).
// Returns false and leaves `body` empty when no event is valid; the result's
// two counts always add up to the events taken.
bool BuildEventBody(CoreString& body, EventBodyFormat format, const CoreString& header,
                    EventRecord* const* events, uint32_t eventCount, uint32_t count,
                    EventBodyResult& result, const EventBodyKeys& keys = EventBodyKeys());

// The "data_block_id" of a request body: the SpookyHash V2 128-bit hash of
// the bytes (both seeds 0) as 32 lower-case hex digits of its two 64-bit
// halves in memory order.
CoreString MakeDataBlockId(const char* bytes, size_t count);

// What a failed block folder delete left behind, reported as the "error"
// event "delete_failed".
struct DeleteFolderResults
{
    uint8_t folderLocked = 0;
    uint8_t eDeleted = 0;
    uint8_t eLocked = 0;
    uint8_t sDeleted = 0;
    uint8_t sLocked = 0;
};

class DeleteFailedEvent : public ServiceEvent
{
public:
    DeleteFailedEvent(const CoreString& archivePath, const CoreString& folder, const DeleteFolderResults& results);
    void TransferFields(JSONWrite& writer) override;

private:
    CoreString m_Path;
    CoreString m_Folder;
    DeleteFolderResults m_Results;
};

// The delete-failure body: the event (version 0, no prefix) as the only
// member of the events array, or after the header's common line without a
// trailing newline.
void BuildDeleteFailedBody(CoreString& body, EventBodyFormat format, const CoreString& header,
                           const CoreString& archivePath, const CoreString& folder,
                           const DeleteFolderResults& results, const EventBodyKeys& keys = EventBodyKeys());
