#pragma once

// The object world of the store suites (Support/EngineFixture.h) with the
// suite's own classes; objects made through Make are destroyed after the
// test. PlayerStoreFixture adds the file system, the background reads, a
// scratch folder for the test's files and the player's store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Support/EngineFixture.h"
#include "Support/Scratch.h"
#include "tools/serialized/SerializedFileWriter.h"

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

class PlayerStoreFixture : public StoreTestFixture
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        CreateFileSystem();
        InitializeAsyncReadManager();
        m_Folder = testsupport::MakeScratchFolder("store");
        ASSERT_FALSE(m_Folder.empty());
        m_Store = CreatePlayerPersistentObjectStore();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        DestroyPlayerPersistentObjectStore();
        CleanupAsyncReadManager();
        DestroyFileSystem();
        testsupport::RemoveTree(m_Folder);
        StopObjectModel();
    }

    // The file's path in the scratch folder.
    std::string Write(const char* name, const SerializedFileWriter& writer)
    {
        const std::string path = m_Folder + "/" + name;
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        return path;
    }

    std::string m_Folder;
    PlayerPersistentObjectStore* m_Store = nullptr;
};
