// The data-folder builder's field values over arbitrary JSON: the first byte
// picks the object (a Transform, a TagManager, a Light or a MeshRenderer),
// the rest is the text of its fields; the name "A" resolves to an object of
// the class the reference wants, any other name fails. Properties: a refusal names a path
// under "fields" and leaves the object's stored bytes as they were; applying
// accepted values a second time changes nothing more.

#include <string>
#include <vector>

#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/scene-builder/FieldOverlay.h"

namespace
{
const RuntimeTypeRecord* Class(uint8_t which)
{
    switch (which % 4)
    {
    case 0:
        return &Transform::GetTypeStatic();
    case 1:
        return &TagManager::GetTypeStatic();
    case 2:
        return &Light::GetTypeStatic();
    default:
        return &MeshRenderer::GetTypeStatic();
    }
}

dynamic_array<uint8_t> Stored(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, object, kNoTransferInstructionFlags);
    return bytes;
}

bool Same(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    JSONRead reader(text.c_str(), kNoTransferInstructionFlags);
    if (reader.HasParseError() || !reader.GetRoot().IsObject())
        return 0;
    Object* object = Object::Produce(Class(data[0]), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    object->Reset();
    // "A" is a fresh object of the class the reference wants (none for an
    // abstract class).
    std::vector<Object*> targets;
    const ReferenceResolver resolve =
        [&targets](const std::string& name, const std::string& typeName, int32_t& id, std::string& problem)
    {
        const std::string className = typeName.size() > 6 ? typeName.substr(5, typeName.size() - 6) : "";
        const RuntimeTypeRecord* type = GetTypeRegistry().FindTypeByName(className.c_str());
        if (name != "A" || type == nullptr || type->isAbstract)
        {
            problem = "no object \"" + name + "\" of " + typeName;
            return false;
        }
        for (Object* target : targets)
            if (target->GetType() == type)
            {
                id = target->GetInstanceID();
                return true;
            }
        targets.push_back(Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        targets.back()->Reset();
        id = targets.back()->GetInstanceID();
        return true;
    };
    FieldValues values;
    values.fields = &reader.GetRoot();
    values.path = "fields";
    const dynamic_array<uint8_t> before = Stored(*object);
    DescriptionError error;
    if (!ApplyFieldValues(*object, values, resolve, error))
    {
        FUZZ_CHECK(error.path.compare(0, 6, "fields") == 0 && !error.message.empty());
        FUZZ_CHECK(Same(Stored(*object), before));
    }
    else
    {
        const dynamic_array<uint8_t> once = Stored(*object);
        FUZZ_CHECK(ApplyFieldValues(*object, values, resolve, error));
        FUZZ_CHECK(Same(Stored(*object), once));
    }
    DestroyAndFreeObject(object);
    for (Object* target : targets)
        DestroyAndFreeObject(target);
    return 0;
}
