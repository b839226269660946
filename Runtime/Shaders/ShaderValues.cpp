/*
 * Finds the value a shader parameter should use and builds the fixed render state of a pass from
 * such values. Ordinary names are looked up in the material sheet, then the global sheet, then
 * fall back to a constant, while tagged names lead to the graphics device's built-in values. Each
 * lookup answers a ShaderValueRef, which points at the value and tells its source, rather than
 * copying it. The state builders evaluate each pass setting through the same lookup, then
 * truncate, clamp or test it to fit the descriptor. The raster state has to be built before the
 * stencil state, which reads its cull mode.
 */
#include "Runtime/Shaders/ShaderValues.h"

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
// References handed out by the lookups point straight at these constants, so they need static
// lifetime.
const float kZeroFloat = 0.0f;
const Vector4f kZeroVector(0.0f, 0.0f, 0.0f, 0.0f);
const Matrix4x4f kIdentityMatrix;
const ComputeBufferID kNullBuffer = 0;

// The texture environment of unset properties of the dimension (the built-in
// grey defaults once they exist).
const void* DefaultTexture(int32_t dimension)
{
    return &GetDefaultTexEnv(dimension);
}

// Types other than float, vector and matrix get the null buffer; FindTyped is called here with
// just those three.
const void* DefaultOfType(int32_t type)
{
    switch (type)
    {
    case kShaderPropertyFloat:
        return &kZeroFloat;
    case kShaderPropertyVector:
        return &kZeroVector;
    case kShaderPropertyMatrix:
        return &kIdentityMatrix;
    default:
        return &kNullBuffer;
    }
}

ShaderValueRef DefaultRef(const void* value, int32_t source)
{
    ShaderValueRef ref;
    ref.value = value;
    // An offset of -1 tells that the value lies neither in a sheet nor in a built-in table.
    ref.offset = -1;
    ref.count = 1;
    ref.source = source;
    return ref;
}

bool IsTagged(int32_t name)
{
    // -1 means no name, yet has every bit set and would pass the mask test, so it is ruled out
    // first.
    return name != -1 && (static_cast<uint32_t>(name) & kShaderPropertyTagMask) != 0;
}

// For 0..10, 7.9 gives 7, 10.9 gives 10 and -0.5 gives 0. The comparisons are written negated so
// that NaN fails the first one and gives the low bound.
int32_t TruncClamp(float value, int32_t low, int32_t high)
{
    // Truncation toward zero; NaN and out-of-range floats clamp too.
    if (!(value > static_cast<float>(low)))
        return low;
    if (!(value < static_cast<float>(high)))
        return high;
    const int32_t truncated = static_cast<int32_t>(value);
    return truncated < low ? low : (truncated > high ? high : truncated);
}

// Converting a float outside the int32 range is undefined in C++, so those cases are answered
// before the cast. The literal 2147483647.0f rounds up to 2147483648, which makes >= catch the
// first float that does not fit. NaN gives 0, and -1.9 gives -1.
int32_t TruncInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Usable texture of one sheet: the texture itself, or its default built-in.
bool FindTextureInSheet(const ShaderPropertySheet* sheet, int32_t name, int32_t dimension, int32_t source,
                        ShaderValueRef& out)
{
    if (sheet == nullptr)
        return false;
    const int32_t index = sheet->FindIndex(name, kShaderPropertyTexture);
    if (index < 0)
        return false;
    const ShaderValueRef ref = MakeSheetValueRef(*sheet, index, source);
    const ShaderTextureValue* texture = static_cast<const ShaderTextureValue*>(ref.value);
    // Dimension 1 stands for "any" and accepts whatever is bound. A texture of another dimension
    // is passed over as if none were bound, and the property's default is tried instead.
    if (texture->textureId != 0 && (texture->dimension == dimension || dimension == 1))
    {
        out = ref;
        return true;
    }
    if (IsTextureBuiltinPropertyId(texture->defaultName))
    {
        const int32_t builtin = BuiltinPropertyIndex(texture->defaultName);
        if (const void* slot = FindBuiltinTextureSlot(dimension, builtin))
        {
            out.value = slot;
            // For built-in values the offset field carries the table index, not a byte offset into
            // a sheet. The output is written only on success, so a failed search leaves the
            // caller's reference untouched.
            out.offset = builtin;
            out.count = 1;
            out.source = kShaderValueBuiltin;
            return true;
        }
    }
    return false;
}
} // namespace

// A negative index gives a null value with count 0, unlike the default references, which have
// count 1. The pointer leads into the sheet's value storage, and adding properties can move that
// storage, so it should not be kept across additions.
ShaderValueRef MakeSheetValueRef(const ShaderPropertySheet& sheet, int32_t index, int32_t source)
{
    ShaderValueRef ref;
    ref.source = source;
    if (index < 0)
    {
        ref.value = nullptr;
        ref.offset = -1;
        ref.count = 0;
        return ref;
    }
    const uint32_t descriptor = sheet.GetDescriptor(index);
    ref.offset = static_cast<int32_t>(descriptor & kShaderPropertyOffsetMask);
    ref.value = sheet.GetValueData() + ref.offset;
    // The mask drops the colour and companion flags above the count. Descriptor 0x40400040 gives
    // offset 64 and, from 0x404 & 0x3FF, count 4.
    ref.count = static_cast<int32_t>((descriptor >> kShaderPropertyCountShift) & kShaderPropertyCountMask);
    return ref;
}

// Presence alone decides: a material property holding zero still hides the global one of the same
// name.
ShaderValueRef FindInPropertySheets(int32_t type, const ShaderPropertySheet* material,
                                    const ShaderPropertySheet* global, int32_t name, const void* defaultValue)
{
    const ShaderPropertyKind kind = static_cast<ShaderPropertyKind>(type);
    if (material != nullptr)
    {
        const int32_t index = material->FindIndex(name, kind);
        if (index >= 0)
            return MakeSheetValueRef(*material, index, kShaderValueFromMaterial);
    }
    if (global != nullptr)
    {
        const int32_t index = global->FindIndex(name, kind);
        if (index >= 0)
            return MakeSheetValueRef(*global, index, kShaderValueFromGlobal);
    }
    return DefaultRef(defaultValue, kShaderValueDefaultNotFound);
}

const void* FindBuiltinTextureSlot(int32_t dimension, int32_t index)
{
    if (index < 0 || index >= kBuiltinTextureCount)
        return nullptr;
    const BuiltinTextureValue& slot = GetGfxDevice().GetBuiltinParamValues().textures[index];
    // A slot without a texture counts as missing, so callers can go on to their next fallback.
    if (slot.textureId == 0 || (dimension != 1 && slot.dimension != dimension))
        return nullptr;
    return &slot;
}

// The kind comes from the tag in the name. For vectors and matrices the count is the array size of
// that built-in, so one reference can cover several elements.
ShaderValueRef FindBuiltinShaderValue(int32_t name)
{
    const int32_t index = BuiltinPropertyIndex(name);
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    ShaderValueRef ref;
    ref.source = kShaderValueBuiltin;
    ref.offset = index;
    if (IsVectorBuiltinPropertyId(name) && index < kBuiltinVectorCount)
    {
        ref.value = &values.vectors[index];
        ref.count = GetBuiltinVectorArraySize(index);
    }
    else if (IsMatrixBuiltinPropertyId(name) && index < kBuiltinMatrixCount)
    {
        ref.value = &values.matrices[index];
        ref.count = GetBuiltinMatrixArraySize(index);
    }
    else if (IsTextureBuiltinPropertyId(name) && index < kBuiltinTextureCount)
    {
        ref.value = &values.textures[index];
        ref.count = 1;
    }
    else
        return DefaultRef(&kZeroVector, kShaderValueDefaultNotFound);
    return ref;
}

namespace
{
// A tagged name goes to the built-in values alone, so a sheet entry under such a name is not
// consulted here. The source of the result tells a missing name (-1) from a name that was not
// found.
ShaderValueRef FindTyped(int32_t type, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                         int32_t name)
{
    if (name == -1)
        return DefaultRef(DefaultOfType(type), kShaderValueDefaultNoName);
    if (!IsTagged(name))
        return FindInPropertySheets(type, material, global, name, DefaultOfType(type));
    return FindBuiltinShaderValue(name);
}
} // namespace

ShaderValueRef FindShaderFloat(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name)
{
    return FindTyped(kShaderPropertyFloat, material, global, name);
}

ShaderValueRef FindShaderVector(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name)
{
    return FindTyped(kShaderPropertyVector, material, global, name);
}

ShaderValueRef FindShaderMatrix(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name)
{
    return FindTyped(kShaderPropertyMatrix, material, global, name);
}

ShaderValueRef FindShaderBuffer(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name)
{
    if (name == -1)
        return DefaultRef(&kNullBuffer, kShaderValueDefaultNoName);
    const ShaderPropertySheet* sheets[2] = {material, global};
    for (int32_t source = 0; source < 2; ++source)
    {
        if (sheets[source] == nullptr)
            continue;
        const int32_t index = sheets[source]->FindIndex(name, kShaderPropertyBuffer);
        if (index < 0)
            continue;
        // The loop index doubles as the source value, so the order of the array has to agree with
        // the numbering of the source constants.
        const ShaderValueRef ref = MakeSheetValueRef(*sheets[source], index, source);
        // Unlike the other types, a property holding buffer 0 does not end the search: a material
        // entry with no buffer lets the global one through.
        if (*static_cast<const ComputeBufferID*>(ref.value) != 0)
            return ref;
    }
    return DefaultRef(&kNullBuffer, kShaderValueDefaultNotFound);
}

ShaderValueRef FindShaderTextureBinding(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                        int32_t name, int32_t dimension)
{
    ShaderValueRef result = DefaultRef(nullptr, kShaderValueDefaultNotFound);
    if (IsTextureBuiltinPropertyId(name))
    {
        const int32_t index = BuiltinPropertyIndex(name);
        // When the built-in slot is empty or of another dimension, the same name is still searched
        // in the sheets.
        if (const void* slot = FindBuiltinTextureSlot(dimension, index))
        {
            result.value = slot;
            result.offset = index;
            result.source = kShaderValueBuiltin;
            return result;
        }
    }
    // A usable default of the material property also ends the search, so it wins over a texture
    // bound globally under the same name. The global sheet is reached when the material has
    // neither a fitting texture nor a fitting default.
    if (FindTextureInSheet(material, name, dimension, kShaderValueFromMaterial, result))
        return result;
    if (FindTextureInSheet(global, name, dimension, kShaderValueFromGlobal, result))
        return result;
    result.value = DefaultTexture(dimension);
    result.offset = -1;
    result.count = 1;
    result.source = kShaderValueDefaultNotFound;
    return result;
}

float EvaluateShaderStateValue(const SerializedShaderFloatValue& value, const ShaderPropertySheet* material,
                               const ShaderPropertySheet* global)
{
    if (!value.name.IsValid())
        return value.val;
    // Once a name is set, val is ignored, even as a fallback: an ordinary property found in
    // neither sheet evaluates to 0.
    return FindShaderFloat(material, global, value.name.index).AsFloat();
}

void BuildBlendStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global, BlendStateDesc& desc)
{
    desc = BlendStateDesc();
    desc.flags = values.separateTargetBlending ? BlendStateDesc::kSeparateTargets : 0;
    // Without separate blending only target 0 is filled, and the others keep the values of a fresh
    // descriptor.
    const int32_t targets = values.separateTargetBlending ? 8 : 1;
    for (int32_t t = 0; t < targets; ++t)
    {
        const SerializedShaderFloatValue* v = values.blend[t];
        RenderTargetBlendDesc& target = desc.renderTargets[t];
        auto eval = [&](int32_t which) { return EvaluateShaderStateValue(v[which], material, global); };
        // Clamping comes before the narrowing to 8 bits: 300 becomes 10 here, whereas a bare cast
        // would wrap it to 44.
        target.srcBlend = static_cast<uint8_t>(TruncClamp(eval(kBlendValueSrc), 0, 10));
        target.dstBlend = static_cast<uint8_t>(TruncClamp(eval(kBlendValueDst), 0, 10));
        target.srcBlendAlpha = static_cast<uint8_t>(TruncClamp(eval(kBlendValueSrcAlpha), 0, 10));
        target.dstBlendAlpha = static_cast<uint8_t>(TruncClamp(eval(kBlendValueDstAlpha), 0, 10));
        target.blendOp = static_cast<uint8_t>(TruncClamp(eval(kBlendValueOp), 0, 35));
        target.blendOpAlpha = static_cast<uint8_t>(TruncClamp(eval(kBlendValueOpAlpha), 0, 35));
        target.writeMask = static_cast<uint8_t>(TruncClamp(eval(kBlendValueWriteMask), 0, 15));
    }
    // Added after the loop because the flags were assigned, not merged, at the top.
    if (EvaluateShaderStateValue(values.alphaToMask, material, global) != 0.0f)
        desc.flags |= BlendStateDesc::kAlphaToCoverage;
}

void BuildDepthStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global, DepthStateDesc& desc)
{
    // Tested against zero without truncation, so 0.4 turns depth writing on. The descriptor is not
    // reset first, unlike in the other builders.
    desc.depthWrite = EvaluateShaderStateValue(values.depthWrite, material, global) != 0.0f ? 1 : 0;
    desc.depthFunc =
        static_cast<uint8_t>(TruncClamp(EvaluateShaderStateValue(values.depthTest, material, global), 0, 8));
}

void BuildRasterStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                          const ShaderPropertySheet* global, RasterStateDesc& desc)
{
    desc = RasterStateDesc();
    desc.cullMode = TruncClamp(EvaluateShaderStateValue(values.cull, material, global), 0, 2);
    // The bias is a whole number, so -1.5 becomes -1; the slope factor below keeps its fraction.
    desc.depthBias = TruncInt(EvaluateShaderStateValue(values.offsetUnits, material, global));
    desc.slopeScaledDepthBias = EvaluateShaderStateValue(values.offsetFactor, material, global);
}

namespace
{
bool IsConstant(const SerializedShaderFloatValue& value, float constant)
{
    // A value driven by a property is not constant, whatever val holds, because the sheets decide
    // it at evaluation.
    return !value.name.IsValid() && value.val == constant;
}

// Recognises the combination 8, 0, 0, 0 as a face left alone by the shader. Naming a property for
// any of the four makes the face count as set, even if it evaluates to the same number.
bool IsUnsetStencilOp(const ShaderStencilOpValues& op)
{
    return IsConstant(op.comp, 8.0f) && IsConstant(op.pass, 0.0f) && IsConstant(op.fail, 0.0f) &&
           IsConstant(op.zFail, 0.0f);
}

void EvaluateStencilFace(const ShaderStencilOpValues& op, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global, StencilFaceDesc& face)
{
    face.func = static_cast<uint8_t>(TruncClamp(EvaluateShaderStateValue(op.comp, material, global), 0, 8));
    face.passOp = static_cast<uint8_t>(TruncClamp(EvaluateShaderStateValue(op.pass, material, global), 0, 7));
    face.failOp = static_cast<uint8_t>(TruncClamp(EvaluateShaderStateValue(op.fail, material, global), 0, 7));
    face.zFailOp = static_cast<uint8_t>(TruncClamp(EvaluateShaderStateValue(op.zFail, material, global), 0, 7));
}
} // namespace

void BuildStencilStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                           const ShaderPropertySheet* global, const RasterStateDesc& raster, StencilStateDesc& desc)
{
    desc = StencilStateDesc();
    // The cast keeps the low 8 bits instead of clamping: 255 stays 255, 256 becomes 0 and -1
    // becomes 255.
    desc.readMask = static_cast<uint8_t>(TruncInt(EvaluateShaderStateValue(values.stencilReadMask, material, global)));
    desc.writeMask =
        static_cast<uint8_t>(TruncInt(EvaluateShaderStateValue(values.stencilWriteMask, material, global)));
    const ShaderStencilOpValues* front = &values.stencilFront;
    const ShaderStencilOpValues* back = &values.stencilBack;
    // The shared set, when given, replaces the back set in cull mode 1, the front set in mode 2
    // and both in mode 0. In mode 2 with a shared comparison of 3, the front face uses 3 while the
    // back face still follows its own set.
    if (!IsUnsetStencilOp(values.stencilBoth))
    {
        if (raster.cullMode == 1)
            back = &values.stencilBoth;
        else if (raster.cullMode == 0)
            front = back = &values.stencilBoth;
        else
            front = &values.stencilBoth;
    }
    // Each face is judged after the replacement above. One set face is enough to enable stencil,
    // and an unset face keeps the values of a fresh descriptor.
    if (!IsUnsetStencilOp(*front))
    {
        desc.enabled = 1;
        EvaluateStencilFace(*front, material, global, desc.front);
    }
    if (!IsUnsetStencilOp(*back))
    {
        desc.enabled = 1;
        EvaluateStencilFace(*back, material, global, desc.back);
    }
}
