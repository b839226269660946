// The log pipeline: entry building, stack-trace attachment, and the write to
// the log-received callbacks, the listeners and the console.

#include "Runtime/Core/Log/LogMessage.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/NativeStackText.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"

namespace
{
StackTraceLogType g_StackTraceLogTypes[kStackTraceLogTypeCount];
ScriptingStacktraceCallback g_ScriptingStacktraceCallback = nullptr;

// Re-entry guard of WriteLogEntry.
thread_local bool t_InsideWriteLogEntry = false;

struct LogListenerList
{
    LogListener* listeners;
    uint32_t count;
    uint32_t capacity;
};
LogListenerList* g_Listeners = nullptr;

std::atomic<LogEntryListener> g_EntryListener{nullptr};

FILE* g_CleanedLogFile = nullptr;

bool CleanedLogFileListener(LogType, const char* format, va_list args)
{
    if (g_CleanedLogFile == nullptr)
        return false;
    std::vfprintf(g_CleanedLogFile, format, args);
    std::fflush(g_CleanedLogFile);
    return true;
}

// A growable text under the Log label, with room on the stack for the usual
// short message.
class LogText
{
public:
    LogText() : m_Data(m_Local), m_Length(0), m_Capacity(sizeof(m_Local)) { m_Local[0] = '\0'; }
    ~LogText()
    {
        if (m_Data != m_Local)
            ORVEX_FREE(kMemLog, m_Data);
    }
    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    void Append(const char* text, size_t length)
    {
        if (m_Length + length + 1 > m_Capacity)
        {
            size_t capacity = (m_Length + length + 1) * 2;
            char* data = static_cast<char*>(ORVEX_MALLOC(kMemLog, capacity));
            std::memcpy(data, m_Data, m_Length + 1);
            if (m_Data != m_Local)
                ORVEX_FREE(kMemLog, m_Data);
            m_Data = data;
            m_Capacity = capacity;
        }
        std::memcpy(m_Data + m_Length, text, length);
        m_Length += length;
        m_Data[m_Length] = '\0';
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }

    // Every "\r\n" becomes "\n".
    void NormalizeLineEnds()
    {
        size_t out = 0;
        for (size_t in = 0; in < m_Length; ++in)
        {
            if (m_Data[in] == '\r' && in + 1 < m_Length && m_Data[in + 1] == '\n')
                continue;
            m_Data[out++] = m_Data[in];
        }
        m_Length = out;
        m_Data[m_Length] = '\0';
    }

    const char* c_str() const { return m_Data; }
    bool Contains(char c) const { return std::memchr(m_Data, c, m_Length) != nullptr; }

private:
    char m_Local[512];
    char* m_Data;
    size_t m_Length;
    size_t m_Capacity;
};

// The set of triples reported through LogMessageOnce: open addressing over
// (hash, mode, instance identifier, message copy), all under the Utility
// label.
class LogOnceSet
{
public:
    LogOnceSet() : m_Slots(nullptr), m_Capacity(0), m_Count(0) {}
    ~LogOnceSet() { Clear(); }

    // Returns false when the triple was present already.
    bool Insert(const char* message, uint32_t mode, int32_t instanceId)
    {
        uint64_t hash = Hash(message, mode, instanceId);
        if (m_Slots != nullptr && Find(hash, message, mode, instanceId) != nullptr)
            return false;
        if ((m_Count + 1) * 2 > m_Capacity)
            Grow();
        size_t length = std::strlen(message);
        char* copy = static_cast<char*>(ORVEX_MALLOC(kMemUtility, length + 1));
        std::memcpy(copy, message, length + 1);
        Place(Slot{copy, hash, mode, instanceId});
        ++m_Count;
        return true;
    }

    void Clear()
    {
        for (size_t i = 0; i < m_Capacity; ++i)
            if (m_Slots[i].message != nullptr)
                ORVEX_FREE(kMemUtility, m_Slots[i].message);
        if (m_Slots != nullptr)
            ORVEX_FREE(kMemUtility, m_Slots);
        m_Slots = nullptr;
        m_Capacity = 0;
        m_Count = 0;
    }

private:
    struct Slot
    {
        char* message;
        uint64_t hash;
        uint32_t mode;
        int32_t instanceId;
    };

    static uint64_t Hash(const char* message, uint32_t mode, int32_t instanceId)
    {
        uint64_t hash = 14695981039346656037ull;
        for (const char* p = message; *p; ++p)
            hash = (hash ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
        hash = (hash ^ mode) * 1099511628211ull;
        hash = (hash ^ static_cast<uint32_t>(instanceId)) * 1099511628211ull;
        return hash;
    }

    const Slot* Find(uint64_t hash, const char* message, uint32_t mode, int32_t instanceId) const
    {
        for (size_t i = hash & (m_Capacity - 1);; i = (i + 1) & (m_Capacity - 1))
        {
            const Slot& slot = m_Slots[i];
            if (slot.message == nullptr)
                return nullptr;
            if (slot.hash == hash && slot.mode == mode && slot.instanceId == instanceId &&
                std::strcmp(slot.message, message) == 0)
                return &slot;
        }
    }

    void Place(const Slot& slot)
    {
        size_t i = slot.hash & (m_Capacity - 1);
        while (m_Slots[i].message != nullptr)
            i = (i + 1) & (m_Capacity - 1);
        m_Slots[i] = slot;
    }

    void Grow()
    {
        Slot* old = m_Slots;
        size_t oldCapacity = m_Capacity;
        m_Capacity = m_Capacity == 0 ? 16 : m_Capacity * 2;
        m_Slots = static_cast<Slot*>(ORVEX_CALLOC(kMemUtility, m_Capacity, sizeof(Slot)));
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].message != nullptr)
                Place(old[i]);
        if (old != nullptr)
            ORVEX_FREE(kMemUtility, old);
    }

    Slot* m_Slots;
    size_t m_Capacity;
    size_t m_Count;
};

void CreateLogOnceSet(void* memory)
{
    new (memory) LogOnceSet();
}

void DestroyLogOnceSet(void* object)
{
    static_cast<LogOnceSet*>(object)->~LogOnceSet();
}

StaticObjectSlot g_LogOnceSlot("LogMessages", "LogOnceSet", kMemUtility, sizeof(LogOnceSet), 16, &CreateLogOnceSet,
                               &DestroyLogOnceSet);

bool IsValidLogType(LogType type)
{
    return static_cast<int>(type) >= 0 && static_cast<int>(type) < kStackTraceLogTypeCount;
}
} // namespace

bool IsLogMainThread()
{
    return IsMainThread();
}

LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & kLogModeAnyException)
        return kLogTypeException;
    if (mode & kLogModeAnyError)
        return kLogTypeError;
    if (mode & kLogModeAnyAssert)
        return kLogTypeAssert;
    if (mode & kLogModeAnyWarning)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void SetStackTraceLogType(LogType type, StackTraceLogType kind)
{
    if (IsValidLogType(type))
        g_StackTraceLogTypes[type] = kind;
}

StackTraceLogType GetStackTraceLogType(LogType type)
{
    return IsValidLogType(type) ? g_StackTraceLogTypes[type] : kStackTraceLogNone;
}

void SetAllStackTraceLogTypes(StackTraceLogType kind)
{
    for (int i = 0; i < kStackTraceLogTypeCount; ++i)
        g_StackTraceLogTypes[i] = kind;
}

void SetScriptingStacktraceCallback(ScriptingStacktraceCallback provider)
{
    g_ScriptingStacktraceCallback = provider;
}

void LogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode, int32_t instanceId,
                uint64_t identifier)
{
    LogEntry entry;
    entry.message = message != nullptr ? message : "";
    entry.callbackStackTrace = "";
    entry.logStackTrace = "";
    entry.errorNumber = errorNumber;
    entry.file = file != nullptr ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceId;
    entry.identifier = identifier;
    ProcessLogEntry(entry);
}

void LogMessageFormat(const char* file, int line, uint32_t mode, int32_t instanceId, const char* format, ...)
{
    char local[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(local, sizeof(local), format, args);
    va_end(args);
    if (length < 0)
        return;
    if (static_cast<size_t>(length) < sizeof(local))
    {
        LogMessage(local, 0, file, line, mode, instanceId, 0);
        return;
    }
    char* heap = static_cast<char*>(ORVEX_MALLOC(kMemLog, static_cast<size_t>(length) + 1));
    va_start(args, format);
    std::vsnprintf(heap, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    LogMessage(heap, 0, file, line, mode, instanceId, 0);
    ORVEX_FREE(kMemLog, heap);
}

void LogMessageOnce(const char* message, uint32_t mode, int32_t instanceId)
{
    if (message == nullptr)
        message = "";
    LogOnceSet* set = static_cast<LogOnceSet*>(g_LogOnceSlot.GetObject());
    if (set != nullptr && !set->Insert(message, mode, instanceId))
        return;
    LogMessage(message, 0, "", 0, mode, instanceId, 0);
}

bool HasLogMessageOnceSet()
{
    return g_LogOnceSlot.GetObject() != nullptr;
}

void ClearLogMessageOnceSet()
{
    if (LogOnceSet* set = static_cast<LogOnceSet*>(g_LogOnceSlot.GetObject()))
        set->Clear();
}

void ProcessLogEntry(const LogEntry& source)
{
    LogEntry entry = source;
    LogType type = LogTypeFromMode(entry.mode);
    StackTraceLogType kind =
        (entry.mode & kLogModeDontExtractStacktrace) ? kStackTraceLogNone : g_StackTraceLogTypes[type];
    entry.callbackStackTrace = "";
    entry.logStackTrace = "";
    if (kind == kStackTraceLogScriptOnly)
    {
        ScriptingStacktraceCallback provider = g_ScriptingStacktraceCallback;
        if (provider != nullptr)
        {
            char* callbackTrace = nullptr;
            char* logTrace = nullptr;
            const char* file = entry.file;
            int32_t line = entry.line;
            provider(entry.message, &callbackTrace, &logTrace, entry.errorNumber, &file, &line, entry.mode,
                     entry.instanceID);
            entry.callbackStackTrace = callbackTrace != nullptr ? callbackTrace : "";
            entry.logStackTrace = logTrace != nullptr ? logTrace : "";
            entry.file = file != nullptr ? file : "";
            entry.line = line;
            WriteLogEntry(entry);
            if (callbackTrace != nullptr)
                ORVEX_FREE(kMemLog, callbackTrace);
            if (logTrace != nullptr)
                ORVEX_FREE(kMemLog, logTrace);
            return;
        }
    }
    else if (kind == kStackTraceLogFull)
    {
        // The walk is only taken when this thread may write; a nested log
        // would be dropped anyway.
        if (t_InsideWriteLogEntry)
            return;
        char* trace = GetNativeStacktraceText(0);
        entry.callbackStackTrace = trace != nullptr ? trace : "";
        entry.logStackTrace = entry.callbackStackTrace;
        WriteLogEntry(entry);
        FreeNativeStacktraceText(trace);
        return;
    }
    WriteLogEntry(entry);
}

void WriteLogEntry(const LogEntry& entry)
{
    LogType type = LogTypeFromMode(entry.mode);
    if (t_InsideWriteLogEntry)
        return;
    t_InsideWriteLogEntry = true;

    if (LogEntryListener listener = g_EntryListener.load(std::memory_order_acquire))
        listener(entry);
    GetGlobalCallbacks().logMessageReceived.Invoke(entry.message, entry.callbackStackTrace, type, IsLogMainThread());

    LogText consoleText;
    consoleText.Append(entry.message);
    consoleText.Append("\n", 1);
    consoleText.Append(entry.logStackTrace);
    consoleText.NormalizeLineEnds();

    if (entry.errorNumber != 0)
        NotifyLogListeners(type, "%s (Error: %d)\n\n", entry.message, entry.errorNumber);
    else
        NotifyLogListeners(type, "%s\n\n", entry.message);

    if (g_StackTraceLogTypes[type] != kStackTraceLogNone || (entry.mode & kLogModeAlwaysFileAndLine))
    {
        char errorPart[32] = "";
        if (entry.errorNumber != 0)
            std::snprintf(errorPart, sizeof(errorPart), "Error: %i ", entry.errorNumber);
        bool multiLine = consoleText.Contains('\n');
        ConsolePrintf("%s %s(%sFilename: %s Line: %i)%s", consoleText.c_str(), multiLine ? "\n" : "", errorPart,
                      entry.file, entry.line, multiLine ? "\n\n" : "\n");
    }
    else
    {
        ConsolePrintf("%s\n", entry.message);
    }

    t_InsideWriteLogEntry = false;
}

void AddLogListener(LogListener listener)
{
    if (g_Listeners == nullptr)
    {
        g_Listeners = static_cast<LogListenerList*>(ORVEX_CALLOC(kMemLog, 1, sizeof(LogListenerList)));
        if (g_Listeners == nullptr)
            return;
    }
    LogListenerList& list = *g_Listeners;
    if (list.count == list.capacity)
    {
        uint32_t capacity = list.capacity == 0 ? 8 : list.capacity * 2;
        LogListener* listeners =
            static_cast<LogListener*>(ORVEX_REALLOC(kMemLog, list.listeners, capacity * sizeof(LogListener)));
        if (listeners == nullptr)
            return;
        list.listeners = listeners;
        list.capacity = capacity;
    }
    list.listeners[list.count++] = listener;
}

void NotifyLogListeners(LogType type, const char* format, ...)
{
    if (g_Listeners == nullptr)
        return;
    for (uint32_t i = 0; i < g_Listeners->count; ++i)
    {
        va_list args;
        va_start(args, format);
        g_Listeners->listeners[i](type, format, args);
        va_end(args);
    }
}

void CleanupLogListeners()
{
    if (g_Listeners != nullptr)
    {
        if (g_Listeners->listeners != nullptr)
            ORVEX_FREE(kMemLog, g_Listeners->listeners);
        ORVEX_FREE(kMemLog, g_Listeners);
        g_Listeners = nullptr;
    }
    ForgetLogFilePath();
}

LogEntryListener SetLogEntryListener(LogEntryListener listener)
{
    return g_EntryListener.exchange(listener, std::memory_order_acq_rel);
}

void SetCleanedLogFile(FILE* file)
{
    g_CleanedLogFile = file;
    AddLogListener(&CleanedLogFileListener);
}
