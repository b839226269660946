#pragma once

// One input event of the immediate-mode GUI as the input layer queues it
// (Runtime/PlayerLoop/GUIEventManager.h) and the GUI drains it. The record
// owns its command name; copies duplicate it. In-memory only, so its size is
// this build's own.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/CoreString.h"

struct GuiEventRecord
{
    enum Type : int32_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kIgnore = 11,
        kUsed = 16,
        kMouseEnterWindow = 20,
        kMouseLeaveWindow = 21,
    };
    enum Modifiers : int32_t
    {
        kShift = 0x1,
        kControl = 0x2,
        kAlt = 0x4,
        kCommand = 0x8,
        kCapsLock = 0x20,
        kFunctionKey = 0x40,
    };

    int32_t type = kIgnore;
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    // The display the event belongs to.
    int32_t displayIndex = 0;
    CoreString commandName;
    bool isRepeat = false;
};
