/*
 * Loads, stores and resets the connect settings with their five sub-records, and supplies the
 * cloud user id. The sub-records are members of the settings object; the constructor also lists
 * them by pointer so that Reset can treat them alike, while Transfer names each one. Constructing
 * the settings makes the analytics session as well. GetCloudUserId works through several sources
 * and remembers the first usable id, so later calls return the cached one.
 */
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"

#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Services/AdsSettings.h"
#include "Runtime/Web/Services/WebServicesPlatform.h"

ORVEX_IMPLEMENT_CLASS(OrvexConnectSettings, 310)
IMPLEMENT_OBJECT_SERIALIZE(OrvexConnectSettings)

namespace
{
// GetCloudUserId treats a stored preference equal to this as no id at all.
const char kZeroUserId[] = "00000000000000000000000000000000";
}

// The order of the calls is the order of the data, for this and the other Transfer methods below.
// Moving a field or an Align changes the layout that existing data was written with.
template<class TransferFunction>
void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_EventUrl, "m_EventUrl");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

template<class TransferFunction>
void OrvexPurchasingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
}

template<class TransferFunction>
void OrvexAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    // Closes the run of one-byte flags so that the string after it starts aligned.
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Align();
}

void OrvexAdsSettings::Reset()
{
    m_Enabled = false;
    // Every bit is set, so after a reset no platform is masked out, although ads as a whole stay
    // disabled.
    m_EnabledPlatforms = 0xFFFFFFFFu;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_IosGameId.clear();
    m_AndroidGameId.clear();
}

template<class TransferFunction>
void OrvexAdsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
    transfer.Transfer(m_IosGameId, "m_IosGameId");
    transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
}

template<class TransferFunction>
void PerformanceReportingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

OrvexConnectSettings::OrvexConnectSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Enabled(false), m_TestMode(false), m_TestInitMode(0),
      m_SubRecords(kMemCloudService)
{
    // The list holds addresses of members, so it owns nothing and the defaulted destructor has
    // nothing to free through it. A new sub-record must be added here to get its owner and be
    // reset, and separately in Transfer to be stored.
    ConnectSettingsSubRecord* records[] = {&m_CrashReportingSettings, &m_PurchasingSettings, &m_AnalyticsSettings,
                                           &m_AdsSettings, &m_PerformanceReportingSettings};
    for (ConnectSettingsSubRecord* record : records)
    {
        record->SetOwner(this);
        m_SubRecords.push_back(record);
    }
    // Called for its effect: the session is made on first use, so it exists from here on.
    GetAnalyticsSession();
}

OrvexConnectSettings::~OrvexConnectSettings() = default;

template<class TransferFunction>
void OrvexConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    // The sub-records are stored under their type names, not their member names.
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_PurchasingSettings, "OrvexPurchasingSettings");
    transfer.Transfer(m_AnalyticsSettings, "OrvexAnalyticsSettings");
    transfer.Transfer(m_AdsSettings, "OrvexAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}

void OrvexConnectSettings::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_TestInitMode = 0;
    // Goes through the base pointer, so each sub-record restores its own defaults, such as the
    // full platform mask of the ads settings.
    for (ConnectSettingsSubRecord* record : m_SubRecords)
        record->Reset();
}

// The sources are tried in order: cached id, platform preference, older values file, new GUID. The
// returned reference is to the member itself.
const CoreString& OrvexConnectSettings::GetCloudUserId()
{
    if (!m_CloudUserId.empty())
        return m_CloudUserId;
    m_CloudUserId = PlatformGetStringPreference(CoreString(kCloudUserIdKey), CoreString());
    // An id rejected here stays in the member only until the next assignment overwrites it.
    if (!m_CloudUserId.empty() && m_CloudUserId != CoreString(kZeroUserId))
        return m_CloudUserId;
    // The id an older player left in its analytics values file.
    m_CloudUserId = ReadLegacyCloudUserId();
    if (!m_CloudUserId.empty())
    {
        // Writing the old id to the preference keeps the user's identity, and the next run finds
        // it there without reaching the file.
        PlatformSetStringPreference(CoreString(kCloudUserIdKey), m_CloudUserId);
        return m_CloudUserId;
    }
    GUID guid;
    GenerateGUID(guid);
    m_CloudUserId = GUIDToString(guid);
    // Without this write each run would generate a different id and count as a new user.
    PlatformSetStringPreference(CoreString(kCloudUserIdKey), m_CloudUserId);
    return m_CloudUserId;
}

OrvexConnectSettings* GetOrvexConnectSettings()
{
    return GetManagerOfClass<OrvexConnectSettings>(kConnectSettingsSlot);
}

CoreString GetBuildInstallModeName(int32_t installMode)
{
    // The empty entry at 0 lets the mode serve directly as the index: 3 gives "adhoc". Values
    // outside 1 to 5, such as 0 or 6, return an empty string before the table is read.
    static const char* const kNames[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor"};
    if (installMode < 1 || installMode > 5)
        return CoreString();
    return CoreString(kNames[installMode]);
}
