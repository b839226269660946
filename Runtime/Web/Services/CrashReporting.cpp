/*
 * Turns exception log messages into JSON reports, folds repeats into counters and posts them to a
 * collector. The log callback trims each message and queues it, and a posted drain hands the queue
 * to ProcessPending, where Fold posts a first sighting and counts later ones. Flush posts the
 * counts still owed and empties the table; passing a limit also deactivates the uploader. The
 * manager creates, flushes and deletes the uploader as the session state changes. Queued messages
 * and folded reports have separate locks.
 */
#include "Runtime/Web/Services/CrashReporting.h"

#include <cstring>
#include <mutex>
#include <set>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Utilities/CityHash.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ApplicationInfo.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Services/ServiceFolders.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestTransfer.h"
#include "Runtime/Web/Services/WebServicesPlatform.h"

ORVEX_IMPLEMENT_CLASS(CrashReportManager, 304)
IMPLEMENT_OBJECT_SERIALIZE(CrashReportManager)

namespace
{
// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF, so none of them can start a sequence.
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `text`, 0 when none starts
// there.
size_t SequenceLength(const unsigned char* text, size_t available)
{
    unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length;
    // The smallest code point that needs this many bytes; a lower result is an overlong form. C0
    // 80 decodes to 0, below 0x80, and is refused.
    uint32_t lowest;
    uint32_t code;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        lowest = 0x80;
        code = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        lowest = 0x800;
        code = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        lowest = 0x10000;
        code = lead & 0x07;
    }
    else
        return 0;
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    if (length > available)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if (!IsContinuation(text[i]))
            return 0;
        code = (code << 6) | (text[i] & 0x3F);
    }
    // Besides overlong forms this refuses values beyond Unicode and the UTF-16 surrogates: ED A0
    // 80 decodes to 0xD800 and gives 0.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Adapts a report to the transfer interface so that the JSON writer can visit its fields. The
// names given here are the keys the collector receives, so renaming one changes the posted format.
struct ReportWriter
{
    CrashReport* report;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        CrashReportContext& context = report->context;
        transfer.Transfer(context.projectId, "project_id");
        transfer.Transfer(context.sessionId, "session_id");
        transfer.Transfer(report->message, "message");
        transfer.Transfer(report->stackTrace, "stack_trace");
        transfer.Transfer(context.version, "version");
        transfer.Transfer(context.buildGuid, "build_guid");
        transfer.Transfer(context.os, "os");
        transfer.Transfer(context.cpu, "cpu");
        transfer.Transfer(context.gfx, "gfx");
        transfer.Transfer(report->counter, "counter");
    }
};

// The uploaders alive: a drain posted for one that is gone does nothing.
std::mutex s_LiveLock;
// Addresses are only compared here, so DrainCallback can test a pointer whose object may already
// be deleted.
std::set<CrashReportUploader*> s_Live;

// The default poster. Without a worker queue the function is dropped, and the messages stay queued
// until a flush callback or the destructor calls ProcessPending.
void PostToMainThread(void (*function)(void*), void* userData)
{
    if (BackgroundWorkerQueue* queue = GetBackgroundWorkerQueue())
        queue->Enqueue(function, userData);
}

// Null gives an empty string. The cut comes before the clean-up, so the result can exceed the
// limit when bad bytes each grow into a three-byte replacement.
CoreString CutText(const char* text, size_t limit)
{
    if (text == nullptr)
        return CoreString(kMemCloudService);
    size_t length = strlen(text);
    return SanitizeUtf8(text, Utf8CutLength(text, length, limit));
}
} // namespace

// The limit counts bytes, not characters, and a text within it keeps its full length. For 61 E2 82
// AC with limit 3, the byte at 3 is a continuation, as is the one at 2; the byte at 1 is a lead,
// so the result is 1 and only the letter stays.
size_t Utf8CutLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    // Back off over the continuation bytes of a sequence the limit splits.
    size_t steps = 0;
    // Reading text[cut] is in bounds from the start, because the length is greater than the limit
    // here.
    while (cut > 0 && steps < 3 && IsContinuation(static_cast<unsigned char>(text[cut])))
    {
        --cut;
        ++steps;
    }
    if (steps == 3 || cut == 0 || IsContinuation(static_cast<unsigned char>(text[cut])))
        return limit; // no sequence to keep whole: cut at the limit
    return cut;
}

// Replaces each byte that begins no well-formed sequence with U+FFFD. The index i scans ahead
// while start marks the first byte not yet written, so good stretches are appended whole, at a bad
// byte or at the end. The bytes 61 FF 62 become 61 EF BF BD 62.
CoreString SanitizeUtf8(const char* text, size_t length)
{
    CoreString out(kMemCloudService);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t start = 0;
    size_t i = 0;
    while (i < length)
    {
        // Runs of ASCII 32, then 8 bytes at a time.
        uint64_t words[4];
        while (i + sizeof(words) <= length)
        {
            // Copying avoids unaligned reads. ASCII bytes have a clear top bit, so one masked test
            // of the combined words covers all 32 bytes.
            std::memcpy(words, bytes + i, sizeof(words));
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) != 0)
                break;
            i += sizeof(words);
        }
        while (i + sizeof(words[0]) <= length)
        {
            std::memcpy(words, bytes + i, sizeof(words[0]));
            if ((words[0] & 0x8080808080808080ull) != 0)
                break;
            i += sizeof(words[0]);
        }
        // The word loops can use up the text exactly, which would leave no lead byte to examine.
        if (i >= length)
            break;
        size_t sequence = SequenceLength(bytes + i, length - i);
        if (sequence != 0)
        {
            i += sequence;
            continue;
        }
        out.Append(text + start, CoreString::size_type(i - start));
        out.Append("\xEF\xBF\xBD");
        // Only one byte is skipped, so the rest of a broken sequence is judged on its own: E2 82
        // 41 gives two replacements and then the letter A.
        ++i;
        start = i;
    }
    // Any replacement sets start to at least 1, so 0 means the text was clean and can be copied in
    // one piece.
    if (start == 0)
    {
        out.assign(text, CoreString::size_type(length));
        return out;
    }
    out.Append(text + start, CoreString::size_type(length - start));
    return out;
}

// Collects the values that stay the same for a whole session, so reports copy them instead of
// asking the platform again. Without build settings the build GUID is empty.
CrashReportContext MakeCrashReportContext(const CoreString& projectId, uint64_t sessionId)
{
    CrashReportContext context;
    context.projectId = projectId;
    context.sessionId = sessionId;
    context.version = GetApplicationVersion(GetApplicationInfo());
    BuildSettings* build = GetBuildSettings();
    context.buildGuid = build != nullptr ? GUIDToString(build->GetBuildGUID()) : CoreString();
    context.os = PlatformGetOSVersion();
    context.cpu = PlatformGetProcessorName();
    context.gfx = GetGraphicsCaps().rendererString;
    return context;
}

CoreString CrashReport::ToJson() const
{
    JSONWrite writer(0);
    // Transfer hands out mutable references to the fields, hence the cast on a const report; the
    // writer visits this object directly, not a copy.
    ReportWriter fields{const_cast<CrashReport*>(this)};
    fields.Transfer(writer);
    CoreString out(kMemCloudService);
    writer.OutputToString(out, false);
    return out;
}

// Two exceptions count as the same report when both 64-bit hashes agree. The stack trace has a
// limit of its own for the key, so traces that differ only beyond it are folded together.
CrashReportKey MakeCrashReportKey(const CoreString& message, const CoreString& stackTrace)
{
    size_t messageBytes = Utf8CutLength(message.c_str(), message.size(), kCrashReportMessageLimit);
    size_t stackBytes = Utf8CutLength(stackTrace.c_str(), stackTrace.size(), kCrashReportStackTraceKeyLimit);
    return CrashReportKey{CityHash64(message.c_str(), messageBytes), CityHash64(stackTrace.c_str(), stackBytes)};
}

// True means the request was begun, not that it arrived: nothing here waits for the response, and
// callers treat the report as delivered from then on.
bool PostJsonReport(const CoreString& url, const CoreString& json)
{
    if (url.empty())
        return false;
    // Nothing once the web request runtime has shut down (a flush at exit).
    if (!AreWebRequestsInitialized())
        return false;
    OrvexWebRequest* request = CreateWebRequest();
    if (request == nullptr)
        return false;
    UploadHandlerRaw* upload = UploadHandlerRaw::Create(json.c_str(), static_cast<uint32_t>(json.size()));
    CoreString contentType("application/json");
    upload->SetContentType(contentType);
    // Each setter refuses once the request is no longer modifiable. The body
    // goes with its length, not in chunks.
    bool begun = request->SetUrl(url) == kWebErrorOK && request->SetMethod(kWebRequestPost) == kWebErrorOK &&
                 request->SetRequestHeader(CoreString("Content-Type"), contentType) == kWebErrorOK &&
                 request->SetChunkedTransfer(false) == kWebErrorOK &&
                 request->SetUploadHandler(upload) == kWebErrorOK && request->Begin() == kWebErrorOK;
    // These drop the references taken by the two creation calls, whether or not the request began.
    upload->Release();
    request->Release();
    return begun;
}

CrashReportUploader::CrashReportUploader(const CoreString& eventUrl, const CrashReportContext& context,
                                         bool registerCallbacks, Sender sender, Poster poster)
    : m_Active(true), m_Capture(true), m_Endpoint(kMemCloudService), m_Context(context), m_DrainPosted(false),
      m_CallbacksRegistered(false), m_Sender(sender != nullptr ? sender : &PostJsonReport),
      m_Poster(poster != nullptr ? poster : &PostToMainThread)
{
    // The endpoint is the event URL, a slash and the project id. With an empty URL it stays empty,
    // and PostJsonReport then refuses each report.
    if (!eventUrl.empty())
    {
        m_Endpoint.Append(eventUrl);
        m_Endpoint.Append("/");
        m_Endpoint.Append(context.projectId);
    }
    {
        // Entry into the live set comes before the callbacks, because a message logged right after
        // registration may post a drain that looks this object up.
        std::lock_guard<std::mutex> lock(s_LiveLock);
        s_Live.insert(this);
    }
    if (registerCallbacks)
        RegisterCallbacks();
}

CrashReportUploader::~CrashReportUploader()
{
    {
        // Leaving the set first makes a drain that starts later return without touching this
        // object.
        std::lock_guard<std::mutex> lock(s_LiveLock);
        s_Live.erase(this);
    }
    if (m_Active.load())
    {
        // Queued messages are folded while the uploader is still active, since ProcessPending
        // stops once it is not; the flush then posts the counts that remain.
        ProcessPending();
        Deactivate();
        Flush();
    }
    UnregisterCallbacks();
}

void CrashReportUploader::RegisterCallbacks()
{
    // Each registration carries this object as its user data, so all four have to be removed
    // before it is freed.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.playerQuitting.Register(nullptr, &CrashReportUploader::FlushCallback, this);
    callbacks.exitPlayMode.Register(nullptr, &CrashReportUploader::FlushCallback, this);
    callbacks.logMessageReceived.Register(nullptr, &CrashReportUploader::LogCallback, this);
    callbacks.scriptAssembliesReloaded.Register(nullptr, &CrashReportUploader::ReloadCallback, this);
    m_CallbacksRegistered = true;
}

void CrashReportUploader::UnregisterCallbacks()
{
    // Deactivate and the destructor both end up here, so a second call must do nothing, as must a
    // call on an uploader built without callbacks.
    if (!m_CallbacksRegistered)
        return;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.playerQuitting.Unregister(&CrashReportUploader::FlushCallback, this);
    callbacks.exitPlayMode.Unregister(&CrashReportUploader::FlushCallback, this);
    callbacks.logMessageReceived.Unregister(&CrashReportUploader::LogCallback, this);
    callbacks.scriptAssembliesReloaded.Unregister(&CrashReportUploader::ReloadCallback, this);
    m_CallbacksRegistered = false;
}

void CrashReportUploader::LogCallback(const void* self, const char* message, const char* stackTrace, LogType type,
                                      bool)
{
    static_cast<CrashReportUploader*>(const_cast<void*>(self))->OnLogMessage(message, stackTrace, type);
}

void CrashReportUploader::FlushCallback(const void* self)
{
    CrashReportUploader* uploader = static_cast<CrashReportUploader*>(const_cast<void*>(self));
    // Folding first puts the messages still queued into the counts that the flush posts.
    uploader->ProcessPending();
    uploader->Flush();
}

void CrashReportUploader::ReloadCallback(const void* self)
{
    // A reload may have emptied the log list: take the place in it again.
    CallbackArray<const char*, const char*, LogType, bool>& list = GetGlobalCallbacks().logMessageReceived;
    // Without this check the callback could be listed twice, and each exception would be counted
    // twice.
    if (!list.IsRegistered(&CrashReportUploader::LogCallback, self))
        list.Register(nullptr, &CrashReportUploader::LogCallback, self);
}

void CrashReportUploader::DrainCallback(void* self)
{
    CrashReportUploader* uploader = static_cast<CrashReportUploader*>(self);
    {
        std::lock_guard<std::mutex> lock(s_LiveLock);
        if (s_Live.find(uploader) == s_Live.end())
            return;
    }
    uploader->ProcessPending();
}

// Does just the light part of the work where the message was logged: filter, trim and queue.
// Hashing and posting wait for the drain.
void CrashReportUploader::OnLogMessage(const char* message, const char* stackTrace, LogType type)
{
    if (type != kLogTypeException || !m_Active.load() || !m_Capture.load())
        return;
    // Trimming happens before the lock is taken, so other logging threads wait only for the push.
    Pending pending{CutText(message, kCrashReportMessageLimit), CutText(stackTrace, kCrashReportStackTraceLimit)};
    bool post = false;
    {
        Mutex::AutoLock lock(m_PendingLock);
        m_Pending.push_back(std::move(pending));
        // One drain takes the whole queue, so only the first message since the last drain asks for
        // one: three exceptions in a row give three entries and one post.
        if (!m_DrainPosted)
        {
            m_DrainPosted = true;
            post = true;
        }
    }
    if (post)
        m_Poster(&CrashReportUploader::DrainCallback, this);
}

void CrashReportUploader::ProcessPending()
{
    std::vector<Pending> pending;
    {
        Mutex::AutoLock lock(m_PendingLock);
        // The swap and the flag reset share one hold of the lock, so a message that arrives during
        // the folding below requests a new drain and is not stranded.
        pending.swap(m_Pending);
        m_DrainPosted = false;
    }
    for (Pending& entry : pending)
    {
        // Fold may deactivate the uploader partway through; the entries after that one are
        // dropped.
        if (!m_Active.load())
            break;
        Fold(entry);
    }
}

bool CrashReportUploader::Post(CrashReport& report)
{
    return m_Sender(m_Endpoint, report.ToJson());
}

// The counter holds occurrences not yet posted. A first sighting is sent at once with counter 1
// and drops to 0 on success; five repeats then make it 5, and Flush sends the report again with
// that number. If the first post fails the counter stays 1, so Flush tries it again.
void CrashReportUploader::Fold(Pending& pending)
{
    CrashReportKey key = MakeCrashReportKey(pending.message, pending.stackTrace);
    Mutex::AutoLock lock(m_Lock);
    auto found = m_Reports.find(key);
    if (found == m_Reports.end())
    {
        CrashReport report;
        report.context = m_Context;
        report.message = std::move(pending.message);
        report.stackTrace = std::move(pending.stackTrace);
        report.counter = 1;
        if (Post(report))
            report.counter = 0;
        m_Reports.emplace(key, std::move(report));
        // Tested after the insertion, so the report that takes the table one over the limit is
        // still posted before the uploader stops.
        if (m_Reports.size() <= kCrashReportMaxReports)
            return;
    }
    else
    {
        ++found->second.counter;
        // The counter may reach the repeat limit; one more occurrence falls through to the stop
        // below.
        if (found->second.counter <= kCrashReportMaxRepeats && m_Reports.size() <= kCrashReportMaxReports)
            return;
    }
    // The mutex is recursive: the flush runs under the same hold.
    Deactivate();
    Flush();
}

// The flag is cleared before the callbacks are removed, so a message arriving in between is turned
// away by OnLogMessage.
void CrashReportUploader::Deactivate()
{
    m_Active.store(false);
    UnregisterCallbacks();
}

// Returns how many reports were posted. A counter of 0 means nothing has happened since the last
// post, so that report is skipped.
uint32_t CrashReportUploader::Flush()
{
    Mutex::AutoLock lock(m_Lock);
    uint32_t posted = 0;
    for (auto& entry : m_Reports)
    {
        CrashReport& report = entry.second;
        if (report.counter == 0)
            continue;
        if (Post(report))
        {
            report.counter = 0;
            ++posted;
        }
    }
    // Failed posts are dropped as well. If the uploader is still active, the same exception later
    // counts as a first sighting and is posted at once.
    m_Reports.clear();
    return posted;
}

// Counts distinct reports since the last flush, not occurrences.
size_t CrashReportUploader::GetReportCount() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Reports.size();
}

// Counts queued messages one by one, repeats included, because folding has not happened yet.
size_t CrashReportUploader::GetPendingCount() const
{
    Mutex::AutoLock lock(m_PendingLock);
    return m_Pending.size();
}

CrashReportManager::CrashReportManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Uploader(nullptr), m_Registered(true)
{
    // No uploader exists until a session change to state 1 arrives through this callback.
    GetGlobalCallbacks().playerSessionStateChanged.Register(nullptr, &CrashReportManager::SessionCallback, this);
}

CrashReportManager::~CrashReportManager()
{
    if (m_Registered)
    {
        // Unregistering comes before the uploader is destroyed, so a session change can no longer
        // reach the manager while it is being torn down.
        GetGlobalCallbacks().playerSessionStateChanged.Unregister(&CrashReportManager::SessionCallback, this);
        m_Registered = false;
    }
    DestroyUploader();
}

template<class TransferFunction>
void CrashReportManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void CrashReportManager::SessionCallback(const void* self, int32_t state, uint64_t sessionId, uint64_t)
{
    static_cast<CrashReportManager*>(const_cast<void*>(self))->OnSessionStateChanged(state, sessionId);
}

void CrashReportManager::DestroyUploader()
{
    CrashReportUploader* uploader = m_Uploader;
    // The member is cleared before the delete, so code reached from the uploader's final flush
    // finds no uploader here.
    m_Uploader = nullptr;
    ORVEX_DELETE(uploader, kMemCloudService);
}

// State 1 starts an uploader if the settings allow it, state 2 posts what has been gathered and
// keeps the uploader, and state 0 deletes it, which flushes an active one on the way out. Other
// states are ignored.
void CrashReportManager::OnSessionStateChanged(int32_t state, uint64_t sessionId)
{
    switch (state)
    {
        case 1:
        {
            // A repeated state 1 keeps the current uploader and its session id; a new id is taken
            // up only after state 0.
            if (m_Uploader != nullptr)
                return;
            PlayerSettings* player = GetPlayerSettings();
            OrvexConnectSettings* settings = GetOrvexConnectSettings();
            if (player == nullptr || settings == nullptr)
                return;
            // The project id becomes the last part of the endpoint URL, so it has to pass as a
            // single path component below.
            const CoreString& projectId = player->cloudProjectId;
            CrashReportingSettings& crash = settings->GetCrashReportingSettings();
            // No default collector: an empty event URL sends nothing.
            if (projectId.empty() || !crash.m_Enabled || crash.m_EventUrl.empty() ||
                !IsSafeServicePathComponent(projectId.c_str()))
                return;
            m_Uploader = ORVEX_NEW(CrashReportUploader, kMemCloudService, crash.m_EventUrl,
                                   MakeCrashReportContext(projectId, sessionId));
            break;
        }
        case 2:
            if (m_Uploader != nullptr)
            {
                m_Uploader->ProcessPending();
                m_Uploader->Flush();
            }
            break;
        case 0:
            DestroyUploader();
            break;
        default:
            break;
    }
}

CrashReportManager* GetCrashReportManager()
{
    return GetManagerOfClass<CrashReportManager>(kCrashReportManagerSlot);
}
