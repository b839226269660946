#pragma once

// The web request library's one wiring entry ("webrequests" in the player's
// wiring list): installing it writes the script download handlers' poll
// into player-loop order 14 (PlayerLoopSlot::WebRequestsUpdate);
// uninstalling clears it. The module's start-up and shutdown
// (InitializeWebRequests, ShutdownWebRequests) run from its module
// registration (Bindings/WebRequestBindings.cpp).
//
// Threading: main thread, outside any frame.

void InstallWebRequestsWiring();
void UninstallWebRequestsWiring();
