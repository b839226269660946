#pragma once

// The remote end of a host process that shows the game elsewhere (started
// with "-nscreenid <n>"): once per frame (player-loop order 13) the player
// copies its frame into a shared-memory block, takes the resolution the host
// asks for and the mouse and keys the host writes into the same block. The
// host protocol on this machine is in docs/NScreenHost.md.
//
// The block is the POSIX shared-memory object "/OrvexRemoteGameNScreen<n>"
// (n the decimal screen number, so the name is always safe), 3686704 bytes
// (304 header bytes, then 1280 x 720 pixels of 4 bytes), created owner-only
// (0600) when the host has not made it yet, and refused when another user
// owns it or others may open it. Host and player take turns under the named
// semaphore "/OrvexRemoteGameNScreen<n>.lock" (initial count 1); the player
// waits for it without a time-out, so a host that keeps it stalls the frame.
//
// The host's fields are read once per frame into a copy and checked: the
// key-event count is clamped to 0..32, key codes outside 1..569 and mouse
// buttons outside 0..6 are ignored, and a requested size above 1280 x 720
// or below 1 is refused (no switch, no copy), so nothing is written past the
// block.
//
// NScreenBridge is a plain record here (the engine object of the other
// platform carried no data the player reads); one bridge per process.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

constexpr int32_t kNScreenMaxWidth = 1280;
constexpr int32_t kNScreenMaxHeight = 720;
constexpr size_t kNScreenHeaderBytes = 304;
constexpr size_t kNScreenBlockBytes = kNScreenHeaderBytes + size_t(kNScreenMaxWidth) * kNScreenMaxHeight * 4;
constexpr int32_t kNScreenMaxKeyEvents = 32;

// The block's header, little-endian as the host writes it.
struct NScreenHeader
{
    int32_t requestedWidth;  // 0, host
    int32_t requestedHeight; // 4, host
    int32_t unused8;         // 8
    int32_t resetInput;      // 12, host; the player clears it
    int32_t mouseX;          // 16, host: game pixels
    int32_t mouseY;          // 20, host
    int32_t mouseButton;     // 24, host: 0 left, 1 right, ...
    int32_t mouseAction;     // 28, host: 0 press, 1 release, 2 none
    int32_t keyEventCount;   // 32, host; the player clears it
    int32_t keyCodes[32];    // 36, host: engine key codes
    int32_t keyActions[32];  // 164, host: 4 press, 5 release
    uint32_t mutexHandle;    // 292, unused here: the semaphore serves
    uint8_t unused296[8];    // 296
};
static_assert(sizeof(NScreenHeader) == kNScreenHeaderBytes, "the host's layout");

// What one frame does with the host's fields, every value checked.
struct NScreenFrame
{
    struct KeyEvent
    {
        int32_t code;
        bool down;
    };
    // A size within 1..1280 x 1..720 other than the current one.
    bool switchResolution = false;
    // The requested size is the current one and within the block.
    bool capture = false;
    int32_t width = 0;
    int32_t height = 0;
    // The mouse button's key code (323..329) when it is pressed or released.
    int32_t mouseKey = 0;
    bool mouseDown = false;
    // At most 32 events, codes 1..569.
    KeyEvent keys[kNScreenMaxKeyEvents] = {};
    int32_t keyCount = 0;
    bool resetInput = false;
};
NScreenFrame ReadNScreenFrame(const NScreenHeader& header, int32_t currentWidth, int32_t currentHeight);

class NScreenSharedMem
{
public:
    NScreenSharedMem(const CoreString& name, size_t size);
    ~NScreenSharedMem();
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;

    // Maps the block and opens the semaphore; failures are printed
    // ("NScreenSharedMem: Unable to ...") and leave nothing mapped.
    bool Open();
    void Close();

    const CoreString& GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    uint8_t* GetView() const { return static_cast<uint8_t*>(m_View); }
    uint8_t* GetPixels() const { return m_View != nullptr ? GetView() + kNScreenHeaderBytes : nullptr; }
    // The untimed wait (EINTR retried) and the release.
    void Lock();
    void Unlock();

    // "/" + name and "/" + name + ".lock".
    static CoreString ObjectName(const CoreString& name);
    static CoreString SemaphoreName(const CoreString& name);

private:
    CoreString m_Name;
    size_t m_Size;
    int m_Handle;
    void* m_View;
    void* m_Semaphore;
};

class NScreenBridge
{
public:
    NScreenBridge();
    ~NScreenBridge();

    // A negative number is refused.
    bool Open(int32_t screenId);
    void Close();
    // One frame's exchange; nothing without a mapped block.
    void Update();
    int32_t GetScreenId() const { return m_ScreenId; }
    NScreenSharedMem* GetSharedMem() const { return m_SharedMem; }

private:
    int32_t m_ScreenId;
    NScreenSharedMem* m_SharedMem;
    float m_PreviousMouse[2];
};

// The bridge of "-nscreenid", or null.
NScreenBridge* GetNScreenBridge();
// The module's entries: with "-nscreenid" the bridge is made and opened, the
// order-13 slot set and the close added to the quit callbacks; the cleanup
// closes and frees it.
void InitializeNScreenModule();
void CleanupNScreenModule();
