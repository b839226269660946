/*
 * Tests three helpers of the player loop: object link lists whose entries exist on both sides,
 * vertex welding by position, and a table that binds animated properties by path. The link tests
 * check after a change that partners still hold each other's index, also when a receiver unlinks
 * itself in the middle of a broadcast. The welding tests follow small vertex sets through the
 * remap to the rewritten buffers. The table tests read and write one global float through the
 * registered accessors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ComponentTestClasses.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/PlayerLoop/AnimatedPropertyTable.h"
#include "Runtime/PlayerLoop/ObjectLinkList.h"
#include "Runtime/PlayerLoop/VertexWelding.h"

namespace
{
// --- Object link lists -------------------------------------------------------

std::vector<std::string> s_Heard;
// Names the handle whose owner unlinks itself when it hears the message. Null means that nobody
// does.
ObjectLinkHandle* s_UnlinkOnHear = nullptr;

// The label is recorded before the unlinking, so the leaving receiver counts as having heard the
// message. The unlinking changes the list while SendMessageNoData is still walking it.
void OnLinkMessage(Object* receiver, int32_t, MessageData&)
{
    s_Heard.push_back(static_cast<Tracer*>(receiver)->label);
    if (s_UnlinkOnHear != nullptr && s_UnlinkOnHear->GetOwner() == receiver)
        s_UnlinkOnHear->Unlink();
}

class ObjectLinks : public ComponentRulesFixture
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(Tracer::GetTypeStatic(), kOnApplicationPause, OnLinkMessage,
                                        kOnApplicationPause.GetParameterType());
    }

    // The caller owns the object and has to free it with DestroyAndFreeObject.
    Tracer* NewTracer(const char* label)
    {
        Tracer* tracer = static_cast<Tracer*>(
            Object::Produce(&Tracer::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        tracer->label = label;
        return tracer;
    }

    // Every mirror of `list` points back at it.
    static void ExpectMirrored(const ObjectLinkList& list)
    {
        for (uint32_t i = 0; i < list.GetCount(); ++i)
        {
            const ObjectLinkEntry& entry = list.GetEntry(i);
            // A negative partner index marks an entry whose partner is a single handle; otherwise
            // it is the position of the mirror entry in the partner's list.
            if (entry.partnerIndex < 0)
            {
                EXPECT_EQ(entry.PartnerHandle()->GetList(), &list);
                EXPECT_EQ(entry.PartnerHandle()->GetIndex(), static_cast<int32_t>(i));
            }
            else
            {
                const ObjectLinkEntry& mirror =
                    entry.PartnerList()->GetEntry(static_cast<uint32_t>(entry.partnerIndex));
                EXPECT_EQ(mirror.PartnerList(), &list);
                EXPECT_EQ(mirror.partnerIndex, static_cast<int32_t>(i));
            }
        }
    }
};

TEST_F(ObjectLinks, RemovalAndClearKeepEveryMirrorSound)
{
    // No message is sent in this test, so the lists need no owner.
    ObjectLinkList asset(nullptr), a(nullptr), b(nullptr), c(nullptr);
    // Each link adds an entry to both sides. The asset holds a, b and c at 0, 1 and 2 with their
    // mirrors at 0 in the other lists, and the handle follows at 3.
    asset.Link(a);
    asset.Link(b);
    asset.Link(c);
    ObjectLinkHandle handle(nullptr);
    asset.LinkHandle(handle);
    ASSERT_EQ(asset.GetCount(), 4u);

    // b's side goes: its entry in the asset is replaced by the last one.
    b.RemoveAt(0);
    // RemoveAt drops one side only, so both calls are needed to undo the link. The handle's entry
    // moves from 3 into the gap at 1 and its index has to follow, while c stays at 2.
    asset.RemoveAt(1);
    EXPECT_EQ(asset.GetCount(), 3u);
    ExpectMirrored(asset);
    ExpectMirrored(a);
    ExpectMirrored(c);
    EXPECT_EQ(handle.GetIndex(), 1);

    // Linking a linked handle again moves it.
    ObjectLinkList other(nullptr);
    other.LinkHandle(handle);
    EXPECT_EQ(asset.GetCount(), 2u);
    EXPECT_EQ(handle.GetList(), &other);
    ExpectMirrored(asset);

    // The handle comes back so that Clear has both kinds of partner to undo: the lists a and c,
    // and a handle.
    asset.LinkHandle(handle);
    asset.Clear();
    EXPECT_EQ(asset.GetCount(), 0u);
    EXPECT_FALSE(handle.IsLinked());
    EXPECT_EQ(handle.GetIndex(), -1);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(c.GetCount(), 0u);
}

TEST_F(ObjectLinks, AReceiverUnlinkingItselfMakesTheWalkSkipAndRepeatNoOne)
{
    ObjectLinkList asset(nullptr);
    std::vector<Tracer*> tracers;
    // The links hold the address of each handle. Allocating them one by one keeps those addresses
    // fixed while the vector grows.
    std::vector<std::unique_ptr<ObjectLinkHandle>> handles;
    for (const char* label : {"a", "b", "c", "d"})
    {
        tracers.push_back(NewTracer(label));
        handles.push_back(std::make_unique<ObjectLinkHandle>(tracers.back()));
        asset.LinkHandle(*handles.back());
    }
    // These are positions in handles, not in the list, so b, d and a leave in turn. The rounds
    // start with 4, 3 and 2 links and expect as many receivers.
    for (size_t middle : {size_t(1), size_t(3), size_t(0)})
    {
        s_Heard.clear();
        s_UnlinkOnHear = handles[middle].get();
        const uint32_t before = asset.GetCount();
        asset.SendMessageNoData(kOnApplicationPause);
        EXPECT_EQ(s_Heard.size(), before);
        // std::unique compares neighbours only, so the labels have to be sorted first. The count
        // above catches a skipped receiver and this check a repeated one.
        std::vector<std::string> sorted = s_Heard;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "a receiver heard twice";
        EXPECT_EQ(asset.GetCount(), before - 1);
        ExpectMirrored(asset);
    }
    s_UnlinkOnHear = nullptr;
    // The handles go before the tracers they name as owners, so no link is left to a freed object.
    handles.clear();
    for (Tracer* tracer : tracers)
        DestroyAndFreeObject(tracer);
}

// --- Vertex welding ----------------------------------------------------------

TEST(VertexWelding, SharedPositionsMergeAndEverythingElseStays)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    // Empty input merges nothing, which counts as false, and leaves the remap empty.
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_TRUE(remap.empty());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The closest float above 1. It shows that positions are compared exactly, with no tolerance.
    const float next = std::nextafter(1.0f, 2.0f);
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(-0.0f, 0, -0.0f), Vector3f(nan, 0, 0),
                              Vector3f(nan, 0, 0), Vector3f(next, 0, 0), Vector3f(1, 0, 0)})
        positions.push_back(p);
    for (uint16_t i : {0, 1, 2, 3, 4, 5, 6, 2})
        indices.push_back(i);
    ASSERT_TRUE(WeldVertices(positions, indices, remap));
    // -0 joins +0, the NaNs stay apart, the last-bit neighbour stays apart.
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 1, 0, 2, 3, 4, 1}));
    EXPECT_EQ(positions.size(), 5u);
    // Each index is replaced by remap[index]: 6 becomes 1 as its vertex equals vertex 1, and the
    // repeated 2 at the end becomes 0.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 0, 2, 3, 4, 1, 0}));

    dynamic_array<Vector3f> distinct(kMemTempAlloc);
    distinct.push_back(Vector3f(1, 2, 3));
    distinct.push_back(Vector3f(3, 2, 1));
    dynamic_array<uint16_t> twoIndices(kMemTempAlloc);
    twoIndices.push_back(1);
    // False means that nothing merged, yet the remap is still written: it now maps each vertex to
    // itself and no longer holds the seven entries from before.
    EXPECT_FALSE(WeldVertices(distinct, twoIndices, remap));
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(twoIndices[0], 1);
}

// Each vertex has 8 floats, and vertex i starts at i * 10. Vertex 1 shares the position of vertex
// 0 and drops out, so 16 floats remain. Vertex 2 becomes vertex 1, and its first value, 20, moves
// from place 16 to place 8.
TEST(VertexWelding, AttributesAreCompactedWithThePositions)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<float> attributes(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    for (int i = 0; i < 3; ++i)
    {
        positions.push_back(i == 1 ? Vector3f(0, 0, 0) : Vector3f(float(i), 0, 0));
        for (int k = 0; k < 8; ++k)
            attributes.push_back(float(i * 10 + k));
    }
    ASSERT_TRUE(WeldVerticesWithAttributes(positions, attributes, indices, remap));
    ASSERT_EQ(attributes.size(), 16u);
    EXPECT_EQ(attributes[8], 20.0f);
}

// --- Animated property tables ------------------------------------------------

float s_Range = 0.0f;

TEST(AnimatedPropertyTable, PathsBindByTheirExactBytesAndObjectCurvesNever)
{
    AnimatedFloatPropertyTable table;
    static const RuntimeTypeRecord* kFloat = &MessageParameterTypes::Float;
    ASSERT_TRUE(table.AddProperty(
        "m_Intensity", kFloat, [](Object*) { return 1.0f; }, [](Object*, float) {}));
    ASSERT_TRUE(table.AddProperty(
        "m_Range", kFloat, [](Object*) { return s_Range; }, [](Object*, float value) { s_Range = value; }));
    // Null accessors are accepted. This property is asked only for its type, so none is ever
    // called for it here.
    ASSERT_TRUE(table.AddProperty("m_DrawHalo", &MessageParameterTypes::Bool, nullptr, nullptr));

    AnimatedPropertyBinding binding;
    ASSERT_TRUE(table.FindBinding(CoreString("m_Range"), false, binding));
    EXPECT_FALSE(table.FindBinding(CoreString("m_range"), false, binding));
    EXPECT_FALSE(table.FindBinding(CoreString("m_Range"), true, binding));
    EXPECT_FALSE(table.FindBinding(CoreString("m_Nothing"), false, binding));

    // The accessors ignore the object they are given, so the address of a float can pass for one.
    // An accessor that used its argument would break this.
    Object* target = reinterpret_cast<Object*>(&s_Range);
    // The binding still stands for m_Range from the first lookup; the three failed ones after it
    // must not have spoiled it.
    binding.target = target;
    table.SetFloatValue(binding, 7.5f);
    EXPECT_EQ(s_Range, 7.5f);
    EXPECT_EQ(table.GetFloatValue(binding), 7.5f);
    int32_t entry = -1;
    EXPECT_EQ(table.GetValueKind(binding, entry), kFloat);
    // Entries are numbered in the order they were added: m_Intensity is 0 and m_Range is 1.
    EXPECT_EQ(entry, 1);
    // Set by hand on a binding that was found as a float, to show that GetValueKind checks the
    // flag itself and does not rely on the lookup.
    binding.isObjectReference = 1;
    EXPECT_EQ(table.GetValueKind(binding, entry), nullptr);

    // The same through the animation module's interface.
    uint32_t attribute = 0;
    // The attribute number takes the place of the whole binding in this interface. The second
    // GenerateBinding overwrites it, so the type of m_DrawHalo has to be read first.
    ASSERT_TRUE(table.GenerateBinding("m_DrawHalo", false, attribute));
    EXPECT_EQ(table.GetValueType(attribute), &MessageParameterTypes::Bool);
    ASSERT_TRUE(table.GenerateBinding("m_Range", false, attribute));
    table.SetFloatValue(target, attribute, 2.0f);
    EXPECT_EQ(table.GetFloatValue(target, attribute), 2.0f);

    // The same path is added again and again, so a repeated name must still take up an entry;
    // otherwise the count would stand still and the loop would not end.
    while (table.GetCount() < kAnimatedPropertyTableCapacity)
        table.AddProperty("filler", kFloat, nullptr, nullptr);
    EXPECT_FALSE(table.AddProperty("one too many", kFloat, nullptr, nullptr));
}
} // namespace
