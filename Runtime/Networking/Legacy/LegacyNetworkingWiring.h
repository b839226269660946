#pragma once

// The legacy networking's one wiring entry ("legacynetwork" in the player's
// wiring list): it writes the frame steps of loop slots 66
// (PlayerLoopSlot::LegacyNetworkUpdate, the manager of slot 13) and 67
// (PlayerLoopSlot::MasterServerUpdate, the manager of slot 14). Both run only
// while play mode is active this frame and call the manager's
// NetworkUpdateHook. It also installs the scripts' [RPC] name callback
// (MonoScriptCache), which registers every name with the peer of the
// manager of slot 13, and the scripts' side of calls and state
// (NetworkScripting.h). Uninstalling empties both slots, the callback and
// the scripts' side.
//
// Threading: main thread.

void InstallLegacyNetworkingWiring();
void UninstallLegacyNetworkingWiring();

// The two frame steps (public for the tests).
void LegacyNetworkUpdateStep();
void MasterServerUpdateStep();
// The [RPC] name callback.
void RegisterScriptRPCName(const char* name);
