#include "tests/Runtime/ObjectModel/ObjectTestClasses.h"

TestObjectRecords& GetTestObjectRecords()
{
    static TestObjectRecords records;
    return records;
}

void ObjectTest::SetUp()
{
    TestObjectRecords& records = GetTestObjectRecords();
    m_Registry = ORVEX_NEW(TypeRegistry, kMemBaseObject, &records.root);
    m_Registry->RegisterObjectClass(&records.root, nullptr, "Object", 0, 16, nullptr);
    m_Registry->RegisterObjectClass(&records.widget, &records.root, "Widget", 1001, 16, TestWidget::Create);
    m_Registry->RegisterObjectClass(&records.gadget, &records.widget, "Gadget", 1002, 16, TestGadget::Create);
    m_Registry->RegisterObjectClass(&records.abstractThing, &records.root, "AbstractThing", 1003, 16, nullptr);
    ASSERT_TRUE(m_Registry->InitializeAllTypes());
    CreateInstanceIDMap();
    Object::ResetInstanceIDCounter();
}

void ObjectTest::TearDown()
{
    EXPECT_EQ(GetLiveObjectCount(), 0u) << "a test left live objects";
    DestroyInstanceIDMap();
    ORVEX_DELETE(m_Registry, kMemBaseObject);
}

TestWidget* ObjectTest::NewWidget(int32_t instanceID, WidgetProbe* probe)
{
    TestWidget* widget = static_cast<TestWidget*>(
        Object::Produce(&GetTestObjectRecords().widget, instanceID, kMemBaseObject, kObjectCreateRegisterLocked));
    widget->probe = probe;
    return widget;
}

TestGadget* ObjectTest::NewGadget(int32_t instanceID)
{
    return static_cast<TestGadget*>(
        Object::Produce(&GetTestObjectRecords().gadget, instanceID, kMemBaseObject, kObjectCreateRegisterLocked));
}
