// The internal calls of OrvexEngine.Shader, OrvexEngine.Material and
// OrvexEngine.ShaderVariantCollection (their core group). Shader: property
// name identifiers (-1 for null), lookup by name and the built-in shaders by
// resource name, support, levels of detail, the render queue and batching
// tag, the global render pipeline name, the global keyword set and the
// global values (floats, ints through floats, vectors and colours in one
// store, matrices, textures by their device identifier, buffers). Material: creation from a shader or a material
// (shader text gives the error shader), values by property identifier (float, int, colour, vector, matrix, texture with
// its offset and scale, compute buffer), the global-illumination and instancing flags, keywords and the keyword list,
// override tags, disabled passes, the render queue, the shader, the passes
// (count, name, lookup, SetPass), copying properties and Lerp, each
// over the Material operation of the shaders library. ShaderVariantCollection:
// creation, Add/Remove/Contains of (shader, pass type, keyword texts), Clear,
// the counts and the warm-up; Shader.WarmupAllShaders. Every call on a
// wrapper without a native object raises NullReferenceException. Main
// thread.

#include <cstdint>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::StringArgument;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// An engine object argument; null for a null wrapper or a destroyed object.
template<class T>
T* ObjectArgument(MonoObject* wrapper)
{
    // The cast does not check the native type, so T has to match the class that the managed
    // signature declares. Unlike GetRef, this is for arguments where null is an accepted value,
    // such as clearing a texture.
    return static_cast<T*>(Bindings::GetNativePointer(wrapper));
}

// Passes null through, so a lookup that finds nothing can be returned to managed code directly.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A new registered object of the class, reset and awake, joined to `self`.
template<class T>
T* CreateForWrapper(MonoObject* self)
{
    // The native class comes from T's static type record, which is what makes the downcast of the
    // produced object valid.
    T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (object == nullptr)
        return nullptr;
    // Order matters here: when AwakeAfterLoad runs, the object already has its reset state and, if
    // self was given, its managed wrapper.
    object->Reset();
    if (self != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, object);
    object->AwakeAfterLoad(Bindings::kAwakeFromScript);
    return object;
}

// The keyword texts of a string[] (null reads as none).
std::vector<CoreString> KeywordTexts(MonoArray* keywords)
{
    // Gives one text per array element, in array order and with duplicates kept; {"A", "A"} yields
    // two texts.
    std::vector<CoreString> texts;
    if (keywords == nullptr)
        return texts;
    dynamic_array<MonoString*> elements;
    Bindings::CopyArrayArgument(keywords, elements);
    texts.reserve(elements.size());
    for (MonoString* element : elements)
        texts.push_back(Scripting::StringToUTF8(element));
    return texts;
}

// --- Shader ---------------------------------------------------------------------

// -1 for a null name.
int32_t Shader_PropertyToID(MonoString* name)
{
    const StringArgument text(name);
    // The null test comes first, so no property name is built for a null string. The index is the
    // identifier that the `name` parameters of the value calls below expect.
    return text.IsNull() ? -1 : FastPropertyName(text.c_str()).index;
}

// By name through the game's shader lookup; null when none.
MonoObject* Shader_Find(MonoString* name)
{
    const StringArgument text(name);
    // A null name returns before the lookup runs; a name without a shader ends as null through
    // WrapperOf.
    return text.IsNull() ? nullptr : WrapperOf(FindShaderByName(text.c_str()));
}

// Searches the built-in resources by type and name, apart from the lookup that Shader_Find uses.
// Without a resource manager the answer is null, the same as for an unknown name.
MonoObject* Shader_FindBuiltin(MonoString* name)
{
    const StringArgument text(name);
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager == nullptr)
        return nullptr;
    return WrapperOf(manager->GetResource(&Shader::GetTypeStatic(), text.Get()));
}

// The pattern of the instance calls in this file: GetRef resolves the wrapper and raises when
// there is no native object, and the null test then keeps the code from using it. The value
// returned in that case is just a filler.
bool Shader_get_isSupported(MonoObject* self)
{
    const Shader* shader = GetRef<Shader>(self);
    return shader != nullptr && shader->IsSupported();
}

int32_t Shader_get_maximumLOD(MonoObject* self)
{
    const Shader* shader = GetRef<Shader>(self);
    return shader != nullptr ? shader->GetMaximumLOD() : 0;
}

void Shader_set_maximumLOD(MonoObject* self, int32_t lod)
{
    // With no native shader the assignment is dropped; the exception raised by GetRef is the only
    // effect.
    if (Shader* shader = GetRef<Shader>(self))
        shader->SetMaximumLOD(lod);
}

// The parsed shader's render queue and disable-batching tag (the defaults
// 2000 and 0 while it has none).
int32_t Shader_get_renderQueue(MonoObject* self)
{
    const Shader* shader = GetRef<Shader>(self);
    // The 0 here accompanies the exception for a missing shader, while 2000 below is a real answer
    // for a shader that exists but has no parsed form yet.
    if (shader == nullptr)
        return 0;
    const RuntimeShader* runtime = shader->GetRuntimeShader();
    return runtime != nullptr ? runtime->renderQueue : 2000;
}

int32_t Shader_get_disableBatching(MonoObject* self)
{
    const Shader* shader = GetRef<Shader>(self);
    if (shader == nullptr)
        return 0;
    // The parsed form can be absent on a valid shader, so it needs its own null test before the
    // tag is read.
    const RuntimeShader* runtime = shader->GetRuntimeShader();
    return runtime != nullptr ? runtime->disableBatching : 0;
}

// A static property: there is no wrapper argument, so no null reference check applies.
MonoString* Shader_get_globalRenderPipeline()
{
    return Bindings::NewString(Shader::GetGlobalRenderPipeline());
}

void Shader_set_globalRenderPipeline(MonoString* name)
{
    const StringArgument text(name);
    // The converted text stays in its local until the setter returns, so the pointer passed on is
    // valid for the whole call.
    Shader::SetGlobalRenderPipeline(text.c_str());
}

// The global keyword set: a name not seen before joins the keyword table
// (the full table acts on its last index after its one message).
void Shader_EnableKeyword(MonoString* keyword)
{
    const StringArgument text(keyword);
    Shader::EnableKeyword(text.c_str());
}

// Works on the global set, not on a material's own keywords, which Material_DisableKeyword
// changes.
void Shader_DisableKeyword(MonoString* keyword)
{
    const StringArgument text(keyword);
    Shader::DisableKeyword(text.c_str());
}

// Asks about the global set alone; a keyword enabled on a single material is reported by
// Material_IsKeywordEnabled.
bool Shader_IsKeywordEnabled(MonoString* keyword)
{
    const StringArgument text(keyword);
    return Shader::IsKeywordEnabled(text.c_str());
}

// The global values live in the global shading context; without one
// (tools) the setters do nothing and the getters answer the defaults.
bool HasGlobalContext()
{
    // The guard for the global value calls below, which test it before using Shader's static
    // functions, either directly or through the float versions.
    return ShadingContext::GetGlobal() != nullptr;
}

void Shader_SetGlobalFloatImpl(int32_t name, float value)
{
    if (HasGlobalContext())
        Shader::SetGlobalFloat(name, value);
}

void Shader_SetGlobalIntImpl(int32_t name, int32_t value)
{
    // Stored as a float, so integers are exact up to 16777216; 16777217 is kept as 16777216. The
    // context test happens in the float setter.
    Shader_SetGlobalFloatImpl(name, float(value));
}

// Vectors and colours share one store.
void Shader_SetGlobalVectorImpl(int32_t name, const Vector4f* value)
{
    // The vector arrives by pointer and is read into a local value before it is stored. The colour
    // entry of the registration table uses this same function.
    if (HasGlobalContext())
        Shader::SetGlobalVector(name, ReadStruct(value));
}

void Shader_SetGlobalMatrixImpl(int32_t name, const Matrix4x4f* value)
{
    if (HasGlobalContext())
        Shader::SetGlobalMatrix(name, ReadStruct(value));
}

void Shader_SetGlobalTextureImpl(int32_t name, MonoObject* textureWrapper)
{
    // A null or destroyed texture is accepted and stored as identifier 0 with dimension 0, so
    // managed code can clear the global.
    const Texture* texture = ObjectArgument<Texture>(textureWrapper);
    if (HasGlobalContext())
        Shader::SetGlobalTexture(name, texture != nullptr ? texture->GetTextureID() : 0,
                                 texture != nullptr ? texture->GetDimension() : 0);
}

void Shader_SetGlobalBuffer(int32_t name, MonoObject* bufferWrapper)
{
    // A null wrapper or one without a native buffer stores identifier 0 and raises nothing here.
    const ComputeBuffer* buffer = ObjectArgument<ComputeBuffer>(bufferWrapper);
    if (HasGlobalContext())
        Shader::SetGlobalBuffer(name, buffer != nullptr ? buffer->GetID() : 0);
}

// Without a context this gives 0, which the int getter below passes on as 0.
float Shader_GetGlobalFloatImpl(int32_t name)
{
    return HasGlobalContext() ? Shader::GetGlobalFloat(name) : 0.0f;
}

// Truncated toward zero.
int32_t Shader_GetGlobalIntImpl(int32_t name)
{
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(Shader_GetGlobalFloatImpl(name));
}

// The result goes through the out pointer, and a zero vector is written when there is no context,
// so the caller's variable is filled in both cases.
void Shader_GetGlobalVectorImpl(int32_t name, Vector4f* out)
{
    WriteStruct(HasGlobalContext() ? Shader::GetGlobalVector(name) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f), out);
}

void Shader_GetGlobalMatrixImpl(int32_t name, Matrix4x4f* out)
{
    // Without a context a default-constructed matrix is written, so the caller's variable does not
    // keep its old contents.
    WriteStruct(HasGlobalContext() ? Shader::GetGlobalMatrix(name) : Matrix4x4f(), out);
}

// The texture behind the global's device identifier; null when none.
MonoObject* Shader_GetGlobalTextureImpl(int32_t name)
{
    // The global keeps an identifier, not an object, so the texture has to be looked up again.
    // When no texture has that identifier any more, the result is null.
    return HasGlobalContext() ? WrapperOf(Texture::FindTextureByID(Shader::GetGlobalTextureId(name))) : nullptr;
}

// --- Material: creation ---------------------------------------------------------

void Material_CreateWithShader(MonoObject* self, MonoObject* shaderWrapper)
{
    // The check is on the shader, not on self: self is a wrapper under construction that has no
    // native object yet, so GetRef on it would raise.
    Shader* shader = GetRef<Shader>(shaderWrapper);
    if (shader == nullptr)
        return;
    // The wrapper is joined only when a material was made. Otherwise it stays without a native
    // object, and later calls on it raise through GetRef.
    if (Material* material = Material::CreateMaterial(shader, 0))
        Scripting::ConnectScriptingWrapperToObject(self, material);
}

void Material_CreateWithMaterial(MonoObject* self, MonoObject* sourceWrapper)
{
    // As with a shader, a missing source raises and ends the call before any material is made,
    // leaving self unconnected.
    Material* source = GetRef<Material>(sourceWrapper);
    if (source == nullptr)
        return;
    if (Material* material = Material::CreateFromMaterial(*source, 0))
        Scripting::ConnectScriptingWrapperToObject(self, material);
}

// The shader source is no longer compiled at run time: the material gets
// the error shader.
void Material_CreateWithString(MonoObject* self, MonoString*)
{
    // The text argument is unnamed because it is ignored. The problem is logged and not raised, so
    // the managed constructor still ends up with a material when one can be made.
    ORVEX_ERROR("Trying to create a material from string - this is no longer supported.");
    if (Material* material = Material::CreateMaterial(Shader::GetDefault(), 0))
        Scripting::ConnectScriptingWrapperToObject(self, material);
}

// --- Material: values -----------------------------------------------------------

void Material_SetFloat(MonoObject* self, int32_t name, float value)
{
    // `name` is a property identifier from Shader_PropertyToID, here and in the other value calls,
    // so no string is converted per call.
    if (Material* material = GetRef<Material>(self))
        material->SetFloat(name, value);
}

// A missing wrapper yields 0 along with the exception; for a valid material the answer for an
// unknown property is up to Material::GetFloat.
float Material_GetFloat(MonoObject* self, int32_t name)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? material->GetFloat(name) : 0.0f;
}

void Material_SetInt(MonoObject* self, int32_t name, int32_t value)
{
    // Ints have no storage of their own: they go into the float property, so SetInt and SetFloat
    // on one name overwrite each other.
    if (Material* material = GetRef<Material>(self))
        material->SetFloat(name, float(value));
}

int32_t Material_GetInt(MonoObject* self, int32_t name)
{
    Material* material = GetRef<Material>(self);
    // Reads the float property and truncates toward zero, so a value of 1.75 stored by SetFloat
    // reads as 1.
    return material != nullptr ? int32_t(material->GetFloat(name)) : 0;
}

// Colours and vectors travel as four floats; both are saved as colours.
void Material_SetColor(MonoObject* self, int32_t name, const Vector4f* value)
{
    if (Material* material = GetRef<Material>(self))
        material->SetColor(name, ReadStruct(value));
}

// Serves both the colour and the vector getter. With no native material nothing is written through
// the pointer, unlike the global vector getter, which fills it either way.
void Material_GetColor(MonoObject* self, int32_t name, Vector4f* value)
{
    if (Material* material = GetRef<Material>(self))
        WriteStruct(material->GetColor(name), value);
}

void Material_SetTexture(MonoObject* self, int32_t name, MonoObject* texture)
{
    // Just self has to exist. A null or destroyed texture is passed on as null, without an
    // exception from this call.
    if (Material* material = GetRef<Material>(self))
        material->SetTexture(name, ObjectArgument<Texture>(texture));
}

// An empty texture slot and a missing material both give null; only the second comes with an
// exception.
MonoObject* Material_GetTexture(MonoObject* self, int32_t name)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? WrapperOf(material->GetTexture(name)) : nullptr;
}

void Material_SetMatrix(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    // The matrix is read through the pointer only once the material is known to exist.
    if (Material* material = GetRef<Material>(self))
        material->SetMatrix(name, ReadStruct(value));
}

void Material_GetMatrix(MonoObject* self, int32_t name, Matrix4x4f* out)
{
    // On a missing material the caller's matrix is left as it was.
    if (Material* material = GetRef<Material>(self))
        WriteStruct(material->GetMatrix(name), out);
}

// A released (or never made) buffer binds none.
void Material_SetBuffer(MonoObject* self, int32_t name, MonoObject* bufferWrapper)
{
    // Self is resolved first, so a missing material raises even when the buffer is null as well.
    Material* material = GetRef<Material>(self);
    if (material == nullptr)
        return;
    // Buffers are bound by identifier, with 0 standing for none, so the material receives a number
    // and not a pointer to the buffer.
    const ComputeBuffer* buffer = static_cast<const ComputeBuffer*>(Bindings::GetNativePointer(bufferWrapper));
    material->SetBuffer(name, buffer != nullptr ? buffer->GetID() : 0);
}

// Offset or scale: the other half of the current pair stays.
template<bool Offset>
void Material_SetTextureHalf(MonoObject* self, int32_t name, const Vector2f* value)
{
    Material* material = GetRef<Material>(self);
    if (material == nullptr)
        return;
    // The pair is packed in one vector: x and y are the scale, z and w the offset. Both are set
    // together, so the half that should stay has to be read first.
    const Vector4f current = material->GetTextureScaleAndOffset(name);
    // With a current value of (2, 2, 0.5, 0), setting the offset to (0.25, 0.75) replaces just the
    // second pair, and the call below stores scale (2, 2) with offset (0.25, 0.75). With Offset
    // false the scale is replaced instead.
    Vector2f scale(current.x, current.y);
    Vector2f offset(current.z, current.w);
    (Offset ? offset : scale) = ReadStruct(value);
    material->SetTextureOffsetScale(name, scale, offset);
}

void Material_GetTextureScaleAndOffset(MonoObject* self, int32_t name, Vector4f* out)
{
    // Managed code gets the packed form, scale in x and y and offset in z and w, and has to split
    // it in that order.
    if (Material* material = GetRef<Material>(self))
        WriteStruct(material->GetTextureScaleAndOffset(name), out);
}

// The flags cross as a signed int because the managed property is an int; the bits are unchanged
// by the casts here and in the setter.
int32_t Material_get_globalIlluminationFlags(MonoObject* self)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? int32_t(material->GetGlobalIlluminationFlags()) : 0;
}

void Material_set_globalIlluminationFlags(MonoObject* self, int32_t flags)
{
    // No mask is applied here, so any bits given by the caller reach the material.
    if (Material* material = GetRef<Material>(self))
        material->SetGlobalIlluminationFlags(uint32_t(flags));
}

bool Material_get_enableInstancing(MonoObject* self)
{
    Material* material = GetRef<Material>(self);
    // The null test comes first in the condition, so a missing material gives false without being
    // read.
    return material != nullptr && material->GetEnableInstancing();
}

void Material_set_enableInstancing(MonoObject* self, bool enabled)
{
    if (Material* material = GetRef<Material>(self))
        material->SetEnableInstancing(enabled);
}

bool Material_HasProperty(MonoObject* self, int32_t name)
{
    Material* material = GetRef<Material>(self);
    // Gives false both for a property the material lacks and for a missing material, where the
    // exception tells the two apart.
    return material != nullptr && material->HasProperty(name);
}

// --- Material: keywords, queue, shader, passes ------------------------------------

void Material_EnableKeyword(MonoObject* self, MonoString* keyword)
{
    // The keyword is converted before the wrapper is checked, so the text is ready whether or not
    // the material exists. The change applies to this material and not to the global set.
    const StringArgument text(keyword);
    if (Material* material = GetRef<Material>(self))
        material->EnableKeyword(text.c_str());
}

// The counterpart of Material_EnableKeyword, acting on the same per-material keywords.
void Material_DisableKeyword(MonoObject* self, MonoString* keyword)
{
    const StringArgument text(keyword);
    if (Material* material = GetRef<Material>(self))
        material->DisableKeyword(text.c_str());
}

bool Material_IsKeywordEnabled(MonoObject* self, MonoString* keyword)
{
    const StringArgument text(keyword);
    Material* material = GetRef<Material>(self);
    // Reports this material's own keywords; whether the keyword is on globally is a question for
    // Shader_IsKeywordEnabled.
    return material != nullptr && material->IsKeywordEnabled(text.c_str());
}

MonoArray* Material_get_shaderKeywords(MonoObject* self)
{
    Material* material = GetRef<Material>(self);
    if (material == nullptr)
        return nullptr;
    // The names are copied into a dynamic_array because that is the container handed to
    // NewStringArray. Managed code gets a new array, so changing its elements does not change the
    // material.
    dynamic_array<CoreString> names;
    for (const CoreString& name : material->GetShaderKeywords())
        names.push_back(name);
    return Bindings::NewStringArray(names);
}

void Material_set_shaderKeywords(MonoObject* self, MonoArray* keywords)
{
    // A null array becomes an empty list in KeywordTexts, so assigning null has the same effect as
    // assigning an empty array.
    if (Material* material = GetRef<Material>(self))
        material->SetShaderKeywords(KeywordTexts(keywords));
}

void Material_SetOverrideTag(MonoObject* self, MonoString* tag, MonoString* value)
{
    // Both strings are held in named locals, so the two pointers stay valid until the material has
    // taken them.
    const StringArgument tagText(tag);
    const StringArgument valueText(value);
    if (Material* material = GetRef<Material>(self))
        material->SetOverrideTag(tagText.c_str(), valueText.c_str());
}

// Fallbacks are searched unless only the active sub-shader is asked.
MonoString* Material_GetTag(MonoObject* self, MonoString* tag, bool searchFallbacks, MonoString* defaultValue)
{
    const StringArgument tagText(tag);
    const StringArgument defaultText(defaultValue);
    Material* material = GetRef<Material>(self);
    if (material == nullptr)
        return nullptr;
    // The flag is inverted because the material's parameter asks the opposite question:
    // searchFallbacks true passes false, meaning the search is not limited to the active
    // sub-shader. The default text is handed in, so the material decides when it applies.
    return Bindings::NewString(material->GetTag(tagText.c_str(), !searchFallbacks, defaultText.c_str()));
}

void Material_SetShaderPassEnabled(MonoObject* self, MonoString* passName, bool enabled)
{
    const StringArgument text(passName);
    // Passes are addressed by name here, while SetPass and GetPassName use an index.
    if (Material* material = GetRef<Material>(self))
        material->SetShaderPassEnabled(text.c_str(), enabled);
}

bool Material_GetShaderPassEnabled(MonoObject* self, MonoString* passName)
{
    const StringArgument text(passName);
    Material* material = GetRef<Material>(self);
    // False stands for a disabled pass and also for a missing material, the latter together with
    // an exception.
    return material != nullptr && material->GetShaderPassEnabled(text.c_str());
}

// The missing-material answer is -1 and not 0, because 0 is a valid pass index.
int32_t Material_FindPass(MonoObject* self, MonoString* passName)
{
    const StringArgument text(passName);
    Material* material = GetRef<Material>(self);
    return material != nullptr ? material->FindPass(text.c_str()) : -1;
}

// The index is passed on unchecked, so the handling of one out of range lies in
// Material::GetPassName.
MonoString* Material_GetPassName(MonoObject* self, int32_t pass)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? Bindings::NewString(material->GetPassName(pass)) : nullptr;
}

int32_t Material_get_renderQueue(MonoObject* self)
{
    Material* material = GetRef<Material>(self);
    // Asks the material for its queue; Shader_get_renderQueue reads the value of the parsed shader
    // instead.
    return material != nullptr ? material->GetRenderQueue() : 0;
}

void Material_set_renderQueue(MonoObject* self, int32_t queue)
{
    if (Material* material = GetRef<Material>(self))
        material->SetRenderQueue(queue);
}

// Returns the wrapper of the shader in use, or null when the material has none.
MonoObject* Material_get_shader(MonoObject* self)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? WrapperOf(material->GetShader()) : nullptr;
}

void Material_set_shader(MonoObject* self, MonoObject* shader)
{
    // A null or destroyed shader is handed to SetShader as null and raises nothing in this call.
    if (Material* material = GetRef<Material>(self))
        material->SetShader(ObjectArgument<Shader>(shader));
}

// The count bounds the valid pass indices, 0 up to count - 1, and Material_SetPass relies on the
// same number.
int32_t Material_get_passCount(MonoObject* self)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? material->GetPassCount() : 0;
}

bool Material_SetPass(MonoObject* self, int32_t pass)
{
    Material* material = GetRef<Material>(self);
    if (material == nullptr)
        return false;
    // A soft-vegetation pass is refused while the quality level has it off.
    const int32_t count = material->GetPassCount();
    // The quality check is asked about existing passes only. With three passes, index 1 is
    // checked, while -1 and 3 skip the check and reach SetPassFromScript as allowed, which then
    // has to deal with the range itself.
    const bool allowed = pass < 0 || pass >= count || IsPassAllowedByQuality(pass, *material);
    return material->SetPassFromScript(pass, allowed);
}

// A null or destroyed source is logged, not raised, before self is checked.
void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* sourceWrapper)
{
    Material* source = ObjectArgument<Material>(sourceWrapper);
    if (source == nullptr)
    {
        ORVEX_ERROR("Trying to copy properties from null material.");
        return;
    }
    // Reached with a valid source only, so when both objects are missing the log message appears
    // and no exception is raised.
    if (Material* material = GetRef<Material>(self))
        material->CopyPropertiesFromMaterial(*source);
}

void Material_Lerp(MonoObject* self, MonoObject* startWrapper, MonoObject* endWrapper, float t)
{
    // The three objects are resolved one after another, and the first missing one ends the call,
    // so at most one exception is raised. The destination is changed only when all three exist.
    Material* destination = GetRef<Material>(self);
    if (destination == nullptr)
        return;
    Material* start = GetRef<Material>(startWrapper);
    if (start == nullptr)
        return;
    // `t` is passed on as given, with no clamping to 0..1 in this function.
    if (Material* end = GetRef<Material>(endWrapper))
        Material::Lerp(*destination, *start, *end, t);
}

// --- ShaderVariantCollection -------------------------------------------------------

void Collection_Internal_Create(MonoObject* self)
{
    // The returned object is not needed, since the wrapper already refers to it. If none was made,
    // the wrapper stays unconnected and the other collection calls raise on it.
    CreateForWrapper<ShaderVariantCollection>(self);
}

// The operation is a compile-time member pointer, so Add and Remove share one body while each gets
// its own function address for the registration table.
template<bool (ShaderVariantCollection::*Operation)(Shader*, int32_t, const ShaderKeywordBits&)>
bool Collection_Change(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    ShaderVariantCollection* collection = GetRef<ShaderVariantCollection>(self);
    if (collection == nullptr)
        return false;
    // Keywords travel in two steps, from a managed array to texts to a bit set, so their order and
    // duplicates do not affect the variant. A null array means no keywords, and a null shader is
    // passed to the operation.
    return (collection->*Operation)(ObjectArgument<Shader>(shader), passType,
                                    KeywordTextsToBits(KeywordTexts(keywords)));
}

bool Collection_ContainsInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    ShaderVariantCollection* collection = GetRef<ShaderVariantCollection>(self);
    if (collection == nullptr)
        return false;
    // Builds its key in the same way as Collection_Change, so a variant that was added is looked
    // up with the same bits.
    return collection->Contains(ObjectArgument<Shader>(shader), passType, KeywordTextsToBits(KeywordTexts(keywords)));
}

void Collection_Clear(MonoObject* self)
{
    // Empties the native collection; the wrapper stays connected and the collection can be filled
    // again.
    if (ShaderVariantCollection* collection = GetRef<ShaderVariantCollection>(self))
        collection->Clear();
}

// Counts shaders, not variants: one shader with several pass types or keyword sets adds more to
// the variant count below than to this one.
int32_t Collection_get_shaderCount(MonoObject* self)
{
    ShaderVariantCollection* collection = GetRef<ShaderVariantCollection>(self);
    return collection != nullptr ? collection->GetShaderCount() : 0;
}

int32_t Collection_get_variantCount(MonoObject* self)
{
    ShaderVariantCollection* collection = GetRef<ShaderVariantCollection>(self);
    return collection != nullptr ? collection->GetVariantCount() : 0;
}

// Pairs with Collection_WarmUp. A missing collection also reads as not warmed up.
bool Collection_get_isWarmedUp(MonoObject* self)
{
    ShaderVariantCollection* collection = GetRef<ShaderVariantCollection>(self);
    return collection != nullptr && collection->IsWarmedUp();
}

void Collection_WarmUp(MonoObject* self)
{
    if (ShaderVariantCollection* collection = GetRef<ShaderVariantCollection>(self))
        collection->WarmUp();
}

// Binds each managed method name of the class to a native function. Signatures are not compared
// with the managed side, so a changed parameter list has to be changed there too.
void RegisterShaderBindings()
{
    // Names must match the managed methods exactly. The vector and colour entries point to the
    // same functions, and calls that need no conversion, such as WarmupAllShaders, go straight to
    // Shader's static members.
    const BindingEntry entries[] = {
        {"PropertyToID", BindingFunction(&Shader_PropertyToID)},
        {"FindBuiltin", BindingFunction(&Shader_FindBuiltin)},
        {"Find", BindingFunction(&Shader_Find)},
        {"WarmupAllShaders", BindingFunction(&Shader::WarmupAllShaders)},
        {"get_isSupported", BindingFunction(&Shader_get_isSupported)},
        {"get_maximumLOD", BindingFunction(&Shader_get_maximumLOD)},
        {"set_maximumLOD", BindingFunction(&Shader_set_maximumLOD)},
        {"get_globalMaximumLOD", BindingFunction(&Shader::GetGlobalMaximumLOD)},
        {"set_globalMaximumLOD", BindingFunction(&Shader::SetGlobalMaximumLOD)},
        {"get_renderQueue", BindingFunction(&Shader_get_renderQueue)},
        {"get_disableBatching", BindingFunction(&Shader_get_disableBatching)},
        {"get_globalRenderPipeline", BindingFunction(&Shader_get_globalRenderPipeline)},
        {"set_globalRenderPipeline", BindingFunction(&Shader_set_globalRenderPipeline)},
        {"EnableKeyword", BindingFunction(&Shader_EnableKeyword)},
        {"DisableKeyword", BindingFunction(&Shader_DisableKeyword)},
        {"IsKeywordEnabled", BindingFunction(&Shader_IsKeywordEnabled)},
        {"SetGlobalFloatImpl", BindingFunction(&Shader_SetGlobalFloatImpl)},
        {"SetGlobalIntImpl", BindingFunction(&Shader_SetGlobalIntImpl)},
        {"INTERNAL_CALL_SetGlobalVectorImpl", BindingFunction(&Shader_SetGlobalVectorImpl)},
        {"INTERNAL_CALL_SetGlobalColorImpl", BindingFunction(&Shader_SetGlobalVectorImpl)},
        {"INTERNAL_CALL_SetGlobalMatrixImpl", BindingFunction(&Shader_SetGlobalMatrixImpl)},
        {"SetGlobalTextureImpl", BindingFunction(&Shader_SetGlobalTextureImpl)},
        {"SetGlobalBuffer", BindingFunction(&Shader_SetGlobalBuffer)},
        {"GetGlobalFloatImpl", BindingFunction(&Shader_GetGlobalFloatImpl)},
        {"GetGlobalIntImpl", BindingFunction(&Shader_GetGlobalIntImpl)},
        {"INTERNAL_CALL_GetGlobalVectorImpl", BindingFunction(&Shader_GetGlobalVectorImpl)},
        {"INTERNAL_CALL_GetGlobalColorImpl", BindingFunction(&Shader_GetGlobalVectorImpl)},
        {"INTERNAL_CALL_GetGlobalMatrixImpl", BindingFunction(&Shader_GetGlobalMatrixImpl)},
        {"GetGlobalTextureImpl", BindingFunction(&Shader_GetGlobalTextureImpl)},
        {"ExtractArrayFromList", BindingFunction(&Bindings::ExtractArrayFromList)},
    };
    // The class name is given once here and applies to all entries, which is why they hold bare
    // method names.
    RegisterBindings("OrvexEngine.Shader", entries);
}

void RegisterMaterialBindings()
{
    // Colour and vector entries again share their functions, and the texture offset and scale
    // setters are two instantiations of one template. The array calls of this class are registered
    // separately, by RegisterShaderPropertyArrayBindings.
    const BindingEntry entries[] = {
        {"Internal_CreateWithShader", BindingFunction(&Material_CreateWithShader)},
        {"Internal_CreateWithMaterial", BindingFunction(&Material_CreateWithMaterial)},
        {"SetFloatImpl", BindingFunction(&Material_SetFloat)},
        {"GetFloatImpl", BindingFunction(&Material_GetFloat)},
        {"SetIntImpl", BindingFunction(&Material_SetInt)},
        {"GetIntImpl", BindingFunction(&Material_GetInt)},
        {"INTERNAL_CALL_SetColorImpl", BindingFunction(&Material_SetColor)},
        {"INTERNAL_CALL_GetColorImpl", BindingFunction(&Material_GetColor)},
        {"INTERNAL_CALL_SetVectorImpl", BindingFunction(&Material_SetColor)},
        {"INTERNAL_CALL_GetVectorImpl", BindingFunction(&Material_GetColor)},
        {"ExtractArrayFromList", BindingFunction(&Bindings::ExtractArrayFromList)},
        {"SetTextureImpl", BindingFunction(&Material_SetTexture)},
        {"GetTextureImpl", BindingFunction(&Material_GetTexture)},
        {"HasProperty", BindingFunction(&Material_HasProperty)},
        {"Internal_CreateWithString", BindingFunction(&Material_CreateWithString)},
        {"INTERNAL_CALL_SetMatrixImpl", BindingFunction(&Material_SetMatrix)},
        {"INTERNAL_CALL_GetMatrixImpl", BindingFunction(&Material_GetMatrix)},
        {"SetBufferImpl", BindingFunction(&Material_SetBuffer)},
        {"INTERNAL_CALL_SetTextureOffsetImpl", BindingFunction(&Material_SetTextureHalf<true>)},
        {"INTERNAL_CALL_SetTextureScaleImpl", BindingFunction(&Material_SetTextureHalf<false>)},
        {"INTERNAL_CALL_GetTextureScaleAndOffsetImpl", BindingFunction(&Material_GetTextureScaleAndOffset)},
        {"get_globalIlluminationFlags", BindingFunction(&Material_get_globalIlluminationFlags)},
        {"set_globalIlluminationFlags", BindingFunction(&Material_set_globalIlluminationFlags)},
        {"get_enableInstancing", BindingFunction(&Material_get_enableInstancing)},
        {"set_enableInstancing", BindingFunction(&Material_set_enableInstancing)},
        {"EnableKeyword", BindingFunction(&Material_EnableKeyword)},
        {"DisableKeyword", BindingFunction(&Material_DisableKeyword)},
        {"IsKeywordEnabled", BindingFunction(&Material_IsKeywordEnabled)},
        {"get_shaderKeywords", BindingFunction(&Material_get_shaderKeywords)},
        {"set_shaderKeywords", BindingFunction(&Material_set_shaderKeywords)},
        {"SetOverrideTag", BindingFunction(&Material_SetOverrideTag)},
        {"GetTag", BindingFunction(&Material_GetTag)},
        {"SetShaderPassEnabled", BindingFunction(&Material_SetShaderPassEnabled)},
        {"GetShaderPassEnabled", BindingFunction(&Material_GetShaderPassEnabled)},
        {"FindPass", BindingFunction(&Material_FindPass)},
        {"GetPassName", BindingFunction(&Material_GetPassName)},
        {"get_renderQueue", BindingFunction(&Material_get_renderQueue)},
        {"set_renderQueue", BindingFunction(&Material_set_renderQueue)},
        {"get_shader", BindingFunction(&Material_get_shader)},
        {"set_shader", BindingFunction(&Material_set_shader)},
        {"get_passCount", BindingFunction(&Material_get_passCount)},
        {"SetPass", BindingFunction(&Material_SetPass)},
        {"CopyPropertiesFromMaterial", BindingFunction(&Material_CopyPropertiesFromMaterial)},
        {"Lerp", BindingFunction(&Material_Lerp)},
    };
    RegisterBindings("OrvexEngine.Material", entries);
}

void RegisterShaderVariantCollectionBindings()
{
    // AddInternal and RemoveInternal are instantiations of Collection_Change; the other entries
    // have functions of their own.
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&Collection_Internal_Create)},
        {"AddInternal", BindingFunction(&Collection_Change<&ShaderVariantCollection::Add>)},
        {"RemoveInternal", BindingFunction(&Collection_Change<&ShaderVariantCollection::Remove>)},
        {"ContainsInternal", BindingFunction(&Collection_ContainsInternal)},
        {"Clear", BindingFunction(&Collection_Clear)},
        {"get_shaderCount", BindingFunction(&Collection_get_shaderCount)},
        {"get_variantCount", BindingFunction(&Collection_get_variantCount)},
        {"get_isWarmedUp", BindingFunction(&Collection_get_isWarmedUp)},
        {"WarmUp", BindingFunction(&Collection_WarmUp)},
    };
    RegisterBindings("OrvexEngine.ShaderVariantCollection", entries);
}

// The variant record's check does nothing here.
void ShaderVariant_Internal_CheckVariant(MonoObject*, int32_t, MonoArray*) {}

// The empty check is still registered, because a managed internal call without a native function
// fails when it is first invoked.
void RegisterShaderVariantBindings()
{
    const BindingEntry entries[] = {
        {"Internal_CheckVariant", BindingFunction(&ShaderVariant_Internal_CheckVariant)},
    };
    // The slash is Mono's notation for a nested type: ShaderVariant is declared inside
    // ShaderVariantCollection.
    RegisterBindings("OrvexEngine.ShaderVariantCollection/ShaderVariant", entries);
}

// These constants are constructed during static initialization, in the order written here. Each
// passes its registrar as a function pointer under the same shader group, so a registrar without
// such an entry would not be reached from this file.
const CoreInternalCallRegistration s_Shader(kCallsShader, RegisterShaderBindings, "Shader");
const CoreInternalCallRegistration s_Material(kCallsShader, RegisterMaterialBindings, "Material");
const CoreInternalCallRegistration s_Variant(kCallsShader, RegisterShaderVariantBindings,
                                             "ShaderVariantCollection/ShaderVariant");
const CoreInternalCallRegistration s_Collection(kCallsShader, RegisterShaderVariantCollectionBindings,
                                                "ShaderVariantCollection");
} // namespace
