#include <gtest/gtest.h>

#include "InstantiationTestClasses.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
typedef const RuntimeTypeRecord& (*TypeGetter)();

// What ORVEX_IMPLEMENT_CLASS registers for a class.
struct DeclaredClass
{
    TypeGetter type;
    const char* name;
    int32_t persistentTypeID;
    TypeGetter base;
    size_t size;
    bool isAbstract;
    const char* classNamespace;
};

const DeclaredClass kDeclaredClasses[] = {
    {&EditorExtension::GetTypeStatic, "EditorExtension", 18, &Object::GetTypeStatic, sizeof(EditorExtension), true, ""},
    {&Component::GetTypeStatic, "Component", 2, &EditorExtension::GetTypeStatic, sizeof(Component), false, "Orvex"},
    {&Behaviour::GetTypeStatic, "Behaviour", 8, &Component::GetTypeStatic, sizeof(Behaviour), true, "Orvex"},
    {&GameObject::GetTypeStatic, "GameObject", 1, &EditorExtension::GetTypeStatic, sizeof(GameObject), false, ""},
    {&RectTransform::GetTypeStatic, "RectTransform", 224, &Transform::GetTypeStatic, sizeof(RectTransform), false,
     "UI"},
    {&GlobalGameManager::GetTypeStatic, "GlobalGameManager", 6, &GameManager::GetTypeStatic, sizeof(GlobalGameManager),
     true, ""},
    {&TagManager::GetTypeStatic, "TagManager", 78, &GlobalGameManager::GetTypeStatic, sizeof(TagManager), false, ""},
    // A test class, registered by its fixture only.
    {&LinkComponent::GetTypeStatic, "LinkComponent", 5101, &Component::GetTypeStatic, sizeof(LinkComponent), false, ""},
};

class ClassDeclarationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateInstanceIDMap();
        CreateTypeRegistry();
        RegisterCoreClasses();
    }
    void TearDown() override
    {
        DestroyTypeRegistry();
        EXPECT_EQ(GetLiveObjectCount(), 0u);
        DestroyInstanceIDMap();
    }
};
} // namespace

TEST_F(ClassDeclarationTest, DeclaredClassesRegisterTheirNameIdBaseSizeAndAbstractFlag)
{
    LinkComponent::RegisterClass(GetTypeRegistry());
    ASSERT_TRUE(GetTypeRegistry().InitializeAllTypes());
    for (const DeclaredClass& expected : kDeclaredClasses)
    {
        SCOPED_TRACE(expected.name);
        const RuntimeTypeRecord& type = expected.type();
        EXPECT_EQ(FindTypeByName(expected.name), &type);
        EXPECT_EQ(FindTypeByPersistentTypeID(expected.persistentTypeID), &type);
        EXPECT_STREQ(type.className, expected.name);
        EXPECT_EQ(type.base, &expected.base());
        EXPECT_EQ(type.size, static_cast<int32_t>(expected.size));
        EXPECT_EQ(type.isAbstract, expected.isAbstract);
        EXPECT_EQ(type.factory == nullptr, expected.isAbstract);
        EXPECT_STREQ(type.classNamespace, expected.classNamespace);
        EXPECT_TRUE(IsRegisteredType(type));
    }
    // The classes built-in messages pass keep the records those messages name.
    EXPECT_EQ(&Component::GetTypeStatic(), &BuiltinMessageClassTypes::Component);
    EXPECT_EQ(&GameObject::GetTypeStatic(), &BuiltinMessageClassTypes::GameObject);
}

TEST_F(ClassDeclarationTest, OnlyListedClassesRegisterThemselves)
{
    EXPECT_TRUE(StaticTypeRegistration::Contains(&TagManager::RegisterClass));
    EXPECT_FALSE(StaticTypeRegistration::Contains(&LinkComponent::RegisterClass));
    EXPECT_EQ(FindTypeByName("LinkComponent"), nullptr);
    LinkComponent::RegisterClass(GetTypeRegistry());
    EXPECT_EQ(FindTypeByName("LinkComponent"), &LinkComponent::GetTypeStatic());
}

TEST_F(ClassDeclarationTest, FactoryMakesTheClassUnderTheLabelAndNothingForAbstractClasses)
{
    LinkComponent::RegisterClass(GetTypeRegistry());
    ASSERT_TRUE(GetTypeRegistry().InitializeAllTypes());
    Object* made = Object::Produce(&LinkComponent::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), &LinkComponent::GetTypeStatic());
    EXPECT_EQ(made->GetMemoryLabel(), kMemBaseObject);
    EXPECT_TRUE(made->IsDerivedFrom(Component::GetTypeStatic()));
    DestroyAndFreeObject(made);

    EXPECT_EQ(Behaviour::Create(kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
    EXPECT_EQ(GlobalGameManager::Create(kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
}
