/*
 * Binds the Windows Runtime exports into one process-wide table and builds the speech layer's
 * helpers on it. LoadWinRTFunctions has to run first, since each wrapper looks up its slot in the
 * table and gives up when it is null. The support test goes through those wrappers and caches its
 * answer beside the table. Waiting for a file operation is separate from the table: a
 * reference-counted completion handler receives the outcome on a runtime thread and passes it to
 * the blocked caller through an event.
 */
#include "Runtime/VR/Speech/WinRTAccess.h"

#include <condition_variable>
#include <mutex>

#include "Kits/Win32/Win32System.h"
#include "Runtime/VR/Speech/EngineComObject.h"

namespace
{
WinRTFunctions g_Functions = {};
bool g_Loaded = false;
// -1 not asked yet, else the answer.
int g_Supported = -1;

// Function is deduced from the slot, so the untyped address is cast to exactly the type the table
// declares for it.
template<class Function>
void Bind(void* module, const char* name, Function* slot)
{
    *slot = reinterpret_cast<Function>(win32::GetProcAddress(module, name, nullptr));
}

// A manual-reset event: once set it stays set.
class CompletionEvent
{
public:
    void Set()
    {
        {
            // The flag changes under the lock so that a waiter cannot test it, miss the
            // notification and then sleep for good.
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Set = true;
        }
        m_Changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        // The predicate covers spurious wake-ups, and lets a Wait that comes after Set return at
        // once.
        m_Changed.wait(hold, [this] { return m_Set; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Set = false;
};
} // namespace

// The completion handler WaitForAsyncOperation sets: Invoke runs on a
// runtime thread, stores the result or the error and sets the event.
class AsyncCompletionWaiter final
    : public EngineComObject<AsyncCompletionWaiter, IAsyncOperationCompletedHandlerOfStorageFile>
{
public:
    static const IID kIids[];
    static const uint32_t kIidCount;

    void* FindInterface(const IID& iid)
    {
        if (iid == IID_IAsyncOperationCompletedHandlerOfStorageFile)
            return static_cast<IAsyncOperationCompletedHandlerOfStorageFile*>(this);
        return nullptr;
    }

    ~AsyncCompletionWaiter()
    {
        // Still set only when no caller took the file; WaitForResult clears the pointer as it
        // hands the reference over, so the file is not released twice.
        if (m_Result != nullptr)
            m_Result->Release();
    }

    HRESULT Invoke(IAsyncOperationOfStorageFile* operation, AsyncStatus status) override
    {
        if (status == AsyncStatusCompleted)
        {
            m_Status = operation->GetResults(&m_Result);
        }
        else
        {
            IAsyncInfo* info = nullptr;
            // If the operation does not answer IAsyncInfo, the query's own error becomes the
            // status.
            m_Status = operation->QueryInterface(IID_IAsyncInfo, reinterpret_cast<void**>(&info));
            if (m_Status >= 0)
            {
                HRESULT code = E_FAIL;
                const HRESULT read = info->get_ErrorCode(&code);
                // A failed read reports its own error, a successful one the operation's code. A
                // cancelled operation whose code reads 0 gives 0 here and is turned into E_FAIL
                // below.
                m_Status = read < 0 ? read : code;
                // A failed operation whose code says success still failed.
                if (m_Status >= 0)
                    m_Status = E_FAIL;
                info->Release();
            }
        }
        // Must come last: m_Result and m_Status have no lock of their own, and the event's mutex
        // is what makes them visible to the waiting thread.
        m_Event.Set();
        // The operation's failure travels through m_Status, not through this return value.
        return S_OK;
    }

    // Leaves *result untouched on failure. It is meant for one call per waiter, because the file
    // reference moves to the caller.
    HRESULT WaitForResult(IStorageFile** result)
    {
        m_Event.Wait();
        if (m_Status < 0)
            return m_Status;
        *result = m_Result;
        m_Result = nullptr;
        return S_OK;
    }

private:
    CompletionEvent m_Event;
    IStorageFile* m_Result = nullptr;
    HRESULT m_Status = E_FAIL;
};

const IID AsyncCompletionWaiter::kIids[] = {IID_IAsyncOperationCompletedHandlerOfStorageFile};
// Must equal the number of entries in kIids.
const uint32_t AsyncCompletionWaiter::kIidCount = 1;

void LoadWinRTFunctions()
{
    if (g_Loaded)
        return;
    // Set before the attempt, so a missing module is not searched for again on later calls.
    g_Loaded = true;
    // The module handle is not freed, because the table keeps pointers into the module.
    if (void* core = win32::LoadLibrary("api-ms-win-core-winrt-l1-1-0.dll", nullptr))
    {
        Bind(core, "RoInitialize", &g_Functions.roInitialize);
        Bind(core, "RoUninitialize", &g_Functions.roUninitialize);
        Bind(core, "RoGetActivationFactory", &g_Functions.roGetActivationFactory);
        Bind(core, "RoActivateInstance", &g_Functions.roActivateInstance);
    }
    if (void* strings = win32::LoadLibrary("api-ms-win-core-winrt-string-l1-1-0.dll", nullptr))
    {
        Bind(strings, "WindowsCreateStringReference", &g_Functions.windowsCreateStringReference);
        Bind(strings, "WindowsDeleteString", &g_Functions.windowsDeleteString);
        Bind(strings, "WindowsDuplicateString", &g_Functions.windowsDuplicateString);
        Bind(strings, "WindowsGetStringRawBuffer", &g_Functions.windowsGetStringRawBuffer);
    }
    // Its result does not matter: a refused apartment shows in activation.
    if (g_Functions.roInitialize != nullptr && g_Functions.roUninitialize != nullptr)
        g_Functions.roInitialize(RO_INIT_SINGLETHREADED);
}

const WinRTFunctions& GetWinRTFunctions()
{
    return g_Functions;
}

void SetWinRTFunctionsForTests(const WinRTFunctions& functions)
{
    // Marking the table as loaded keeps a later LoadWinRTFunctions from binding over the
    // replacement, and clearing the support answer makes the next question use the new functions.
    g_Functions = functions;
    g_Loaded = true;
    g_Supported = -1;
}

void ForgetWinRTFunctionsForTests()
{
    g_Functions = WinRTFunctions{};
    g_Loaded = false;
    g_Supported = -1;
}

HRESULT RoActivateInstance(HSTRING className, IInspectable** instance)
{
    // Nothing is written to *instance on this path, so callers should set it to null beforehand,
    // as IsSpeechRecognitionSupported does.
    if (g_Functions.roActivateInstance == nullptr)
        return E_UNEXPECTED;
    return g_Functions.roActivateInstance(className, instance);
}

HRESULT RoGetActivationFactory(HSTRING className, const IID& iid, void** factory)
{
    if (g_Functions.roGetActivationFactory == nullptr)
        return E_UNEXPECTED;
    return g_Functions.roGetActivationFactory(className, iid, factory);
}

HRESULT WindowsCreateStringReference(const char16_t* text, uint32_t length, HSTRING_HEADER* header, HSTRING* string)
{
    if (g_Functions.windowsCreateStringReference == nullptr)
        return E_UNEXPECTED;
    return g_Functions.windowsCreateStringReference(text, length, header, string);
}

HRESULT WindowsDeleteString(HSTRING string)
{
    if (g_Functions.windowsDeleteString == nullptr)
        return E_UNEXPECTED;
    return g_Functions.windowsDeleteString(string);
}

HRESULT WindowsDuplicateString(HSTRING string, HSTRING* copy)
{
    if (g_Functions.windowsDuplicateString == nullptr)
        return E_UNEXPECTED;
    return g_Functions.windowsDuplicateString(string, copy);
}

const char16_t* WindowsGetStringRawBuffer(HSTRING string, uint32_t* length)
{
    // The length is left unwritten here; callers must not read it after a null answer.
    if (g_Functions.windowsGetStringRawBuffer == nullptr)
        return nullptr;
    return g_Functions.windowsGetStringRawBuffer(string, length);
}

HRESULT HStringReference::NarrowLength(size_t count, uint32_t* length)
{
    // Without this test a 64-bit count of 0x100000000 would be cut to 0 and pass for an empty
    // string, while 0xFFFFFFFF still fits.
    if (count > 0xFFFFFFFFu)
    {
        *length = 0;
        return E_INVALIDARG;
    }
    *length = static_cast<uint32_t>(count);
    return S_OK;
}

HStringReference::HStringReference(const char16_t* text) : m_Header{}, m_String(nullptr)
{
    // The characters a, b, NUL, c count as 2; null text counts as 0 and is passed on as null with
    // that length.
    size_t count = 0;
    if (text != nullptr)
    {
        while (text[count] != 0)
            ++count;
    }
    uint32_t length = 0;
    m_Result = NarrowLength(count, &length);
    // The header is a member because the string handle depends on it for as long as it is used,
    // which is also why the class cannot be copied.
    if (m_Result >= 0)
        m_Result = WindowsCreateStringReference(text, length, &m_Header, &m_String);
    if (m_Result < 0)
        m_String = nullptr;
}

bool IsSpeechRecognitionSupported()
{
    // Negative answers are cached too, so a call made before LoadWinRTFunctions would fix the
    // answer at false even once the table is filled.
    if (g_Supported >= 0)
        return g_Supported != 0;
    bool supported = false;
    HStringReference className(kRuntimeClassSpeechRecognizer);
    IInspectable* instance = nullptr;
    if (className.GetResult() >= 0 && RoActivateInstance(className.Get(), &instance) >= 0 && instance != nullptr)
    {
        ISpeechRecognizer2* recognizer = nullptr;
        // The query adds a reference of its own, so the recognizer and the instance are each
        // released.
        if (instance->QueryInterface(IID_ISpeechRecognizer2, reinterpret_cast<void**>(&recognizer)) >= 0 &&
            recognizer != nullptr)
        {
            supported = true;
            recognizer->Release();
        }
        instance->Release();
    }
    g_Supported = supported ? 1 : 0;
    return supported;
}

bool AreSameComObject(IUnknown* a, IUnknown* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // One object may expose different pointers for its interfaces; COM guarantees a stable pointer
    // only for IUnknown, so that is what gets compared.
    IUnknown* identityA = nullptr;
    IUnknown* identityB = nullptr;
    const bool gotA = a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityA)) >= 0;
    const bool gotB = b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityB)) >= 0;
    // Both queries must succeed, otherwise two failures would leave two nulls that compare equal.
    const bool same = gotA && gotB && identityA == identityB;
    if (gotA && identityA != nullptr)
        identityA->Release();
    if (gotB && identityB != nullptr)
        identityB->Release();
    return same;
}

HRESULT WaitForAsyncOperation(IAsyncOperationOfStorageFile* operation, MemoryLabel label, IStorageFile** result)
{
    if (operation == nullptr || result == nullptr)
        return E_INVALIDARG;
    *result = nullptr;
    AsyncCompletionWaiter* waiter = NewEngineComObject<AsyncCompletionWaiter>(label);
    if (waiter == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT set = operation->put_Completed(waiter);
    // With no handler installed nothing would set the event, so waiting after this failure would
    // block forever.
    if (set < 0)
    {
        waiter->Release();
        return set;
    }
    // An operation that ended before the handler was installed is no problem, since the event
    // stays set.
    const HRESULT answer = waiter->WaitForResult(result);
    // Gives up this function's reference only; the waiter lives on while the operation still holds
    // one.
    waiter->Release();
    return answer;
}
