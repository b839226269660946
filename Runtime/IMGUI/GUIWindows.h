#pragma once

// The immediate-mode GUI's windows: GUI code calls GUI.Window or
// GUI.ModalWindow from OnGUI every frame; the call records the window for the
// frame and returns its rectangle, and the engine later calls the window's
// function itself, front to back for input and back to front for drawing.
// Here are each display's window list (creation and expiry, z-order and
// focus, the modal window), routing of an event to the window under the
// mouse or the focused one, the window call with its own clip level and
// control-id list, dragging, and the rectangle queries. Messages name the
// file "Runtime/IMGUI/GUIWindows".
//
// Threading: main thread.
//
// Ownership: a display's list lives in its saved focus between events and in
// its state's `windows` during one (GUIManager.h); the list owns its windows
// and the modal window. A window lives from the first call with its id to
// the first layout pass in which no call named it; its references to the
// managed function, skin and style live from the window call to the end of
// the event.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIControlIds.h"

struct ImmediateGuiState;

// A window's title; the image is an instance id.
struct GuiWindowTitle
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0;
};

struct GuiWindow
{
    int32_t id = 0;
    int32_t callerId = 0;
    GuiControlIdList idList;
    Rectf rect;
    int32_t depth = -1;
    GuiWindowTitle title;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    // The managed objects of the last window call and the strong references
    // taken on them.
    void* windowFunction = nullptr;
    void* skin = nullptr;
    void* style = nullptr;
    uint32_t windowFunctionHandle = 0;
    uint32_t skinHandle = 0;
    uint32_t styleHandle = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix;
    bool enabled = true;
};

struct GuiWindowList
{
    ~GuiWindowList();
    // Sorted by depth ascending (front-most first) whenever needsSort is set.
    std::vector<GuiWindow*> windows;
    int32_t focusedWindowId = -1;
    bool needsSort = false;
    GuiWindow* currentWindow = nullptr;
    GuiWindow* modalWindow = nullptr;
};

void DestroyGuiWindowList(GuiWindowList* list);

// What a window call passes besides its id and rect.
struct GuiWindowCall
{
    int32_t callerId = 0;
    void* windowFunction = nullptr;
    GuiWindowTitle title;
    void* style = nullptr;
    void* skin = nullptr;
    bool forceRect = false;
    bool isModal = false;
};

// GUI.Window (isModal false) and GUI.ModalWindow (isModal true, forceRect
// true): the rect to use.
Rectf DoWindow(ImmediateGuiState& state, int32_t id, const Rectf& rect, const GuiWindowCall& call);
void BeginWindows(ImmediateGuiState& state, bool beginClip, bool noModal);
void EndWindows(ImmediateGuiState& state, bool noModal);
void CallWindowFunction(GuiWindow& window, ImmediateGuiState& state);
// The two internal calls ("Internal_BeginWindows", "Internal_EndWindows"):
// refused (logged) while a window function runs, since the list they walk is
// the one that runs it.
void InternalBeginWindows(ImmediateGuiState& state);
void InternalEndWindows(ImmediateGuiState& state);

void BringWindowToFront(ImmediateGuiState& state, int32_t id);
void BringWindowToBack(ImmediateGuiState& state, int32_t id);
void FocusWindow(ImmediateGuiState& state, int32_t id);
void DragWindow(ImmediateGuiState& state, const Rectf& dragRect);
void MoveWindow(ImmediateGuiState& state, int32_t id, const Rectf& rect);
Rectf GetWindowRect(const ImmediateGuiState& state, int32_t id);
Rectf GetWindowsBounds(const ImmediateGuiState& state);
bool HasModalWindow(const ImmediateGuiState& state);
void SortWindows(GuiWindowList& list);
void ReleaseWindowReferences(GuiWindowList& list);
GuiWindow* FindWindow(const GuiWindowList& list, int32_t id);
