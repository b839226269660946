/*
 * Implements WinRT activation, HSTRING functions, file lookup and speech recognition within the
 * process, with extra exports that let a test steer and observe them. Callers get factories and
 * recognizers from RoGetActivationFactory and RoActivateInstance; asynchronous work is queued to
 * one kit thread, which ends operations and raises events. Spoken text enters through control
 * exports or an utterance script, goes to the newest living recognizer, is matched against its
 * compiled constraints and reaches the session's handlers if the session is started. So
 * constraints are compiled and the session is started before text is spoken.
 */
#include "Kits/WinRT/WinRTStandIn.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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
#include <vector>
#include <chrono>

#include "Runtime/VR/Speech/WinRTInterfaces.h"

#define WINRT_EXPORT extern "C" __attribute__((visibility("default")))

WINRT_EXPORT HRESULT WindowsDeleteString(HSTRING string);

namespace
{
// ---- strings

constexpr uint32_t kHeapString = 0;
// The kind decides who owns the memory: WindowsDeleteString frees a heap string and leaves a
// reference alone.
constexpr uint32_t kReferenceString = 1;

// The common head of both kinds: a reference's lies in the caller's header.
struct StringHead
{
    uint32_t kind;
    uint32_t length;
    // Points just behind the head for a heap string and at the caller's own characters for a
    // reference, so readers need not tell the two apart.
    const char16_t* text;
};
// WindowsCreateStringReference writes a StringHead into the caller's header; a larger head would
// overwrite the memory behind it.
static_assert(sizeof(StringHead) <= sizeof(HSTRING_HEADER), "a reference fits its header");

// Heap strings alone are counted. The live number rises on creation and falls on deletion, while
// the created and deleted numbers only grow until winrtStandIn_Reset. A leak shows as a live count
// that does not return to its earlier value.
std::atomic<uint64_t> g_LiveStrings{0};
std::atomic<uint64_t> g_CreatedStrings{0};
std::atomic<uint64_t> g_DeletedStrings{0};
// Kept by the constructor and destructor of RuntimeObject. Embedded second faces such as
// FileOperationInfo are part of their owner and are not counted.
std::atomic<uint64_t> g_LiveObjects{0};
std::atomic<uint64_t> g_RoInitializeCalls{0};
std::atomic<int32_t> g_LastApartment{-1};
// 0 offers everything. 1 makes FindClass deny the recognizer and constraint classes. 2 keeps the
// recognizer but refuses its ISpeechRecognizer2 face, and with it the continuous session.
std::atomic<int32_t> g_RecognizerMode{0};

StringHead* HeadOf(HSTRING string)
{
    return reinterpret_cast<StringHead*>(string);
}

// A heap string: head then the characters with a terminator.
HSTRING NewHeapString(const char16_t* text, uint32_t length)
{
    // One block holds head and text, so a single free ends both. For four characters on a 64-bit
    // build that is 16 bytes of head plus 5 * 2 of text, 26 in all.
    void* memory = std::malloc(sizeof(StringHead) + (static_cast<size_t>(length) + 1) * sizeof(char16_t));
    if (memory == nullptr)
        return nullptr;
    StringHead* head = static_cast<StringHead*>(memory);
    char16_t* characters = reinterpret_cast<char16_t*>(head + 1);
    // With length 0 the text pointer is not touched and may be null. The result is still a real
    // allocation, unlike the null HSTRING that WindowsCreateStringReference gives for empty text,
    // and it must be deleted too.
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

// Copies by length instead of looking for a terminator, so embedded zeros survive. A null HSTRING
// is the empty string in WinRT, not an error.
std::u16string TextOf(HSTRING string)
{
    if (string == nullptr)
        return std::u16string();
    return std::u16string(HeadOf(string)->text, HeadOf(string)->length);
}

// Used for class names and file paths. Each UTF-16 unit outside ASCII turns into one '?', so a
// surrogate pair gives two.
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
    // Guards both maps. GetControls fills the first from the environment before any other thread
    // can see the object.
    std::mutex lock;
    std::map<std::string, HRESULT> injected;
    std::map<std::string, uint64_t> activations;
    // The injected map's size: calls skip the lock while nothing is injected.
    std::atomic<size_t> injectedCount{0};
};

// ORVEX_WINRT_INJECT: "Name=result;Name=result" (results in C notation, e.g.
// 0x80045509), injected when the module first answers.
void InjectFromEnvironment(Controls& controls)
{
    const char* text = std::getenv("ORVEX_WINRT_INJECT");
    std::string rest = text != nullptr ? text : "";
    while (!rest.empty())
    {
        // Each pass takes one item and shortens rest, so the loop ends even on malformed text. For
        // "A=1;B=2" the first pass cuts off "A=1" and leaves "B=2"; the second finds no separator
        // and empties rest.
        const size_t end = rest.find(';');
        const std::string item = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        const size_t equals = item.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        // Base 0 lets strtoul accept hexadecimal, octal or decimal. 0x80045509 does not fit a
        // positive 32-bit integer, so the cast makes it negative, which is how an HRESULT marks a
        // failure.
        const HRESULT result = static_cast<HRESULT>(std::strtoul(item.c_str() + equals + 1, nullptr, 0));
        if (result != S_OK)
            controls.injected[item.substr(0, equals)] = result;
    }
    controls.injectedCount.store(controls.injected.size());
}

// Built once, on first use; other threads wait while the static is initialized. The object is not
// freed, so the detached threads can still use it while the process shuts down.
Controls& GetControls()
{
    static Controls* controls = []
    {
        Controls* made = new Controls();
        InjectFromEnvironment(*made);
        return made;
    }();
    return *controls;
}

// The hook that many methods below ask before doing their work: S_OK means go on, and another
// value is returned to the caller instead. The names are not only exports but also labels such as
// "Session.Resume". An injected result stays in force for later calls too, until it is removed.
HRESULT Injected(const char* exportName)
{
    Controls& controls = GetControls();
    // Pairs with the release store in winrtStandIn_InjectResult. A call that races with an
    // injection may still see 0 and go on; one made afterwards on the injecting thread sees the
    // new size.
    if (controls.injectedCount.load(std::memory_order_acquire) == 0)
        return S_OK;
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
    // Guards the queue, the hold flag and the id. The condition variable is notified on changes to
    // any of them, because the kit thread, Kit() and the drain wait on it with different
    // conditions.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
    // While set, jobs pile up and none is started; a job already running goes on.
    bool held = false;
    // 0 until the thread has started.
    uint32_t id = 0;
    std::thread thread;
};

// Runs jobs one at a time in the order they were queued, so a session start queued before some
// spoken text has taken effect when that text is delivered. The loop has no end.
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
        // The job is moved out, but its spent entry stays at the front while it runs. The lock is
        // dropped meanwhile so that the job can queue more work; pushing at the back of the deque
        // leaves the front entry in place, so the later pop_front removes the right one.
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
    // Returns only after the thread has stored its id, so winrtStandIn_KitThreadId does not report
    // 0. The thread gets a pointer to an object that is not freed, hence detaching it leaves
    // nothing dangling.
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

// Queues the job and returns at once. It may be called from a kit job, whose new work then runs
// after it. Objects captured by raw pointer need a reference that the job itself releases, as no
// caller waits for it.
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

    // Gives the primary pointer for the three base interfaces and for what Answers accepts, with a
    // reference for the caller; on a miss the output is null. Classes with a second face override
    // this, handle that one id and pass the rest here.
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
    // A reference unless the object is already going.
    bool TryAddRef()
    {
        // The count must not be lifted from 0, since the destructor is then already running. A
        // failed exchange reloads count, so the loop either adds to a current nonzero value or
        // sees 0 and gives up. The caller has to keep the memory in place meanwhile, which
        // TakeCurrentRecognizer does with its lock.
        uint32_t count = m_Count.load();
        while (count != 0)
        {
            if (m_Count.compare_exchange_weak(count, count + 1))
                return true;
        }
        return false;
    }
    uint32_t Release() override
    {
        // fetch_sub returns the old value, so 1 - 1 = 0 picks out the one caller that let go of
        // the last reference. The result is kept in a local because the object may be gone by the
        // return.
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
    // Tells which interfaces the derived class adds; returning false limits an object to the three
    // base ones.
    virtual bool Answers(const IID& iid) const = 0;

private:
    // Starts at the creator's reference: new needs no AddRef, and one Release balances it.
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
    // Holds no reference to its owner. The face is a member of it, and AddRef and Release go to
    // the owner's count, so a pointer to either keeps both alive.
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
    // Cancel and Close succeed without effect: the queued work runs on and the handler is still
    // called.
    HRESULT Cancel() override { return S_OK; }
    HRESULT Close() override { return S_OK; }

private:
    FileOperation* m_Owner;
};

// One file lookup, from started to completed or failed. The kit thread's Finish and the caller's
// put_Completed may come in either order, and the later one runs the handler. Both decide under
// m_Lock, so the handler is neither missed nor run twice, and the lock is let go before handler
// code runs.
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
        // The info face has its own vtable and so needs its own pointer; the reference still goes
        // to this object.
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
        // One handler for the life of the operation: a second is refused while the first waits and
        // also after it has run, when m_Handler is null again.
        if (m_Handler != nullptr || m_HandlerCalled)
            return E_UNEXPECTED;
        handler->AddRef();
        m_Handler = handler;
        if (m_Status != AsyncStatusStarted)
        {
            // Ended already: the handler runs now, on the caller's thread.
            hold.unlock();
            // CallHandler takes m_Lock itself and the mutex is not recursive, so the unlock has to
            // come first.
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
        // Before the end the call is out of order; after a failure the stored error comes back.
        // Past this check m_Result is non-null, because Finish sets Completed only together with a
        // result.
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
            // Takes over the reference that came with the new file object; the destructor releases
            // it. The state is complete before the lock is dropped, so a handler set from then on
            // finds the operation ended.
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Result = result;
            m_Error = error;
            m_Status = result != nullptr ? AsyncStatusCompleted : AsyncStatusError;
            // No handler yet: put_Completed will see the changed status and run it.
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
            // Clearing the field moves its reference to this call, which releases it after Invoke.
            // The destructor then has nothing left to release, and a handler that holds the
            // operation no longer forms a cycle with it.
            m_Handler = nullptr;
            status = m_Status;
        }
        // Invoked without the lock so that a handler may call GetResults, which takes it.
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

// These methods pass the call to the owner, so both faces share one identity: asking either for
// IUnknown gives the same pointer, as COM requires.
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
        // Copied now, since the caller may delete its string, or the buffer behind a reference, as
        // soon as this returns.
        const std::u16string text = TextOf(path);
        made->AddRef(); // the kit thread's
        RunOnKit(
            [made, text]
            {
                struct stat info;
                const std::string name = AsciiOf(text);
                // An existing regular file is needed; a directory or an empty name ends the
                // operation with HRESULT_FILE_NOT_FOUND. That error travels through the operation,
                // as the method itself returns S_OK whatever the lookup finds.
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

// ---- speech recognition

std::u16string LowerAscii(std::u16string text)
{
    for (char16_t& c : text)
    {
        // Only A to Z change. Letters outside ASCII keep their case, so phrases that differ in the
        // case of such a letter do not match.
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

std::u16string WideOf(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A property of a phrase: a key and its values (possibly none).
typedef std::vector<std::pair<std::u16string, std::vector<std::u16string>>> SemanticProperties;

struct Phrase
{
    std::u16string text;
    SemanticProperties properties;
};

// Gathers values under one entry per key: "color=red" and then "color=blue" give one color
// property with two values. New keys go to the end, so the order of first appearance is kept. A
// null value records the key alone.
void AddProperty(SemanticProperties& properties, const std::u16string& key, const std::u16string* value)
{
    for (auto& property : properties)
    {
        if (property.first == key)
        {
            if (value != nullptr)
                property.second.push_back(*value);
            return;
        }
    }
    properties.emplace_back(key, std::vector<std::u16string>());
    if (value != nullptr)
        properties.back().second.push_back(*value);
}

// Text of nothing but white space gives an empty string. For "  a b " first is 2 and last is 4, so
// 4 - 2 + 1 = 3 characters remain; the blank inside stays.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

constexpr size_t kGrammarMaxBytes = 1u << 20;
constexpr size_t kGrammarMaxLine = 4096;
constexpr size_t kGrammarMaxTags = 64;

// The grammar format: a "<grammar>" root, one phrase per "<item>...</item>"
// (an item may span lines), inside an item "<tag>key=value</tag>" sections
// ("key=" gives the key without a value). Lines longer than kGrammarMaxLine,
// files over kGrammarMaxBytes, more than kGrammarMaxTags tags in an item, an
// empty phrase, a tag without "=" or an unclosed element do not parse.
bool ParseGrammar(const std::string& path, std::vector<Phrase>* phrases)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string content;
    std::string line;
    bool fits = true;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    {
        // Checked before adding, so a file of exactly kGrammarMaxBytes still fits and one byte
        // more does not. Reading stops there, which bounds the memory a huge file can take.
        if (content.size() >= kGrammarMaxBytes)
        {
            fits = false;
            break;
        }
        content += static_cast<char>(c);
        // Holds the current line so far and starts anew at each line feed, which itself is not
        // counted: 4096 characters pass and the next one fails.
        line = c == '\n' ? std::string() : line + static_cast<char>(c);
        if (line.size() > kGrammarMaxLine)
        {
            fits = false;
            break;
        }
    }
    std::fclose(file);
    if (!fits || content.find("<grammar>") == std::string::npos)
        return false;
    size_t at = 0;
    for (;;)
    {
        // Each pass handles one item. The numbers below are tag lengths: 6 for the opening item
        // tag and 7 for the closing one. A file without items still parses, to an empty list.
        const size_t open = content.find("<item>", at);
        if (open == std::string::npos)
            break;
        const size_t close = content.find("</item>", open);
        if (close == std::string::npos)
            return false;
        std::string body = content.substr(open + 6, close - open - 6);
        at = close + 7;
        Phrase phrase;
        std::string text;
        size_t cursor = 0;
        size_t tags = 0;
        for (;;)
        {
            const size_t tag = body.find("<tag>", cursor);
            // Collects the spoken text around the tag sections. If the body is "open door"
            // followed by a section holding "act=open", text becomes "open door" and the property
            // act gets the value open. What follows the last section is added in the pass that
            // finds no further one.
            text += body.substr(cursor, tag == std::string::npos ? std::string::npos : tag - cursor);
            if (tag == std::string::npos)
                break;
            const size_t end = body.find("</tag>", tag);
            // The count goes up before the test, so 64 tags pass and the 65th fails.
            if (end == std::string::npos || ++tags > kGrammarMaxTags)
                return false;
            const std::string pair = Trim(body.substr(tag + 5, end - tag - 5));
            // Splits at the first "=", so "k=a=b" gives the key k and the value "a=b".
            const size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            const std::u16string key = WideOf(Trim(pair.substr(0, equals)));
            const std::string value = Trim(pair.substr(equals + 1));
            const std::u16string wideValue = WideOf(value);
            AddProperty(phrase.properties, key, value.empty() ? nullptr : &wideValue);
            cursor = end + 6;
        }
        // An opening bracket left in the text belongs to some element other than a tag section and
        // makes the whole file fail.
        if (text.find('<') != std::string::npos)
            return false;
        phrase.text = WideOf(Trim(text));
        if (phrase.text.empty())
            return false;
        // Phrases found before a later error stay in the list, so a caller has to drop it on
        // false, as GrammarFileConstraintFactory does.
        phrases->push_back(std::move(phrase));
    }
    return true;
}

// A set of phrases, or a dictation topic, that a recognizer can listen for. All but the enabled
// flag is const, so different threads can search it without a lock; the flag is atomic because it
// may be switched during recognition.
class Constraint final : public RuntimeObject<ISpeechRecognitionConstraint>
{
public:
    Constraint(std::vector<Phrase> phrases, bool parsed) : m_Phrases(std::move(phrases)), m_Parsed(parsed) {}
    // A dictation topic: it holds every phrase.
    explicit Constraint(int32_t scenario) : m_Parsed(true), m_Topic(true), m_Scenario(scenario) {}

    HRESULT get_IsEnabled(bool* enabled) override
    {
        if (enabled == nullptr)
            return E_POINTER;
        *enabled = m_Enabled.load();
        return S_OK;
    }
    HRESULT put_IsEnabled(bool enabled) override
    {
        if (HRESULT injected = Injected("Constraint.put_IsEnabled"); injected != S_OK)
            return injected;
        m_Enabled.store(enabled);
        return S_OK;
    }

    bool Enabled() const { return m_Enabled.load(); }
    // False for a grammar file that failed to parse; CompileConstraintsAsync turns it into a
    // compilation failure.
    bool Parsed() const { return m_Parsed; }
    int32_t Scenario() const { return m_Scenario; }
    bool IsTopic() const { return m_Topic; }
    const Phrase* Find(const std::u16string& text) const
    {
        // A topic accepts any text and answers with one empty phrase, so the result carries no
        // properties. The pointer is valid as long as the constraint.
        if (m_Topic)
            return &m_Any;
        const std::u16string lower = LowerAscii(text);
        for (const Phrase& phrase : m_Phrases)
        {
            // Whole phrases are compared, ignoring ASCII case: "Open Door" finds "open door" but
            // "open" does not. Of duplicates the first wins.
            if (LowerAscii(phrase.text) == lower)
                return &phrase;
        }
        return nullptr;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionConstraint; }
    const std::vector<Phrase> m_Phrases;
    const bool m_Parsed;
    const bool m_Topic = false;
    const int32_t m_Scenario = -1;
    const Phrase m_Any;
    std::atomic<bool> m_Enabled{true};
};

// What the recognizer did, in order (for the suites).
struct SpeechLog
{
    std::mutex lock;
    std::string text;
};

SpeechLog& GetSpeechLog()
{
    static SpeechLog* log = new SpeechLog();
    return *log;
}

// Entries run together as "Append;Compile;Start;" and are read back by winrtStandIn_SpeechLog.
// They come from the kit thread as well as from callers' threads, hence the lock.
void LogSpeech(const char* entry)
{
    SpeechLog& log = GetSpeechLog();
    std::lock_guard<std::mutex> hold(log.lock);
    log.text += entry;
    log.text += ';';
}

// The constraints as the application lists them. Editing the list does not affect recognition
// until CompileConstraintsAsync takes a snapshot. There is one reference per entry, so a
// constraint appended twice is held twice.
class ConstraintList final : public RuntimeObject<IVectorOfConstraint>
{
public:
    ~ConstraintList() override
    {
        for (Constraint* item : m_Items)
            item->Release();
    }
    HRESULT GetAt(uint32_t index, ISpeechRecognitionConstraint** item) override
    {
        if (item == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(m_Lock);
        *item = nullptr;
        if (index >= m_Items.size())
            return E_BOUNDS;
        *item = m_Items[index];
        m_Items[index]->AddRef();
        return S_OK;
    }
    HRESULT get_Size(uint32_t* size) override
    {
        if (size == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(m_Lock);
        *size = static_cast<uint32_t>(m_Items.size());
        return S_OK;
    }
    HRESULT Append(ISpeechRecognitionConstraint* item) override
    {
        if (HRESULT injected = Injected("Constraints.Append"); injected != S_OK)
            return injected;
        if (item == nullptr)
            return E_POINTER;
        // Only the runtime's own constraints belong in the list.
        Constraint* constraint = dynamic_cast<Constraint*>(item);
        if (constraint == nullptr)
            return E_INVALIDARG;
        LogSpeech("Append");
        std::lock_guard<std::mutex> hold(m_Lock);
        constraint->AddRef();
        m_Items.push_back(constraint);
        return S_OK;
    }
    HRESULT Clear() override
    {
        if (HRESULT injected = Injected("Constraints.Clear"); injected != S_OK)
            return injected;
        LogSpeech("Clear");
        std::lock_guard<std::mutex> hold(m_Lock);
        for (Constraint* item : m_Items)
            item->Release();
        m_Items.clear();
        return S_OK;
    }

    // Counted references of the constraints listed now.
    std::vector<Constraint*> Snapshot()
    {
        // The references are added under the lock, so a Clear on another thread cannot free an
        // item between copying and counting. The receiver must release the entries, for which
        // ReleaseAll serves.
        std::lock_guard<std::mutex> hold(m_Lock);
        for (Constraint* item : m_Items)
            item->AddRef();
        return m_Items;
    }

private:
    bool Answers(const IID&) const override { return false; }
    std::mutex m_Lock;
    std::vector<Constraint*> m_Items;
};

void ReleaseAll(std::vector<Constraint*>& constraints)
{
    for (Constraint* item : constraints)
        item->Release();
    constraints.clear();
}

// An asynchronous operation that ends on the kit thread: Handler::Invoke
// (Interface*, status) runs once, when both the end and a handler are there.
template<class Interface, class Handler>
class PendingOperation : public RuntimeObject<Interface>
{
public:
    ~PendingOperation() override
    {
        if (m_Handler != nullptr)
            m_Handler->Release();
    }
    HRESULT put_Completed(Handler* handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        std::unique_lock<std::mutex> hold(m_Lock);
        if (m_Handler != nullptr || m_HandlerCalled)
            return E_UNEXPECTED;
        handler->AddRef();
        m_Handler = handler;
        // Read under the same lock that End takes, so either End sees the handler or this call
        // sees the end.
        const bool ended = m_Status != AsyncStatusStarted;
        hold.unlock();
        if (ended)
            CallHandler();
        return S_OK;
    }
    HRESULT get_Completed(Handler** handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(m_Lock);
        *handler = m_Handler;
        if (m_Handler != nullptr)
            m_Handler->AddRef();
        return S_OK;
    }

    // Kit thread.
    void End(HRESULT error)
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Error = error;
            // HRESULT successes are zero or positive, so a negative value is what makes the status
            // Error.
            m_Status = error >= 0 ? AsyncStatusCompleted : AsyncStatusError;
            if (m_Handler == nullptr)
                return;
        }
        CallHandler();
    }

protected:
    HRESULT Error()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Status == AsyncStatusStarted ? E_UNEXPECTED : m_Error;
    }

private:
    bool Answers(const IID&) const override { return false; }
    void CallHandler()
    {
        Handler* handler = nullptr;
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
        // The handler is already detached and the lock released, so it may ask for results or drop
        // its reference to the operation; the kit job that called End still holds one of its own.
        handler->Invoke(this, status);
        handler->Release();
    }

    std::mutex m_Lock;
    Handler* m_Handler = nullptr;
    bool m_HandlerCalled = false;
    AsyncStatus m_Status = AsyncStatusStarted;
    HRESULT m_Error = S_OK;
};

// An action has no value to give: GetResults just tells whether the session's work succeeded, for
// example E_UNEXPECTED after a pause while idle.
class AsyncAction final : public PendingOperation<IAsyncAction, IAsyncActionCompletedHandler>
{
public:
    HRESULT GetResults() override
    {
        if (HRESULT injected = Injected("Action.GetResults"); injected != S_OK)
            return injected;
        return Error();
    }
};

class CompilationResult final : public RuntimeObject<ISpeechRecognitionCompilationResult>
{
public:
    explicit CompilationResult(SpeechRecognitionResultStatus status) : m_Status(status) {}
    HRESULT get_Status(SpeechRecognitionResultStatus* status) override
    {
        if (status == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("CompilationResult.Status"); injected != S_OK)
            return injected;
        *status = m_Status;
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionCompilationResult; }
    const SpeechRecognitionResultStatus m_Status;
};

// Two kinds of failure are kept apart. A grammar that does not compile ends the operation as
// Completed, with the failure in the result's status; a negative value passed to End makes the
// operation itself fail and gives no result object.
class CompileOperation final
    : public PendingOperation<IAsyncOperationOfCompilationResult, ICompilationCompletedHandler>
{
public:
    HRESULT GetResults(ISpeechRecognitionCompilationResult** result) override
    {
        if (result == nullptr)
            return E_POINTER;
        *result = nullptr;
        if (HRESULT injected = Injected("Compile.GetResults"); injected != S_OK)
            return injected;
        if (HRESULT error = Error(); error < 0)
            return error;
        *result = new CompilationResult(m_Status.load());
        return S_OK;
    }
    // To be set before End, because a handler may call GetResults from inside End.
    void SetStatus(SpeechRecognitionResultStatus status) { m_Status.store(status); }

private:
    std::atomic<SpeechRecognitionResultStatus> m_Status{SpeechResultSuccess};
};

// A fixed list with its own copy of the strings, so it outlives the result it came from. Strings
// handed out are new heap strings that the caller deletes.
class StringView final : public RuntimeObject<IVectorViewOfString>
{
public:
    explicit StringView(std::vector<std::u16string> items) : m_Items(std::move(items)) {}
    HRESULT GetAt(uint32_t index, HSTRING* item) override
    {
        if (item == nullptr)
            return E_POINTER;
        *item = nullptr;
        if (index >= m_Items.size())
            return E_BOUNDS;
        *item = NewHeapString(m_Items[index]);
        return S_OK;
    }
    HRESULT get_Size(uint32_t* size) override
    {
        if (size == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("Values.Size"); injected != S_OK)
            return injected;
        *size = static_cast<uint32_t>(m_Items.size());
        return S_OK;
    }
    HRESULT IndexOf(HSTRING value, uint32_t* index, bool* found) override
    {
        if (index == nullptr || found == nullptr)
            return E_POINTER;
        *found = false;
        *index = 0;
        for (size_t i = 0; i < m_Items.size(); ++i)
        {
            if (m_Items[i] == TextOf(value))
            {
                *found = true;
                *index = static_cast<uint32_t>(i);
                break;
            }
        }
        return S_OK;
    }
    HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) override
    {
        if (actual == nullptr || (items == nullptr && capacity != 0))
            return E_POINTER;
        *actual = 0;
        // A start equal to the size is allowed and gives 0 values, so a reader can run up to the
        // end without an error.
        if (start > m_Items.size())
            return E_BOUNDS;
        uint32_t count = static_cast<uint32_t>(m_Items.size()) - start;
        // The runtime may hand back fewer values than asked for.
        if (const uint64_t cut = g_GetManyLimit.load(); cut != 0 && count > cut)
            count = static_cast<uint32_t>(cut);
        // Five items from start 1 leave 4; a limit of 2 cuts that to 2; a capacity of 3 changes
        // nothing. So actual is 2, and the reader has to call again from 3 for the rest.
        if (count > capacity)
            count = capacity;
        for (uint32_t i = 0; i < count; ++i)
            items[i] = NewHeapString(m_Items[start + i]);
        *actual = count;
        return S_OK;
    }

    static std::atomic<uint64_t> g_GetManyLimit;

private:
    bool Answers(const IID& iid) const override { return iid == IID_IVectorViewOfString; }
    const std::vector<std::u16string> m_Items;
};
std::atomic<uint64_t> StringView::g_GetManyLimit{0};

class PropertyPair final : public RuntimeObject<IKeyValuePairOfSemanticProperty>
{
public:
    PropertyPair(std::u16string key, std::vector<std::u16string> values)
        : m_Key(std::move(key)), m_Values(std::move(values))
    {
    }
    HRESULT get_Key(HSTRING* key) override
    {
        if (key == nullptr)
            return E_POINTER;
        *key = NewHeapString(m_Key);
        return S_OK;
    }
    HRESULT get_Value(IVectorViewOfString** values) override
    {
        if (values == nullptr)
            return E_POINTER;
        *values = new StringView(m_Values);
        return S_OK;
    }

private:
    bool Answers(const IID&) const override { return false; }
    const std::u16string m_Key;
    const std::vector<std::u16string> m_Values;
};

// Walks a private copy of the properties, so it stays valid when the map is released. It starts on
// the first entry: callers test get_HasCurrent before the first get_Current and then use MoveNext.
class PropertyIterator final : public RuntimeObject<IIteratorOfSemanticProperty>
{
public:
    explicit PropertyIterator(SemanticProperties properties) : m_Properties(std::move(properties)) {}
    HRESULT get_Current(IKeyValuePairOfSemanticProperty** current) override
    {
        if (current == nullptr)
            return E_POINTER;
        *current = nullptr;
        if (HRESULT injected = Injected("Properties.Current"); injected != S_OK)
            return injected;
        if (m_Index >= m_Properties.size())
            return E_BOUNDS;
        *current = new PropertyPair(m_Properties[m_Index].first, m_Properties[m_Index].second);
        return S_OK;
    }
    HRESULT get_HasCurrent(bool* hasCurrent) override
    {
        if (hasCurrent == nullptr)
            return E_POINTER;
        *hasCurrent = m_Index < m_Properties.size();
        return S_OK;
    }
    HRESULT MoveNext(bool* hasCurrent) override
    {
        if (hasCurrent == nullptr)
            return E_POINTER;
        // The index stops at the size, so another MoveNext at the end stays there and keeps giving
        // false.
        if (m_Index < m_Properties.size())
            ++m_Index;
        *hasCurrent = m_Index < m_Properties.size();
        return S_OK;
    }

private:
    bool Answers(const IID&) const override { return false; }
    const SemanticProperties m_Properties;
    size_t m_Index = 0;
};

class PropertyMap;

// The map's iterable face: a second interface pointer.
class PropertyMapIterable final : public IIterableOfSemanticProperty
{
public:
    explicit PropertyMapIterable(PropertyMap* owner) : m_Owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetIids(uint32_t* count, IID** iids) override;
    HRESULT GetRuntimeClassName(HSTRING* name) override;
    HRESULT GetTrustLevel(TrustLevel* level) override;
    HRESULT First(IIteratorOfSemanticProperty** first) override;

private:
    PropertyMap* m_Owner;
};

// The properties of a result, readable by key or, through the iterable face, in order. Lookups and
// iterators hand out new objects with copies, so nothing they give points back into the map.
class PropertyMap final : public RuntimeObject<IMapViewOfSemanticProperties>
{
public:
    explicit PropertyMap(SemanticProperties properties) : m_Iterable(this), m_Properties(std::move(properties)) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object != nullptr && iid == IID_IIterableOfSemanticProperty)
        {
            *object = nullptr;
            if (HRESULT injected = Injected("Properties.QueryIterable"); injected != S_OK)
                return injected;
            *object = &m_Iterable;
            AddRef();
            return S_OK;
        }
        return RuntimeObject::QueryInterface(iid, object);
    }
    HRESULT Lookup(HSTRING key, IVectorViewOfString** values) override
    {
        if (values == nullptr)
            return E_POINTER;
        *values = nullptr;
        for (const auto& property : m_Properties)
        {
            if (property.first == TextOf(key))
            {
                *values = new StringView(property.second);
                return S_OK;
            }
        }
        // A missing key is an error, not an empty view; an empty view means the key is there
        // without values.
        return E_BOUNDS;
    }
    HRESULT get_Size(uint32_t* size) override
    {
        if (size == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("Properties.Size"); injected != S_OK)
            return injected;
        *size = static_cast<uint32_t>(m_Properties.size());
        return S_OK;
    }
    HRESULT HasKey(HSTRING key, bool* found) override
    {
        if (found == nullptr)
            return E_POINTER;
        *found = false;
        for (const auto& property : m_Properties)
            *found = *found || property.first == TextOf(key);
        return S_OK;
    }
    HRESULT First(IIteratorOfSemanticProperty** first)
    {
        if (first == nullptr)
            return E_POINTER;
        *first = new PropertyIterator(m_Properties);
        return S_OK;
    }

private:
    bool Answers(const IID&) const override { return false; }
    PropertyMapIterable m_Iterable;
    const SemanticProperties m_Properties;
};

HRESULT PropertyMapIterable::QueryInterface(const IID& iid, void** object)
{
    return m_Owner->QueryInterface(iid, object);
}
uint32_t PropertyMapIterable::AddRef()
{
    return m_Owner->AddRef();
}
uint32_t PropertyMapIterable::Release()
{
    return m_Owner->Release();
}
HRESULT PropertyMapIterable::GetIids(uint32_t* count, IID** iids)
{
    return m_Owner->GetIids(count, iids);
}
HRESULT PropertyMapIterable::GetRuntimeClassName(HSTRING* name)
{
    return m_Owner->GetRuntimeClassName(name);
}
HRESULT PropertyMapIterable::GetTrustLevel(TrustLevel* level)
{
    return m_Owner->GetTrustLevel(level);
}
HRESULT PropertyMapIterable::First(IIteratorOfSemanticProperty** first)
{
    return m_Owner->First(first);
}

class SemanticInterpretation final : public RuntimeObject<ISpeechRecognitionSemanticInterpretation>
{
public:
    explicit SemanticInterpretation(SemanticProperties properties) : m_Properties(std::move(properties)) {}
    HRESULT get_Properties(IMapViewOfSemanticProperties** properties) override
    {
        if (properties == nullptr)
            return E_POINTER;
        *properties = nullptr;
        if (HRESULT injected = Injected("Interpretation.Properties"); injected != S_OK)
            return injected;
        *properties = new PropertyMap(m_Properties);
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionSemanticInterpretation; }
    const SemanticProperties m_Properties;
};

class RecognitionResult;

class ResultView final : public RuntimeObject<IVectorViewOfRecognitionResult>
{
public:
    explicit ResultView(std::vector<RecognitionResult*> items);
    ~ResultView() override;
    HRESULT GetAt(uint32_t index, ISpeechRecognitionResult** item) override;
    HRESULT get_Size(uint32_t* size) override
    {
        if (size == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("Alternates.Size"); injected != S_OK)
            return injected;
        *size = static_cast<uint32_t>(m_Items.size());
        return S_OK;
    }

private:
    bool Answers(const IID&) const override { return false; }
    std::vector<RecognitionResult*> m_Items;
};

// The result's second face: its start time and duration.
class RecognitionResultTiming final : public ISpeechRecognitionResult2
{
public:
    explicit RecognitionResultTiming(RecognitionResult* owner) : m_Owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetIids(uint32_t* count, IID** iids) override;
    HRESULT GetRuntimeClassName(HSTRING* name) override;
    HRESULT GetTrustLevel(TrustLevel* level) override;
    HRESULT get_PhraseStartTime(int64_t* start) override;
    HRESULT get_PhraseDuration(int64_t* duration) override;

private:
    RecognitionResult* m_Owner;
};

// One recognized phrase with its confidence, matched constraint, properties and alternates. Speak
// assembles it on the kit thread, and after Deliver it no longer changes, which is why its getters
// take no lock.
class RecognitionResult final : public RuntimeObject<ISpeechRecognitionResult>
{
public:
    RecognitionResult(std::u16string text, SpeechRecognitionConfidence confidence, Constraint* constraint,
                      SemanticProperties properties, int64_t start, int64_t duration)
        : m_Timing(this), m_Text(std::move(text)), m_Confidence(confidence), m_Constraint(constraint),
          m_Properties(std::move(properties)), m_Start(start), m_Duration(duration)
    {
        // Null when no constraint matched; such a result still has its text, and get_Constraint
        // gives null with S_OK.
        if (m_Constraint != nullptr)
            m_Constraint->AddRef();
    }
    ~RecognitionResult() override
    {
        if (m_Constraint != nullptr)
            m_Constraint->Release();
        // These references were taken over by AddAlternate, so they are released without having
        // been added here.
        for (RecognitionResult* alternate : m_Alternates)
            alternate->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object != nullptr && iid == IID_ISpeechRecognitionResult2)
        {
            *object = nullptr;
            if (HRESULT injected = Injected("Result.QueryResult2"); injected != S_OK)
                return injected;
            *object = &m_Timing;
            AddRef();
            return S_OK;
        }
        return RuntimeObject::QueryInterface(iid, object);
    }
    HRESULT get_Status(SpeechRecognitionResultStatus* status) override
    {
        if (status == nullptr)
            return E_POINTER;
        *status = SpeechResultSuccess;
        return S_OK;
    }
    HRESULT get_Text(HSTRING* text) override
    {
        if (text == nullptr)
            return E_POINTER;
        *text = nullptr;
        if (HRESULT injected = Injected("Result.Text"); injected != S_OK)
            return injected;
        *text = NewHeapString(m_Text);
        return S_OK;
    }
    HRESULT get_Confidence(SpeechRecognitionConfidence* confidence) override
    {
        if (confidence == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("Result.Confidence"); injected != S_OK)
            return injected;
        *confidence = m_Confidence;
        return S_OK;
    }
    HRESULT get_SemanticInterpretation(ISpeechRecognitionSemanticInterpretation** interpretation) override
    {
        if (interpretation == nullptr)
            return E_POINTER;
        *interpretation = nullptr;
        if (HRESULT injected = Injected("Result.SemanticInterpretation"); injected != S_OK)
            return injected;
        *interpretation = new SemanticInterpretation(m_Properties);
        return S_OK;
    }
    HRESULT GetAlternates(uint32_t maxAlternates, IVectorViewOfRecognitionResult** alternates) override
    {
        if (alternates == nullptr)
            return E_POINTER;
        *alternates = nullptr;
        if (HRESULT injected = Injected("Result.GetAlternates"); injected != S_OK)
            return injected;
        std::vector<RecognitionResult*> items;
        // maxAlternates caps the list. The pointers in items are borrowed; ResultView adds
        // references of its own.
        for (size_t i = 0; i < m_Alternates.size() && i < maxAlternates; ++i)
            items.push_back(m_Alternates[i]);
        *alternates = new ResultView(items);
        return S_OK;
    }
    HRESULT get_Constraint(ISpeechRecognitionConstraint** constraint) override
    {
        if (constraint == nullptr)
            return E_POINTER;
        *constraint = nullptr;
        if (HRESULT injected = Injected("Result.Constraint"); injected != S_OK)
            return injected;
        *constraint = m_Constraint;
        if (m_Constraint != nullptr)
            m_Constraint->AddRef();
        return S_OK;
    }

    // Takes the alternate's reference.
    void AddAlternate(RecognitionResult* alternate) { m_Alternates.push_back(alternate); }
    int64_t Start() const { return m_Start; }
    int64_t Duration() const { return m_Duration; }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionResult; }
    RecognitionResultTiming m_Timing;
    const std::u16string m_Text;
    const SpeechRecognitionConfidence m_Confidence;
    Constraint* m_Constraint;
    const SemanticProperties m_Properties;
    const int64_t m_Start;
    const int64_t m_Duration;
    std::vector<RecognitionResult*> m_Alternates;
};

ResultView::ResultView(std::vector<RecognitionResult*> items) : m_Items(std::move(items))
{
    for (RecognitionResult* item : m_Items)
        item->AddRef();
}
ResultView::~ResultView()
{
    for (RecognitionResult* item : m_Items)
        item->Release();
}
HRESULT ResultView::GetAt(uint32_t index, ISpeechRecognitionResult** item)
{
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    if (HRESULT injected = Injected("Alternates.GetAt"); injected != S_OK)
        return injected;
    if (index >= m_Items.size())
        return E_BOUNDS;
    *item = m_Items[index];
    m_Items[index]->AddRef();
    return S_OK;
}

HRESULT RecognitionResultTiming::QueryInterface(const IID& iid, void** object)
{
    return m_Owner->QueryInterface(iid, object);
}
uint32_t RecognitionResultTiming::AddRef()
{
    return m_Owner->AddRef();
}
uint32_t RecognitionResultTiming::Release()
{
    return m_Owner->Release();
}
HRESULT RecognitionResultTiming::GetIids(uint32_t* count, IID** iids)
{
    return m_Owner->GetIids(count, iids);
}
HRESULT RecognitionResultTiming::GetRuntimeClassName(HSTRING* name)
{
    return m_Owner->GetRuntimeClassName(name);
}
HRESULT RecognitionResultTiming::GetTrustLevel(TrustLevel* level)
{
    return m_Owner->GetTrustLevel(level);
}
HRESULT RecognitionResultTiming::get_PhraseStartTime(int64_t* start)
{
    if (start == nullptr)
        return E_POINTER;
    if (HRESULT injected = Injected("Result.PhraseStartTime"); injected != S_OK)
        return injected;
    *start = m_Owner->Start();
    return S_OK;
}
HRESULT RecognitionResultTiming::get_PhraseDuration(int64_t* duration)
{
    if (duration == nullptr)
        return E_POINTER;
    if (HRESULT injected = Injected("Result.PhraseDuration"); injected != S_OK)
        return injected;
    *duration = m_Owner->Duration();
    return S_OK;
}

class CompletedArguments final : public RuntimeObject<ISpeechContinuousRecognitionCompletedEventArgs>
{
public:
    explicit CompletedArguments(SpeechRecognitionResultStatus status) : m_Status(status) {}
    HRESULT get_Status(SpeechRecognitionResultStatus* status) override
    {
        if (status == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("Completed.Status"); injected != S_OK)
            return injected;
        *status = m_Status;
        return S_OK;
    }

private:
    bool Answers(const IID&) const override { return false; }
    const SpeechRecognitionResultStatus m_Status;
};

class ResultArguments final : public RuntimeObject<ISpeechContinuousRecognitionResultGeneratedEventArgs>
{
public:
    // Holds its own reference, since a handler may keep the arguments after Speak has released the
    // result.
    explicit ResultArguments(RecognitionResult* result) : m_Result(result) { m_Result->AddRef(); }
    ~ResultArguments() override { m_Result->Release(); }
    HRESULT get_Result(ISpeechRecognitionResult** result) override
    {
        if (result == nullptr)
            return E_POINTER;
        *result = nullptr;
        if (HRESULT injected = Injected("ResultGenerated.Result"); injected != S_OK)
            return injected;
        *result = m_Result;
        m_Result->AddRef();
        return S_OK;
    }

private:
    bool Answers(const IID&) const override { return false; }
    RecognitionResult* m_Result;
};

// winrtStandIn_SessionState passes these numbers to its callers, so changing them changes that
// export.
enum SessionState : int32_t
{
    kSessionIdle = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
};

void StartUtterances();

// Continuous listening as a small state machine: start leads from idle to started, pause and
// resume switch between started and paused, and stop or End returns to idle. Start, stop and pause
// act on the kit thread, in queue order with spoken text; Resume acts at once on the caller's
// thread. Completed handlers are called from End alone, result handlers from Deliver alone.
class RecognitionSession final : public RuntimeObject<ISpeechContinuousRecognitionSession>
{
public:
    ~RecognitionSession() override
    {
        for (auto& entry : m_Completed)
            entry.second->Release();
        for (auto& entry : m_Results)
            entry.second->Release();
    }
    HRESULT StartAsync(IAsyncAction** action) override
    {
        return Act("Session.StartAsync", action,
                   [this]
                   {
                       // Checked when the job runs, not when the method is called. Starting twice
                       // therefore still returns S_OK with an action, and E_UNEXPECTED reaches the
                       // caller through that action.
                       if (m_State.load() != kSessionIdle)
                           return E_UNEXPECTED;
                       LogSpeech("Start");
                       m_State.store(kSessionStarted);
                       // Comes after the state is set, so that the script's thread can find the
                       // session listening.
                       StartUtterances();
                       return S_OK;
                   });
    }
    HRESULT StopAsync(IAsyncAction** action) override
    {
        return Act("Session.StopAsync", action,
                   [this]
                   {
                       if (m_State.load() == kSessionIdle)
                           return E_UNEXPECTED;
                       LogSpeech("Stop");
                       m_State.store(kSessionIdle);
                       return S_OK;
                   });
    }
    HRESULT PauseAsync(IAsyncAction** action) override
    {
        return Act("Session.PauseAsync", action,
                   [this]
                   {
                       if (m_State.load() != kSessionStarted)
                           return E_UNEXPECTED;
                       LogSpeech("Pause");
                       m_State.store(kSessionPaused);
                       return S_OK;
                   });
    }
    HRESULT Resume() override
    {
        if (HRESULT injected = Injected("Session.Resume"); injected != S_OK)
            return injected;
        int32_t paused = kSessionPaused;
        // The exchange tests and sets in one step, so of two callers at the same time one resumes
        // and the other gets E_UNEXPECTED.
        if (!m_State.compare_exchange_strong(paused, kSessionStarted))
            return E_UNEXPECTED;
        LogSpeech("Resume");
        return S_OK;
    }
    HRESULT add_Completed(ISessionCompletedHandler* handler, EventRegistrationToken* token) override
    {
        return Add("Session.add_Completed", m_Completed, handler, token);
    }
    HRESULT remove_Completed(EventRegistrationToken token) override { return Remove(m_Completed, token); }
    HRESULT add_ResultGenerated(ISessionResultGeneratedHandler* handler, EventRegistrationToken* token) override
    {
        return Add("Session.add_ResultGenerated", m_Results, handler, token);
    }
    HRESULT remove_ResultGenerated(EventRegistrationToken token) override { return Remove(m_Results, token); }
    HRESULT get_AutoStopSilenceTimeout(int64_t* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("Session.get_AutoStopSilenceTimeout"); injected != S_OK)
            return injected;
        *value = m_AutoStop.load();
        return S_OK;
    }
    HRESULT put_AutoStopSilenceTimeout(int64_t value) override
    {
        if (HRESULT injected = Injected("Session.put_AutoStopSilenceTimeout"); injected != S_OK)
            return injected;
        m_AutoStop.store(value);
        return S_OK;
    }

    int32_t State() const { return m_State.load(); }

    // Kit thread: the session ends with the status.
    void End(SpeechRecognitionResultStatus status)
    {
        // Idle before the handlers run, so a handler may start the session again; that start is
        // queued behind the present job.
        m_State.store(kSessionIdle);
        LogSpeech("End");
        CompletedArguments* arguments = new CompletedArguments(status);
        for (ISessionCompletedHandler* handler : Handlers(m_Completed))
        {
            handler->Invoke(this, arguments);
            handler->Release();
        }
        arguments->Release();
    }
    // Kit thread: a result, when the session listens.
    bool Deliver(RecognitionResult* result)
    {
        // While paused or idle the result is dropped, not kept for later.
        if (m_State.load() != kSessionStarted)
            return false;
        ResultArguments* arguments = new ResultArguments(result);
        for (ISessionResultGeneratedHandler* handler : Handlers(m_Results))
        {
            handler->Invoke(this, arguments);
            handler->Release();
        }
        arguments->Release();
        return true;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechContinuousRecognitionSession; }

    // The shared frame of the asynchronous methods: it creates the action, runs work on the kit
    // thread and ends the action with its result. The job holds references to session and action,
    // so the caller may release either before the job runs. work comes before the handler, which
    // therefore sees the new state.
    template<class Work>
    HRESULT Act(const char* name, IAsyncAction** action, Work work)
    {
        if (action == nullptr)
            return E_POINTER;
        *action = nullptr;
        if (HRESULT injected = Injected(name); injected != S_OK)
            return injected;
        AsyncAction* made = new AsyncAction();
        made->AddRef(); // the kit thread's
        AddRef();
        RunOnKit(
            [this, made, work]
            {
                made->End(work());
                made->Release();
                Release();
            });
        *action = made;
        return S_OK;
    }

    template<class Handler>
    HRESULT Add(const char* name, std::map<int64_t, Handler*>& handlers, Handler* handler,
                EventRegistrationToken* token)
    {
        if (handler == nullptr || token == nullptr)
            return E_POINTER;
        token->value = 0;
        if (HRESULT injected = Injected(name); injected != S_OK)
            return injected;
        std::lock_guard<std::mutex> hold(m_Lock);
        handler->AddRef();
        // One counter serves both events, so a token of one event is not found in the map of the
        // other. The first token is 1, which leaves 0 for a failed registration.
        token->value = ++m_NextToken;
        handlers[token->value] = handler;
        return S_OK;
    }
    template<class Handler>
    HRESULT Remove(std::map<int64_t, Handler*>& handlers, EventRegistrationToken token)
    {
        Handler* handler = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            auto found = handlers.find(token.value);
            if (found == handlers.end())
                return E_INVALIDARG;
            handler = found->second;
            handlers.erase(found);
        }
        // Released after the lock is dropped: if this was the last reference, the handler's
        // destructor runs and may call back into the session.
        handler->Release();
        return S_OK;
    }
    template<class Handler>
    std::vector<Handler*> Handlers(std::map<int64_t, Handler*>& handlers)
    {
        // A counted copy, so that handlers can be added or removed while others are being called.
        // One removed after the copy still gets this event. The map is ordered by token, so
        // handlers run in the order they were added.
        std::lock_guard<std::mutex> hold(m_Lock);
        std::vector<Handler*> list;
        for (auto& entry : handlers)
        {
            entry.second->AddRef();
            list.push_back(entry.second);
        }
        return list;
    }

    std::mutex m_Lock;
    std::atomic<int32_t> m_State{kSessionIdle};
    // Two seconds, the platform's default.
    std::atomic<int64_t> m_AutoStop{20000000};
    int64_t m_NextToken = 0;
    std::map<int64_t, ISessionCompletedHandler*> m_Completed;
    std::map<int64_t, ISessionResultGeneratedHandler*> m_Results;
};

class Hypothesis final : public RuntimeObject<ISpeechRecognitionHypothesis>
{
public:
    explicit Hypothesis(std::u16string text) : m_Text(std::move(text)) {}
    HRESULT get_Text(HSTRING* text) override
    {
        if (text == nullptr)
            return E_POINTER;
        *text = nullptr;
        if (HRESULT injected = Injected("Hypothesis.Text"); injected != S_OK)
            return injected;
        *text = NewHeapString(m_Text);
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionHypothesis; }
    const std::u16string m_Text;
};

class HypothesisArguments final : public RuntimeObject<ISpeechRecognitionHypothesisGeneratedEventArgs>
{
public:
    explicit HypothesisArguments(std::u16string text) : m_Text(std::move(text)) {}
    HRESULT get_Hypothesis(ISpeechRecognitionHypothesis** hypothesis) override
    {
        if (hypothesis == nullptr)
            return E_POINTER;
        *hypothesis = nullptr;
        if (HRESULT injected = Injected("HypothesisGenerated.Hypothesis"); injected != S_OK)
            return injected;
        *hypothesis = new Hypothesis(m_Text);
        return S_OK;
    }

private:
    bool Answers(const IID&) const override { return false; }
    const std::u16string m_Text;
};

// Values are in WinRT's units of 100 ns, so 10000000 makes one second.
class RecognizerTimeouts final : public RuntimeObject<ISpeechRecognizerTimeouts>
{
public:
    HRESULT get_InitialSilenceTimeout(int64_t* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        if (HRESULT injected = Injected("Timeouts.get_InitialSilenceTimeout"); injected != S_OK)
            return injected;
        *value = m_Initial.load();
        return S_OK;
    }
    HRESULT put_InitialSilenceTimeout(int64_t value) override
    {
        if (HRESULT injected = Injected("Timeouts.put_InitialSilenceTimeout"); injected != S_OK)
            return injected;
        m_Initial.store(value);
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognizerTimeouts; }
    // Five seconds, the platform's default.
    std::atomic<int64_t> m_Initial{50000000};
};

class SpeechRecognizer;

// The recognizer's second face: its continuous session.
class SpeechRecognizerSession final : public ISpeechRecognizer2
{
public:
    // Another embedded face without a reference of its own. Besides the session it carries the
    // hypothesis event, whose handlers are stored in the owner.
    explicit SpeechRecognizerSession(SpeechRecognizer* owner) : m_Owner(owner) {}
    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetIids(uint32_t* count, IID** iids) override;
    HRESULT GetRuntimeClassName(HSTRING* name) override;
    HRESULT GetTrustLevel(TrustLevel* level) override;
    HRESULT get_ContinuousRecognitionSession(ISpeechContinuousRecognitionSession** session) override;
    HRESULT add_HypothesisGenerated(IHypothesisGeneratedHandler* handler, EventRegistrationToken* token) override;
    HRESULT remove_HypothesisGenerated(EventRegistrationToken token) override;

private:
    SpeechRecognizer* m_Owner;
};

void SetCurrentRecognizer(SpeechRecognizer* recognizer);
void ForgetCurrentRecognizer(SpeechRecognizer* recognizer);

// Ties together the list the application edits, the compiled set used for matching, the session
// that carries results and the timeouts. m_Lock guards the compiled set and the hypothesis
// handlers; the session has a lock of its own. Text arrives from Speak, which calls Hypothesize,
// then MakeResult and then the session's Deliver.
class SpeechRecognizer final : public RuntimeObject<ISpeechRecognizer>
{
public:
    SpeechRecognizer() : m_Face(this) {}
    ~SpeechRecognizer() override
    {
        // Comes first so that no control call can pick up this object while its parts are being
        // released. It waits for the lock under which TakeCurrentRecognizer calls TryAddRef, so
        // the memory stays until that call is done.
        ForgetCurrentRecognizer(this);
        ReleaseAll(m_Compiled);
        m_Constraints->Release();
        m_Session->Release();
        m_Timeouts->Release();
        for (auto& entry : m_Hypotheses)
            entry.second->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object != nullptr && iid == IID_ISpeechRecognizer2)
        {
            *object = nullptr;
            if (g_RecognizerMode.load() == 2)
                return E_NOINTERFACE;
            *object = &m_Face;
            AddRef();
            return S_OK;
        }
        return RuntimeObject::QueryInterface(iid, object);
    }
    HRESULT get_Constraints(IVectorOfConstraint** constraints) override
    {
        if (constraints == nullptr)
            return E_POINTER;
        *constraints = nullptr;
        if (HRESULT injected = Injected("Recognizer.Constraints"); injected != S_OK)
            return injected;
        *constraints = m_Constraints;
        m_Constraints->AddRef();
        return S_OK;
    }
    HRESULT CompileConstraintsAsync(IAsyncOperationOfCompilationResult** operation) override
    {
        if (operation == nullptr)
            return E_POINTER;
        *operation = nullptr;
        if (HRESULT injected = Injected("Recognizer.CompileConstraintsAsync"); injected != S_OK)
            return injected;
        CompileOperation* made = new CompileOperation();
        made->AddRef(); // the kit thread's
        AddRef();
        RunOnKit(
            [this, made]
            {
                LogSpeech("Compile");
                // The list as it is when the job runs, not when the call was made, so an Append in
                // between still counts.
                std::vector<Constraint*> listed = m_Constraints->Snapshot();
                bool parsed = true;
                for (Constraint* constraint : listed)
                    parsed = parsed && constraint->Parsed();
                // One constraint that did not parse fails the whole compilation; an empty list
                // compiles.
                made->SetStatus(parsed ? SpeechResultSuccess : SpeechResultGrammarCompilationFailure);
                {
                    std::lock_guard<std::mutex> hold(m_Lock);
                    // The swap keeps the locked part short: the old set moves into listed and is
                    // released below without the lock, where destructors may run. The new set is
                    // taken over even when the compilation failed.
                    std::swap(m_Compiled, listed);
                }
                ReleaseAll(listed);
                // An operation that ends in error (its status Error).
                made->End(Injected("Compile.End"));
                made->Release();
                Release();
            });
        *operation = made;
        return S_OK;
    }

    HRESULT get_Timeouts(ISpeechRecognizerTimeouts** timeouts) override
    {
        if (timeouts == nullptr)
            return E_POINTER;
        *timeouts = nullptr;
        if (HRESULT injected = Injected("Recognizer.Timeouts"); injected != S_OK)
            return injected;
        *timeouts = m_Timeouts;
        m_Timeouts->AddRef();
        return S_OK;
    }

    RecognitionSession* Session() { return m_Session; }
    // The scenario of the first listed topic constraint, -1 without one.
    int32_t TopicScenario()
    {
        // Reads the listed constraints, not the compiled ones, so it answers before any
        // compilation. The loop goes on after a match because the other snapshot entries still
        // have to be released.
        int32_t scenario = -1;
        for (Constraint* constraint : m_Constraints->Snapshot())
        {
            if (scenario < 0 && constraint->IsTopic())
                scenario = constraint->Scenario();
            constraint->Release();
        }
        return scenario;
    }

    HRESULT AddHypothesisHandler(IHypothesisGeneratedHandler* handler, EventRegistrationToken* token)
    {
        if (handler == nullptr || token == nullptr)
            return E_POINTER;
        token->value = 0;
        if (HRESULT injected = Injected("Recognizer.add_HypothesisGenerated"); injected != S_OK)
            return injected;
        std::lock_guard<std::mutex> hold(m_Lock);
        handler->AddRef();
        token->value = ++m_NextToken;
        m_Hypotheses[token->value] = handler;
        return S_OK;
    }
    HRESULT RemoveHypothesisHandler(EventRegistrationToken token)
    {
        IHypothesisGeneratedHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            auto found = m_Hypotheses.find(token.value);
            if (found == m_Hypotheses.end())
                return E_INVALIDARG;
            handler = found->second;
            m_Hypotheses.erase(found);
        }
        handler->Release();
        return S_OK;
    }
    // Kit thread: what has been heard so far, while the session listens.
    void Hypothesize(const std::u16string& text)
    {
        // A paused or idle session drops hypotheses just as Deliver drops results.
        if (m_Session->State() != kSessionStarted)
            return;
        std::vector<IHypothesisGeneratedHandler*> handlers;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            for (auto& entry : m_Hypotheses)
            {
                entry.second->AddRef();
                handlers.push_back(entry.second);
            }
        }
        HypothesisArguments* arguments = new HypothesisArguments(text);
        for (IHypothesisGeneratedHandler* handler : handlers)
        {
            handler->Invoke(this, arguments);
            handler->Release();
        }
        arguments->Release();
    }

    // Whether a result for the text would reach a constraint now: the
    // session listens and a compiled, enabled constraint holds the phrase.
    bool Hears(const std::u16string& text)
    {
        if (m_Session->State() != kSessionStarted)
            return false;
        // The utterance thread calls this while the kit thread may be swapping in a newly compiled
        // set.
        std::lock_guard<std::mutex> hold(m_Lock);
        for (Constraint* constraint : m_Compiled)
        {
            if (constraint->Enabled() && constraint->Find(text) != nullptr)
                return true;
        }
        return false;
    }

    // Kit thread: a result for the text, matched against the compiled,
    // enabled constraints (null constraint when none matches).
    RecognitionResult* MakeResult(const std::u16string& text, SpeechRecognitionConfidence confidence)
    {
        Constraint* matched = nullptr;
        SemanticProperties properties;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            // Searches in list order and stops at the first match, so a topic listed before a
            // grammar takes the grammar's phrases. Disabled constraints are passed over; the flag
            // is read at this moment, so put_IsEnabled works without compiling again.
            for (Constraint* constraint : m_Compiled)
            {
                const Phrase* phrase = constraint->Enabled() ? constraint->Find(text) : nullptr;
                if (phrase != nullptr)
                {
                    matched = constraint;
                    properties = phrase->properties;
                    break;
                }
            }
        }
        // Needs no lock, as only kit jobs get here. Alternates count too: a first phrase with two
        // alternates uses 1, 2 and 3. In units of 100 ns the step of 10000000 puts each start one
        // second after the one before.
        const int64_t index = ++m_Utterances;
        // Start times count from a fixed date; each phrase lasts half a
        // second.
        return new RecognitionResult(text, confidence, matched, properties, 130000000000000000ll + index * 10000000ll,
                                     5000000);
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognizer; }

    SpeechRecognizerSession m_Face;
    ConstraintList* m_Constraints = new ConstraintList();
    RecognitionSession* m_Session = new RecognitionSession();
    RecognizerTimeouts* m_Timeouts = new RecognizerTimeouts();
    std::mutex m_Lock;
    // Counted references from the last compilation. Empty before the first one, so Hears gives
    // false until then.
    std::vector<Constraint*> m_Compiled;
    std::map<int64_t, IHypothesisGeneratedHandler*> m_Hypotheses;
    int64_t m_NextToken = 0;
    int64_t m_Utterances = 0;
};

HRESULT SpeechRecognizerSession::QueryInterface(const IID& iid, void** object)
{
    return m_Owner->QueryInterface(iid, object);
}
uint32_t SpeechRecognizerSession::AddRef()
{
    return m_Owner->AddRef();
}
uint32_t SpeechRecognizerSession::Release()
{
    return m_Owner->Release();
}
HRESULT SpeechRecognizerSession::GetIids(uint32_t* count, IID** iids)
{
    return m_Owner->GetIids(count, iids);
}
HRESULT SpeechRecognizerSession::GetRuntimeClassName(HSTRING* name)
{
    return m_Owner->GetRuntimeClassName(name);
}
HRESULT SpeechRecognizerSession::GetTrustLevel(TrustLevel* level)
{
    return m_Owner->GetTrustLevel(level);
}
HRESULT SpeechRecognizerSession::get_ContinuousRecognitionSession(ISpeechContinuousRecognitionSession** session)
{
    if (session == nullptr)
        return E_POINTER;
    *session = nullptr;
    if (HRESULT injected = Injected("Recognizer.ContinuousRecognitionSession"); injected != S_OK)
        return injected;
    *session = m_Owner->Session();
    m_Owner->Session()->AddRef();
    return S_OK;
}

HRESULT SpeechRecognizerSession::add_HypothesisGenerated(IHypothesisGeneratedHandler* handler,
                                                         EventRegistrationToken* token)
{
    return m_Owner->AddHypothesisHandler(handler, token);
}
HRESULT SpeechRecognizerSession::remove_HypothesisGenerated(EventRegistrationToken token)
{
    return m_Owner->RemoveHypothesisHandler(token);
}

// The recognizer the control surface speaks to: the last one activated of
// those alive (when it goes, the one activated before it again).
struct CurrentRecognizer
{
    std::mutex lock;
    std::vector<SpeechRecognizer*> recognizers;
};

CurrentRecognizer& GetCurrent()
{
    static CurrentRecognizer* current = new CurrentRecognizer();
    return *current;
}

// The recognizers are not counted: a recognizer going away stops being
// listed.
void SetCurrentRecognizer(SpeechRecognizer* recognizer)
{
    CurrentRecognizer& current = GetCurrent();
    std::lock_guard<std::mutex> hold(current.lock);
    current.recognizers.push_back(recognizer);
}

void ForgetCurrentRecognizer(SpeechRecognizer* recognizer)
{
    CurrentRecognizer& current = GetCurrent();
    std::lock_guard<std::mutex> hold(current.lock);
    std::vector<SpeechRecognizer*>& list = current.recognizers;
    list.erase(std::remove(list.begin(), list.end(), recognizer), list.end());
}

// Gives the newest recognizer still alive, with a reference the caller must release, or null. An
// entry whose count is already 0 belongs to a recognizer on its way out that has not yet left the
// list, so the one activated before it is tried.
SpeechRecognizer* TakeCurrentRecognizer()
{
    CurrentRecognizer& current = GetCurrent();
    std::lock_guard<std::mutex> hold(current.lock);
    for (auto it = current.recognizers.rbegin(); it != current.recognizers.rend(); ++it)
    {
        if ((*it)->TryAddRef())
            return *it;
    }
    return nullptr;
}

// "text=confidence;text=confidence" alternates.
struct SpokenAlternate
{
    std::u16string text;
    SpeechRecognitionConfidence confidence;
};

std::vector<SpokenAlternate> ParseAlternates(const char* alternates)
{
    std::vector<SpokenAlternate> list;
    std::string rest = alternates != nullptr ? alternates : "";
    while (!rest.empty())
    {
        const size_t end = rest.find(';');
        const std::string item = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        // Searched from the back, so the text may itself contain "=".
        const size_t equals = item.rfind('=');
        if (item.empty())
            continue;
        // Without "=" the confidence is 0, and values outside 0 to 3 become 3: "go=1;stop;up=9"
        // gives go with 1, stop with 0 and up with 3.
        int confidence = equals == std::string::npos ? 0 : std::atoi(item.c_str() + equals + 1);
        if (confidence < 0 || confidence > 3)
            confidence = 3;
        list.push_back({WideOf(item.substr(0, equals)), static_cast<SpeechRecognitionConfidence>(confidence)});
    }
    return list;
}

// Queues one utterance: the hypotheses first, then the result with its alternates. The recognizer
// is chosen when the job runs, so one activated after this call but before the job still gets the
// text. With none alive the utterance is dropped.
void Speak(const std::u16string& text, int32_t confidence, std::vector<SpokenAlternate> alternates,
           std::vector<std::u16string> hypotheses = {})
{
    RunOnKit(
        [text, confidence, alternates, hypotheses]
        {
            SpeechRecognizer* recognizer = TakeCurrentRecognizer();
            if (recognizer == nullptr)
                return;
            for (const std::u16string& hypothesis : hypotheses)
                recognizer->Hypothesize(hypothesis);
            const int32_t level = confidence < 0 || confidence > 3 ? 3 : confidence;
            RecognitionResult* result =
                recognizer->MakeResult(text, static_cast<SpeechRecognitionConfidence>(level));
            // Alternates are matched like the main text and so can carry other constraints and
            // properties. They are added before Deliver, because handlers read the list without a
            // lock.
            for (const SpokenAlternate& alternate : alternates)
                result->AddAlternate(recognizer->MakeResult(alternate.text, alternate.confidence));
            recognizer->Session()->Deliver(result);
            result->Release();
            recognizer->Release();
        });
}

// "a;b" as the texts between the separators (empty ones skipped).
std::vector<std::u16string> SplitTexts(const std::string& text, char separator)
{
    std::vector<std::u16string> list;
    size_t begin = 0;
    // For "a;b" the pieces start at 0 and 2; begin then becomes 4, past the size of 3, which ends
    // the loop. An empty string takes one pass and gives an empty list.
    while (begin <= text.size())
    {
        size_t end = text.find(separator, begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = Trim(text.substr(begin, end - begin));
        if (!item.empty())
            list.push_back(WideOf(item));
        begin = end + 1;
    }
    return list;
}

// Goes through the kit queue, so the session ends after the text that was queued before it.
void EndCurrentSession(int32_t status)
{
    RunOnKit(
        [status]
        {
            if (SpeechRecognizer* recognizer = TakeCurrentRecognizer())
            {
                recognizer->Session()->End(static_cast<SpeechRecognitionResultStatus>(status));
                recognizer->Release();
            }
        });
}

// The utterances of ORVEX_WINRT_UTTERANCES, spoken once per process after
// the first session start: one per line, "<delay in seconds> <confidence>
// <text>", the delay counted from the start.
void StartUtterances()
{
    // The exchange comes last in the test, so a session start without a script does not use up the
    // single run.
    static std::atomic<bool> started{false};
    const char* path = std::getenv("ORVEX_WINRT_UTTERANCES");
    if (path == nullptr || path[0] == 0 || started.exchange(true))
        return;
    struct Utterance
    {
        double delay;
        int confidence;
        std::string text;
        // A line "<delay> end <status>" ends the session instead.
        bool end;
    };
    std::vector<Utterance> utterances;
    if (FILE* file = std::fopen(path, "r"))
    {
        char line[512];
        while (utterances.size() < 256 && std::fgets(line, sizeof(line), file) != nullptr)
        {
            double delay = 0;
            int confidence = 0;
            int consumed = 0;
            int status = 0;
            // The end form is tried first. On "2.5 1 open door" it stops at the 1 and returns 1,
            // so the second pattern reads 2.5 and 1, and consumed then points at the text. Lines
            // that fit neither form, or whose delay is negative or not below 600, are skipped.
            if (std::sscanf(line, "%lf end %d", &delay, &status) == 2 && delay >= 0 && delay < 600)
                utterances.push_back({delay, status, std::string(), true});
            else if (std::sscanf(line, "%lf %d %n", &delay, &confidence, &consumed) >= 2 && delay >= 0 && delay < 600)
                utterances.push_back({delay, confidence, Trim(line + consumed), false});
        }
        std::fclose(file);
    }
    // The waiting needs a thread of its own: StartUtterances is called from a kit job and would
    // hold up what is queued behind it.
    std::thread(
        [utterances]
        {
            double waited = 0;
            for (const Utterance& utterance : utterances)
            {
                // Delays are not added up from line to line: with 2 and 5 the thread sleeps 2 and
                // then 3 seconds. An entry whose time has already passed runs at once.
                if (utterance.delay > waited)
                {
                    std::this_thread::sleep_for(std::chrono::duration<double>(utterance.delay - waited));
                    waited = utterance.delay;
                }
                if (utterance.end)
                {
                    EndCurrentSession(utterance.confidence);
                    continue;
                }
                // "h1|h2|text": the hypotheses heard on the way to the text.
                std::vector<std::u16string> parts = SplitTexts(utterance.text, '|');
                if (parts.empty())
                    continue;
                // The last part is the phrase: "ope|open|open door" gives two hypotheses and then
                // "open door". Text without the separator has no hypotheses.
                const std::u16string spoken = parts.back();
                parts.pop_back();
                // Then until something listens for it (at most a minute), so
                // that a slow start-up does not lose the phrase.
                const std::u16string& text = spoken;
                // 3000 tries of 20 ms make the minute. The recognizer is looked up anew each time
                // and released before the sleep, so waiting keeps none alive and one activated
                // later is noticed.
                for (int tries = 0; tries < 3000; ++tries)
                {
                    SpeechRecognizer* recognizer = TakeCurrentRecognizer();
                    const bool hears = recognizer != nullptr && recognizer->Hears(text);
                    if (recognizer != nullptr)
                        recognizer->Release();
                    if (hears)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    // Time spent here counts against later delays, so a late phrase does not push
                    // back those whose time has not yet come.
                    waited += 0.02;
                }
                Speak(text, utterance.confidence, {}, parts);
            }
        })
        .detach();
}

class ListConstraintFactory final : public RuntimeObject<ISpeechRecognitionListConstraintFactory>
{
public:
    HRESULT Create(IIterableOfString* commands, IInspectable** constraint) override
    {
        if (constraint == nullptr)
            return E_POINTER;
        *constraint = nullptr;
        if (HRESULT injected = Injected("ListConstraint.Create"); injected != S_OK)
            return injected;
        if (commands == nullptr)
            return E_INVALIDARG;
        IIteratorOfString* iterator = nullptr;
        HRESULT result = commands->First(&iterator);
        if (result < 0)
            return result;
        std::vector<Phrase> phrases;
        bool hasCurrent = false;
        // Follows the WinRT iterator order: test for a current item, read it, move on. A negative
        // result ends the loop, the iterator is still released, and the phrases read so far are
        // dropped.
        result = iterator->get_HasCurrent(&hasCurrent);
        while (result >= 0 && hasCurrent)
        {
            HSTRING item = nullptr;
            result = iterator->get_Current(&item);
            if (result < 0)
                break;
            // TextOf copies, so the string can be deleted right after. Phrases from a list have no
            // properties.
            phrases.push_back({TextOf(item), {}});
            WindowsDeleteString(item);
            result = iterator->MoveNext(&hasCurrent);
        }
        iterator->Release();
        if (result < 0)
            return result;
        *constraint = new Constraint(std::move(phrases), true);
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionListConstraintFactory; }
};

class GrammarFileConstraintFactory final : public RuntimeObject<ISpeechRecognitionGrammarFileConstraintFactory>
{
public:
    HRESULT Create(IStorageFile* file, IInspectable** constraint) override
    {
        if (constraint == nullptr)
            return E_POINTER;
        *constraint = nullptr;
        if (HRESULT injected = Injected("GrammarFileConstraint.Create"); injected != S_OK)
            return injected;
        if (file == nullptr)
            return E_INVALIDARG;
        HSTRING path = nullptr;
        const HRESULT result = file->get_Path(&path);
        if (result < 0)
            return result;
        const std::string name = AsciiOf(TextOf(path));
        WindowsDeleteString(path);
        // A grammar that does not parse still makes a constraint: its
        // compilation fails.
        std::vector<Phrase> phrases;
        // The file is read now, not at compilation, so a later change to it has no effect on this
        // constraint.
        const bool parsed = ParseGrammar(name, &phrases);
        *constraint = new Constraint(parsed ? std::move(phrases) : std::vector<Phrase>(), parsed);
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionGrammarFileConstraintFactory; }
};

class TopicConstraintFactory final : public RuntimeObject<ISpeechRecognitionTopicConstraintFactory>
{
public:
    // The unnamed string parameter is ignored; the scenario number is kept to be reported by
    // winrtStandIn_LastTopicScenario.
    HRESULT Create(int32_t scenario, HSTRING, IInspectable** constraint) override
    {
        if (constraint == nullptr)
            return E_POINTER;
        *constraint = nullptr;
        if (HRESULT injected = Injected("TopicConstraint.Create"); injected != S_OK)
            return injected;
        *constraint = new Constraint(scenario);
        return S_OK;
    }

private:
    bool Answers(const IID& iid) const override { return iid == IID_ISpeechRecognitionTopicConstraintFactory; }
};

enum class ClassKind
{
    None,
    StorageFile,
    SpeechRecognizer,
    ListConstraint,
    GrammarFileConstraint,
    TopicConstraint,
};

ClassKind FindClass(HSTRING className, std::string* ascii)
{
    const std::u16string name = TextOf(className);
    *ascii = AsciiOf(name);
    // StorageFile does not depend on the mode; mode 1 hides just the speech classes, which then
    // look unregistered.
    if (name == kRuntimeClassStorageFile)
        return ClassKind::StorageFile;
    if (name == kRuntimeClassSpeechRecognizer && g_RecognizerMode.load() != 1)
        return ClassKind::SpeechRecognizer;
    if (name == kRuntimeClassListConstraint && g_RecognizerMode.load() != 1)
        return ClassKind::ListConstraint;
    if (name == kRuntimeClassGrammarFileConstraint && g_RecognizerMode.load() != 1)
        return ClassKind::GrammarFileConstraint;
    if (name == kRuntimeClassTopicConstraint && g_RecognizerMode.load() != 1)
        return ClassKind::TopicConstraint;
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
    // Counted and recorded before the injected result is looked up, so calls made to fail are
    // counted as well.
    g_RoInitializeCalls.fetch_add(1);
    g_LastApartment.store(type);
    return Injected("RoInitialize");
}

WINRT_EXPORT void RoUninitialize() {}

// Makes a new factory on each call and asks it for iid. The classes answered here are those with a
// static or factory interface; the recognizer comes from RoActivateInstance and counts as not
// registered in this function.
WINRT_EXPORT HRESULT RoGetActivationFactory(HSTRING className, const IID& iid, void** factory)
{
    if (factory == nullptr)
        return E_POINTER;
    *factory = nullptr;
    if (HRESULT injected = Injected("RoGetActivationFactory"); injected != S_OK)
        return injected;
    std::string name;
    IInspectable* made = nullptr;
    switch (FindClass(className, &name))
    {
        case ClassKind::StorageFile:
            made = new (std::nothrow) StorageFileStatics();
            break;
        case ClassKind::ListConstraint:
            made = new (std::nothrow) ListConstraintFactory();
            break;
        case ClassKind::GrammarFileConstraint:
            made = new (std::nothrow) GrammarFileConstraintFactory();
            break;
        case ClassKind::TopicConstraint:
            made = new (std::nothrow) TopicConstraintFactory();
            break;
        default:
            return REGDB_E_CLASSNOTREG;
    }
    CountActivation(name);
    if (made == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = made->QueryInterface(iid, factory);
    // Drops the creator's reference. After a successful query the caller's remains; after
    // E_NOINTERFACE this was the last one and the factory is deleted.
    made->Release();
    return result;
}

// Creates a recognizer, the one class here that is made without a factory. Other known classes
// answer E_NOTIMPL and unknown names REGDB_E_CLASSNOTREG.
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
    // Makes it the target of the control functions. The list takes no reference, so the caller's
    // last release still destroys the recognizer.
    SetCurrentRecognizer(made);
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
    // An empty string is the null HSTRING; the header stays untouched and the text may be null.
    if (length == 0)
        return S_OK;
    // The text must be terminated where the length says.
    if (text == nullptr || text[length] != 0)
        return E_INVALIDARG;
    StringHead* head = reinterpret_cast<StringHead*>(header);
    // Nothing is copied or allocated: header and text must both outlive the HSTRING. References do
    // not show in the string counters.
    head->kind = kReferenceString;
    head->length = length;
    head->text = text;
    *string = reinterpret_cast<HSTRING>(head);
    return S_OK;
}

// Null and references succeed without effect, so callers need not tell them from heap strings. An
// injected result comes back before anything is freed, so the string then stays valid and counted
// as live.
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

// Makes a full heap copy of heap strings and references alike, so the copy of a reference no
// longer depends on the caller's buffer. Each copy needs its own WindowsDeleteString.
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

// The buffer belongs to the string and is valid until it is deleted, or for a reference as long as
// the caller's text. Null gives a static empty text, so the result is never null.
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
// Sets a result under one of the names passed to Injected, or removes it with S_OK. The size is
// stored while the lock is held, so it matches the map for the next holder.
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
    controls.injectedCount.store(controls.injected.size(), std::memory_order_release);
}
WINRT_EXPORT void winrtStandIn_SetRecognizerMode(int32_t mode)
{
    g_RecognizerMode.store(mode);
}
// Returns controls, counters and log to their first state. Injections taken from the environment
// go as well and are not read again. The live counts stay, since those objects and strings still
// exist and their later deletion subtracts from them. The two locks are taken in the order
// controls, then log.
WINRT_EXPORT void winrtStandIn_Reset()
{
    Controls& controls = GetControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    controls.injected.clear();
    controls.injectedCount.store(0, std::memory_order_release);
    controls.activations.clear();
    g_RecognizerMode.store(0);
    g_RoInitializeCalls.store(0);
    g_LastApartment.store(-1);
    g_CreatedStrings.store(0);
    g_DeletedStrings.store(0);
    StringView::g_GetManyLimit.store(0);
    SpeechLog& log = GetSpeechLog();
    std::lock_guard<std::mutex> holdLog(log.lock);
    log.text.clear();
}
WINRT_EXPORT uint32_t winrtStandIn_KitThreadId()
{
    KitThread& kit = Kit();
    std::lock_guard<std::mutex> hold(kit.lock);
    return kit.id;
}
// The function runs as a kit job, in its turn; user must stay valid until then.
WINRT_EXPORT void winrtStandIn_RunOnKitThread(void (*function)(void* user), void* user)
{
    if (function != nullptr)
        RunOnKit([function, user] { function(user); });
}
// Nonzero keeps the kit thread from taking its next job, zero lets it go on. A caller can use it
// to fix an order, such as setting a handler on an operation before it ends.
WINRT_EXPORT void winrtStandIn_HoldKitThread(int32_t hold)
{
    KitThread& kit = Kit();
    {
        std::lock_guard<std::mutex> guard(kit.lock);
        kit.held = hold != 0;
    }
    kit.changed.notify_all();
}
// Waits until no job is queued or running. A kit job must not call it, as it would wait for
// itself, and a held thread has to be let go first if work is queued.
WINRT_EXPORT void winrtStandIn_DrainKitThread()
{
    KitThread& kit = Kit();
    std::unique_lock<std::mutex> hold(kit.lock);
    kit.changed.wait(hold, [&kit] { return kit.work.empty(); });
}

WINRT_EXPORT int32_t winrtStandIn_Speak(const char* text, int32_t confidence, const char* alternates)
{
    if (text == nullptr)
        return 0;
    Speak(WideOf(text), confidence, ParseAlternates(alternates));
    return 1;
}
WINRT_EXPORT int32_t winrtStandIn_Dictate(const char* text, int32_t confidence, const char* hypotheses)
{
    if (text == nullptr)
        return 0;
    Speak(WideOf(text), confidence, {}, SplitTexts(hypotheses != nullptr ? hypotheses : "", ';'));
    return 1;
}
WINRT_EXPORT void winrtStandIn_EndSession(int32_t status)
{
    EndCurrentSession(status);
}
// -1 stands both for no recognizer and for no topic in its list.
WINRT_EXPORT int32_t winrtStandIn_LastTopicScenario()
{
    SpeechRecognizer* recognizer = TakeCurrentRecognizer();
    if (recognizer == nullptr)
        return -1;
    const int32_t scenario = recognizer->TopicScenario();
    recognizer->Release();
    return scenario;
}
// Gives a SessionState number, or -1 with no recognizer. It reads the state at once, not through
// the kit queue, so a start, stop or pause still waiting there does not show yet; draining first
// brings it in.
WINRT_EXPORT int32_t winrtStandIn_SessionState()
{
    SpeechRecognizer* recognizer = TakeCurrentRecognizer();
    if (recognizer == nullptr)
        return -1;
    const int32_t state = recognizer->Session()->State();
    recognizer->Release();
    return state;
}
// Reading empties the log, even if the buffer is null or too small, and the return value is the
// full length. With "Append;Compile;Start;" and a size of 8, seven characters and a terminator are
// copied and 21 is returned.
WINRT_EXPORT uint32_t winrtStandIn_SpeechLog(char* buffer, uint32_t size)
{
    SpeechLog& log = GetSpeechLog();
    std::lock_guard<std::mutex> hold(log.lock);
    if (buffer != nullptr && size != 0)
    {
        const size_t count = log.text.size() < size - 1 ? log.text.size() : size - 1;
        std::memcpy(buffer, log.text.data(), count);
        buffer[count] = 0;
    }
    const uint32_t length = static_cast<uint32_t>(log.text.size());
    log.text.clear();
    return length;
}
WINRT_EXPORT void winrtStandIn_LimitGetMany(uint32_t count)
{
    StringView::g_GetManyLimit.store(count);
}
