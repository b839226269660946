/*
 * Checks wheels on three levels: the tire curve and force functions alone, the kit's split of a
 * body's mass over its wheels, and wheel components on bodies in a stepped world. In the world
 * tests a wheel added under a rigid body joins the one vehicle kept by that body, and a registry
 * in the vehicles module lists the vehicle under an index. The tests compare the same state from
 * the component, from the vehicle's wheel data and from the registry. That registry is shared
 * through GetVehiclesModule(), so the fixture installs it before the manager is made and destroys
 * it after the world has ended. Ground contact is read from query results that a step fills, so
 * those tests step first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kits/PhysX/include/PxScene.h"
#include "Kits/PhysX/include/PxVehicle.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// The tests count this exact message in the log, so the two spaces after its first sentence
// matter.
constexpr const char* kTooMany = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
constexpr const char* kNoBody = "WheelCollider requires an attached Rigidbody to function.";

// --- the tire model --------------------------------------------------------------------

TEST(WheelTireModel, TheCurveRisesToTheExtremumAndEasesToTheAsymptote)
{
    // The default forward curve peaks at 1 for slip 0.4 and levels out at 0.5 from slip 0.8. Slip
    // 0.2 gives x = 0.5 and 0.5 + 0.25 - 0.125 = 0.625; slip 0.6 is halfway down, where the smooth
    // step gives 1 - 0.5 * 0.5 = 0.75.
    const WheelFrictionCurve forward = DefaultForwardFriction();
    struct Case
    {
        float slip, value;
    };
    // Rise (x + x^2 - x^3) ev, smooth step to av, then av; symmetric in slip.
    const Case cases[] = {{0.0f, 0.0f},  {0.2f, 0.625f}, {-0.2f, 0.625f}, {0.4f, 1.0f},
                          {0.6f, 0.75f}, {1.0f, 0.5f},   {-5.0f, 0.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(WheelFrictionCurveValue(forward, c.slip), c.value, 1e-6f) << "slip " << c.slip;
}

TEST(WheelTireModel, ForcesStayInsideTheFrictionCircleAndOpposeTheSlips)
{
    // Index 0 is the forward curve and index 1 the sideways one. The calls below pass the forward
    // slip, the sideways slip, the wheel radius and the load.
    const WheelFrictionCurve curves[2] = {DefaultForwardFriction(), DefaultSidewaysFriction()};
    // Both slips at their extremum: k = 2, both forces scaled by 1/sqrt(2).
    const WheelTireForce both = ComputeWheelTireForce(curves, 0.4f, 0.2f, 0.5f, 1000.0f);
    EXPECT_NEAR(both.longitudinal, 1000.0f / std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(both.lateral, -1000.0f / std::sqrt(2.0f), 1e-2f) << "the lateral force opposes the slip";
    // The road pushes back on the wheel: about 707 of forward force at radius 0.5 gives a torque
    // of about -354.
    EXPECT_NEAR(both.wheelTorque, -both.longitudinal * 0.5f, 1e-3f);
    // Inside the circle the curve value stands as it is.
    const WheelTireForce small = ComputeWheelTireForce(curves, -0.2f, 0.0f, 0.5f, 2000.0f);
    // The curve itself is symmetric, so the sign comes from the slip: 0.625 * 2000 becomes -1250.
    EXPECT_NEAR(small.longitudinal, -0.625f * 2000.0f, 1e-2f);
    // Floats are compared by value here, so a zero of either sign passes.
    EXPECT_EQ(small.lateral, -0.0f);

    // An extremum value of 0 must not turn the forces into NaN.
    WheelFrictionCurve zero[2] = {DefaultForwardFriction(), DefaultSidewaysFriction()};
    zero[0].extremumValue = 0.0f;
    zero[1].extremumValue = 0.0f;
    const WheelTireForce finite = ComputeWheelTireForce(zero, 0.6f, 0.3f, 0.5f, 1000.0f);
    EXPECT_TRUE(std::isfinite(finite.longitudinal) && std::isfinite(finite.lateral));
    // Slip 0.6 is halfway between the peak, now 0, and the asymptote 0.5, so the curve gives 0.25
    // and the load of 1000 gives 250.
    EXPECT_NEAR(finite.longitudinal, 1000.0f * (0.0f + 0.5f * 0.5f), 1e-2f) << "rises from 0 towards av";
    // Degenerate slips (extremum at 0, asymptote below it) answer the asymptote.
    WheelFrictionCurve flat = DefaultForwardFriction();
    // Dividing a slip by an extremum of 0 has no usable result, and an asymptote below it leaves
    // no range to ease over. A slip of 0.3 is past both points.
    flat.extremumSlip = 0.0f;
    flat.asymptoteSlip = -1.0f;
    EXPECT_EQ(WheelFrictionCurveValue(flat, 0.3f), flat.asymptoteValue);
}

TEST(VehicleKit, SprungMassesBalanceTheBodyAboutItsCentreOfMass)
{
    // Four wheels of a rectangle around the centre: a quarter each.
    const PxVec3 square[4] = {{-1, 0, 1.5f}, {1, 0, 1.5f}, {-1, 0, -1.5f}, {1, 0, -1.5f}};
    float masses[4];
    // The argument 1 names y as the axis of gravity, so the masses are balanced over x and z.
    PxVehicleComputeSprungMasses(4, square, PxVec3(0, 0, 0), 1000.0f, 1, masses);
    for (float m : masses)
        EXPECT_NEAR(m, 250.0f, 1e-2f);
    // Centre of mass moved forward: the sum stays, the moments vanish.
    PxVehicleComputeSprungMasses(4, square, PxVec3(0.2f, 0, 0.5f), 1000.0f, 1, masses);
    // Four wheels have more freedom than the three conditions fix, so the test checks the sum and
    // both moments, not the single masses. Doubles keep the rounding of the sums well under the
    // tolerance.
    double sum = 0, momentX = 0, momentZ = 0;
    for (int i = 0; i < 4; ++i)
    {
        sum += masses[i];
        momentX += masses[i] * (square[i].x - 0.2);
        momentZ += masses[i] * (square[i].z - 0.5);
    }
    EXPECT_NEAR(sum, 1000.0, 1e-2);
    EXPECT_NEAR(momentX, 0.0, 1e-2);
    EXPECT_NEAR(momentZ, 0.0, 1e-2);
    // Two wheels: the lever rule.
    const PxVec3 pair[2] = {{0, 0, -1}, {0, 0, 3}};
    PxVehicleComputeSprungMasses(2, pair, PxVec3(0, 0, 0), 100.0f, 1, masses);
    EXPECT_NEAR(masses[0], 75.0f, 1e-3f);
    EXPECT_NEAR(masses[1], 25.0f, 1e-3f);
}

// --- the component, the assembly and the registry ------------------------------------

class VehicleTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        // The fixture's world runs without the player's wiring: the slot is
        // filled here so bodies, colliders and the step reach the module.
        InstallVehiclesModule();
        // Made once the module is in its slot, so whatever the world creates from here on finds
        // it.
        m_Manager = &MakeManager();
    }
    void TearDown() override
    {
        // The world's end released the scene through the slot; the module
        // object goes after it, as at the engine's clean-up.
        PhysicsFixture::TearDown();
        DestroyVehiclesModule();
    }

    // Creates an object from a list of component names. An object with a parent belongs to that
    // parent's hierarchy, so just the parentless ones are handed to Root.
    GameObject& Spawn(const char* name, std::initializer_list<const char*> components, const Vector3f& position,
                      Transform* parent = nullptr)
    {
        std::vector<const char*> names(components);
        // CreateGameObject gets a bare pointer with no length, so the null marks the end; an
        // initializer list does not bring one.
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
        if (parent != nullptr)
            transform->SetParent(parent);
        else
            Root(gameObject);
        // Set after the parent, so the position counts in the parent's space: a wheel's place is
        // given relative to its car.
        transform->SetLocalPosition(position);
        return *gameObject;
    }
    // Dereferences the query's result unchecked, so the object must have the component.
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    static Transform* TransformOf(GameObject& gameObject) { return static_cast<Transform*>(gameObject.QueryTransform()); }

    // A 1,000 kg box chassis (2 x 0.5 x 4) with wheels at the corners.
    GameObject& Car(const Vector3f& position, int wheels = 4)
    {
        GameObject& car = Spawn("Car", {"Rigidbody", "BoxCollider"}, position);
        Get<Rigidbody>(car).SetMass(1000.0f);
        Get<BoxCollider>(car).SetSize(Vector3f(2.0f, 0.5f, 4.0f));
        // The lowest bit of i picks the side and the next one front or rear: 0 and 1 are the front
        // pair, 2 and 3 the rear pair. From i = 4 the corners repeat, so a car with 20 wheels has
        // five at each corner.
        for (int i = 0; i < wheels; ++i)
            AddWheel(car, Vector3f(i % 2 == 0 ? -0.9f : 0.9f, -0.3f, (i / 2) % 2 == 0 ? 1.5f : -1.5f));
        return car;
    }
    WheelCollider& AddWheel(GameObject& car, const Vector3f& at)
    {
        // Under the body before the wheel exists: no warning on the way.
        GameObject& wheel = Spawn("Wheel", {"Transform"}, at, TransformOf(car));
        // The wheel attaches while it is being added, so callers can read its index and the body's
        // vehicle without a step.
        return *static_cast<WheelCollider*>(
            AddComponentByType(wheel, WheelCollider::GetTypeStatic(), nullptr, nullptr));
    }
    GameObject& Ground()
    {
        // Centred at -0.5 with a height of 1, the box has its top at y = 0, and the heights in the
        // driving tests count from there.
        GameObject& ground = Spawn("Ground", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
        Get<BoxCollider>(ground).SetSize(Vector3f(200.0f, 1.0f, 200.0f));
        return ground;
    }
    // Lists the wheels in child order, disabled ones included. Every direct child has to carry a
    // wheel, since Get dereferences what it finds; on a car that gets another kind of child, call
    // this before adding it.
    static std::vector<WheelCollider*> WheelsOf(GameObject& car)
    {
        std::vector<WheelCollider*> wheels;
        Transform* transform = TransformOf(car);
        for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
            wheels.push_back(&Get<WheelCollider>(*transform->GetChild(i)->GetGameObjectPtr()));
        return wheels;
    }
    // At 0.02 s a step, 50 steps are one second.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }

    PhysicsManager* m_Manager = nullptr;
};

TEST_F(VehicleTest, FourWheelsMakeOneVehicleAndAFifthRebuildsItKeepingTheSpin)
{
    GameObject& car = Car(Vector3f(0, 5, 0));
    Rigidbody& body = Get<Rigidbody>(car);
    // This pointer is good until a wheel is added that needs a new slot, because the vehicle is
    // then built anew. The later checks use the pointer fetched again from the body.
    PxVehicleNoDrive* four = body.GetVehicle();
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->getNbWheels(), 4u);
    EXPECT_EQ(GetVehiclesModule().GetVehicleCount(), 1u);
    EXPECT_EQ(GetVehiclesModule().GetTotalWheelCount(), 4u);
    // Written straight into the kit's data as a mark: these values can appear on the new vehicle
    // only if the rebuild copies them for the same slot.
    four->mWheelsDynData.setWheelRotationSpeed(1, 7.0f);
    four->mWheelsDynData.setWheelRotationAngle(1, 0.5f);

    WheelCollider& fifth = AddWheel(car, Vector3f(0, -0.3f, 0));
    PxVehicleNoDrive* five = body.GetVehicle();
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->getNbWheels(), 5u);
    EXPECT_EQ(fifth.GetWheelIndex(), 4);
    EXPECT_EQ(five->mWheelsDynData.getWheelRotationSpeed(1), 7.0f);
    EXPECT_EQ(five->mWheelsDynData.getWheelRotationAngle(1), 0.5f);
    EXPECT_EQ(GetVehiclesModule().GetVehicleCount(), 1u);
    // The old vehicle's four wheels leave the total before the new one's five are added, so it
    // starts again from 0 and rounds up to 8, not to 12.
    EXPECT_EQ(GetVehiclesModule().GetTotalWheelCount(), 8u) << "0 + 5 rounds up to a multiple of 4";
    // The rebuilt vehicle takes over the place of the old one, so the index stays 0.
    EXPECT_EQ(body.GetVehicleIndex(), 0);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_NE(GetVehiclesModule().GetWheelCollider(five, slot), nullptr);

    // A removed wheel frees its slot; the next wheel takes it, no rebuild.
    std::vector<WheelCollider*> wheels = WheelsOf(car);
    // Slots are not shifted when one is freed: the others keep their index, and slot 2 is merely
    // marked disabled in the vehicle.
    wheels[2]->SetEnabled(false);
    EXPECT_TRUE(five->mWheelsSimData.getIsWheelDisabled(2));
    EXPECT_EQ(wheels[2]->GetWheelIndex(), -1);
    // Chosen to differ from 5, 5, 1 in all three values, so that the reset caused by the next
    // wheel can be seen.
    five->mWheelsSimData.setSubStepCount(10.0f, 2, 3);
    WheelCollider& again = AddWheel(car, Vector3f(0, -0.3f, 1));
    // The same pointer shows that a free slot was reused; a rebuild would have carried on with
    // another vehicle.
    EXPECT_EQ(body.GetVehicle(), five);
    EXPECT_EQ(again.GetWheelIndex(), 2);
    EXPECT_FALSE(five->mWheelsSimData.getIsWheelDisabled(2));
    // Any newly attached wheel puts the vehicle's sub-steps back to 5, 5, 1.
    EXPECT_EQ(five->mWheelsSimData.getSubStepThresholdSpeed(), 5.0f);
    EXPECT_EQ(five->mWheelsSimData.getSubStepsBelowThreshold(), 5u);
    EXPECT_EQ(five->mWheelsSimData.getSubStepsAboveThreshold(), 1u);

    // Every wheel gone: the vehicle goes with the last one.
    for (WheelCollider* wheel : WheelsOf(car))
        wheel->SetEnabled(false);
    EXPECT_EQ(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicleIndex(), -1);
    EXPECT_EQ(GetVehiclesModule().GetVehicleCount(), 0u);
    EXPECT_EQ(GetVehiclesModule().GetTotalWheelCount(), 0u);
}

TEST_F(VehicleTest, TheTwentyFirstWheelAndAWheelWithoutABodyAreRefused)
{
    // Captures from before the car is made. The first 20 wheels must still be accepted, which the
    // count of 20 confirms.
    LogCapture log;
    GameObject& car = Car(Vector3f(0, 5, 0), 20);
    EXPECT_EQ(Get<Rigidbody>(car).GetVehicle()->getNbWheels(), 20u);
    WheelCollider& extra = AddWheel(car, Vector3f(0, 0, 0));
    // Adding a component awakes it twice; an unattached wheel tries again.
    EXPECT_GE(log.Count(kTooMany), 1);
    // A refused wheel holds no slot and does not keep the body either, so it reads as wholly
    // unattached.
    EXPECT_EQ(extra.GetWheelIndex(), -1);
    EXPECT_EQ(extra.GetAttachedRigidbody(), nullptr);

    // Has neither a body of its own nor a parent, so the search for one finds nothing.
    GameObject& alone = Spawn("Alone", {"WheelCollider"}, Vector3f(0, 0, 0));
    EXPECT_GE(log.Count(kNoBody), 1);
    EXPECT_EQ(Get<WheelCollider>(alone).GetAttachedVehicle(), nullptr);
}

TEST_F(VehicleTest, SettersClampAndTheKitDataFollowTheScale)
{
    GameObject& car = Car(Vector3f(0, 5, 0), 1);
    WheelCollider& wheel = *WheelsOf(car)[0];
    // A reference into the vehicle's own data, so it sees each setter's effect without a step. It
    // stays valid because no wheel is added or removed below.
    const PxVehicleWheelsSimData& sim = Get<Rigidbody>(car).GetVehicle()->mWheelsSimData;

    JointSpring spring = wheel.GetSuspensionSpring();
    spring.targetPosition = 1.5f;
    wheel.SetSuspensionSpring(spring);
    // The target is limited to 1. There the whole 0.3 of travel counts as droop and nothing is
    // left for compression.
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 1.0f);
    EXPECT_EQ(sim.getSuspensionData(0).mMaxCompression, 0.0f);
    EXPECT_NEAR(sim.getSuspensionData(0).mMaxDroop, 0.3f, 1e-6f);

    wheel.SetRadius(-1.0f);
    EXPECT_EQ(wheel.GetRadius(), 0.0f);
    // The component keeps 0, but the kit's copy is held at a tiny positive radius, so the two
    // values differ on purpose here.
    EXPECT_EQ(sim.getWheelData(0).mRadius, 1e-5f);
    wheel.SetWheelDampingRate(0.0f);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    EXPECT_EQ(sim.getWheelData(0).mDampingRate, 0.001f);
    wheel.SetMass(0.0f);
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    // Comparisons with NaN are false, so a plain "less than the minimum" test would let it
    // through. The setter has to end at the lower bound instead.
    wheel.SetMass(std::nanf(""));
    EXPECT_EQ(wheel.GetMass(), 1e-5f) << "NaN is below every bound";

    // Scale y 2 doubles the radius, the travel and the force height.
    wheel.SetRadius(0.4f);
    wheel.SetMass(20.0f);
    spring.targetPosition = 0.5f;
    wheel.SetSuspensionSpring(spring);
    wheel.SetForceAppPointDistance(0.1f);
    // Measured from the wheel's centre, the force point lies at -(0.4 - 0.1) = -0.3 before the
    // scale and at -(0.8 - 0.2) = -0.6 after it.
    const PxVec3 before = sim.getSuspForceAppPointOffset(0) - sim.getWheelCentreOffset(0);
    // Changing the scale is enough to send new data to the kit; no step and no wheel setter
    // follows.
    TransformOf(*wheel.GetGameObjectPtr())->SetLocalScale(Vector3f(1, 2, 1));
    EXPECT_NEAR(sim.getWheelData(0).mRadius, 0.8f, 1e-6f);
    // Half the mass times the squared radius: 0.5 * 20 * 0.64 = 6.4. The scale enters through the
    // radius and leaves the mass alone.
    EXPECT_NEAR(sim.getWheelData(0).mMOI, 0.5f * 20.0f * 0.8f * 0.8f, 1e-4f);
    EXPECT_NEAR(sim.getSuspensionData(0).mMaxCompression + sim.getSuspensionData(0).mMaxDroop, 0.6f, 1e-6f);
    const PxVec3 after = sim.getSuspForceAppPointOffset(0) - sim.getWheelCentreOffset(0);
    EXPECT_NEAR(before.y, -(0.4f - 0.1f), 1e-5f);
    EXPECT_NEAR(after.y, -(0.8f - 0.2f), 1e-5f);

    // The body's mass change redistributes the sprung masses.
    Get<Rigidbody>(car).SetMass(300.0f);
    // A single wheel carries the whole body, so its share equals the new mass.
    EXPECT_NEAR(sim.getSuspensionData(0).mSprungMass, 300.0f, 1e-3f);
}

TEST_F(VehicleTest, SwapRemovalRefreshesTheMovedVehiclesFilterWords)
{
    GameObject& first = Car(Vector3f(-10, 5, 0));
    GameObject& second = Car(Vector3f(10, 5, 0));
    Rigidbody& moved = Get<Rigidbody>(second);
    // Indices follow the order of registration: the first car has 0, the second 1.
    EXPECT_EQ(moved.GetVehicleIndex(), 1);
    m_Manager->Simulate(0.02f);
    // The upper 16 bits of the word hold the vehicle's index plus 1, here 1 + 1 = 2. That leaves 0
    // for a shape that belongs to no vehicle.
    EXPECT_EQ(Get<BoxCollider>(second).GetShape()->getQueryFilterData().word2 >> 16, 2u);

    // Removing the last wheel takes the first car's vehicle out of the registry. The last entry
    // moves into the gap, so the second car goes from index 1 to 0.
    for (WheelCollider* wheel : WheelsOf(first))
        wheel->SetEnabled(false);
    EXPECT_EQ(moved.GetVehicleIndex(), 0);
    // The index changes at once, but the filter words still hold the old number. The vehicle waits
    // as dirty until the next step rewrites them.
    EXPECT_EQ(GetVehiclesModule().GetDirtyCount(), 1u);
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(Get<BoxCollider>(second).GetShape()->getQueryFilterData().word2 >> 16, 1u);
    const PxVehicleWheelsSimData& sim = moved.GetVehicle()->mWheelsSimData;
    // The rays carry the number as well as the chassis shape. Both have to change together, or a
    // wheel's ray would no longer recognise its own car.
    for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
        EXPECT_EQ(sim.getSceneQueryFilterData(i).word2 >> 16, 1u);
    EXPECT_EQ(GetVehiclesModule().GetDirtyCount(), 0u);
}

TEST_F(VehicleTest, TheSuspensionPreFilterSkipsWhatARayMustNotHit)
{
    GameObject& car = Car(Vector3f(0, 5, 0), 1);
    WheelCollider& wheel = *WheelsOf(car)[0];
    GameObject& trigger = Spawn("Trigger", {"BoxCollider"}, Vector3f(0, 0, 0));
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    GameObject& ignored = Spawn("Ignored", {"BoxCollider"}, Vector3f(3, 0, 0));
    // The pair is ignored from both sides, by the wheel and by the box.
    wheel.AddIgnoredCollider(Get<BoxCollider>(ignored));
    Get<BoxCollider>(ignored).AddIgnoredCollider(wheel);
    GameObject& quiet = Spawn("Quiet", {"Rigidbody", "BoxCollider"}, Vector3f(6, 0, 0));
    Get<Rigidbody>(quiet).SetDetectCollisions(false);
    GameObject& plain = Spawn("Plain", {"BoxCollider"}, Vector3f(9, 0, 0));
    // Sets up the layer pair used near the end: 3 against 4 is excluded, while 3 against 5 stays
    // allowed.
    m_Manager->IgnoreLayerCollision(3, 4, true);

    const PxFilterData ray = Get<Rigidbody>(car).GetVehicle()->mWheelsSimData.getSceneQueryFilterData(0);
    // The filter reads a zero in this word as "no wheel", as a query below shows, so a real
    // wheel's ray must have something here.
    ASSERT_NE(ray.word1, 0u);
    // Calls the filter function directly on a shape's real words, with no ray cast. The extra bits
    // are merged in on a copy, so the shape itself stays as it was for the next query.
    auto query = [&](PxFilterData q, const Collider& other, PxU32 word0 = 0, PxU32 word2 = 0) {
        PxFilterData o = other.GetShape()->getQueryFilterData();
        o.word0 |= word0;
        o.word2 |= word2;
        PxHitFlags flags = 0;
        return SuspensionRaycastPreFilter(q, o, nullptr, 0, flags);
    };
    const Collider& plainBox = Get<BoxCollider>(plain);
    EXPECT_EQ(query(ray, plainBox), PxQueryHitType::eBLOCK);
    // Gives the plain box the car's number in the upper 16 bits, which makes it look like a part
    // of the same vehicle.
    EXPECT_EQ(query(ray, plainBox, 0, ray.word2 & 0xFFFF0000u), PxQueryHitType::eNONE) << "own vehicle";
    EXPECT_EQ(query(PxFilterData(0, 0, ray.word2, 0), plainBox), PxQueryHitType::eNONE) << "no wheel";
    EXPECT_EQ(query(ray, Get<BoxCollider>(trigger)), PxQueryHitType::eNONE) << "trigger";
    EXPECT_EQ(query(ray, Get<BoxCollider>(ignored)), PxQueryHitType::eNONE) << "ignored pair";
    EXPECT_EQ(query(ray, Get<BoxCollider>(quiet)), PxQueryHitType::eNONE) << "collisions off";
    EXPECT_EQ(query(ray, plainBox, 0, 0x10), PxQueryHitType::eNONE) << "bit 0x10";
    // Differs from the ray above in its layer alone, so the two results below depend on the other
    // shape's layer.
    PxFilterData layered = ray;
    layered.word0 = 3;
    EXPECT_EQ(query(layered, plainBox, 4), PxQueryHitType::eNONE) << "excluded layers";
    EXPECT_EQ(query(layered, plainBox, 5), PxQueryHitType::eBLOCK);

    // The wheel's layer follows its game object's.
    wheel.GetGameObjectPtr()->SetLayer(6);
    const PxFilterData moved = Get<Rigidbody>(car).GetVehicle()->mWheelsSimData.getSceneQueryFilterData(0);
    EXPECT_EQ(moved.word0, 6u);
    EXPECT_EQ(moved.word2, ray.word2);
}

TEST_F(VehicleTest, ACarSettlesOnItsSpringsDrivesForwardAndBrakesToAStop)
{
    Ground();
    // Puts the wheels' attachment points at y = 0.9 - 0.3 = 0.6, close above the ground, so the
    // drop is short.
    GameObject& car = Car(Vector3f(0, 0.9f, 0));
    Rigidbody& body = Get<Rigidbody>(car);
    PxVehicleNoDrive& vehicle = *body.GetVehicle();
    const std::vector<WheelCollider*> wheels = WheelsOf(car);

    // Three seconds let the bouncing die away; the checks below hold for a car at rest.
    Steps(150);
    float sprung = 0.0f, force = 0.0f;
    for (WheelCollider* wheel : wheels)
    {
        const PxWheelQueryResult* result = wheel->GetWheelQueryResult();
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->isInAir);
        EXPECT_NE(result->tireContactShape, nullptr);
        sprung += vehicle.mWheelsSimData.getSuspensionData(PxU32(wheel->GetWheelIndex())).mSprungMass;
        force += result->suspSpringForce;
    }
    EXPECT_NEAR(sprung, 1000.0f, 1e-2f);
    // At rest the four springs together hold up the weight, 1000 * 9.81 = 9810, within one
    // percent.
    EXPECT_NEAR(force, 1000.0f * 9.81f, 1000.0f * 9.81f * 0.01f);
    EXPECT_LT(std::fabs(body.GetVelocity().y), 0.01f);

    // Rear-wheel drive for 2 s, then every brake.
    for (WheelCollider* wheel : wheels)
    {
        // The rear wheels are the ones at local z = -1.5, so the sign of z is enough to find them.
        if (TransformOf(*wheel->GetGameObjectPtr())->GetLocalPosition().z < 0)
            vehicle.setDriveTorque(PxU32(wheel->GetWheelIndex()), 400.0f);
    }
    Steps(100);
    const float driven = body.GetVelocity().z;
    EXPECT_GT(driven, 1.0f);
    EXPECT_LT(std::fabs(body.GetVelocity().x), 0.05f * driven) << "the car runs straight";
    for (PxU32 i = 0; i < 4; ++i)
    {
        // A torque stays set until it is overwritten, as the 100 steps above rely on, so the drive
        // has to be cleared before braking.
        vehicle.setDriveTorque(i, 0.0f);
        vehicle.setBrakeTorque(i, 3000.0f);
    }
    Steps(200);
    EXPECT_LT(Magnitude(body.GetVelocity()), 0.05f);
    // Compared with exact zero: the brakes lock the wheels, they do not just slow them down.
    for (PxU32 i = 0; i < 4; ++i)
        EXPECT_EQ(vehicle.mWheelsDynData.getWheelRotationSpeed(i), 0.0f);
}

TEST_F(VehicleTest, AParkedCarFallsAsleepOnItsWheelsAndADriveTorqueWakesIt)
{
    // Energy below the threshold for the wake time puts the car to sleep:
    // the wheels' spring impulses hold it up without waking it each step.
    Ground();
    GameObject& car = Car(Vector3f(0, 0.9f, 0));
    Rigidbody& body = Get<Rigidbody>(car);
    PxRigidDynamic& actor = *body.GetActor();
    PxVehicleNoDrive& vehicle = *body.GetVehicle();
    const std::vector<WheelCollider*> wheels = WheelsOf(car);
    int asleepAt = -1;
    // Steps one at a time and stops at the first sleeping step; 300 steps give the car six seconds
    // to get there.
    for (int step = 0; step < 300 && asleepAt < 0; ++step)
    {
        Steps(1);
        if (actor.isSleeping())
            asleepAt = step;
    }
    ASSERT_GE(asleepAt, 0) << "the parked car never slept";
    const float height = body.GetPosition().y;
    Steps(50);
    EXPECT_TRUE(actor.isSleeping()) << "it stays asleep";
    // Exact equality holds because a sleeping body is not moved at all; the slightest sinking on
    // the springs would show.
    EXPECT_EQ(body.GetPosition().y, height);
    for (WheelCollider* wheel : wheels)
        EXPECT_FALSE(wheel->GetWheelQueryResult()->isInAir) << "asleep on its wheels";

    // The torque goes straight into the vehicle, with no call on the body that could wake it. The
    // step has to notice it by itself.
    for (WheelCollider* wheel : wheels)
        vehicle.setDriveTorque(PxU32(wheel->GetWheelIndex()), 400.0f);
    Steps(50);
    EXPECT_FALSE(actor.isSleeping());
    EXPECT_GT(body.GetVelocity().z, 0.5f) << "the drive torque sets it going";
}

TEST_F(VehicleTest, AWheelInTheAirIsNotGrounded)
{
    GameObject& car = Car(Vector3f(0, 50, 0), 1);
    // One step is needed for a query result to exist. From 50 up the suspension ray hits nothing,
    // so the result has no shape and no spring force.
    Steps(1);
    const PxWheelQueryResult* result = WheelsOf(car)[0]->GetWheelQueryResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isInAir);
    EXPECT_EQ(result->tireContactShape, nullptr);
    EXPECT_EQ(result->suspSpringForce, 0.0f);
}
} // namespace

namespace
{
TEST_F(VehicleTest, AReactivatedCarGetsItsWheelsBackAndADestroyedBodyTakesItsVehicle)
{
    Ground();
    GameObject& car = Car(Vector3f(0, 0.9f, 0));
    // Deactivating the car detaches its wheels, and the vehicle goes with the last of them.
    // Reactivating builds a new one, so the pointer is fetched again.
    car.SetActive(false);
    EXPECT_EQ(Get<Rigidbody>(car).GetVehicle(), nullptr);
    EXPECT_EQ(GetVehiclesModule().GetVehicleCount(), 0u);
    car.SetActive(true);
    PxVehicleNoDrive* vehicle = Get<Rigidbody>(car).GetVehicle();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->getNbWheels(), 4u);
    // The vehicle must stand on the actor the body has now, not on one from before the
    // deactivation.
    EXPECT_EQ(vehicle->getRigidDynamicActor(), Get<Rigidbody>(car).GetActor());
    Steps(5);
    EXPECT_FALSE(WheelsOf(car)[0]->GetWheelQueryResult()->isInAir);

    // The body goes first: its wheels detach, the vehicle goes with it.
    DestroyObjectHighLevel(&Get<Rigidbody>(car), true);
    EXPECT_EQ(GetVehiclesModule().GetVehicleCount(), 0u);
    EXPECT_EQ(WheelsOf(car)[0]->GetAttachedVehicle(), nullptr);
    // Stepping on shows that the module no longer works with the freed vehicle or its actor.
    Steps(2);
}
} // namespace

namespace
{
// What the game does to a car's body that makes its actor or its shapes
// again: after each, the four wheels hold slots of the body's vehicle on its
// current actor and stand on the ground.
TEST_F(VehicleTest, WheelsStayOnTheirBodyThroughTheChangesThatRemakeIt)
{
    // The values index the names below, and the first and last are the bounds of the loop. A new
    // change needs a name at the same position, and the last value is the one handled by the
    // default case.
    enum Change
    {
        kKinematicAndBack,
        kColliderAddedAndBoxToggled,
        kBodyReplaced,
        kParentDeactivatedAndActivated,
    };
    const char* const names[] = {"kinematic and back", "a collider added and the box toggled", "the body replaced",
                                 "its parent deactivated and activated"};
    Ground();
    for (int change = kKinematicAndBack; change <= kParentDeactivatedAndActivated; ++change)
    {
        SCOPED_TRACE(names[change]);
        // Each car on its own stretch of the ground.
        GameObject& car = Car(Vector3f(-60.0f + 40.0f * float(change), 0.9f, 0));
        // Collected before the change, because the added roof is a child without a wheel. The same
        // wheel objects are then checked afterwards.
        const std::vector<WheelCollider*> wheels = WheelsOf(car);
        Steps(5);
        {
            // Captures what is logged during the change itself; the messages are not checked.
            LogCapture log;
            switch (change)
            {
            case kKinematicAndBack:
                Get<Rigidbody>(car).SetIsKinematic(true);
                // Lets the world step with the kinematic body, so that switching back is a change
                // of its own.
                Steps(2);
                Get<Rigidbody>(car).SetIsKinematic(false);
                break;
            case kColliderAddedAndBoxToggled:
                // Sits under the car, so its collider joins the car's body. Toggling the box then
                // takes away and remakes one shape while another remains.
                Spawn("Roof", {"BoxCollider"}, Vector3f(0, 0.5f, 0), TransformOf(car));
                Get<BoxCollider>(car).SetEnabled(false);
                Get<BoxCollider>(car).SetEnabled(true);
                break;
            case kBodyReplaced:
                // The wheels lose their body here and have to find the new one by themselves. The
                // new body does not inherit the mass, so it is set again.
                DestroyObjectHighLevel(&Get<Rigidbody>(car), true);
                AddComponentByType(car, Rigidbody::GetTypeStatic(), nullptr, nullptr);
                Get<Rigidbody>(car).SetMass(1000.0f);
                break;
            default:
            {
                // The holder stands unrotated at the origin, so the car's local and world
                // positions agree and the new parent does not move it.
                GameObject& holder = Spawn("Holder", {"Transform"}, Vector3f(0, 0, 0));
                TransformOf(car)->SetParent(TransformOf(holder));
                holder.SetActive(false);
                holder.SetActive(true);
            }
            }
        }
        Steps(20);
        Rigidbody& body = Get<Rigidbody>(car);
        ASSERT_NE(body.GetVehicle(), nullptr);
        EXPECT_EQ(body.GetVehicle()->getRigidDynamicActor(), body.GetActor());
        for (WheelCollider* wheel : wheels)
        {
            EXPECT_EQ(wheel->GetAttachedVehicle(), body.GetVehicle());
            ASSERT_NE(wheel->GetWheelQueryResult(), nullptr);
            EXPECT_FALSE(wheel->GetWheelQueryResult()->isInAir);
        }
    }
}
} // namespace

namespace
{
// A wheel's stored form with values no setter lets through.
struct BadWheel
{
    PPtr<Object> m_GameObject;
    // The values are mixed on purpose: some are not finite and must be reset, others are finite
    // but out of range and must be clamped, and a few are good and must survive next to bad ones.
    Vector3f m_Center = Vector3f(NAN, 0, 0);
    float m_Radius = -2.0f;
    JointSpring m_SuspensionSpring{INFINITY, 100.0f, 3.0f};
    float m_SuspensionDistance = NAN;
    float m_ForceAppPointDistance = 0.1f;
    float m_Mass = 0.0f;
    float m_WheelDampingRate = -1.0f;
    WheelFrictionCurve m_ForwardFriction{0.4f, NAN, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve m_SidewaysFriction{-1.0f, 1.0f, -2.0f, 0.75f, 1.0f};
    bool m_Enabled = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The strings are the names under which the values are stored, so they have to be the
        // component's own.
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
        transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
        transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance");
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate");
        transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
        transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

TEST_F(VehicleTest, NonFiniteReadValuesAreResetWithOneErrorAndTheRestClamped)
{
    BadWheel bad;
    StoredObject stored(bad, "WheelCollider");
    WheelCollider& wheel = Make<WheelCollider>();
    // Starts after the wheel is made, so a message from its creation would not count against the
    // single one expected.
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { wheel.TransferMatchingRead(reader); });
    EXPECT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Count("WheelCollider 'WheelCollider' in 'MemoryStream' has values that are not finite numbers; "
                        "they are reset"),
              1);
    EXPECT_EQ(wheel.GetCenter(), Vector3f(0, 0, 0));
    // Within the spring the values are treated one by one: the infinite stiffness goes back to
    // 35000, the finite damper of 100 stays, and the target 3 is clamped to 1.
    EXPECT_EQ(wheel.GetSuspensionSpring().spring, 35000.0f);
    EXPECT_EQ(wheel.GetSuspensionSpring().damper, 100.0f);
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 1.0f);
    EXPECT_EQ(wheel.GetSuspensionDistance(), 0.3f);
    EXPECT_TRUE(wheel.GetForwardFriction() == DefaultForwardFriction()) << "a curve with a NaN is reset whole";
    EXPECT_EQ(wheel.GetSidewaysFriction().extremumSlip, -1.0f) << "finite slips stay; the curve copes with them";
    EXPECT_EQ(wheel.GetRadius(), 0.0f);
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    // This is the last value stored, so it also shows that reading went on past the bad ones.
    EXPECT_FALSE(wheel.GetEnabled());
    const WheelFrictionCurve curves[2] = {wheel.GetForwardFriction(), wheel.GetSidewaysFriction()};
    // The kept sideways curve has negative slips, and the force computed from it must still be
    // finite.
    const WheelTireForce force = ComputeWheelTireForce(curves, 0.3f, 0.3f, 0.5f, 1000.0f);
    EXPECT_TRUE(std::isfinite(force.longitudinal) && std::isfinite(force.lateral));
}
} // namespace

namespace
{
TEST_F(VehicleTest, TheRegistryRefusesTheVehicleWhoseIndexWouldNotFitSixteenBits)
{
    // A registry of its own, so filling it up leaves the shared module and its counts alone.
    VehiclesModule registry;
    ASSERT_TRUE(registry.EnsureReady());
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(1);
    ASSERT_NE(vehicle, nullptr);
    // One vehicle serves for all entries, as the registry accepts it repeatedly; the returned
    // index has to grow by one each time. The limit exists because index plus 1 must fit the upper
    // half of a filter word.
    for (int32_t i = 0; i < kMaxRegisteredVehicles; ++i)
        ASSERT_EQ(registry.RegisterVehicle(*vehicle, nullptr), i);
    LogCapture log;
    // The refused call answers -1, logs once and leaves the count as it was.
    EXPECT_EQ(registry.RegisterVehicle(*vehicle, nullptr), -1);
    EXPECT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(registry.GetVehicleCount(), size_t(kMaxRegisteredVehicles));
    // The same vehicle stands in every entry: take them out before the
    // registry frees what it holds.
    for (int32_t i = kMaxRegisteredVehicles - 1; i >= 0; --i)
        registry.UnregisterVehicle(i);
    EXPECT_EQ(registry.GetTotalWheelCount(), 0u);
    // With no entry left the registry will not free the vehicle, so the test does it, once.
    vehicle->release();
}
} // namespace

namespace
{
TEST_F(VehicleTest, ASceneReleaseFreesTheVehiclesAndLeavesTheBodiesWhole)
{
    GameObject& car = Car(Vector3f(0, 5, 0));
    Rigidbody& body = Get<Rigidbody>(car);
    // Called directly while the world and the car still exist, to show what the release does to
    // living components.
    GetVehiclesModule().OnPhysicsSceneReleased();
    EXPECT_EQ(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicleIndex(), -1);
    EXPECT_EQ(GetVehiclesModule().GetVehicleCount(), 0u);
    ASSERT_NE(body.GetActor(), nullptr);
    // The link from the actor back to the body must outlive the vehicle that was built on that
    // actor.
    EXPECT_EQ(body.GetActor()->userData, &body) << "the body's colliders tell its actor by it";
    for (WheelCollider* wheel : WheelsOf(car))
        EXPECT_EQ(wheel->GetAttachedVehicle(), nullptr);
    // The box still moves with its body, and a wheel made again builds anew.
    Steps(1);
    EXPECT_EQ(Get<BoxCollider>(car).GetShape()->getActor(), body.GetActor());
    // Switching the wheel off and on makes it attach again. The other three are not touched and do
    // not return by themselves, so the new vehicle has a single wheel.
    WheelsOf(car)[0]->SetEnabled(false);
    WheelsOf(car)[0]->SetEnabled(true);
    ASSERT_NE(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 1u);
}
} // namespace
