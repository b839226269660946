#pragma once

// The ads side of the connect settings, for scripts only: the ads manager
// (no fields) and the operations behind the managed ads settings. Nothing in
// the player shows ads or contacts an ads service.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class OrvexAdsSettings;

class OrvexAdsManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    OrvexAdsManager(MemoryLabel label, ObjectCreationMode mode);
    ~OrvexAdsManager() override;

    ORVEX_DECLARE_CLASS(OrvexAdsManager, GlobalGameManager)
};

OrvexAdsManager* GetOrvexAdsManager();

inline constexpr int32_t kAdsPlatformIos = 8;
inline constexpr int32_t kAdsPlatformAndroid = 11;

// Bit (platform mod 32) of the enabled platforms.
bool IsAdsPlatformEnabled(const OrvexAdsSettings& settings, int32_t platform);
void SetAdsPlatformEnabled(OrvexAdsSettings& settings, int32_t platform, bool enabled);
// The game id of platform 8 or 11; any other logs the error and answers "".
CoreString GetAdsGameId(const OrvexAdsSettings& settings, int32_t platform);
// Platform 8 or 11; any other logs the error and changes nothing.
void SetAdsGameId(OrvexAdsSettings& settings, int32_t platform, const CoreString& gameId);

// The cloud user id an older player left in its analytics values file
// ("<persistent data>/Orvex/<cloud project id>/Analytics/values", then the
// ".../Cloud/Analytics/values" form), or "" when there is none. A project id
// that is not one safe path component reads nothing.
CoreString ReadLegacyCloudUserId();
// The id in a values text: the characters after "\"userid\":\"" up to the
// next double quote; "" without the marker or the closing quote.
CoreString FindLegacyCloudUserId(const char* text, size_t length);
