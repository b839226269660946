// The description reader (tools/scene-builder/SceneDescription.h): what an
// accepted description holds, and the path and message of each kind of
// problem in its shape.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/scene-builder/SceneDescription.h"

namespace
{
bool Read(const std::string& text, GameDescription& description, DescriptionError& error)
{
    return ReadGameDescription(text.data(), text.size(), description, error);
}

TEST(SceneDescriptionTest, AnAcceptedDescriptionHoldsItsPartsInOrder)
{
    const std::string text = R"({
        "name": "Game", "product": "The Game", "graphicsAPIs": ["Null", "Vulkan"], "scripts": ["A.cs"],
        "managers": {"TimeManager": {"Fixed Timestep": 0.01}},
        "materials": [{"name": "Red", "shader": "S", "colors": {"_Color": [1, 0, 0]}, "floats": {"_F": 2},
                       "textures": {"_MainTex": "T"}, "keywords": ["K"]}],
        "textures": [{"name": "T", "file": "t.png", "mipmaps": false}],
        "meshes": [{"name": "M", "primitive": "sphere"}, {"name": "O", "file": "o.obj"}],
        "shaders": [{"name": "Game/S", "fragment": "s.frag", "uv": true,
                     "properties": {"_Tint": "color", "_MainTex": "texture"}}],
        "objects": [{"class": "RenderTexture", "name": "View", "fields": {"m_Width": 8}}],
        "scenes": [{"name": "One", "managers": {"RenderSettings": {"m_AmbientMode": 3}}, "objects": [
            {"name": "Root", "layer": 4, "tag": "Player", "active": false},
            {"name": "Child", "parent": "Root", "layer": "Water",
             "components": [{"class": "MonoBehaviour", "script": "N.C", "fields": {"a": 1}}]}]},
            {"name": "Two"}]
    })";
    GameDescription description;
    DescriptionError error;
    ASSERT_TRUE(Read(text, description, error)) << error.path << ": " << error.message;
    EXPECT_EQ(description.name, "Game");
    EXPECT_EQ(description.product, "The Game");
    EXPECT_EQ(description.graphicsAPIs, (std::vector<std::string>{"Null", "Vulkan"}));
    ASSERT_EQ(description.managers.size(), 1u);
    EXPECT_EQ(description.managers[0].className, "TimeManager");
    EXPECT_EQ(description.managers[0].values.path, "managers.TimeManager");
    ASSERT_EQ(description.materials.size(), 1u);
    // A colour without alpha is opaque.
    EXPECT_EQ(description.materials[0].colors.at("_Color"), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(description.materials[0].floats.at("_F"), 2.0f);
    EXPECT_EQ(description.materials[0].textures.at("_MainTex"), "T");
    EXPECT_FALSE(description.textures[0].mipmaps);
    EXPECT_EQ(description.meshes[1].file, "o.obj");
    ASSERT_EQ(description.shaders.size(), 1u);
    EXPECT_TRUE(description.shaders[0].uv);
    EXPECT_TRUE(description.shaders[0].vertex.empty());
    // In the order given, not by name.
    EXPECT_EQ(description.shaders[0].properties,
              (std::vector<std::pair<std::string, std::string>>{{"_Tint", "color"}, {"_MainTex", "texture"}}));
    ASSERT_EQ(description.objects.size(), 1u);
    EXPECT_EQ(description.objects[0].className, "RenderTexture");
    EXPECT_EQ(description.objects[0].name, "View");
    EXPECT_EQ(description.objects[0].values.path, "objects[0].fields");
    ASSERT_EQ(description.scenes.size(), 2u);
    ASSERT_EQ(description.scenes[0].managers.size(), 1u);
    EXPECT_EQ(description.scenes[0].managers[0].className, "RenderSettings");
    EXPECT_EQ(description.scenes[0].managers[0].values.path, "scenes[0].managers.RenderSettings");
    const ObjectDescription& root = description.scenes[0].objects[0];
    EXPECT_EQ(root.layer, "4");
    EXPECT_EQ(root.tag, "Player");
    EXPECT_FALSE(root.active);
    const ComponentDescription& script = description.scenes[0].objects[1].components[0];
    EXPECT_EQ(script.script, "N.C");
    EXPECT_EQ(script.values.path, "scenes[0].objects[1].components[0].fields");
    ASSERT_NE(script.values.fields, nullptr);
    EXPECT_TRUE(script.values.fields->HasMember("a"));
}

TEST(SceneDescriptionTest, EachProblemNamesItsPlace)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string text;
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"[]"s, "", "expected an object, not an array"},
        {R"({"name": "G", "scenes": [{"name": "S"}], "extra": 1})"s, "extra", "unknown key \"extra\""},
        {R"({"scenes": [{"name": "S"}]})"s, "name", "missing"},
        {R"({"name": "a/b", "scenes": [{"name": "S"}]})"s, "name", "a game's name is a file name"},
        {R"({"name": "G"})"s, "scenes", "a game has at least one scene"},
        {R"({"name": "G", "graphicsAPIs": ["Metal"], "scenes": [{"name": "S"}]})"s, "graphicsAPIs[0]",
         "unknown graphics API \"Metal\""},
        {R"({"name": "G", "scenes": [{"name": "S", "objects": [{"name": "A"}, {"name": "A"}]}]})"s,
         "scenes[0].objects[1].name", "a second game object of the scene named \"A\""},
        {R"({"name": "G", "scenes": [{"name": "S", "objects": [{"name": "A", "parent": "B"}]}]})"s,
         "scenes[0].objects[0].parent", "no game object named \"B\""},
        {R"({"name": "G", "scenes": [{"name": "S", "objects": [{"name": "A", "parent": "B"},
             {"name": "B", "parent": "A"}]}]})"s,
         "scenes[0].objects[0].parent", "the parents of \"A\" lead back to it"},
        {R"({"name": "G", "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"class": "Light",
             "script": "X"}]}]}]})"s,
         "scenes[0].objects[0].components[0].script", "only a MonoBehaviour has a script"},
        {R"({"name": "G", "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"class":
             "MonoBehaviour"}]}]}]})"s,
         "scenes[0].objects[0].components[0].script", "missing: a MonoBehaviour names its script class"},
        {R"({"name": "G", "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"class": "Light",
             "fields": [1]}]}]}]})"s,
         "scenes[0].objects[0].components[0].fields", "expected an object of field values, not an array"},
        {R"({"name": "G", "materials": [{"name": "M", "shader": "S", "colors": {"_C": [1, 0]}}],
             "scenes": [{"name": "S"}]})"s,
         "materials[0].colors._C", "expected [r, g, b] or [r, g, b, a]"},
        {R"({"name": "G", "meshes": [{"name": "M", "primitive": "cube", "file": "m.obj"}], "scenes": [{"name": "S"}]})"s,
         "meshes[0]", "a mesh names either a primitive or an OBJ file"},
        {R"({"name": "G", "meshes": [{"name": "M", "primitive": "torus"}], "scenes": [{"name": "S"}]})"s,
         "meshes[0].primitive", "unknown primitive \"torus\""},
        {R"({"name": "G", "materials": [{"name": "X", "shader": "S"}], "meshes": [{"name": "X", "primitive":
             "quad"}], "scenes": [{"name": "S"}]})"s,
         "meshes[0].name", "a second asset named \"X\""},
        {R"({"name": "G", "materials": [{"name": "X", "shader": "S"}], "objects": [{"class": "RenderTexture",
             "name": "X"}], "scenes": [{"name": "S"}]})"s,
         "objects[0].name", "a second asset named \"X\""},
        {R"({"name": "G", "objects": [{"name": "X"}], "scenes": [{"name": "S"}]})"s, "objects[0].class", "missing"},
        {R"({"name": "G", "scenes": [{"name": "S", "managers": {"RenderSettings": 3}}]})"s,
         "scenes[0].managers.RenderSettings", "expected an object of field values, not a number"},
        {R"({"name": "G", "sprites": [{"name": "P", "texture": "T", "pixelsPerUnit": 0}], "scenes": [{"name":
             "S"}]})"s,
         "sprites[0].pixelsPerUnit", "must be above 0"},
        {R"({"name": "G", "shaders": [{"name": "S", "fragment": "s.frag", "properties": {"_C": "colour"}}],
             "scenes": [{"name": "S"}]})"s,
         "shaders[0].properties._C", "expected \"color\", \"vector\", \"float\" or \"texture\""},
        {R"({"name": "G", "shaders": [{"name": "S", "vertex": "s.vert"}], "scenes": [{"name": "S"}]})"s,
         "shaders[0].fragment", "missing"},
        {"{\n  \"name\": \"G\",\n  \"scenes\": [\n"s, "line 4, column 1", "not valid JSON: "},
        {"{\"name\": \"G\",\n\"scenes\": [{\"name\": \"S\"}]}\0 trailing"s, "line 2, column 27",
         "not valid JSON: a zero byte in the text"},
    };
    for (const Case& c : cases)
    {
        GameDescription description;
        DescriptionError error;
        EXPECT_FALSE(Read(c.text, description, error)) << c.text;
        EXPECT_EQ(error.path, c.path) << c.text;
        EXPECT_EQ(error.message.compare(0, std::strlen(c.message), c.message), 0) << c.text << ": " << error.message;
    }
}
} // namespace
