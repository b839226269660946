/*
 * Records the windows that GUI code asks for and runs their functions later, separately from the
 * call that asked. DoWindow finds or creates the record for an id and captures the caller's
 * colours, enabled flag and matrix; CallWindowFunction puts them back before running the managed
 * function inside the window's own clip and id list. BeginWindows passes an input event to at most
 * one window, while EndWindows calls the listed windows for repaint and layout and destroys the
 * ones no call has marked. They share state.windows, whose currentWindow is set while a window
 * function runs, so nested calls can be refused. Index 0 is the front, and a change of depth takes
 * effect only once SortWindows has run.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>
#include <cfloat>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIScriptEntryPoints.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"

namespace
{
// Window dragging's grab point and size, process-wide.
Vector2f sDragStartOffset;
// Taken at mouse down, so a drag keeps the width and height the window had then.
Vector2f sDragStartSize;

void LogWindowError(const char* message)
{
    LogMessage(message, 0, "Runtime/IMGUI/GUIWindows", 0, kLogModeError, 0, 0);
}

// Zeroing the handle makes a second release of the same window do nothing.
void Release(uint32_t& handle)
{
    if (handle && GetGuiScriptEntryPoints().releaseStrong)
        GetGuiScriptEntryPoints().releaseStrong(handle);
    handle = 0;
}

uint32_t Acquire(void* object)
{
    // A null object or an unset entry point gives 0, which Release treats as nothing held.
    return object && GetGuiScriptEntryPoints().acquireStrong ? GetGuiScriptEntryPoints().acquireStrong(object) : 0;
}

// The objects go with their references: the next window call brings them
// again.
void ReleaseReferences(GuiWindow& window)
{
    Release(window.windowFunctionHandle);
    Release(window.skinHandle);
    Release(window.styleHandle);
    window.windowFunction = window.skin = window.style = nullptr;
}

// The window has no destructor that gives up its handles, so they are released before the delete.
// Null is accepted because a list may have no modal window.
void DestroyWindow(GuiWindow* window)
{
    if (!window)
        return;
    ReleaseReferences(*window);
    delete window;
}

// With noModal set, callers act as if no modal window were open, even when the list has one.
bool ModalApplies(const GuiWindowList& list, bool noModal)
{
    return !noModal && list.modalWindow;
}

// The GUI state a window call records and a window function runs under.
struct SavedGuiState
{
    explicit SavedGuiState(ImmediateGuiState& s)
        : state(s), color(s.color), backgroundColor(s.backgroundColor), contentColor(s.contentColor),
          enabled(s.enabled), matrix(s.clip.GetMatrix())
    {
    }
    void Restore()
    {
        state.clip.SetMatrix(*state.event, matrix);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
    }
    ImmediateGuiState& state;
    ColorRGBAf color, backgroundColor, contentColor;
    bool enabled;
    Matrix4x4f matrix;
};

// Tests a copy of the event, so the real mouse position is untouched. The first hit in list order
// wins, which is the front-most window once the list is sorted. The clip is left on the matrix of
// the last window tested, and callers must put it back.
GuiWindow* WindowUnderMouse(ImmediateGuiState& state)
{
    GuiWindowList& list = *state.windows;
    GuiEventRecord copy = *state.event;
    if (list.modalWindow && list.modalWindow->rect.Contains(copy.mousePosition.x, copy.mousePosition.y))
        return list.modalWindow;
    for (GuiWindow* window : list.windows)
    {
        // SetMatrix rewrites the copy's mouse position, so each test starts again from the real
        // one; otherwise the second window would be tested with coordinates converted for the
        // first.
        copy.mousePosition = state.event->mousePosition;
        state.clip.SetMatrix(copy, window->matrix);
        if (window->rect.Contains(copy.mousePosition.x, copy.mousePosition.y))
            return window;
    }
    return nullptr;
}

GuiWindow* FocusedWindow(const GuiWindowList& list)
{
    if (GuiWindow* window = FindWindow(list, list.focusedWindowId))
        return window;
    return nullptr;
}

// Null means that BeginWindows calls no window. Repaint and layout always end that way, since
// EndWindows runs the windows for both.
GuiWindow* WindowForEvent(ImmediateGuiState& state, bool noModal)
{
    GuiWindowList& list = *state.windows;
    const bool modal = ModalApplies(list, noModal);
    switch (state.event->type)
    {
    case kGuiMouseDown:
    {
        // Cleared before the lookup, so a press outside all windows leaves none focused.
        list.focusedWindowId = -1;
        GuiWindow* window = modal ? list.modalWindow : WindowUnderMouse(state);
        if (!window)
            return nullptr;
        // Sorted depths start at 0, so -1 puts the window in front. Pressing the third of depths
        // 0, 1, 2 gives 0, 1, -1, and the sort renumbers it to 0 and the others to 1 and 2.
        window->depth = -1;
        list.focusedWindowId = window->id;
        list.needsSort = true;
        SortWindows(list);
        return window;
    }
    case kGuiMouseUp:
    case kGuiMouseMove:
    case kGuiMouseDrag:
        if (modal)
            return list.modalWindow;
        // While a control is hot, the focused window keeps getting the mouse even when the pointer
        // is outside it, so a fast drag is not passed to a neighbour.
        if (state.shared->hotControl != 0)
            return FocusedWindow(list);
        return WindowUnderMouse(state);
    case kGuiScrollWheel:
    case 9:
    case 10:
    case 15:
        return modal ? list.modalWindow : WindowUnderMouse(state);
    case kGuiRepaint:
        // Hovering outside the windows is allowed only if no modal window applies and no window
        // lies under the mouse.
        state.shared->hoverAllowed = !modal && !WindowUnderMouse(state);
        return nullptr;
    case kGuiLayout:
        // Layout starts by clearing the marks. DoWindow sets them again, and EndWindows destroys
        // the windows still unmarked.
        for (GuiWindow* window : list.windows)
            window->used = false;
        if (modal)
            list.modalWindow->used = false;
        return nullptr;
    default:
        // The remaining event types go by focus and not by mouse position.
        if (modal)
            return list.modalWindow;
        for (GuiWindow* window : list.windows)
            if (window->id == list.focusedWindowId)
                return window;
        if (list.modalWindow && list.modalWindow->id == list.focusedWindowId)
            return list.modalWindow;
        return nullptr;
    }
}
} // namespace

// The modal window is held outside the vector, so nothing is deleted twice.
GuiWindowList::~GuiWindowList()
{
    for (GuiWindow* window : windows)
        DestroyWindow(window);
    DestroyWindow(modalWindow);
}

void DestroyGuiWindowList(GuiWindowList* list)
{
    delete list;
}

GuiWindow* FindWindow(const GuiWindowList& list, int32_t id)
{
    for (GuiWindow* window : list.windows)
        if (window->id == id)
            return window;
    if (list.modalWindow && list.modalWindow->id == id)
        return list.modalWindow;
    return nullptr;
}

// Only records the window; its function runs later. The returned rect differs from the argument
// when the window was dragged or moved since the last call, so callers should keep the result.
Rectf DoWindow(ImmediateGuiState& state, int32_t id, const Rectf& rect, const GuiWindowCall& call)
{
    if (!state.windows)
        state.windows = new GuiWindowList();
    GuiWindowList& list = *state.windows;
    // An insert or erase made from inside a window function would shift the vector while
    // EndWindows walks it by index.
    if (list.currentWindow)
    {
        LogWindowError("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                       "OnGUI code path.");
        return Rectf();
    }
    auto inList = std::find_if(list.windows.begin(), list.windows.end(), [id](GuiWindow* w) { return w->id == id; });
    GuiWindow* window = inList != list.windows.end() ? *inList : nullptr;
    if (!window && list.modalWindow && list.modalWindow->id == id)
        window = list.modalWindow;
    if (!window)
    {
        // A new id gets no window at all here, and the caller receives its own rect back.
        if (call.isModal && list.modalWindow)
        {
            LogWindowError("You cannot show two modal windows at once");
            return rect;
        }
        window = new GuiWindow();
        window->id = id;
        window->callerId = call.callerId;
        if (call.isModal)
            list.modalWindow = window;
        else
        {
            list.windows.push_back(window);
            list.needsSort = true;
        }
    }
    else if (call.isModal && window != list.modalWindow)
    {
        // An ordinary window now called as modal moves from the vector to the modal slot and keeps
        // its id list and rect. The iterator is valid here because a window that is not the modal
        // one was found in the vector. If the slot is taken, the window stays ordinary.
        if (!list.modalWindow)
        {
            list.modalWindow = window;
            list.windows.erase(inList);
            list.needsSort = true;
        }
        else
            LogWindowError("Attempting to show modal windows at once; the newer windows will not be modal");
    }
    // A rect set by DragWindow or MoveWindow beats the argument for one call. If a window at x 10
    // is dragged to 40, the next call passes 10 and gets 40; passing 10 once more puts it back at
    // 10.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = call.title;
    // Must come before the assignments: it frees the handles of the previous call, which would
    // otherwise be overwritten and stay held, and it also nulls the three pointers.
    ReleaseReferences(*window);
    window->style = call.style;
    window->windowFunction = call.windowFunction;
    window->skin = call.skin;
    window->styleHandle = Acquire(call.style);
    window->windowFunctionHandle = Acquire(call.windowFunction);
    window->skinHandle = Acquire(call.skin);
    window->used = true;
    // Captured because the function runs later, when the GUI state may hold other values.
    window->enabled = state.enabled;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clip.GetMatrix();
    window->forceRect = call.forceRect;
    return window->rect;
}

// Restores the keyboard focus, id list and GUI depth itself, but leaves the colours, enabled flag
// and matrix at the window's values. BeginWindows and EndWindows undo those through SavedGuiState.
void CallWindowFunction(GuiWindow& window, ImmediateGuiState& state)
{
    GuiWindowList& list = *state.windows;
    GuiEventRecord& event = *state.event;
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled;
    state.clip.SetMatrix(event, window.matrix);
    list.currentWindow = &window;
    // Read after SetMatrix and before the clip is pushed, so it is in the same space as
    // window.rect.
    const Vector2f mouse = event.mousePosition;
    if (event.type == kGuiRepaint && window.rect.Contains(mouse.x, mouse.y))
        state.mouseUsed = true;
    const bool savedFocus = state.hasKeyboardFocus;
    const bool focused = list.focusedWindowId == window.id;
    state.hasKeyboardFocus = focused && savedFocus;
    const GuiScriptEntryPoints& script = GetGuiScriptEntryPoints();
    // The window's background and title: its style, "on" while focused.
    if (event.type == kGuiRepaint && script.styleRecord && window.style)
        if (const GUIStyle* style = script.styleRecord(window.style))
        {
            GuiContent title;
            title.text = window.title.text;
            title.tooltip = window.title.tooltip;
            title.image = window.title.image;
            DrawStyle(*style, window.rect, title, window.rect.Contains(mouse.x, mouse.y), false, focused, false);
        }
    // The background above is placed by window.rect in the outer space, so it has to be drawn
    // before this push.
    state.clip.Push(event, window.rect, Vector2f(), Vector2f(), false);
    GuiControlIdList* savedList = state.currentIdList;
    // Controls inside take their ids from the window's own list, restarted for each call, so the
    // controls outside do not affect them.
    state.currentIdList = &window.idList;
    state.ResetCallState();
    window.idList.Reset();
    ++state.guiDepth;
    state.hasKeyboardFocus = focused;
    if (script.callWindowDelegate && window.windowFunction)
    {
        // A managed exception comes back as a pointer and is not thrown, so the clean-up below
        // still runs. It is logged only if endGUIFromException does not accept it.
        if (void* exception = script.callWindowDelegate(window))
        {
            const bool handled = script.endGUIFromException && script.endGUIFromException(exception);
            if (!handled && script.logException)
                script.logException(exception, 0);
        }
    }
    state.ClearCallNames();
    --state.guiDepth;
    state.currentIdList = savedList;
    state.clip.Pop(event);
    // The window list may have been replaced from inside the function;
    // re-read it.
    if (state.windows)
        state.windows->currentWindow = nullptr;
    state.hasKeyboardFocus = savedFocus;
}

void BeginWindows(ImmediateGuiState& state, bool beginClip, bool noModal)
{
    if (!state.windows)
        return;
    SavedGuiState saved(state);
    if (beginClip)
        state.clip.BeginOnGUI(*state.event, state.pixelsPerPoint);
    GuiWindowList& list = *state.windows;
    // Routing takes the first hit, so a pending reorder must be applied before a window is chosen.
    if (list.needsSort)
        SortWindows(list);
    GuiWindow* window = WindowForEvent(state, noModal);
    // The function is null once the references have been released, so a window that has not been
    // called again since then is skipped.
    if (window && window->windowFunction)
    {
        CallWindowFunction(*window, state);
        // Keeps the GUI behind a modal window from acting on the mouse. Up, move and drag still
        // pass while a control is hot, so that control can finish. An event the window used
        // already has another type and is left alone.
        if (ModalApplies(list, noModal))
        {
            int32_t& type = state.event->type;
            const bool noHot = state.shared->hotControl == 0;
            if (type == kGuiMouseDown || type == kGuiScrollWheel ||
                (noHot && (type == kGuiMouseUp || type == kGuiMouseMove || type == kGuiMouseDrag)))
                type = kGuiIgnore;
        }
    }
    saved.Restore();
    if (beginClip)
        state.clip.EndOnGUI(*state.event);
}

void EndWindows(ImmediateGuiState& state, bool noModal)
{
    if (!state.windows)
        return;
    GuiWindowList& list = *state.windows;
    SavedGuiState saved(state);
    const bool modal = ModalApplies(list, noModal);
    // Copied because a window function can change the event's type, for example to kGuiUsed, and
    // the test at the end needs the original.
    const int32_t type = state.event->type;
    if (type == kGuiRepaint)
    {
        // Back to front; the functions cannot change the list (window calls
        // inside them are refused).
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            GuiWindow* window = list.windows[i];
            GuiWindow* under = WindowUnderMouse(state);
            // The hit test left the clip on some window's matrix, so the starting one is put back.
            state.clip.SetMatrix(*state.event, saved.matrix);
            // Only the front-most window under the mouse may show hover, so a covered window does
            // not light up through the one above it.
            state.shared->hoverAllowed = !list.modalWindow && under == window;
            CallWindowFunction(*window, state);
        }
        state.shared->hoverAllowed = !modal;
    }
    else if (type == kGuiLayout)
    {
        // Walks backwards so that an erase shifts only entries already visited.
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            if (list.windows[i]->used)
                continue;
            DestroyWindow(list.windows[i]);
            list.windows.erase(list.windows.begin() + static_cast<std::ptrdiff_t>(i));
            list.needsSort = true;
        }
        if (modal && !list.modalWindow->used)
        {
            DestroyWindow(list.modalWindow);
            list.modalWindow = nullptr;
        }
        // Without this, a later window created with the id of a destroyed one would start out
        // focused.
        if (!std::any_of(list.windows.begin(), list.windows.end(),
                         [&list](GuiWindow* w) { return w->id == list.focusedWindowId; }))
            list.focusedWindowId = -1;
        if (list.needsSort)
            SortWindows(list);
        if (modal && list.modalWindow)
            CallWindowFunction(*list.modalWindow, state);
        for (size_t i = 0; i < list.windows.size(); ++i)
            CallWindowFunction(*list.windows[i], state);
    }
    saved.Restore();
    // Releasing also nulls the function pointers, so these windows cannot run again until DoWindow
    // supplies new ones. After a layout or modal pass the references stay until a later release.
    if (type != kGuiLayout && !modal)
        ReleaseWindowReferences(list);
}

void InternalBeginWindows(ImmediateGuiState& state)
{
    if (state.windows && state.windows->currentWindow)
    {
        LogWindowError("GUI Error: GUI.BeginWindows cannot be called from inside a window function");
        return;
    }
    // Adds no clip level of its own and ignores the modal window.
    BeginWindows(state, false, true);
}

void InternalEndWindows(ImmediateGuiState& state)
{
    if (state.windows && state.windows->currentWindow)
    {
        LogWindowError("GUI Error: GUI.EndWindows cannot be called from inside a window function");
        return;
    }
    EndWindows(state, true);
}

// A new window has depth -1 and so enters at the front; the stable sort keeps several new ones in
// call order. Renumbering from 0 leaves -1 free for the next window to be raised.
void SortWindows(GuiWindowList& list)
{
    std::stable_sort(list.windows.begin(), list.windows.end(),
                     [](const GuiWindow* a, const GuiWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < list.windows.size(); ++i)
        list.windows[i]->depth = static_cast<int32_t>(i);
    list.needsSort = false;
}

void ReleaseWindowReferences(GuiWindowList& list)
{
    for (GuiWindow* window : list.windows)
        ReleaseReferences(*window);
    if (list.modalWindow)
        ReleaseReferences(*list.modalWindow);
}

namespace
{
// A non-modal window moved before every other (front) or behind them.
void RestackWindow(ImmediateGuiState& state, int32_t id, bool front)
{
    if (!state.windows)
        return;
    GuiWindowList& list = *state.windows;
    GuiWindow* window = FindWindow(list, id);
    if (!window || window == list.modalWindow)
        return;
    // With depths 0, 1, 2, front gives -1 and back gives 3. Only the flag is set here, so the
    // vector keeps its order if a window function calls this during a walk.
    int32_t edge = 0;
    for (GuiWindow* w : list.windows)
        edge = front ? std::min(edge, w->depth) : std::max(edge, w->depth);
    window->depth = front ? edge - 1 : edge + 1;
    list.needsSort = true;
}
} // namespace

void BringWindowToFront(ImmediateGuiState& state, int32_t id)
{
    RestackWindow(state, id, true);
}

void BringWindowToBack(ImmediateGuiState& state, int32_t id)
{
    RestackWindow(state, id, false);
}

// While a modal window is open, only its own id is accepted. The id is not looked up.
void FocusWindow(ImmediateGuiState& state, int32_t id)
{
    if (!state.windows)
        return;
    GuiWindowList& list = *state.windows;
    if (list.modalWindow && list.modalWindow->id != id)
        return;
    list.focusedWindowId = id;
}

void DragWindow(ImmediateGuiState& state, const Rectf& dragRect)
{
    GuiWindow* window = state.windows ? state.windows->currentWindow : nullptr;
    if (!window)
    {
        LogWindowError("Dragwindow can only be called within a window callback");
        return;
    }
    GuiEventRecord& event = *state.event;
    // Taken for every event type, before any test, so the ids of the controls that follow stay the
    // same from one event to the next.
    const int32_t id = GetControlID(state, 0, kGuiFocusPassive);
    const Vector2f absolute = state.clip.GetAbsoluteMousePosition();
    switch (GetTypeForControl(state, event, id))
    {
    case kGuiMouseDown:
        if (dragRect.Contains(event.mousePosition.x, event.mousePosition.y))
        {
            state.shared->hotControl = id;
            event.type = kGuiUsed;
            // The grab offset is kept in absolute space. With an identity matrix, a window at
            // (100, 50) pressed at (110, 60) gives (10, 10), and dragging to (150, 90) puts it at
            // (140, 80).
            const Vector3f origin = window->matrix.MultiplyPoint3(Vector3f(window->rect.x, window->rect.y, 0.0f));
            sDragStartOffset = absolute - Vector2f(origin.x, origin.y);
            sDragStartSize = Vector2f(window->rect.width, window->rect.height);
        }
        break;
    case kGuiMouseUp:
        if (state.shared->hotControl == id)
        {
            state.shared->hotControl = 0;
            event.type = kGuiUsed;
        }
        break;
    case kGuiMouseDrag:
        if (state.shared->hotControl == id)
        {
            Matrix4x4f inverse;
            // The rect is stored in the space before the window's matrix, so the absolute target
            // has to be mapped back. Under a scale of 2, a target x of 240 becomes a rect x of
            // 120.
            InvertMatrix4x4Full(window->matrix, inverse);
            const Vector2f target = absolute - sDragStartOffset;
            const Vector3f local = inverse.MultiplyPoint3(Vector3f(target.x, target.y, 0.0f));
            window->rect = Rectf(local.x, local.y, sDragStartSize.x, sDragStartSize.y);
            window->moved = true;
            event.type = kGuiUsed;
        }
        break;
    default:
        break;
    }
}

void MoveWindow(ImmediateGuiState& state, int32_t id, const Rectf& rect)
{
    GuiWindow* window = state.windows ? FindWindow(*state.windows, id) : nullptr;
    if (!window)
        return;
    const Rectf& r = window->rect;
    // An unchanged rect leaves moved clear, so the rect of the next window call still applies.
    if (r.x != rect.x || r.y != rect.y || r.width != rect.width || r.height != rect.height)
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowRect(const ImmediateGuiState& state, int32_t id)
{
    const GuiWindow* window = state.windows ? FindWindow(*state.windows, id) : nullptr;
    return window ? window->rect : Rectf();
}

Rectf GetWindowsBounds(const ImmediateGuiState& state)
{
    if (!state.windows)
        return Rectf();
    // Windows (10, 10, 100, 50) and (80, 40, 60, 60) reach right 140 and bottom 100, which gives
    // (10, 10, 130, 90). The windows' matrices are not applied.
    float x = FLT_MAX, y = FLT_MAX, right = 0.0f, bottom = 0.0f;
    bool any = false;
    auto grow = [&](const GuiWindow& w)
    {
        any = true;
        x = std::min(x, w.rect.x);
        y = std::min(y, w.rect.y);
        right = std::max(right, w.rect.x + w.rect.width);
        bottom = std::max(bottom, w.rect.y + w.rect.height);
    };
    for (const GuiWindow* window : state.windows->windows)
        grow(*window);
    if (state.windows->modalWindow)
        grow(*state.windows->modalWindow);
    // A list that exists but is empty gives this inverted rect, unlike the default rect returned
    // when there is no list.
    if (!any)
        return Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    return Rectf(x, y, right - x, bottom - y);
}

bool HasModalWindow(const ImmediateGuiState& state)
{
    return state.windows && state.windows->modalWindow;
}
