#pragma once

// Joysticks that arrive by name (VR controllers) get numbers after the
// window input's own joysticks. The registry keeps its entries in
// registration order, disconnected ones included, and refreshes the window
// input's name list at most once a second (the time manager's clock).
//
// Threading: main thread.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// The number of the first entry with this name (byte for byte); a new
// connected entry when there is none and add is set, else -1. Numbers count
// from the window input's joystick count.
int32_t FindOrAddJoystickName(const CoreString& name, bool add);
// Sets the flag of every entry of that name.
void SetJoystickConnected(const CoreString& name, bool connected);
// Appends one name per entry; a disconnected entry appends "".
void GetRegisteredJoystickNames(dynamic_array<CoreString>& names);
