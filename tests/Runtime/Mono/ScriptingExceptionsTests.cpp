#include <gtest/gtest.h>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/object.h>

#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Runtime/Mono/ScriptingExceptions.h"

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
    CountsDestruction guard;
    GetInvalidOperationExceptionRaiser()("The Buffer has been deallocated.");
}

MonoMethod* FindProbeMethod()
{
    MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), ORVEX_EXCEPTION_PROBE_ASSEMBLY);
    if (assembly == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_name(mono_assembly_get_image(assembly), "OrvexTests", "Probe");
    return klass ? mono_class_get_method_from_name(klass, "CallAndCatch", 0) : nullptr;
}
} // namespace

TEST(ScriptingExceptions, SafetyCheckRaisesACatchableInvalidOperationException)
{
    InstallScriptingExceptionRaisers();
    mono_add_internal_call("OrvexTests.Native::UseReleasedBuffer", reinterpret_cast<const void*>(UseReleasedBuffer));
    MonoMethod* method = FindProbeMethod();
    ASSERT_NE(method, nullptr);

    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, nullptr, &thrown);
    ASSERT_EQ(thrown, nullptr);
    ASSERT_NE(result, nullptr);
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
    EXPECT_STREQ(text, "The Buffer has been deallocated.");
    mono_free(text);
    // The exception is raised after the native frame returned normally.
    EXPECT_EQ(g_DestructorsRun, 1);
}
