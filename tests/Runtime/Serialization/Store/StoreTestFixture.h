#pragma once

// The object world of the store suites: the instance-id map and the process
// registry with the core classes plus the suite's own, numbered and
// initialised; objects made through Make are destroyed after the test.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

class StoreTestFixture : public testing::Test
{
protected:
    // Registers the suite's classes before the registry is numbered.
    virtual void RegisterTestClasses(TypeRegistry& registry) = 0;

    void SetUp() override
    {
        CreateInstanceIDMap();
        CreateTypeRegistry();
        RegisterCoreClasses();
        RegisterTestClasses(GetTypeRegistry());
        ASSERT_TRUE(GetTypeRegistry().InitializeAllTypes());
        GetTypeRegistry().CallInitCallbacks();
    }

    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        GetTypeRegistry().CallCleanupCallbacks();
        DestroyTypeRegistry();
        DestroyInstanceIDMap();
    }

    template<class T>
    T* Make()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return object;
    }

    std::vector<Object*> m_Objects;
};
