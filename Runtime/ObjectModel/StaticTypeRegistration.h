#pragma once

// Classes register themselves from their own files: a file-scope
// StaticTypeRegistration (made by ORVEX_IMPLEMENT_CLASS, ClassDeclaration.h)
// puts the class's registration function into a list
// at static-construction time, and RegisterCoreClasses runs the list, lowest
// order first and in construction order within one order. Registration order
// does not influence numbering; it only decides which class keeps a
// persistent id or name that two classes claim (the later one).
//
// Threading: the list is built by static initializers and run on the main
// thread during start-up.

#include <cstdint>

class TypeRegistry;

typedef void (*TypeRegistrationFunction)(TypeRegistry& registry);

class StaticTypeRegistration
{
public:
    explicit StaticTypeRegistration(TypeRegistrationFunction function, int32_t order = 0);
    StaticTypeRegistration(const StaticTypeRegistration&) = delete;
    StaticTypeRegistration& operator=(const StaticTypeRegistration&) = delete;

    static void RegisterAll(TypeRegistry& registry);
    static int32_t GetCount();
    // True when `function` is in the list.
    static bool Contains(TypeRegistrationFunction function);

private:
    TypeRegistrationFunction m_Function;
    int32_t m_Order;
    StaticTypeRegistration* m_Next;
};
