#pragma once

// What the graphics back ends reach of the display table and the windows of
// secondary displays (Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h): a
// display's record as they read it and the pop-up windows they ask for,
// made with the player's instance through the Windows kit. Filled into the
// back ends' system record by InstallPlayerStartupSteps.
//
// Threading: the thread that owns the graphics device (windows are made
// there).

struct D3DSystemModules;

// Sets the display and window members of `modules`.
void FillDisplayWindowModules(D3DSystemModules& modules);
