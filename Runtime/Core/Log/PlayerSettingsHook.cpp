// The core's view of the player settings; the player settings manager fills
// it (see PlayerSettingsHook.h).

#include "Runtime/Core/Log/PlayerSettingsHook.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
PlayerSettingsView* g_PlayerSettingsView = nullptr;
}

void PlayerSettingsView::ApplyStackTraceLogTypes() const
{
    // The option is the user's choice for this run; the data's types are
    // the game's default.
    if (IsStackTraceLogTypeFromCommandLine())
        return;
    for (int i = 0; i < kStackTraceLogTypeCount; ++i)
        SetStackTraceLogType(static_cast<LogType>(i), static_cast<StackTraceLogType>(stackTraceTypes[i]));
}

PlayerSettingsView* GetPlayerSettingsView()
{
    return g_PlayerSettingsView;
}

void SetPlayerSettingsView(PlayerSettingsView* view)
{
    g_PlayerSettingsView = view;
}
