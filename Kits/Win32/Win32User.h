#pragma once

// Windows, their message queue and timers, served without a window system.
//
// A window is a record in a process-wide table: its class (Win32WindowClasses.h),
// procedure, styles, title (UTF-16), position and size, visibility, the
// pointer-sized user-data long and the class's extra bytes, read and written
// as pointer-sized longs at byte offsets. A handle is a number, never reused
// while the process runs, so a destroyed window's handle is refused rather
// than dereferenced (a procedure may destroy its own window).
//
// The message queue is one per process and thread-safe: any thread may post,
// the main thread retrieves. Retrieval order: a pending close signal is first
// turned into WM_CLOSE posted to the oldest top-level window; then posted
// messages in order; then WM_QUIT once PostQuitMessage was called; then
// WM_PAINT for a visible window whose area is invalid (it stays pending until
// the window is validated, as DefWindowProc does); then WM_TIMER for a due
// timer. GetMessage blocks on an eventfd until a message is posted, a timer
// is due or a close signal arrives: the SIGINT/SIGTERM handler only sets a
// flag and writes the eventfd.
//
// Timers run on the user clock (milliseconds, CLOCK_MONOTONIC unless a test
// installs its own with SetUserClock). A due timer yields one WM_TIMER and is
// re-armed one period later; a timer with a procedure is called by
// DispatchMessage instead of the window procedure.
//
// Frames have fixed metrics: caption 23, resizable frame 8, fixed frame 3,
// thin border 1 pixel per side; AdjustWindowRectEx and the client rectangle
// use them.
//
// Errors are returned through an optional int32_t* with the codes of
// Win32WindowClasses.h; the shell keeps the thread's last error itself.
//
// Threading: PostMessage, PostQuitMessage and the signal handler from any
// thread; everything else on the main thread. Procedures run without the
// kit's lock held, so they may call back into the kit.
//
// The kit's services (Kits/Win32): only what is Windows-specific; message
// boxes and the error dialog rendered as text on standard error (with a
// capture hook for tests); window classes with atoms; the start-up
// information; these windows; the built-in modules, the system message texts
// with FormatMessage and the clocks (Win32System.h; optional system libraries
// are modules a source adds with AddBuiltinModule); the registry kept in key
// files under the per-user application-data folder (Win32Registry.h, root
// overridable for tests); the version resources of PE images (Win32Version.h;
// this machine's ELF images carry none); the display devices, monitors and
// settings over one display source (Win32Displays.h: a configured monitor
// list, the X server's RandR outputs, or one built-in monitor); the window
// system that shows top-level windows (Win32WindowSystem.h, X11); the dialog
// control model (Win32Dialogs.h); input (Win32Input.h, Win32XInput.h) and
// devices (Win32Hid.h). Kits/DXGI is the graphics infrastructure's factory,
// adapters, outputs and mode lists over the same display source. The kit
// reports errors through out-parameters; the texts of error codes are in
// Win32ErrorText.h; the thread's last error, WinErrorToString and the wide
// conversion stay in Platform/Windows/WinErrors.h.
//
// Windows are headless unless the shell starts the X window system
// (StartPlayerWindowSystem, Platform/Windows/ScreenServices.h: only with
// DISPLAY set and batch mode off; tests never do, apart from the Xvfb check
// XWindowCheck). In batch mode the WM_CLOSE of a close signal runs the quit
// sequence. Tests drive the loop with injected messages and the injected
// clock, never wall time.

#include <cstddef>
#include <cstdint>

#include "Kits/Win32/Win32WindowClasses.h"

namespace win32
{
typedef void* WindowHandle;

enum WindowMessageId : uint32_t
{
    kWmNull = 0x0000,
    kWmCreate = 0x0001,
    kWmDestroy = 0x0002,
    kWmSize = 0x0005,
    kWmActivate = 0x0006,
    kWmPaint = 0x000F,
    kWmClose = 0x0010,
    kWmQuit = 0x0012,
    kWmEraseBackground = 0x0014,
    kWmGetMinMaxInfo = 0x0024,
    kWmWindowPosChanging = 0x0046,
    kWmDisplayChange = 0x007E,
    kWmNcLButtonDown = 0x00A1,
    kWmKeyDown = 0x0100,
    kWmSysKeyDown = 0x0104,
    kWmSysCommand = 0x0112,
    kWmTimer = 0x0113,
    kWmExitSizeMove = 0x0232,
    kWmUser = 0x0400,
};

enum WindowStyle : uint32_t
{
    kWsOverlapped = 0x00000000u,
    kWsPopup = 0x80000000u,
    kWsChild = 0x40000000u,
    kWsMinimize = 0x20000000u,
    kWsVisible = 0x10000000u,
    kWsCaption = 0x00C00000u,
    kWsBorder = 0x00800000u,
    kWsDialogFrame = 0x00400000u,
    kWsSysMenu = 0x00080000u,
    kWsThickFrame = 0x00040000u,
    kWsMinimizeBox = 0x00020000u,
    kWsMaximizeBox = 0x00010000u,
    kWsOverlappedWindow = 0x00CF0000u,
};

enum WindowExStyle : uint32_t
{
    kWsExNoActivate = 0x08000000u,
};

enum SizeKind : uint32_t
{
    kSizeRestored = 0,
    kSizeMinimized = 1,
};

enum SysCommand : uint32_t
{
    kScKeyMenu = 0xF100,
    kScScreenSave = 0xF140,
    kScMonitorPower = 0xF170,
};

enum VirtualKey : uint32_t
{
    kVkReturn = 0x0D,
};

enum ShowCommand : int32_t
{
    kSwHide = 0,
    kSwShowNormal = 1,
    kSwShow = 5,
    kSwMinimize = 6,
    kSwRestore = 9,
};

enum WindowPosFlags : uint32_t
{
    kSwpNoSize = 0x0001,
    kSwpNoMove = 0x0002,
    kSwpNoZOrder = 0x0004,
    kSwpNoActivate = 0x0010,
    kSwpShowWindow = 0x0040,
    kSwpHideWindow = 0x0080,
    kSwpNoCopyBits = 0x0100,
};

enum PeekFlags : uint32_t
{
    kPmNoRemove = 0,
    kPmRemove = 1,
};

enum : int32_t
{
    // The user-data long of every window.
    kGwlpUserData = -21,
    // The style and extended style (read and written as longs).
    kGwlStyle = -16,
    kGwlExStyle = -20,
    kCreateUseDefault = static_cast<int32_t>(0x80000000u),
    // Timers shorter than this run at this period.
    kUserTimerMinimum = 10,
};

struct Rect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct Message
{
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;
};

// WM_CREATE's lParam.
struct CreateStruct
{
    void* createParams = nullptr;
    void* instance = nullptr;
    WindowHandle parent = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    int32_t y = 0;
    int32_t x = 0;
    uint32_t style = 0;
    const char16_t* title = nullptr;
    uint32_t exStyle = 0;
};

// WM_GETMINMAXINFO's lParam.
struct MinMaxInfo
{
    int32_t maxSizeX = 0, maxSizeY = 0;
    int32_t maxPositionX = 0, maxPositionY = 0;
    int32_t minTrackSizeX = 0, minTrackSizeY = 0;
    int32_t maxTrackSizeX = 0, maxTrackSizeY = 0;
};

struct CreateWindowDesc
{
    uint32_t exStyle = 0;
    // The class by name, or by atom when className is null.
    const char* className = nullptr;
    uint16_t classAtom = 0;
    const char16_t* title = nullptr;
    uint32_t style = 0;
    int32_t x = kCreateUseDefault;
    int32_t y = kCreateUseDefault;
    int32_t width = kCreateUseDefault;
    int32_t height = kCreateUseDefault;
    WindowHandle parent = nullptr;
    void* instance = nullptr;
    void* createParams = nullptr;
};

// The z-order places of SetWindowPos.
extern WindowHandle const kHwndTop;
extern WindowHandle const kHwndTopmost;
extern WindowHandle const kHwndNoTopmost;

typedef void (*TimerProcedure)(WindowHandle window, uint32_t message, uintptr_t timerId, uint32_t time);

// Sends WM_CREATE (a result of -1 refuses the window: it is destroyed and
// null returned) and, for a window created visible, WM_SIZE; null with
// *error for an unknown class or parent.
WindowHandle CreateWindowEx(const CreateWindowDesc& desc, int32_t* error);
// Sends WM_DESTROY, then drops the window's timers and posted messages.
bool DestroyWindow(WindowHandle window, int32_t* error);
bool IsWindow(WindowHandle window);
// A window's device context: one per window (every class behaves as if it
// had CS_OWNDC), the same handle until the window is destroyed; null for an
// unknown window. ReleaseDC is false for a context that is not the window's.
typedef void* DeviceContextHandle;
DeviceContextHandle GetDC(WindowHandle window);
bool ReleaseDC(WindowHandle window, DeviceContextHandle dc);
// The window of a device context, null once the window is gone.
WindowHandle WindowFromDC(DeviceContextHandle dc);
// The number of live windows of a class (atom), for the class's users.
int32_t CountClassWindows(uint16_t classAtom);

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// WM_CLOSE destroys the window, WM_PAINT validates it, WM_ERASEBKGND
// answers 1, SC_CLOSE sends WM_CLOSE, SC_SCREENSAVE and SC_MONITORPOWER are
// counted as granted requests; everything else answers 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// A null window posts a thread message.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t* error);
void PostQuitMessage(int32_t exitCode);
bool PeekMessage(Message& out, uint32_t removeFlags);
// 0 for WM_QUIT (its wParam is the exit code), else 1; blocks until a
// message is there.
int32_t GetMessage(Message& out);
// No key translation here: false.
bool TranslateMessage(const Message& message);
intptr_t DispatchMessage(const Message& message);

// A null window makes a thread timer with a new id (the given id is not
// used); otherwise (window, id) is created or replaced. 0 with *error for an
// invalid window.
uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, TimerProcedure procedure, int32_t* error);
bool KillTimer(WindowHandle window, uintptr_t id);

bool InvalidateRect(WindowHandle window);
bool ValidateRect(WindowHandle window);
// Sends WM_PAINT when the window has something to paint; false for an
// invalid window.
bool UpdateWindow(WindowHandle window);
// The previous visibility. Minimising and restoring send WM_SIZE.
bool ShowWindow(WindowHandle window, int32_t command);
bool IsWindowVisible(WindowHandle window);
bool IsIconic(WindowHandle window);
// insertAfter kHwndTopmost and kHwndNoTopmost set and clear the window's
// topmost state (unless kSwpNoZOrder); any other window is accepted and
// ignored (one layer of ordinary windows here). kSwpShowWindow and
// kSwpHideWindow show and hide. A size change sends WM_SIZE.
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);
bool IsWindowTopmost(WindowHandle window);
bool GetWindowRect(WindowHandle window, Rect& out);
// Origin 0, 0; the window's size less its frame.
bool GetClientRect(WindowHandle window, Rect& out);
// Grows a client rectangle to the window rectangle of the style.
bool AdjustWindowRectEx(Rect& rect, uint32_t style, bool hasMenu, uint32_t exStyle);
WindowHandle GetParent(WindowHandle window);

bool SetWindowText(WindowHandle window, const char16_t* text);
// Characters copied (terminated, cut to capacity - 1).
size_t GetWindowText(WindowHandle window, char16_t* buffer, size_t capacity);

// index kGwlpUserData, kGwlStyle, kGwlExStyle, or a byte offset into the extra bytes that leaves room
// for a pointer; anything else fails with kErrorInvalidIndex. *error is 0 on
// success, so that a stored 0 can be told from a failure.
intptr_t GetWindowLongPtr(WindowHandle window, int32_t index, int32_t* error);
// The previous value.
intptr_t SetWindowLongPtr(WindowHandle window, int32_t index, intptr_t value, int32_t* error);

// The foreground window: the last one brought there (no focus rules here).
bool SetForegroundWindow(WindowHandle window);
WindowHandle GetForegroundWindow();
// Every window of the process has the focus when it is the foreground one.
WindowHandle GetFocus();
WindowHandle SetFocus(WindowHandle window);

// The cursor: its display counter (shown while >= 0), position in desktop
// coordinates and confinement rectangle (null: none).
int32_t ShowCursor(bool show);
bool SetCursorPos(int32_t x, int32_t y);
bool GetCursorPos(int32_t& x, int32_t& y);
bool ClipCursor(const Rect* rect);
// False when the cursor is not confined.
bool GetClipCursor(Rect& out);

// The screen-saver and monitor power-off requests DefWindowProc granted.
int32_t GetScreenSaveRequestCount();

// A message number in 0xC000..0xFFFF for a name: every process that
// registers the same name gets the same number; 0 for an empty name.
uint32_t RegisterWindowMessageA(const char* name);

// Milliseconds of the user clock; null restores CLOCK_MONOTONIC.
typedef uint64_t (*UserClock)();
void SetUserClock(UserClock clock);

// SIGINT and SIGTERM become WM_CLOSE to the oldest top-level window (or
// WM_QUIT when there is none) at the next retrieval. Restore gives back the
// handlers that were there before.
bool InstallCloseSignalHandlers();
void RestoreCloseSignalHandlers();

// The caret's blink period in milliseconds (GetCaretBlinkTime): a setting,
// 500 until SetCaretBlinkTime changes it; kCaretNoBlink (INFINITE) for a
// caret that does not blink.
constexpr uint32_t kCaretNoBlink = 0xFFFFFFFFu;
uint32_t GetCaretBlinkTime();
void SetCaretBlinkTime(uint32_t milliseconds);

// Drops every window (without messages), timer, queued message and the quit
// flag: a fresh queue for tests.
void ResetUserState();
} // namespace win32
