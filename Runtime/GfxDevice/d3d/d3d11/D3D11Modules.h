#pragma once

// How the Direct3D back ends reach the system's libraries and the shell's
// windows: the shell fills this record with its module loader (LoadLibrary,
// GetProcAddress), its display table and its window calls; nothing in the
// runtime includes a kit. The defaults find no module, so the load fails as
// on a machine without Direct3D and the device selection moves on, know no
// display and make no window (activating a secondary display fails).
//
// Threading: set on the main thread before any device is created.

#include <cstdint>

// One display of the shell's table as the back ends read it.
struct D3DDisplayRecord
{
    // The output (monitor) number counted over the outputs of all adapters.
    int32_t monitor = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t refreshRate = 0;
    bool attached = false;
    bool active = false;
    // Set for a display that is never switched on by itself (the main one).
    bool reserved = false;
};

// A top-level window as the back end asks for it (the shell adds its
// instance); texts in UTF-8.
struct D3DWindowRequest
{
    uint32_t exStyle = 0;
    const char* className = nullptr;
    const char* title = nullptr;
    uint32_t style = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct D3DSystemModules
{
    // Null when the module cannot be loaded.
    void* (*loadLibrary)(const char* name);
    // Null when the module lacks the export.
    void* (*getProcAddress)(void* module, const char* name);
    // The display of the table, false past its end.
    bool (*getDisplay)(int32_t index, D3DDisplayRecord* out) = nullptr;
    // Null when the window cannot be made.
    void* (*createWindow)(const D3DWindowRequest& request) = nullptr;
    // Stores the display's window in the table (null: none).
    void (*setDisplayWindow)(int32_t index, void* window) = nullptr;
    // Shows and paints the window.
    void (*showWindow)(void* window) = nullptr;
    void (*destroyWindow)(void* window) = nullptr;
};

// Null restores the defaults; null members keep theirs.
void SetD3DSystemModules(const D3DSystemModules* modules);
const D3DSystemModules& GetD3DSystemModules();
