#include "Kits/WinRT/WinRTStandIn.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "Runtime/VR/Speech/WinRTInterfaces.h"

#define WINRT_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// ---- strings

constexpr uint32_t kHeapString = 0;
constexpr uint32_t kReferenceString = 1;

// The common head of both kinds: a reference's lies in the caller's header.
struct StringHead
{
    uint32_t kind;
    uint32_t length;
    const char16_t* text;
};
static_assert(sizeof(StringHead) <= sizeof(HSTRING_HEADER), "a reference fits its header");

std::atomic<uint64_t> g_LiveStrings{0};
std::atomic<uint64_t> g_CreatedStrings{0};
std::atomic<uint64_t> g_DeletedStrings{0};
std::atomic<uint64_t> g_LiveObjects{0};
std::atomic<uint64_t> g_RoInitializeCalls{0};
std::atomic<int32_t> g_LastApartment{-1};
std::atomic<int32_t> g_RecognizerMode{0};

StringHead* HeadOf(HSTRING string)
{
    return reinterpret_cast<StringHead*>(string);
}

// A heap string: head then the characters with a terminator.
HSTRING NewHeapString(const char16_t* text, uint32_t length)
{
    void* memory = std::malloc(sizeof(StringHead) + (static_cast<size_t>(length) + 1) * sizeof(char16_t));
    if (memory == nullptr)
        return nullptr;
    StringHead* head = static_cast<StringHead*>(memory);
    char16_t* characters = reinterpret_cast<char16_t*>(head + 1);
    if (length != 0)
        std::memcpy(characters, text, length * sizeof(char16_t));
    characters[length] = 0;
    head->kind = kHeapString;
    head->length = length;
    head->text = characters;
    g_LiveStrings.fetch_add(1);
    g_CreatedStrings.fetch_add(1);
    return reinterpret_cast<HSTRING>(head);
}

HSTRING NewHeapString(const std::u16string& text)
{
    return NewHeapString(text.data(), static_cast<uint32_t>(text.size()));
}

std::u16string TextOf(HSTRING string)
{
    if (string == nullptr)
        return std::u16string();
    return std::u16string(HeadOf(string)->text, HeadOf(string)->length);
}

std::string AsciiOf(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// ---- injected results and activation counts

struct Controls
{
    std::mutex lock;
    std::map<std::string, HRESULT> injected;
    std::map<std::string, uint64_t> activations;
};

Controls& GetControls()
{
    static Controls* controls = new Controls();
    return *controls;
}

HRESULT Injected(const char* exportName)
{
    Controls& controls = GetControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    auto found = controls.injected.find(exportName);
    return found == controls.injected.end() ? S_OK : found->second;
}

void CountActivation(const std::string& className)
{
    Controls& controls = GetControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    ++controls.activations[className];
}

// ---- the kit thread

struct KitThread
{
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
    bool held = false;
    uint32_t id = 0;
    std::thread thread;
};

void KitThreadMain(KitThread* kit)
{
    {
        std::lock_guard<std::mutex> hold(kit->lock);
        kit->id = static_cast<uint32_t>(syscall(SYS_gettid));
    }
    kit->changed.notify_all();
    std::unique_lock<std::mutex> hold(kit->lock);
    for (;;)
    {
        kit->changed.wait(hold, [kit] { return !kit->held && !kit->work.empty(); });
        std::function<void()> job = std::move(kit->work.front());
        hold.unlock();
        job();
        hold.lock();
        // Popped after it ran, so a drain waits for the job itself.
        kit->work.pop_front();
        kit->changed.notify_all();
    }
}

// The thread runs for the life of the process (the module is never
// unloaded while a runtime object is alive).
KitThread& Kit()
{
    static KitThread* kit = []
    {
        KitThread* made = new KitThread();
        made->thread = std::thread(&KitThreadMain, made);
        made->thread.detach();
        std::unique_lock<std::mutex> hold(made->lock);
        made->changed.wait(hold, [made] { return made->id != 0; });
        return made;
    }();
    return *kit;
}

void RunOnKit(std::function<void()> job)
{
    KitThread& kit = Kit();
    {
        std::lock_guard<std::mutex> hold(kit.lock);
        kit.work.push_back(std::move(job));
    }
    kit.changed.notify_all();
}

// ---- objects

// IUnknown, IInspectable and IAgileObject over the primary interface
// Primary; Extra lists more interfaces the object answers with its primary
// pointer.
template<class Primary>
class RuntimeObject : public Primary
{
public:
    RuntimeObject() { g_LiveObjects.fetch_add(1); }
    virtual ~RuntimeObject() { g_LiveObjects.fetch_sub(1); }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IInspectable || iid == IID_IAgileObject || Answers(iid))
        {
            *object = static_cast<Primary*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return m_Count.fetch_add(1) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = m_Count.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetIids(uint32_t* count, IID** iids) override
    {
        if (count == nullptr || iids == nullptr)
            return E_POINTER;
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT GetRuntimeClassName(HSTRING* name) override
    {
        if (name == nullptr)
            return E_POINTER;
        *name = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetTrustLevel(TrustLevel* level) override
    {
        if (level == nullptr)
            return E_POINTER;
        *level = BaseTrust;
        return S_OK;
    }

protected:
    virtual bool Answers(const IID& iid) const = 0;

private:
    std::atomic<uint32_t> m_Count{1};
};

class StorageFile final : public RuntimeObject<IStorageFile>
{
public:
    explicit StorageFile(std::u16string path) : m_Path(std::move(path)) {}
    HRESULT get_Path(HSTRING* path) override
    {
        if (path == nullptr)
            return E_POINTER;
        *path = NewHeapString(m_Path);
        return *path != nullptr || m_Path.empty() ? S_OK : E_OUTOFMEMORY;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_IStorageFile; }
    std::u16string m_Path;
};

class FileOperation;

// The IAsyncInfo face of an operation: a second interface pointer.
class FileOperationInfo final : public IAsyncInfo
{
public:
    explicit FileOperationInfo(FileOperation* owner) : m_Owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetIids(uint32_t* count, IID** iids) override;
    HRESULT GetRuntimeClassName(HSTRING* name) override;
    HRESULT GetTrustLevel(TrustLevel* level) override;
    HRESULT get_Id(uint32_t* id) override;
    HRESULT get_Status(AsyncStatus* status) override;
    HRESULT get_ErrorCode(HRESULT* code) override;
    HRESULT Cancel() override { return S_OK; }
    HRESULT Close() override { return S_OK; }

private:
    FileOperation* m_Owner;
};

class FileOperation final : public RuntimeObject<IAsyncOperationOfStorageFile>
{
public:
    explicit FileOperation(uint32_t id) : m_Info(this), m_Id(id) {}
    ~FileOperation() override
    {
        if (m_Handler != nullptr)
            m_Handler->Release();
        if (m_Result != nullptr)
            m_Result->Release();
    }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object != nullptr && iid == IID_IAsyncInfo)
        {
            *object = &m_Info;
            AddRef();
            return S_OK;
        }
        return RuntimeObject::QueryInterface(iid, object);
    }

    HRESULT put_Completed(IAsyncOperationCompletedHandlerOfStorageFile* handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        std::unique_lock<std::mutex> hold(m_Lock);
        if (m_Handler != nullptr || m_HandlerCalled)
            return E_UNEXPECTED;
        handler->AddRef();
        m_Handler = handler;
        if (m_Status != AsyncStatusStarted)
        {
            // Ended already: the handler runs now, on the caller's thread.
            hold.unlock();
            CallHandler();
        }
        return S_OK;
    }
    HRESULT get_Completed(IAsyncOperationCompletedHandlerOfStorageFile** handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(m_Lock);
        *handler = m_Handler;
        if (m_Handler != nullptr)
            m_Handler->AddRef();
        return S_OK;
    }
    HRESULT GetResults(IStorageFile** file) override
    {
        if (file == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(m_Lock);
        *file = nullptr;
        if (m_Status != AsyncStatusCompleted)
            return m_Status == AsyncStatusStarted ? E_UNEXPECTED : m_Error;
        *file = m_Result;
        m_Result->AddRef();
        return S_OK;
    }

    // Kit thread: ends the operation and calls the handler when one is set.
    void Finish(StorageFile* result, HRESULT error)
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Result = result;
            m_Error = error;
            m_Status = result != nullptr ? AsyncStatusCompleted : AsyncStatusError;
            if (m_Handler == nullptr)
                return;
        }
        CallHandler();
    }

    uint32_t Id() const { return m_Id; }
    AsyncStatus Status()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Status;
    }
    HRESULT Error()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Error;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_IAsyncOperationOfStorageFile; }

    void CallHandler()
    {
        IAsyncOperationCompletedHandlerOfStorageFile* handler = nullptr;
        AsyncStatus status;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (m_HandlerCalled)
                return;
            m_HandlerCalled = true;
            handler = m_Handler;
            m_Handler = nullptr;
            status = m_Status;
        }
        handler->Invoke(this, status);
        handler->Release();
    }

    FileOperationInfo m_Info;
    std::mutex m_Lock;
    IAsyncOperationCompletedHandlerOfStorageFile* m_Handler = nullptr;
    bool m_HandlerCalled = false;
    AsyncStatus m_Status = AsyncStatusStarted;
    HRESULT m_Error = S_OK;
    StorageFile* m_Result = nullptr;
    uint32_t m_Id;
};

HRESULT FileOperationInfo::QueryInterface(const IID& iid, void** object)
{
    return m_Owner->QueryInterface(iid, object);
}
uint32_t FileOperationInfo::AddRef()
{
    return m_Owner->AddRef();
}
uint32_t FileOperationInfo::Release()
{
    return m_Owner->Release();
}
HRESULT FileOperationInfo::GetIids(uint32_t* count, IID** iids)
{
    return m_Owner->GetIids(count, iids);
}
HRESULT FileOperationInfo::GetRuntimeClassName(HSTRING* name)
{
    return m_Owner->GetRuntimeClassName(name);
}
HRESULT FileOperationInfo::GetTrustLevel(TrustLevel* level)
{
    return m_Owner->GetTrustLevel(level);
}
HRESULT FileOperationInfo::get_Id(uint32_t* id)
{
    if (id == nullptr)
        return E_POINTER;
    *id = m_Owner->Id();
    return S_OK;
}
HRESULT FileOperationInfo::get_Status(AsyncStatus* status)
{
    if (status == nullptr)
        return E_POINTER;
    *status = m_Owner->Status();
    return S_OK;
}
HRESULT FileOperationInfo::get_ErrorCode(HRESULT* code)
{
    if (code == nullptr)
        return E_POINTER;
    *code = m_Owner->Error();
    return S_OK;
}

std::atomic<uint32_t> g_NextOperationId{1};

class StorageFileStatics final : public RuntimeObject<IStorageFileStatics>
{
public:
    HRESULT GetFileFromPathAsync(HSTRING path, IAsyncOperationOfStorageFile** operation) override
    {
        if (operation == nullptr)
            return E_POINTER;
        *operation = nullptr;
        if (HRESULT injected = Injected("GetFileFromPathAsync"); injected != S_OK)
            return injected;
        FileOperation* made = new (std::nothrow) FileOperation(g_NextOperationId.fetch_add(1));
        if (made == nullptr)
            return E_OUTOFMEMORY;
        const std::u16string text = TextOf(path);
        made->AddRef(); // the kit thread's
        RunOnKit(
            [made, text]
            {
                struct stat info;
                const std::string name = AsciiOf(text);
                if (!name.empty() && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                    made->Finish(new StorageFile(text), S_OK);
                else
                    made->Finish(nullptr, HRESULT_FILE_NOT_FOUND);
                made->Release();
            });
        *operation = made;
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_IStorageFileStatics; }
};

class SpeechRecognizer final : public RuntimeObject<ISpeechRecognizer2>
{
private:
    bool Answers(const IID& iid) const override
    {
        return iid == IID_ISpeechRecognizer2 && g_RecognizerMode.load() != 2;
    }
};

enum class ClassKind
{
    None,
    StorageFile,
    SpeechRecognizer,
};

ClassKind FindClass(HSTRING className, std::string* ascii)
{
    const std::u16string name = TextOf(className);
    *ascii = AsciiOf(name);
    if (name == kRuntimeClassStorageFile)
        return ClassKind::StorageFile;
    if (name == kRuntimeClassSpeechRecognizer && g_RecognizerMode.load() != 1)
        return ClassKind::SpeechRecognizer;
    return ClassKind::None;
}
} // namespace

// ---- the core API set

WINRT_EXPORT HRESULT RoInitialize(RoInitType type)
{
    if (const char* trace = std::getenv("ORVEX_WINRT_TRACE"); trace != nullptr && trace[0] != 0)
    {
        std::printf("RoInitialize(%d)\n", static_cast<int>(type));
        std::fflush(stdout);
    }
    g_RoInitializeCalls.fetch_add(1);
    g_LastApartment.store(type);
    return Injected("RoInitialize");
}

WINRT_EXPORT void RoUninitialize() {}

WINRT_EXPORT HRESULT RoGetActivationFactory(HSTRING className, const IID& iid, void** factory)
{
    if (factory == nullptr)
        return E_POINTER;
    *factory = nullptr;
    if (HRESULT injected = Injected("RoGetActivationFactory"); injected != S_OK)
        return injected;
    std::string name;
    if (FindClass(className, &name) != ClassKind::StorageFile)
        return REGDB_E_CLASSNOTREG;
    CountActivation(name);
    StorageFileStatics* statics = new (std::nothrow) StorageFileStatics();
    if (statics == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = statics->QueryInterface(iid, factory);
    statics->Release();
    return result;
}

WINRT_EXPORT HRESULT RoActivateInstance(HSTRING className, IInspectable** instance)
{
    if (instance == nullptr)
        return E_POINTER;
    *instance = nullptr;
    if (HRESULT injected = Injected("RoActivateInstance"); injected != S_OK)
        return injected;
    std::string name;
    const ClassKind kind = FindClass(className, &name);
    if (kind == ClassKind::None)
        return REGDB_E_CLASSNOTREG;
    // StorageFile has no default constructor.
    if (kind != ClassKind::SpeechRecognizer)
        return E_NOTIMPL;
    CountActivation(name);
    SpeechRecognizer* made = new (std::nothrow) SpeechRecognizer();
    if (made == nullptr)
        return E_OUTOFMEMORY;
    *instance = made;
    return S_OK;
}

// ---- the string API set

WINRT_EXPORT HRESULT WindowsCreateStringReference(const char16_t* text, uint32_t length, HSTRING_HEADER* header,
                                                  HSTRING* string)
{
    if (string == nullptr || header == nullptr)
        return E_INVALIDARG;
    *string = nullptr;
    if (HRESULT injected = Injected("WindowsCreateStringReference"); injected != S_OK)
        return injected;
    if (length == 0)
        return S_OK;
    // The text must be terminated where the length says.
    if (text == nullptr || text[length] != 0)
        return E_INVALIDARG;
    StringHead* head = reinterpret_cast<StringHead*>(header);
    head->kind = kReferenceString;
    head->length = length;
    head->text = text;
    *string = reinterpret_cast<HSTRING>(head);
    return S_OK;
}

WINRT_EXPORT HRESULT WindowsDeleteString(HSTRING string)
{
    if (HRESULT injected = Injected("WindowsDeleteString"); injected != S_OK)
        return injected;
    if (string == nullptr || HeadOf(string)->kind == kReferenceString)
        return S_OK;
    g_LiveStrings.fetch_sub(1);
    g_DeletedStrings.fetch_add(1);
    std::free(HeadOf(string));
    return S_OK;
}

WINRT_EXPORT HRESULT WindowsDuplicateString(HSTRING string, HSTRING* copy)
{
    if (copy == nullptr)
        return E_INVALIDARG;
    *copy = nullptr;
    if (HRESULT injected = Injected("WindowsDuplicateString"); injected != S_OK)
        return injected;
    if (string == nullptr)
        return S_OK;
    *copy = NewHeapString(HeadOf(string)->text, HeadOf(string)->length);
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
}

WINRT_EXPORT const char16_t* WindowsGetStringRawBuffer(HSTRING string, uint32_t* length)
{
    if (string == nullptr)
    {
        if (length != nullptr)
            *length = 0;
        return u"";
    }
    if (length != nullptr)
        *length = HeadOf(string)->length;
    return HeadOf(string)->text;
}

// ---- the control surface

WINRT_EXPORT uint64_t winrtStandIn_LiveStrings()
{
    return g_LiveStrings.load();
}
WINRT_EXPORT uint64_t winrtStandIn_CreatedStrings()
{
    return g_CreatedStrings.load();
}
WINRT_EXPORT uint64_t winrtStandIn_DeletedStrings()
{
    return g_DeletedStrings.load();
}
WINRT_EXPORT uint64_t winrtStandIn_LiveObjects()
{
    return g_LiveObjects.load();
}
WINRT_EXPORT uint64_t winrtStandIn_RoInitializeCalls()
{
    return g_RoInitializeCalls.load();
}
WINRT_EXPORT int32_t winrtStandIn_LastApartment()
{
    return g_LastApartment.load();
}
WINRT_EXPORT uint64_t winrtStandIn_Activations(const char* className)
{
    Controls& controls = GetControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    auto found = controls.activations.find(className != nullptr ? className : "");
    return found == controls.activations.end() ? 0 : found->second;
}
WINRT_EXPORT void winrtStandIn_InjectResult(const char* exportName, int32_t result)
{
    if (exportName == nullptr)
        return;
    Controls& controls = GetControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    if (result == S_OK)
        controls.injected.erase(exportName);
    else
        controls.injected[exportName] = result;
}
WINRT_EXPORT void winrtStandIn_SetRecognizerMode(int32_t mode)
{
    g_RecognizerMode.store(mode);
}
WINRT_EXPORT void winrtStandIn_Reset()
{
    Controls& controls = GetControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    controls.injected.clear();
    controls.activations.clear();
    g_RecognizerMode.store(0);
    g_RoInitializeCalls.store(0);
    g_LastApartment.store(-1);
    g_CreatedStrings.store(0);
    g_DeletedStrings.store(0);
}
WINRT_EXPORT uint32_t winrtStandIn_KitThreadId()
{
    KitThread& kit = Kit();
    std::lock_guard<std::mutex> hold(kit.lock);
    return kit.id;
}
WINRT_EXPORT void winrtStandIn_RunOnKitThread(void (*function)(void* user), void* user)
{
    if (function != nullptr)
        RunOnKit([function, user] { function(user); });
}
WINRT_EXPORT void winrtStandIn_HoldKitThread(int32_t hold)
{
    KitThread& kit = Kit();
    {
        std::lock_guard<std::mutex> guard(kit.lock);
        kit.held = hold != 0;
    }
    kit.changed.notify_all();
}
WINRT_EXPORT void winrtStandIn_DrainKitThread()
{
    KitThread& kit = Kit();
    std::unique_lock<std::mutex> hold(kit.lock);
    kit.changed.wait(hold, [&kit] { return kit.work.empty(); });
}
