#pragma once

// The immediate-mode GUI's dispatcher: the list of behaviours that have an
// OnGUI method, the frame hook that feeds the queued input events of every
// display to them (player-loop order 53), the per-display repaint after that
// display's cameras, and DoGUIEvent, which runs one event through every GUI
// behaviour and window of its display: a layout pass first, then the input
// or repaint pass with the windows placed by depth, then Tab navigation.
// Between events each display's keyboard control, window list and control
// names live in the manager's saved focus.
//
// A C++ behaviour joins through its GuiBehaviourNode, which it owns; the node
// carries its GUI call and its control-id list getter. A script behaviour
// joins with its own behaviour-list node (the GUI module's AddGuiBehaviour),
// and the module's describeScriptBehaviour entry point tells its call, id
// list, layout flag and display mask when the list is read; C++ nodes are
// read before script ones. Calls are made only while the
// behaviour's instance id is 0 or names a live object, and the list is read
// into an array before any call, so a call that destroys or adds behaviours
// changes nothing already read.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/Interfaces/GuiEventRecord.h"

struct GuiWindowList;

// A behaviour's GUI call (layout mode, skin mode, display): whether the event
// ended as Used.
using GuiBehaviourCall = bool (*)(void* behaviour, int32_t layoutMode, int32_t skinMode, int32_t display);
using GuiIdListGetter = GuiControlIdList* (*)(void* behaviour);

// A behaviour's place in the GUI list: intrusive, circular, doubly linked.
struct GuiBehaviourNode
{
    GuiBehaviourNode() = default;
    ~GuiBehaviourNode() { Unlink(); }
    GuiBehaviourNode(const GuiBehaviourNode&) = delete;
    GuiBehaviourNode& operator=(const GuiBehaviourNode&) = delete;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink();

    GuiBehaviourNode* previous = nullptr;
    GuiBehaviourNode* next = nullptr;
    void* behaviour = nullptr;
    int32_t instanceId = 0;
    bool useGUILayout = true;
    // Bit d: called for events of display d.
    uint32_t displayMask = 1;
    GuiBehaviourCall guiCall = nullptr;
    GuiIdListGetter getIdList = nullptr;
};

struct GuiBehaviourEntry
{
    int32_t depth;
    void* behaviour;
    int32_t instanceId;
    GuiBehaviourCall guiCall;
    GuiIdListGetter getIdList;
};

struct GuiSavedFocusState
{
    int32_t keyboardControl = 0;
    bool hasKeyboardFocus = true;
    GuiWindowList* windows = nullptr;
    GuiControlNameMap* controlNames = nullptr;
};

class GuiManager
{
public:
    GuiManager();
    ~GuiManager();
    GuiManager(const GuiManager&) = delete;
    GuiManager& operator=(const GuiManager&) = delete;

    // Appended; a node already in a list moves to the end.
    void AddGuiBehaviour(GuiBehaviourNode& node);
    // A script behaviour's node; the behaviour unlinks it itself.
    void AddScriptBehaviour(BehaviourListNode& node);
    bool HasBehaviours() const { return m_Root.next != &m_Root || m_ScriptRoot.next != &m_ScriptRoot; }

    bool guiUsedLastEvent = false;
    bool windowsAteLastEvent[kGuiDisplayCount] = {};
    float lastInputTime[kGuiDisplayCount] = {};
    GuiEventRecord lastEvent[kGuiDisplayCount];
    GuiSavedFocusState savedFocus[kGuiDisplayCount];

private:
    friend void DoGUIEvent(GuiManager& manager, GuiEventRecord& event, bool isInputEvent);
    GuiBehaviourNode m_Root;
    BehaviourListNode m_ScriptRoot{nullptr};
};

// The manager and the eight states (InitializeGuiManagers), and their end.
void CreateGuiManager();
void DestroyGuiManager();
GuiManager* GetGuiManagerPtr();
GuiManager& GetGuiManager();

// Runs one event; on return `event.type` is the final type (Used when
// consumed). An event of a display outside 0..7 is not run.
void DoGUIEvent(GuiManager& manager, GuiEventRecord& event, bool isInputEvent);
// The frame hook (order 53): every queued event in order, used ones removed;
// events of a display outside 0..7 are skipped.
void ProcessGuiInputEvents();
// The repaint after display d's cameras.
void RepaintGuiForDisplay(int32_t display);

// One behaviour's GUI call around a C++ body (the scripting runtime's
// OnGUI call goes through the same frame): the clip stack, the id list, the
// begin and end entry points; `body` returns an exception or null. Whether
// the event ended as Used.
bool CallBehaviourOnGUI(int32_t display, GuiControlIdList& idList, int32_t layoutMode, int32_t skinMode,
                        int32_t instanceId, void* (*body)(void* context), void* context);

// Container control-id lists ("Internal_BeginContainer" and "_EndContainer").
void BeginGuiContainer(ImmediateGuiState& state, int32_t key);
void EndGuiContainer(ImmediateGuiState& state);

int32_t GetFilteredEventType(const ImmediateGuiState& state, const GuiEventRecord& event);
int32_t GetTypeForControl(const ImmediateGuiState& state, const GuiEventRecord& event, int32_t controlId);

void SetDidGUIWindowsEatLastEvent(bool ate);
float GetLastInputEventTime(int32_t display);

// Realtime since start-up, for the input time stamps; the time manager's
// unless a test sets its own.
void SetGuiClock(float (*clock)());
