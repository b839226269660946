#pragma once

// What the graphics back ends reach of the display table and the windows of
// secondary displays (Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h): a
// display's record as they read it and the pop-up windows they ask for,
// made with the player's instance through the Windows kit. Filled into the
// back ends' system record by InstallPlayerStartupSteps.
//
// Threading: the thread that owns the graphics device (windows are made
// there).

#include <cstdint>

struct D3DSystemModules;

// Sets the display and window members of `modules`.
void FillDisplayWindowModules(D3DSystemModules& modules);

// The window operations both Direct3D back ends' hooks use. A pop-up window
// of class `className` titled `title` (UTF-8), made with the player's
// instance; null when the kit refuses.
void* CreateDisplayPopupWindow(const char* className, const char* title, uint32_t style, uint32_t exStyle,
                               int32_t x, int32_t y, int32_t width, int32_t height);
// Shows and paints the window.
void ShowDisplayWindow(void* window);
// Destroys the window and clears every display-table entry that names it.
void DestroyDisplayWindow(void* window);
