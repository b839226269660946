#pragma once

// The player's access to the Windows Runtime, bound at run time by name:
// the process-wide table of the core and string functions, thin wrappers
// under the platform's names, string references, the test whether speech
// recognition is supported, the COM identity test and the wait for an
// asynchronous StorageFile operation.
//
// Without the two API-set modules (or one of their functions) the wrappers
// do nothing and answer E_UNEXPECTED, WindowsGetStringRawBuffer answers
// null, and speech recognition is not supported. The modules are found by
// the kit's system-module search (Kits/Win32/Win32System.h).
//
// Threading: LoadWinRTFunctions and IsSpeechRecognitionSupported on the
// main thread; the wrappers and AreSameComObject on any thread once the
// table is filled. WaitForAsyncOperation blocks its caller until a runtime
// thread completes the operation, never with a time limit.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/VR/Speech/WinRTInterfaces.h"

struct WinRTFunctions
{
    RoInitializeFunction roInitialize;
    RoUninitializeFunction roUninitialize;
    RoGetActivationFactoryFunction roGetActivationFactory;
    RoActivateInstanceFunction roActivateInstance;
    WindowsCreateStringReferenceFunction windowsCreateStringReference;
    WindowsDeleteStringFunction windowsDeleteString;
    WindowsDuplicateStringFunction windowsDuplicateString;
    WindowsGetStringRawBufferFunction windowsGetStringRawBuffer;
};

// Binds the functions of "api-ms-win-core-winrt-l1-1-0.dll" and
// "api-ms-win-core-winrt-string-l1-1-0.dll" (each module on its own) and,
// when both RoInitialize and RoUninitialize were found, calls
// RoInitialize(single-threaded) once; the runtime is never uninitialised.
// Later calls do nothing.
void LoadWinRTFunctions();
const WinRTFunctions& GetWinRTFunctions();
// Tests: replaces the table (the modules stay loaded), lets the next
// LoadWinRTFunctions bind again and forgets the support answer.
void SetWinRTFunctionsForTests(const WinRTFunctions& functions);
void ForgetWinRTFunctionsForTests();

HRESULT RoActivateInstance(HSTRING className, IInspectable** instance);
HRESULT RoGetActivationFactory(HSTRING className, const IID& iid, void** factory);
HRESULT WindowsCreateStringReference(const char16_t* text, uint32_t length, HSTRING_HEADER* header, HSTRING* string);
HRESULT WindowsDeleteString(HSTRING string);
HRESULT WindowsDuplicateString(HSTRING string, HSTRING* copy);
const char16_t* WindowsGetStringRawBuffer(HSTRING string, uint32_t* length);

// A fast-pass string over zero-terminated UTF-16 text, counted up to the
// terminator (so an embedded NUL ends the string). The text stays the
// caller's and must outlive the reference; keep a duplicate
// (WindowsDuplicateString) wherever the string is stored. Text longer than
// 0xFFFFFFFF characters is refused with E_INVALIDARG; a failed reference
// is the null handle.
class HStringReference
{
public:
    explicit HStringReference(const char16_t* text);
    HStringReference(const HStringReference&) = delete;
    HStringReference& operator=(const HStringReference&) = delete;

    HSTRING Get() const { return m_String; }
    HRESULT GetResult() const { return m_Result; }

    // A counted length as the runtime takes it; E_INVALIDARG above 32 bits.
    static HRESULT NarrowLength(size_t count, uint32_t* length);

private:
    HSTRING_HEADER m_Header;
    HSTRING m_String;
    HRESULT m_Result;
};

// Computed on the first call (activation of the recognizer class and its
// ISpeechRecognizer2, every reference released), then unchanged for the
// life of the process.
bool IsSpeechRecognitionSupported();

// Whether two interface pointers belong to one object: both null is true,
// one null false, otherwise their IUnknown pointers are compared.
bool AreSameComObject(IUnknown* a, IUnknown* b);

// Waits for the operation to end: 0 with *result holding a counted
// reference to the file, or the operation's error code (read through
// IAsyncInfo), or the failure of setting the completion handler; E_FAIL when
// the wait itself fails. The waiter is allocated under `label`.
HRESULT WaitForAsyncOperation(IAsyncOperationOfStorageFile* operation, MemoryLabel label, IStorageFile** result);
