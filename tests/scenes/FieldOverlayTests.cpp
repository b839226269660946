// Field values laid over engine objects through their stored layout
// (tools/scene-builder/FieldOverlay.h): values of each JSON form reach the
// object, containers grow and shrink, references go through the resolver,
// and each kind of bad value names its JSON path and leaves the object as
// it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Shaders/Material.h"
#include "Support/EngineFixture.h"
#include "tools/scene-builder/FieldOverlay.h"

namespace
{
// Tests that lay JSON field values over live engine objects and check the object, the error's path
// and message, and the type names asked of the resolver. Make produces an object and records its
// instance ID under its name; Apply parses the JSON and hands its root to ApplyFieldValues with a
// resolver that looks names up in that record. An object must therefore be made with a name before
// any JSON refers to it. The fixture owns what it makes and destroys it after each test.
class FieldOverlayTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Objects go newest first, and before the base fixture's own teardown, so they are
        // destroyed while the base fixture is still up.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyAndFreeObject(*it);
        EngineFixture::TearDown();
    }

    // The returned reference stays owned by the fixture. A test that destroyed the object itself
    // would leave a stale pointer in m_Made for TearDown to free again.
    template<class T>
    T& Make(const char* name = nullptr)
    {
        // The object is produced from T's own runtime type, which is what makes the static_cast at
        // the end valid.
        Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        if (name != nullptr)
        {
            object->SetName(name);
            // Making a second object under the same name overwrites the ID, so later references
            // resolve to the newer one.
            m_Names[name] = object->GetInstanceID();
        }
        m_Made.push_back(object);
        return *static_cast<T*>(object);
    }

    // Applies `json` (an object of fields) under the path "fields".
    bool Apply(Object& object, const char* json, DescriptionError& error)
    {
        JSONRead reader(json, kNoTransferInstructionFlags);
        // This is EXPECT because a fatal ASSERT returns without a value, which a function
        // returning bool does not allow.
        EXPECT_FALSE(reader.HasParseError()) << json;
        FieldValues values;
        // The values point into the reader's tree, so the reader has to stay alive until
        // ApplyFieldValues returns.
        values.fields = &reader.GetRoot();
        values.path = "fields";
        const ReferenceResolver resolve =
            [this](const std::string& name, const std::string& typeName, int32_t& id, std::string& problem)
        {
            // Recorded before the lookup, so a name that is not found still leaves its type here.
            m_Asked.push_back(typeName);
            auto found = m_Names.find(name);
            if (found == m_Names.end())
            {
                // This text comes back as the error's message, as the m_Cookie case with "Nothing"
                // checks.
                problem = "no object \"" + name + "\"";
                return false;
            }
            id = found->second;
            return true;
        };
        return ApplyFieldValues(object, values, resolve, error);
    }

    std::vector<Object*> m_Made;
    std::map<std::string, int32_t> m_Names;
    std::vector<std::string> m_Asked;
};

TEST_F(FieldOverlayTest, ValuesOfEachFormReachTheObjectAndOthersKeepTheirs)
{
    Light& light = Make<Light>();
    // Held by value, so it keeps the old settings to compare with after the light changes.
    const LightRenderData before = light.GetLightData();
    DescriptionError error;
    ASSERT_TRUE(Apply(light,
                      R"({"m_Type": 1, "m_Color": [1, 0.5, 0.25, 1], "m_Range": 7.5,
                          "m_Shadows": {"m_Strength": 0.25, "m_Type": 2}, "m_Enabled": false})",
                      error))
        << error.path << ": " << error.message;
    const LightRenderData& data = light.GetLightData();
    EXPECT_EQ(data.m_Type, 1);
    EXPECT_EQ(data.m_Color, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(data.m_Range, 7.5f);
    // The light's own m_Type is 1 and the nested one is 2, so a value written to the wrong level
    // would show.
    EXPECT_EQ(data.m_Shadows.type, 2);
    EXPECT_EQ(data.m_Shadows.strength, 0.25f);
    EXPECT_FALSE(light.GetEnabled());
    // Fields the JSON does not name keep their values.
    EXPECT_EQ(data.m_Intensity, before.m_Intensity);
    EXPECT_EQ(data.m_Shadows.resolution, before.m_Shadows.resolution);
    EXPECT_EQ(data.m_Shadows.bias, before.m_Shadows.bias);
}

TEST_F(FieldOverlayTest, ThreeNumbersForARotationAreEulerDegrees)
{
    Transform& transform = Make<Transform>();
    DescriptionError error;
    ASSERT_TRUE(Apply(transform, R"({"m_LocalRotation": [0, 90, 0], "m_LocalScale": {"y": 2}})", error))
        << error.message;
    // A turn of 90 degrees about y: (0, sin 45, 0, cos 45).
    const Quaternionf q = transform.GetSerializedLocalRotation();
    // A quaternion holds half the angle: 90 / 2 = 45 degrees, whose sine and cosine are both about
    // 0.7071.
    const float half = float(std::sqrt(0.5));
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, half, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, half, 1e-6f);
    // The JSON names only y, so x and z keep the 1 they had before.
    EXPECT_EQ(transform.GetSerializedLocalScale(), Vector3f(1.0f, 2.0f, 1.0f));
}

TEST_F(FieldOverlayTest, ContainersGrowAndShrinkAndTheirReferencesAreResolved)
{
    Make<Material>("Red");
    Make<Material>("Blue");
    MeshRenderer& renderer = Make<MeshRenderer>();
    DescriptionError error;
    ASSERT_TRUE(Apply(renderer, R"({"m_Materials": ["Red", null, "Blue"]})", error)) << error.message;
    ASSERT_EQ(renderer.GetSettings().materials.size(), 3u);
    EXPECT_EQ(renderer.GetSettings().materials[0].GetInstanceID(), m_Names["Red"]);
    // A null element keeps its place in the array as instance ID 0, which is why the size is 3.
    EXPECT_EQ(renderer.GetSettings().materials[1].GetInstanceID(), 0);
    EXPECT_EQ(renderer.GetSettings().materials[2].GetInstanceID(), m_Names["Blue"]);
    // Two questions for three elements: null never reaches the resolver. m_Asked is not cleared
    // between calls, so this check has to come before the next Apply.
    EXPECT_EQ(m_Asked, (std::vector<std::string>{"PPtr<Material>", "PPtr<Material>"}));

    // The array is replaced, not merged: three elements become one, and the first changes from Red
    // to Blue.
    ASSERT_TRUE(Apply(renderer, R"({"m_Materials": ["Blue"]})", error)) << error.message;
    ASSERT_EQ(renderer.GetSettings().materials.size(), 1u);
    EXPECT_EQ(renderer.GetSettings().materials[0].GetInstanceID(), m_Names["Blue"]);
}

TEST_F(FieldOverlayTest, ABadValueNamesItsPathAndChangesNothing)
{
    struct Case
    {
        const char* json;
        const char* path;
        const char* message;
    };
    // The range cases sit just past a limit: 4294967296 is 2^32, 256 is one more than a UInt8
    // holds, and 1e39 exceeds the largest float, about 3.4e38. The last case puts a good m_Range
    // before a bad m_Type, so writing fields as they are read would leave the range at 3.
    const Case cases[] = {
        // An unknown field's message names the fields there are.
        {R"({"m_Colour": 1})", "fields.m_Colour",
         "unknown field \"m_Colour\" of Light (its fields: m_GameObject, m_Enabled, m_Type, m_Color, m_Intensity, "},
        {R"({"m_Shadows": {"m_Strenght": 1}})", "fields.m_Shadows.m_Strenght",
         "unknown field \"m_Strenght\" of ShadowSettings (its fields: m_Type, m_Resolution, m_CustomResolution, "
         "m_Strength, m_Bias, m_NormalBias, m_NearPlane)"},
        {R"({"m_Type": "spot"})", "fields.m_Type", "expected a whole number (int), not a string"},
        {R"({"m_Type": 1.5})", "fields.m_Type", "expected a whole number (int), not a fraction"},
        {R"({"m_Type": 4294967296})", "fields.m_Type", "out of the range of int"},
        {R"({"m_Enabled": 256})", "fields.m_Enabled", "out of the range of UInt8"},
        {R"({"m_Range": true})", "fields.m_Range", "expected a number (float), not a boolean"},
        {R"({"m_Range": 1e39})", "fields.m_Range", "out of the range of a float"},
        {R"({"m_Color": [1, 0, 0]})", "fields.m_Color", "expected 4 numbers for"},
        {R"({"m_Color": [1, 0, "red", 1]})", "fields.m_Color[2]", "expected a number, not a string"},
        {R"({"m_Shadows": 2})", "fields.m_Shadows", "expected an object of the fields of"},
        {R"({"m_Cookie": 7})", "fields.m_Cookie", "expected the name of an object (PPtr<Texture>) or null"},
        {R"({"m_Cookie": "Nothing"})", "fields.m_Cookie", "no object \"Nothing\""},
        {R"({"m_Range": 3, "m_Type": []})", "fields.m_Type", "expected a whole number (int), not an array"},
    };
    // One light serves every case, so a change leaked by any of them can still be seen after the
    // loop.
    Light& light = Make<Light>();
    const LightRenderData before = light.GetLightData();
    for (const Case& c : cases)
    {
        DescriptionError error;
        EXPECT_FALSE(Apply(light, c.json, error)) << c.json;
        EXPECT_EQ(error.path, c.path) << c.json;
        // Only the start of the message is compared, so a case may leave out the tail, such as the
        // rest of a long field list.
        EXPECT_EQ(error.message.compare(0, std::strlen(c.message), c.message), 0) << c.json << ": " << error.message;
    }
    EXPECT_EQ(light.GetLightData().m_Range, before.m_Range);
    EXPECT_EQ(light.GetLightData().m_Type, before.m_Type);
    EXPECT_TRUE(light.GetEnabled());
}
TEST_F(FieldOverlayTest, TheFieldsOfAClassAreDescribedAsADescriptionNamesThem)
{
    MeshRenderer& renderer = Make<MeshRenderer>();
    const std::vector<std::string> lines = DescribeFields(renderer, 2);
    // Matches whole lines, so indentation and the type text count.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // References take a name, arrays their elements, compounds their fields
    // indented below them down to the depth asked for.
    EXPECT_TRUE(has("m_GameObject: PPtr<GameObject> (a name or null)"));
    EXPECT_TRUE(has("m_Materials: [PPtr<Material>]"));
    EXPECT_TRUE(has("m_LightmapTilingOffset: Vector4f"));
    EXPECT_TRUE(has("  x: float"));
    Light& light = Make<Light>();
    // At depth 1 the compound is still listed with its type, but none of its fields follow.
    const std::vector<std::string> shallow = DescribeFields(light, 1);
    EXPECT_NE(std::find(shallow.begin(), shallow.end(), "m_Shadows: ShadowSettings"), shallow.end());
    for (const std::string& line : shallow)
        EXPECT_NE(line[0], ' ') << line;
    EXPECT_EQ(JoinNames({"a", "b", "c"}), "a, b, c");
}
} // namespace
