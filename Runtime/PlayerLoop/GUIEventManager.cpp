/*
 * Turns mouse and touch state into GUI events and keeps them in a first-in, first-out queue shared
 * by the whole process. Input enters through the touch simulation or the mouse-button keys; both
 * paths end in QueueMouseEvents, which compares the current buttons with the queue's MouseMemory
 * and pushes moves, drags, presses and releases. Because presses and releases come from that
 * comparison, the memory must carry over from one call to the next.
 */
#include "Runtime/PlayerLoop/GUIEventManager.h"

#include <algorithm>
#include <limits>

#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TouchTracker.h"

namespace
{
StaticObjectSlotOf<GUIEventManager> g_EventQueueSlot("Input", "GUIEventManager", kMemInput);

float ScreenHeight()
{
    int32_t width = 0;
    int32_t height = 0;
    GetShellScreenSize(width, height);
    return static_cast<float>(height);
}
} // namespace

GUIEventManager::GUIEventManager() : m_Events(kMemInput) {}

// Events marked ignored or used are dropped here, so a caller must set the type before pushing.
void GUIEventManager::Push(const GuiEventRecord& event)
{
    if (event.type == GuiEventRecord::kIgnore || event.type == GuiEventRecord::kUsed)
        return;
    m_Events.push_back(event);
}

// Removing the front entry shifts the others down one index. `out` is left untouched when the
// queue is empty.
bool GUIEventManager::Pop(GuiEventRecord& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events[0];
    m_Events.erase(m_Events.begin());
    return true;
}

// Drops the events and their storage but leaves the mouse memory, so a button held across a clear
// still yields its release.
void GUIEventManager::Clear()
{
    m_Events.clear_dealloc();
}

void GUIEventManager::EraseAt(int32_t index)
{
    if (index >= 0 && index < GetCount())
        m_Events.erase(m_Events.begin() + index);
}

// Searches from the newest event back. The pointer aims into the array, so use it before the queue
// is next changed.
const GuiEventRecord* GUIEventManager::FindLastForDisplay(int32_t display) const
{
    for (size_t i = m_Events.size(); i-- > 0;)
        if (m_Events[i].displayIndex == display)
            return &m_Events[i];
    return nullptr;
}

GUIEventManager& GetInputEventQueue()
{
    return *g_EventQueueSlot.GetOrCreate();
}

GuiEventRecord MakeEventFromMouse(const InputManager& input, int32_t display)
{
    GuiEventRecord event;
    event.displayIndex = display;
    // Flips y: with a screen height of 1080, a mouse y of 100 becomes 980.
    event.mousePosition = Vector2f(input.GetMouseX(), ScreenHeight() - input.GetMouseY());
    event.delta = Vector2f(input.GetMouseDelta(0), input.GetMouseDelta(1));
    event.pressure = 1.0f;
    // The highest tap count among the active touches, and at least 1 without any.
    int32_t clicks = 1;
    if (const TouchTracker* touches = GetInputTouchTracker())
    {
        int32_t active = touches->GetActiveTouchCount();
        Touch touch;
        for (int32_t i = 0; i < active && touches->GetTouch(i, touch); ++i)
            clicks = std::max(clicks, touch.tapCount);
    }
    event.clickCount = clicks;
    return event;
}

void QueueMouseButtonEvent(const InputManager& input, int32_t display, int32_t button, bool down)
{
    GUIEventManager& queue = GetInputEventQueue();
    GuiEventRecord event = MakeEventFromMouse(input, display);
    event.type = down ? GuiEventRecord::kMouseDown : GuiEventRecord::kMouseUp;
    event.button = button;
    queue.Push(event);
    if (down)
        return;
    // A release is queued twice: once at the real position, then once at a position far outside
    // any screen.
    GuiEventRecord release = MakeEventFromMouse(input, display);
    release.type = GuiEventRecord::kMouseUp;
    float far = std::numeric_limits<float>::max();
    release.mousePosition = Vector2f(far, far);
    queue.Push(release);
}

void QueueMouseEvents(const InputManager& input, int32_t display, bool leftDown, bool rightDown)
{
    GUIEventManager::MouseMemory& memory = GetInputEventQueue().GetMouseMemory();
    float moved = 0.0f;
    for (int32_t i = 0; i < 4; ++i)
        moved += input.GetMouseDelta(i) * input.GetMouseDelta(i);
    // `moved` is a squared length: a delta of 0.002 on one axis gives 0.000004 and passes.
    if (moved > 0.000001f)
    {
        GuiEventRecord event = MakeEventFromMouse(input, display);
        event.type = GuiEventRecord::kMouseMove;
        event.button = 0;
        // A drag needs the button down both now and in the memory, so the call that first sees a
        // press queues a plain move before the press.
        if (leftDown && memory.left)
            event.type = GuiEventRecord::kMouseDrag;
        // Tested last, so with both buttons held the drag is reported for button 1.
        if (rightDown && memory.right)
        {
            event.type = GuiEventRecord::kMouseDrag;
            event.button = 1;
        }
        GetInputEventQueue().Push(event);
    }
    if (leftDown != memory.left)
    {
        QueueMouseButtonEvent(input, display, 0, leftDown);
        memory.left = leftDown;
    }
    if (rightDown != memory.right)
    {
        QueueMouseButtonEvent(input, display, 1, rightDown);
        memory.right = rightDown;
    }
}

void SimulateMouseFromTouches(InputManager& input, const TouchTracker& touches, int32_t display)
{
    GUIEventManager::MouseMemory& memory = GetInputEventQueue().GetMouseMemory();
    int32_t active = touches.GetActiveTouchCount();
    if (input.GetSimulateMouseWithTouches())
    {
        // Only keys that earlier touches held are released: going from three touches to one keeps
        // key 0 down and releases 1 and 2, while with no touches before or now no key is changed.
        for (int32_t i = 0; i < 3; ++i)
        {
            if (i < active)
                input.SetKeyState(kMouseButtonKeyCode + i, true);
            else if (i < memory.activeTouches)
                input.SetKeyState(kMouseButtonKeyCode + i, false);
        }
    }
    memory.activeTouches = active;

    int32_t visible = touches.GetTouchCount();
    if (visible > 0)
    {
        Vector2f sum;
        Touch touch;
        for (int32_t i = 0; i < visible && touches.GetTouch(i, touch); ++i)
            if (touch.kind != 1)
                sum = sum + touch.position;
        Vector2f position(sum.x / visible, sum.y / visible);
        input.SetMousePosition(position.x, position.y);
        input.SetMouseDelta(position.x - memory.touchPosition.x, position.y - memory.touchPosition.y, 0.0f, 0.0f);
        memory.touchPosition = position;
    }
    // Runs after the position and delta are stored, since the events read them back from `input`.
    // One touch acts as the left button; a second adds the right.
    QueueMouseEvents(input, display, active > 0, active > 1);
}

void QueueMouseEventsFromKeys(const InputManager& input, int32_t display)
{
    QueueMouseEvents(input, display, input.GetKey(kMouseButtonKeyCode), input.GetKey(kMouseButtonKeyCode + 1));
}
