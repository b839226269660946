/*
 * Carries input and repaint events through the registered behaviours. ProcessGuiInputEvents passes
 * on queued events, and RepaintGuiForDisplay a Repaint made from the last one, to DoGUIEvent,
 * which lends the display's saved focus to its state, runs the GUI calls and windows, resolves Tab
 * and takes the focus back. Behaviours that use layout first get a Layout pass, and the depth each
 * leaves there orders the real pass. CallBehaviourOnGUI wraps one GUI body in its clip, id list
 * and script setup, and unwinds them when the body returns an exception.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include <algorithm>
#include <vector>

#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIScriptEntryPoints.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
GuiManager* sManager;
GuiScriptEntryPoints sEntryPoints;

float GuiRealtimeClock()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}
float (*sClock)() = &GuiRealtimeClock;

bool IsAlive(int32_t instanceId)
{
    // Id 0 means no engine object stands behind the entry, so there is nothing that could have
    // been destroyed.
    return instanceId == 0 || FindObjectInInstanceIDMap(instanceId) != nullptr;
}

// A call of an entry, skipped for a behaviour destroyed since it was read.
bool InvokeGuiCallback(const GuiBehaviourEntry& entry, int32_t layoutMode, int32_t skinMode, int32_t display)
{
    if (!entry.guiCall || !IsAlive(entry.instanceId))
        return false;
    return entry.guiCall(entry.behaviour, layoutMode, skinMode, display);
}

// Hands the name map and window list back by pointer, including any created during the event.
// Nulling the state's pointers leaves the saved focus as their one owner, which the manager's
// destructor relies on when it frees them.
void WriteBackFocus(GuiSavedFocusState& saved, ImmediateGuiState& state)
{
    saved.keyboardControl = state.keyboardControl;
    saved.controlNames = state.controlNames;
    saved.windows = state.windows;
    saved.hasKeyboardFocus = state.hasKeyboardFocus;
    state.controlNames = nullptr;
    state.windows = nullptr;
    if (saved.windows)
        ReleaseWindowReferences(*saved.windows);
}

// Between the clip stack's begin and end, as the window passes run.
void EndWindowsInClip(ImmediateGuiState& state, bool noModal)
{
    state.clip.BeginOnGUI(*state.event, state.pixelsPerPoint);
    EndWindows(state, noModal);
    state.clip.EndOnGUI(*state.event);
}
} // namespace

GuiScriptEntryPoints& GetGuiScriptEntryPoints()
{
    return sEntryPoints;
}

void SetGuiClock(float (*clock)())
{
    sClock = clock ? clock : &GuiRealtimeClock;
}

void GuiBehaviourNode::Unlink()
{
    // A null link marks a node that is in no list, so unlinking twice does nothing.
    if (!previous)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

GuiManager::GuiManager()
{
    // Each list is a ring through its root, which points to itself when empty, so adding and
    // unlinking need no case for the ends.
    m_Root.previous = m_Root.next = &m_Root;
    m_ScriptRoot.previous = m_ScriptRoot.next = &m_ScriptRoot;
    for (int32_t d = 0; d < kGuiDisplayCount; ++d)
        lastEvent[d].displayIndex = d;
}

GuiManager::~GuiManager()
{
    // The nodes are not the manager's to delete; they are only taken out of the ring, each left
    // with null links.
    while (m_Root.next != &m_Root)
        m_Root.next->Unlink();
    m_Root.previous = m_Root.next = nullptr;
    while (m_ScriptRoot.next != &m_ScriptRoot)
        m_ScriptRoot.next->RemoveFromList();
    m_ScriptRoot.previous = m_ScriptRoot.next = nullptr;
    for (GuiSavedFocusState& saved : savedFocus)
    {
        DestroyGuiWindowList(saved.windows);
        delete saved.controlNames;
    }
}

void GuiManager::AddGuiBehaviour(GuiBehaviourNode& node)
{
    // Adding a node again moves it to the end instead of linking it twice. List order is the order
    // of the calls and breaks ties between equal depths.
    node.Unlink();
    node.previous = m_Root.previous;
    node.next = &m_Root;
    m_Root.previous->next = &node;
    m_Root.previous = &node;
}

void GuiManager::AddScriptBehaviour(BehaviourListNode& node)
{
    node.RemoveFromList();
    node.previous = m_ScriptRoot.previous;
    node.next = &m_ScriptRoot;
    m_ScriptRoot.previous->next = &node;
    m_ScriptRoot.previous = &node;
}

void CreateGuiManager()
{
    if (!sManager)
        sManager = new GuiManager();
    CreateImmediateGuiStates();
}

void DestroyGuiManager()
{
    DestroyImmediateGuiStates();
    delete sManager;
    sManager = nullptr;
}

GuiManager* GetGuiManagerPtr()
{
    return sManager;
}

GuiManager& GetGuiManager()
{
    // Valid only between CreateGuiManager and DestroyGuiManager; GetGuiManagerPtr is the one to
    // test for null.
    return *sManager;
}

// The calls work on the state's copy of the event. Only the type is written back to the caller's
// record, so a changed mouse position, for example, stays inside.
void DoGUIEvent(GuiManager& manager, GuiEventRecord& event, bool isInputEvent)
{
    const int32_t d = event.displayIndex;
    if (!IsValidGuiDisplay(d) || !HaveImmediateGuiStates())
        return;
    ImmediateGuiState& state = GetImmediateGuiStateForDisplay(d);
    const GuiScriptEntryPoints& script = sEntryPoints;
    if (script.makeMasterEventCurrent)
        script.makeMasterEventCurrent(d);
    *state.event = event;
    if (!PushGuiDisplay(d))
        return;

    GuiSavedFocusState& saved = manager.savedFocus[d];
    state.keyboardControl = saved.keyboardControl;
    state.controlNames = saved.controlNames;
    state.windows = saved.windows;
    state.hasKeyboardFocus = saved.hasKeyboardFocus;
    // While the state holds the pointers the saved copy is null, so each path from here on must
    // pass through WriteBackFocus before it returns.
    saved.windows = nullptr;
    saved.controlNames = nullptr;
    state.pixelsPerPoint = 1.0f;

    if (!manager.HasBehaviours())
    {
        WriteBackFocus(saved, state);
        PopGuiDisplay();
        manager.guiUsedLastEvent = false;
        return;
    }
    if (script.isCursorLocked && script.isCursorLocked())
        state.event->mousePosition = Vector2f(-10000.0f, -10000.0f);

    // Read before any call, since a call may turn the event into Used. Shift alone gives the
    // direction: character 25 without it still moves forward.
    int32_t tab = 0;
    if (state.event->type == kGuiKeyDown && (state.event->character == 9 || state.event->character == 25))
        tab = (state.event->modifiers & GuiEventRecord::kShift) ? -1 : 1;

    // The list is read whole before any call: a call may destroy behaviours
    // (their nodes unlink) or add new ones.
    std::vector<GuiBehaviourEntry> plain;
    std::vector<GuiBehaviourEntry> layout;
    for (GuiBehaviourNode* node = manager.m_Root.next; node != &manager.m_Root; node = node->next)
    {
        // One bit per display: a mask of 5 takes part on displays 0 and 2.
        if (!(node->displayMask & (1u << d)))
            continue;
        GuiBehaviourEntry entry = {0, node->behaviour, node->instanceId, node->guiCall, node->getIdList};
        (node->useGUILayout ? layout : plain).push_back(entry);
    }
    if (script.describeScriptBehaviour)
        for (BehaviourListNode* node = manager.m_ScriptRoot.next; node != &manager.m_ScriptRoot; node = node->next)
        {
            GuiBehaviourEntry entry = {};
            // What holds unless the description changes it: layout is used, and only display 0 is
            // served.
            bool useLayout = true;
            uint32_t mask = 1;
            if (node->owner && script.describeScriptBehaviour(*node->owner, entry, useLayout, mask) &&
                (mask & (1u << d)))
                (useLayout ? layout : plain).push_back(entry);
        }
    bool used = false;
    // Behaviours without layout get no Layout event and run ahead of the sorted ones; the first to
    // use the event stops the rest.
    for (const GuiBehaviourEntry& entry : plain)
        if (!used)
            used = InvokeGuiCallback(entry, 0, 0, d);

    // Read once, so the begin and end calls below agree even if a GUI call opens or closes a modal
    // window in between.
    const bool hasModal = HasModalWindow(state);
    std::vector<GuiBehaviourEntry> sorted;
    if (!layout.empty())
    {
        // The event becomes Layout for this pass and gets its own type back afterwards, which also
        // drops a Used set during the pass.
        const int32_t type = state.event->type;
        state.event->type = kGuiLayout;
        BeginWindows(state, true, !hasModal);
        for (GuiBehaviourEntry entry : layout)
        {
            if (!IsAlive(entry.instanceId))
                continue;
            InvokeGuiCallback(entry, 1, 0, d);
            // The depth is whatever the call just made left in the state, so it must be copied
            // before the next behaviour runs.
            entry.depth = state.depth;
            sorted.push_back(entry);
        }
        EndWindowsInClip(state, !hasModal);
        // Lower depth comes first, and equal depths keep list order: A, B, C with depths 1, 0, 0
        // become B, C, A.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const GuiBehaviourEntry& a, const GuiBehaviourEntry& b) { return a.depth < b.depth; });
        state.event->type = type;
    }

    if (isInputEvent)
    {
        // The last event's verdict carries over; below, only a mouse press or release can add to
        // it, so a drag after a used press still counts as used.
        state.mouseUsed = manager.guiUsedLastEvent;
        bool windowsBegun = false;
        for (size_t i = 0; i < sorted.size() && !used; ++i)
        {
            const GuiBehaviourEntry& entry = sorted[i];
            bool beginHere = false;
            // Input goes front to back. The windows open once, around the first entry of depth 1
            // or more, or the last entry if there is none: with depths -2, 0, 3 they open at the
            // third. A modal window opens them at the first entry, ahead of all others.
            if (!windowsBegun && (hasModal || i + 1 == sorted.size() || entry.depth >= 1))
            {
                BeginWindows(state, true, !hasModal);
                windowsBegun = beginHere = true;
            }
            used = InvokeGuiCallback(entry, 1, 0, d);
            if (beginHere)
                EndWindows(state, !hasModal);
        }
        // Tests the caller's record, which still has the original type even when the state's copy
        // has become Used. A press that nothing used clears the keyboard control.
        if (event.type == kGuiMouseDown && !used)
            state.keyboardControl = 0;
        if (event.type == kGuiMouseDown || event.type == kGuiMouseUp)
            state.mouseUsed = state.mouseUsed || used;
    }
    else
    {
        state.mouseUsed = false;
        manager.guiUsedLastEvent = false;
        BeginWindows(state, true, !hasModal);
        // Back to front; the windows follow the first entry whose
        // predecessor lies in front of depth 1, or the last one walked.
        size_t marked = 0;
        // With depths 0, 1, 2 this stops at i = 1, as entry 0 has a depth below 1. The walk below
        // then calls entries 2 and 1, ends the windows, and calls entry 0 last, on top of them.
        for (size_t i = sorted.size(); i-- > 0;)
        {
            if (i == 0 || sorted[i - 1].depth < 1)
            {
                marked = i;
                break;
            }
        }
        for (size_t i = sorted.size(); i-- > 0;)
        {
            InvokeGuiCallback(sorted[i], 1, 0, d);
            if (i == marked)
                EndWindowsInClip(state, !hasModal);
        }
        // The modal window comes after every behaviour, so it is drawn over them all.
        if (hasModal && state.windows && state.windows->modalWindow)
        {
            state.clip.BeginOnGUI(*state.event, state.pixelsPerPoint);
            if (state.event->type == kGuiRepaint)
            {
                state.shared->hoverAllowed = true;
                CallWindowFunction(*state.windows->modalWindow, state);
            }
            if (state.event->type != kGuiLayout)
                ReleaseWindowReferences(*state.windows);
            state.clip.EndOnGUI(*state.event);
        }
    }

    // Tab moves the focus only when no control used the key itself, for instance to type into a
    // text.
    if (tab != 0 && !used && !sorted.empty())
    {
        std::vector<GuiControlIdList*> lists;
        GuiWindow* focused = state.windows ? FindWindow(*state.windows, state.windows->focusedWindowId) : nullptr;
        // A focused window keeps Tab within its own controls; otherwise the search spans the
        // behaviours' lists in depth order. Liveness is checked again because the calls above may
        // have destroyed some.
        if (focused)
            lists.push_back(&focused->idList);
        else
            for (const GuiBehaviourEntry& entry : sorted)
                if (entry.getIdList && IsAlive(entry.instanceId))
                    if (GuiControlIdList* list = entry.getIdList(entry.behaviour))
                        lists.push_back(list);
        state.keyboardControl = NextKeyboardControl(lists.data(), static_cast<int32_t>(lists.size()), tab > 0);
    }

    WriteBackFocus(saved, state);
    manager.guiUsedLastEvent = state.mouseUsed;
    if (manager.guiUsedLastEvent && script.setMouseMoved)
        script.setMouseMoved();
    // This is how ProcessGuiInputEvents learns that an event was used and must leave the queue.
    event.type = state.event->type;
    PopGuiDisplay();
}

void ProcessGuiInputEvents()
{
    GuiManager* manager = sManager;
    if (!manager)
        return;
    GUIEventManager& queue = GetInputEventQueue();
    // Done before any event is handled, and for mouse moves too, which the loop below skips, so
    // the next repaint still starts from the newest event.
    for (int32_t d = 0; d < kGuiDisplayCount; ++d)
        if (const GuiEventRecord* last = queue.FindLastForDisplay(d))
            manager->lastEvent[d] = *last;
    std::vector<int32_t> usedEvents;
    for (int32_t i = 0; i < queue.GetCount(); ++i)
    {
        // A copy, because DoGUIEvent overwrites the type.
        GuiEventRecord copy = queue.GetAt(i);
        if (!IsValidGuiDisplay(copy.displayIndex) || copy.type == kGuiMouseMove)
            continue;
        if (copy.type == kGuiMouseDown || copy.type == kGuiMouseUp || copy.type == kGuiKeyDown)
            manager->lastInputTime[copy.displayIndex] = sClock();
        DoGUIEvent(*manager, copy, true);
        if (copy.type == kGuiUsed)
            usedEvents.push_back(i);
    }
    // Erased from the back so the remaining indices stay right: with 1 and 3 used, removing 3
    // leaves 1 in place. The bound covers a queue that a GUI call has made shorter.
    for (size_t i = usedEvents.size(); i-- > 0;)
        if (usedEvents[i] < queue.GetCount())
            queue.EraseAt(usedEvents[i]);
}

void RepaintGuiForDisplay(int32_t display)
{
    GuiManager* manager = sManager;
    if (!manager || !IsValidGuiDisplay(display))
        return;
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    // The Repaint keeps the last event's other fields, such as its mouse position. Working on a
    // copy leaves lastEvent as it was queued.
    GuiEventRecord copy = manager->lastEvent[display];
    copy.type = kGuiRepaint;
    copy.displayIndex = display;
    DoGUIEvent(*manager, copy, false);
}

// Runs one GUI body and returns whether the event ended as Used. The body reports failure by
// returning its exception, null meaning success; on both paths the depth count and current list
// must be put back, or later id requests would land in this list.
bool CallBehaviourOnGUI(int32_t display, GuiControlIdList& idList, int32_t layoutMode, int32_t skinMode,
                        int32_t instanceId, void* (*body)(void* context), void* context)
{
    ImmediateGuiState& state = GetImmediateGuiStateForDisplay(display);
    const GuiScriptEntryPoints& script = sEntryPoints;
    state.clip.BeginOnGUI(*state.event, state.pixelsPerPoint);
    state.currentIdList = &idList;
    state.ResetCallState();
    idList.Reset();
    ++state.guiDepth;
    if (script.beginGUI)
        script.beginGUI(skinMode, instanceId, layoutMode);
    void* exception = body ? body(context) : nullptr;
    if (!exception)
    {
        if (script.endGUI)
            script.endGUI(layoutMode);
        state.ClearCallNames();
        --state.guiDepth;
        state.currentIdList = nullptr;
        state.clip.EndOnGUI(*state.event);
        return state.event->type == kGuiUsed;
    }
    const bool handled = script.endGUIFromException && script.endGUIFromException(exception);
    // A body cut short may have left clips pushed, so the stack is emptied rather than ended in
    // the normal way.
    state.clip.Clear();
    state.ClearCallNames();
    --state.guiDepth;
    state.currentIdList = nullptr;
    // An exception nobody handled is logged and reported as not used, so the event goes on to the
    // next behaviour.
    if (!handled)
    {
        if (script.logException)
            script.logException(exception, instanceId);
        return false;
    }
    return state.event->type == kGuiUsed;
}

void BeginGuiContainer(ImmediateGuiState& state, int32_t key)
{
    // The list is kept under its key, so a container's controls get the same ids in the next
    // event.
    std::unique_ptr<GuiControlIdList>& list = state.containerIdLists[key];
    if (!list)
        list = std::make_unique<GuiControlIdList>();
    state.currentIdList = list.get();
    state.ResetCallState();
    list->Reset();
    ++state.guiDepth;
}

void EndGuiContainer(ImmediateGuiState& state)
{
    state.ClearCallNames();
    --state.guiDepth;
    // No outer list is restored: ids asked for after this come from the shared counter until
    // another list is set.
    state.currentIdList = nullptr;
}

int32_t GetFilteredEventType(const ImmediateGuiState& state, const GuiEventRecord& event)
{
    const int32_t type = event.type;
    // A disabled GUI is still laid out and drawn but sees all input as Ignore.
    if (!state.enabled)
        return type == kGuiRepaint || type == kGuiLayout || type == kGuiUsed ? type : kGuiIgnore;
    // Only the listed types are held back outside the clip; moves and drags, for example, still
    // pass.
    if (!state.clip.IsMouseInside() &&
        (type == kGuiMouseDown || type == kGuiMouseUp || type == 9 || type == 10 || type == 16))
        return kGuiIgnore;
    return type;
}

int32_t GetTypeForControl(const ImmediateGuiState& state, const GuiEventRecord& event, int32_t controlId)
{
    const int32_t hot = state.shared->hotControl;
    // With no hot control the id plays no part in the answer.
    if (hot == 0)
        return GetFilteredEventType(state, event);
    const int32_t type = event.type;
    const bool inside = state.clip.IsMouseInside();
    switch (type)
    {
    case kGuiMouseDown:
    case kGuiMouseUp:
    case kGuiMouseMove:
    case kGuiMouseDrag:
    case kGuiMouseEnterWindow:
    case kGuiMouseLeaveWindow:
        // The hot control keeps getting mouse events outside the clip, so a drag can leave its
        // rectangle; other controls get them only inside.
        return state.enabled && (inside || controlId == hot) ? type : kGuiIgnore;
    case kGuiKeyDown:
    case kGuiKeyUp:
    case kGuiScrollWheel:
        // The keyboard control also gets keys and scrolling wherever the mouse is.
        return state.enabled && (inside || controlId == hot || controlId == state.keyboardControl) ? type : kGuiIgnore;
    default:
        return type;
    }
}

void SetDidGUIWindowsEatLastEvent(bool ate)
{
    if (sManager)
        sManager->windowsAteLastEvent[GetCurrentGuiDisplay()] = ate;
}

float GetLastInputEventTime(int32_t display)
{
    // 0 also stands for a display that is invalid or a manager that does not exist.
    return sManager && IsValidGuiDisplay(display) ? sManager->lastInputTime[display] : 0.0f;
}
