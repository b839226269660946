#pragma once

// The start-up and shutdown entries of the two cluster modules (their
// registrations live in Bindings/ClusterBindings.cpp). The start-up runs at
// the modules' initialisation, before "globalgamemanagers" is read: it acts
// when the build settings are there and otherwise once they are loaded
// (GlobalCallbacks::engineSettingsLoaded). With the build settings'
// "hasClusterRendering" the input module makes the device registry and the
// renderer module its module object from the command line, and each
// installs the cluster wiring; without it nothing is made. The shutdown
// entries empty the wiring and free what their start-up made.
//
// Threading: main thread.

void StartClusterInputModule();
void ShutdownClusterInputModule();
void StartClusterRendererModule();
void ShutdownClusterRendererModule();
