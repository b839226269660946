#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/BuiltinResourceFileStore.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// Resource classes of libraries this suite does not link (the texture
// classes are the real ones).
class Material : public NamedObject
{
public:
    Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(Material, NamedObject)
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(Material, 21)

class Font : public NamedObject
{
public:
    Font(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(Font, NamedObject)
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(Font, 128)

class BuiltinResourceManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = SetPersistentObjectStore(&m_Store);
        m_Store.classes[10001] = &Texture2D::GetTypeStatic();
        m_Store.classes[10100] = &Material::GetTypeStatic();
        m_Store.classes[10102] = &Font::GetTypeStatic();
        m_Store.classes[10103] = &Texture2D::GetTypeStatic();
        InitializeBuiltinResourceManager();
    }
    void TearDown() override
    {
        GetBuiltinResourceManager()->DestroyAllResources();
        CleanupBuiltinResourceManager();
        SetPersistentObjectStore(m_Previous);
        EngineFixture::TearDown();
    }
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        Material::RegisterClass(registry);
        Font::RegisterClass(registry);
    }

    BuiltinResourceManager& Manager() { return *GetBuiltinResourceManager(); }

    BuiltinResourceFileStore m_Store;
    PersistentObjectStore* m_Previous = nullptr;
};

TEST_F(BuiltinResourceManagerTest, RegistrationGivesEveryRowAnIdAndSortsByNameThenClass)
{
    InitializeBuiltinResources();
    InitializeBuiltinResources();
    const auto& entries = Manager().GetEntries();
    ASSERT_EQ(entries.size(), 56u) << "registered once";
    EXPECT_EQ(m_Store.paths.size(), 56u);
    EXPECT_EQ(m_Store.paths.front(), std::string(kBuiltinResourceFilePath));
    EXPECT_EQ(Manager().GetResourceFilePath(), CoreString(kBuiltinResourceFilePath));
    EXPECT_EQ(m_Store.loadCount, 0) << "nothing is loaded at registration";
    for (uint32_t i = 1; i < entries.size(); ++i)
    {
        const int order = std::strcmp(entries[i - 1].name, entries[i].name);
        ASSERT_LE(order, 0) << entries[i].name;
        if (order == 0 && entries[i - 1].type != nullptr)
        {
            EXPECT_LT(entries[i - 1].type->persistentTypeID, entries[i].type->persistentTypeID) << entries[i].name;
        }
    }
    EXPECT_EQ(Manager().FindInstanceID(&Font::GetTypeStatic(), "Arial.ttf"), m_Store.ids[10102]);
    EXPECT_EQ(Manager().FindInstanceID(&Material::GetTypeStatic(), "Arial.ttf"), m_Store.ids[10100]);
    EXPECT_EQ(Manager().FindInstanceID(&Texture2D::GetTypeStatic(), "GameSkin/textfield hover.png"),
              m_Store.ids[11026]);
    EXPECT_EQ(Manager().FindInstanceID(&Font::GetTypeStatic(), "Soft.psd"), 0);
    EXPECT_EQ(Manager().FindInstanceID(&Texture2D::GetTypeStatic(), "Missing.png"), 0);
}

TEST_F(BuiltinResourceManagerTest, LookupsByClassLoadOnceAndRefuseOtherClasses)
{
    InitializeBuiltinResources();
    LogCapture log;
    Object* font = Manager().GetResource(&Font::GetTypeStatic(), "Arial.ttf");
    Object* material = Manager().GetResource(&Material::GetTypeStatic(), "Arial.ttf");
    Object* texture = Manager().GetResource(&Texture2D::GetTypeStatic(), "Arial.ttf");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(font, material);
    EXPECT_NE(font, texture);
    EXPECT_TRUE(font->IsDerivedFrom(Font::GetTypeStatic()));
    EXPECT_EQ(Manager().GetResource(&Font::GetTypeStatic(), "Arial.ttf"), font);
    EXPECT_EQ(m_Store.loadCount, 3);
    EXPECT_TRUE(log.Logs().empty());

    // The row is registered as Texture2D: the base class finds no row.
    EXPECT_EQ(Manager().GetResource(&Texture::GetTypeStatic(), "Soft.psd"), nullptr);
    EXPECT_EQ(log.Count("The resource Soft.psd could not be loaded from the resource file!"), 1);
    EXPECT_EQ(Manager().GetResource(&Font::GetTypeStatic(), "Nothing.ttf"), nullptr);
    EXPECT_EQ(log.Count("The resource Nothing.ttf could not be loaded from the resource file!"), 1);
    // A row whose object the file cannot provide.
    EXPECT_EQ(Manager().GetResource(&Texture2D::GetTypeStatic(), "WarningSign.psd"), nullptr);
    EXPECT_EQ(log.Count("The resource WarningSign.psd could not be loaded from the resource file!"), 1);

    Manager().DestroyAllResources();
    EXPECT_EQ(FindObjectInInstanceIDMap(m_Store.ids[10102]), nullptr);
    EXPECT_TRUE(Manager().GetEntries().empty());
    EXPECT_TRUE(Manager().IsRegistered());
    EXPECT_EQ(Manager().GetResource(&Font::GetTypeStatic(), "Arial.ttf"), nullptr);
}

TEST_F(BuiltinResourceManagerTest, BeforeRegistrationOnlySoftIsLookedUpAndLogs)
{
    LogCapture log;
    EXPECT_EQ(Manager().GetResource(&Font::GetTypeStatic(), "Arial.ttf"), nullptr);
    EXPECT_TRUE(log.Logs().empty());
    EXPECT_EQ(Manager().GetResource(&Texture2D::GetTypeStatic(), "Soft.psd"), nullptr);
    EXPECT_EQ(log.Count("The resource Soft.psd could not be loaded from the resource file!"), 1);
}

// Without a scripting runtime (the script call's answers with one are the
// bindings suite's, tests/Bindings/SceneResourcesBindingsTests.cpp).
TEST_F(BuiltinResourceManagerTest, ScriptCallWithoutARuntimeLogsTheEmptyPathAndFindsNoClass)
{
    InitializeBuiltinResources();
    int systemType = 0;
    {
        LogCapture log;
        EXPECT_EQ(GetBuiltinResourceForScript(&systemType, CoreString()), nullptr);
        EXPECT_EQ(log.Count("Invalid path"), 1) << "logged: there is no script to raise to";
    }
    // No class is known: the lookup logs and answers null.
    LogCapture log;
    EXPECT_EQ(GetBuiltinResourceForScript(&systemType, "Arial.ttf"), nullptr);
    EXPECT_EQ(log.Count("The resource Arial.ttf could not be loaded from the resource file!"), 1);
    EXPECT_EQ(m_Store.loadCount, 0);
}
} // namespace

namespace
{
// The shader layer's built-in shaders come from the table's rows through the
// hook the player loop's wiring installs.
TEST_F(BuiltinResourceManagerTest, ThePlayerLoopHooksAnswerTheShaderLayersBuiltinShadersFromTheTable)
{
    m_Store.classes[17] = &Shader::GetTypeStatic();
    InitializeBuiltinResources();
    ResetBuiltinShaderState();
    EXPECT_EQ(Shader::GetDefault(), nullptr) << "without the player loop's wiring there is no built-in shader";

    InstallPlayerWiringEntry("playerloop");
    Shader* error = Shader::GetDefault();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetInstanceID(), m_Store.ids[17]);
    EXPECT_EQ(Shader::GetDefault(), error);
    EXPECT_EQ(m_Store.loadCount, 1);
    {
        LogCapture log;
        EXPECT_EQ(Shader::GetClearShader(), nullptr) << "its row has no object in this store";
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_NE(log.Logs()[0].text.find("The resource Internal-Clear.shader could not be loaded from the resource file!"),
                  std::string::npos);
    }

    UninstallPlayerWiringEntry("playerloop");
    EXPECT_EQ(GetBuiltinShaderHooks().getBuiltinShader("Internal-ErrorShader.shader"), nullptr);
    ResetBuiltinShaderState();
}

// The primitives' meshes are the table's Mesh rows, once registered.
TEST_F(BuiltinResourceManagerTest, ThePrimitivesMeshesAreTheTablesMeshRows)
{
    m_Store.classes[10202] = &Mesh::GetTypeStatic();
    const auto meshOf = [](GameObject* primitive) -> Object*
    {
        Component* filter = primitive->QueryComponentByType(MeshFilter::GetTypeStatic());
        return filter != nullptr ? static_cast<MeshFilter*>(filter)->GetSharedMesh().Resolve() : nullptr;
    };
    std::vector<GameObject*> made;
    made.push_back(CreatePrimitive(CoreString("Early"), kPrimitiveCube));
    EXPECT_EQ(meshOf(made.back()), nullptr) << "before registration there are no meshes";

    InitializeBuiltinResources();
    made.push_back(CreatePrimitive(CoreString("Cube"), kPrimitiveCube));
    Object* cube = meshOf(made.back());
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->IsDerivedFrom(Mesh::GetTypeStatic()));
    EXPECT_EQ(cube->GetInstanceID(), m_Store.ids[10202]);
    {
        LogCapture log;
        made.push_back(CreatePrimitive(CoreString("Ball"), kPrimitiveSphere));
        EXPECT_EQ(meshOf(made.back()), nullptr) << "no object in this store";
        EXPECT_EQ(log.Count("The resource New-Sphere.fbx could not be loaded from the resource file!"), 1);
    }
    for (GameObject* primitive : made)
        DestroyObjectHighLevel(primitive, true);
}
} // namespace
