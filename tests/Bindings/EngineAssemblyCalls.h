#pragma once

// Calls into the engine assembly for the binding suites that run in this
// executable's one scripting domain: a class by namespace and name, a method
// by name and argument count invoked with its exception kept as
// "Type: message".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Support/MonoTestDomain.h"

// The scripting suite names the engine assembly by its fixture definition.
#if !defined(ORVEX_ENGINE_ASSEMBLY_PATH) && defined(ORVEX_ENGINE_FIXTURE_ASSEMBLY)
#define ORVEX_ENGINE_ASSEMBLY_PATH ORVEX_ENGINE_FIXTURE_ASSEMBLY
#endif

namespace EngineAssemblyCalls
{
inline MonoImage* EngineImage()
{
    static MonoImage* image = nullptr;
    if (image == nullptr)
    {
        MonoAssembly* assembly =
            g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), ORVEX_ENGINE_ASSEMBLY_PATH);
        image = assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
    }
    return image;
}

inline MonoClass* EngineClass(const char* nameSpace, const char* name)
{
    MonoImage* image = EngineImage();
    MonoClass* klass = image != nullptr ? g_MonoFunctions.mono_class_from_name(image, nameSpace, name) : nullptr;
    EXPECT_NE(klass, nullptr) << nameSpace << "." << name;
    return klass;
}

inline std::string Text(MonoObject* text)
{
    return text != nullptr ? Scripting::StringToUTF8(reinterpret_cast<MonoString*>(text)).c_str() : "<null>";
}

struct CallResult
{
    MonoObject* value = nullptr;
    // "Type: message", empty when nothing was thrown.
    std::string exception;
};

inline MonoMethod* FindMethod(MonoClass* klass, const char* name, int count)
{
    for (MonoClass* walk = klass; walk != nullptr; walk = g_MonoFunctions.mono_class_get_parent(walk))
        if (MonoMethod* method = g_MonoFunctions.mono_class_get_method_from_name(walk, name, count))
            return method;
    return nullptr;
}

// A static method (target null) or an instance method of the target.
inline CallResult Call(MonoClass* klass, const char* name, std::vector<void*> arguments = {},
                       MonoObject* target = nullptr)
{
    CallResult result;
    MonoMethod* method = klass != nullptr ? FindMethod(klass, name, static_cast<int>(arguments.size())) : nullptr;
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr)
        return result;
    MonoObject* exception = nullptr;
    result.value =
        g_MonoFunctions.mono_runtime_invoke(method, target, arguments.empty() ? nullptr : arguments.data(), &exception);
    if (exception != nullptr)
    {
        MonoClass* type = g_MonoFunctions.mono_object_get_class(exception);
        MonoMethod* message = FindMethod(type, "get_Message", 0);
        MonoObject* ignored = nullptr;
        result.exception = std::string(g_MonoFunctions.mono_class_get_name(type)) + ": " +
                           Text(g_MonoFunctions.mono_runtime_invoke(message, exception, nullptr, &ignored));
    }
    return result;
}

template<class T>
T Unbox(const CallResult& result)
{
    EXPECT_EQ(result.exception, "");
    return result.value != nullptr ? *static_cast<T*>(g_MonoFunctions.mono_object_unbox(result.value)) : T{};
}
} // namespace EngineAssemblyCalls
