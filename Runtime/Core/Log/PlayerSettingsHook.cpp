// Stand-in for the player settings manager as far as logging needs it; the
// player layer fills it (see PlayerSettingsHook.h).

#include "Runtime/Core/Log/PlayerSettingsHook.h"

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
PlayerSettings* g_PlayerSettings = nullptr;
}

void PlayerSettings::ApplyStackTraceLogTypes() const
{
    for (int i = 0; i < kStackTraceLogTypeCount; ++i)
        SetStackTraceLogType(static_cast<LogType>(i), static_cast<StackTraceLogType>(m_StackTraceTypes[i]));
}

PlayerSettings* GetPlayerSettings()
{
    return g_PlayerSettings;
}

void SetPlayerSettings(PlayerSettings* settings)
{
    g_PlayerSettings = settings;
}
