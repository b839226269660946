// The internal calls of the ads settings (OrvexEngine.Connect.
// OrvexAdsSettings, over the connect settings' ads record; nothing in the
// player shows ads), the crash report handler's exception switch and the
// performance reporting switch. Main thread.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Services/AdsSettings.h"
#include "Runtime/Web/Services/CrashReporting.h"
#include "Runtime/Web/Services/PerformanceReporting.h"

namespace
{
// Returns a pointer into the connect settings object, which stays the owner. Without a settings
// object the result is null, so each caller tests it before use. The ads calls look it up anew on
// each use and never store it.
OrvexAdsSettings* Ads()
{
    OrvexConnectSettings* settings = GetOrvexConnectSettings();
    return settings != nullptr ? &settings->GetAdsSettings() : nullptr;
}

// The && yields a bool, so the byte handed to the runtime is exactly 0 or 1. Without settings it
// is 0 and no exception is raised.
uint8_t Ads_get_enabled()
{
    OrvexAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_Enabled;
}

// Any non-zero byte counts as true: 2 is stored the same way as 1. Without settings the write is
// dropped silently.
void Ads_set_enabled(uint8_t value)
{
    if (OrvexAdsSettings* ads = Ads())
        ads->m_Enabled = value != 0;
}

uint8_t Ads_IsPlatformEnabled(int32_t platform)
{
    OrvexAdsSettings* ads = Ads();
    return ads != nullptr && IsAdsPlatformEnabled(*ads, platform);
}

void Ads_SetPlatformEnabled(int32_t platform, uint8_t value)
{
    if (OrvexAdsSettings* ads = Ads())
        SetAdsPlatformEnabled(*ads, platform, value != 0);
}

uint8_t Ads_get_initializeOnStartup()
{
    OrvexAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_InitializeOnStartup;
}

void Ads_set_initializeOnStartup(uint8_t value)
{
    if (OrvexAdsSettings* ads = Ads())
        ads->m_InitializeOnStartup = value != 0;
}

uint8_t Ads_get_testMode()
{
    OrvexAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_TestMode;
}

void Ads_set_testMode(uint8_t value)
{
    if (OrvexAdsSettings* ads = Ads())
        ads->m_TestMode = value != 0;
}

// Gives an empty string, not null, when there are no settings, so a script cannot tell that case
// from an id left empty.
MonoString* Ads_GetGameId(int32_t platform)
{
    OrvexAdsSettings* ads = Ads();
    // The id is kept in a local because c_str() points into it, and the text must live until the
    // managed string has been built from it.
    CoreString id = ads != nullptr ? GetAdsGameId(*ads, platform) : CoreString();
    return Scripting::NewStringUTF8(id.c_str());
}

// A null id is stored as an empty string, so passing null clears the platform's id. The text is
// only converted when there are settings to receive it.
void Ads_SetGameId(int32_t platform, MonoString* gameId)
{
    if (OrvexAdsSettings* ads = Ads())
        SetAdsGameId(*ads, platform, gameId != nullptr ? Scripting::StringToUTF8(gameId) : CoreString());
}

// Two links can be absent here: the manager, or the uploader it holds. Both cases come out as
// null, so the getter below answers false and the setter does nothing.
CrashReportUploader* Uploader()
{
    CrashReportManager* manager = GetCrashReportManager();
    return manager != nullptr ? manager->GetUploader() : nullptr;
}

uint8_t Crash_get_enableCaptureExceptions()
{
    CrashReportUploader* uploader = Uploader();
    return uploader != nullptr && uploader->GetCaptureExceptions();
}

void Crash_set_enableCaptureExceptions(uint8_t value)
{
    if (CrashReportUploader* uploader = Uploader())
        uploader->SetCaptureExceptions(value != 0);
}

uint8_t Performance_get_enabled()
{
    PerformanceReportingManager* manager = GetPerformanceReportingManager();
    return manager != nullptr && manager->GetEnabled();
}

// The same rule as for the ads switches: non-zero means on, and without a manager the value is
// lost rather than kept for later.
void Performance_set_enabled(uint8_t value)
{
    if (PerformanceReportingManager* manager = GetPerformanceReportingManager())
        manager->SetEnabled(value != 0);
}

void Register(const char* name, const void* function)
{
    Scripting::RegisterInternalCall(name, function);
}

// The explicit cast is needed because a function pointer does not convert to const void* by
// itself. It also erases the signature, so the compiler cannot notice a native function whose
// parameters or return type differ from the managed declaration.
#define ORVEX_REGISTER(name, function) Register(name, reinterpret_cast<const void*>(&function))

void RegisterAdsCalls()
{
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::get_enabled", Ads_get_enabled);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::set_enabled", Ads_set_enabled);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::IsPlatformEnabled", Ads_IsPlatformEnabled);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::SetPlatformEnabled", Ads_SetPlatformEnabled);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::get_initializeOnStartup", Ads_get_initializeOnStartup);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::set_initializeOnStartup", Ads_set_initializeOnStartup);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::get_testMode", Ads_get_testMode);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::set_testMode", Ads_set_testMode);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::GetGameId", Ads_GetGameId);
    ORVEX_REGISTER("OrvexEngine.Connect.OrvexAdsSettings::SetGameId", Ads_SetGameId);
}

void RegisterCrashReportingCalls()
{
    ORVEX_REGISTER("OrvexEngine.CrashReportHandler.CrashReportHandler::get_enableCaptureExceptions",
                   Crash_get_enableCaptureExceptions);
    ORVEX_REGISTER("OrvexEngine.CrashReportHandler.CrashReportHandler::set_enableCaptureExceptions",
                   Crash_set_enableCaptureExceptions);
}

void RegisterPerformanceReportingCalls()
{
    ORVEX_REGISTER("OrvexEngine.Analytics.PerformanceReporting::get_enabled", Performance_get_enabled);
    ORVEX_REGISTER("OrvexEngine.Analytics.PerformanceReporting::set_enabled", Performance_set_enabled);
}

#undef ORVEX_REGISTER

// A namespace-scope object, so it is constructed during static initialization. The designated
// initializer names one field and leaves the others of that struct at their defaults.
const ModuleRegistration s_AdsModule(kModuleAds, {.registerInternalCalls = &RegisterAdsCalls});
const ModuleRegistration s_CrashReportingModule(kModuleCrashReporting,
                                                {.registerInternalCalls = &RegisterCrashReportingCalls});
const ModuleRegistration s_PerformanceReportingModule(kModulePerformanceReporting,
                                                      {.registerInternalCalls = &RegisterPerformanceReportingCalls});
} // namespace
