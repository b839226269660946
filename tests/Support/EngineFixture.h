#pragma once

// The base of every fixture that needs the process's object world: starts it
// through InitializeObjectModel (the derived fixture's classes and message
// callbacks go in through the two hooks) and stops it through
// CleanupObjectModel, expecting every object the test made to be gone by then.
//
// A derived fixture with steps of its own overrides SetUp/TearDown and calls
// StartObjectModel/StopObjectModel around them.
//
// WirePlayerEntries installs entries of the player's wiring list by name
// (Runtime/PlayerLoop/Player/PlayerWiring.h), the way the player installs all
// of them; StopObjectModel uninstalls them in reverse first. Only suites that
// call it link orvex_player.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"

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

    void WirePlayerEntries(std::initializer_list<const char*> names)
    {
        m_Unwire = &UninstallPlayerWiringEntry;
        for (const char* name : names)
        {
            ASSERT_TRUE(InstallPlayerWiringEntry(name)) << name;
            m_Wired.push_back(name);
        }
    }

    // Destroy the test's objects first.
    void StopObjectModel()
    {
        for (auto it = m_Wired.rbegin(); it != m_Wired.rend(); ++it)
            m_Unwire(*it);
        m_Wired.clear();
        EXPECT_EQ(CleanupObjectModel(), 0u) << "objects still alive at the end of the test";
    }

private:
    std::vector<const char*> m_Wired;
    bool (*m_Unwire)(const char* name) = nullptr;
};
