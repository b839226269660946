#pragma once

// The queue of GUI input events that the window input fills and the
// immediate-mode GUI drains each frame (player-loop order 53; emptied at
// 104), with the mouse events made from the input manager's mouse state and
// from touches.
//
// QueueMouseEvents remembers the last left and right button states, and
// SimulateMouseFromTouches the last touch count and position, in the queue
// object (one per process), so that a drag is seen only from the second
// frame of a held button.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/GuiEventRecord.h"

class InputManager;
class TouchTracker;

class GUIEventManager
{
public:
    GUIEventManager();

    // Appends a copy; ignore (11) and used (16) events are never queued.
    void Push(const GuiEventRecord& event);
    // The oldest event; false when the queue is empty.
    bool Pop(GuiEventRecord& out);
    // Every event gone and the storage released.
    void Clear();
    int32_t GetCount() const { return static_cast<int32_t>(m_Events.size()); }
    const GuiEventRecord& GetAt(int32_t index) const { return m_Events[index]; }
    void EraseAt(int32_t index);
    // The most recently queued event of the display, or null.
    const GuiEventRecord* FindLastForDisplay(int32_t display) const;

    // What the mouse synthesis remembers between calls.
    struct MouseMemory
    {
        bool left = false;
        bool right = false;
        int32_t activeTouches = 0;
        Vector2f touchPosition;
    };
    MouseMemory& GetMouseMemory() { return m_Mouse; }

private:
    dynamic_array<GuiEventRecord> m_Events;
    MouseMemory m_Mouse;
};

// The process's queue (created at start-up, or on first use).
GUIEventManager& GetInputEventQueue();

// An event of the display at the input manager's mouse position (y from the
// top of the screen) and delta, click count from the visible touches.
GuiEventRecord MakeEventFromMouse(const InputManager& input, int32_t display);
// A down or up event; an up is followed by a second one far outside every
// control, so the GUI lets go of whatever it held under the mouse.
void QueueMouseButtonEvent(const InputManager& input, int32_t display, int32_t button, bool down);
// A move (or drag while a button stays held) when the mouse moved, then the
// button changes.
void QueueMouseEvents(const InputManager& input, int32_t display, bool leftDown, bool rightDown);
// Mouse buttons 0..2 from the number of active touches, the mouse position
// from the visible touches, then QueueMouseEvents.
void SimulateMouseFromTouches(InputManager& input, const TouchTracker& touches, int32_t display);
// QueueMouseEvents from the held mouse 0 and 1 keys.
void QueueMouseEventsFromKeys(const InputManager& input, int32_t display);
