/*
 * Turns the JSON text of a game into a filled GameDescription, or into one error with a place and
 * a message. ReadGameDescription parses the text into a document that the description keeps, and
 * ReadDocument then walks it, handing one ShapeReader down to the readers of scenes, prefabs,
 * materials, curves and controllers. That ShapeReader is the shared state: it holds the error and
 * the failed flag, so the first problem found is the one reported. Absent optional members leave
 * the target as it was, so the defaults live in the description types. Field values are not copied
 * but pointed to inside the parsed document, which must outlive their use.
 */
#include "tools/scene-builder/SceneDescription.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "Runtime/Animation/Core/StateMachine.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Serialization/Json/JSONRead.h"

// ReadDocument compares these with the text of the document exactly, letter case included, so
// "vulkan" is refused.
const char* const kGraphicsAPINames[] = {"Vulkan", "Direct3D11", "Direct3D9", "OpenGLCore",
                                         "Null",   "OpenGLES3",  "OpenGLES2", "Direct3D12"};
const size_t kGraphicsAPINameCount = sizeof(kGraphicsAPINames) / sizeof(kGraphicsAPINames[0]);
// The error for an unknown primitive in ReadDocument spells these names out by hand, and the
// lightmapUVs check there refuses "cube" and "sphere" by name. Adding a primitive means looking at
// both places: one added only here would be accepted with lightmapUVs.
const char* const kMeshPrimitives[] = {"cube", "sphere", "plane", "quad", "grid"};
const size_t kMeshPrimitiveCount = sizeof(kMeshPrimitives) / sizeof(kMeshPrimitives[0]);

// The words carry their article so that they fit after "expected a string, not ". The four simple
// kinds are tested first, so what is left at the end is an array or an object.
const char* JsonKindName(const JsonValue& value)
{
    if (value.IsNull())
        return "null";
    if (value.IsBool())
        return "a boolean";
    if (value.IsNumber())
        return "a number";
    if (value.IsString())
        return "a string";
    return value.IsArray() ? "an array" : "an object";
}

// Constructor and destructor are defined here, where JSONRead.h is included, because destroying
// the `document` pointer needs the complete JSONRead type.
GameDescription::GameDescription() = default;
GameDescription::~GameDescription() = default;

namespace
{
// Walks the document; the first problem stops the walk (every method then
// answers false).
class ShapeReader
{
public:
    explicit ShapeReader(DescriptionError& error) : m_Error(error) {}

    // Answers false in both cases, so a check can end in "return Fail(...)". The guard matters
    // because some callers go on after a failure: for a color ["a", "b", 1] the channel loop in
    // ReadMaterial calls Number for all three, and the error stays at element 0.
    bool Fail(const std::string& path, const std::string& message)
    {
        if (m_Failed)
            return false;
        m_Failed = true;
        m_Error.path = path;
        m_Error.message = message;
        return false;
    }
    // Callbacks handed to Array return nothing, and reading an absent optional member answers true
    // whatever happened before. Code that continues after either one asks here before it uses what
    // was read.
    bool Failed() const { return m_Failed; }

    static const char* KindName(const JsonValue& value) { return JsonKindName(value); }

    // An object whose keys are all among `keys`.
    bool Object(const JsonValue& value, const std::string& path, std::initializer_list<const char*> keys)
    {
        if (!value.IsObject())
            return Fail(path, std::string("expected an object, not ") + KindName(value));
        // An unknown key is an error rather than ignored, so a misspelled optional key, such as
        // "lop" for "loop", is reported instead of quietly leaving the default. A key that a
        // reader starts to use must also go into the list it passes here, or documents that have
        // it are refused.
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
        {
            const char* key = it->name.GetString();
            if (std::none_of(keys.begin(), keys.end(), [key](const char* k) { return std::strcmp(k, key) == 0; }))
                return Fail(Member(path, key), std::string("unknown key \"") + key + "\"");
        }
        return true;
    }

    // The root has the empty path, and its members get no leading dot: Member("", "name") is
    // "name", while Member("scenes[0]", "name") is "scenes[0].name".
    static std::string Member(const std::string& path, const char* key)
    {
        return path.empty() ? std::string(key) : path + "." + key;
    }
    // Counts from 0, so the third entry of "objects" is "objects[2]".
    static std::string Element(const std::string& path, size_t index)
    {
        return path + "[" + std::to_string(index) + "]";
    }

    // A null pointer means the key is absent. A key whose value is JSON null still gives a
    // pointer, and the kind checks of the callers then refuse it. `object` must already be known
    // to be a JSON object, which is why the readers call Object before they look up members.
    const JsonValue* Find(const JsonValue& object, const char* key)
    {
        auto found = object.FindMember(key);
        return found == object.MemberEnd() ? nullptr : &found->value;
    }

    // `required` asks for two things: the key is there and its text is not empty. An absent
    // optional key leaves `out` alone. An optional string may be "", and a caller that tests
    // empty() treats that like an absent one.
    bool String(const JsonValue& object, const char* key, const std::string& path, std::string& out, bool required)
    {
        const JsonValue* value = Find(object, key);
        if (value == nullptr)
            return required ? Fail(Member(path, key), "missing") : true;
        if (!value->IsString())
            return Fail(Member(path, key), std::string("expected a string, not ") + KindName(*value));
        // Copying by length keeps a zero character that was written as an escape in the JSON
        // string; a copy from the bare pointer would stop at it.
        out.assign(value->GetString(), value->GetStringLength());
        if (required && out.empty())
            return Fail(Member(path, key), "must not be empty");
        return true;
    }

    // Just true and false are taken; 0, 1 and "true" are errors. An absent key leaves `out` as it
    // was.
    bool Bool(const JsonValue& object, const char* key, const std::string& path, bool& out)
    {
        const JsonValue* value = Find(object, key);
        if (value == nullptr)
            return true;
        if (!value->IsBool())
            return Fail(Member(path, key), std::string("expected a boolean, not ") + KindName(*value));
        out = value->GetBool();
        return true;
    }

    bool Number(const JsonValue& value, const std::string& path, float& out)
    {
        if (!value.IsNumber())
            return Fail(path, std::string("expected a number, not ") + KindName(value));
        const double number = value.GetDouble();
        // Converting a finite double beyond the float range is undefined in C++, so 1e39 is
        // refused here while 3e38 passes (the largest float is about 3.4e38). This test lets
        // infinity and NaN through, so callers that need an ordered value write it as !(x > 0),
        // which NaN fails too.
        if (std::isfinite(number) && std::fabs(number) > double(std::numeric_limits<float>::max()))
            return Fail(path, "out of the range of a float");
        out = float(number);
        return true;
    }

    // A string, or a whole number given as a number (a layer).
    bool StringOrInteger(const JsonValue& object, const char* key, const std::string& path, std::string& out)
    {
        const JsonValue* value = Find(object, key);
        if (value == nullptr)
            return true;
        // 8 gives the text "8", the same as the string "8" would. A number such as 8.5, or one too
        // large for an int, falls through to String, which reports that it expected a string.
        if (value->IsInt())
        {
            out = std::to_string(value->GetInt());
            return true;
        }
        return String(object, key, path, out, false);
    }

    // An array (absent is empty); `each` gets every element and its path.
    template<class Each>
    bool Array(const JsonValue& object, const char* key, const std::string& path, Each each)
    {
        const JsonValue* value = Find(object, key);
        if (value == nullptr)
            return true;
        const std::string arrayPath = Member(path, key);
        if (!value->IsArray())
            return Fail(arrayPath, std::string("expected an array, not ") + KindName(*value));
        // The flag is tested before each element, so a problem in element 1 keeps element 2 from
        // being visited. If the walk had already failed before the call, no element is visited at
        // all. That is what lets ReadDocument make one Array call after another without looking at
        // the answers.
        for (rapidjson::SizeType i = 0; i < value->Size() && !m_Failed; ++i)
            each((*value)[i], Element(arrayPath, i));
        return !m_Failed;
    }

    // Appends the entries in document order and keeps duplicates. An empty string is refused, so
    // users of the list need not handle empty names.
    bool StringList(const JsonValue& object, const char* key, const std::string& path, std::vector<std::string>& out)
    {
        return Array(object, key, path,
                     [&](const JsonValue& element, const std::string& at)
                     {
                         if (!element.IsString() || element.GetStringLength() == 0)
                             Fail(at, std::string("expected a file or name, not ") + KindName(element));
                         else
                             out.emplace_back(element.GetString(), element.GetStringLength());
                     });
    }

    // Field values: an object, or absent.
    bool Fields(const JsonValue& object, const char* key, const std::string& path, FieldValues& out)
    {
        // The path is set before the lookup, so even absent field values carry their place in the
        // document; `fields` then stays as it was.
        out.path = Member(path, key);
        const JsonValue* value = Find(object, key);
        if (value == nullptr)
            return true;
        if (!value->IsObject())
            return Fail(out.path, std::string("expected an object of field values, not ") + KindName(*value));
        // This points into the parsed document and copies nothing. It is good only as long as the
        // JSONRead in GameDescription::document lives and is left unchanged.
        out.fields = value;
        return true;
    }

    // Adds the name to the set while testing it, so it must be called once per item and set: a
    // second call for the same item would report it as its own duplicate. `path` is the place of
    // the item, and the error lands on its "name".
    bool Unique(std::set<std::string>& names, const std::string& name, const std::string& path, const char* what)
    {
        if (!names.insert(name).second)
            return Fail(Member(path, "name"), std::string("a second ") + what + " named \"" + name + "\"");
        return true;
    }

private:
    // Refers to the caller's error, which must outlive the reader. It is written on the first
    // failure and left untouched when the walk succeeds.
    DescriptionError& m_Error;
    bool m_Failed = false;
};

// Changes ASCII letters only and ignores the locale. It is used to compare GUIDs, where "AB" and
// "ab" are the same digits.
std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// Where an object stands decides which keys it may have. A scene object names its parent in
// "parent", while prefab objects nest theirs in "children"; "guid" belongs to the top object of a
// prefab alone.
enum class ObjectKind
{
    kScene,
    kPrefab,
    kPrefabChild,
};

// Reads an object's own members and components. "guid" and "children" are merely let through by
// the key lists here; ReadDocument and ReadPrefabChildren read them afterwards. "parent" is looked
// up for all kinds, but the key list has already refused it for the prefab kinds, so there
// `parent` stays as it was. Nothing is returned, so the caller must ask in.Failed().
void ReadObject(ShapeReader& in, const JsonValue& value, const std::string& path, ObjectDescription& object,
                ObjectKind kind = ObjectKind::kScene)
{
    object.path = path;
    const bool shaped =
        kind == ObjectKind::kPrefab
            ? in.Object(value, path, {"name", "guid", "layer", "tag", "active", "components", "children"})
        : kind == ObjectKind::kPrefabChild
            ? in.Object(value, path, {"name", "layer", "tag", "active", "components", "children"})
            : in.Object(value, path, {"name", "layer", "tag", "active", "parent", "components"});
    if (!shaped ||
        !in.String(value, "name", path, object.name, true) || !in.StringOrInteger(value, "layer", path, object.layer) ||
        !in.String(value, "tag", path, object.tag, false) || !in.Bool(value, "active", path, object.active) ||
        !in.String(value, "parent", path, object.parent, false))
        return;
    in.Array(value, "components", path,
             [&](const JsonValue& element, const std::string& at)
             {
                 // The reference stays good through this callback because nothing else is added to
                 // `components` until the next element.
                 ComponentDescription& component = object.components.emplace_back();
                 component.path = at;
                 if (in.Object(element, at, {"class", "script", "fields"}) &&
                     in.String(element, "class", at, component.className, true) &&
                     in.String(element, "script", at, component.script, false))
                     in.Fields(element, "fields", at, component.values);
                 // The two checks tie class and script together in both directions: a
                 // MonoBehaviour must have a script and another class must not. An empty "script"
                 // counts as absent, so a MonoBehaviour with "script": "" is reported as missing
                 // one. Failed() is asked first because after an earlier problem className may not
                 // have been read.
                 if (!in.Failed() && !component.script.empty() && component.className != "MonoBehaviour")
                     in.Fail(ShapeReader::Member(at, "script"), "only a MonoBehaviour has a script");
                 if (!in.Failed() && component.script.empty() && component.className == "MonoBehaviour")
                     in.Fail(ShapeReader::Member(at, "script"), "missing: a MonoBehaviour names its script class");
             });
}

// A prefab object's "children", depth first, each naming its parent.
void ReadPrefabChildren(ShapeReader& in, const JsonValue& value, const std::string& path, const std::string& parent,
                        std::vector<ObjectDescription>& out, std::set<std::string>& names)
{
    // Each child is added before its own children are read, so a parent stands ahead of its
    // descendants in `out`. If the prefab has children b and d, and b has a child c, the order is
    // b, c, d. The recursion shares `names` and `out`, while the parent's name changes with each
    // level.
    in.Array(value, "children", path,
             [&](const JsonValue& element, const std::string& at)
             {
                 ObjectDescription child;
                 ReadObject(in, element, at, child, ObjectKind::kPrefabChild);
                 if (in.Failed() || !in.Unique(names, child.name, at, "game object of the prefabs"))
                     return;
                 child.parent = parent;
                 // The name is copied because `child` is moved away on the next line. A reference
                 // to the name inside `out` would not do either: the recursion adds to that
                 // vector, and growing it moves its elements.
                 const std::string name = child.name;
                 out.push_back(std::move(child));
                 ReadPrefabChildren(in, element, at, name, out, names);
             });
}

// Managers' field values by class name: {"Class": {fields}, ...}.
bool ReadManagers(ShapeReader& in, const JsonValue& value, const std::string& path,
                  std::vector<ManagerDescription>& out)
{
    // The same reader serves the root and the scenes. With the empty path of the root this gives
    // "managers", with a scene's path "scenes[0].managers".
    const std::string at = ShapeReader::Member(path, "managers");
    const JsonValue* managers = in.Find(value, "managers");
    if (managers == nullptr)
        return true;
    if (!managers->IsObject())
        return in.Fail(at, std::string("expected an object, not ") + ShapeReader::KindName(*managers));
    for (auto it = managers->MemberBegin(); it != managers->MemberEnd(); ++it)
    {
        // The class name is taken as it stands; what is checked here is that its value is an
        // object. The entries keep the order of the document.
        ManagerDescription& manager = out.emplace_back();
        manager.className = it->name.GetString();
        manager.path = ShapeReader::Member(at, it->name.GetString());
        manager.values.path = manager.path;
        if (!it->value.IsObject())
            return in.Fail(manager.path,
                           std::string("expected an object of field values, not ") + ShapeReader::KindName(it->value));
        manager.values.fields = &it->value;
    }
    return true;
}

// Works in two passes: the first reads the objects and collects their names, the second checks the
// parents. A child may therefore stand before its parent in the document. Names must be unique
// within a scene, since parents are found by name; two scenes may use the same names because
// `names` is local to one call.
void ReadScene(ShapeReader& in, const JsonValue& value, const std::string& path, SceneEntry& scene)
{
    scene.path = path;
    if (!in.Object(value, path, {"name", "managers", "objects"}) || !in.String(value, "name", path, scene.name, true) ||
        !ReadManagers(in, value, path, scene.managers))
        return;
    std::set<std::string> names;
    in.Array(value, "objects", path,
             [&](const JsonValue& element, const std::string& at)
             {
                 ObjectDescription& object = scene.objects.emplace_back();
                 ReadObject(in, element, at, object);
                 if (!in.Failed())
                     in.Unique(names, object.name, at, "game object of the scene");
             });
    for (const ObjectDescription& object : scene.objects)
    {
        if (in.Failed() || object.parent.empty())
            continue;
        if (names.count(object.parent) == 0)
            in.Fail(ShapeReader::Member(object.path, "parent"),
                    "no game object named \"" + object.parent + "\" in the scene");
        // A parent chain that comes back to the object.
        std::string at = object.parent;
        // Walks up from the object's parent. Meeting the object's own name is a cycle; an object
        // that is its own parent is caught at step 0. The step limit catches a cycle further up
        // that never comes back to the object: with three objects where A has parent B, B has C
        // and C has B, the walk from A goes B, C, B, C, B and stops at step 4, as 4 > 3. Without
        // the limit it would not end.
        for (size_t steps = 0; !in.Failed() && !at.empty(); ++steps)
        {
            if (at == object.name || steps > scene.objects.size())
            {
                in.Fail(ShapeReader::Member(object.path, "parent"),
                        "the parents of \"" + object.name + "\" lead back to it");
                break;
            }
            auto next = std::find_if(scene.objects.begin(), scene.objects.end(),
                                     [&](const ObjectDescription& o) { return o.name == at; });
            // An unknown name ends the walk with an empty string. That is no loss, since the
            // object that gave that name is checked for it in its own turn of the outer loop.
            at = next == scene.objects.end() ? std::string() : next->parent;
        }
    }
}

// Reads one material; the shader and the textures are kept as names and are not looked up here.
// Nothing is returned, so the caller asks in.Failed() before it uses the name.
void ReadMaterial(ShapeReader& in, const JsonValue& value, const std::string& path, MaterialDescription& material)
{
    material.path = path;
    if (!in.Object(value, path, {"name", "shader", "colors", "floats", "textures", "keywords", "lightmapFlags"}) ||
        !in.String(value, "name", path, material.name, true) ||
        !in.String(value, "shader", path, material.shader, true) ||
        !in.StringList(value, "keywords", path, material.keywords))
        return;
    if (const JsonValue* flags = in.Find(value, "lightmapFlags"))
    {
        // The order of the tests matters: GetInt may be called only once IsInt holds. 0 and 7 are
        // both accepted, while -1, 8 and 1.5 are refused.
        if (!flags->IsInt() || flags->GetInt() < 0 || flags->GetInt() > 7)
        {
            in.Fail(ShapeReader::Member(path, "lightmapFlags"), "expected an integer from 0 to 7");
            return;
        }
        material.lightmapFlags = flags->GetInt();
    }
    // Runs `each` over the members of an optional object. `each` is `auto` because the three uses
    // below pass different callbacks. Asking Failed() up front lets those calls follow one another
    // without checks in between.
    auto properties = [&](const char* key, auto each)
    {
        const JsonValue* found = in.Find(value, key);
        const std::string at = ShapeReader::Member(path, key);
        if (found == nullptr || in.Failed())
            return;
        if (!found->IsObject())
        {
            in.Fail(at, std::string("expected an object, not ") + ShapeReader::KindName(*found));
            return;
        }
        for (auto it = found->MemberBegin(); it != found->MemberEnd() && !in.Failed(); ++it)
            each(std::string(it->name.GetString()), it->value, ShapeReader::Member(at, it->name.GetString()));
    };
    properties("colors",
               [&](const std::string& name, const JsonValue& color, const std::string& at)
               {
                   if (!color.IsArray() || color.Size() < 3 || color.Size() > 4)
                   {
                       in.Fail(at, "expected [r, g, b] or [r, g, b, a]");
                       return;
                   }
                   // Alpha starts at 1 and is overwritten only if a fourth number is given: [1,
                   // 0.5, 0] becomes 1, 0.5, 0, 1. The size test above keeps the loop within these
                   // four elements.
                   std::vector<float> channels(4, 1.0f);
                   for (rapidjson::SizeType i = 0; i < color.Size(); ++i)
                       in.Number(color[i], ShapeReader::Element(at, i), channels[i]);
                   material.colors[name] = channels;
               });
    // operator[] creates the entry, and Number then fills it in place.
    properties("floats", [&](const std::string& name, const JsonValue& number, const std::string& at)
               { in.Number(number, at, material.floats[name]); });
    properties("textures",
               [&](const std::string& name, const JsonValue& texture, const std::string& at)
               {
                   if (!texture.IsString())
                       in.Fail(at, std::string("expected a texture's name, not ") + ShapeReader::KindName(texture));
                   else
                       material.textures[name] = texture.GetString();
               });
}

// A value of `count` numbers: a number for one, [x, y, z] for three.
bool ReadComponents(ShapeReader& in, const JsonValue& value, const std::string& path, uint32_t count, float* out)
{
    // `out` must have room for `count` floats. A single value is written as a bare number, so [5]
    // is refused when `count` is 1.
    if (count == 1)
        return in.Number(value, path, out[0]);
    // The array must have exactly `count` elements; nothing is padded or cut, so [1, 2] is refused
    // when three are needed.
    if (!value.IsArray() || value.Size() != count)
        return in.Fail(path, "expected [x, y, z], not " + std::string(ShapeReader::KindName(value)));
    for (uint32_t i = 0; i < count; ++i)
        if (!in.Number(value[i], ShapeReader::Element(path, i), out[i]))
            return false;
    return true;
}

// A number member, kept when absent.
bool OptionalNumber(ShapeReader& in, const JsonValue& object, const char* key, const std::string& path, float& out)
{
    const JsonValue* value = in.Find(object, key);
    return value == nullptr || in.Number(*value, ShapeReader::Member(path, key), out);
}

// One of `names` (by index into `values`), kept when absent.
template<class T, size_t N>
bool Choice(ShapeReader& in, const JsonValue& object, const char* key, const std::string& path,
            const std::pair<const char*, T> (&choices)[N], T& out)
{
    std::string text;
    if (!in.String(object, key, path, text, false))
        return false;
    // An absent key and an empty string both leave `text` empty, and this lookup tells them apart.
    // The absent key keeps the value already in `out`, while "" goes on to the search and is
    // refused as unknown.
    if (in.Find(object, key) == nullptr)
        return true;
    std::string known;
    for (const auto& [name, value] : choices)
    {
        if (text == name)
        {
            out = value;
            return true;
        }
        // Collects the names passed over, which by the end of the loop are all the choices, for
        // the error. With "loadType": "stream" the message lists "decompressOnLoad",
        // "compressedInMemory", "streaming", in the order of the table.
        known += std::string(known.empty() ? "" : ", ") + "\"" + name + "\"";
    }
    return in.Fail(ShapeReader::Member(path, key), "unknown " + std::string(key) + " \"" + text + "\" (" + known + ")");
}

const std::pair<const char*, int32_t> kLoadTypes[] = {
    {"decompressOnLoad", 0}, {"compressedInMemory", 1}, {"streaming", 2}};

// The conditions are joined by &&, so reading stops at the first problem and "fields" is reached
// only when the rest was good. "file" is kept as text; the file is not opened here.
void ReadSound(ShapeReader& in, const JsonValue& value, const std::string& path, SoundDescription& sound)
{
    sound.path = path;
    if (in.Object(value, path, {"name", "file", "loadType", "preload", "fields"}) &&
        in.String(value, "name", path, sound.name, true) && in.String(value, "file", path, sound.file, true) &&
        Choice(in, value, "loadType", path, kLoadTypes, sound.loadType) &&
        in.Bool(value, "preload", path, sound.preload))
        in.Fields(value, "fields", path, sound.values);
}

void ReadMovie(ShapeReader& in, const JsonValue& value, const std::string& path, MovieDescription& movie)
{
    movie.path = path;
    if (in.Object(value, path, {"name", "file", "loop"}) && in.String(value, "name", path, movie.name, true) &&
        in.String(value, "file", path, movie.file, true))
        in.Bool(value, "loop", path, movie.loop);
}

const std::pair<const char*, ClipCurveKind> kTransformProperties[] = {
    {"position", ClipCurveKind::kPosition}, {"rotation", ClipCurveKind::kRotation}, {"scale", ClipCurveKind::kScale}};

// Reads one curve in four steps: what it drives, how many numbers a value has, the keys, and then
// the slopes that the keys left out. The order is fixed, as the number of components follows from
// the kind and the slopes need the complete list of keys.
void ReadCurve(ShapeReader& in, const JsonValue& value, const std::string& path, AnimationCurveDescription& curve)
{
    // Two different paths: jsonPath is the place of the curve in the document and serves error
    // messages, while curve.path holds the curve's own "path" member.
    curve.jsonPath = path;
    if (!in.Object(value, path, {"path", "property", "component", "field", "keys"}) ||
        !in.String(value, "path", path, curve.path, false) ||
        !Choice(in, value, "property", path, kTransformProperties, curve.kind) ||
        !in.String(value, "component", path, curve.component, false) ||
        !in.String(value, "field", path, curve.field, false))
        return;
    const bool property = in.Find(value, "property") != nullptr;
    // Accepts just two forms. With "property" alone, true is compared with false and the test
    // passes. With "component" and "field" but no "property", false is compared with true and the
    // second part finds both texts. Giving all three, or none, makes the two sides of == equal and
    // fails; "component" without "field", or the reverse, fails in the second part.
    if (property == !(curve.component.empty() && curve.field.empty()) ||
        (!property && (curve.component.empty() || curve.field.empty())))
    {
        in.Fail(path, "a curve names either a \"property\" (position, rotation, scale) or a \"component\" and its "
                      "\"field\"");
        return;
    }
    // Without "property" Choice left the kind at its initial value, so it has to be set here,
    // before the number of components is taken from it.
    if (!property)
        curve.kind = ClipCurveKind::kFloat;
    const uint32_t components = ClipCurveComponents(curve.kind);
    // Which slopes the keys give: the others join the keys by straight lines.
    std::vector<std::pair<bool, bool>> given;
    in.Array(value, "keys", path,
             [&](const JsonValue& element, const std::string& at)
             {
                 ClipKey& key = curve.keys.emplace_back();
                 if (!in.Object(element, at, {"time", "value", "inSlope", "outSlope"}))
                     return;
                 const JsonValue* time = in.Find(element, "time");
                 const JsonValue* keyValue = in.Find(element, "value");
                 if (time == nullptr || keyValue == nullptr)
                 {
                     in.Fail(at, "a key has a \"time\" and a \"value\"");
                     return;
                 }
                 // The slopes are optional one by one. A null pointer here means the slope is
                 // worked out after the keys have been read.
                 const JsonValue* in_ = in.Find(element, "inSlope");
                 const JsonValue* out = in.Find(element, "outSlope");
                 if (!in.Number(*time, ShapeReader::Member(at, "time"), key.time) ||
                     !ReadComponents(in, *keyValue, ShapeReader::Member(at, "value"), components, key.value) ||
                     (in_ != nullptr &&
                      !ReadComponents(in, *in_, ShapeReader::Member(at, "inSlope"), components, key.inSlope)) ||
                     (out != nullptr &&
                      !ReadComponents(in, *out, ShapeReader::Member(at, "outSlope"), components, key.outSlope)))
                     return;
                 // The new key is already in the list, so the one before it is at size() - 2.
                 // Written as !(a > b), the test refuses equal times and NaN as well as falling
                 // ones: times 0, 0.5, 0.5 fail at the third key.
                 if (curve.keys.size() > 1 && !(key.time > curve.keys[curve.keys.size() - 2].time))
                     in.Fail(ShapeReader::Member(at, "time"), "a key's time comes after the key before it");
                 // Reached only by a key whose members were read. A key that returned early has
                 // failed the walk, so past the Failed() check below given[i] always belongs to
                 // keys[i].
                 given.emplace_back(in_ != nullptr, out != nullptr);
             });
    if (in.Failed())
        return;
    if (curve.keys.empty())
    {
        in.Fail(ShapeReader::Member(path, "keys"), "a curve has at least one key");
        return;
    }
    // The straight-line slopes are worked out on a copy, because only some of them are wanted.
    // Running this on the curve itself could replace slopes that the document gave.
    ClipCurveDefinition linear;
    linear.kind = curve.kind;
    linear.keys = curve.keys;
    MakeLinearSlopes(linear);
    for (size_t i = 0; i < curve.keys.size(); ++i)
        for (uint32_t c = 0; c < components; ++c)
        {
            // The two sides of a key are filled in separately: a key with just "outSlope" keeps
            // that one and takes its inSlope from the line.
            if (!given[i].first)
                curve.keys[i].inSlope[c] = linear.keys[i].inSlope[c];
            if (!given[i].second)
                curve.keys[i].outSlope[c] = linear.keys[i].outSlope[c];
        }
}

void ReadAnimation(ShapeReader& in, const JsonValue& value, const std::string& path, AnimationDescription& animation)
{
    animation.path = path;
    if (!in.Object(value, path, {"name", "frameRate", "loop", "legacy", "curves"}) ||
        !in.String(value, "name", path, animation.name, true) ||
        !OptionalNumber(in, value, "frameRate", path, animation.frameRate) ||
        !in.Bool(value, "loop", path, animation.loop) || !in.Bool(value, "legacy", path, animation.legacy))
        return;
    // Written as a negated comparison so that NaN is refused along with 0 and negative rates.
    if (!(animation.frameRate > 0.0f))
    {
        in.Fail(ShapeReader::Member(path, "frameRate"), "must be above 0");
        return;
    }
    in.Array(value, "curves", path,
             [&](const JsonValue& element, const std::string& at)
             { ReadCurve(in, element, at, animation.curves.emplace_back()); });
}

const std::pair<const char*, uint32_t> kParameterTypes[] = {
    {"float", kValueFloat}, {"int", kValueInt}, {"bool", kValueBool}, {"trigger", kValueTrigger}};
const std::pair<const char*, uint32_t> kConditionModes[] = {
    {"if", kConditionIf},     {"ifNot", kConditionIfNot},   {"greater", kConditionGreater},
    {"less", kConditionLess}, {"equals", kConditionEquals}, {"notEqual", kConditionNotEqual}};
const std::pair<const char*, uint32_t> kTreeTypes[] = {
    {"1d", 0}, {"simpleDirectional", 1}, {"freeformDirectional", 2}, {"freeformCartesian", 3}};

// Reads one controller and keeps its parameters at hand while doing so. ReadDocument makes a new
// reader for each controller, so the parameter names of one are not known to the next.
class ControllerReader
{
public:
    ControllerReader(ShapeReader& in, ControllerDescription& controller) : in(in), m_Controller(controller) {}

    void Read(const JsonValue& value, const std::string& path)
    {
        m_Controller.path = path;
        if (!in.Object(value, path, {"name", "parameters", "layers"}) ||
            !in.String(value, "name", path, m_Controller.name, true))
            return;
        ControllerDefinition& definition = m_Controller.definition;
        // Parameters are read before layers, whatever their order in the document, because blend
        // trees and conditions look their names up in m_Parameters. Swapping the two calls would
        // make those references fail as unknown.
        in.Array(value, "parameters", path,
                 [&](const JsonValue& element, const std::string& at) { Parameter(element, at); });
        in.Array(value, "layers", path,
                 [&](const JsonValue& element, const std::string& at)
                 {
                     LayerDefinition& layer = definition.layers.emplace_back();
                     // Layer requires a "name" when layer.name is empty on entry. Clearing it
                     // makes the name mandatory from the second layer on, while the first keeps
                     // the name a LayerDefinition starts with and may leave out its own if that
                     // one is not empty.
                     if (definition.layers.size() > 1)
                         layer.name.clear();
                     Layer(element, at, layer);
                 });
        if (!in.Failed() && definition.layers.empty())
            in.Fail(ShapeReader::Member(path, "layers"), "a controller has at least one layer");
    }

private:
    void Parameter(const JsonValue& element, const std::string& at)
    {
        ControllerParameter& parameter = m_Controller.definition.parameters.emplace_back();
        // 0 marks a type that was not given. Choice leaves the value alone when the key is absent,
        // and the test below turns the remaining 0 into an error.
        parameter.type = 0;
        if (!in.Object(element, at, {"name", "type", "default"}) ||
            !in.String(element, "name", at, parameter.name, true) ||
            !Choice(in, element, "type", at, kParameterTypes, parameter.type))
            return;
        if (parameter.type == 0)
        {
            in.Fail(ShapeReader::Member(at, "type"), "missing: \"float\", \"int\", \"bool\" or \"trigger\"");
            return;
        }
        // emplace adds nothing if the name is already there, which is how a second parameter of
        // the same name is found. The stored type is what FloatParameter and Transition check
        // against later.
        if (!m_Parameters.emplace(parameter.name, parameter.type).second)
        {
            in.Fail(ShapeReader::Member(at, "name"), "a second parameter named \"" + parameter.name + "\"");
            return;
        }
        const JsonValue* value = in.Find(element, "default");
        const std::string where = ShapeReader::Member(at, "default");
        if (value == nullptr)
            return;
        // The type decides which default member is filled and what kind of value is accepted: an
        // int takes 3 but not 3.5, and a trigger takes no default at all.
        if (parameter.type == kValueFloat)
            in.Number(*value, where, parameter.defaultFloat);
        else if (parameter.type == kValueInt)
        {
            if (!value->IsInt())
                in.Fail(where, std::string("expected a whole number, not ") + ShapeReader::KindName(*value));
            else
                parameter.defaultInt = value->GetInt();
        }
        else if (parameter.type == kValueBool)
            in.Bool(element, "default", at, parameter.defaultBool);
        else
            in.Fail(where, "a trigger has no default (it is set by a script and reset when a transition takes it)");
    }

    // The index of a clip name in the controller's list.
    int32_t Clip(const JsonValue& element, const std::string& at)
    {
        std::string name;
        if (!in.String(element, "clip", at, name, true))
            return -1;
        // Layers, states and blend trees of the controller share one clip list, so a clip used
        // twice gets one index: "idle", "run", "idle" give 0, 1, 0. The result -1 comes only with
        // a reported error, so it does not end up in a successful description.
        for (size_t i = 0; i < m_Controller.clips.size(); ++i)
            if (m_Controller.clips[i] == name)
                return int32_t(i);
        m_Controller.clips.push_back(name);
        // clipPaths grows in step with clips, so both are used with the same index. The path kept
        // is the first place that names the clip.
        m_Controller.clipPaths.push_back(ShapeReader::Member(at, "clip"));
        return int32_t(m_Controller.clips.size() - 1);
    }

    // `at` is the full path of the member that names the parameter, so the error points at
    // "parameter" or "parameterY" and not at the whole tree.
    bool FloatParameter(const std::string& name, const std::string& at)
    {
        auto found = m_Parameters.find(name);
        if (found == m_Parameters.end())
            return in.Fail(at, "no parameter named \"" + name + "\"");
        if (found->second != kValueFloat)
            return in.Fail(at, "a blend tree blends over a float parameter; \"" + name + "\" is not one");
        return true;
    }

    void Tree(const JsonValue& element, const std::string& at, MotionDefinition& motion)
    {
        if (!in.Object(element, at, {"type", "parameter", "parameterY", "children"}) ||
            !Choice(in, element, "type", at, kTreeTypes, motion.treeKind) ||
            !in.String(element, "parameter", at, motion.parameterX, true) ||
            !FloatParameter(motion.parameterX, ShapeReader::Member(at, "parameter")))
            return;
        // A tree of kind 0 blends over one parameter; the other kinds need a second one, and it
        // too must be a float.
        if (motion.treeKind != 0 && (!in.String(element, "parameterY", at, motion.parameterY, true) ||
                                     !FloatParameter(motion.parameterY, ShapeReader::Member(at, "parameterY"))))
            return;
        // The name chosen here goes into the list of allowed keys as well, so a "position" in a
        // "1d" tree, or a "threshold" in another, is refused as an unknown key.
        const char* place = motion.treeKind == 0 ? "threshold" : "position";
        in.Array(element, "children", at,
                 [&](const JsonValue& child, const std::string& childAt)
                 {
                     if (!in.Object(child, childAt, {"clip", place}))
                         return;
                     const int32_t clip = Clip(child, childAt);
                     const JsonValue* where = in.Find(child, place);
                     if (clip < 0)
                         return;
                     if (where == nullptr)
                     {
                         in.Fail(ShapeReader::Member(childAt, place), "missing");
                         return;
                     }
                     Vector2fRecord position;
                     // The zeros matter for a "1d" tree, where only x is read: a threshold of 0.5
                     // is stored as (0.5, 0). In the other kinds a position [1, -1] fills both.
                     float xy[3] = {};
                     if (motion.treeKind == 0 ? !in.Number(*where, ShapeReader::Member(childAt, place), xy[0])
                                              : !ReadPair(*where, ShapeReader::Member(childAt, place), xy))
                         return;
                     position.x = xy[0];
                     position.y = xy[1];
                     // Both lists get their entry together and only after the child's checks have
                     // passed, so positions[i] and childClips[i] describe the same child.
                     motion.positions.push_back(position);
                     motion.childClips.push_back(uint32_t(clip));
                 });
        if (!in.Failed() && motion.positions.empty())
            in.Fail(ShapeReader::Member(at, "children"), "a blend tree has at least one child");
    }

    // Takes exactly two numbers and writes them to xy[0] and xy[1]. If the second is bad, the
    // first has already been written, so the caller must not use `xy` when the answer is false.
    bool ReadPair(const JsonValue& value, const std::string& at, float* xy)
    {
        if (!value.IsArray() || value.Size() != 2)
            return in.Fail(at, "expected [x, y], not " + std::string(ShapeReader::KindName(value)));
        return in.Number(value[0], ShapeReader::Element(at, 0), xy[0]) &&
               in.Number(value[1], ShapeReader::Element(at, 1), xy[1]);
    }

    // Reads the states first, then checks the default state, then reads the transitions, since
    // both of the later steps refer to states by name.
    void Layer(const JsonValue& element, const std::string& at, LayerDefinition& layer)
    {
        if (!in.Object(element, at, {"name", "states", "defaultState", "transitions", "weight"}) ||
            !in.String(element, "name", at, layer.name, layer.name.empty()) ||
            !in.String(element, "defaultState", at, layer.defaultState, false) ||
            !OptionalNumber(in, element, "weight", at, layer.weight))
            return;
        // State names need to be unique within the layer only, as the set is made anew for each
        // layer.
        std::set<std::string> states;
        in.Array(element, "states", at,
                 [&](const JsonValue& value, const std::string& stateAt)
                 {
                     StateDefinition& state = layer.states.emplace_back();
                     if (!in.Object(value, stateAt, {"name", "clip", "blendTree", "speed"}) ||
                         !in.String(value, "name", stateAt, state.name, true) ||
                         !OptionalNumber(in, value, "speed", stateAt, state.speed))
                         return;
                     if (!states.insert(state.name).second)
                     {
                         in.Fail(ShapeReader::Member(stateAt, "name"),
                                 "a second state named \"" + state.name + "\" in the layer");
                         return;
                     }
                     const JsonValue* tree = in.Find(value, "blendTree");
                     // Compares two yes-or-no answers: they are equal when both "clip" and
                     // "blendTree" are given or when neither is, and both cases are refused.
                     if ((tree != nullptr) == (in.Find(value, "clip") != nullptr))
                         in.Fail(stateAt, "a state plays either a \"clip\" or a \"blendTree\"");
                     else if (tree != nullptr)
                         Tree(*tree, ShapeReader::Member(stateAt, "blendTree"), state.motion);
                     else
                         state.motion.clip = Clip(value, stateAt);
                 });
        if (in.Failed())
            return;
        if (layer.states.empty())
        {
            in.Fail(ShapeReader::Member(at, "states"), "a layer has at least one state");
            return;
        }
        // The default state is optional. An empty name is let through and stays empty in the
        // definition.
        if (!layer.defaultState.empty() && states.count(layer.defaultState) == 0)
        {
            in.Fail(ShapeReader::Member(at, "defaultState"), "no state named \"" + layer.defaultState + "\"");
            return;
        }
        // By now `states` holds the names of the whole layer, so a transition may lead to a state
        // that is listed later than the one it starts from.
        in.Array(element, "transitions", at,
                 [&](const JsonValue& value, const std::string& transitionAt)
                 { Transition(value, transitionAt, states, layer.transitions.emplace_back()); });
    }

    // Checks a transition against the states of its layer and its conditions against the
    // parameters of the controller, so m_Parameters and `states` must both be complete before the
    // call.
    void Transition(const JsonValue& value, const std::string& at, const std::set<std::string>& states,
                    TransitionDefinition& transition)
    {
        if (!in.Object(value, at, {"from", "to", "conditions", "duration", "offset", "exitTime", "fixedDuration"}) ||
            !in.String(value, "from", at, transition.from, false) || !in.String(value, "to", at, transition.to, true) ||
            !OptionalNumber(in, value, "duration", at, transition.duration) ||
            !OptionalNumber(in, value, "offset", at, transition.offset) ||
            !in.Bool(value, "fixedDuration", at, transition.fixedDuration))
            return;
        for (const char* key : {"from", "to"})
        {
            const std::string& name = key[0] == 'f' ? transition.from : transition.to;
            // "to" is always checked, "from" only when the key is there, so a transition may leave
            // out its source. "from": "" is refused, because state names are never empty. The
            // first letter is enough to tell the two keys apart.
            if ((key[0] == 't' || in.Find(value, key) != nullptr) && states.count(name) == 0)
            {
                in.Fail(ShapeReader::Member(at, key), "no state named \"" + name + "\" in the layer");
                return;
            }
        }
        // The presence of the key turns the exit time on, not its value, so an "exitTime" of 0 is
        // different from having none.
        if (in.Find(value, "exitTime") != nullptr)
        {
            transition.hasExitTime = true;
            if (!OptionalNumber(in, value, "exitTime", at, transition.exitTime))
                return;
        }
        in.Array(value, "conditions", at,
                 [&](const JsonValue& element, const std::string& conditionAt)
                 {
                     ConditionDefinition& condition = transition.conditions.emplace_back();
                     // As with the parameter's type, 0 marks a mode that was not given; it is
                     // replaced below once the parameter's type is known.
                     condition.mode = 0;
                     if (!in.Object(element, conditionAt, {"parameter", "mode", "threshold"}) ||
                         !in.String(element, "parameter", conditionAt, condition.parameter, true) ||
                         !Choice(in, element, "mode", conditionAt, kConditionModes, condition.mode) ||
                         !OptionalNumber(in, element, "threshold", conditionAt, condition.threshold))
                         return;
                     auto found = m_Parameters.find(condition.parameter);
                     if (found == m_Parameters.end())
                     {
                         in.Fail(ShapeReader::Member(conditionAt, "parameter"),
                                 "no parameter named \"" + condition.parameter + "\"");
                         return;
                     }
                     const uint32_t type = found->second;
                     const bool flag = type == kValueBool || type == kValueTrigger;
                     // A flag is tested as it is, a number against the threshold.
                     if (condition.mode == 0)
                         condition.mode = flag ? uint32_t(kConditionIf) : uint32_t(kConditionGreater);
                     const bool onFlag = condition.mode == kConditionIf || condition.mode == kConditionIfNot;
                     const bool onInteger = condition.mode == kConditionEquals || condition.mode == kConditionNotEqual;
                     // The first part pairs flags with "if" and "ifNot", and numbers with the
                     // rest: a trigger with "equals" gives true against false and fails. The
                     // second part narrows the equality modes to ints, so a float with "equals"
                     // fails although it is a number.
                     if (flag != onFlag || (onInteger && type != kValueInt))
                         in.Fail(ShapeReader::Member(conditionAt, "mode"),
                                 "does not fit the parameter \"" + condition.parameter +
                                     "\" (\"if\" and \"ifNot\" test a bool or trigger, \"greater\" and \"less\" a "
                                     "float or int, \"equals\" and \"notEqual\" an int)");
                 });
        if (!in.Failed() && transition.conditions.empty() && !transition.hasExitTime)
            in.Fail(at, "a transition has conditions or an \"exitTime\" (else it is never taken)");
    }

    ShapeReader& in;
    ControllerDescription& m_Controller;
    // Parameter names and their types, filled by Parameter and looked up by FloatParameter and
    // Transition. It must be filled before the first layer is read.
    std::map<std::string, uint32_t> m_Parameters;
};

// Reads the root member by member in a fixed order that does not depend on the order in the
// document. When several sections have problems, the one read first here is reported. On failure
// `game` stays partly filled, so its contents count only when the answer is true.
bool ReadDocument(ShapeReader& in, const JsonValue& root, GameDescription& game)
{
    if (!in.Object(root, "",
                   {"name", "company", "product", "graphicsAPIs", "scripts", "plugins", "managers", "shaders",
                    "computeShaders", "materials", "textures", "meshes", "sprites", "sounds", "movies", "animations", "controllers",
                    "objects", "prefabs", "scenes"}) ||
        !in.String(root, "name", "", game.name, true) || !in.String(root, "company", "", game.company, false) ||
        !in.String(root, "product", "", game.product, false) ||
        !in.StringList(root, "graphicsAPIs", "", game.graphicsAPIs) ||
        !in.StringList(root, "scripts", "", game.scripts) || !in.StringList(root, "plugins", "", game.plugins))
        return false;
    // The name must be a single path component: "a/b", "a\b", "." and ".." are refused, since they
    // would name a folder or a file in another one.
    if (game.name.find_first_of("/\\") != std::string::npos || game.name == "." || game.name == "..")
        return in.Fail("name", "a game's name is a file name, without folders");
    for (size_t i = 0; i < game.graphicsAPIs.size(); ++i)
        if (std::none_of(kGraphicsAPINames, kGraphicsAPINames + kGraphicsAPINameCount,
                         [&](const char* api) { return game.graphicsAPIs[i] == api; }))
            return in.Fail(ShapeReader::Element("graphicsAPIs", i),
                           "unknown graphics API \"" + game.graphicsAPIs[i] + "\"");

    if (!ReadManagers(in, root, "", game.managers))
        return false;

    // Shaders have a set of their own, apart from the assets below, so a material may have the
    // same name as its shader. The set lives through the whole section, which makes the names
    // unique across the document.
    std::set<std::string> shaders;
    in.Array(root, "shaders", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ShaderDescription& shader = game.shaders.emplace_back();
                 shader.path = at;
                 if (!in.Object(element, at,
                                {"name", "vertex", "fragment", "uv", "twoSided", "channels", "properties",
                                 "dependencies"}) ||
                     !in.String(element, "name", at, shader.name, true) ||
                     !in.String(element, "vertex", at, shader.vertex, false) ||
                     !in.String(element, "fragment", at, shader.fragment, true) ||
                     !in.Bool(element, "uv", at, shader.uv) || !in.Bool(element, "twoSided", at, shader.twoSided) ||
                     !in.StringList(element, "channels", at, shader.channels) ||
                     !in.Unique(shaders, shader.name, at, "shader"))
                     return;
                 for (const std::string& channel : shader.channels)
                     if (channel != "normal" && channel != "color" && channel != "tangent" && channel != "uv1")
                     {
                         in.Fail(ShapeReader::Member(at, "channels"),
                                 "unknown channel \"" + channel + "\" (normal, color, tangent or uv1)");
                         return;
                     }
                 // Each pair holds the key and the shader name given for it, in document order.
                 // The names are stored as given and not compared with the shaders read so far.
                 if (const JsonValue* dependencies = in.Find(element, "dependencies"))
                 {
                     const std::string dependenciesPath = ShapeReader::Member(at, "dependencies");
                     if (!dependencies->IsObject())
                     {
                         in.Fail(dependenciesPath, std::string("expected an object, not ") +
                                                       JsonKindName(*dependencies));
                         return;
                     }
                     for (auto it = dependencies->MemberBegin(); it != dependencies->MemberEnd(); ++it)
                     {
                         if (!it->value.IsString())
                         {
                             in.Fail(ShapeReader::Member(dependenciesPath, it->name.GetString()),
                                     "expected a shader's name");
                             return;
                         }
                         shader.dependencies.emplace_back(it->name.GetString(), it->value.GetString());
                     }
                 }
                 const JsonValue* properties = in.Find(element, "properties");
                 const std::string propertiesPath = ShapeReader::Member(at, "properties");
                 if (properties == nullptr)
                     return;
                 if (!properties->IsObject())
                 {
                     in.Fail(propertiesPath, std::string("expected an object, not ") + JsonKindName(*properties));
                     return;
                 }
                 for (auto it = properties->MemberBegin(); it != properties->MemberEnd(); ++it)
                 {
                     // A value that is not a string becomes empty text, which matches none of the
                     // four kinds, so a wrong type and a wrong word end in the same error.
                     const std::string kind = it->value.IsString() ? it->value.GetString() : "";
                     if (kind != "color" && kind != "vector" && kind != "float" && kind != "texture")
                     {
                         in.Fail(ShapeReader::Member(propertiesPath, it->name.GetString()),
                                 "expected \"color\", \"vector\", \"float\" or \"texture\"");
                         return;
                     }
                     shader.properties.emplace_back(it->name.GetString(), kind);
                 }
             });

    // One name space for every asset: references name them.
    std::set<std::string> assets;
    // Compute shaders are also kept apart from `assets`, so one may share its name with a shader
    // or with an asset.
    std::set<std::string> computeShaders;
    in.Array(root, "computeShaders", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ComputeShaderDescription& shader = game.computeShaders.emplace_back();
                 shader.path = at;
                 if (!in.Object(element, at, {"name", "kernels"}) || !in.String(element, "name", at, shader.name, true) ||
                     !in.Unique(computeShaders, shader.name, at, "compute shader"))
                     return;
                 const JsonValue* kernels = in.Find(element, "kernels");
                 const std::string kernelsPath = ShapeReader::Member(at, "kernels");
                 // An absent "kernels", one of the wrong kind and an empty object are all refused,
                 // so a compute shader that was read has at least one kernel. The order of the
                 // tests matters, as MemberCount may be asked only of an object.
                 if (kernels == nullptr || !kernels->IsObject() || kernels->MemberCount() == 0)
                 {
                     in.Fail(kernelsPath, "expected an object of kernel names and their GLSL files");
                     return;
                 }
                 for (auto it = kernels->MemberBegin(); it != kernels->MemberEnd(); ++it)
                 {
                     if (!it->value.IsString() || it->value.GetStringLength() == 0 || it->name.GetStringLength() == 0)
                     {
                         in.Fail(ShapeReader::Member(kernelsPath, it->name.GetString()), "expected a GLSL file");
                         return;
                     }
                     shader.kernels.emplace_back(std::string(it->name.GetString(), it->name.GetStringLength()),
                                                 std::string(it->value.GetString(), it->value.GetStringLength()));
                 }
             });
    in.Array(root, "materials", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 // ReadMaterial returns nothing, so the flag is asked before the name goes into
                 // `assets`; the sections below that use a reader function do the same.
                 ReadMaterial(in, element, at, game.materials.emplace_back());
                 if (!in.Failed())
                     in.Unique(assets, game.materials.back().name, at, "asset");
             });
    in.Array(root, "textures", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 TextureDescription& texture = game.textures.emplace_back();
                 texture.path = at;
                 if (in.Object(element, at, {"name", "file", "mipmaps", "compressed"}) &&
                     in.String(element, "name", at, texture.name, true) &&
                     in.String(element, "file", at, texture.file, true) &&
                     in.Bool(element, "mipmaps", at, texture.mipmaps) &&
                     in.Bool(element, "compressed", at, texture.compressed))
                     in.Unique(assets, texture.name, at, "asset");
             });
    in.Array(root, "meshes", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 MeshDescription& mesh = game.meshes.emplace_back();
                 mesh.path = at;
                 if (!in.Object(element, at, {"name", "primitive", "file", "lightmapUVs"}) ||
                     !in.String(element, "name", at, mesh.name, true) ||
                     !in.String(element, "primitive", at, mesh.primitive, false) ||
                     !in.String(element, "file", at, mesh.file, false) ||
                     !in.Bool(element, "lightmapUVs", at, mesh.lightmapUVs))
                     return;
                 // Tested before the form of the mesh is checked. Asking for lightmapUVs on a cube
                 // or sphere is an error and is not ignored.
                 if (mesh.lightmapUVs && (mesh.primitive == "cube" || mesh.primitive == "sphere"))
                     in.Fail(ShapeReader::Member(at, "lightmapUVs"),
                             "only a quad, plane, grid or OBJ mesh gets lightmap coordinates");
                 // The two sides are equal when both or neither of "primitive" and "file" are
                 // given, and both cases are refused. An empty string counts as not given.
                 if (mesh.primitive.empty() == mesh.file.empty())
                     in.Fail(at, "a mesh names either a primitive or an OBJ file");
                 else if (!mesh.primitive.empty() &&
                          std::none_of(kMeshPrimitives, kMeshPrimitives + kMeshPrimitiveCount,
                                       [&](const char* p) { return mesh.primitive == p; }))
                     in.Fail(ShapeReader::Member(at, "primitive"),
                             "unknown primitive \"" + mesh.primitive + "\" (cube, sphere, plane, quad or grid)");
                 if (!in.Failed())
                     in.Unique(assets, mesh.name, at, "asset");
             });
    in.Array(root, "sprites", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 SpriteDescription& sprite = game.sprites.emplace_back();
                 sprite.path = at;
                 if (in.Object(element, at, {"name", "texture", "pixelsPerUnit"}) &&
                     in.String(element, "name", at, sprite.name, true) &&
                     in.String(element, "texture", at, sprite.texture, true))
                     if (const JsonValue* ppu = in.Find(element, "pixelsPerUnit"))
                         if (in.Number(*ppu, ShapeReader::Member(at, "pixelsPerUnit"), sprite.pixelsPerUnit) &&
                             !(sprite.pixelsPerUnit > 0.0f))
                             in.Fail(ShapeReader::Member(at, "pixelsPerUnit"), "must be above 0");
                 if (!in.Failed())
                     in.Unique(assets, sprite.name, at, "asset");
             });
    in.Array(root, "sounds", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ReadSound(in, element, at, game.sounds.emplace_back());
                 if (!in.Failed())
                     in.Unique(assets, game.sounds.back().name, at, "asset");
             });
    in.Array(root, "movies", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ReadMovie(in, element, at, game.movies.emplace_back());
                 if (!in.Failed())
                     in.Unique(assets, game.movies.back().name, at, "asset");
             });
    in.Array(root, "animations", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ReadAnimation(in, element, at, game.animations.emplace_back());
                 if (!in.Failed())
                     in.Unique(assets, game.animations.back().name, at, "asset");
             });
    in.Array(root, "controllers", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 // The reader is a temporary that lives until Read returns; the controller itself
                 // is already in game.controllers, so nothing has to be copied out of it.
                 ControllerReader(in, game.controllers.emplace_back()).Read(element, at);
                 if (!in.Failed())
                     in.Unique(assets, game.controllers.back().name, at, "asset");
             });
    in.Array(root, "objects", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ObjectAssetDescription& object = game.objects.emplace_back();
                 object.path = at;
                 if (in.Object(element, at, {"class", "name", "file", "fields"}) &&
                     in.String(element, "class", at, object.className, true) &&
                     in.String(element, "name", at, object.name, true) &&
                     in.String(element, "file", at, object.file, false) &&
                     in.Fields(element, "fields", at, object.values))
                     in.Unique(assets, object.name, at, "asset");
             });
    // Holds the GUIDs in lower case, so two that differ only in the case of their letters count as
    // the same.
    std::set<std::string> guids;
    // Children are found by name when their parents are set: every game
    // object of the prefabs has a name of its own.
    std::set<std::string> prefabObjects;
    in.Array(root, "prefabs", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 PrefabDescription& prefab = game.prefabs.emplace_back();
                 ReadObject(in, element, at, prefab.object, ObjectKind::kPrefab);
                 // The top object's name goes into two sets: as an asset, because references name
                 // the prefab, and as a game object, because its children find it by name. So a
                 // child must not have the name of any prefab read up to then, but it may have the
                 // name of a texture.
                 if (in.Failed() || !in.String(element, "guid", at, prefab.guid, false) ||
                     !in.Unique(assets, prefab.object.name, at, "asset") ||
                     !in.Unique(prefabObjects, prefab.object.name, at, "game object of the prefabs"))
                     return;
                 ReadPrefabChildren(in, element, at, prefab.object.name, prefab.children, prefabObjects);
                 if (in.Failed())
                     return;
                 const std::string guidPath = ShapeReader::Member(at, "guid");
                 // The GUID is optional, and an empty one is skipped. A given one must have the
                 // full 32 digits, without dashes or braces, in either case. The description keeps
                 // the text as written; just the copy in the set is put in lower case.
                 if (!prefab.guid.empty() &&
                     (prefab.guid.size() != 32 ||
                      prefab.guid.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos))
                     in.Fail(guidPath, "a GUID is 32 hexadecimal digits");
                 else if (!prefab.guid.empty() && !guids.insert(ToLower(prefab.guid)).second)
                     in.Fail(guidPath, "a second prefab with the GUID " + prefab.guid);
             });
    // Scene names are checked among themselves only, so a scene may have the same name as an
    // asset.
    std::set<std::string> sceneNames;
    in.Array(root, "scenes", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ReadScene(in, element, at, game.scenes.emplace_back());
                 if (!in.Failed())
                     in.Unique(sceneNames, game.scenes.back().name, at, "scene");
             });
    if (!in.Failed() && game.scenes.empty())
        in.Fail("scenes", "a game has at least one scene");
    // The Array calls above ignore their answers, so the flag is what tells whether any of them
    // failed.
    return !in.Failed();
}

// The 1-based line and column of a byte offset.
std::string Position(const char* text, size_t length, size_t offset)
{
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < length; ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else
            ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}
} // namespace

bool ReadGameDescription(const char* text, size_t length, GameDescription& description, DescriptionError& error)
{
    // The parser reads up to a zero byte: one inside the text is an error
    // at its place.
    const std::string copy(text, length);
    // Without a zero byte this is npos, the largest value, so the minimum and the comparison below
    // then simply follow the parser's offset.
    const size_t zero = copy.find('\0');
    // The document is stored in the description, not in a local, because the field values read
    // below point into it. Reading into the same description again replaces it and leaves the
    // earlier pointers dangling.
    description.document = std::make_unique<JSONRead>(copy.c_str(), kNoTransferInstructionFlags);
    JSONRead& reader = *description.document;
    // A zero byte is an error even if the text before it parsed well, as the parser would have
    // ignored what follows it.
    if (reader.HasParseError() || zero != std::string::npos)
    {
        const size_t offset = reader.HasParseError() ? reader.GetParseErrorOffset() : zero;
        // The earlier of the two places is reported. With a parse error at 10 and a zero byte at
        // 40 it is 10 and the parser's message; with no parse error and a zero byte at 40 it is 40
        // and the message about the zero byte.
        error.path = Position(text, length, std::min(offset, zero));
        error.message = reader.HasParseError() && offset <= zero
                            ? std::string("not valid JSON: ") + JSONRead::GetParseErrorText(reader.GetParseErrorCode())
                            : std::string("not valid JSON: a zero byte in the text");
        return false;
    }
    // The walk starts only on a document that parsed. `error` is left untouched when it succeeds,
    // so callers go by the returned value.
    ShapeReader in(error);
    return ReadDocument(in, reader.GetRoot(), description);
}
