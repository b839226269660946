#include "Runtime/Web/Requests/DownloadHandlerScript.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Web/Requests/WebRequestScriptMethods.h"

namespace
{
constexpr uint32_t kMask = DownloadHandlerScript::kRingSize - 1;

dynamic_array<DownloadHandlerScript*>& PollList()
{
    static dynamic_array<DownloadHandlerScript*> list(kMemWebRequest);
    return list;
}

void Unlist(DownloadHandlerScript* handler)
{
    dynamic_array<DownloadHandlerScript*>& list = PollList();
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

ScriptingMethod Override(MonoObject* object, const ScriptingMethod& base)
{
    return base ? Scripting::GetVirtualMethod(object, base.method) : ScriptingMethod();
}

MonoClass* ByteClass()
{
    return Scripting::FindCorlibClass("Byte", "System");
}
} // namespace

DownloadHandlerScript* DownloadHandlerScript::Create()
{
    return ORVEX_NEW(DownloadHandlerScript, kMemWebRequest);
}

DownloadHandlerScript::DownloadHandlerScript()
{
    m_Ring = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemWebRequest, kRingSize, 16));
}

DownloadHandlerScript::~DownloadHandlerScript()
{
    m_Preallocated.Release();
    ORVEX_FREE(kMemWebRequest, m_Ring);
}

void DownloadHandlerScript::ClearMethods()
{
    m_ReceiveData = ScriptingMethod();
    m_GetProgress = ScriptingMethod();
    m_ReceiveContentLength = ScriptingMethod();
    m_CompleteContent = ScriptingMethod();
}

void DownloadHandlerScript::Leave()
{
    if (!m_Listed)
        return;
    m_Listed = false;
    Unlist(this);
    Release();
}

void DownloadHandlerScript::OnAbandon()
{
    ClearMethods();
    Close();
    Leave();
}

void DownloadHandlerScript::OnBindScriptingObject(ScriptingObjectPtr object)
{
    if (object == nullptr)
    {
        ORVEX_WARNING("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        OnAbandon();
        return;
    }
    if (!m_ScriptObject.HasHandle())
        m_ScriptObject.Acquire(object, kGCHandleWeak);
    const WebRequestScriptMethods& methods = GetWebRequestScriptMethods();
    m_ReceiveData = Override(static_cast<MonoObject*>(object), methods.receiveData);
    m_GetProgress = Override(static_cast<MonoObject*>(object), methods.getProgress);
    m_ReceiveContentLength = Override(static_cast<MonoObject*>(object), methods.receiveContentLength);
    m_CompleteContent = Override(static_cast<MonoObject*>(object), methods.completeContent);
    if (!m_Listed)
    {
        m_Listed = true;
        Retain();
        PollList().push_back(this);
    }
}

void DownloadHandlerScript::SetPreallocatedBuffer(MonoArray* array)
{
    m_Preallocated.Release();
    m_PreallocatedLength = 0;
    if (array == nullptr)
        return;
    m_Preallocated.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(array));
    m_PreallocatedLength = static_cast<uint32_t>(Scripting::GetArrayLength(array));
}

size_t DownloadHandlerScript::ReceiveData(const void* bytes, size_t length)
{
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    size_t left = length;
    while (left > 0)
    {
        if (IsClosed())
            return 0;
        const uint32_t write = m_Write.load(std::memory_order_relaxed);
        const uint32_t space = m_Read.load(std::memory_order_acquire) + kRingSize - write;
        if (space == 0)
        {
            // The main thread drains the ring once a frame.
            ThreadSleep(0.001);
            continue;
        }
        const uint32_t contiguous = kRingSize - (write & kMask);
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(left, std::min(space, contiguous)));
        std::memcpy(m_Ring + (write & kMask), from, count);
        m_Write.store(write + count, std::memory_order_release);
        AddReceivedBytes(count);
        from += count;
        left -= count;
    }
    return length;
}

void DownloadHandlerScript::ReceiveContentLength(uint32_t length)
{
    m_PendingContentLength.store(length, std::memory_order_release);
}

uint32_t DownloadHandlerScript::GetPendingBytes() const
{
    return m_Write.load(std::memory_order_acquire) - m_Read.load(std::memory_order_acquire);
}

bool DownloadHandlerScript::IsBusy() const
{
    return !IsClosed() && GetPendingBytes() != 0;
}

bool DownloadHandlerScript::Deliver(MonoArray* array, uint32_t count)
{
    if (!m_ReceiveData)
        return true;
    ManagedMethodCall call =
        ManagedMethodCall::ScriptingInvocationOnClass(static_cast<MonoObject*>(m_ScriptObject.Resolve()), m_ReceiveData);
    call.AddArray(array);
    call.AddInt(static_cast<int32_t>(count));
    MonoObject* exception = nullptr;
    bool accepted = call.InvokeBool(&exception);
    return exception == nullptr && accepted;
}

bool DownloadHandlerScript::Poll()
{
    if (IsClosed() || m_Completed.exchange(0, std::memory_order_acq_rel) != 0)
        return true;
    const uint32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (length != 0 && m_ReceiveContentLength)
    {
        ManagedMethodCall call =
            ManagedMethodCall::ScriptingInvocationOnClass(static_cast<MonoObject*>(m_ScriptObject.Resolve()), m_ReceiveContentLength);
        call.AddInt(static_cast<int32_t>(length));
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        if (exception != nullptr)
        {
            Close();
            return true;
        }
    }
    while (uint32_t available = GetPendingBytes())
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(m_Preallocated.Resolve());
        uint32_t room = m_PreallocatedLength;
        if (array == nullptr || room == 0)
        {
            array = Scripting::NewArray(ByteClass(), available);
            room = available;
        }
        const uint32_t read = m_Read.load(std::memory_order_relaxed);
        const uint32_t contiguous = kRingSize - (read & kMask);
        const uint32_t count = std::min(std::min(available, contiguous), room);
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), m_Ring + (read & kMask), count);
        m_Read.store(read + count, std::memory_order_release);
        if (!Deliver(array, count))
        {
            Close();
            return true;
        }
    }
    return false;
}

void DownloadHandlerScript::CompleteContent()
{
    if (!m_CompleteContent || IsClosed())
        return;
    ManagedMethodCall call =
        ManagedMethodCall::ScriptingInvocationOnClass(static_cast<MonoObject*>(m_ScriptObject.Resolve()), m_CompleteContent);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    m_Completed.store(1, std::memory_order_release);
    SetDone();
}

float DownloadHandlerScript::GetProgress()
{
    if (!m_GetProgress)
        return 0.0f;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(static_cast<MonoObject*>(m_ScriptObject.Resolve()), m_GetProgress);
    MonoObject* exception = nullptr;
    MonoObject* boxed = call.Invoke(&exception);
    if (exception != nullptr || boxed == nullptr)
        return 0.0f;
    float progress = *static_cast<float*>(g_MonoFunctions.mono_object_unbox(boxed));
    return std::min(1.0f, std::max(0.0f, progress));
}

void PollDownloadHandlerScripts()
{
    // A copy: a script call may bind or abandon handlers.
    dynamic_array<DownloadHandlerScript*> handlers(PollList());
    for (DownloadHandlerScript* handler : handlers)
    {
        handler->Retain();
        if (handler->Poll())
            handler->Leave();
        handler->Release();
    }
}

int32_t GetPolledDownloadHandlerScriptCount()
{
    return static_cast<int32_t>(PollList().size());
}
