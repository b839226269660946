#pragma once

// The stand-in Windows Runtime's control surface: functions with C linkage
// that tests and checks find with the dynamic loader's symbol lookup in the
// loaded module (the module is never linked). Any thread.
//
// The runtime module exports the eight functions of the core and string API
// sets (one library serves both sets). Strings are counted UTF-16: a heap
// string owns its characters, a fast-pass reference lives in its caller's
// header over the caller's text; deleting a reference does nothing and a
// duplicate of a reference is a heap string. Activatable classes:
// "Windows.Storage.StorageFile" (its factory answers IStorageFileStatics,
// whose GetFileFromPathAsync completes on the kit thread with the file, or
// 0x80070002 for a path that is not a regular file) and
// "Windows.Media.SpeechRecognition.SpeechRecognizer" (RoActivateInstance; the
// instance answers ISpeechRecognizer2 and nothing more yet). Objects answer
// IUnknown, IInspectable and IAgileObject with one identity pointer.
//
// With the environment variable ORVEX_WINRT_TRACE set to a non-empty value,
// each RoInitialize prints "RoInitialize(<apartment>)" and a line end to
// standard output.

#include <cstdint>

extern "C"
{
    // Heap strings alive now, made so far and deleted so far.
    typedef uint64_t (*WinRTStandInCountFunction)();
    uint64_t winrtStandIn_LiveStrings();
    uint64_t winrtStandIn_CreatedStrings();
    uint64_t winrtStandIn_DeletedStrings();
    // Runtime objects alive now.
    uint64_t winrtStandIn_LiveObjects();
    uint64_t winrtStandIn_RoInitializeCalls();
    // The apartment of the last RoInitialize, -1 before the first.
    typedef int32_t (*WinRTStandInApartmentFunction)();
    int32_t winrtStandIn_LastApartment();
    // Activations of a class (factories and instances), by its ASCII name.
    typedef uint64_t (*WinRTStandInActivationsFunction)(const char* className);
    uint64_t winrtStandIn_Activations(const char* className);
    // The result the next calls of an export give instead of doing anything
    // (0 clears it), e.g. ("RoActivateInstance", E_OUTOFMEMORY).
    typedef void (*WinRTStandInInjectFunction)(const char* exportName, int32_t result);
    void winrtStandIn_InjectResult(const char* exportName, int32_t result);
    // 0 the recognizer class as described, 1 unregistered (REGDB_E_CLASSNOTREG),
    // 2 registered without ISpeechRecognizer2.
    typedef void (*WinRTStandInModeFunction)(int32_t mode);
    void winrtStandIn_SetRecognizerMode(int32_t mode);
    // Clears the counts, injections and mode (the live counts stay true).
    typedef void (*WinRTStandInResetFunction)();
    void winrtStandIn_Reset();
    // The kit thread's kernel id (starting the thread when it has not run).
    typedef uint32_t (*WinRTStandInThreadIdFunction)();
    uint32_t winrtStandIn_KitThreadId();
    // Runs a function on the kit thread after the work queued before it.
    typedef void (*WinRTStandInRunFunction)(void (*function)(void* user), void* user);
    void winrtStandIn_RunOnKitThread(void (*function)(void* user), void* user);
    // While held the kit thread runs nothing; releasing lets it go on.
    typedef void (*WinRTStandInHoldFunction)(int32_t hold);
    void winrtStandIn_HoldKitThread(int32_t hold);
    // Returns once the kit thread has run everything queued so far (the
    // kit thread must not be held).
    typedef void (*WinRTStandInDrainFunction)();
    void winrtStandIn_DrainKitThread();
}
