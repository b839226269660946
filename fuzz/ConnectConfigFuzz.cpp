// Remote configuration documents, stored analytics values and logged
// exceptions as the online services read them. The first byte picks the
// reader (its value modulo 3): 0, the document goes through the listener
// map's dispatch with the "connect" listener, the "analytics" limits, the
// remote settings store, the "performance" reader and a listener that leaves
// its list while the dispatch runs; 1, the text is the stored values; 2, the
// text (message, then the stack trace after the first line feed) is logged
// as an exception to a crash report uploader. Whatever the text: the
// appRunning and retry lists hold 1 to 20 non-zero entries, the resume
// timeout is never 0, the leaving listener is called at most once and is gone
// afterwards, the store holds at most its bound in byte order and posts at
// most one update, values that read write a text that reads back to the same
// writing, and every crash report body is valid UTF-8 JSON with a message of
// at most 255 bytes.

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include <rapidjson/document.h>

#include "Runtime/Web/Analytics/AnalyticsHandler.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/ConfigListenerMap.h"
#include "Runtime/Web/Analytics/RemoteSettingsStore.h"
#include "Runtime/Web/Services/CrashReporting.h"
#include "Runtime/Web/Services/PerformanceReporting.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
struct Leaving
{
    ConfigListenerMap* map;
    int calls = 0;
};

void LeaveDuringDispatch(const void* user, const CoreString& name, const JsonValue&)
{
    Leaving* leaving = static_cast<Leaving*>(const_cast<void*>(user));
    ++leaving->calls;
    leaving->map->Unregister(name, &LeaveDuringDispatch, user);
}

int s_Updates = 0;
void CountUpdate(void (*)(void*), void*)
{
    ++s_Updates;
}

bool CheckReport(const CoreString&, const CoreString& json)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(json.c_str(), json.size());
    FUZZ_CHECK(!document.HasParseError() && document.IsObject());
    FUZZ_CHECK(document["message"].GetStringLength() <= kCrashReportMessageLimit);
    return true;
}

std::vector<std::pair<void (*)(void*), void*>> s_Drains;
void KeepDrain(void (*function)(void*), void* userData)
{
    s_Drains.emplace_back(function, userData);
}

void LogException(const std::string& text)
{
    size_t line = text.find('\n');
    std::string message = text.substr(0, line);
    std::string stack = line == std::string::npos ? std::string() : text.substr(line + 1);
    CrashReportContext context;
    context.projectId.assign("proj");
    CrashReportUploader uploader(CoreString("http://127.0.0.1:9/crash"), context, false, &CheckReport, &KeepDrain);
    uploader.OnLogMessage(message.c_str(), stack.c_str(), kLogTypeException);
    uploader.OnLogMessage(message.c_str(), stack.c_str(), kLogTypeException);
    for (auto& drain : s_Drains)
        drain.first(drain.second);
    s_Drains.clear();
    FUZZ_CHECK(uploader.GetReportCount() == 1);
    FUZZ_CHECK(uploader.Flush() == 1);
}

void CheckList(const dynamic_array<uint32_t>& list)
{
    FUZZ_CHECK(!list.empty() && list.size() <= kConnectConfigMaxVectorEntries);
    for (uint32_t entry : list)
        FUZZ_CHECK(entry != 0);
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 3 == 2)
    {
        LogException(text);
        return 0;
    }
    if (data[0] % 3 == 1)
    {
        AnalyticsValues values;
        if (!values.FromJson(CoreString(text.c_str(), CoreString::size_type(text.size()))))
            return 0;
        CoreString written;
        values.ToJson(written);
        AnalyticsValues again;
        FUZZ_CHECK(again.FromJson(written));
        CoreString rewritten;
        again.ToJson(rewritten);
        FUZZ_CHECK(rewritten == written);
        return 0;
    }
    ConfigListenerMap* map = ORVEX_NEW(ConfigListenerMap, kMemCloudService);
    ConnectConfigListener connect;
    connect.Register(*map);
    CustomEventLimits limits;
    limits.Register(*map);
    RemoteSettingsStore store;
    store.SetPoster(&CountUpdate);
    store.Register(*map);
    s_Updates = 0;
    Leaving leaving{map};
    map->Register(CoreString("connect"), &LeaveDuringDispatch, &leaving);
    map->Register(CoreString("analytics"), &LeaveDuringDispatch, &leaving);
    if (map->Dispatch(text.data(), text.size()))
    {
        JSONRead reader(text.c_str(), 0);
        bool performance = true;
        if (!reader.HasParseError())
            ReadPerformanceSection(reader.GetRoot(), performance);
    }
    FUZZ_CHECK(leaving.calls <= 2);
    // Each call took the leaving listener off one list.
    FUZZ_CHECK(map->GetListenerCount(CoreString("connect")) + map->GetListenerCount(CoreString("analytics")) ==
               4u - uint32_t(leaving.calls));
    FUZZ_CHECK(s_Updates <= 1);
    dynamic_array<CoreString> keys = store.GetKeys();
    FUZZ_CHECK(keys.size() == store.GetCount() && keys.size() <= kRemoteSettingsMaxEntries);
    for (size_t i = 1; i < keys.size(); ++i)
        FUZZ_CHECK(keys[i - 1] < keys[i]);
    store.Unregister(*map);
    limits.Unregister(*map);
    const ConnectConfig config = connect.GetConfig();
    CheckList(config.appRunningTimeoutInSec);
    CheckList(config.session.dispatchRetryInSec);
    FUZZ_CHECK(config.session.resumeTimeoutInSec != 0);
    connect.Unregister(*map);
    map->Release();
    return 0;
}

// connect_config: documents the session meets (a full "connect" section, the
// interval cases, members of the wrong kinds, an array-shaped section) and
// stored values (written ones, wrong kinds, a broken text).
void SeedConnectConfig(const std::filesystem::path& folder)
{
    const struct
    {
        const char* name;
        uint8_t mode;
        const char* text;
    } seeds[] = {
        {"full", 0,
         R"({"connect":{"enabled":true,"events_end_point":"http://127.0.0.1:9/e","events_new_end_point":)"
         R"("http://127.0.0.1:9/n","protocol_version":3,"app_running_timeout_in_sec":[60,120],"session":)"
         R"({"resume_timeout_in_sec":900,"dispatch_retry_in_sec":[1,2,30],"grouping":{"max_num_in_queue":300,)"
         R"("max_num_in_group":30,"min_wait_num_in_group":1,"max_timeout_in_sec":300,)"
         R"("archived_session_expiry_time_in_sec":2592000,"max_continuous_request":20,)"
         R"("max_continuous_request_timeout_in_sec":60}}},"analytics":{},"prefs":{}})"},
        {"intervals-with-zeros", 0, R"({"connect":{"app_running_timeout_in_sec":[0,30,0,45]}})"},
        {"twenty-five-intervals", 0,
         R"({"connect":{"app_running_timeout_in_sec":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,)"
         R"(23,24,25]}})"},
        {"wrong-kinds", 0,
         R"({"connect":{"enabled":"yes","protocol_version":"3","session":{"resume_timeout_in_sec":0,)"
         R"("grouping":[1]}}})"},
        {"array-section", 0, R"({"connect":[{"enabled":false}]})"},
        {"values", 1,
         R"({"config_etag":"\"v1\"","app_info_hash":4000000000,"app_installed":true,"engine_ver":"5.6.0f3",)"
         R"("app_ver":"1.0","custom_event_time":1700000000123,"custom_event_count":3})"},
        {"values-wrong-kinds", 1, R"({"app_installed":"yes","app_info_hash":-1,"custom_event_time":1.5})"},
        {"values-broken", 1, R"({"config_etag":)"},
        {"sections", 0,
         R"({"analytics":{"enabled":false,"events":{"custom_event":{"max_event_per_hour":50,"max_name_size":-1}}},)"
         R"("performance":{"enabled":false},"prefs":{"b":1,"a":1.5,"c":true,"d":"text","e":null,"a":2}})"},
        {"sections-wrong-shapes", 0, R"({"analytics":[1],"performance":"off","prefs":[{"a":1}]})"},
        {"exception", 2, "NullReferenceException: boom\nat Main()\nat Update()"},
        {"exception-hostile", 2, "quote\" \x01\xff\xc3 cut\nat \xe2\x82"},
    };
    for (const auto& seed : seeds)
    {
        std::string bytes(1, char(seed.mode));
        bytes += seed.text;
        FuzzSeed(folder, "connect_config", seed.name, FuzzBytes(bytes));
    }
}
FUZZ_SEEDS(SeedConnectConfig)
