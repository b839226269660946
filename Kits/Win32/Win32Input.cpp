#include "Kits/Win32/Win32Input.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace win32
{
namespace
{
struct InputState
{
    uint8_t keys[256] = {};
    WindowHandle capture = nullptr;
    intptr_t extraInfo = 0;
};

InputState& Input()
{
    static InputState state;
    return state;
}

constexpr uint8_t kDownBit = 0x80;
constexpr uint8_t kToggledBit = 0x01;

// The screen position of the client origin.
bool ClientOrigin(WindowHandle window, int32_t& x, int32_t& y, int32_t* error)
{
    Rect frame;
    if (!GetWindowRect(window, frame))
    {
        if (error != nullptr)
            *error = kErrorInvalidWindowHandle;
        return false;
    }
    int32_t styleError = 0;
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, kGwlStyle, &styleError));
    Rect border;
    AdjustWindowRectEx(border, style, false, 0);
    x = frame.left - border.left;
    y = frame.top - border.top;
    if (error != nullptr)
        *error = kErrorNone;
    return true;
}
} // namespace

int16_t GetKeyState(int32_t virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    uint8_t entry = Input().keys[virtualKey];
    return static_cast<int16_t>(((entry & kDownBit) ? 0x8000 : 0) | (entry & kToggledBit));
}

int16_t GetAsyncKeyState(int32_t virtualKey)
{
    return static_cast<int16_t>(GetKeyState(virtualKey) & 0x8000);
}

void SetKeyStateEntry(int32_t virtualKey, bool down)
{
    if (virtualKey < 0 || virtualKey > 255)
        return;
    uint8_t& entry = Input().keys[virtualKey];
    if (down && !(entry & kDownBit))
        entry ^= kToggledBit;
    entry = static_cast<uint8_t>(down ? (entry | kDownBit) : (entry & ~kDownBit));
}

void ResetKeyStates()
{
    for (uint8_t& entry : Input().keys)
        entry = 0;
}

WindowHandle SetCapture(WindowHandle window)
{
    WindowHandle previous = Input().capture;
    Input().capture = window;
    if (previous != nullptr && previous != window && IsWindow(previous))
        SendMessage(previous, kWmCaptureChanged, 0, reinterpret_cast<intptr_t>(window));
    return previous;
}

bool ReleaseCapture()
{
    WindowHandle previous = Input().capture;
    Input().capture = nullptr;
    if (previous != nullptr && IsWindow(previous))
        SendMessage(previous, kWmCaptureChanged, 0, 0);
    return true;
}

WindowHandle GetCapture()
{
    return Input().capture;
}

intptr_t GetMessageExtraInfo()
{
    return Input().extraInfo;
}

void SetMessageExtraInfo(intptr_t info)
{
    Input().extraInfo = info;
}

bool ClientToScreen(WindowHandle window, int32_t& x, int32_t& y, int32_t* error)
{
    int32_t originX = 0;
    int32_t originY = 0;
    if (!ClientOrigin(window, originX, originY, error))
        return false;
    x += originX;
    y += originY;
    return true;
}

bool ScreenToClient(WindowHandle window, int32_t& x, int32_t& y, int32_t* error)
{
    int32_t originX = 0;
    int32_t originY = 0;
    if (!ClientOrigin(window, originX, originY, error))
        return false;
    x -= originX;
    y -= originY;
    return true;
}

namespace
{
struct ImeContextRecord
{
    std::u16string composition;
    std::u16string result;
    uint32_t conversion = 0;
    bool open = false;
};

// Never destroyed: kit tables outlive the engine's allocator.
std::map<WindowHandle, ImeContextRecord*>& ImeContexts()
{
    static auto* contexts = new std::map<WindowHandle, ImeContextRecord*>();
    return *contexts;
}

ImeContextRecord* ContextOf(ImeContext context)
{
    for (const auto& entry : ImeContexts())
        if (entry.second == context)
            return entry.second;
    return nullptr;
}

ImeContextRecord* EnsureContext(WindowHandle window)
{
    ImeContextRecord*& record = ImeContexts()[window];
    if (record == nullptr)
        record = new ImeContextRecord();
    return record;
}
} // namespace

ImeContext ImmGetContext(WindowHandle window)
{
    auto found = ImeContexts().find(window);
    return found != ImeContexts().end() ? found->second : nullptr;
}

bool ImmReleaseContext(WindowHandle, ImeContext context)
{
    return context != nullptr;
}

bool ImmAssociateContextEx(WindowHandle window, ImeContext, uint32_t flags)
{
    if ((flags & kIaceDefault) == 0 || !IsWindow(window))
        return false;
    EnsureContext(window);
    return true;
}

int32_t ImmGetCompositionStringW(ImeContext context, uint32_t index, void* buffer, uint32_t bytes)
{
    ImeContextRecord* record = ContextOf(context);
    if (record == nullptr || (index != kGcsCompStr && index != kGcsResultStr))
        return -1;
    const std::u16string& text = index == kGcsCompStr ? record->composition : record->result;
    uint32_t size = static_cast<uint32_t>(text.size() * sizeof(char16_t));
    if (buffer == nullptr)
        return static_cast<int32_t>(size);
    size = std::min(size, bytes - bytes % static_cast<uint32_t>(sizeof(char16_t)));
    std::memcpy(buffer, text.data(), size);
    return static_cast<int32_t>(size);
}

bool ImmSetCompositionStringW(ImeContext context, uint32_t index, const void* composition, uint32_t compositionBytes,
                              const void*, uint32_t)
{
    ImeContextRecord* record = ContextOf(context);
    if (record == nullptr || index != kScsSetStr)
        return false;
    const auto* units = static_cast<const char16_t*>(composition);
    record->composition.assign(units != nullptr ? units : u"", units != nullptr ? compositionBytes / 2 : 0);
    return true;
}

bool ImmSetOpenStatus(ImeContext context, bool open)
{
    ImeContextRecord* record = ContextOf(context);
    if (record == nullptr)
        return false;
    record->open = open;
    return true;
}

bool ImmGetOpenStatus(ImeContext context)
{
    ImeContextRecord* record = ContextOf(context);
    return record != nullptr && record->open;
}

bool ImmGetConversionStatus(ImeContext context, uint32_t* conversion, uint32_t* sentence)
{
    ImeContextRecord* record = ContextOf(context);
    if (record == nullptr)
        return false;
    if (conversion != nullptr)
        *conversion = record->conversion;
    if (sentence != nullptr)
        *sentence = 0;
    return true;
}

void SetImeComposition(WindowHandle window, const char16_t* composition, const char16_t* result)
{
    ImeContextRecord* record = EnsureContext(window);
    record->open = true;
    record->composition = composition != nullptr ? composition : u"";
    record->result = result != nullptr ? result : u"";
}

void SetImeConversionMode(WindowHandle window, uint32_t conversion)
{
    EnsureContext(window)->conversion = conversion;
}

void ResetImeState()
{
    for (auto& entry : ImeContexts())
        delete entry.second;
    ImeContexts().clear();
}
} // namespace win32
