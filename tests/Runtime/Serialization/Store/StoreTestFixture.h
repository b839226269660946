#pragma once

// The object world of the store suites (Support/EngineFixture.h) with the
// suite's own classes; objects made through Make are destroyed after the
// test.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Support/EngineFixture.h"

class StoreTestFixture : public EngineFixture
{
protected:
    // Registers the suite's classes before the registry is numbered.
    void RegisterTestClasses(TypeRegistry& registry) override = 0;

    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        StopObjectModel();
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
