// The script manager loading a data folder's "Managed" assemblies into the
// root domain. The runtime loads an assembly once per process, so every test
// here expects a process of its own (as CTest runs them); run together, only
// the first load test loads.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
std::vector<std::string>& RegistrarCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void FirstGroup()
{
    RegistrarCalls().push_back("first");
}

void MiddleGroup()
{
    RegistrarCalls().push_back("middle");
}

void LastGroup()
{
    RegistrarCalls().push_back("last");
}

void ProceduralTextureClass()
{
    RegistrarCalls().push_back("ProceduralTexture");
}

void ProceduralMaterialClass()
{
    RegistrarCalls().push_back("ProceduralMaterial");
}

// Filled before the runtime starts, as a binding library's slot would be,
// in slots no library fills. The two classes of one group register against
// their list's order.
CoreInternalCallRegistration s_First(kCallsGizmos, FirstGroup);
CoreInternalCallRegistration s_Middle(kCallsRuntimeUndo, MiddleGroup);
CoreInternalCallRegistration s_ProceduralTexture(kCallsProceduralMaterial, ProceduralTextureClass, "ProceduralTexture");
CoreInternalCallRegistration s_ProceduralMaterial(kCallsProceduralMaterial, ProceduralMaterialClass,
                                                  "ProceduralMaterial");
CoreInternalCallRegistration s_Last(kCallsWindZone, LastGroup);

bool StartMono()
{
    static bool started = []
    {
        dynamic_array<CoreString> assemblies;
        assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
        return LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName));
    }();
    return started;
}

void CopyFile(const char* from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

void WriteText(const std::string& path, const char* text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool Logged(const LogCapture& log, const std::string& text)
{
    return log.Count(text) > 0;
}
} // namespace

class MonoManagerLoadTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMono());
        m_Folder = testsupport::MakeScratchFolder("monomanager");
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_EQ(system(("mkdir -p '" + m_Folder + "/Managed'").c_str()), 0);
        m_PreviousDirectory = SetFileSystemCurrentDirectory(m_Folder.c_str());
        StartObjectModel();
        if (HasFatalFailure())
            return;
        InstallPlayerWiringEntry("playerloop");
        m_Manager = static_cast<MonoManager*>(
            Object::Produce(&MonoManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    void TearDown() override
    {
        DestroyObjectHighLevel(m_Manager, true);
        UninstallPlayerWiringEntry("playerloop");
        CleanupScripting();
        StopObjectModel();
        SetFileSystemCurrentDirectory(m_PreviousDirectory.c_str());
        testsupport::RemoveTree(m_Folder);
    }

    void SetNames(std::initializer_list<const char*> names)
    {
        dynamic_array<CoreString> list;
        for (const char* name : names)
            list.push_back(CoreString(name));
        m_Manager->SetAssemblyNames(list);
    }

    std::string Managed(const char* name) const { return m_Folder + "/Managed/" + name; }

    std::string m_Folder;
    CoreString m_PreviousDirectory;
    MonoManager* m_Manager = nullptr;
};

TEST_F(MonoManagerLoadTest, RegistrationRunsTheCoreGroupsInOrder)
{
    EXPECT_EQ(RegistrarCalls(),
              (std::vector<std::string>{"first", "middle", "ProceduralMaterial", "ProceduralTexture", "last"}));
    EXPECT_STREQ(GetCoreInternalCallGroupClasses(kCallsSystemInfo), "SystemInfo, Coroutine, ScriptableObject");
    EXPECT_EQ(GetCoreInternalCallRegistrar(kCallsProceduralMaterial, "ProceduralTexture"), &ProceduralTextureClass);
    EXPECT_EQ(GetCoreInternalCallRegistrar(kCallsProceduralMaterial), &ProceduralMaterialClass);
}

TEST_F(MonoManagerLoadTest, ASlotTakesOneRegistrarPerClassOfItsList)
{
    EXPECT_EQ(GetCoreInternalCallRegistrarCount(kCallsProceduralMaterial), 2);
    {
        LogCapture log;
        SetCoreInternalCallRegistrar(kCallsProceduralMaterial, LastGroup, "Ping");
        EXPECT_TRUE(
            Logged(log, "Internal call group " + std::to_string(kCallsProceduralMaterial) + " has no class Ping"));
    }
    // A second registration of a class replaces its first; null removes it.
    SetCoreInternalCallRegistrar(kCallsProceduralMaterial, LastGroup, "ProceduralTexture");
    EXPECT_EQ(GetCoreInternalCallRegistrarCount(kCallsProceduralMaterial), 2);
    EXPECT_EQ(GetCoreInternalCallRegistrar(kCallsProceduralMaterial, "ProceduralTexture"), &LastGroup);
    SetCoreInternalCallRegistrar(kCallsProceduralMaterial, nullptr, "ProceduralTexture");
    EXPECT_EQ(GetCoreInternalCallRegistrarCount(kCallsProceduralMaterial), 1);
    EXPECT_EQ(GetCoreInternalCallRegistrar(kCallsProceduralMaterial, "ProceduralTexture"), nullptr);
    SetCoreInternalCallRegistrar(kCallsProceduralMaterial, ProceduralTextureClass, "ProceduralTexture");
    EXPECT_EQ(GetCoreInternalCallRegistrar(kCallsProceduralMaterial, "ProceduralMaterial"), &ProceduralMaterialClass);
}

TEST_F(MonoManagerLoadTest, EngineThenExistingGameAssembliesLoadAndTheTablesAreBuilt)
{
    CopyFile(ORVEX_ENGINE_FIXTURE_ASSEMBLY, Managed("OrvexEngine.dll"));
    CopyFile(ORVEX_GAME_FIXTURE_ASSEMBLY, Managed("OrvexGameFixture.dll"));
    WriteText(Managed("Broken.dll"), "not an assembly");
    SetNames({"OrvexEngine.dll", "", "OrvexGameFixture.dll", "Missing.dll", "Broken.dll"});

    LogCapture log;
    m_Manager->AwakeAfterLoad(0);
    EXPECT_TRUE(Logged(log, "Begin MonoManager ReloadAssembly"));
    EXPECT_TRUE(Logged(log, "Loading " + Managed("OrvexEngine.dll") + " into Orvex Child Domain"));
    EXPECT_TRUE(Logged(log, "Loading " + Managed("OrvexGameFixture.dll") + " into Orvex Child Domain"));
    EXPECT_TRUE(Logged(log, "Loading script assembly \"Managed/Broken.dll\" failed!"));
    EXPECT_FALSE(Logged(log, "Missing.dll"));
    EXPECT_TRUE(Logged(log, "- Completed reload, in "));
    EXPECT_NE(m_Manager->GetAssemblyImage(0), nullptr);
    EXPECT_EQ(m_Manager->GetAssemblyImage(1), nullptr);
    EXPECT_NE(m_Manager->GetAssemblyImage(2), nullptr);
    EXPECT_EQ(m_Manager->GetAssemblyImage(3), nullptr);
    EXPECT_EQ(m_Manager->GetAssemblyImage(4), nullptr);
    EXPECT_EQ(m_Manager->GetAssemblyIndexOfImage(m_Manager->GetAssemblyImage(2)), 2);
    // The script-field converter tables are built for the loaded classes.
    for (ScriptTransferKey key : {ScriptTransferKey(kScriptTransferRead), ScriptTransferKey(kScriptTransferWrite),
                                  ScriptTransferKey(kScriptTransferKeyRemapReferences)})
        EXPECT_NE(GetScriptFieldConverterTable(key), nullptr) << key;
    EXPECT_NE(GetScriptLayoutHooks().getScriptFieldRegion, nullptr);

    // The class library's start-up ran.
    MonoClass* initializer =
        Scripting::FindClassByAssemblyName("OrvexEngine.dll", "OrvexEngine", "ClassLibraryInitializer");
    ASSERT_NE(initializer, nullptr);
    MonoClassField* initialized = g_MonoFunctions.mono_class_get_field_from_name(initializer, "initialized");
    uint8_t ran = 0;
    g_MonoFunctions.mono_field_static_get_value(
        g_MonoFunctions.mono_class_vtable(g_MonoFunctions.mono_domain_get(), initializer), initialized, &ran);
    EXPECT_EQ(ran, 1);

    // Each engine class maps to its managed namesake, else its nearest base's;
    // the pairs are sorted by class with no class twice.
    MonoClass* component = Scripting::FindEngineClass("Component");
    EXPECT_EQ(m_Manager->GetClassForEngineType(Component::GetTypeStatic()), component);
    // A class without a namesake whose base has one takes the base's.
    const RuntimeTypeRecord* withoutNamesake = nullptr;
    for (uint32_t i = 0; i < GetTypeRegistry().GetTypeCount() && withoutNamesake == nullptr; ++i)
    {
        const RuntimeTypeRecord* type = GetTypeRegistry().GetTypeByRuntimeTypeIndex(i);
        if (type != nullptr && type->base != nullptr && type->IsDerivedFrom(*GetObjectTypeRecord()) &&
            Scripting::FindEngineClass(type->className) == nullptr &&
            Scripting::FindEngineClass(type->base->className) != nullptr)
            withoutNamesake = type;
    }
    ASSERT_NE(withoutNamesake, nullptr);
    EXPECT_EQ(m_Manager->GetClassForEngineType(*withoutNamesake),
              Scripting::FindEngineClass(withoutNamesake->base->className))
        << withoutNamesake->className;
    EXPECT_EQ(m_Manager->GetEngineTypeOfClass(component), &Component::GetTypeStatic());
    const dynamic_array<MonoManager::ClassTypePair>& pairs = m_Manager->GetClassTypePairs();
    ASSERT_FALSE(pairs.empty());
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(pairs[i - 1].klass, pairs[i].klass);

    // A second reload is refused and keeps the engine image.
    MonoImage* engine = m_Manager->GetAssemblyImage(0);
    m_Manager->AwakeAfterLoad(0);
    EXPECT_TRUE(Logged(log, "Reload Assembly may not be called multiple times in the player"));
    EXPECT_EQ(m_Manager->GetAssemblyImage(0), engine);
}

TEST_F(MonoManagerLoadTest, BadEngineAssemblyLoadsNoGameAssemblyAndClearsTheTables)
{
    WriteText(Managed("OrvexEngine.dll"), "not an assembly either");
    CopyFile(ORVEX_GAME_FIXTURE_ASSEMBLY, Managed("OrvexGameFixture.dll"));
    SetNames({"OrvexEngine.dll", "", "OrvexGameFixture.dll"});

    LogCapture log;
    m_Manager->AwakeAfterLoad(0);
    EXPECT_TRUE(Logged(log, "Loading script assembly \"Managed/OrvexEngine.dll\" failed!"));
    EXPECT_FALSE(Logged(log, "OrvexGameFixture.dll"));
    EXPECT_FALSE(Logged(log, "- Completed reload"));
    EXPECT_EQ(m_Manager->GetAssemblyImage(0), nullptr);
    EXPECT_EQ(m_Manager->GetAssemblyImage(2), nullptr);
    EXPECT_EQ(m_Manager->GetClassForEngineType(Component::GetTypeStatic()), nullptr);
}
