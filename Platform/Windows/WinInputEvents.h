#pragma once

// Window messages to the immediate-mode GUI's input events: after the input
// backend has seen a message, the window procedure hands it here and the
// event goes into the GUI event queue (Runtime/PlayerLoop/GUIEventManager.h).
// Messages that mean nothing to the GUI become ignore events, which the
// queue drops; so does a mouse move that did not change the position.
//
// Mouse deltas are taken against the position of the previous mouse event
// (process-wide, (0, 0) at start; the wheel messages leave it alone).
//
// Threading: main thread.

#include <cstdint>

#include "Kits/Win32/Win32User.h"
#include "Runtime/ObjectModel/Interfaces/GuiEventRecord.h"

GuiEventRecord ConvertMessageToInputEvent(uint32_t message, uintptr_t wParam, intptr_t lParam);
void QueueInputEventFromMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
