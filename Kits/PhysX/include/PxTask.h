#pragma once

// The kit's tasks: the task interface, the light reference-counted task the
// engine derives its completion task from, the CPU dispatcher the engine
// installs (it runs every task the kit submits) and the scene's task manager
// that hands finished tasks to it.
//
// Threading: tasks run on whatever thread the dispatcher chooses; reference
// counts are atomic. The dispatcher must be thread-safe.
// Ownership: the engine owns its dispatcher and its tasks; the kit only
// submits them.

#include "Kits/PhysX/include/PxFoundation.h"

#include <atomic>

namespace orvexpx
{
class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual PxI32 getReference() const = 0;
    // Called by the dispatcher once `run` returned.
    virtual void release() = 0;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    // Runs the task (then its `release`) on some thread, now or later.
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

// Hands tasks whose references are gone to the scene's dispatcher.
class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : mDispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return mDispatcher; }
    void submit(PxBaseTask& task) { mDispatcher->submitTask(task); }

private:
    PxCpuDispatcher* mDispatcher;
};

// A task with a reference count: it is submitted when the count drops to 0;
// its `release` drops one reference from its continuation. The task may be
// prepared again while a worker still finishes its `release` (its fields
// are atomic).
class PxLightCpuTask : public PxBaseTask
{
public:
    // Prepares the task: count 1, the given continuation (which gets a
    // reference of its own) or none.
    void setContinuation(PxTaskManager& manager, PxBaseTask* continuation)
    {
        mManager.store(&manager);
        mContinuation.store(continuation);
        mReferences.store(1);
        if (continuation != nullptr)
            continuation->addReference();
    }
    PxBaseTask* getContinuation() const { return mContinuation.load(); }
    PxTaskManager* getTaskManager() const { return mManager.load(); }
    void addReference() override { mReferences.fetch_add(1); }
    void removeReference() override
    {
        PxTaskManager* manager = mManager.load();
        if (mReferences.fetch_sub(1) == 1 && manager != nullptr)
            manager->submit(*this);
    }
    PxI32 getReference() const override { return mReferences.load(); }
    void release() override
    {
        if (PxBaseTask* continuation = mContinuation.load())
            continuation->removeReference();
    }

protected:
    std::atomic<PxTaskManager*> mManager{nullptr};
    std::atomic<PxBaseTask*> mContinuation{nullptr};
    std::atomic<PxI32> mReferences{0};
};

} // namespace orvexpx
