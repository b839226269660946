#pragma once

// The window input's backend for the scripted input system: it feeds the
// native input queue (Runtime/PlayerLoop/NativeInputSystem.h) and nothing
// else. Keyboard, mouse and touch arrive as window messages on the main
// thread; HID devices are found, described (JSON) and read by the reader
// thread "HIDInput": a device scan at most once a second on the reader's
// clock, a read pass at the polling frequency, each changed value one
// control event with its raw and normalised value. A device that goes away
// gives one disconnected record; the same path back gives a connected record
// under the same identifier.
//
// Key codes and names are those of the US layout whatever the user's. Touch
// events are attributed to the mouse device (no touch device is reported).
// Event times are seconds of the tick count since the clock started.
//
// Threading: the backend's operations on the main thread; the reader alone
// touches its device records. It shares with the main thread only the queue,
// the polling frequency (atomic) and its pause state (a condition variable:
// while inactive it blocks at the top of its next pass).

#include <cstdint>

#include "Platform/Windows/WinInput.h"

class NativeInputBackend : public WindowsInputBackend
{
public:
    NativeInputBackend();
    ~NativeInputBackend() override;

    bool Init(win32::WindowHandle window) override;
    void Shutdown() override;
    bool SetActive(bool active) override;
    bool Retarget(bool fullscreen, win32::WindowHandle window) override;
    int32_t ProcessMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                           bool& handled) override;

    int32_t GetKeyboardId() const { return m_KeyboardId; }
    int32_t GetMouseId() const { return m_MouseId; }

private:
    void QueueKeyMessage(intptr_t lParam);
    void QueueMousePacket(intptr_t rawInput);
    void QueueTouchMessage(uintptr_t wParam, intptr_t touchInput);

    int32_t m_KeyboardId = 0;
    int32_t m_MouseId = 0;
    int32_t m_TouchId = 0;
};

// The reader's clock in seconds (default GetTimeSinceStartup); null restores
// it. Set before the reader starts.
typedef double (*HidReaderClock)();
void SetHidReaderClock(HidReaderClock clock);
// Completed reader passes since the process started (tests wait on it).
uint64_t GetHidReaderPassCount();
// The HID usage page and usage names of the device descriptions.
const char* GetUsagePageName(uint32_t page);
const char* GetUsageName(uint32_t page, uint32_t usage);
