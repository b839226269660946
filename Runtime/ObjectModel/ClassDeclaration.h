#pragma once

// Declaring an engine class. In the class body
//
//     ORVEX_DECLARE_CLASS(Transform, Component)
//
// declares Super (the base), the GetType override, GetTypeStatic, the factory
// Create and RegisterClass; in the class's .cpp
//
//     ORVEX_IMPLEMENT_CLASS(Transform, 4, .initCallback = InitializeTransformClass)
//
// defines them and the class's record, and puts RegisterClass into the
// StaticTypeRegistration list. The class registers under its C++ name with the
// base's record and sizeof(CLASS). The options after the persistent id are the
// fields of ObjectClassOptions as designated initializers, in declaration
// order. ORVEX_IMPLEMENT_UNLISTED_CLASS defines the same but leaves the class
// out of the list: it registers only where code calls CLASS::RegisterClass
// (test classes, into the registry of their fixture).
//
// The implementing macro stands in the namespace of the class (an unnamed one
// for a class local to a test file); neither takes a semicolon.
//
// The factory allocates with ORVEX_NEW (engine objects are allocated with it
// only); class templates keep a hand-written block.
//
// Where the pieces live (classes): Runtime/ObjectModel/ClassDeclaration.h.

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"

class TypeRegistry;

// What classes differ in beyond name, base and persistent id.
struct ObjectClassOptions
{
    const char* classNamespace = "";
    // Registered without a factory; Create answers null.
    bool isAbstract = false;
    TypeCallback initCallback = nullptr;
    TypeCallback postInitCallback = nullptr;
    TypeCallback cleanupCallback = nullptr;
    // A record that lives elsewhere (BuiltinMessageClassTypes) and is the
    // class's record; null for the record the macro defines.
    RuntimeTypeRecord* runtimeRecord = nullptr;
};

// The record of a class: the options' record, else the class's own.
constexpr RuntimeTypeRecord& DeclaredClassRecord(const ObjectClassOptions& options, RuntimeTypeRecord& own)
{
    return options.runtimeRecord != nullptr ? *options.runtimeRecord : own;
}

// Registers a declared class into `registry`; behind CLASS::RegisterClass.
void RegisterDeclaredClass(TypeRegistry& registry, const ObjectClassOptions& options, RuntimeTypeRecord& record,
                           const RuntimeTypeRecord& base, const char* name, int32_t persistentTypeID, size_t size,
                           ObjectFactory factory);

// The factory behind CLASS::Create; an abstract class is never constructed.
template<class T, bool isAbstract>
Object* NewDeclaredObject(MemoryLabel label, ObjectCreationMode mode)
{
    if constexpr (isAbstract)
    {
        (void)label;
        (void)mode;
        return nullptr;
    }
    else
        return ORVEX_NEW(T, label, label, mode);
}

#define ORVEX_DECLARE_CLASS(CLASS, BASE)                                                                               \
public:                                                                                                                \
    typedef BASE Super;                                                                                                \
    const RuntimeTypeRecord* GetType() const override                                                                  \
    {                                                                                                                  \
        return &GetTypeStatic();                                                                                       \
    }                                                                                                                  \
    static const RuntimeTypeRecord& GetTypeStatic();                                                                   \
    static Object* Create(MemoryLabel label, ObjectCreationMode mode);                                                 \
    static void RegisterClass(TypeRegistry& registry);

#define ORVEX_IMPLEMENT_UNLISTED_CLASS(CLASS, PERSISTENT_ID, ...)                                                      \
    namespace                                                                                                          \
    {                                                                                                                  \
    constexpr ObjectClassOptions k##CLASS##ClassOptions{__VA_ARGS__};                                                  \
    RuntimeTypeRecord s_##CLASS##TypeRecord;                                                                           \
    }                                                                                                                  \
    const RuntimeTypeRecord& CLASS::GetTypeStatic()                                                                    \
    {                                                                                                                  \
        return DeclaredClassRecord(k##CLASS##ClassOptions, s_##CLASS##TypeRecord);                                     \
    }                                                                                                                  \
    Object* CLASS::Create(MemoryLabel label, ObjectCreationMode mode)                                                  \
    {                                                                                                                  \
        return NewDeclaredObject<CLASS, k##CLASS##ClassOptions.isAbstract>(label, mode);                               \
    }                                                                                                                  \
    void CLASS::RegisterClass(TypeRegistry& registry)                                                                  \
    {                                                                                                                  \
        RegisterDeclaredClass(registry, k##CLASS##ClassOptions,                                                        \
                              DeclaredClassRecord(k##CLASS##ClassOptions, s_##CLASS##TypeRecord),                      \
                              Super::GetTypeStatic(), #CLASS, PERSISTENT_ID, sizeof(CLASS), Create);                   \
    }                                                                                                                  \
    static_assert(std::is_base_of_v<CLASS::Super, CLASS>, #CLASS " does not derive from its declared base");

#define ORVEX_IMPLEMENT_CLASS(CLASS, PERSISTENT_ID, ...)                                                               \
    ORVEX_IMPLEMENT_UNLISTED_CLASS(CLASS, PERSISTENT_ID __VA_OPT__(, ) __VA_ARGS__)                                    \
    namespace                                                                                                          \
    {                                                                                                                  \
    StaticTypeRegistration s_##CLASS##Registration(CLASS::RegisterClass);                                              \
    }
