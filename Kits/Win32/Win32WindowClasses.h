#pragma once

// Window-class registration: a process-wide table of named classes, each
// identified by an atom (0xC000 and up, never reused while the process
// runs). Names are compared ignoring ASCII case; a class belongs to the
// instance handle it was registered with.
//
// Threading: any thread; the table takes its own lock.

#include <cstdint>

namespace win32
{
enum WindowClassError : int32_t
{
    kErrorNone = 0,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidParameter = 87,
    kErrorModuleNotFound = 126,
    kErrorProcedureNotFound = 127,
    kErrorMessageNotFound = 317,
    kErrorInvalidWindowHandle = 1400,
    kErrorCannotFindWindowClass = 1407,
    kErrorClassAlreadyExists = 1410,
    kErrorClassDoesNotExist = 1411,
    kErrorClassHasWindows = 1412,
    kErrorInvalidIndex = 1413,
};

typedef intptr_t (*WindowProcedure)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct WindowClassDesc
{
    const char* name = nullptr;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    void* instance = nullptr;
    // The module's icon resource number; 0 for none.
    int32_t iconResource = 0;
    // Bytes of window longs each window of the class carries (index 0 up).
    int32_t windowExtraBytes = 0;
};

// The new class's atom, or 0 with *error set (an empty or missing name or
// procedure, or a name already registered for that instance).
uint16_t RegisterClass(const WindowClassDesc& desc, int32_t* error);
// False with *error = kErrorClassDoesNotExist when no such class is
// registered for the instance, kErrorClassHasWindows while windows of it
// live.
bool UnregisterClass(const char* name, void* instance, int32_t* error);
// The atom of a registered class, 0 when none; the description is copied to
// *out when it is not null (its name points into the table, valid until the
// next registration or removal).
uint16_t FindClass(const char* name, void* instance, WindowClassDesc* out);
// The same by atom (any instance); false when no class has it.
bool FindClassByAtom(uint16_t atom, WindowClassDesc* out);
// UnregisterClass by atom; a class that still has windows is kept
// (kErrorClassHasWindows).
bool UnregisterClassAtom(uint16_t atom, void* instance, int32_t* error);
} // namespace win32
