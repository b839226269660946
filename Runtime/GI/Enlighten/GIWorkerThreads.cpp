#include "Runtime/GI/Enlighten/GIWorkerThreads.h"

#include <algorithm>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
const char* const kWorkerName = "EnlightenWorker";

void* GIWorkerThreadBody(void* data)
{
    GIWorker* worker = static_cast<GIWorker*>(data);
    Thread* thread = worker->m_Thread;
    thread->SetPriority(kThreadPriorityBelowNormal);
    ConsolePrintf("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(CurrentThreadId()),
                  int(kThreadPriorityBelowNormal));
    while (!thread->IsQuitSignaled())
    {
        // The semaphore retries a wait that a signal interrupted.
        worker->m_Wake.WaitForSignal();
        if (thread->IsQuitSignaled())
            break;
        if (worker->m_Task != nullptr)
            RunGITask(*worker->m_Task);
        worker->m_Task = nullptr;
        worker->m_Wake.Reset();
        worker->m_Done.Signal();
    }
    return nullptr;
}
} // namespace

int32_t GIWorkerThreadCountForUsage(int32_t processors, int32_t usage)
{
    const double fraction = std::min(1.0, std::max(0.0, double(usage) / 100.0));
    int32_t count = int32_t(double(processors) * fraction);
    count = std::min(count, processors);
    return std::max(count, 1);
}

int32_t GIWorkerThreadCount(int32_t processors)
{
    const int32_t tier = std::min(std::max(GetGraphicsCaps().activeTier, 0), int32_t(GraphicsSettings::kTierCount) - 1);
    const GraphicsSettings* settings = GetGraphicsSettings();
    const int32_t usage = settings != nullptr ? settings->m_TierSettings[tier].realtimeGICPUUsage : 0;
    return GIWorkerThreadCountForUsage(processors, usage);
}

void RunGITask(const Enlighten::TaskRecord& task)
{
    if (task.m_Task == nullptr)
        return;
    while (task.m_Task(task.m_Argument))
        if (task.m_CancelMonitor != nullptr && task.m_CancelMonitor->ShouldStop())
            break;
}

GIWorkerThreadGroup* GIWorkerThreadGroup::Create(int32_t threadCount)
{
    void* memory = ORVEX_MALLOC_ALIGNED(kMemGI, sizeof(GIWorkerThreadGroup), 16);
    return new (memory) GIWorkerThreadGroup(std::max(threadCount, 1));
}

GIWorkerThreadGroup::GIWorkerThreadGroup(int32_t threadCount) : m_ThreadCount(threadCount) {}

GIWorkerThreadGroup::~GIWorkerThreadGroup()
{
    StopThreads();
}

void GIWorkerThreadGroup::Release()
{
    Stop();
    this->~GIWorkerThreadGroup();
    ORVEX_FREE(kMemGI, this);
}

void GIWorkerThreadGroup::Start()
{
    StopThreads();
    m_Threads.resize_initialized(size_t(m_ThreadCount));
    m_Workers.resize_initialized(size_t(m_ThreadCount));
    CreateWorkers();
    StartThreads();
}

void GIWorkerThreadGroup::Stop()
{
    StopThreads();
}

void GIWorkerThreadGroup::CreateWorkers()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        m_Threads[i] = ORVEX_NEW_ALIGNED(Thread, kMemGI, 16);
        m_Workers[i] = ORVEX_NEW_ALIGNED(GIWorker, kMemGI, 16);
    }
}

void GIWorkerThreadGroup::StartThreads()
{
    ConsolePrintf("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (size_t i = 0; i < m_Workers.size(); ++i)
    {
        GIWorker* worker = m_Workers[i];
        if (worker == nullptr || m_Threads[i] == nullptr)
            continue;
        worker->m_Task = nullptr;
        worker->m_Thread = m_Threads[i];
        worker->m_Wake.Reset();
        m_Threads[i]->SetName(kWorkerName);
        worker->m_Started = m_Threads[i]->Run(&GIWorkerThreadBody, worker, 0, ~uint32_t(0));
    }
}

void GIWorkerThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] == nullptr)
            continue;
        m_Threads[i]->SignalQuit();
        if (m_Workers[i] != nullptr)
            m_Workers[i]->m_Wake.Signal();
        m_Threads[i]->WaitForExit();
    }
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        ORVEX_DELETE(m_Threads[i], kMemGI);
        ORVEX_DELETE(m_Workers[i], kMemGI);
        m_Threads[i] = nullptr;
        m_Workers[i] = nullptr;
    }
    m_Threads.clear();
    m_Workers.clear();
}

void GIWorkerThreadGroup::Execute(Enlighten::TaskRecord* tasks)
{
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        GIWorker* worker = size_t(i) < m_Workers.size() ? m_Workers[size_t(i)] : nullptr;
        if (worker == nullptr)
            continue;
        worker->m_Handed = worker->m_Started;
        if (!worker->m_Handed)
            continue;
        worker->m_Task = &tasks[i];
        worker->m_Done.Reset();
        worker->m_Wake.Signal();
    }
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        GIWorker* worker = size_t(i) < m_Workers.size() ? m_Workers[size_t(i)] : nullptr;
        if (worker != nullptr && worker->m_Handed)
            worker->m_Done.WaitForSignal();
        else
            RunGITask(tasks[i]);
    }
}

const Thread* GIWorkerThreadGroup::GetThread(int32_t index) const
{
    return size_t(index) < m_Threads.size() ? m_Threads[size_t(index)] : nullptr;
}
