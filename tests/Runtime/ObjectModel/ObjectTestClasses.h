#pragma once

// Object classes of the object tests, numbered in a registry of their own:
// TestObjectRoot ("Object", abstract) <- TestWidget <- TestGadget, and
// TestAbstractThing (abstract). ObjectTest creates the instance-id map and
// the registry for each test and checks that no object outlives it.

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BatchDelete.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

// What a test learns about one widget's destruction. The widget may die on
// the deletion thread; read the probe after that thread was joined.
struct WidgetProbe
{
    int destroyed = 0;
    bool destroyedOnDeletionThread = false;
    int cleanups = 0;
    // The id still resolved when CleanupBeforeDestroy ran.
    bool resolvedDuringCleanup = false;
    // When set, the destructor waits for it (holds the deletion thread).
    std::shared_future<void> gate;
};

struct TestObjectRecords
{
    RuntimeTypeRecord root;
    RuntimeTypeRecord widget;
    RuntimeTypeRecord gadget;
    RuntimeTypeRecord abstractThing;
};
TestObjectRecords& GetTestObjectRecords();

class TestWidget : public Object
{
public:
    TestWidget(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestWidget() override
    {
        if (probe == nullptr)
            return;
        if (probe->gate.valid())
            probe->gate.wait();
        ++probe->destroyed;
        probe->destroyedOnDeletionThread = IsBatchDeleteThread();
    }
    void CleanupBeforeDestroy() override
    {
        if (probe == nullptr)
            return;
        ++probe->cleanups;
        probe->resolvedDuringCleanup = InstanceIDToObject(GetInstanceID()) == this;
    }
    const RuntimeTypeRecord* GetType() const override { return &GetTypeStatic(); }
    static const RuntimeTypeRecord& GetTypeStatic() { return GetTestObjectRecords().widget; }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(TestWidget, label, label, mode);
    }

    WidgetProbe* probe = nullptr;
};

class TestGadget : public TestWidget
{
public:
    using TestWidget::TestWidget;
    const RuntimeTypeRecord* GetType() const override { return &GetTypeStatic(); }
    static const RuntimeTypeRecord& GetTypeStatic() { return GetTestObjectRecords().gadget; }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(TestGadget, label, label, mode);
    }
};

class ObjectTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static TestWidget* NewWidget(int32_t instanceID = 0, WidgetProbe* probe = nullptr);
    static TestGadget* NewGadget(int32_t instanceID = 0);

    TypeRegistry* m_Registry = nullptr;
};
