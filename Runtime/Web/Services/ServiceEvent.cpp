#include "Runtime/Web/Services/ServiceEvent.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/Json/JSONWrite.h"

namespace
{
// Lets the writer treat an event's fields as one nested object ("msg").
struct EventFields
{
    ServiceEvent* event;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        event->TransferFields(transfer);
    }
};

struct DeletedFile
{
    CoreString name;
    int32_t result = 0;
    int32_t locked = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(result, "result");
        transfer.Transfer(locked, "locked");
    }
};

struct DeleteFailedParams
{
    CoreString path;
    CoreString folder;
    dynamic_array<DeletedFile> files;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(folder, "folder");
        transfer.Transfer(files, "files");
    }
};

void AppendQuoted(CoreString& out, const char* key)
{
    out.push_back('"');
    out.Append(key);
    out.push_back('"');
}

// "{" with the header member when there is a header, then the events key and "[".
void AppendArrayOpening(CoreString& body, const CoreString& header, const EventBodyKeys& keys)
{
    body.push_back('{');
    if (!header.empty())
    {
        AppendQuoted(body, keys.header);
        body.push_back(':');
        body.Append(header);
        body.push_back(',');
    }
    AppendQuoted(body, keys.events);
    body.Append(":[");
}

// The line form's header line, when there is a header.
void AppendCommonLine(CoreString& body, const CoreString& header, const EventBodyKeys& keys)
{
    if (!header.empty())
    {
        body.push_back('{');
        AppendQuoted(body, keys.common);
        body.push_back(':');
        body.Append(header);
        body.Append("}\n");
    }
}
} // namespace

ServiceEvent::ServiceEvent(const char* typeName, uint32_t flags)
    : m_TypeName(typeName, kMemCloudService), m_Flags(flags), m_TimeStamp(0)
{
}

ServiceEvent::~ServiceEvent() = default;

void ServiceEvent::TransferFields(JSONWrite& writer)
{
    writer.Transfer(m_TimeStamp, "ts");
}

void ServiceEvent::ToJson(CoreString& out, uint32_t version, const char* prefix)
{
    JSONWrite writer(0);
    if (version != 0)
    {
        char type[512];
        if (prefix != nullptr && prefix[0] != '\0')
            std::snprintf(type, sizeof(type), "%s.%s.v%u", prefix, m_TypeName.c_str(), version);
        else
            std::snprintf(type, sizeof(type), "%s.v%u", m_TypeName.c_str(), version);
        CoreString typeText(type, kMemCloudService);
        writer.Transfer(typeText, "type");
        EventFields fields{this};
        writer.Transfer(fields, "msg");
    }
    else
    {
        writer.Transfer(m_TypeName, "type");
        TransferFields(writer);
    }
    writer.OutputToString(out, false);
}

EventRecord::EventRecord() : json(kMemCloudService), tag(kMemCloudService) {}
EventRecord::~EventRecord() = default;

EventRecord* EventRecord::Create(const char* text, size_t length, uint32_t flags)
{
    EventRecord* record = ORVEX_NEW(EventRecord, kMemCloudService);
    record->json.assign(text, CoreString::size_type(length));
    record->flags = flags;
    return record;
}

void EventRecord::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemCloudService);
}

namespace
{
// Whether a text stored with flags 0 would read back otherwise: an empty line
// is dropped and a leading "(decimal)" would be taken as flags.
bool NeedsExplicitFlags(const CoreString& text)
{
    if (text.empty())
        return true;
    if (text[0] != '(')
        return false;
    CoreString::size_type i = 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i > 1 && i < text.size() && text[i] == ')';
}
} // namespace

void EventRecord::AppendLine(CoreString& out) const
{
    if (flags != 0 || NeedsExplicitFlags(json))
    {
        char prefix[16];
        int length = std::snprintf(prefix, sizeof(prefix), "(%u)", flags);
        out.Append(prefix, CoreString::size_type(length));
    }
    out.Append(json);
}

bool IsValidEventText(const char* text, size_t length)
{
    return length != 0 && text[0] == '{' && text[length - 1] == '}';
}

bool BuildEventBody(CoreString& body, EventBodyFormat format, const CoreString& header, EventRecord* const* events,
                    uint32_t eventCount, uint32_t count, EventBodyResult& result, const EventBodyKeys& keys)
{
    result = EventBodyResult();
    body.clear();
    if (count > eventCount)
        count = eventCount;
    // One pass sizes the body so that it is assembled in one allocation.
    size_t total = header.size() + std::strlen(keys.header) + std::strlen(keys.events) + std::strlen(keys.common) + 16;
    for (uint32_t i = 0; i < count; ++i)
    {
        const CoreString& text = events[i]->json;
        if (IsValidEventText(text.c_str(), text.size()))
        {
            ++result.valid;
            total += text.size() + 1;
        }
        else
            ++result.skipped;
    }
    if (result.valid == 0)
        return false;
    body.Reserve(CoreString::size_type(total));
    if (format == kEventBodyArray)
    {
        AppendArrayOpening(body, header, keys);
        bool first = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            const CoreString& text = events[i]->json;
            if (!IsValidEventText(text.c_str(), text.size()))
                continue;
            if (!first)
                body.push_back(',');
            first = false;
            body.Append(text);
        }
        body.Append("]}");
    }
    else
    {
        AppendCommonLine(body, header, keys);
        for (uint32_t i = 0; i < count; ++i)
        {
            const CoreString& text = events[i]->json;
            if (!IsValidEventText(text.c_str(), text.size()))
                continue;
            body.Append(text);
            body.push_back('\n');
        }
    }
    return true;
}

DeleteFailedEvent::DeleteFailedEvent(const CoreString& archivePath, const CoreString& folder,
                                     const DeleteFolderResults& results)
    : ServiceEvent("error", kServiceEventUrgent), m_Path(archivePath, kMemCloudService),
      m_Folder(folder, kMemCloudService), m_Results(results)
{
}

void DeleteFailedEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    CoreString name("delete_failed", kMemCloudService);
    writer.Transfer(name, "name");
    DeleteFailedParams params;
    params.path = m_Path;
    params.folder = m_Folder;
    params.files.resize_initialized(2);
    params.files[0].name = "e";
    params.files[0].result = m_Results.eDeleted;
    params.files[0].locked = m_Results.eLocked;
    params.files[1].name = "s";
    params.files[1].result = m_Results.sDeleted;
    params.files[1].locked = m_Results.sLocked;
    writer.Transfer(params, "custom_params");
}

void BuildDeleteFailedBody(CoreString& body, EventBodyFormat format, const CoreString& header,
                           const CoreString& archivePath, const CoreString& folder,
                           const DeleteFolderResults& results, const EventBodyKeys& keys)
{
    DeleteFailedEvent event(archivePath, folder, results);
    CoreString text(kMemCloudService);
    event.ToJson(text, 0, nullptr);
    body.clear();
    if (format == kEventBodyArray)
    {
        AppendArrayOpening(body, header, keys);
        body.Append(text);
        body.Append("]}");
    }
    else
    {
        AppendCommonLine(body, header, keys);
        body.Append(text);
    }
}

CoreString MakeDataBlockId(const char* bytes, size_t count)
{
    uint64_t halves[2] = {0, 0};
    SpookyHash128(bytes, count, &halves[0], &halves[1]);
    uint8_t memory[16];
    std::memcpy(memory, halves, sizeof(memory));
    char hex[33];
    BytesToHex(memory, sizeof(memory), hex);
    return CoreString(hex, 32, kMemCloudService);
}
