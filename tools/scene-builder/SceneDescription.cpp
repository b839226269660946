#include "tools/scene-builder/SceneDescription.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "Runtime/Serialization/Json/JSONRead.h"

const char* const kGraphicsAPINames[] = {"Vulkan", "Direct3D11", "Direct3D9", "OpenGLCore", "Null"};
const size_t kGraphicsAPINameCount = sizeof(kGraphicsAPINames) / sizeof(kGraphicsAPINames[0]);
const char* const kMeshPrimitives[] = {"cube", "sphere", "plane", "quad", "grid"};
const size_t kMeshPrimitiveCount = sizeof(kMeshPrimitives) / sizeof(kMeshPrimitives[0]);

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

    bool Fail(const std::string& path, const std::string& message)
    {
        if (m_Failed)
            return false;
        m_Failed = true;
        m_Error.path = path;
        m_Error.message = message;
        return false;
    }
    bool Failed() const { return m_Failed; }

    static const char* KindName(const JsonValue& value) { return JsonKindName(value); }

    // An object whose keys are all among `keys`.
    bool Object(const JsonValue& value, const std::string& path, std::initializer_list<const char*> keys)
    {
        if (!value.IsObject())
            return Fail(path, std::string("expected an object, not ") + KindName(value));
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
        {
            const char* key = it->name.GetString();
            if (std::none_of(keys.begin(), keys.end(), [key](const char* k) { return std::strcmp(k, key) == 0; }))
                return Fail(Member(path, key), std::string("unknown key \"") + key + "\"");
        }
        return true;
    }

    static std::string Member(const std::string& path, const char* key)
    {
        return path.empty() ? std::string(key) : path + "." + key;
    }
    static std::string Element(const std::string& path, size_t index)
    {
        return path + "[" + std::to_string(index) + "]";
    }

    const JsonValue* Find(const JsonValue& object, const char* key)
    {
        auto found = object.FindMember(key);
        return found == object.MemberEnd() ? nullptr : &found->value;
    }

    bool String(const JsonValue& object, const char* key, const std::string& path, std::string& out, bool required)
    {
        const JsonValue* value = Find(object, key);
        if (value == nullptr)
            return required ? Fail(Member(path, key), "missing") : true;
        if (!value->IsString())
            return Fail(Member(path, key), std::string("expected a string, not ") + KindName(*value));
        out.assign(value->GetString(), value->GetStringLength());
        if (required && out.empty())
            return Fail(Member(path, key), "must not be empty");
        return true;
    }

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
        for (rapidjson::SizeType i = 0; i < value->Size() && !m_Failed; ++i)
            each((*value)[i], Element(arrayPath, i));
        return !m_Failed;
    }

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
        out.path = Member(path, key);
        const JsonValue* value = Find(object, key);
        if (value == nullptr)
            return true;
        if (!value->IsObject())
            return Fail(out.path, std::string("expected an object of field values, not ") + KindName(*value));
        out.fields = value;
        return true;
    }

    bool Unique(std::set<std::string>& names, const std::string& name, const std::string& path, const char* what)
    {
        if (!names.insert(name).second)
            return Fail(Member(path, "name"), std::string("a second ") + what + " named \"" + name + "\"");
        return true;
    }

private:
    DescriptionError& m_Error;
    bool m_Failed = false;
};

void ReadObject(ShapeReader& in, const JsonValue& value, const std::string& path, ObjectDescription& object)
{
    object.path = path;
    if (!in.Object(value, path, {"name", "layer", "tag", "active", "parent", "components"}) ||
        !in.String(value, "name", path, object.name, true) || !in.StringOrInteger(value, "layer", path, object.layer) ||
        !in.String(value, "tag", path, object.tag, false) || !in.Bool(value, "active", path, object.active) ||
        !in.String(value, "parent", path, object.parent, false))
        return;
    in.Array(value, "components", path,
             [&](const JsonValue& element, const std::string& at)
             {
                 ComponentDescription& component = object.components.emplace_back();
                 component.path = at;
                 if (in.Object(element, at, {"class", "script", "fields"}) &&
                     in.String(element, "class", at, component.className, true) &&
                     in.String(element, "script", at, component.script, false))
                     in.Fields(element, "fields", at, component.values);
                 if (!in.Failed() && !component.script.empty() && component.className != "MonoBehaviour")
                     in.Fail(ShapeReader::Member(at, "script"), "only a MonoBehaviour has a script");
                 if (!in.Failed() && component.script.empty() && component.className == "MonoBehaviour")
                     in.Fail(ShapeReader::Member(at, "script"), "missing: a MonoBehaviour names its script class");
             });
}

// Managers' field values by class name: {"Class": {fields}, ...}.
bool ReadManagers(ShapeReader& in, const JsonValue& value, const std::string& path,
                  std::vector<ManagerDescription>& out)
{
    const std::string at = ShapeReader::Member(path, "managers");
    const JsonValue* managers = in.Find(value, "managers");
    if (managers == nullptr)
        return true;
    if (!managers->IsObject())
        return in.Fail(at, std::string("expected an object, not ") + ShapeReader::KindName(*managers));
    for (auto it = managers->MemberBegin(); it != managers->MemberEnd(); ++it)
    {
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
            at = next == scene.objects.end() ? std::string() : next->parent;
        }
    }
}

void ReadMaterial(ShapeReader& in, const JsonValue& value, const std::string& path, MaterialDescription& material)
{
    material.path = path;
    if (!in.Object(value, path, {"name", "shader", "colors", "floats", "textures", "keywords"}) ||
        !in.String(value, "name", path, material.name, true) ||
        !in.String(value, "shader", path, material.shader, true) ||
        !in.StringList(value, "keywords", path, material.keywords))
        return;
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
                   std::vector<float> channels(4, 1.0f);
                   for (rapidjson::SizeType i = 0; i < color.Size(); ++i)
                       in.Number(color[i], ShapeReader::Element(at, i), channels[i]);
                   material.colors[name] = channels;
               });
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

bool ReadDocument(ShapeReader& in, const JsonValue& root, GameDescription& game)
{
    if (!in.Object(root, "",
                   {"name", "company", "product", "graphicsAPIs", "scripts", "managers", "shaders", "materials",
                    "textures", "meshes", "sprites", "objects", "scenes"}) ||
        !in.String(root, "name", "", game.name, true) || !in.String(root, "company", "", game.company, false) ||
        !in.String(root, "product", "", game.product, false) ||
        !in.StringList(root, "graphicsAPIs", "", game.graphicsAPIs) ||
        !in.StringList(root, "scripts", "", game.scripts))
        return false;
    if (game.name.find_first_of("/\\") != std::string::npos || game.name == "." || game.name == "..")
        return in.Fail("name", "a game's name is a file name, without folders");
    for (size_t i = 0; i < game.graphicsAPIs.size(); ++i)
        if (std::none_of(kGraphicsAPINames, kGraphicsAPINames + kGraphicsAPINameCount,
                         [&](const char* api) { return game.graphicsAPIs[i] == api; }))
            return in.Fail(ShapeReader::Element("graphicsAPIs", i),
                           "unknown graphics API \"" + game.graphicsAPIs[i] + "\"");

    if (!ReadManagers(in, root, "", game.managers))
        return false;

    std::set<std::string> shaders;
    in.Array(root, "shaders", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ShaderDescription& shader = game.shaders.emplace_back();
                 shader.path = at;
                 if (!in.Object(element, at, {"name", "vertex", "fragment", "uv", "properties"}) ||
                     !in.String(element, "name", at, shader.name, true) ||
                     !in.String(element, "vertex", at, shader.vertex, false) ||
                     !in.String(element, "fragment", at, shader.fragment, true) ||
                     !in.Bool(element, "uv", at, shader.uv) || !in.Unique(shaders, shader.name, at, "shader"))
                     return;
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
    in.Array(root, "materials", "",
             [&](const JsonValue& element, const std::string& at)
             {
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
                 if (!in.Object(element, at, {"name", "primitive", "file"}) ||
                     !in.String(element, "name", at, mesh.name, true) ||
                     !in.String(element, "primitive", at, mesh.primitive, false) ||
                     !in.String(element, "file", at, mesh.file, false))
                     return;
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
    in.Array(root, "objects", "",
             [&](const JsonValue& element, const std::string& at)
             {
                 ObjectAssetDescription& object = game.objects.emplace_back();
                 object.path = at;
                 if (in.Object(element, at, {"class", "name", "fields"}) &&
                     in.String(element, "class", at, object.className, true) &&
                     in.String(element, "name", at, object.name, true) &&
                     in.Fields(element, "fields", at, object.values))
                     in.Unique(assets, object.name, at, "asset");
             });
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
    const size_t zero = copy.find('\0');
    description.document = std::make_unique<JSONRead>(copy.c_str(), kNoTransferInstructionFlags);
    JSONRead& reader = *description.document;
    if (reader.HasParseError() || zero != std::string::npos)
    {
        const size_t offset = reader.HasParseError() ? reader.GetParseErrorOffset() : zero;
        error.path = Position(text, length, std::min(offset, zero));
        error.message = reader.HasParseError() && offset <= zero
                            ? std::string("not valid JSON: ") + JSONRead::GetParseErrorText(reader.GetParseErrorCode())
                            : std::string("not valid JSON: a zero byte in the text");
        return false;
    }
    ShapeReader in(error);
    return ReadDocument(in, reader.GetRoot(), description);
}
