#pragma once

// The base of every fixture that needs the process's object world: starts it
// through InitializeObjectModel (the derived fixture's classes and message
// callbacks go in through the two hooks) and stops it through
// CleanupObjectModel, expecting every object the test made to be gone by then.
//
// A derived fixture with steps of its own overrides SetUp/TearDown and calls
// StartObjectModel/StopObjectModel around them.

#include <gtest/gtest.h>

#include "Runtime/ObjectModel/ObjectModelStartup.h"

class MessageHandler;
class TypeRegistry;

class EngineFixture : public testing::Test
{
protected:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }

    // Classes the fixture adds after the core classes, before numbering.
    virtual void RegisterTestClasses(TypeRegistry&) {}
    // Message callbacks the fixture adds before the handler table is built.
    virtual void RegisterMessageCallbacks(MessageHandler&) {}

    void StartObjectModel()
    {
        ObjectModelStartupOptions options;
        options.registerClasses = [](TypeRegistry& registry, void* fixture)
        { static_cast<EngineFixture*>(fixture)->RegisterTestClasses(registry); };
        options.registerMessageCallbacks = [](MessageHandler& handler, void* fixture)
        { static_cast<EngineFixture*>(fixture)->RegisterMessageCallbacks(handler); };
        options.userData = this;
        ASSERT_TRUE(InitializeObjectModel(options));
    }

    // Destroy the test's objects first.
    void StopObjectModel() { EXPECT_EQ(CleanupObjectModel(), 0u) << "objects still alive at the end of the test"; }
};
