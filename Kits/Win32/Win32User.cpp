#include "Kits/Win32/Win32User.h"

#include "Kits/Win32/Win32WindowSystem.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using namespace win32;

const int32_t kDefaultX = 26;
const int32_t kDefaultY = 26;
const int32_t kDefaultWidth = 640;
const int32_t kDefaultHeight = 480;
const int32_t kCaptionHeight = 23;
const int32_t kResizableFrame = 8;
const int32_t kFixedFrame = 3;
const int32_t kThinBorder = 1;

struct WindowRecord
{
    uint16_t classAtom = 0;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uintptr_t parent = 0;
    std::u16string title;
    Rect rect;
    bool visible = false;
    bool topmost = false;
    bool minimized = false;
    bool invalid = false;
    bool destroying = false;
    intptr_t userData = 0;
    std::vector<uint8_t> extra;
};

struct Timer
{
    uintptr_t window = 0;
    uintptr_t id = 0;
    uint32_t period = 0;
    uint64_t due = 0;
    TimerProcedure procedure = nullptr;
};

struct UserState
{
    std::mutex lock;
    std::map<uintptr_t, std::unique_ptr<WindowRecord>> windows;
    uintptr_t nextWindow = 0x10;
    std::deque<Message> posted;
    bool quitPosted = false;
    int32_t quitCode = 0;
    std::vector<Timer> timers;
    uintptr_t nextThreadTimer = 0x7FF0;
};

UserState& State()
{
    static UserState* state = new UserState();
    return *state;
}

uint64_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

std::atomic<UserClock> g_Clock{&MonotonicMilliseconds};

uint64_t Now()
{
    return g_Clock.load(std::memory_order_relaxed)();
}

// Written by posts and by the signal handler; read by the blocking wait.
int WakeDescriptor()
{
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

void Wake()
{
    uint64_t one = 1;
    ssize_t written = write(WakeDescriptor(), &one, sizeof(one));
    (void)written;
}

void DrainWake()
{
    uint64_t count = 0;
    ssize_t got = read(WakeDescriptor(), &count, sizeof(count));
    (void)got;
}

std::atomic<int32_t> g_ScreenSaveRequests{0};
volatile sig_atomic_t g_CloseSignalled = 0;
struct sigaction g_PreviousInt;
struct sigaction g_PreviousTerm;
bool g_HandlersInstalled = false;

void OnCloseSignal(int)
{
    g_CloseSignalled = 1;
    int saved = errno;
    Wake();
    errno = saved;
}

void SetError(int32_t* error, int32_t value)
{
    if (error != nullptr)
        *error = value;
}

uintptr_t HandleValue(WindowHandle window)
{
    return reinterpret_cast<uintptr_t>(window);
}

WindowHandle ToHandle(uintptr_t value)
{
    return reinterpret_cast<WindowHandle>(value);
}

// Caller holds the lock.
WindowRecord* Find(UserState& state, WindowHandle window)
{
    auto found = state.windows.find(HandleValue(window));
    return found != state.windows.end() ? found->second.get() : nullptr;
}

WindowProcedure ProcedureOf(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    return record != nullptr ? record->procedure : nullptr;
}

WindowSystem* g_WindowSystem = nullptr;

// Top-level windows only; the caller holds no lock.
bool IsTopLevel(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    return record != nullptr && record->parent == 0;
}

void NotifyChanged(WindowHandle window)
{
    if (g_WindowSystem != nullptr && IsTopLevel(window))
        g_WindowSystem->WindowChanged(window);
}

void PumpWindowSystem()
{
    if (g_WindowSystem != nullptr)
        g_WindowSystem->DispatchPendingEvents();
}

Rect FrameOf(uint32_t style)
{
    Rect frame;
    int32_t side = 0;
    if ((style & kWsThickFrame) != 0)
        side = kResizableFrame;
    else if ((style & kWsDialogFrame) != 0)
        side = kFixedFrame;
    else if ((style & kWsBorder) != 0)
        side = kThinBorder;
    frame.left = side;
    frame.right = side;
    frame.bottom = side;
    frame.top = side + ((style & kWsCaption) == kWsCaption ? kCaptionHeight : 0);
    return frame;
}

void SendSize(WindowHandle window, uint32_t kind)
{
    Rect client;
    GetClientRect(window, client);
    intptr_t size = static_cast<intptr_t>((static_cast<uint32_t>(client.bottom) << 16) |
                                          (static_cast<uint32_t>(client.right) & 0xFFFFu));
    SendMessage(window, kWmSize, kind, size);
}

// The oldest window without a parent; 0 when none.
uintptr_t OldestTopLevel(UserState& state)
{
    for (auto& entry : state.windows)
    {
        if (entry.second->parent == 0 && !entry.second->destroying)
            return entry.first;
    }
    return 0;
}

// Caller holds the lock. Fills `out` with the next message by priority.
bool NextMessage(UserState& state, Message& out, bool remove)
{
    if (g_CloseSignalled != 0)
    {
        g_CloseSignalled = 0;
        uintptr_t top = OldestTopLevel(state);
        if (top != 0)
        {
            state.posted.push_back(Message{ToHandle(top), kWmClose, 0, 0, static_cast<uint32_t>(Now())});
        }
        else
        {
            state.quitPosted = true;
            state.quitCode = 0;
        }
    }
    const uint32_t now = static_cast<uint32_t>(Now());
    if (!state.posted.empty())
    {
        out = state.posted.front();
        if (remove)
            state.posted.pop_front();
        return true;
    }
    if (state.quitPosted)
    {
        out = Message{nullptr, kWmQuit, static_cast<uintptr_t>(static_cast<intptr_t>(state.quitCode)), 0, now};
        if (remove)
            state.quitPosted = false;
        return true;
    }
    for (auto& entry : state.windows)
    {
        if (entry.second->visible && entry.second->invalid && !entry.second->destroying)
        {
            out = Message{ToHandle(entry.first), kWmPaint, 0, 0, now};
            return true;
        }
    }
    const uint64_t clock = Now();
    for (Timer& timer : state.timers)
    {
        if (timer.due > clock)
            continue;
        out = Message{ToHandle(timer.window), kWmTimer, timer.id, reinterpret_cast<intptr_t>(timer.procedure), now};
        if (remove)
            timer.due = clock + timer.period;
        return true;
    }
    return false;
}

// Milliseconds until the next timer is due; -1 when there is none.
int WaitBudget(UserState& state)
{
    if (state.timers.empty())
        return -1;
    const uint64_t clock = Now();
    uint64_t soonest = UINT64_MAX;
    for (const Timer& timer : state.timers)
        soonest = std::min(soonest, timer.due);
    if (soonest <= clock)
        return 0;
    return static_cast<int>(std::min<uint64_t>(soonest - clock, 1000));
}
} // namespace

namespace win32
{
WindowHandle CreateWindowEx(const CreateWindowDesc& desc, int32_t* error)
{
    WindowClassDesc cls;
    uint16_t atom = desc.className != nullptr ? FindClass(desc.className, desc.instance, &cls) : 0;
    if (desc.className == nullptr && FindClassByAtom(desc.classAtom, &cls))
        atom = desc.classAtom;
    if (atom == 0)
    {
        SetError(error, kErrorCannotFindWindowClass);
        return nullptr;
    }
    UserState& state = State();
    auto record = std::make_unique<WindowRecord>();
    record->classAtom = atom;
    record->procedure = cls.procedure;
    record->style = desc.style & ~kWsVisible;
    record->exStyle = desc.exStyle;
    record->extra.assign(static_cast<size_t>(std::max(cls.windowExtraBytes, 0)), 0);
    if (desc.title != nullptr)
        record->title = desc.title;
    const int32_t x = desc.x == kCreateUseDefault ? kDefaultX : desc.x;
    const int32_t y = desc.y == kCreateUseDefault ? kDefaultY : desc.y;
    const int32_t width = desc.width == kCreateUseDefault ? kDefaultWidth : desc.width;
    const int32_t height = desc.height == kCreateUseDefault ? kDefaultHeight : desc.height;
    record->rect = Rect{x, y, x + width, y + height};

    uintptr_t handle = 0;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (desc.parent != nullptr && Find(state, desc.parent) == nullptr)
        {
            SetError(error, kErrorInvalidWindowHandle);
            return nullptr;
        }
        record->parent = HandleValue(desc.parent);
        handle = state.nextWindow++;
        state.windows.emplace(handle, std::move(record));
    }
    WindowHandle window = ToHandle(handle);
    CreateStruct create;
    create.createParams = desc.createParams;
    create.instance = desc.instance;
    create.parent = desc.parent;
    create.x = x;
    create.y = y;
    create.width = width;
    create.height = height;
    create.style = desc.style;
    create.title = desc.title;
    create.exStyle = desc.exStyle;
    SetError(error, kErrorNone);
    if (SendMessage(window, kWmCreate, 0, reinterpret_cast<intptr_t>(&create)) == -1)
    {
        DestroyWindow(window, nullptr);
        return nullptr;
    }
    if (g_WindowSystem != nullptr && desc.parent == nullptr)
        g_WindowSystem->WindowCreated(window);
    if ((desc.style & kWsVisible) != 0)
        ShowWindow(window, kSwShow);
    return window;
}

bool DestroyWindow(WindowHandle window, int32_t* error)
{
    UserState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        WindowRecord* record = Find(state, window);
        if (record == nullptr || record->destroying)
        {
            SetError(error, kErrorInvalidWindowHandle);
            return false;
        }
        record->destroying = true;
    }
    SendMessage(window, kWmDestroy, 0, 0);
    if (g_WindowSystem != nullptr && IsTopLevel(window))
        g_WindowSystem->WindowDestroyed(window);
    std::lock_guard<std::mutex> hold(state.lock);
    const uintptr_t handle = HandleValue(window);
    std::erase_if(state.timers, [handle](const Timer& timer) { return timer.window == handle; });
    std::erase_if(state.posted, [window](const Message& message) { return message.window == window; });
    state.windows.erase(handle);
    SetError(error, kErrorNone);
    return true;
}

bool IsWindow(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return Find(state, window) != nullptr;
}

namespace
{
// A device context is its window's handle with a marker bit: handles are
// never reused, so a context of a destroyed window stays refused.
constexpr uintptr_t kDeviceContextBit = uintptr_t(1) << 62;
} // namespace

DeviceContextHandle GetDC(WindowHandle window)
{
    if (!IsWindow(window))
        return nullptr;
    return reinterpret_cast<DeviceContextHandle>(reinterpret_cast<uintptr_t>(window) | kDeviceContextBit);
}

bool ReleaseDC(WindowHandle window, DeviceContextHandle dc)
{
    return dc != nullptr && WindowFromDC(dc) == window;
}

WindowHandle WindowFromDC(DeviceContextHandle dc)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(dc);
    if ((value & kDeviceContextBit) == 0)
        return nullptr;
    WindowHandle window = reinterpret_cast<WindowHandle>(value & ~kDeviceContextBit);
    return IsWindow(window) ? window : nullptr;
}

int32_t CountClassWindows(uint16_t classAtom)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    int32_t count = 0;
    for (auto& entry : state.windows)
        count += entry.second->classAtom == classAtom ? 1 : 0;
    return count;
}

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowProcedure procedure = ProcedureOf(window);
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message)
    {
    case kWmClose:
        DestroyWindow(window, nullptr);
        return 0;
    case kWmPaint:
        ValidateRect(window);
        return 0;
    case kWmEraseBackground:
        return 1;
    case kWmSysCommand:
        if ((wParam & 0xFFF0u) == 0xF060u)
            SendMessage(window, kWmClose, 0, 0);
        if ((wParam & 0xFFF0u) == kScScreenSave || (wParam & 0xFFF0u) == kScMonitorPower)
            g_ScreenSaveRequests.fetch_add(1, std::memory_order_relaxed);
        return 0;
    default:
        return 0;
    }
}

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t* error)
{
    UserState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (window != nullptr && Find(state, window) == nullptr)
        {
            SetError(error, kErrorInvalidWindowHandle);
            return false;
        }
        state.posted.push_back(Message{window, message, wParam, lParam, static_cast<uint32_t>(Now())});
    }
    SetError(error, kErrorNone);
    Wake();
    return true;
}

void PostQuitMessage(int32_t exitCode)
{
    UserState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.quitPosted = true;
        state.quitCode = exitCode;
    }
    Wake();
}

bool PeekMessage(Message& out, uint32_t removeFlags)
{
    PumpWindowSystem();
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return NextMessage(state, out, (removeFlags & kPmRemove) != 0);
}

int32_t GetMessage(Message& out)
{
    UserState& state = State();
    for (;;)
    {
        PumpWindowSystem();
        int budget = -1;
        {
            std::lock_guard<std::mutex> hold(state.lock);
            if (NextMessage(state, out, true))
                return out.message == kWmQuit ? 0 : 1;
            budget = WaitBudget(state);
        }
        pollfd wait[2] = {{WakeDescriptor(), POLLIN, 0},
                          {g_WindowSystem != nullptr ? g_WindowSystem->EventDescriptor() : -1, POLLIN, 0}};
        if (poll(wait, wait[1].fd >= 0 ? 2 : 1, budget) > 0 && (wait[0].revents & POLLIN) != 0)
            DrainWake();
    }
}

bool TranslateMessage(const Message&)
{
    return false;
}

intptr_t DispatchMessage(const Message& message)
{
    if (message.message == kWmTimer && message.lParam != 0)
    {
        TimerProcedure procedure = reinterpret_cast<TimerProcedure>(message.lParam);
        procedure(message.window, kWmTimer, message.wParam, message.time);
        return 0;
    }
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, TimerProcedure procedure, int32_t* error)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (window != nullptr && Find(state, window) == nullptr)
    {
        SetError(error, kErrorInvalidWindowHandle);
        return 0;
    }
    Timer timer;
    timer.window = HandleValue(window);
    timer.id = window != nullptr ? id : state.nextThreadTimer++;
    timer.period = std::max<uint32_t>(elapseMs, kUserTimerMinimum);
    timer.due = Now() + timer.period;
    timer.procedure = procedure;
    std::erase_if(state.timers,
                  [&timer](const Timer& other) { return other.window == timer.window && other.id == timer.id; });
    state.timers.push_back(timer);
    SetError(error, kErrorNone);
    Wake();
    return timer.id;
}

bool KillTimer(WindowHandle window, uintptr_t id)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    const uintptr_t handle = HandleValue(window);
    return std::erase_if(state.timers,
                         [handle, id](const Timer& timer) { return timer.window == handle && timer.id == id; }) != 0;
}

bool InvalidateRect(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    if (record == nullptr)
        return false;
    record->invalid = true;
    return true;
}

bool ValidateRect(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    if (record == nullptr)
        return false;
    record->invalid = false;
    return true;
}

bool UpdateWindow(WindowHandle window)
{
    bool invalid = false;
    {
        UserState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        WindowRecord* record = Find(state, window);
        if (record == nullptr)
            return false;
        invalid = record->invalid;
    }
    if (invalid)
        SendMessage(window, kWmPaint, 0, 0);
    return true;
}

bool ShowWindow(WindowHandle window, int32_t command)
{
    UserState& state = State();
    bool wasVisible = false;
    bool wasMinimized = false;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        WindowRecord* record = Find(state, window);
        if (record == nullptr)
            return false;
        wasVisible = record->visible;
        wasMinimized = record->minimized;
        record->visible = command != kSwHide;
        if (command == kSwMinimize)
            record->minimized = true;
        else if (command == kSwRestore || command == kSwShowNormal)
            record->minimized = false;
        record->style = (record->style & ~(kWsVisible | kWsMinimize)) | (record->visible ? kWsVisible : 0u) |
                        (record->minimized ? kWsMinimize : 0u);
        if (record->visible && !wasVisible)
            record->invalid = true;
    }
    if (command == kSwMinimize && !wasMinimized)
        SendSize(window, kSizeMinimized);
    else if ((command == kSwRestore || command == kSwShowNormal) && wasMinimized)
        SendSize(window, kSizeRestored);
    else if (command != kSwHide && !wasVisible)
        SendSize(window, kSizeRestored);
    NotifyChanged(window);
    return wasVisible;
}

bool IsWindowVisible(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    return record != nullptr && record->visible;
}

bool IsIconic(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    return record != nullptr && record->minimized;
}

WindowHandle const kHwndTop = nullptr;
WindowHandle const kHwndTopmost = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(-1));
WindowHandle const kHwndNoTopmost = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(-2));

bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags)
{
    UserState& state = State();
    bool resized = false;
    bool shown = false;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        WindowRecord* record = Find(state, window);
        if (record == nullptr)
            return false;
        if ((flags & kSwpNoZOrder) == 0 && (insertAfter == kHwndTopmost || insertAfter == kHwndNoTopmost))
            record->topmost = insertAfter == kHwndTopmost;
        Rect rect = record->rect;
        if ((flags & kSwpNoMove) == 0)
        {
            rect.right += x - rect.left;
            rect.bottom += y - rect.top;
            rect.left = x;
            rect.top = y;
        }
        if ((flags & kSwpNoSize) == 0)
        {
            resized = width != rect.right - rect.left || height != rect.bottom - rect.top;
            rect.right = rect.left + width;
            rect.bottom = rect.top + height;
        }
        record->rect = rect;
        if ((flags & (kSwpShowWindow | kSwpHideWindow)) != 0)
        {
            const bool visible = (flags & kSwpShowWindow) != 0;
            shown = visible && !record->visible;
            record->visible = visible;
            record->style = (record->style & ~kWsVisible) | (visible ? kWsVisible : 0u);
            if (shown)
                record->invalid = true;
        }
    }
    if (resized || shown)
        SendSize(window, kSizeRestored);
    NotifyChanged(window);
    return true;
}

bool IsWindowTopmost(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    return record != nullptr && record->topmost;
}

bool GetWindowRect(WindowHandle window, Rect& out)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    if (record == nullptr)
        return false;
    out = record->rect;
    return true;
}

bool GetClientRect(WindowHandle window, Rect& out)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    if (record == nullptr)
        return false;
    const Rect frame = FrameOf(record->style);
    out = Rect{0, 0, std::max(0, record->rect.right - record->rect.left - frame.left - frame.right),
               std::max(0, record->rect.bottom - record->rect.top - frame.top - frame.bottom)};
    return true;
}

bool AdjustWindowRectEx(Rect& rect, uint32_t style, bool, uint32_t)
{
    const Rect frame = FrameOf(style);
    rect.left -= frame.left;
    rect.top -= frame.top;
    rect.right += frame.right;
    rect.bottom += frame.bottom;
    return true;
}

WindowHandle GetParent(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    return record != nullptr ? ToHandle(record->parent) : nullptr;
}

bool SetWindowText(WindowHandle window, const char16_t* text)
{
    UserState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        WindowRecord* record = Find(state, window);
        if (record == nullptr)
            return false;
        record->title = text != nullptr ? text : u"";
    }
    NotifyChanged(window);
    return true;
}

size_t GetWindowText(WindowHandle window, char16_t* buffer, size_t capacity)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    if (record == nullptr || capacity == 0)
        return 0;
    const size_t count = std::min(record->title.size(), capacity - 1);
    std::memcpy(buffer, record->title.data(), count * sizeof(char16_t));
    buffer[count] = 0;
    return count;
}

namespace
{
// The pointer-sized value `index` names: the user data, or a place in the
// class's extra bytes (unaligned, so read and written with memcpy); null when
// the index lies outside them. The caller holds the state lock.
void* WindowLongSlot(WindowRecord& record, int32_t index)
{
    if (index == kGwlpUserData)
        return &record.userData;
    if (index >= 0 && static_cast<size_t>(index) + sizeof(intptr_t) <= record.extra.size())
        return record.extra.data() + index;
    return nullptr;
}
} // namespace

intptr_t GetWindowLongPtr(WindowHandle window, int32_t index, int32_t* error)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    if (record == nullptr)
    {
        SetError(error, kErrorInvalidWindowHandle);
        return 0;
    }
    if (index == kGwlStyle || index == kGwlExStyle)
    {
        SetError(error, kErrorNone);
        return static_cast<intptr_t>(index == kGwlStyle ? record->style : record->exStyle);
    }
    void* slot = WindowLongSlot(*record, index);
    if (slot == nullptr)
    {
        SetError(error, kErrorInvalidIndex);
        return 0;
    }
    intptr_t value = 0;
    std::memcpy(&value, slot, sizeof(value));
    SetError(error, kErrorNone);
    return value;
}

namespace
{
intptr_t SetWindowLongPtrLocked(WindowHandle window, int32_t index, intptr_t value, int32_t* error)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowRecord* record = Find(state, window);
    if (record == nullptr)
    {
        SetError(error, kErrorInvalidWindowHandle);
        return 0;
    }
    if (index == kGwlStyle || index == kGwlExStyle)
    {
        uint32_t& field = index == kGwlStyle ? record->style : record->exStyle;
        const intptr_t previous = static_cast<intptr_t>(field);
        field = static_cast<uint32_t>(value);
        if (index == kGwlStyle)
            record->visible = (field & kWsVisible) != 0;
        SetError(error, kErrorNone);
        return previous;
    }
    void* slot = WindowLongSlot(*record, index);
    if (slot == nullptr)
    {
        SetError(error, kErrorInvalidIndex);
        return 0;
    }
    intptr_t previous = 0;
    std::memcpy(&previous, slot, sizeof(previous));
    std::memcpy(slot, &value, sizeof(value));
    SetError(error, kErrorNone);
    return previous;
}
} // namespace

intptr_t SetWindowLongPtr(WindowHandle window, int32_t index, intptr_t value, int32_t* error)
{
    intptr_t previous = SetWindowLongPtrLocked(window, index, value, error);
    if (index == kGwlStyle || index == kGwlExStyle)
        NotifyChanged(window);
    return previous;
}

namespace
{
struct CursorState
{
    uintptr_t foreground = 0;
    int32_t displayCounter = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool clipped = false;
    Rect clip;
};

CursorState& Cursor()
{
    static CursorState s_Cursor;
    return s_Cursor;
}
} // namespace

bool SetForegroundWindow(WindowHandle window)
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (Find(state, window) == nullptr)
        return false;
    Cursor().foreground = reinterpret_cast<uintptr_t>(window);
    return true;
}

WindowHandle GetForegroundWindow()
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    WindowHandle window = ToHandle(Cursor().foreground);
    return Find(state, window) != nullptr ? window : nullptr;
}

WindowHandle GetFocus()
{
    return GetForegroundWindow();
}

WindowHandle SetFocus(WindowHandle window)
{
    WindowHandle previous = GetForegroundWindow();
    SetForegroundWindow(window);
    return previous;
}

int32_t ShowCursor(bool show)
{
    int32_t counter = 0;
    {
        std::lock_guard<std::mutex> hold(State().lock);
        counter = Cursor().displayCounter += show ? 1 : -1;
    }
    if (g_WindowSystem != nullptr && (counter == 0 || counter == -1))
        g_WindowSystem->CursorShown(counter >= 0);
    return counter;
}

bool SetCursorPos(int32_t x, int32_t y)
{
    std::lock_guard<std::mutex> hold(State().lock);
    CursorState& cursor = Cursor();
    if (cursor.clipped)
    {
        x = std::max(cursor.clip.left, std::min(x, std::max(cursor.clip.left, cursor.clip.right - 1)));
        y = std::max(cursor.clip.top, std::min(y, std::max(cursor.clip.top, cursor.clip.bottom - 1)));
    }
    cursor.x = x;
    cursor.y = y;
    return true;
}

bool GetCursorPos(int32_t& x, int32_t& y)
{
    std::lock_guard<std::mutex> hold(State().lock);
    x = Cursor().x;
    y = Cursor().y;
    return true;
}

bool ClipCursor(const Rect* rect)
{
    std::lock_guard<std::mutex> hold(State().lock);
    CursorState& cursor = Cursor();
    cursor.clipped = rect != nullptr;
    if (rect != nullptr)
        cursor.clip = *rect;
    return true;
}

bool GetClipCursor(Rect& out)
{
    std::lock_guard<std::mutex> hold(State().lock);
    out = Cursor().clip;
    return Cursor().clipped;
}

int32_t GetScreenSaveRequestCount()
{
    return g_ScreenSaveRequests.load(std::memory_order_relaxed);
}

namespace
{
std::atomic<uint32_t> g_CaretBlinkTime{500};
} // namespace

uint32_t GetCaretBlinkTime()
{
    return g_CaretBlinkTime.load(std::memory_order_relaxed);
}

void SetCaretBlinkTime(uint32_t milliseconds)
{
    g_CaretBlinkTime.store(milliseconds, std::memory_order_relaxed);
}

void SetUserClock(UserClock clock)
{
    g_Clock.store(clock != nullptr ? clock : &MonotonicMilliseconds, std::memory_order_relaxed);
}

bool InstallCloseSignalHandlers()
{
    if (g_HandlersInstalled || WakeDescriptor() < 0)
        return g_HandlersInstalled;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, &g_PreviousInt) != 0)
        return false;
    if (sigaction(SIGTERM, &action, &g_PreviousTerm) != 0)
    {
        sigaction(SIGINT, &g_PreviousInt, nullptr);
        return false;
    }
    g_HandlersInstalled = true;
    return true;
}

void RestoreCloseSignalHandlers()
{
    if (!g_HandlersInstalled)
        return;
    sigaction(SIGINT, &g_PreviousInt, nullptr);
    sigaction(SIGTERM, &g_PreviousTerm, nullptr);
    g_HandlersInstalled = false;
}

void SetWindowSystem(WindowSystem* system)
{
    g_WindowSystem = system;
}

WindowSystem* GetWindowSystem()
{
    return g_WindowSystem;
}

bool SetClientSizeFromSystem(WindowHandle window, int32_t width, int32_t height)
{
    UserState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        WindowRecord* record = Find(state, window);
        if (record == nullptr)
            return false;
        const Rect frame = FrameOf(record->style);
        const int32_t newRight = record->rect.left + frame.left + width + frame.right;
        const int32_t newBottom = record->rect.top + frame.top + height + frame.bottom;
        if (newRight == record->rect.right && newBottom == record->rect.bottom)
            return true;
        record->rect.right = newRight;
        record->rect.bottom = newBottom;
    }
    SendSize(window, kSizeRestored);
    return true;
}

void ResetUserState()
{
    UserState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.windows.clear();
    state.posted.clear();
    state.timers.clear();
    state.quitPosted = false;
    state.quitCode = 0;
    Cursor() = CursorState();
    g_CloseSignalled = 0;
    DrainWake();
}
uint32_t RegisterWindowMessageA(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    // FNV-1a of the name: the same number in every process, no shared table.
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c != 0; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    return 0xC000u + (hash % 0x4000u);
}
} // namespace win32
