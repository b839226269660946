#pragma once

// The configuration dialog shown before the first scene: screen resolution,
// windowed or full screen, quality level, monitor and stereo on the
// "Graphics" page, remapping of the input axes on the "Input" page. Every
// choice goes into the player preferences (PlayerPrefs.h), which the
// start-up and the resolution switch read back; "Quit" ends the player
// before any scene loads and stores nothing.
//
// The dialog runs on the kit's control model (Kits/Win32/Win32Dialogs.h):
// in a real run the kit's dialog user accepts at once ("Play!" with the
// stored choices, after the missing preferences got their defaults), tests
// drive it with a scripted user. "Play!" stores a resolution from the list
// only when the user touched the list, the "Windowed" box or the monitor:
// otherwise the stored size stays, even one that is no display mode (a
// window's). A missing size defaults to the desktop's (with the player
// setting "defaultIsNativeResolution") only for a full-screen run; a
// windowed one gets "defaultScreenWidth" x "defaultScreenHeight". The key capture of a remap runs the
// window input (WinInput.h) on the capture prompt and reads the input
// manager's first pressed key or the joystick axis that moved most.
//
// The device capabilities carry no stereo flag: stereo is offered when the
// VR module reports stereoscopic 3D. The banner "ScreenSelector.bmp" of the
// data folder is read only for its size (the picture control is sized to
// it); every header field is checked, and a missing or bad file leaves the
// banner empty.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Kits/Win32/Win32User.h"

// False when the user chose "Quit"; true otherwise (also when the dialog is
// not shown or cannot be made).
bool ShowScreenSelector();
intptr_t ScreenSelectorDialogProc(win32::WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Applies the stored input remaps to the input manager's axes.
void LoadInputPreferences();

// Input rows: each key or joystick axis gives a positive row, then a
// negative one when it has a negative button.
int32_t CountInputRows();
// The axis index of a row and its direction; false past the rows.
bool GetInputRowAxis(int32_t row, int32_t& axisIndex, bool& negative);
// "Left Mouse", "Right Mouse", "Middle Mouse", else the key's name.
const char* KeyDisplayName(int32_t code, char* buffer, size_t capacity);

// The width and height of a bitmap file's image (BITMAPFILEHEADER then a
// core, info or later header); false for anything that does not hold a
// whole, plausible bitmap.
bool ReadBitmapFileSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

// Control ids of the dialog's templates.
enum ScreenSelectorControl : int32_t
{
    kSelectorBanner = 1001,
    kSelectorWindowed = 1009,
    kSelectorResolution = 1010,
    kSelectorQuality = 1011,
    kSelectorStereo = 1012,
    kSelectorMonitor = 1013,
    kSelectorTabs = 1016,
    kSelectorInputList = 1017,
    kSelectorCapturePrompt = 1018,
};

enum ScreenSelectorTemplate : int32_t
{
    kSelectorMainTemplate = 9,
    kSelectorGraphicsPage = 107,
    kSelectorInputPage = 108,
    kSelectorCaptureTemplate = 109,
};
