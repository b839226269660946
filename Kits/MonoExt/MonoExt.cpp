// The engine's runtime extension library: every entry of the runtime table
// (Runtime/Mono/MonoFunctions.def) that the stock runtime does not export,
// built over the public entries the loader bound. LoadMono opens it when the
// runtime lacks an entry, binds from it what the runtime lacks, and hands it
// the table with orvex_monoext_attach before anything calls it.
//
// Entries with no behaviour on this runtime (the verifier, code access
// security, child-domain bookkeeping, the shut-down steps that the runtime's
// own clean-up does) are no-ops; the scripting layers fill the rest as they
// need them. The liveness calculation is not available here: its begin
// returns null, and callers then count every script object as reachable.
//
// Threading: as the runtime's entries; the class user-data side table takes
// its own lock.

#include <mutex>
#include <unordered_map>

#include "Runtime/Mono/MonoFunctionTable.h"

#define ORVEX_MONOEXT_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
const MonoFunctionTable* s_Mono = nullptr;

// Class flags of the metadata.
constexpr uint32_t kTypeAttributeInterface = 0x20;
constexpr uint32_t kTypeAttributeAbstract = 0x80;
// MONO_TYPE_GENERICINST: the type of an inflated generic class.
constexpr int kMonoTypeGenericInstance = 0x15;

std::mutex s_UserDataLock;
// Never destroyed: its nodes come from the engine's allocator, which is gone
// once static destructors run.
std::unordered_map<MonoClass*, void*>& UserData()
{
    static std::unordered_map<MonoClass*, void*>* table = new std::unordered_map<MonoClass*, void*>();
    return *table;
}

bool HasGenericParameters(MonoImage* image, uint32_t token)
{
    uint32_t owner = 0;
    return image != nullptr && s_Mono->mono_metadata_get_generic_param_row(image, token, &owner) != 0;
}
} // namespace

ORVEX_MONOEXT_EXPORT void orvex_monoext_attach(MonoFunctionTable* table)
{
    s_Mono = table;
}

// Start-up and configuration.
ORVEX_MONOEXT_EXPORT void mono_verifier_set_mode(int) {}
ORVEX_MONOEXT_EXPORT void mono_security_set_mode(int) {}
ORVEX_MONOEXT_EXPORT void mono_set_commandline_arguments(int, const char**, const char*) {}
ORVEX_MONOEXT_EXPORT void mono_set_find_plugin_callback(MonoFindPluginCallback) {}
ORVEX_MONOEXT_EXPORT void mono_runtime_unhandled_exception_policy_set(int) {}
ORVEX_MONOEXT_EXPORT void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(int) {}

// Shut-down and domains: the runtime's own clean-up does these.
ORVEX_MONOEXT_EXPORT void mono_thread_suspend_all_other_threads() {}
ORVEX_MONOEXT_EXPORT void mono_thread_pool_cleanup() {}
ORVEX_MONOEXT_EXPORT void mono_threads_set_shutting_down() {}
ORVEX_MONOEXT_EXPORT void mono_thread_push_appdomain_ref(MonoDomain*) {}
ORVEX_MONOEXT_EXPORT void mono_thread_pop_appdomain_ref() {}

// Assemblies.
ORVEX_MONOEXT_EXPORT int mono_assembly_name_parse(const char*, MonoAssemblyName*)
{
    return 0;
}

// Classes. The runtime's class record has no user-data slot: a side table
// serves it, and there is no offset to give.
ORVEX_MONOEXT_EXPORT int mono_class_get_userdata_offset()
{
    return -1;
}

ORVEX_MONOEXT_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    std::lock_guard<std::mutex> lock(s_UserDataLock);
    auto found = UserData().find(klass);
    return found != UserData().end() ? found->second : nullptr;
}

ORVEX_MONOEXT_EXPORT void mono_class_set_userdata(MonoClass* klass, void* userData)
{
    std::lock_guard<std::mutex> lock(s_UserDataLock);
    UserData()[klass] = userData;
}

ORVEX_MONOEXT_EXPORT int mono_class_is_inflated(MonoClass* klass)
{
    return klass != nullptr &&
           s_Mono->mono_type_get_type(s_Mono->mono_class_get_type(klass)) == kMonoTypeGenericInstance;
}

// A generic definition (not an instance of one).
ORVEX_MONOEXT_EXPORT int mono_class_is_generic(MonoClass* klass)
{
    return klass != nullptr && !mono_class_is_inflated(klass) &&
           HasGenericParameters(s_Mono->mono_class_get_image(klass), s_Mono->mono_class_get_type_token(klass));
}

// Interfaces carry the abstract flag too.
ORVEX_MONOEXT_EXPORT int mono_orvex_class_is_interface(MonoClass* klass)
{
    return klass != nullptr && (s_Mono->mono_class_get_flags(klass) & kTypeAttributeInterface) != 0;
}

ORVEX_MONOEXT_EXPORT int mono_orvex_class_is_abstract(MonoClass* klass)
{
    return klass != nullptr && !mono_orvex_class_is_interface(klass) &&
           (s_Mono->mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0;
}

// Methods.
ORVEX_MONOEXT_EXPORT int orvex_mono_method_is_generic(MonoMethod* method)
{
    return method != nullptr &&
           HasGenericParameters(s_Mono->mono_class_get_image(s_Mono->mono_method_get_class(method)),
                                s_Mono->mono_method_get_token(method));
}

// The methods a class that is not inflated lists are never inflated.
ORVEX_MONOEXT_EXPORT int orvex_mono_method_is_inflated(MonoMethod* method)
{
    return method != nullptr && mono_class_is_inflated(s_Mono->mono_method_get_class(method));
}

ORVEX_MONOEXT_EXPORT MonoMethod* orvex_mono_reflection_method_get_method(MonoReflectionMethod* method)
{
    if (method == nullptr)
        return nullptr;
    return *reinterpret_cast<MonoMethod**>(reinterpret_cast<char*>(method) + kMonoReflectionMethodOffset);
}

// Memory the runtime handed out.
ORVEX_MONOEXT_EXPORT void g_free(void* memory)
{
    s_Mono->mono_free(memory);
}

// Loader errors are gone from the runtime (errors are reported where they
// happen).
ORVEX_MONOEXT_EXPORT void* mono_loader_get_last_error()
{
    return nullptr;
}

ORVEX_MONOEXT_EXPORT MonoException* mono_loader_error_prepare_exception(void*)
{
    return nullptr;
}

// Handles.
ORVEX_MONOEXT_EXPORT int mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = s_Mono->mono_gchandle_get_target(handle);
    return target != nullptr && s_Mono->mono_object_get_domain(target) == domain;
}

// Engine extensions.
ORVEX_MONOEXT_EXPORT void mono_orvex_socket_security_enabled_set(int) {}
ORVEX_MONOEXT_EXPORT int mono_orvex_seh_handler(void*)
{
    return 0;
}
ORVEX_MONOEXT_EXPORT void mono_orvex_set_unhandled_exception_handler(MonoUnhandledExceptionCallback handler,
                                                                     void* userData)
{
    s_Mono->mono_install_unhandled_exception_hook(handler, userData);
}
ORVEX_MONOEXT_EXPORT void mono_orvex_set_embeddinghostname(const char*) {}
ORVEX_MONOEXT_EXPORT void mono_orvex_set_vprintf_func(MonoVprintfCallback) {}

// Liveness: not available on this runtime (null state).
ORVEX_MONOEXT_EXPORT MonoLivenessState* mono_orvex_liveness_allocate_struct(MonoClass*, uint32_t, MonoLivenessCallback,
                                                                            void*)
{
    return nullptr;
}
ORVEX_MONOEXT_EXPORT void mono_orvex_liveness_stop_gc_world() {}
ORVEX_MONOEXT_EXPORT void mono_orvex_liveness_finalize(MonoLivenessState*) {}
ORVEX_MONOEXT_EXPORT void mono_orvex_liveness_start_gc_world() {}
ORVEX_MONOEXT_EXPORT void mono_orvex_liveness_free_struct(MonoLivenessState*) {}
ORVEX_MONOEXT_EXPORT MonoLivenessState* mono_orvex_liveness_calculation_begin(MonoClass*, uint32_t,
                                                                              MonoLivenessCallback, void*)
{
    return nullptr;
}
ORVEX_MONOEXT_EXPORT void mono_orvex_liveness_calculation_end(MonoLivenessState*) {}
ORVEX_MONOEXT_EXPORT void mono_orvex_liveness_calculation_from_root(MonoObject*, MonoLivenessState*) {}
ORVEX_MONOEXT_EXPORT void mono_orvex_liveness_calculation_from_statics(MonoLivenessState*) {}
