#pragma once

// Plain callbacks for programs that drive the physics kit without the engine
// (benchmarks, fuzz targets): an allocator over the C run time, an error
// callback that counts the reports, and a dispatcher that runs each task at
// once on the submitting thread.
//
// Threading: the allocator is thread-safe; the counting error callback and
// the inline dispatcher are for one thread. Ownership: the caller's, as every
// kit callback.

#include "Kits/PhysX/include/PxTask.h"

#include <cstdlib>

namespace orvexpx
{
class PxDefaultAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

class PxCountingErrorCallback : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override { ++count; }
    int count = 0;
};

class PxInlineCpuDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

} // namespace orvexpx
