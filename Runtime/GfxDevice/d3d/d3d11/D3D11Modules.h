#pragma once

// How the Direct3D back ends reach the system's libraries: the shell fills
// this pair with its module loader (LoadLibrary, GetProcAddress); nothing in
// the runtime includes a kit. The default finds no module, so the load
// fails as on a machine without Direct3D and the device selection moves on.
//
// Threading: set on the main thread before any device is created.

struct D3DSystemModules
{
    // Null when the module cannot be loaded.
    void* (*loadLibrary)(const char* name);
    // Null when the module lacks the export.
    void* (*getProcAddress)(void* module, const char* name);
};

// Null restores the default.
void SetD3DSystemModules(const D3DSystemModules* modules);
const D3DSystemModules& GetD3DSystemModules();
