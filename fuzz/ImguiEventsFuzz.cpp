// GUI input events as the window system's input layer queues them: any type,
// display index, key code, modifiers and positions (NaN and huge values
// included), each with a few actions of a C++ GUI behaviour (clip pushes and
// pops, control ids, windows, a drag) and of its windows' functions, run
// through the frame hook and every display's repaint. Whatever the events:
// every queued event is run or skipped and the used ones are removed, every
// display's clip stack, nesting level and id list are back to their base,
// window depths stay a permutation of 0..n-1, and nothing is read outside the
// eight display states (the address sanitizer).

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIScriptEntryPoints.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// One event's record in the input: 28 bytes.
struct EventBytes
{
    uint8_t type;
    int8_t display;
    uint8_t modifiers;
    uint8_t actions;
    uint16_t keyCode;
    uint16_t character;
    float x, y, dx, dy;
    float extent;
};
static_assert(sizeof(EventBytes) == 28);

// What the behaviour and the window functions do in the event being run.
uint8_t g_Actions = 0;
float g_Extent = 0.0f;
GuiControlIdList g_Ids;

Rectf RectFor(int32_t i)
{
    return Rectf(g_Extent * static_cast<float>(i), g_Extent, g_Extent + 10.0f * static_cast<float>(i), g_Extent);
}

void WindowBody(ImmediateGuiState& state)
{
    GuiEventRecord& event = *state.event;
    state.clip.Push(event, RectFor(1), Vector2f(g_Extent, 0.0f), Vector2f(), (g_Actions & 0x40) != 0);
    GetControlID(state, 3, kGuiFocusKeyboard);
    state.clip.Pop(event);
    DragWindow(state, RectFor(0));
    if (g_Actions & 0x80)
    {
        DoWindow(state, 99, RectFor(2), GuiWindowCall());
        InternalBeginWindows(state);
        InternalEndWindows(state);
        FocusWindow(state, 1);
        BringWindowToBack(state, 2);
    }
}

void* BehaviourBody(void*)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    GuiEventRecord& event = *state.event;
    const int32_t pushes = g_Actions & 3;
    for (int32_t i = 0; i < pushes; ++i)
    {
        state.clip.Push(event, RectFor(i), Vector2f(), Vector2f(g_Extent, g_Extent), (g_Actions & 0x40) != 0);
        GetControlIDWithRect(state, i, (g_Actions >> 2) & 3, RectFor(i));
    }
    if (g_Actions & 0x10)
    {
        Matrix4x4f matrix;
        matrix.SetScale(Vector3f(g_Extent, g_Extent, 1.0f));
        state.clip.SetMatrix(event, matrix);
    }
    GuiWindowCall call;
    call.windowFunction = &g_Ids;
    for (int32_t id = 1; id <= ((g_Actions >> 5) & 3); ++id)
    {
        call.isModal = call.forceRect = (g_Actions & 0x80) && id == 2;
        DoWindow(state, id, RectFor(id), call);
    }
    SetNextControlName(state, "named");
    GetControlID(state, 7, kGuiFocusKeyboard);
    FocusControl(state, (g_Actions & 1) ? "named" : "other");
    for (int32_t i = 0; i < pushes; ++i)
        state.clip.Pop(event);
    return nullptr;
}

bool BehaviourCall(void*, int32_t layoutMode, int32_t skinMode, int32_t display)
{
    return CallBehaviourOnGUI(display, g_Ids, layoutMode, skinMode, 0, &BehaviourBody, nullptr);
}

void CheckDisplays()
{
    FUZZ_CHECK(GetGuiDisplayStackDepth() == 0);
    for (int32_t d = 0; d < kGuiDisplayCount; ++d)
    {
        const ImmediateGuiState& state = GetImmediateGuiStateForDisplay(d);
        FUZZ_CHECK(state.clip.GetCount() == 0);
        FUZZ_CHECK(state.guiDepth == 0);
        FUZZ_CHECK(state.currentIdList == nullptr);
        FUZZ_CHECK(state.windows == nullptr);
        const GuiWindowList* windows = GetGuiManager().savedFocus[d].windows;
        if (!windows || windows->needsSort)
            continue;
        FUZZ_CHECK(windows->currentWindow == nullptr);
        for (size_t i = 0; i < windows->windows.size(); ++i)
            FUZZ_CHECK(windows->windows[i]->depth == static_cast<int32_t>(i));
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    CreateGuiManager();
    GetInputEventQueue().Clear();
    GuiScriptEntryPoints& script = GetGuiScriptEntryPoints();
    script.callWindowDelegate = [](const GuiWindow&) -> void*
    {
        WindowBody(GetImmediateGuiState());
        return nullptr;
    };
    static bool s_Locked;
    s_Locked = input.Take<uint8_t>() & 1;
    script.isCursorLocked = [] { return s_Locked; };
    GuiBehaviourNode node;
    node.guiCall = &BehaviourCall;
    node.getIdList = [](void*) { return &g_Ids; };
    node.displayMask = input.Take<uint8_t>() | 1u;
    node.useGUILayout = (input.Take<uint8_t>() & 1) == 0;
    GetGuiManager().AddGuiBehaviour(node);

    std::vector<EventBytes> records;
    while (input.Remaining() >= sizeof(EventBytes) && records.size() < 64)
    {
        const std::vector<uint8_t> bytes = input.TakeBytes(sizeof(EventBytes));
        EventBytes record;
        std::memcpy(&record, bytes.data(), sizeof(record));
        records.push_back(record);
    }
    // Two frames over the same events, so windows and names carry over.
    for (int frame = 0; frame < 2; ++frame)
    {
        GUIEventManager& queue = GetInputEventQueue();
        queue.Clear();
        int32_t queued = 0;
        for (const EventBytes& record : records)
        {
            GuiEventRecord event;
            event.type = record.type % 24;
            event.displayIndex = record.display;
            event.modifiers = record.modifiers;
            event.keyCode = record.keyCode;
            event.character = record.character;
            event.mousePosition = Vector2f(record.x, record.y);
            event.delta = Vector2f(record.dx, record.dy);
            const int32_t before = queue.GetCount();
            queue.Push(event);
            queued += queue.GetCount() - before;
        }
        g_Actions = records.empty() ? 0 : records[frame % records.size()].actions;
        g_Extent = records.empty() ? 0.0f : records[frame % records.size()].extent;
        ProcessGuiInputEvents();
        FUZZ_CHECK(queue.GetCount() <= queued);
        CheckDisplays();
        for (int32_t d = -1; d <= kGuiDisplayCount; ++d)
            RepaintGuiForDisplay(d);
        CheckDisplays();
    }
    node.Unlink();
    GetInputEventQueue().Clear();
    DestroyGuiManager();
    GetGuiScriptEntryPoints() = GuiScriptEntryPoints();
    return 0;
}

namespace
{
std::vector<uint8_t> Seed(std::initializer_list<EventBytes> events, uint8_t mask, uint8_t plain)
{
    std::vector<uint8_t> bytes = {0, mask, plain};
    for (const EventBytes& e : events)
    {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&e);
        bytes.insert(bytes.end(), at, at + sizeof(e));
    }
    return bytes;
}
} // namespace

// A press, drag and release over two windows; Tab and Shift+Tab; events of
// displays outside the eight; a NaN and a huge position under a scaled matrix.
void SeedImguiEvents(const std::filesystem::path& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FuzzSeed(folder, "imgui_events", "press_drag_release",
             Seed({{kGuiMouseDown, 0, 0, 0x63, 0, 0, 25, 15, 0, 0, 10},
                   {kGuiMouseDrag, 0, 0, 0x63, 0, 0, 60, 30, 35, 15, 10},
                   {kGuiMouseUp, 0, 0, 0x63, 0, 0, 60, 30, 0, 0, 10}},
                  1, 0));
    FuzzSeed(
        folder, "imgui_events", "tab_and_shift_tab",
        Seed({{kGuiKeyDown, 0, 0, 0x05, 0, 9, 0, 0, 0, 0, 5}, {kGuiKeyDown, 0, 1, 0x05, 0, 9, 0, 0, 0, 0, 5}}, 1, 0));
    FuzzSeed(folder, "imgui_events", "other_displays",
             Seed({{kGuiMouseDown, -1, 0, 0xff, 0, 0, 1, 1, 0, 0, 1},
                   {kGuiKeyUp, 100, 0, 0xff, 0, 0, 1, 1, 0, 0, 1},
                   {kGuiMouseDown, 7, 0, 0xff, 0, 0, 1, 1, 0, 0, 1}},
                  0xff, 1));
    FuzzSeed(folder, "imgui_events", "nan_and_huge",
             Seed({{kGuiMouseDrag, 0, 0, 0xd3, 0, 0, nan, 3e38f, nan, -3e38f, 0},
                   {kGuiScrollWheel, 0, 0, 0xd3, 0, 0, 1e30f, nan, 0, -3, nan}},
                  1, 0));
}
FUZZ_SEEDS(SeedImguiEvents)
