/*
 * Checks two kinds of unloading: the collection of assets that nothing in use reaches, and the
 * clearing of the scene's game objects. Two small classes with one serialized reference each build
 * the reference chains. A test notes the instance ids first, unloads while standard output is
 * captured, and then asks by id which objects are left, because the pointers to deleted objects
 * are dead by then.
 */
#include <gtest/gtest.h>

#include <string>

#include "ComponentTestClasses.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/SceneObjectUnload.h"
#include "Runtime/PlayerLoop/UnusedAssetCollection.h"
#include "Runtime/Textures/Texture2D.h"

// An asset that references another asset.
class TexturedAsset : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    TexturedAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(TexturedAsset, NamedObject)
    PPtr<Object> texture;
};

// A scene component that uses a material.
class MaterialUser : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    MaterialUser(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(MaterialUser, Component)
    PPtr<Object> material;
};

ORVEX_IMPLEMENT_UNLISTED_CLASS(TexturedAsset, 95101)
ORVEX_IMPLEMENT_UNLISTED_CLASS(MaterialUser, 95103)

template<class TransferFunction>
void TexturedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Transfer functions learn of the reference only through this line; a field left out here
    // would be missing from a walk over the object's serialized data.
    transfer.Transfer(texture, "m_Texture");
}
IMPLEMENT_OBJECT_SERIALIZE(TexturedAsset)

template<class TransferFunction>
void MaterialUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(material, "m_Material");
}
IMPLEMENT_OBJECT_SERIALIZE(MaterialUser)

namespace
{
class Unload : public ComponentRulesFixture
{
protected:
    // The fixture's own classes are registered first. The tests then create these two,
    // TexturedAsset by its type and MaterialUser by its name.
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        ComponentRulesFixture::RegisterTestClasses(registry);
        TexturedAsset::RegisterClass(registry);
        MaterialUser::RegisterClass(registry);
    }

    template<class T>
    static T* NewAsset(const char* name)
    {
        T* asset =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        asset->SetName(name);
        return asset;
    }

    static bool Alive(int32_t id) { return FindObjectInInstanceIDMap(id) != nullptr; }
};

TEST_F(Unload, UnusedAssetsGoWithWhatOnlyTheyReach)
{
    // Being referenced is not enough: the only asset that points to this texture is itself
    // unreached, so both go.
    Texture2D* lonelyTexture = NewAsset<Texture2D>("Lonely");
    TexturedAsset* unused = NewAsset<TexturedAsset>("Unused");
    unused->texture = PPtr<Object>(lonelyTexture);
    // The chain that counts starts in the scene: box, its MaterialUser, the used asset, this
    // texture.
    Texture2D* usedTexture = NewAsset<Texture2D>("Used");
    TexturedAsset* used = NewAsset<TexturedAsset>("UsedMaterial");
    used->texture = PPtr<Object>(usedTexture);
    Texture2D* keptTexture = NewAsset<Texture2D>("KeptTexture");
    TexturedAsset* kept = NewAsset<TexturedAsset>("Kept");
    kept->texture = PPtr<Object>(keptTexture);
    // This flag keeps an asset that nothing refers to, and the texture it references stays with
    // it.
    kept->SetHideFlags(32);
    AssetBundle* bundle = NewAsset<AssetBundle>("Bundle");
    Texture2D* bundleOnly = NewAsset<Texture2D>("BundleOnly");
    // Nothing here refers to this texture, and being persistent does not save it.
    bundleOnly->SetIsPersistent(true);

    GameObject& box = NewGameObject("Box");
    MaterialUser& user = static_cast<MaterialUser&>(Add(box, "MaterialUser"));
    user.material = PPtr<Object>(used);

    const int32_t gone[] = {lonelyTexture->GetInstanceID(), unused->GetInstanceID(), bundleOnly->GetInstanceID()};
    const int32_t stay[] = {usedTexture->GetInstanceID(), used->GetInstanceID(),   keptTexture->GetInstanceID(),
                            kept->GetInstanceID(),        bundle->GetInstanceID(), box.GetInstanceID(),
                            user.GetInstanceID()};
    // The exact count catches an object that is in neither list and went all the same.
    const uint32_t before = GetLiveObjectCount();
    testing::internal::CaptureStdout();
    UnloadUnusedAssets(true);
    // Capturing ends before the checks, since gtest prints its failures to standard output too.
    const std::string printed = testing::internal::GetCapturedStdout();
    for (int32_t id : gone)
        EXPECT_FALSE(Alive(id));
    for (int32_t id : stay)
        EXPECT_TRUE(Alive(id));
    EXPECT_EQ(GetLiveObjectCount(), before - 3);
    EXPECT_NE(printed.find("\nUnloading 3 unused Assets to reduce memory usage. Loaded Objects now: " +
                           std::to_string(before - 3) + ".\n"),
              std::string::npos)
        << printed;
    // The times differ from run to run, so only the labels around them are checked.
    EXPECT_NE(printed.find("Total: "), std::string::npos);
    EXPECT_NE(printed.find(" ms  DeleteObjects: "), std::string::npos);

    // Nothing left to unload: the line says 0.
    testing::internal::CaptureStdout();
    UnloadUnusedAssets(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unloading 0 unused Assets"), std::string::npos);
}

TEST_F(Unload, ReplacedScenesLoseEverythingButKeptHierarchiesAndPrintTheTime)
{
    GameObject& keptRoot = NewGameObject("KeptRoot");
    GameObject& keptChild = NewGameObject("KeptChild");
    GameObject& strayChild = NewGameObject("StrayChild");
    GameObject& other = NewGameObject("Other");
    GameObject& otherChild = NewGameObject("OtherChild");
    Parent(keptChild, keptRoot);
    Parent(strayChild, keptRoot);
    Parent(otherChild, other);
    // The flag spares an object for itself and not its children: strayChild has no flag and goes
    // although its parent stays.
    keptRoot.SetHideFlags(4);
    keptChild.SetHideFlags(4);
    const int32_t keptRootID = keptRoot.GetInstanceID(), keptChildID = keptChild.GetInstanceID();
    const int32_t goneIDs[] = {strayChild.GetInstanceID(), other.GetInstanceID(), otherChild.GetInstanceID()};

    testing::internal::CaptureStdout();
    UnloadSceneGameObjects();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Alive(keptRootID));
    EXPECT_TRUE(Alive(keptChildID));
    for (int32_t id : goneIDs)
        EXPECT_FALSE(Alive(id));
    // The parent's list must shrink with the deleted child, from two entries to one.
    EXPECT_EQ(static_cast<Transform*>(keptRoot.QueryTransform())->GetChildrenCount(), 1u);
    // rfind with position 0 tries only the start of the text, so a result of 0 means that the text
    // begins with the label.
    EXPECT_EQ(printed.rfind("UnloadTime: ", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n');

    keptRoot.SetHideFlags(0);
    keptChild.SetHideFlags(0);
    UnloadSceneGameObjects();
    EXPECT_FALSE(Alive(keptRootID));
    testing::internal::CaptureStdout();
    // The objects of this test are gone by now, and the time line is still printed.
    UnloadSceneGameObjects();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("UnloadTime: "), std::string::npos);
}
} // namespace
