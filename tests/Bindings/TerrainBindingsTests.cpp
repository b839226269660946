// Terrain calls from scripts (TerrainBindingsFixture.cs through the engine
// assembly's public members) seen from the native side: the detail records
// a script sets (every field it carries, the light-map factor left at the
// native default), a null prototype array emptying the list, the realtime
// GI call reaching the GI module with the terrain's id and the whole uv
// rectangle, the active list without terrains, and a tree's data and wind.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainWiring.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// The image is opened on the first call and kept in a function static, so the cases of one run
// share it. It stays null when there is no engine image to resolve against, which SetUp turns into
// a failure.
MonoImage* FixtureImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_TERRAIN_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// Stands in for the GI module and writes each call down as one line, the id and then the four uv
// components, so a case can check both the number of calls and their arguments by comparing text.
class RecordingGIModule : public GIModuleInterface
{
public:
    std::vector<std::string> calls;
    bool UpdateGIMaterialsForTerrain(int32_t id, const Vector4f& uv) override
    {
        std::ostringstream text;
        text << id << " " << uv.x << " " << uv.y << " " << uv.z << " " << uv.w;
        calls.push_back(text.str());
        return true;
    }
};

class TerrainBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // Checked before anything is started, because the cases can do nothing without the fixture
        // assembly.
        ASSERT_NE(FixtureImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        InstallTerrainWiring();
    }
    void TearDown() override
    {
        // A case points this slot at a module on its own stack, so the slot is emptied here too.
        // The steps after it undo SetUp in reverse order.
        SetGIModuleInterface(nullptr);
        UninstallTerrainWiring();
        CleanupScripting();
        StopObjectModel();
    }
    // An asset a case made, with what its steps made.
    static void DestroyMade(int32_t id)
    {
        // Goes through the id, not a kept pointer, so an object that is already gone is simply not
        // found and nothing is destroyed.
        if (Object* object = InstanceIDToObject(id))
            DestroyObjectHighLevel(object, true);
    }
    static std::string Case(const char* name)
    {
        // The name crosses as a managed string and picks the steps the script runs. The answer
        // comes back as one text of words parted by blanks, which the cases read with a string
        // stream.
        return MonoTestSupport::ProbeText(FixtureImage(), "OrvexTerrainFixture", "Probe", "Case",
                                          {g_MonoFunctions.mono_string_new_wrapper(name)});
    }
};

TEST_F(TerrainBindingsTest, ADetailPrototypeFromAScriptKeepsTheNativeLightmapFactor)
{
    std::istringstream answer(Case("detail prototypes"));
    int32_t id = 0;
    std::string minWidth, mode, mesh, dryBlue;
    answer >> id >> minWidth >> mode >> mesh >> dryBlue;
    EXPECT_EQ(minWidth + " " + mode + " " + mesh + " " + dryBlue, "0.25 VertexLit True 0.7");
    Object* object = InstanceIDToObject(id);
    ASSERT_NE(object, nullptr);
    // The type is checked first because the static_cast below checks nothing at run time.
    ASSERT_TRUE(object->IsDerivedFrom(TerrainData::GetTypeStatic()));
    auto* data = static_cast<TerrainData*>(object);
    ASSERT_NE(data, nullptr);
    const dynamic_array<DetailPrototype>& prototypes = data->GetDetailDatabase().GetDetailPrototypes();
    ASSERT_EQ(prototypes.size(), 1u);
    const DetailPrototype& grass = prototypes[0];
    // A freshly constructed record supplies the expected factor, so the case holds for whatever
    // default the native constructor sets.
    const DetailPrototype defaults;
    EXPECT_EQ(grass.lightmapFactor, defaults.lightmapFactor);
    EXPECT_FLOAT_EQ(grass.minWidth, 0.25f);
    EXPECT_FLOAT_EQ(grass.maxWidth, 3.0f);
    EXPECT_FLOAT_EQ(grass.minHeight, 0.5f);
    EXPECT_FLOAT_EQ(grass.maxHeight, 4.0f);
    EXPECT_FLOAT_EQ(grass.noiseSpread, 7.0f);
    EXPECT_FLOAT_EQ(grass.bendFactor, 0.75f);
    EXPECT_FLOAT_EQ(grass.healthyColor.g, 0.2f);
    EXPECT_FLOAT_EQ(grass.dryColor.a, 0.8f);
    EXPECT_EQ(grass.renderMode, kDetailVertexLit);
    EXPECT_EQ(grass.usePrototypeMesh, 1);
    DestroyMade(id);
}

TEST_F(TerrainBindingsTest, ANullPrototypeArrayEmptiesTheList)
{
    std::istringstream answer(Case("null prototypes"));
    int32_t id = 0;
    std::string rest;
    answer >> id;
    // Takes everything after the id, including the blank that follows it, which is why the
    // expected text starts with one.
    std::getline(answer, rest);
    EXPECT_EQ(rest, " 2 0 0");
    DestroyMade(id);
}

TEST_F(TerrainBindingsTest, TheGIMaterialCallReachesTheModuleWithTheIdAndTheWholeRectangle)
{
    // The first call runs with the slot empty and must still answer ok. Only the second can be
    // recorded, so one entry is expected below.
    EXPECT_EQ(Case("gi materials"), "ok");
    RecordingGIModule module;
    SetGIModuleInterface(&module);
    EXPECT_EQ(Case("gi materials"), "ok");
    // The module dies at the end of this scope, so the slot lets go of it first.
    SetGIModuleInterface(nullptr);
    ASSERT_EQ(module.calls.size(), 1u);
    // Id 0, then the rectangle as x 0, y 0, z 1, w 1.
    EXPECT_EQ(module.calls[0], "0 0 0 1 1");
}

TEST_F(TerrainBindingsTest, WithoutTerrainsTheActiveListIsEmpty)
{
    EXPECT_EQ(Case("no active terrain"), "0 True");
}

TEST_F(TerrainBindingsTest, ATreeDropsItsDataAndHasWindOnceItsAssetLoads)
{
    const char* const components[] = {"Transform", "Tree", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("tree"), components);
    ASSERT_NE(gameObject, nullptr);
    auto* tree = static_cast<Tree*>(gameObject->QueryComponentByType(Tree::GetTypeStatic()));
    ASSERT_NE(tree, nullptr);
    // Fetched once while the tree lives. The last probe needs this same wrapper after the native
    // tree is gone.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(tree);
    const auto probe = [&]()
    {
        std::istringstream answer(
            MonoTestSupport::ProbeText(FixtureImage(), "OrvexTerrainFixture", "Probe", "TreeCase", {wrapper}));
        std::string dataIsNull, wind;
        int32_t made = 0;
        // Reading stops at the first missing word, and made then keeps its 0.
        answer >> dataIsNull >> wind >> made;
        DestroyMade(made);
        return dataIsNull + " " + wind;
    };
    EXPECT_EQ(probe(), "True False");
    auto* asset = static_cast<SpeedTreeWindAsset*>(
        Object::Produce(&SpeedTreeWindAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The tree refers to the asset through a PPtr. Wind turns True with the asset set and False
    // again once it is destroyed, with no further call on the tree.
    tree->SetWindAsset(PPtr<SpeedTreeWindAsset>(asset));
    EXPECT_EQ(probe(), "True True");
    DestroyObjectHighLevel(asset, true);
    EXPECT_EQ(probe(), "True False");
    // The wrapper of a destroyed tree.
    DestroyObjectHighLevel(gameObject, true);
    // The answer is the single word NullReferenceException: with nothing after it, so wind stays
    // empty and the joining blank ends the text.
    EXPECT_EQ(probe(), "NullReferenceException: ");
}
} // namespace
