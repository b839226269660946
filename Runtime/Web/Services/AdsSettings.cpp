/*
 * Reads and edits the ads fields of a settings object the caller passes in, and recovers a user id
 * from an older values file on disk. The platform switches share one 32-bit mask, while the game
 * ids are two strings picked by exact platform number. The legacy lookup builds a path from the
 * persistent data folder and the project id, reads the file whole and hands its text to a plain
 * marker search, with no JSON parsing. The manager class stores nothing beyond its base's data.
 */
#include "Runtime/Web/Services/AdsSettings.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Services/ServiceFolders.h"

ORVEX_IMPLEMENT_CLASS(OrvexAdsManager, 292)
IMPLEMENT_OBJECT_SERIALIZE(OrvexAdsManager)

OrvexAdsManager::OrvexAdsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

OrvexAdsManager::~OrvexAdsManager() = default;

template<class TransferFunction>
void OrvexAdsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

OrvexAdsManager* GetOrvexAdsManager()
{
    return GetManagerOfClass<OrvexAdsManager>(kAdsManagerSlot);
}

bool IsAdsPlatformEnabled(const OrvexAdsSettings& settings, int32_t platform)
{
    // The unsigned cast keeps the remainder within 0 to 31, so the shift stays defined: 40 shares
    // bit 8 with platform 8, and -1 lands on bit 31.
    uint32_t bit = static_cast<uint32_t>(platform) % 32u;
    return (settings.m_EnabledPlatforms >> bit & 1u) != 0;
}

void SetAdsPlatformEnabled(OrvexAdsSettings& settings, int32_t platform, bool enabled)
{
    uint32_t mask = 1u << (static_cast<uint32_t>(platform) % 32u);
    settings.m_EnabledPlatforms = enabled ? settings.m_EnabledPlatforms | mask : settings.m_EnabledPlatforms & ~mask;
}

CoreString GetAdsGameId(const OrvexAdsSettings& settings, int32_t platform)
{
    if (platform == kAdsPlatformIos)
        return settings.m_IosGameId;
    if (platform == kAdsPlatformAndroid)
        return settings.m_AndroidGameId;
    ORVEX_ERROR("Error: Trying to get gameId on unsupported platform");
    return CoreString();
}

void SetAdsGameId(OrvexAdsSettings& settings, int32_t platform, const CoreString& gameId)
{
    if (platform == kAdsPlatformIos)
        settings.m_IosGameId = gameId;
    else if (platform == kAdsPlatformAndroid)
        settings.m_AndroidGameId = gameId;
    else
        ORVEX_ERROR("Error: Trying to set gameId on unsupported platform");
}

CoreString FindLegacyCloudUserId(const char* text, size_t length)
{
    static const char kMarker[] = "\"userid\":\"";
    const size_t markerLength = sizeof(kMarker) - 1;
    if (text == nullptr || length < markerLength)
        return CoreString();
    for (size_t i = 0; i + markerLength <= length; ++i)
    {
        if (std::memcmp(text + i, kMarker, markerLength) != 0)
            continue;
        size_t start = i + markerLength;
        // The search is bounded by the length and does not interpret escapes. In {"userid":"ab12"}
        // the marker matches at 1, the value starts at 11, the quote is at 15 and the result is
        // ab12.
        const void* end = std::memchr(text + start, '"', length - start);
        if (end == nullptr)
            return CoreString();
        return CoreString(text + start, CoreString::size_type(static_cast<const char*>(end) - (text + start)));
    }
    return CoreString();
}

CoreString ReadLegacyCloudUserId()
{
    PlayerSettings* player = GetPlayerSettings();
    // The project id becomes a folder name in the path, so it is checked before any path is built.
    if (player == nullptr || !IsSafeServicePathComponent(player->cloudProjectId.c_str()))
        return CoreString();
    CoreString base = GetPersistentDataPath();
    const char* const kForms[] = {"/Analytics/values", "/Cloud/Analytics/values"};
    for (const char* form : kForms)
    {
        PathString path(base);
        path.Append("/Orvex/");
        path.Append(player->cloudProjectId);
        path.Append(form);
        PathString text;
        if (!ReadFileToString(text, path))
            continue;
        // The first file that can be read decides, even when it holds no id.
        return FindLegacyCloudUserId(text.c_str(), text.size());
    }
    return CoreString();
}
