/*
 * Checks how a PhysicMaterial passes its values to the kit's PxMaterial, and what it does with
 * values that are out of range, stored in an old form or taken from another material. Most tests
 * start from MakeMaterial, which names and awakes a material, then call a setter and read the
 * result through the script getter and through GetPxMaterial. The default material goes by way of
 * the PhysicsManager instead, which copies its values into one lasting kit material. The loading
 * test writes an OldMaterial through StoredObject and reads it back with TransferMatchingRead.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
class PhysicMaterialTest : public PhysicsFixture
{
protected:
    PhysicMaterial& MakeMaterial(const char* name)
    {
        PhysicMaterial& material = Make<PhysicMaterial>();
        material.SetName(name);
        material.AwakeAfterLoad(0);
        return material;
    }
};

TEST_F(PhysicMaterialTest, CombineModesMapBetweenTheScriptAndTheKitNumbering)
{
    const struct
    {
        // Script mode 1 is Multiply, which the kit counts as 2, so 1 and 2 trade places while 0
        // and 3 stay the same.
        int32_t script, kit;
    } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}};
    PhysicMaterial& material = MakeMaterial("Ice");
    for (const auto& c : cases)
    {
        material.SetFrictionCombine(c.script);
        material.SetBounceCombine(c.script);
        EXPECT_EQ(material.GetKitFrictionCombine(), c.kit) << c.script;
        EXPECT_EQ(material.GetFrictionCombine(), c.script) << c.script;
        EXPECT_EQ(int32_t(material.GetPxMaterial()->getFrictionCombineMode()), c.kit);
        EXPECT_EQ(int32_t(material.GetPxMaterial()->getRestitutionCombineMode()), c.kit);
    }
    // A mode outside 0 to 3 becomes 0, both in the setter and in the mapping back to the script
    // numbering.
    material.SetFrictionCombine(9);
    EXPECT_EQ(material.GetKitFrictionCombine(), 0);
    EXPECT_EQ(CombineModeToScript(7), 0);
}

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreLoggedWithTheNameAndClamped)
{
    PhysicMaterial& material = MakeMaterial("Rubber");
    LogCapture log;
    material.SetBounciness(1.5f);
    EXPECT_EQ(material.GetBounciness(), 1.0f);
    material.SetBounciness(-0.1f);
    EXPECT_EQ(material.GetBounciness(), 0.0f);
    // The message prints the value as it was passed in, so it has to be built before the clamp:
    // 1.5 is logged although 1.0 is stored.
    EXPECT_EQ(log.Count("Physics material Rubber cannot have bounciness = 1.500000"), 1);
    EXPECT_EQ(log.Count("Physics material Rubber cannot have bounciness = -0.100000"), 1);
    material.SetDynamicFriction(-2.0f);
    material.SetStaticFriction(-3.0f);
    EXPECT_EQ(log.Count("Physics material Rubber cannot have dynamicFriction = -2.000000"), 1);
    EXPECT_EQ(log.Count("Physics material Rubber cannot have staticFriction = -3.000000"), 1);
    EXPECT_EQ(material.GetPxMaterial()->getDynamicFriction(), 0.0f);
    EXPECT_EQ(material.GetPxMaterial()->getStaticFriction(), 0.0f);
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialGivesItsValuesToKitMaterialZero)
{
    PhysicsManager& manager = MakeManager();
    PhysicMaterial& material = MakeMaterial("Ground");
    material.SetDynamicFriction(0.2f);
    material.SetStaticFriction(0.3f);
    manager.SetDefaultMaterial(&material);
    // The pointer is fetched once and read after every change, because the manager overwrites this
    // material's values and does not replace the object.
    PxMaterial* zero = GetDefaultPhysicsMaterial();
    EXPECT_EQ(zero->getDynamicFriction(), 0.2f);
    EXPECT_EQ(zero->getStaticFriction(), 0.3f);
    material.SetBounciness(0.5f);
    EXPECT_EQ(zero->getRestitution(), 0.5f) << "bounciness reaches the default at once";
    material.SetDynamicFriction(0.9f);
    EXPECT_EQ(zero->getDynamicFriction(), 0.2f) << "frictions wait for the next apply";
    // A null default puts the kit material back to friction 0.6 and restitution 0, so nothing of
    // "Ground" stays behind.
    manager.SetDefaultMaterial(PPtr<PhysicMaterial>());
    EXPECT_EQ(zero->getDynamicFriction(), 0.6f);
    EXPECT_EQ(zero->getRestitution(), 0.0f);
}

TEST_F(PhysicMaterialTest, AnInstantiatedMaterialIsMadeOncePerOwner)
{
    PhysicMaterial& source = MakeMaterial("Wood");
    source.SetBounciness(0.25f);
    source.SetFrictionCombine(3);
    PhysicMaterial& owner = MakeMaterial("Owner");
    PhysicMaterial* copy = PhysicMaterial::GetInstantiatedMaterial(&source, &owner);
    Adopt(copy);
    ASSERT_NE(copy, &source);
    EXPECT_STREQ(copy->GetName(), "Wood (Instance)");
    EXPECT_EQ(copy->GetBounciness(), 0.25f);
    EXPECT_EQ(copy->GetFrictionCombine(), 3);
    EXPECT_EQ(copy->GetOwner(), owner.GetInstanceID());
    EXPECT_NE(copy->GetPxMaterial(), nullptr);
    // The copy already belongs to this owner, so asking again returns it as it is; otherwise each
    // access would make another instance.
    EXPECT_EQ(PhysicMaterial::GetInstantiatedMaterial(copy, &owner), copy);

    // Without a source the new material starts from the default values, such as friction 0.6, and
    // takes the name "Default".
    PhysicMaterial* fresh = PhysicMaterial::GetInstantiatedMaterial(nullptr, nullptr);
    Adopt(fresh);
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_EQ(fresh->GetDynamicFriction(), 0.6f);
}

struct OldMaterial
{
    float dynamicFriction = 0.1f;
    float staticFriction = 0.2f;
    float bouncyness = 0.7f;
    // Stored in the kit numbering, so 2 loads as script mode 1.
    int32_t frictionCombine = 2;
    // No combine mode has this number; it loads as kit mode 0.
    int32_t bounceCombine = 17;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        // The key keeps the old spelling because the reader matches stored fields by name.
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

TEST_F(PhysicMaterialTest, OldDataWithTheMisspeltKeyLoadsAndEnumsAreClamped)
{
    const struct
    {
        const char* name;
        OldMaterial stored;
        // The expected results: a NaN friction takes the default 0.6, while a bounciness of 3.0 is
        // finite and is clamped to 1.0.
        float dynamicFriction, bounciness;
    } cases[] = {
        {"plain", {}, 0.1f, 0.7f},
        {"out of range", {NAN, 0.2f, 3.0f, 2, 17}, 0.6f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // Transfer is not a const method, so the const case has to be copied before it can be
        // stored.
        OldMaterial old = c.stored;
        StoredObject stored(old, "PhysicMaterial");
        PhysicMaterial& material = Make<PhysicMaterial>();
        stored.Read([&](TypeTreeMatchingReader& reader) { material.TransferMatchingRead(reader); });
        EXPECT_EQ(material.GetDynamicFriction(), c.dynamicFriction) << c.name;
        EXPECT_EQ(material.GetBounciness(), c.bounciness) << c.name;
        EXPECT_EQ(material.GetFrictionCombine(), 1) << "kit 2 is the script's Multiply";
        EXPECT_EQ(material.GetKitBounceCombine(), 0) << c.name;
    }
}
} // namespace
