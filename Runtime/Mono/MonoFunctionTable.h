#pragma once

// The scripting runtime's entry points as the engine calls them: one
// process-wide record of function pointers, `MonoFunctionTable`, one field
// per entry of MonoFunctions.def, each named as the export it holds. The
// runtime is loaded, not linked (MonoLoader.h binds the record by name), so
// nothing in the engine includes the runtime's headers: its types are opaque
// here, and the few object layouts the engine reads are the constants below
// (64-bit).
//
// This header stands alone (no engine includes): the runtime extension
// library (Kits/MonoExt) compiles against it too.
//
// Threading: written only by LoadMono and UnloadMono on the main thread
// before and after every other thread that calls the runtime; read without a
// lock in between.
//
// MonoFunctions.def is one X-macro list: the runtime's 216-entry table, then
// a separate section of the engine's own additions (the stock public entries
// the bridge and the extension library call besides).

#include <cstdarg>
#include <cstddef>
#include <cstdint>

typedef struct _MonoArray MonoArray;
typedef struct _MonoAssembly MonoAssembly;
typedef struct _MonoAssemblyName MonoAssemblyName;
typedef struct _MonoClass MonoClass;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoCustomAttrInfo MonoCustomAttrInfo;
typedef struct _MonoDlFallbackHandler MonoDlFallbackHandler;
typedef struct _MonoDomain MonoDomain;
typedef struct _MonoError MonoError;
typedef struct _MonoException MonoException;
typedef struct _MonoImage MonoImage;
typedef struct _MonoJitInfo MonoJitInfo;
typedef struct _MonoLivenessState MonoLivenessState;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoMethodSignature MonoMethodSignature;
typedef struct _MonoObject MonoObject;
typedef struct _MonoProperty MonoProperty;
typedef struct _MonoReflectionAssembly MonoReflectionAssembly;
typedef struct _MonoReflectionMethod MonoReflectionMethod;
typedef struct _MonoReflectionType MonoReflectionType;
typedef struct _MonoString MonoString;
typedef struct _MonoThread MonoThread;
typedef struct _MonoType MonoType;
typedef struct _MonoVTable MonoVTable;
typedef uint16_t mono_unichar2;

// The one record of the runtime the engine reads field by field.
struct MonoDebugSourceLocation
{
    char* sourceFile;
    uint32_t row;
    uint32_t column;
    uint32_t ilOffset;
};

extern "C"
{
    typedef void (*MonoFunc)(void* data, void* userData);
    typedef const char* (*MonoFindPluginCallback)(const char* name);
    typedef int (*MonoCoreClrPlatformCallback)(const char* imageName);
    typedef int (*MonoBreakPolicyCallback)(MonoMethod* method);
    typedef void* (*MonoDlFallbackLoad)(const char* name, int flags, char** error, void* userData);
    typedef void* (*MonoDlFallbackSymbol)(void* handle, const char* name, char** error, void* userData);
    typedef void* (*MonoDlFallbackClose)(void* handle, void* userData);
    typedef int (*MonoStackWalk)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, int managed, void* data);
    typedef void (*MonoUnhandledExceptionCallback)(MonoObject* exception, void* userData);
    typedef int (*MonoVprintfCallback)(const char* format, va_list arguments);
    // Receives the reachable objects of the filter class, `count` at a time.
    typedef void (*MonoLivenessCallback)(void** objects, int count, void* userData);
}

// Object layouts of the 64-bit runtime, in bytes from the object's address.
constexpr size_t kMonoObjectHeaderSize = 16; // vtable and synchronisation words
constexpr size_t kMonoFirstFieldOffset = 16; // an engine object's native pointer
constexpr size_t kMonoBoxedValueOffset = 16;
constexpr size_t kMonoStringLengthOffset = 16; // int32
constexpr size_t kMonoStringCharsOffset = 20;  // UTF-16 units
constexpr size_t kMonoArrayLengthOffset = 24;  // 64-bit word
constexpr size_t kMonoArrayElementsOffset = 32;
constexpr size_t kMonoReflectionMethodOffset = 16; // a MethodInfo's MonoMethod*

// Metadata table and token kinds the engine walks.
constexpr int kMonoTableTypeDef = 2;
constexpr uint32_t kMonoTokenTypeDef = 0x02000000;

struct MonoFunctionTable
{
#define ORVEX_MONO_FUNCTION(ret, name, params) ret(*name) params;
#include "Runtime/Mono/MonoFunctions.def"
#undef ORVEX_MONO_FUNCTION
};

// The entries of the runtime table proper (before the engine's additions).
constexpr size_t kMonoRuntimeTableEntryCount = 216;

// The process's table; every field null while the runtime is not loaded.
extern MonoFunctionTable g_MonoFunctions;
