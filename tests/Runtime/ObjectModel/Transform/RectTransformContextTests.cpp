/*
 * Checks how a RectTransform takes its size and pivot from a sprite on the same object, how its
 * local z is animated, and when driven properties are reapplied. The fixtures stack: the first
 * adds the rendering wiring to the shared transform fixture, the second puts a recording animation
 * module around that. Tests clear the shared event log just before the step they measure and then
 * read the messages it caused. The animation module, the script hooks and the script manager slot
 * are process-wide, so whatever a test installs there has to be taken out again.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Meshes/Sprite.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/RectTransformAnimationBinding.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Support/AnimationModuleRecorder.h"
#include "TransformTestSupport.h"

using namespace transform_test;

namespace
{
// zlib's crc32 of "m_LocalPosition.z".
constexpr uint32_t kLocalPositionZCRC = 0x79354c53u;

// Counts the events that contain the text, not exact matches. Callers put the object name and a
// colon in front to single out one receiver.
int CountEvents(const std::string& message)
{
    int count = 0;
    for (const std::string& event : Events())
        count += event.find(message) != std::string::npos;
    return count;
}

class RectTransformContextTest : public RectTransformTest
{
protected:
    void SetUp() override
    {
        // The context reset finds the sprite through the renderers.
        InstallRenderingWiring();
        RectTransformTest::SetUp();
    }
    void TearDown() override
    {
        // Reverse order of the set-up: the base fixture is torn down while the rendering wiring is
        // still in place.
        RectTransformTest::TearDown();
        UninstallRenderingWiring();
    }

    SpriteRenderer* AddRenderer(RectTransform* rect)
    {
        SpriteRenderer* renderer = Produce<SpriteRenderer>(SpriteRenderer::GetTypeStatic());
        Owner(rect).AddComponentInternal(renderer);
        return renderer;
    }

    // The sprite's bounds follow from its rectangle and pivot.
    Sprite* NewSprite(const Rectf& pixels, float pixelsToUnits, const Vector2f& pivot)
    {
        Sprite* sprite = Produce<Sprite>(Sprite::GetTypeStatic());
        // There is no texture. The size in units is the pixel size divided by pixelsToUnits, so
        // 200 by 100 pixels at 100 give 2 by 1.
        sprite->CreateFromTexture(nullptr, pixels, pivot, pixelsToUnits, 0, 0, Vector4f(0, 0, 0, 0), -1.0f, false,
                                  nullptr);
        return sprite;
    }
};
} // namespace

TEST_F(RectTransformContextTest, TheSpriteClassesAreRegisteredUnderTheirIds)
{
    EXPECT_EQ(FindTypeByPersistentTypeID(213), &Sprite::GetTypeStatic());
    EXPECT_EQ(FindTypeByName("SpriteRenderer"), &SpriteRenderer::GetTypeStatic());
    EXPECT_EQ(SpriteRenderer::GetTypeStatic().persistentTypeID, 212);
    EXPECT_TRUE(Sprite::GetTypeStatic().IsDerivedFrom(NamedObject::GetTypeStatic()));
    EXPECT_TRUE(SpriteRenderer::GetTypeStatic().IsDerivedFrom(Component::GetTypeStatic()));
}

TEST_F(RectTransformContextTest, TheSpriteGivesTheSizeAndItsBoundsThePivot)
{
    // The rows cover the scale, the missing sprite and the degenerate sizes. The pixel offset (7,
    // 9) must not show in the result. If either side is zero, both pivot axes keep their former
    // value: the zero-width row expects 0.5 for y too, although the sprite has 0.25 there and a
    // height of 1.
    struct Case
    {
        const char* what;
        bool withSprite;
        Rectf pixels;
        float pixelsToUnits;
        Vector2f spritePivot;
        Vector2f size;
        Vector2f pivot;
    };
    const Vector2f quarter(0.25f, 0.25f);
    const Case cases[] = {
        {"sprite", true, Rectf(7, 9, 200, 100), 100, quarter, Vector2f(2, 1), Vector2f(0.25f, 0.25f)},
        {"denser pixels", true, Rectf(0, 0, 200, 100), 50, Vector2f(0.25f, 0.5f), Vector2f(4, 2),
         Vector2f(0.25f, 0.5f)},
        {"no sprite", false, Rectf(), 0, Vector2f(), Vector2f(1, 1), Vector2f(0.5f, 0.5f)},
        {"zero width keeps the pivot", true, Rectf(0, 0, 0, 100), 100, quarter, Vector2f(0, 1), Vector2f(0.5f, 0.5f)},
        {"zero height keeps the pivot", true, Rectf(0, 0, 200, 0), 100, quarter, Vector2f(2, 0),
         Vector2f(0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        // A new object per row, named after the row, starts from the default size and pivot and
        // lets the event count below pick out its own messages.
        RectTransform* rect = Rect(c.what, Node("Plain"));
        SpriteRenderer* renderer = AddRenderer(rect);
        if (c.withSprite)
            renderer->SetSprite(NewSprite(c.pixels, c.pixelsToUnits, c.spritePivot));
        Events().clear();

        rect->ResetFromContext();
        EXPECT_EQ(rect->GetSizeDelta(), c.size) << c.what;
        EXPECT_EQ(rect->GetPivot(), c.pivot) << c.what;
        // The layout followed with messages.
        const Rectf& r = rect->GetRect();
        EXPECT_FLOAT_EQ(r.width, c.size.x) << c.what;
        // The left edge lies the pivot's share of the width before the origin: pivot 0.25 and
        // width 2 give -0.5.
        EXPECT_FLOAT_EQ(r.x, -c.pivot.x * c.size.x) << c.what;
        EXPECT_GE(CountEvents(std::string(c.what) + ":OnRectTransformDimensionsChange"), 1) << c.what;
    }
}

TEST_F(RectTransformContextTest, WithoutASpriteRendererNothingChanges)
{
    RectTransform* rect = Rect("R");
    rect->ResetFromContext();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));

    // A reference to a destroyed sprite counts as no sprite.
    SpriteRenderer* renderer = AddRenderer(rect);
    // This sprite would give a size of 3 by 3, so the 1 by 1 checked below shows that the
    // renderer's reference no longer counts after the destruction.
    Sprite* sprite = NewSprite(Rectf(0, 0, 300, 300), 100, Vector2f(0.5f, 0.5f));
    renderer->SetSprite(sprite);
    Forget(sprite);
    DestroyAndFreeObject(sprite);
    rect->ResetFromContext();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(1, 1));
}

TEST_F(RectTransformContextTest, ASizeWithinTenULPsOfTheSizeDeltaSendsNothing)
{
    RectTransform* rect = Rect("R", Node("Plain"));
    // The sprite asks for exactly 2 by 1. These values are 10 steps above and 7 below, both inside
    // the tolerance, so the reset has to leave them as they are.
    const Vector2f nearly(StepULPs(2.0f, 10), StepULPs(1.0f, -7));
    rect->SetSizeDelta(nearly);
    // Bounds centred on the origin give the pivot the rectangle has already.
    AddRenderer(rect)->SetSprite(NewSprite(Rectf(0, 0, 200, 100), 100, Vector2f(0.5f, 0.5f)));
    Events().clear();

    rect->ResetFromContext();
    EXPECT_EQ(rect->GetSizeDelta(), nearly);
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));
    // The streamed front() is evaluated only when the check fails, that is, when there is an event
    // to show.
    EXPECT_TRUE(Events().empty()) << Events().front();

    // Eleven ULPs away is a new size.
    rect->SetSizeDelta(Vector2f(5, 5));
    rect->SetSizeDelta(Vector2f(StepULPs(2.0f, 11), 1.0f));
    ASSERT_EQ(rect->GetSizeDelta().x, StepULPs(2.0f, 11));
    rect->ResetFromContext();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(2, 1));
}

namespace
{
// The animation module is installed before the classes initialise.
class RectTransformAnimationTest : public RectTransformContextTest
{
protected:
    void SetUp() override
    {
        SetAnimationModuleInterface(&m_Module);
        RectTransformContextTest::SetUp();
    }
    void TearDown() override
    {
        // The module stays installed until the base fixture is done, mirroring the set-up.
        RectTransformContextTest::TearDown();
        SetAnimationModuleInterface(nullptr);
    }

    // The registrations of RectTransform (other linked classes register
    // their own).
    std::vector<const RegisteredAnimationBinding*> RectRegistrations() const
    {
        // The pointers refer to entries of m_Module.registered, so use them before that list
        // changes.
        std::vector<const RegisteredAnimationBinding*> out;
        for (const auto& registration : m_Module.registered)
            if (registration.type == &RectTransform::GetTypeStatic())
                out.push_back(&registration);
        return out;
    }
    AnimationBinding& Binding()
    {
        const auto rect = RectRegistrations();
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. If nothing was
        // registered, at(0) throws instead of reading past the end.
        EXPECT_EQ(rect.size(), 1u);
        return *rect.at(0)->binding;
    }

    RecordingAnimationModule m_Module;
};

// Any object in the script manager's slot stands for it.
struct ScriptManagerStandIn
{
    explicit ScriptManagerStandIn(Object* object) { SetManagerInContext(kMonoManagerSlot, object); }
    // Leaves the slot empty rather than restoring an earlier occupant, so two of these must not
    // overlap.
    ~ScriptManagerStandIn() { SetManagerInContext(kMonoManagerSlot, nullptr); }
};

// The hook is a plain function, so its results go to namespace-scope variables that outlive a
// test. The tests zero the count before they use it.
int s_ReapplyCalls = 0;
RectTransform* s_LastReapplied = nullptr;

void CountReapply(RectTransform& rectTransform)
{
    ++s_ReapplyCalls;
    s_LastReapplied = &rectTransform;
}

const RectTransformScriptHooks kCountingHooks = {CountReapply};
} // namespace

TEST_F(RectTransformAnimationTest, ClassInitialisationRegistersOneBindingOfKind28)
{
    const auto rect = RectRegistrations();
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_EQ(rect[0]->kind, 28);
    EXPECT_NE(rect[0]->binding, nullptr);

    // Without a module nothing is registered: the binding waits in the class
    // list for a module installed later (and nothing leaks at clean-up).
    RectTransform::CleanupClass();
    SetAnimationModuleInterface(nullptr);
    RectTransform::InitializeClass();
    // Still the one registration from the set-up: the recorder heard nothing of the second
    // initialisation.
    EXPECT_EQ(RectRegistrations().size(), 1u);
    size_t waiting = 0;
    for (const ClassAnimationBinding& entry : GetClassAnimationBindings())
        waiting += entry.type == &RectTransform::GetTypeStatic() && entry.bindingKind == 28 ? 1 : 0;
    EXPECT_EQ(waiting, 1u);
    RectTransform::CleanupClass();
    for (const ClassAnimationBinding& entry : GetClassAnimationBindings())
        EXPECT_NE(entry.type, &RectTransform::GetTypeStatic());
    // Puts the class back into the initialised state in which the test began, before the fixture
    // is torn down.
    RectTransform::InitializeClass();
}

TEST_F(RectTransformAnimationTest, OnlyTheExactLocalZNameBindsAsAFloatCurve)
{
    AnimationBinding& binding = Binding();
    struct Case
    {
        const char* name;
        bool pptrCurve;
        bool binds;
    };
    for (const Case& c :
         {Case{"m_LocalPosition.z", false, true}, Case{"m_LocalPosition.z", true, false},
          Case{"m_LocalPosition.y", false, false}, Case{"m_LocalPosition", false, false},
          Case{"m_LocalPosition.z ", false, false}, Case{"M_LocalPosition.z", false, false}, Case{"", false, false}})
    {
        // A marker value: a name that does not bind must leave the output as it was, not just
        // return false.
        uint32_t attribute = 12345;
        EXPECT_EQ(binding.GenerateBinding(c.name, c.pptrCurve, attribute), c.binds) << c.name << c.pptrCurve;
        EXPECT_EQ(attribute, c.binds ? kLocalPositionZCRC : 12345u) << c.name;
    }
    EXPECT_EQ(binding.GetValueType(kLocalPositionZCRC), &MessageParameterTypes::Float);
    EXPECT_EQ(binding.GetValueType(kLocalPositionZCRC + 1), nullptr);
}

TEST_F(RectTransformAnimationTest, WritingLocalZRunsTheLayoutWithMessages)
{
    AnimationBinding& binding = Binding();
    RectTransform* rect = Rect("R", Node("Plain"));
    // The reapply hook is called only while the script manager slot is filled. The rectangle
    // itself serves as the occupant.
    ScriptManagerStandIn manager(rect);
    SetRectTransformScriptHooks(&kCountingHooks);
    s_ReapplyCalls = 0;
    // A layout change that was stored without an update.
    rect->SetAnchoredPositionWithoutUpdate(Vector2f(30, 0));
    Events().clear();

    // The current value changes nothing.
    binding.SetFloatValue(rect, kLocalPositionZCRC, 0.0f);
    EXPECT_FLOAT_EQ(rect->GetLocalPosition().x, 0.0f);
    EXPECT_TRUE(Events().empty());

    // A new z runs the layout, which also picks up the pending x: the position goes from (0, 0, 0)
    // to (30, 0, 5) with one message that carries both flags.
    binding.SetFloatValue(rect, kLocalPositionZCRC, 5.0f);
    SetRectTransformScriptHooks(nullptr);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(30, 0, 5));
    EXPECT_FLOAT_EQ(binding.GetFloatValue(rect, kLocalPositionZCRC), 5.0f);
    EXPECT_EQ(CountEvents("R:OnTransformChanged(" +
                          std::to_string(kTransformChangedPosition | kTransformChangedByLayout) + ")"),
              1);
    EXPECT_EQ(s_ReapplyCalls, 1);

    // Any other object reads as 0 and is left alone.
    Transform* plain = Node("Other");
    plain->SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(binding.GetFloatValue(plain, kLocalPositionZCRC), 0.0f);
    binding.SetFloatValue(plain, kLocalPositionZCRC, 9.0f);
    EXPECT_EQ(plain->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(binding.GetFloatValue(nullptr, kLocalPositionZCRC), 0.0f);
}

TEST_F(RectTransformContextTest, DrivenPropertiesAreReappliedThroughTheScriptHooksOnly)
{
    RectTransform* rect = Rect("R");
    s_ReapplyCalls = 0;
    rect->AwakeAfterLoad(0);
    rect->Deactivate(1);
    EXPECT_EQ(s_ReapplyCalls, 0);

    // Hooks without a script manager call nothing either.
    SetRectTransformScriptHooks(&kCountingHooks);
    rect->AwakeAfterLoad(0);
    EXPECT_EQ(s_ReapplyCalls, 0);
    ScriptManagerStandIn manager(rect);
    rect->AwakeAfterLoad(0);
    rect->Deactivate(1);
    rect->Deactivate(0);
    SetRectTransformScriptHooks(nullptr);
    // One call from the awake and one from each Deactivate, whose argument of 1 or 0 makes no
    // difference.
    EXPECT_EQ(s_ReapplyCalls, 3);
    EXPECT_EQ(s_LastReapplied, rect);

    // The manager is still in its slot here, so the null function in the table is the one reason
    // why no call follows.
    const RectTransformScriptHooks empty = {nullptr};
    SetRectTransformScriptHooks(&empty);
    rect->AwakeAfterLoad(0);
    SetRectTransformScriptHooks(nullptr);
    EXPECT_EQ(s_ReapplyCalls, 3);
}
