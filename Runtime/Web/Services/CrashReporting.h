#pragma once

// Crash reporting: managed exceptions that reach the log go to the project's
// crash-report collector while a player session runs. Exceptions with the
// same (cut) message and stack trace fold into one report with a counter of
// the occurrences not yet posted. A new report is posted at once, repeats at
// the next flush (pause, quit, leaving play mode, the end of the session).
// More than kCrashReportMaxReports distinct reports, or one report repeated
// more than kCrashReportMaxRepeats times, stops the collection for the rest
// of the session after one flush.
//
// Threading: exceptions are logged on any thread. OnLogMessage only cuts and
// copies the texts into a pending list and posts one drain to the main
// thread (the background worker queue's main-thread list, loop order 15);
// the fold, the posts (web requests are main-thread only) and the
// deactivation with its unregistrations run there. The report map is guarded
// by the uploader's mutex.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

inline constexpr size_t kCrashReportMessageLimit = 255;
inline constexpr size_t kCrashReportStackTraceLimit = 65535;
inline constexpr size_t kCrashReportStackTraceKeyLimit = 4096;
inline constexpr size_t kCrashReportMaxReports = 100;
inline constexpr uint32_t kCrashReportMaxRepeats = 10000;

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence.
size_t Utf8CutLength(const char* text, size_t length, size_t limit);
// The text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, so that any JSON built from it is valid UTF-8.
CoreString SanitizeUtf8(const char* text, size_t length);

// What every report of a run shares.
struct CrashReportContext
{
    CoreString projectId;
    uint64_t sessionId = 0;
    CoreString version;   // the player settings' bundle version
    CoreString buildGuid; // 32 hexadecimal digits
    CoreString os;
    CoreString cpu;
    CoreString gfx; // the graphics renderer name
};

// The context of this player: versions, build GUID, platform texts, the
// graphics caps' renderer.
CrashReportContext MakeCrashReportContext(const CoreString& projectId, uint64_t sessionId);

struct CrashReport
{
    CrashReportContext context;
    CoreString message;
    CoreString stackTrace;
    uint32_t counter = 1;

    // Compact JSON: "project_id", "session_id", "message", "stack_trace",
    // "version", "build_guid", "os", "cpu", "gfx", "counter".
    CoreString ToJson() const;
};

struct CrashReportKey
{
    uint64_t first;
    uint64_t second;
    bool operator<(const CrashReportKey& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
};

// CityHash64 of the message's first 255 bytes and of the stack trace's first
// 4096 (both cut on character boundaries).
CrashReportKey MakeCrashReportKey(const CoreString& message, const CoreString& stackTrace);

// Posts the report's JSON to `url` with a web request (POST,
// "application/json"); true once the request has begun. Main thread.
bool PostJsonReport(const CoreString& url, const CoreString& json);

class CrashReportUploader
{
public:
    typedef bool (*Sender)(const CoreString& url, const CoreString& json);
    typedef void (*Poster)(void (*function)(void*), void* userData);

    // The endpoint is "<eventUrl>/<project id>". Registers the log, quit,
    // play-mode and reload callbacks unless `registerCallbacks` is false.
    CrashReportUploader(const CoreString& eventUrl, const CrashReportContext& context, bool registerCallbacks = true,
                        Sender sender = nullptr, Poster poster = nullptr);
    // Deactivates and flushes when still active.
    ~CrashReportUploader();
    CrashReportUploader(const CrashReportUploader&) = delete;
    CrashReportUploader& operator=(const CrashReportUploader&) = delete;

    // Any thread: copies an exception's cut texts and posts the fold.
    void OnLogMessage(const char* message, const char* stackTrace, LogType type);
    // Main thread: folds what was logged since the last drain.
    void ProcessPending();
    // Main thread: posts every report with a non-zero counter, then empties
    // the map. Returns the number posted.
    uint32_t Flush();

    bool IsActive() const { return m_Active.load(); }
    bool GetCaptureExceptions() const { return m_Capture.load(); }
    void SetCaptureExceptions(bool capture) { m_Capture.store(capture); }
    const CoreString& GetEndpoint() const { return m_Endpoint; }
    size_t GetReportCount() const;
    size_t GetPendingCount() const;

private:
    struct Pending
    {
        CoreString message;
        CoreString stackTrace;
    };

    void Fold(Pending& pending);
    void Deactivate();
    bool Post(CrashReport& report);
    void RegisterCallbacks();
    void UnregisterCallbacks();

    static void LogCallback(const void* self, const char* message, const char* stackTrace, LogType type, bool);
    static void FlushCallback(const void* self);
    static void ReloadCallback(const void* self);
    static void DrainCallback(void* self);

    std::atomic<bool> m_Active;
    std::atomic<bool> m_Capture;
    CoreString m_Endpoint;
    CrashReportContext m_Context;
    mutable Mutex m_Lock;
    std::map<CrashReportKey, CrashReport> m_Reports;
    mutable Mutex m_PendingLock;
    std::vector<Pending> m_Pending;
    bool m_DrainPosted;
    bool m_CallbacksRegistered;
    Sender m_Sender;
    Poster m_Poster;
};

// The global manager that follows the player session: a started session
// makes an uploader when the project has a cloud project identifier (one
// safe path component), crash reporting is enabled in the connect settings
// and its event URL is set; a pause flushes, the end destroys the uploader.
class CrashReportManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    CrashReportManager(MemoryLabel label, ObjectCreationMode mode);
    ~CrashReportManager() override;

    ORVEX_DECLARE_CLASS(CrashReportManager, GlobalGameManager)

    void OnSessionStateChanged(int32_t state, uint64_t sessionId);
    CrashReportUploader* GetUploader() const { return m_Uploader; }

private:
    static void SessionCallback(const void* self, int32_t state, uint64_t sessionId, uint64_t elapsedMs);
    void DestroyUploader();

    CrashReportUploader* m_Uploader;
    bool m_Registered;
};

CrashReportManager* GetCrashReportManager();
