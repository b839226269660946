// Binds the speech layer as the player does (the system-module folder comes
// from ORVEX_SYSTEM_MODULE_PATH) and runs a few player-loop frames with the
// player's own frame handlers. Prints, one fact a line:
//   supported <0|1>
//   wrapper <name> <result in hex>
//   posted frame <n> kit-thread <0|1>
//   handled frame <n> main-thread <0|1>
//   strings live <n>
// The payload is posted from the stand-in runtime's kit thread when the
// runtime is there, else from a thread of the probe's own.

#include <cinttypes>
#include <cstdio>
#include <thread>

#include "Kits/WinRT/WinRTStandIn.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/Player/PlayerFrameHandlers.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/VR/Speech/HStringVector.h"
#include "Runtime/VR/Speech/SpeechEvents.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

namespace
{
constexpr PluginGUID kProbeEvent = {0x7E57AB1E5BEEC400ull, 0x0000000000000001ull};

// The loop counter is global so that the event handler can note the frame in which it runs.
int g_Frame = 0;
ThreadId g_MainThread = 0;
ThreadId g_PostThread = 0;
// Stays 0 when the event is posted from the probe's own thread, and the printed kit-thread fact
// relies on that.
uint32_t g_KitThread = 0;
// Frames count from 1, so -1 in the output means the event was never handled.
int g_HandledFrame = -1;
bool g_HandledOnMain = false;
// Only the address matters: it is the owner given to Register and the first word of the posted
// payload.
int g_Owner = 0;

void OnProbeEvent(void*, const void*)
{
    g_HandledFrame = g_Frame;
    g_HandledOnMain = CurrentThreadId() == g_MainThread;
}

void PostProbeEvent(void*)
{
    // Written on the posting thread and read by main only after the drain or the join.
    g_PostThread = CurrentThreadId();
    const uintptr_t payload[3] = {reinterpret_cast<uintptr_t>(&g_Owner), 1, 2};
    PostSpeechEvent(GetPluginEventQueue(), kProbeEvent, payload, sizeof(payload));
}

// The calls build on each other: the string made first is duplicated, the copy deleted, and the
// string read last. Without entry points the handles stay null and the printed results are the
// wrappers' own failure codes.
void PrintWrappers()
{
    HSTRING_HEADER header;
    HSTRING string = nullptr;
    IInspectable* instance = nullptr;
    HSTRING copy = nullptr;
    // The class does not exist, so activation is meant to fail with or without a runtime, and
    // there is no instance to release.
    HStringReference unknownClass(u"Orvex.Probe.NoSuchClass");
    std::printf("wrapper WindowsCreateStringReference 0x%08" PRIx32 "\n",
                static_cast<uint32_t>(WindowsCreateStringReference(u"probe", 5, &header, &string)));
    std::printf("wrapper WindowsDuplicateString 0x%08" PRIx32 "\n",
                static_cast<uint32_t>(WindowsDuplicateString(string, &copy)));
    std::printf("wrapper WindowsDeleteString 0x%08" PRIx32 "\n", static_cast<uint32_t>(WindowsDeleteString(copy)));
    std::printf("wrapper RoActivateInstance 0x%08" PRIx32 "\n",
                static_cast<uint32_t>(RoActivateInstance(unknownClass.Get(), &instance)));
    uint32_t length = 0;
    std::printf("wrapper WindowsGetStringRawBuffer %s\n",
                WindowsGetStringRawBuffer(string, &length) != nullptr ? "text" : "null");
}

// A vector of a few strings, made and released: nothing may stay.
void ExerciseVector()
{
    HStringVector* vector = HStringVector::Create();
    for (const char16_t* text : {u"lights on", u"lights off", u"louder"})
    {
        // The reference ends with each pass, so the vector has to hold a string of its own after
        // Append.
        HStringReference reference(text);
        vector->Append(reference.Get());
    }
    IIteratorOfString* iterator = nullptr;
    vector->First(&iterator);
    // The iterator is still held when the vector's own reference goes, so it must keep alive
    // whatever it reads from.
    vector->Release();
    if (iterator != nullptr)
        iterator->Release();
}
} // namespace

int main()
{
    // Binding comes first because the support question and the wrappers below go through the table
    // it fills.
    LoadWinRTFunctions();
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    g_MainThread = CurrentThreadId();
    if (GetPluginEventQueue() == nullptr)
        CreatePluginEventQueue(kMemSpeech);
    // The probe never calls Dispatch itself. Once these hooks are registered, the queue has to be
    // emptied from within PlayerLoop.
    RegisterCorePlayerLoopHooks();

    std::printf("supported %d\n", IsSpeechRecognitionSupported() ? 1 : 0);
    PrintWrappers();
    ExerciseVector();

    // The stand-in's control surface, when it is loaded.
    void* module = win32::GetModuleHandleA("api-ms-win-core-winrt-l1-1-0.dll");
    if (module == nullptr)
        module = win32::LoadLibrary("api-ms-win-core-winrt-l1-1-0.dll", nullptr);
    // This pointer and the three after it are null without the module, which the loop and the last
    // print check for.
    auto runOnKit = module != nullptr ? reinterpret_cast<WinRTStandInRunFunction>(
                                            win32::GetProcAddress(module, "winrtStandIn_RunOnKitThread", nullptr))
                                      : nullptr;
    auto drainKit = module != nullptr ? reinterpret_cast<WinRTStandInDrainFunction>(
                                            win32::GetProcAddress(module, "winrtStandIn_DrainKitThread", nullptr))
                                      : nullptr;
    auto kitThread = module != nullptr ? reinterpret_cast<WinRTStandInThreadIdFunction>(
                                             win32::GetProcAddress(module, "winrtStandIn_KitThreadId", nullptr))
                                       : nullptr;
    auto liveStrings = module != nullptr ? reinterpret_cast<WinRTStandInCountFunction>(
                                               win32::GetProcAddress(module, "winrtStandIn_LiveStrings", nullptr))
                                         : nullptr;

    SpeechEventHandler handler(kProbeEvent, &OnProbeEvent);
    handler.Register(GetPluginEventQueue(), &g_Owner);
    int postedFrame = -1;
    // The event is posted after the loop of frame 1, so it should be handled while g_Frame is 2.
    // The remaining frames would show a second handling, as the handler would overwrite the number
    // with 3 or 4.
    for (g_Frame = 1; g_Frame <= 4; ++g_Frame)
    {
        PlayerLoop();
        if (g_Frame == 1)
        {
            // Between frames 1 and 2, from another thread.
            if (runOnKit != nullptr && drainKit != nullptr && kitThread != nullptr)
            {
                g_KitThread = kitThread();
                runOnKit(&PostProbeEvent, nullptr);
                drainKit();
            }
            else
            {
                // Joining at once guarantees that the event is in the queue before frame 2 begins.
                std::thread poster(&PostProbeEvent, nullptr);
                poster.join();
            }
            postedFrame = g_Frame;
        }
    }
    // The handler is a local of main, so it leaves the queue before it goes out of scope.
    handler.Unregister(GetPluginEventQueue());
    std::printf("posted frame %d kit-thread %d\n", postedFrame,
                g_KitThread != 0 && g_PostThread == g_KitThread ? 1 : 0);
    std::printf("handled frame %d main-thread %d\n", g_HandledFrame, g_HandledOnMain ? 1 : 0);
    std::printf("strings live %" PRIu64 "\n", liveStrings != nullptr ? liveStrings() : 0);
    CleanupObjectModel();
    return 0;
}
