/*
 * Lets a host process show and control this player through a block of POSIX shared memory guarded
 * by a named semaphore. When the option "nscreenid" is given, the module start-up opens a bridge
 * for that screen and hooks it into the player loop. Each update copies the host's header, has
 * ReadNScreenFrame turn it into checked requests, then changes the resolution or captures the
 * picture into the block and feeds mouse and keys to the InputManager. The header copy, the
 * capture and the fields written back all happen under one lock. Quitting closes the bridge, and
 * module cleanup deletes it.
 */
#include "Platform/Windows/NScreenBridge.h"

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
NScreenBridge* g_Bridge = nullptr;

constexpr int32_t kKeyActionPress = 4;
constexpr int32_t kKeyActionRelease = 5;
// Written back after a reset. ReadNScreenFrame accepts only 0 and 1 as mouse actions, so 2 stops
// the old action from being applied again.
constexpr int32_t kMouseActionNone = 2;
constexpr int32_t kLastMouseButton = 6;

sem_t* Semaphore(void* handle)
{
    return static_cast<sem_t*>(handle);
}

// Both limits are inclusive. They bound the capture too, which writes four bytes per pixel into
// the block.
bool IsAcceptedSize(int32_t width, int32_t height)
{
    return width >= 1 && height >= 1 && width <= kNScreenMaxWidth && height <= kNScreenMaxHeight;
}

// Writes this one field and leaves the rest of the host's header as it is.
void StoreField(uint8_t* view, size_t offset, int32_t value)
{
    std::memcpy(view + offset, &value, sizeof(value));
}

void NScreenUpdate()
{
    if (g_Bridge != nullptr)
        g_Bridge->Update();
}

// Only closes: the object stays until CleanupNScreenModule, and its updates return early because
// the screen id is -1 again.
void CloseOnQuit()
{
    if (g_Bridge != nullptr)
        g_Bridge->Close();
}

const ModuleRegistration s_NScreenModule(kModuleNScreenBridge,
                                         ModuleEntryPoints{nullptr, &InitializeNScreenModule, &CleanupNScreenModule});
} // namespace

// Works on the given header alone and touches no shared memory. A size that differs from the
// current one can only ask for a switch, an equal one only for a capture. With 1280 x 720 on
// screen, a request for 0 x 0 differs but is not accepted, so switchResolution is false.
NScreenFrame ReadNScreenFrame(const NScreenHeader& header, int32_t currentWidth, int32_t currentHeight)
{
    NScreenFrame frame;
    if (currentWidth != header.requestedWidth || currentHeight != header.requestedHeight)
    {
        frame.switchResolution = IsAcceptedSize(header.requestedWidth, header.requestedHeight);
        frame.width = header.requestedWidth;
        frame.height = header.requestedHeight;
    }
    else
    {
        frame.capture = IsAcceptedSize(currentWidth, currentHeight);
        frame.width = currentWidth;
        frame.height = currentHeight;
    }
    // Action 0 is a press and 1 a release: button 2 with action 0 gives the key
    // kMouseButtonKeyCode + 2, down.
    if (header.mouseButton >= 0 && header.mouseButton <= kLastMouseButton &&
        (header.mouseAction == 0 || header.mouseAction == 1))
    {
        frame.mouseKey = kMouseButtonKeyCode + header.mouseButton;
        frame.mouseDown = header.mouseAction == 0;
    }
    int32_t count = header.keyEventCount;
    // Held to the array length before it is used as a loop bound: -3 becomes 0, and anything above
    // kNScreenMaxKeyEvents becomes that maximum.
    count = count < 0 ? 0 : (count > kNScreenMaxKeyEvents ? kNScreenMaxKeyEvents : count);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t code = header.keyCodes[i];
        const int32_t action = header.keyActions[i];
        // Rejected events leave no gap, since keyCount advances only for accepted ones. If the
        // second of three events has action 3, the first and third land in keys[0] and keys[1].
        if (code < 1 || code >= kKeyCodeCount || (action != kKeyActionPress && action != kKeyActionRelease))
            continue;
        frame.keys[frame.keyCount++] = NScreenFrame::KeyEvent{code, action == kKeyActionPress};
    }
    frame.resetInput = header.resetInput != 0;
    return frame;
}

// --- NScreenSharedMem ---

NScreenSharedMem::NScreenSharedMem(const CoreString& name, size_t size)
    : m_Name(name), m_Size(size), m_Handle(-1), m_View(nullptr), m_Semaphore(nullptr)
{
}

NScreenSharedMem::~NScreenSharedMem()
{
    Close();
}

// POSIX names of shared objects start with a slash. The host has to use the same two names: "A"
// gives "/A" for the block and "/A.lock" for the semaphore.
CoreString NScreenSharedMem::ObjectName(const CoreString& name)
{
    return CoreString("/") + name;
}

CoreString NScreenSharedMem::SemaphoreName(const CoreString& name)
{
    return CoreString("/") + name + ".lock";
}

// Acquires the block, the view and the semaphore in that order; a failing step releases what came
// before it. The view and semaphore members are set only once everything has succeeded, so they
// stay null after a failure.
bool NScreenSharedMem::Open()
{
    Close();
    const CoreString objectName = ObjectName(m_Name);
    // Without O_EXCL either side may come first: the block is created if absent and otherwise
    // joined.
    m_Handle = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_Handle < 0)
    {
        ConsolePrintf("NScreenSharedMem: Unable to create file mapping: %d, errno: %s\n", m_Handle,
                      std::strerror(errno));
        return false;
    }
    // The block is shared with the host only: ours, and closed to others.
    struct stat info;
    int error = 0;
    // Owner and mode are checked before the size, so another user's block is never resized. Any
    // group or other permission refuses it: 0640 & 077 is 040, giving EACCES. A block is only ever
    // grown; a larger one keeps its size.
    if (fstat(m_Handle, &info) != 0)
        error = errno;
    else if (info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        error = EACCES;
    else if (static_cast<uint64_t>(info.st_size) < m_Size && ftruncate(m_Handle, static_cast<off_t>(m_Size)) != 0)
        error = errno;
    if (error != 0)
    {
        ConsolePrintf("NScreenSharedMem: Unable to create file mapping: %d, errno: %s\n", m_Handle,
                      std::strerror(error));
        close(m_Handle);
        m_Handle = -1;
        return false;
    }
    // Needs the full size set above: touching a page past the end of a shorter object raises
    // SIGBUS.
    void* view = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_SHARED, m_Handle, 0);
    if (view == MAP_FAILED)
    {
        ConsolePrintf("NScreenSharedMem: Unable to map view of file: %d, errno: %s\n", m_Handle, std::strerror(errno));
        close(m_Handle);
        m_Handle = -1;
        return false;
    }
    const CoreString semaphoreName = SemaphoreName(m_Name);
    // The count of 1 applies only when this call creates the semaphore. It lets the first Lock
    // through and makes the second wait for an Unlock.
    sem_t* semaphore = sem_open(semaphoreName.c_str(), O_CREAT, 0600, 1);
    if (semaphore == SEM_FAILED)
    {
        ConsolePrintf("NScreenSharedMem: Unable to open semaphore %s, errno: %s\n", semaphoreName.c_str(),
                      std::strerror(errno));
        munmap(view, m_Size);
        close(m_Handle);
        m_Handle = -1;
        return false;
    }
    m_View = view;
    m_Semaphore = semaphore;
    return true;
}

// Resets each member after releasing it, so repeated calls do nothing more. The names are not
// unlinked, which leaves the block and semaphore available to the host.
void NScreenSharedMem::Close()
{
    if (m_Semaphore != nullptr)
        sem_close(Semaphore(m_Semaphore));
    m_Semaphore = nullptr;
    if (m_View != nullptr)
        munmap(m_View, m_Size);
    m_View = nullptr;
    if (m_Handle >= 0)
        close(m_Handle);
    m_Handle = -1;
}

void NScreenSharedMem::Lock()
{
    if (m_Semaphore == nullptr)
        return;
    // A signal can interrupt the wait before the semaphore is taken; EINTR therefore waits again.
    while (sem_wait(Semaphore(m_Semaphore)) != 0 && errno == EINTR)
    {
    }
}

void NScreenSharedMem::Unlock()
{
    if (m_Semaphore != nullptr)
        sem_post(Semaphore(m_Semaphore));
}

// --- NScreenBridge ---

NScreenBridge::NScreenBridge() : m_ScreenId(-1), m_SharedMem(nullptr), m_PreviousMouse{0.0f, 0.0f} {}

NScreenBridge::~NScreenBridge()
{
    Close();
}

// Screen 3 uses the name "OrvexRemoteGameNScreen3". When opening the memory fails, the object is
// kept without a view, and Update does nothing until a later Open or Close.
bool NScreenBridge::Open(int32_t screenId)
{
    Close();
    if (screenId < 0)
        return false;
    m_ScreenId = screenId;
    m_SharedMem = ORVEX_NEW(NScreenSharedMem, kMemDefault, FormatString("OrvexRemoteGameNScreen%d", screenId),
                            kNScreenBlockBytes);
    return m_SharedMem->Open();
}

void NScreenBridge::Close()
{
    m_ScreenId = -1;
    if (m_SharedMem == nullptr)
        return;
    ORVEX_DELETE(m_SharedMem, kMemDefault);
    m_SharedMem = nullptr;
}

void NScreenBridge::Update()
{
    if (m_ScreenId < 0 || m_SharedMem == nullptr || m_SharedMem->GetView() == nullptr)
        return;
    uint8_t* view = m_SharedMem->GetView();
    ScreenManagerWin* screen = GetScreenManager();
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    // Without a screen manager the size is 0 x 0, which is never accepted for a capture.
    const int32_t width = screen != nullptr ? screen->GetWidth() : 0;
    const int32_t height = screen != nullptr ? screen->GetHeight() : 0;

    m_SharedMem->Lock();
    // One copy of what the host wrote: every check sees one value.
    NScreenHeader header;
    std::memcpy(&header, view, sizeof(header));
    const NScreenFrame frame = ReadNScreenFrame(header, width, height);

    // An update that switches the resolution captures nothing; the picture follows in a later
    // update, once the current size equals the requested one.
    if (frame.switchResolution && screen != nullptr)
        screen->SetResolution(frame.width, frame.height, false, 0);
    else if (frame.capture && device != nullptr && device->IsValidState())
    {
        uint8_t* pixels = m_SharedMem->GetPixels();
        if (device->CaptureScreenshot(0, 0, frame.width, frame.height, pixels))
        {
            const size_t bytes = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4;
            // Every fourth byte, starting at index 3, is the pixel's alpha and is made opaque. A 2
            // x 1 picture has 8 bytes, so bytes 3 and 7 are set.
            for (size_t i = 3; i < bytes; i += 4)
                pixels[i] = 255;
        }
    }

    if (InputManager* input = GetInputManager())
    {
        if (frame.mouseKey != 0)
            input->SetKeyState(frame.mouseKey, frame.mouseDown);
        for (int32_t i = 0; i < frame.keyCount; ++i)
            input->SetKeyState(frame.keys[i].code, frame.keys[i].down);
        const float x = static_cast<float>(header.mouseX);
        const float y = static_cast<float>(header.mouseY);
        input->SetMousePosition(x, y);
        // The delta is measured from the last update that had an input manager: from x = 100 to x
        // = 130 it is 30.
        input->SetMouseDelta(x - m_PreviousMouse[0], y - m_PreviousMouse[1], 0.0f, 0.0f);
        m_PreviousMouse[0] = x;
        m_PreviousMouse[1] = y;
        // Follows the key and mouse states above, so the reset acts on this frame's input as well.
        // Clearing resetInput in the block makes one request cause one reset.
        if (frame.resetInput)
        {
            input->ResetInputAxes();
            input->Reset();
            StoreField(view, offsetof(NScreenHeader, mouseAction), kMouseActionNone);
            StoreField(view, offsetof(NScreenHeader, resetInput), 0);
        }
        // Comes last because the GUI mouse events are made from the states set above.
        QueueMouseEventsFromKeys(*input, 0);
    }
    // Marks the key events as consumed; otherwise the next update would apply them again. Doing it
    // before Unlock means a host that writes under the same lock cannot add an event between the
    // copy and the clearing.
    StoreField(view, offsetof(NScreenHeader, keyEventCount), 0);
    m_SharedMem->Unlock();
}

NScreenBridge* GetNScreenBridge()
{
    return g_Bridge;
}

void InitializeNScreenModule()
{
    if (!HasCommandLineArgument("nscreenid") || g_Bridge != nullptr)
        return;
    const long value = std::atol(GetFirstValueForCommandLineArgument("nscreenid"));
    g_Bridge = ORVEX_NEW(NScreenBridge, kMemDefault);
    // A value outside 0..INT32_MAX becomes -1, which Open rejects. The bridge and its hooks then
    // still exist, but updates return at once.
    g_Bridge->Open(value >= 0 && value <= INT32_MAX ? static_cast<int32_t>(value) : -1);
    GetPlayerLoopHookTable()[PlayerLoopSlot::NScreenUpdate] = &NScreenUpdate;
    GetGlobalCallbacks().playerQuitting.Register(&CloseOnQuit);
}

void CleanupNScreenModule()
{
    if (g_Bridge == nullptr)
        return;
    // Both callbacks are removed before the bridge is deleted, so neither the quit event nor the
    // player loop can reach it afterwards.
    GetGlobalCallbacks().playerQuitting.Unregister(&CloseOnQuit);
    GetPlayerLoopHookTable()[PlayerLoopSlot::NScreenUpdate] = nullptr;
    ORVEX_DELETE(g_Bridge, kMemDefault);
    g_Bridge = nullptr;
}
