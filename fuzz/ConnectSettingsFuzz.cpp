// The connect settings object of "globalgamemanagers" read from bytes. The
// first byte picks the reader (bit 0: the converting reader led by the
// class's own type tree; bit 1: swapped byte order); the rest is the stored
// data. Whatever the data: the five sub-records keep their owner, and the
// object written back reads again to the same writing.

#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_Tree = nullptr;

void CheckKept(OrvexConnectSettings& settings)
{
    FUZZ_CHECK(settings.GetSubRecords().size() == 5);
    for (ConnectSettingsSubRecord* record : settings.GetSubRecords())
        FUZZ_CHECK(record->GetOwner() == &settings);
}

void MakeTree()
{
    fuzzobjects::Initialize();
    s_Tree = fuzzobjects::MakeClassTypeTree<OrvexConnectSettings>();
}
} // namespace

FUZZ_INITIALIZER(MakeTree())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    fuzzobjects::ReadCheckAndRewrite<OrvexConnectSettings>(*s_Tree, stored, mode, CheckKept);
    return 0;
}

// connect_settings: mode byte, then a stored object with test mode and its
// URLs, a game's own event and configuration addresses, and a default one.
void SeedConnectSettings(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<OrvexConnectSettings> settings;
    settings.object->m_Enabled = true;
    settings.object->m_TestMode = true;
    settings.object->m_TestEventUrl = "http://127.0.0.1:8/events";
    settings.object->m_TestConfigUrl = "http://127.0.0.1:8/config";
    settings.object->m_TestInitMode = 2;
    settings.object->GetAnalyticsSettings().m_Enabled = true;
    settings.object->GetAdsSettings().m_IosGameId = "1234";
    settings.object->GetCrashReportingSettings().m_EventUrl = "http://127.0.0.1:8/crash";
    FuzzSeedEachMode(folder, "connect_settings", "test-mode", fuzzobjects::Write(*settings.object));
    fuzzobjects::TypedObjectHolder<OrvexConnectSettings> plain;
    FuzzSeed(folder, "connect_settings", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedConnectSettings)
