// The description reader (tools/scene-builder/SceneDescription.h): what an
// accepted description holds, and the path and message of each kind of
// problem in its shape.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Animation/Core/StateMachine.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "tools/scene-builder/SceneDescription.h"

namespace
{
// Gives the tests one way into the reader. On true the caller inspects the description; on false
// it inspects the error, whose path says where in the text the problem lies and whose message says
// what it is. The first four tests below take the first route, and EachProblemNamesItsPlace takes
// the second.
bool Read(const std::string& text, GameDescription& description, DescriptionError& error)
{
    // The length travels with the pointer, so a zero byte inside the text reaches the reader
    // instead of ending it. The last case of EachProblemNamesItsPlace has such a byte followed by
    // more text and depends on this.
    return ReadGameDescription(text.data(), text.size(), description, error);
}

// Acceptance here covers shape, not every reference. The material names a shader "S" and a
// dependency names "Game/B", yet the only shader in the text is "Game/S", and the reading still
// has to succeed. A parent inside a scene is different: it must name an object of that scene.
TEST(SceneDescriptionTest, AnAcceptedDescriptionHoldsItsPartsInOrder)
{
    // Where order matters the keys are deliberately out of alphabetical order: "_Tint" before
    // "_MainTex", "BaseMapShader" before "AddPassShader", "Second" before "First". A reader that
    // put them through a sorted map would swap each pair and fail the comparisons below.
    const std::string text = R"({
        "name": "Game", "product": "The Game", "graphicsAPIs": ["Null", "Vulkan"], "scripts": ["A.cs"],
        "managers": {"TimeManager": {"Fixed Timestep": 0.01}},
        "materials": [{"name": "Red", "shader": "S", "colors": {"_Color": [1, 0, 0]}, "floats": {"_F": 2},
                       "textures": {"_MainTex": "T"}, "keywords": ["K"]}],
        "textures": [{"name": "T", "file": "t.png", "mipmaps": false}],
        "meshes": [{"name": "M", "primitive": "sphere"}, {"name": "O", "file": "o.obj"}],
        "shaders": [{"name": "Game/S", "fragment": "s.frag", "uv": true, "twoSided": true,
                     "channels": ["color", "tangent", "uv1"],
                     "properties": {"_Tint": "color", "_MainTex": "texture"},
                     "dependencies": {"BaseMapShader": "Game/B", "AddPassShader": "Game/S"}}],
        "computeShaders": [{"name": "K", "kernels": {"Second": "b.comp", "First": "a.comp"}}],
        "objects": [{"class": "RenderTexture", "name": "View", "fields": {"m_Width": 8}}],
        "scenes": [{"name": "One", "managers": {"RenderSettings": {"m_AmbientMode": 3}}, "objects": [
            {"name": "Root", "layer": 4, "tag": "Player", "active": false},
            {"name": "Child", "parent": "Root", "layer": "Water",
             "components": [{"class": "MonoBehaviour", "script": "N.C", "fields": {"a": 1}}]}]},
            {"name": "Two"}]
    })";
    GameDescription description;
    DescriptionError error;
    // An ASSERT, since the lines below index into vectors that a failed reading may leave empty.
    // The streamed path and message then show why the text was refused.
    ASSERT_TRUE(Read(text, description, error)) << error.path << ": " << error.message;
    EXPECT_EQ(description.name, "Game");
    EXPECT_EQ(description.product, "The Game");
    EXPECT_EQ(description.graphicsAPIs, (std::vector<std::string>{"Null", "Vulkan"}));
    ASSERT_EQ(description.managers.size(), 1u);
    EXPECT_EQ(description.managers[0].className, "TimeManager");
    // Managers are keyed by class name, so the path ends in that name, not in a number. The values
    // of an entry in "objects" are found through an index and a "fields" member instead, as in
    // "objects[0].fields".
    EXPECT_EQ(description.managers[0].values.path, "managers.TimeManager");
    ASSERT_EQ(description.materials.size(), 1u);
    // A colour without alpha is opaque.
    EXPECT_EQ(description.materials[0].colors.at("_Color"), (std::vector<float>{1, 0, 0, 1}));
    // The text has the integer 2, which a float property has to accept as well as 2.0. The value
    // is exact in binary, so plain equality is enough here.
    EXPECT_EQ(description.materials[0].floats.at("_F"), 2.0f);
    EXPECT_EQ(description.materials[0].textures.at("_MainTex"), "T");
    EXPECT_FALSE(description.textures[0].mipmaps);
    EXPECT_EQ(description.meshes[1].file, "o.obj");
    ASSERT_EQ(description.shaders.size(), 1u);
    EXPECT_TRUE(description.shaders[0].uv);
    EXPECT_TRUE(description.shaders[0].twoSided);
    EXPECT_EQ(description.shaders[0].channels, (std::vector<std::string>{"color", "tangent", "uv1"}));
    // A shader may leave out its vertex file, which shows as an empty string and is no error. The
    // fragment file has no such freedom: leaving it out is one of the cases in
    // EachProblemNamesItsPlace.
    EXPECT_TRUE(description.shaders[0].vertex.empty());
    // In the order given, not by name.
    EXPECT_EQ(description.shaders[0].properties,
              (std::vector<std::pair<std::string, std::string>>{{"_Tint", "color"}, {"_MainTex", "texture"}}));
    // The second entry names the very shader that holds it, so a dependency on itself is accepted
    // and kept like any other.
    EXPECT_EQ(description.shaders[0].dependencies,
              (std::vector<std::pair<std::string, std::string>>{{"BaseMapShader", "Game/B"},
                                                                {"AddPassShader", "Game/S"}}));
    ASSERT_EQ(description.computeShaders.size(), 1u);
    EXPECT_EQ(description.computeShaders[0].name, "K");
    // The kernels come as a JSON object but are held as a list of pairs, so their position
    // survives: "Second" is entry 0 because it is written first.
    EXPECT_EQ(description.computeShaders[0].kernels,
              (std::vector<std::pair<std::string, std::string>>{{"Second", "b.comp"}, {"First", "a.comp"}}));
    ASSERT_EQ(description.objects.size(), 1u);
    EXPECT_EQ(description.objects[0].className, "RenderTexture");
    EXPECT_EQ(description.objects[0].name, "View");
    // The path leads to the member holding the values, one step below the object itself, so a
    // problem in a value can be named by adding the field's name to it.
    EXPECT_EQ(description.objects[0].values.path, "objects[0].fields");
    ASSERT_EQ(description.scenes.size(), 2u);
    ASSERT_EQ(description.scenes[0].managers.size(), 1u);
    EXPECT_EQ(description.scenes[0].managers[0].className, "RenderSettings");
    EXPECT_EQ(description.scenes[0].managers[0].values.path, "scenes[0].managers.RenderSettings");
    const ObjectDescription& root = description.scenes[0].objects[0];
    // The layer is held as text whichever way it is written: the number 4 here becomes "4", while
    // the other object of the scene gives the name "Water". Code that uses it has to tell the two
    // forms apart.
    EXPECT_EQ(root.layer, "4");
    EXPECT_EQ(root.tag, "Player");
    EXPECT_FALSE(root.active);
    // Objects keep their order in the text, so "Child" is entry 1. It stays in the scene's flat
    // list and refers to "Root" by name; it isn't nested under it.
    const ComponentDescription& script = description.scenes[0].objects[1].components[0];
    EXPECT_EQ(script.script, "N.C");
    EXPECT_EQ(script.values.path, "scenes[0].objects[1].components[0].fields");
    // The fields are reached through a pointer, so it is checked before the next line follows it.
    // That happens after Read has returned, which means the JSON value behind it has to outlive
    // the call.
    ASSERT_NE(script.values.fields, nullptr);
    EXPECT_TRUE(script.values.fields->HasMember("a"));
}

// Here the reader does more than copy: it fills in slopes, turns a load type into a number, turns
// clip names into indices into a list for each controller, and picks a condition's mode from its
// parameter's type. The expectations below follow those derived values.
TEST(SceneDescriptionTest, SoundsAnimationsAndControllersHoldTheirTerms)
{
    // The position keys lie at times 0, 1 and 3, so the two gaps differ in length. A slope that
    // forgot to divide by the elapsed time would be right for the first gap and wrong for the
    // second.
    const std::string text = R"({
        "name": "Game",
        "sounds": [{"name": "Ping", "file": "ping.ogg", "loadType": "streaming", "preload": false,
                    "fields": {"m_Legacy3D": true}}, {"name": "Hum", "file": "hum.wav"}],
        "animations": [
            {"name": "Bob", "frameRate": 24, "loop": true, "curves": [
                {"path": "Body", "property": "position", "keys": [
                    {"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 2, 0], "inSlope": [0, 0, 0]},
                    {"time": 3, "value": [0, 1, 0]}]},
                {"path": "Lamp", "component": "Light", "field": "m_Intensity", "keys": [
                    {"time": 0, "value": 1, "outSlope": 5}]}]},
            {"name": "Sway", "legacy": true}],
        "controllers": [{"name": "Door", "parameters": [
                {"name": "Open", "type": "bool", "default": true}, {"name": "Speed", "type": "float", "default": 2},
                {"name": "Count", "type": "int", "default": -3}, {"name": "Slam", "type": "trigger"}],
            "layers": [{"defaultState": "Shut", "states": [
                    {"name": "Shut", "clip": "Bob"},
                    {"name": "Swing", "speed": 0.5, "blendTree": {"type": "1d", "parameter": "Speed", "children": [
                        {"clip": "Sway", "threshold": 0}, {"clip": "Bob", "threshold": 1}]}}],
                "transitions": [
                    {"from": "Shut", "to": "Swing", "duration": 0.1, "conditions": [
                        {"parameter": "Open"}, {"parameter": "Speed", "threshold": 0.5},
                        {"parameter": "Count", "mode": "notEqual", "threshold": 2}]},
                    {"to": "Shut", "exitTime": 0.5}]},
                {"name": "Arms", "weight": 0.5, "states": [{"name": "Hang", "clip": "Bob"}]}]}],
        "scenes": [{"name": "One"}]
    })";
    GameDescription description;
    DescriptionError error;
    ASSERT_TRUE(Read(text, description, error)) << error.path << ": " << error.message;
    ASSERT_EQ(description.sounds.size(), 2u);
    // The number is the place of the word in the list "decompressOnLoad", "compressedInMemory",
    // "streaming", counted from 0, so "streaming" gives 2. The second sound names no type and gets
    // 0, the same as the first word.
    EXPECT_EQ(description.sounds[0].loadType, 2);
    EXPECT_FALSE(description.sounds[0].preload);
    EXPECT_EQ(description.sounds[0].values.path, "sounds[0].fields");
    EXPECT_EQ(description.sounds[1].loadType, 0);
    // Preloading is on unless the text turns it off. The first sound says false and the second
    // says nothing, so both the given value and the default are seen.
    EXPECT_TRUE(description.sounds[1].preload);

    ASSERT_EQ(description.animations.size(), 2u);
    const AnimationDescription& bob = description.animations[0];
    EXPECT_EQ(bob.frameRate, 24.0f);
    EXPECT_TRUE(bob.loop);
    // Neither clip sets every flag: "Bob" leaves out "legacy" and gets false, while "Sway" sets it
    // and has no curves at all. A clip without curves is therefore accepted, though a curve
    // without keys is not.
    EXPECT_FALSE(bob.legacy);
    EXPECT_TRUE(description.animations[1].legacy);
    ASSERT_EQ(bob.curves.size(), 2u);
    const AnimationCurveDescription& position = bob.curves[0];
    // The kind follows from which keys the curve has. A "property" of "position" gives this kind,
    // with three numbers in each key; a "component" with a "field" gives kFloat, with one number
    // in each key, as the second curve shows.
    EXPECT_EQ(position.kind, ClipCurveKind::kPosition);
    EXPECT_EQ(position.path, "Body");
    ASSERT_EQ(position.keys.size(), 3u);
    // Slopes not given join the keys by straight lines; given ones stay.
    EXPECT_EQ(position.keys[0].inSlope[1], 2.0f);
    // From y = 0 at time 0 to y = 2 at time 1 the line rises (2 - 0) / (1 - 0) = 2. The first key
    // has no key before it, so its incoming slope takes the value of this same line.
    EXPECT_EQ(position.keys[0].outSlope[1], 2.0f);
    // The text gives this slope as 0, which wins over the 2 that the line from the key before
    // would give. A given zero must therefore be told apart from a slope that is absent.
    EXPECT_EQ(position.keys[1].inSlope[1], 0.0f);
    // Only the incoming slope of this key was given, so the outgoing one is still worked out: (1 -
    // 2) / (3 - 1) = -0.5. The last key arrives along the same line and gets the same number.
    EXPECT_EQ(position.keys[1].outSlope[1], -0.5f);
    EXPECT_EQ(position.keys[2].inSlope[1], -0.5f);
    const AnimationCurveDescription& intensity = bob.curves[1];
    EXPECT_EQ(intensity.kind, ClipCurveKind::kFloat);
    EXPECT_EQ(intensity.component, "Light");
    EXPECT_EQ(intensity.field, "m_Intensity");
    EXPECT_EQ(intensity.keys[0].value[0], 1.0f);
    // A lone key has no neighbour to draw a line to, so the slope left out is 0 and nothing is
    // divided by a time difference. The outgoing slope is in the text and stays 5.
    EXPECT_EQ(intensity.keys[0].inSlope[0], 0.0f);
    EXPECT_EQ(intensity.keys[0].outSlope[0], 5.0f);
    // Two paths must not be confused: "path" names the animated object, as "Body" does for the
    // first curve, while this one is the curve's place in the description.
    EXPECT_EQ(intensity.jsonPath, "animations[0].curves[1]");

    ASSERT_EQ(description.controllers.size(), 1u);
    const ControllerDescription& door = description.controllers[0];
    // The clips in the order first named, with where.
    EXPECT_EQ(door.clips, (std::vector<std::string>{"Bob", "Sway"}));
    // This list runs beside the clips: entry 1 tells where "Sway" was first named. "Bob" is named
    // again in the blend tree and in the second layer, but a repeated name adds no entry to either
    // list.
    EXPECT_EQ(door.clipPaths[1], "controllers[0].layers[0].states[1].blendTree.children[0].clip");
    const ControllerDefinition& definition = door.definition;
    ASSERT_EQ(definition.parameters.size(), 4u);
    // Each parameter type has its own member for the default: a bool for "Open", a float for
    // "Speed" and an integer, negative here, for "Count". The type has to be known before choosing
    // which one to read.
    EXPECT_TRUE(definition.parameters[0].defaultBool);
    EXPECT_EQ(definition.parameters[1].defaultFloat, 2.0f);
    EXPECT_EQ(definition.parameters[2].defaultInt, -3);
    // The trigger is given without a default, as it must be. Writing one, even a true, is refused
    // in EachProblemNamesItsPlace.
    EXPECT_EQ(definition.parameters[3].type, uint32_t(kValueTrigger));
    ASSERT_EQ(definition.layers.size(), 2u);
    // The text leaves the first layer unnamed, and the reader supplies this name. That holds for
    // the first layer only: an unnamed second layer is reported as missing its name.
    EXPECT_EQ(definition.layers[0].name, "Base Layer");
    EXPECT_EQ(definition.layers[1].name, "Arms");
    EXPECT_EQ(definition.layers[1].weight, 0.5f);
    EXPECT_EQ(definition.layers[0].defaultState, "Shut");
    const StateDefinition& swing = definition.layers[0].states[1];
    EXPECT_EQ(swing.speed, 0.5f);
    // A state plays either a clip or a blend tree, and -1 marks the second kind. Any code that
    // uses this number as an index into the clips has to test for -1 first.
    EXPECT_EQ(swing.motion.clip, -1);
    EXPECT_EQ(swing.motion.parameterX, "Speed");
    // The children are indices into the controller's clips, in the order of the tree. "Sway" comes
    // first in the tree but was the second clip named, so it is 1; "Bob" was already named by
    // "Shut", so it is 0.
    EXPECT_EQ(swing.motion.childClips, (std::vector<uint32_t>{1, 0}));
    ASSERT_EQ(swing.motion.positions.size(), 2u);
    // A tree of type "1d" has no positions in the text. Each child's threshold is stored as the x
    // of its position, so the child with threshold 1 has x = 1, and the positions line up one to
    // one with the child clips.
    EXPECT_EQ(swing.motion.positions[1].x, 1.0f);
    // The "Shut" state plays "Bob" directly, the first clip named in the controller, so its index
    // is 0. Zero is a real clip here and does not mean that there is none.
    EXPECT_EQ(definition.layers[0].states[0].motion.clip, 0);
    ASSERT_EQ(definition.layers[0].transitions.size(), 2u);
    const TransitionDefinition& open = definition.layers[0].transitions[0];
    EXPECT_EQ(open.from, "Shut");
    // 0.1 has no exact binary form, so this equality holds only if the number read is rounded to
    // the same float as the literal.
    EXPECT_EQ(open.duration, 0.1f);
    // The presence of an exit time is kept in its own flag. This transition has none and is
    // carried by its conditions alone; the second has no conditions and is carried by its exit
    // time. One with neither is refused.
    EXPECT_FALSE(open.hasExitTime);
    // A flag is tested as it is, a number by default against its threshold.
    ASSERT_EQ(open.conditions.size(), 3u);
    // "Open" is a bool with no mode given, so it is tested for being set and needs no threshold.
    // "Speed" is a float with no mode either and becomes "greater than 0.5". "Count" names its
    // mode, which replaces the default.
    EXPECT_EQ(open.conditions[0].mode, uint32_t(kConditionIf));
    EXPECT_EQ(open.conditions[1].mode, uint32_t(kConditionGreater));
    EXPECT_EQ(open.conditions[1].threshold, 0.5f);
    EXPECT_EQ(open.conditions[2].mode, uint32_t(kConditionNotEqual));
    const TransitionDefinition& back = definition.layers[0].transitions[1];
    // Leaving out "from" is allowed and shows as an empty name. A "from" that is given has to name
    // a state of the layer, so the empty string cannot come from a misspelt name.
    EXPECT_TRUE(back.from.empty());
    EXPECT_TRUE(back.hasExitTime);
    EXPECT_EQ(back.exitTime, 0.5f);
}

// A prefab is read as a game object with a GUID added, so layers, the active flag and components
// follow the same rules as in a scene.
TEST(SceneDescriptionTest, APrefabHoldsItsObjectAndGUID)
{
    const std::string text = R"({
        "name": "G", "scenes": [{"name": "S"}],
        "prefabs": [{"name": "Ball", "guid": "00112233445566778899aabbccddeeff", "layer": 4, "active": false,
                     "components": [{"class": "NetworkView", "fields": {"m_Observed": "Ball"}}]},
                    {"name": "Plain"}]})";
    GameDescription description;
    DescriptionError error;
    ASSERT_TRUE(Read(text, description, error)) << error.path << ": " << error.message;
    ASSERT_EQ(description.prefabs.size(), 2u);
    const PrefabDescription& ball = description.prefabs[0];
    EXPECT_EQ(ball.object.name, "Ball");
    EXPECT_EQ(ball.guid, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(ball.object.layer, "4");
    EXPECT_FALSE(ball.object.active);
    ASSERT_EQ(ball.object.components.size(), 1u);
    EXPECT_EQ(ball.object.components[0].className, "NetworkView");
    // The C++ side reaches the component through the prefab's object member, but the path follows
    // the JSON, where the components lie directly in the prefab. No "object" step appears in it.
    EXPECT_EQ(ball.object.components[0].path, "prefabs[0].components[0]");
    // The GUID is optional. When it is left out the member stays empty and the reader makes none
    // up, so later code has to allow for a prefab without one.
    EXPECT_TRUE(description.prefabs[1].guid.empty());
}

// Nesting in the text becomes one flat list, with each child followed by its own children before
// the next sibling. A parent other than the prefab itself therefore stands earlier in the list
// than its children, which matters to code that builds the objects in one pass.
TEST(SceneDescriptionTest, APrefabsChildrenComeDepthFirstEachNamingItsParent)
{
    const std::string text = R"({
        "name": "G", "scenes": [{"name": "S"}],
        "prefabs": [{"name": "Body", "children": [
                        {"name": "Arm", "children": [{"name": "Hand", "active": false}]},
                        {"name": "Leg", "components": [{"class": "NetworkView"}]}]}]})";
    GameDescription description;
    DescriptionError error;
    ASSERT_TRUE(Read(text, description, error)) << error.path << ": " << error.message;
    ASSERT_EQ(description.prefabs.size(), 1u);
    const std::vector<ObjectDescription>& children = description.prefabs[0].children;
    // The loop below uses this size to index three arrays of three entries, so a different count
    // has to stop the test here.
    ASSERT_EQ(children.size(), 3u);
    const char* const names[] = {"Arm", "Hand", "Leg"};
    const char* const parents[] = {"Body", "Arm", "Body"};
    // The path keeps the nesting that the list gives up. "Leg" is entry 2 of the list but
    // children[1] in the text, because "Hand" lies inside "Arm". An index into the list can't be
    // used to build a path.
    const char* const paths[] = {"prefabs[0].children[0]", "prefabs[0].children[0].children[0]",
                                 "prefabs[0].children[1]"};
    for (size_t i = 0; i < children.size(); ++i)
    {
        EXPECT_EQ(children[i].name, names[i]);
        // Parents are linked by name alone. That works because a name may occur only once among
        // all prefabs and their children, a rule two cases of EachProblemNamesItsPlace hold the
        // reader to.
        EXPECT_EQ(children[i].parent, parents[i]);
        EXPECT_EQ(children[i].path, paths[i]);
    }
    EXPECT_FALSE(children[1].active);
    ASSERT_EQ(children[2].components.size(), 1u);
    EXPECT_EQ(children[2].components[0].path, "prefabs[0].children[1].components[0]");
}

// The reader reports one problem for each text. Some texts have more than one: the parameter
// without a type also comes with an empty list of layers, and the type is what is reported.
// Changing the order of the checks can therefore change these expectations.
TEST(SceneDescriptionTest, EachProblemNamesItsPlace)
{
    using namespace std::string_literals;
    struct Case
    {
        // A std::string and not a plain pointer, because one text has a zero byte in the middle
        // and its length could not be recovered from a pointer.
        std::string text;
        // A missing or unknown key is named by its own path, even when it isn't there. A wrong
        // choice between keys, such as a mesh with both a primitive and a file, is named by the
        // element holding them. Text that is not JSON has no path, so a line and column stand in
        // its place.
        const char* path;
        // Only the beginning of the message. Where it says what was found, it names the kind of
        // JSON value and not the value itself, which is why 0.5 for an integer parameter gives
        // "expected a whole number, not a number".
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
        {R"({"name": "G", "meshes": [{"name": "M", "primitive": "sphere", "lightmapUVs": true}],
             "scenes": [{"name": "S"}]})"s,
         "meshes[0].lightmapUVs", "only a quad, plane, grid or OBJ mesh gets lightmap coordinates"},
        {R"({"name": "G", "materials": [{"name": "M", "shader": "S", "lightmapFlags": 8}], "scenes": [{"name": "S"}]})"s,
         "materials[0].lightmapFlags", "expected an integer from 0 to 7"},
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
        {R"({"name": "G", "computeShaders": [{"name": "K"}], "scenes": [{"name": "S"}]})"s,
         "computeShaders[0].kernels", "expected an object of kernel names and their GLSL files"},
        {R"({"name": "G", "computeShaders": [{"name": "K", "kernels": {}}], "scenes": [{"name": "S"}]})"s,
         "computeShaders[0].kernels", "expected an object of kernel names and their GLSL files"},
        {R"({"name": "G", "computeShaders": [{"name": "K", "kernels": {"CSMain": 3}}], "scenes": [{"name":
             "S"}]})"s,
         "computeShaders[0].kernels.CSMain", "expected a GLSL file"},
        {R"({"name": "G", "computeShaders": [{"name": "K", "kernels": {"A": "a.comp"}}, {"name": "K", "kernels":
             {"A": "a.comp"}}], "scenes": [{"name": "S"}]})"s,
         "computeShaders[1].name", "a second compute shader named \"K\""},
        {R"({"name": "G", "shaders": [{"name": "S", "fragment": "s.frag", "properties": {"_C": "colour"}}],
             "scenes": [{"name": "S"}]})"s,
         "shaders[0].properties._C", "expected \"color\", \"vector\", \"float\" or \"texture\""},
        {R"({"name": "G", "shaders": [{"name": "S", "fragment": "s.frag", "dependencies": {"BaseMapShader": 2}}],
             "scenes": [{"name": "S"}]})"s,
         "shaders[0].dependencies.BaseMapShader", "expected a shader's name"},
        {R"({"name": "G", "shaders": [{"name": "S", "vertex": "s.vert"}], "scenes": [{"name": "S"}]})"s,
         "shaders[0].fragment", "missing"},
        {R"({"name": "G", "shaders": [{"name": "S", "fragment": "s.frag", "channels": ["uv2"]}],
             "scenes": [{"name": "S"}]})"s,
         "shaders[0].channels", "unknown channel \"uv2\" (normal, color, tangent or uv1)"},
        {R"({"name": "G", "sounds": [{"name": "P", "file": "p.ogg", "loadType": "eager"}], "scenes": [{"name":
             "S"}]})"s,
         "sounds[0].loadType",
         "unknown loadType \"eager\" (\"decompressOnLoad\", \"compressedInMemory\", \"streaming\")"},
        {R"({"name": "G", "sounds": [{"name": "X", "file": "p.ogg"}], "animations": [{"name": "X"}],
             "scenes": [{"name": "S"}]})"s,
         "animations[0].name", "a second asset named \"X\""},
        {R"({"name": "G", "animations": [{"name": "A", "frameRate": 0}], "scenes": [{"name": "S"}]})"s,
         "animations[0].frameRate", "must be above 0"},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"path": "", "keys": []}]}],
             "scenes": [{"name": "S"}]})"s,
         "animations[0].curves[0]", "a curve names either a \"property\""},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"property": "position", "component": "Light",
             "field": "m_Range"}]}], "scenes": [{"name": "S"}]})"s,
         "animations[0].curves[0]", "a curve names either a \"property\""},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"component": "Light"}]}],
             "scenes": [{"name": "S"}]})"s,
         "animations[0].curves[0]", "a curve names either a \"property\""},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"property": "turn"}]}], "scenes": [{"name":
             "S"}]})"s,
         "animations[0].curves[0].property", "unknown property \"turn\" (\"position\", \"rotation\", \"scale\")"},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"property": "scale"}]}], "scenes": [{"name":
             "S"}]})"s,
         "animations[0].curves[0].keys", "a curve has at least one key"},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"property": "scale", "keys": [{"time": 0}]}]}],
             "scenes": [{"name": "S"}]})"s,
         "animations[0].curves[0].keys[0]", "a key has a \"time\" and a \"value\""},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"property": "scale", "keys": [{"time": 0,
             "value": 1}]}]}], "scenes": [{"name": "S"}]})"s,
         "animations[0].curves[0].keys[0].value", "expected [x, y, z], not a number"},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"component": "Light", "field": "m_Range",
             "keys": [{"time": 0, "value": [1, 2, 3]}]}]}], "scenes": [{"name": "S"}]})"s,
         "animations[0].curves[0].keys[0].value", "expected a number, not an array"},
        {R"({"name": "G", "animations": [{"name": "A", "curves": [{"property": "position", "keys": [
             {"time": 1, "value": [0, 0, 0]}, {"time": 1, "value": [1, 1, 1]}]}]}], "scenes": [{"name": "S"}]})"s,
         "animations[0].curves[0].keys[1].time", "a key's time comes after the key before it"},
        {R"({"name": "G", "controllers": [{"name": "C"}], "scenes": [{"name": "S"}]})"s, "controllers[0].layers",
         "a controller has at least one layer"},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "P"}], "layers": []}],
             "scenes": [{"name": "S"}]})"s,
         "controllers[0].parameters[0].type", "missing"},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "P", "type": "trigger",
             "default": true}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].parameters[0].default", "a trigger has no default"},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "P", "type": "int",
             "default": 0.5}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].parameters[0].default", "expected a whole number, not a number"},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "P", "type": "int"},
             {"name": "P", "type": "bool"}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].parameters[1].name", "a second parameter named \"P\""},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": []}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].states", "a layer has at least one state"},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": [{"name": "A", "clip": "X"},
             {"name": "A", "clip": "X"}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].states[1].name", "a second state named \"A\" in the layer"},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": [{"name": "A"}]}]}],
             "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].states[0]", "a state plays either a \"clip\" or a \"blendTree\""},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": [{"name": "A", "clip": "X"}]},
             {"states": [{"name": "B", "clip": "X"}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[1].name", "missing"},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"defaultState": "B", "states": [{"name": "A",
             "clip": "X"}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].defaultState", "no state named \"B\""},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "On", "type": "bool"}],
             "layers": [{"states": [{"name": "A", "blendTree": {"type": "1d", "parameter": "On",
             "children": [{"clip": "X", "threshold": 0}]}}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].states[0].blendTree.parameter",
         "a blend tree blends over a float parameter; \"On\" is not one"},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "X", "type": "float"}],
             "layers": [{"states": [{"name": "A", "blendTree": {"type": "freeformCartesian", "parameter": "X",
             "parameterY": "X", "children": [{"clip": "X", "position": 1}]}}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].states[0].blendTree.children[0].position", "expected [x, y], not a number"},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": [{"name": "A", "clip": "X"}],
             "transitions": [{"from": "A", "to": "B", "exitTime": 1}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].transitions[0].to", "no state named \"B\" in the layer"},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": [{"name": "A", "clip": "X"}],
             "transitions": [{"from": "Z", "to": "A", "exitTime": 1}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].transitions[0].from", "no state named \"Z\" in the layer"},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": [{"name": "A", "clip": "X"}],
             "transitions": [{"to": "A"}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].transitions[0]", "a transition has conditions or an \"exitTime\""},
        {R"({"name": "G", "controllers": [{"name": "C", "layers": [{"states": [{"name": "A", "clip": "X"}],
             "transitions": [{"to": "A", "conditions": [{"parameter": "Go"}]}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].transitions[0].conditions[0].parameter", "no parameter named \"Go\""},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "N", "type": "float"}],
             "layers": [{"states": [{"name": "A", "clip": "X"}], "transitions": [{"to": "A", "conditions": [
             {"parameter": "N", "mode": "equals"}]}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].transitions[0].conditions[0].mode", "does not fit the parameter \"N\""},
        {R"({"name": "G", "controllers": [{"name": "C", "parameters": [{"name": "N", "type": "trigger"}],
             "layers": [{"states": [{"name": "A", "clip": "X"}], "transitions": [{"to": "A", "conditions": [
             {"parameter": "N", "mode": "less"}]}]}]}], "scenes": [{"name": "S"}]})"s,
         "controllers[0].layers[0].transitions[0].conditions[0].mode", "does not fit the parameter \"N\""},
        {R"({"name": "G", "prefabs": [{"name": "P", "guid": "0123"}], "scenes": [{"name": "S"}]})"s,
         "prefabs[0].guid", "a GUID is 32 hexadecimal digits"},
        {R"({"name": "G", "prefabs": [{"name": "P", "guid": "0123456789abcdef0123456789abcdeg"}],
             "scenes": [{"name": "S"}]})"s,
         "prefabs[0].guid", "a GUID is 32 hexadecimal digits"},
        {R"({"name": "G", "prefabs": [{"name": "P", "guid": "0123456789abcdef0123456789abcdef"},
             {"name": "Q", "guid": "0123456789ABCDEF0123456789abcdef"}], "scenes": [{"name": "S"}]})"s,
         "prefabs[1].guid", "a second prefab with the GUID 0123456789ABCDEF0123456789abcdef"},
        {R"({"name": "G", "materials": [{"name": "P", "shader": "S"}], "prefabs": [{"name": "P"}],
             "scenes": [{"name": "S"}]})"s,
         "prefabs[0].name", "a second asset named \"P\""},
        {R"({"name": "G", "prefabs": [{"name": "P", "parent": "Q"}], "scenes": [{"name": "S"}]})"s, "prefabs[0].parent",
         "unknown key \"parent\""},
        {R"({"name": "G", "prefabs": [{"name": "P", "children": [{"name": "C", "guid": "0123"}]}],
             "scenes": [{"name": "S"}]})"s,
         "prefabs[0].children[0].guid", "unknown key \"guid\""},
        {R"({"name": "G", "prefabs": [{"name": "P", "children": [{"name": "C", "parent": "P"}]}],
             "scenes": [{"name": "S"}]})"s,
         "prefabs[0].children[0].parent", "unknown key \"parent\""},
        {R"({"name": "G", "prefabs": [{"name": "P", "children": [{"name": "C"}]}, {"name": "Q", "children": [
             {"name": "D", "children": [{"name": "C"}]}]}], "scenes": [{"name": "S"}]})"s,
         "prefabs[1].children[0].children[0].name", "a second game object of the prefabs named \"C\""},
        {R"({"name": "G", "prefabs": [{"name": "P", "children": [{"name": "P"}]}], "scenes": [{"name": "S"}]})"s,
         "prefabs[0].children[0].name", "a second game object of the prefabs named \"P\""},
        {"{\n  \"name\": \"G\",\n  \"scenes\": [\n"s, "line 4, column 1", "not valid JSON: "},
        {"{\"name\": \"G\",\n\"scenes\": [{\"name\": \"S\"}]}\0 trailing"s, "line 2, column 27",
         "not valid JSON: a zero byte in the text"},
    };
    // The checks inside are EXPECTs, so one failing case does not hide the ones after it, and the
    // streamed text tells which case it was.
    for (const Case& c : cases)
    {
        // Made anew for each case, so nothing left by an earlier text can pass for a result of
        // this one.
        GameDescription description;
        DescriptionError error;
        EXPECT_FALSE(Read(c.text, description, error)) << c.text;
        EXPECT_EQ(error.path, c.path) << c.text;
        // Compares as many characters as the expected message has, so the JSON parser's own
        // wording after "not valid JSON: " may vary. A message shorter than expected still fails.
        // The reverse is allowed: "missing" also matches a longer message that begins with it.
        EXPECT_EQ(error.message.compare(0, std::strlen(c.message), c.message), 0) << c.text << ": " << error.message;
    }
}
} // namespace
