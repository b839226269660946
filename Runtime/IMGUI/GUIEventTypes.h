#pragma once

// The immediate-mode GUI's event types, with their fixed values. The input
// layer produces 0-6, 20 and 21; Repaint and Layout are made by the GUI
// itself; scripts may set any value. GuiEventRecord's own enum names only
// what the input layer queues, and its `kUsed` (16) is not the GUI's Used
// (12): the GUI code reads the values below.
//
// Threading: constants only.

#include <cstdint>

enum GuiEventType : int32_t
{
    kGuiMouseDown = 0,
    kGuiMouseUp = 1,
    kGuiMouseMove = 2,
    kGuiMouseDrag = 3,
    kGuiKeyDown = 4,
    kGuiKeyUp = 5,
    kGuiScrollWheel = 6,
    kGuiRepaint = 7,
    kGuiLayout = 8,
    kGuiIgnore = 11,
    kGuiUsed = 12,
    kGuiMouseEnterWindow = 20,
    kGuiMouseLeaveWindow = 21,
};
