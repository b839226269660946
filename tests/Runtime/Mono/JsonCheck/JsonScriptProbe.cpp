// Runs a managed script's JsonUtility calls from outside: starts the
// scripting runtime as the player does, with the engine assembly, then calls
// the static Main() of "JsonCheck.Program" in the script assembly, which
// prints what it checks. Usage: json-script-probe <engine.dll> <script.dll>.
// Exits with Main's result, or 2 when the runtime or the script is missing.

#include <cstdio>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Bindings/JsonUtilityBindings.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"

namespace
{
MonoImage* OpenImage(const char* path)
{
    MonoAssembly* assembly = g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), path);
    return assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: json-script-probe <engine.dll> <script.dll>\n");
        return 2;
    }
    InitializeCore();
    if (!InitializeObjectModel())
        return 2;
    dynamic_array<CoreString> assemblies;
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
    {
        std::fprintf(stderr, "the scripting runtime did not start\n");
        return 2;
    }
    MonoImage* engine = OpenImage(argv[1]);
    if (engine == nullptr || !InitializeScripting(engine))
    {
        std::fprintf(stderr, "no engine assembly at %s\n", argv[1]);
        return 2;
    }
    RegisterJsonUtilityInternalCalls();
    MonoImage* script = OpenImage(argv[2]);
    MonoClass* program =
        script != nullptr ? g_MonoFunctions.mono_class_from_name(script, "JsonCheck", "Program") : nullptr;
    MonoMethod* entry =
        program != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(program, "Main", 0) : nullptr;
    if (entry == nullptr)
    {
        std::fprintf(stderr, "no JsonCheck.Program.Main() in %s\n", argv[2]);
        return 2;
    }
    MonoObject* exception = nullptr;
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(entry, nullptr, nullptr, &exception);
    std::fflush(stdout);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0);
        return 1;
    }
    return result != nullptr ? *static_cast<int*>(g_MonoFunctions.mono_object_unbox(result)) : 1;
}
