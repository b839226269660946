#pragma once

// The online services' one wiring entry ("webservices" in the player's
// wiring list): it writes the frame steps of loop slot 11
// (PlayerLoopSlot::ConnectSessionUpdate, the analytics session's appRunning
// timer) and loop slot 12 (PlayerLoopSlot::CloudServicesUpdate), which ticks
// the manager of slot 20 (CloudWebServicesManager) when there is one.
// Uninstalling empties both slots.
//
// Threading: main thread.

void InstallWebServicesWiring();
void UninstallWebServicesWiring();

// The frame step (public for the tests).
void CloudServicesUpdateStep();
