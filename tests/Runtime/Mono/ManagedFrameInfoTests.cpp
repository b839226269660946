#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Log/NativeStackText.h"
#include "Runtime/Mono/ManagedFrameInfo.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// The native stack text as managed code sees it from an internal call.
MonoString* NativeStackText()
{
    char* text = GetNativeStacktraceText(0);
    MonoString* result = g_MonoFunctions.mono_string_new(g_MonoFunctions.mono_domain_get(), text);
    FreeNativeStacktraceText(text);
    return result;
}

TEST(ManagedFrameInfo, ManagedFramesOfTheNativeStackTextAreNamedByTheRuntime)
{
    g_MonoFunctions.mono_add_internal_call("OrvexTests.Native::NativeStackText",
                                           reinterpret_cast<const void*>(NativeStackText));
    MonoMethod* method =
        MonoTestSupport::FindMethod(MonoTestSupport::ProbeImage(), "OrvexTests", "Probe", "StackFromManagedCode", 0);
    ASSERT_NE(method, nullptr);

    SetManagedFrameInfoProvider(&GetManagedFrameInfo);
    MonoObject* thrown = nullptr;
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(method, nullptr, nullptr, &thrown);
    SetManagedFrameInfoProvider(nullptr);
    ASSERT_EQ(thrown, nullptr);
    ASSERT_NE(result, nullptr);
    std::string text = MonoTestSupport::Text(result);
    EXPECT_NE(text.find(" (Mono JIT Code) "), std::string::npos) << text;
    EXPECT_NE(text.find("OrvexTests."), std::string::npos) << text;

    // Native code is not the runtime's.
    ManagedFrameInfo info;
    EXPECT_FALSE(GetManagedFrameInfo(reinterpret_cast<uintptr_t>(&NativeStackText), &info));
}
} // namespace
