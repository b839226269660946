#include "tests/Runtime/ObjectModel/ObjectTestClasses.h"

TestObjectRecords& GetTestObjectRecords()
{
    static TestObjectRecords records;
    return records;
}

namespace
{
void RegisterTestClass(TypeRegistry& registry, RuntimeTypeRecord* record, const RuntimeTypeRecord* base,
                       const char* name, int32_t id, ObjectFactory factory)
{
    TypeRegistrationInfo info;
    info.typeTemplate.base = base;
    info.typeTemplate.factory = factory;
    info.typeTemplate.className = name;
    info.typeTemplate.persistentTypeID = id;
    info.typeTemplate.size = 16;
    info.typeTemplate.isAbstract = factory == nullptr;
    info.runtimeRecord = record;
    registry.RegisterType(info);
}
} // namespace

void ObjectTest::SetUp()
{
    TestObjectRecords& records = GetTestObjectRecords();
    m_Registry = ORVEX_NEW(TypeRegistry, kMemBaseObject, &records.root);
    RegisterTestClass(*m_Registry, &records.root, nullptr, "Object", 0, nullptr);
    RegisterTestClass(*m_Registry, &records.widget, &records.root, "Widget", 1001, TestWidget::Create);
    RegisterTestClass(*m_Registry, &records.gadget, &records.widget, "Gadget", 1002, TestGadget::Create);
    RegisterTestClass(*m_Registry, &records.abstractThing, &records.root, "AbstractThing", 1003, nullptr);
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
