/*
 * Checks that an exception raised from a native internal call can be caught by managed code, and
 * that the native function's C++ cleanup still takes place.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Runtime/Mono/MonoWiring.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
int g_DestructorsRun = 0;

struct CountsDestruction
{
    ~CountsDestruction() { ++g_DestructorsRun; }
};

// An internal call that fails the way a released native buffer does.
void UseReleasedBuffer()
{
    // Its destructor runs only if the function is left in the normal C++ way. A raiser that jumped
    // straight out to managed code would skip it and leave the counter at 0.
    CountsDestruction guard;
    GetInvalidOperationExceptionRaiser()("The Buffer has been deallocated.");
}
} // namespace

TEST(ScriptingExceptions, SafetyCheckRaisesACatchableInvalidOperationException)
{
    InstallMonoWiring();
    g_MonoFunctions.mono_add_internal_call("OrvexTests.Native::UseReleasedBuffer",
                                           reinterpret_cast<const void*>(UseReleasedBuffer));
    MonoMethod* method =
        MonoTestSupport::FindMethod(MonoTestSupport::ProbeImage(), "OrvexTests", "Probe", "CallAndCatch", 0);
    ASSERT_NE(method, nullptr);

    MonoObject* thrown = nullptr;
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(method, nullptr, nullptr, &thrown);
    ASSERT_EQ(thrown, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(MonoTestSupport::Text(result), "The Buffer has been deallocated.");
    // The exception is raised after the native frame returned normally.
    EXPECT_EQ(g_DestructorsRun, 1);
}
