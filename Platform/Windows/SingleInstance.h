#pragma once

// The single-instance guard: whether a copy of this game, started from the
// same executable path, already runs on this desktop, and bringing that
// copy's window to the front.
//
// The identity is the executable's path, cut to its last 30 characters, with
// every character that is not an ASCII letter or digit as '-'. The lock name
// is the identity + "-SingleInstanceMutex-" + the desktop (the X display,
// so another display counts as another desktop). Both live in the user's
// runtime folder ($XDG_RUNTIME_DIR, else a private "/tmp/orvex-<uid>"):
// "<lock name>.lock", held with flock by the first copy for its lifetime,
// and a Unix socket per lock name on which the first copy answers. Neither
// is opened through a symbolic link.
//
// A copy that finds the lock held asks the socket for the identity answer
// (the identity message number, which the running copy's main window
// procedure gives through HandleIdentityMessage); no answer within 200 ms
// of the guard's clock (injectable) means no running copy is found and the
// new copy runs. Activation asks the running copy to restore its window
// when minimised and bring it to the foreground. Nothing is logged here.
//
// Threading: the checks run on the main thread during start-up. The first
// copy serves its socket on a thread of its own, which posts the identity
// message to the answering window and waits for the window procedure's
// answer.

#include <cstdint>

#include "Kits/Win32/Win32User.h"
#include "Runtime/Core/Utilities/CoreString.h"

class SingleInstance
{
public:
    explicit SingleInstance(const CoreString& identity);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another running copy answered. The first copy takes the
    // lock and starts answering.
    bool IsAnotherInstanceRunning();
    // The identity message number when message is that number (the window
    // procedure returns it at once), else 0.
    uint32_t HandleIdentityMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // False when no running copy was found or it did not take the request.
    bool ActivateOtherInstance();
    // The window whose procedure answers the identity message (the main
    // window, once it exists).
    void SetAnsweringWindow(win32::WindowHandle window);

    const CoreString& GetIdentity() const { return m_Identity; }
    const CoreString& GetMutexName() const { return m_MutexName; }
    uint32_t GetIdentityMessage() const { return m_IdentityMessage; }
    bool HoldsLock() const { return m_LockFd >= 0; }

private:
    struct Server;
    bool Ask(char request);

    CoreString m_Identity;
    CoreString m_MutexName;
    int m_LockFd = -1;
    uint32_t m_IdentityMessage = 0;
    bool m_OtherFound = false;
    Server* m_Server = nullptr;
};

// The process's guard, made on first use from the executable's path.
SingleInstance& GetSingleInstance();
CoreString MakeSingleInstanceIdentity(const char* executablePath);

// Milliseconds for the 200 ms waits; null restores CLOCK_MONOTONIC.
typedef uint64_t (*SingleInstanceClock)();
void SetSingleInstanceClock(SingleInstanceClock clock);
// The folder of the lock and socket files; null restores the default.
void SetSingleInstanceRuntimeFolder(const char* folder);
