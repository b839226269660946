// The internal calls of OrvexEngine.Profiling.Profiler and Recorder (their
// core groups). The player has no profiler: switching it on logs that, the
// samples and recorders do nothing and read as empty; the memory figures are
// the memory manager's.
//
// Threading: the caller's.

#include <cstdint>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
// Shared by every call that answers nothing: 0, false or null.
intptr_t ReturnZero()
{
    return 0;
}

// The setters bound to this pass a value that is never looked at, so
// set_maxNumberOfSamplesPerFrame leaves no trace and its getter goes on answering 0.
void DoNothing() {}

// Bound to get_supported alone, so managed code reads true there while get_enabled reads false.
bool ReturnTrue()
{
    return true;
}

// Stands behind three setters and ignores their value, so setting enabled to false logs the same
// error as setting it to true. Nothing is stored, and the matching getters keep answering zero.
void RefuseProfiling()
{
    ORVEX_ERROR("Profiler is not supported in this build");
}

bool SetTempAllocatorRequestedSize(uint32_t size)
{
    return GetMemoryManager().SetTempAllocatorRequestedSize(size);
}

uint32_t GetTempAllocatorSize()
{
    // Narrowed to 32 bits for the managed return type; the three totals below are widened to 64
    // bits instead.
    return static_cast<uint32_t>(GetMemoryManager().GetTempAllocatorSize());
}

int64_t GetTotalAllocatedMemory()
{
    return static_cast<int64_t>(GetMemoryManager().GetTotalAllocatedMemory());
}

int64_t GetTotalReservedMemory()
{
    return static_cast<int64_t>(GetMemoryManager().GetTotalReservedMemory());
}

int64_t GetTotalUnusedReservedMemory()
{
    return static_cast<int64_t>(GetMemoryManager().GetTotalUnusedReservedMemory());
}

// Function addresses are stored untyped, so the compiler can't check a signature against its
// managed declaration; whoever adds an entry has to match the two by hand.
const void* const kZero = reinterpret_cast<const void*>(&ReturnZero);
const void* const kNothing = reinterpret_cast<const void*>(&DoNothing);

// Paired with kProfilerFunctions by position: index 3, SetTempAllocatorRequestedSize, is answered
// by the function at index 3. Insert or move an entry in both arrays together.
const char* const kProfilerNames[] = {
    "OrvexEngine.Profiling.Profiler::set_logFile",
    "OrvexEngine.Profiling.Profiler::set_enableBinaryLog",
    "OrvexEngine.Profiling.Profiler::set_enabled",
    "OrvexEngine.Profiling.Profiler::SetTempAllocatorRequestedSize",
    "OrvexEngine.Profiling.Profiler::GetTempAllocatorSize",
    "OrvexEngine.Profiling.Profiler::GetTotalAllocatedMemoryLong",
    "OrvexEngine.Profiling.Profiler::GetTotalReservedMemoryLong",
    "OrvexEngine.Profiling.Profiler::GetTotalUnusedReservedMemoryLong",
    "OrvexEngine.Profiling.Profiler::get_supported",
    "OrvexEngine.Profiling.Profiler::get_logFile",
    "OrvexEngine.Profiling.Profiler::get_maxNumberOfSamplesPerFrame",
    "OrvexEngine.Profiling.Profiler::get_usedHeapSize",
    "OrvexEngine.Profiling.Profiler::get_enableBinaryLog",
    "OrvexEngine.Profiling.Profiler::get_enabled",
    "OrvexEngine.Profiling.Profiler::get_usedHeapSizeLong",
    "OrvexEngine.Profiling.Profiler::GetRuntimeMemorySizeLong",
    "OrvexEngine.Profiling.Profiler::GetMonoHeapSizeLong",
    "OrvexEngine.Profiling.Profiler::GetMonoUsedSizeLong",
    "OrvexEngine.Profiling.Profiler::AddFramesFromFile",
    "OrvexEngine.Profiling.Profiler::BeginSample",
    "OrvexEngine.Profiling.Profiler::BeginSampleOnly",
    "OrvexEngine.Profiling.Profiler::EndSample",
    "OrvexEngine.Profiling.Profiler::set_maxNumberOfSamplesPerFrame",
    nullptr,
};
const void* const kProfilerFunctions[] = {
    reinterpret_cast<const void*>(&RefuseProfiling),
    reinterpret_cast<const void*>(&RefuseProfiling),
    reinterpret_cast<const void*>(&RefuseProfiling),
    reinterpret_cast<const void*>(&SetTempAllocatorRequestedSize),
    reinterpret_cast<const void*>(&GetTempAllocatorSize),
    reinterpret_cast<const void*>(&GetTotalAllocatedMemory),
    reinterpret_cast<const void*>(&GetTotalReservedMemory),
    reinterpret_cast<const void*>(&GetTotalUnusedReservedMemory),
    reinterpret_cast<const void*>(&ReturnTrue),
    kZero,
    kZero,
    kZero,
    kZero,
    kZero,
    kZero,
    kZero,
    kZero,
    kZero,
    kNothing,
    kNothing,
    kNothing,
    kNothing,
    kNothing,
    nullptr,
};
// Both arrays hold pointers of one size, so equal byte sizes mean equal lengths, here 23 entries
// and the closing null. A forgotten entry fails to compile; two swapped entries of the same array
// do not.
static_assert(sizeof(kProfilerNames) == sizeof(kProfilerFunctions), "one function per name");

const char* const kRecorderNames[] = {
    "OrvexEngine.Profiling.Recorder::DisposeNative",        "OrvexEngine.Profiling.Recorder::set_enabled",
    "OrvexEngine.Profiling.Recorder::get_enabled",          "OrvexEngine.Profiling.Recorder::get_elapsedNanoseconds",
    "OrvexEngine.Profiling.Recorder::get_sampleBlockCount", nullptr,
};
// Unlike the Profiler's set_enabled, the Recorder's is silent: it maps to kNothing and logs no
// error.
const void* const kRecorderFunctions[] = {kNothing, kNothing, kZero, kZero, kZero, nullptr};
static_assert(sizeof(kRecorderNames) == sizeof(kRecorderFunctions), "one function per name");

void RegisterProfilerBindings()
{
    // Only the two array addresses are passed, with no count, so the closing nulls must stay. The
    // arrays have static storage and outlive this call.
    RegisterInternalCallTable(InternalCallTable{kProfilerNames, kProfilerFunctions});
}

void RegisterRecorderBindings()
{
    RegisterInternalCallTable(InternalCallTable{kRecorderNames, kRecorderFunctions});
}

// Kept below the tables because objects at namespace scope in one source file are initialised in
// order of declaration.
const CoreInternalCallRegistration s_Profiler(kCallsProfiler, RegisterProfilerBindings);
const CoreInternalCallRegistration s_Recorder(kCallsRecorder, RegisterRecorderBindings);
} // namespace
