#pragma once

// The project's online-service settings as the player reads them
// (OrvexConnectSettings, class 310, manager slot 22): the connect session's
// switch and test overrides (test mode sends events and configuration
// requests to the game's own URLs), and one sub-record each for crash
// reporting, purchasing, analytics, ads and performance reporting. It also
// answers the player's persistent cloud user id. Constructing the object
// makes the analytics session.
//
// Reset puts the sub-records and the switch back to their defaults; the
// object's own test mode and test URLs are left as they are.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class OrvexConnectSettings;

inline constexpr char kCloudUserIdKey[] = "orvex.cloud_userid";

class ConnectSettingsSubRecord
{
public:
    virtual ~ConnectSettingsSubRecord() = default;
    void SetOwner(OrvexConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() = 0;
    virtual void Changed() {}

    OrvexConnectSettings* GetOwner() const { return m_Owner; }

protected:
    OrvexConnectSettings* m_Owner = nullptr;
};

class CrashReportingSettings : public ConnectSettingsSubRecord
{
public:
    static const char* GetTypeString() { return "CrashReportingSettings"; }
    void Reset() override { m_Enabled = false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_Enabled = false;
    CoreString m_EventUrl;
};

class OrvexPurchasingSettings : public ConnectSettingsSubRecord
{
public:
    static const char* GetTypeString() { return "OrvexPurchasingSettings"; }
    void Reset() override
    {
        m_Enabled = false;
        m_TestMode = false;
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_Enabled = false;
    bool m_TestMode = false;
};

class OrvexAnalyticsSettings : public ConnectSettingsSubRecord
{
public:
    static const char* GetTypeString() { return "OrvexAnalyticsSettings"; }
    // The test URLs stay.
    void Reset() override
    {
        m_Enabled = false;
        m_InitializeOnStartup = true;
        m_TestMode = false;
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    CoreString m_TestEventUrl;
    CoreString m_TestConfigUrl;
};

class OrvexAdsSettings : public ConnectSettingsSubRecord
{
public:
    static const char* GetTypeString() { return "OrvexAdsSettings"; }
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_Enabled = false;
    uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    CoreString m_IosGameId;
    CoreString m_AndroidGameId;
};

class PerformanceReportingSettings : public ConnectSettingsSubRecord
{
public:
    static const char* GetTypeString() { return "PerformanceReportingSettings"; }
    void Reset() override { m_Enabled = false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_Enabled = false;
};

class OrvexConnectSettings : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    OrvexConnectSettings(MemoryLabel label, ObjectCreationMode mode);
    ~OrvexConnectSettings() override;

    ORVEX_DECLARE_CLASS(OrvexConnectSettings, GlobalGameManager)

    void Reset() override;

    // The preference "orvex.cloud_userid" once read, or a new GUID text
    // stored there when it is empty or all zeros; the same text for the rest
    // of the run.
    const CoreString& GetCloudUserId();

    CrashReportingSettings& GetCrashReportingSettings() { return m_CrashReportingSettings; }
    OrvexPurchasingSettings& GetPurchasingSettings() { return m_PurchasingSettings; }
    OrvexAnalyticsSettings& GetAnalyticsSettings() { return m_AnalyticsSettings; }
    OrvexAdsSettings& GetAdsSettings() { return m_AdsSettings; }
    PerformanceReportingSettings& GetPerformanceReportingSettings() { return m_PerformanceReportingSettings; }
    const dynamic_array<ConnectSettingsSubRecord*>& GetSubRecords() const { return m_SubRecords; }

    bool m_Enabled;
    bool m_TestMode;
    CoreString m_TestEventUrl;
    CoreString m_TestConfigUrl;
    int32_t m_TestInitMode;

private:
    CrashReportingSettings m_CrashReportingSettings;
    OrvexPurchasingSettings m_PurchasingSettings;
    OrvexAnalyticsSettings m_AnalyticsSettings;
    OrvexAdsSettings m_AdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;
    dynamic_array<ConnectSettingsSubRecord*> m_SubRecords;
    CoreString m_CloudUserId;
};

OrvexConnectSettings* GetOrvexConnectSettings();

// The word of an install mode: 1 "store", 2 "dev_release", 3 "adhoc",
// 4 "enterprise", 5 "editor", else empty.
CoreString GetBuildInstallModeName(int32_t installMode);
