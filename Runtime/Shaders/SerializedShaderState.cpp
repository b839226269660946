/*
 * Moves a pass's render state between memory and a serialized stream, with one templated Transfer
 * per record serving both directions. SerializedShaderState::Transfer drives the rest: it hands
 * each nested record to the transfer object, which comes back into that record's own Transfer,
 * down to the float settings and their property names. The keys and the order of the calls are the
 * stream layout, so reordering lines changes the format. Tags are sorted around their transfer,
 * and version-1 blend data is converted inside the state's Transfer.
 */
#include "Runtime/Shaders/SerializedShaderState.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// The "string" form of a property name: "<noninit>" for -1.
template<class TransferFunction>
void TransferShaderPropertyName(TransferFunction& transfer, FastPropertyName& name, const char* key)
{
    // Starts from the held name, so a converting read that finds no such key
    // keeps it.
    const char* held = name.IsValid() ? name.GetName() : nullptr;
    // The test is for a null name, not an empty one, so a property whose name is the empty text is
    // written as such and not as the marker.
    CoreString text(held != nullptr ? held : "<noninit>", kMemTempAlloc);
    transfer.Transfer(text, key);
    // A write leaves the index alone; a read replaces it with the index interned for the text that
    // arrived.
    if constexpr (TransferFunction::IsReading())
        name.index = InternShaderPropertyName(text.c_str());
}
} // namespace

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    TransferShaderPropertyName(transfer, name, "name");
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
    TransferShaderPropertyName(transfer, name, "name");
}

namespace
{
// The seven blend fields under their keys: in a per-target record, and
// directly under a version-1 state.
template<class TransferFunction>
void TransferBlendFields(TransferFunction& transfer, SerializedShaderRTBlendState& blend)
{
    transfer.Transfer(blend.srcBlend, "srcBlend");
    transfer.Transfer(blend.destBlend, "destBlend");
    transfer.Transfer(blend.srcBlendAlpha, "srcBlendAlpha");
    transfer.Transfer(blend.destBlendAlpha, "destBlendAlpha");
    transfer.Transfer(blend.blendOp, "blendOp");
    transfer.Transfer(blend.blendOpAlpha, "blendOpAlpha");
    transfer.Transfer(blend.colMask, "colMask");
}

// Indexed in step with rtBlend; a larger target count without new strings here would leave null
// keys at the end.
const char* const kBlendKeys[kSerializedRenderTargetCount] = {"rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3",
                                                              "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7"};

// A strict byte-wise order, as the sort requires, so upper-case ASCII letters come before
// lower-case ones.
bool TagNameLess(const SerializedTagMap::Tag& a, const SerializedTagMap::Tag& b)
{
    return std::strcmp(a.first.c_str(), b.first.c_str()) < 0;
}

// Sorted by name text; of equal names the first stays.
void SortTags(dynamic_array<SerializedTagMap::Tag>& tags)
{
    // Stability makes the first of equal names win, and sorting puts equals side by side, which
    // std::unique needs. For example (B,1), (A,2), (B,3) sorts to (A,2), (B,1), (B,3) and ends as
    // (A,2), (B,1).
    std::stable_sort(tags.begin(), tags.end(), &TagNameLess);
    SerializedTagMap::Tag* kept =
        std::unique(tags.begin(), tags.end(),
                    [](const SerializedTagMap::Tag& a, const SerializedTagMap::Tag& b) { return a.first == b.first; });
    tags.erase(kept, tags.end());
}
} // namespace

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TransferBlendFields(transfer, *this);
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pass, "pass");
    transfer.Transfer(fail, "fail");
    transfer.Transfer(zFail, "zFail");
    transfer.Transfer(comp, "comp");
}

const CoreString* SerializedTagMap::Find(const char* name) const
{
    // A linear scan that does not rely on the sort order. The result points into the array, so a
    // later Set or read can leave it stale.
    for (const Tag& tag : tags)
        if (tag.first == name)
            return &tag.second;
    return nullptr;
}

void SerializedTagMap::Set(const char* name, const char* value)
{
    for (Tag& tag : tags)
    {
        if (tag.first == name)
        {
            // The name is unchanged, so the order still holds and no sort is needed.
            tag.second = value;
            return;
        }
    }
    tags.emplace_back(CoreString(name, kMemShader), CoreString(value, kMemShader));
    SortTags(tags);
}

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // The array is a public member and may have been filled out of order, so a write sorts it
    // first. This changes the held record too, and can drop duplicates from it.
    if constexpr (TransferFunction::IsWriting())
        SortTags(tags);
    transfer.TransferWithTypeString(tags, "tags", "map", kNoTransferFlags);
    // Stream data may be unsorted or repeat a name, so the order is restored after loading.
    if constexpr (TransferFunction::IsReading())
        SortTags(tags);
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    // All eight records are transferred whatever rtSeparateBlend says; the flag matters to
    // GetUsedBlendStateCount, not to the layout.
    for (int32_t i = 0; i < kSerializedRenderTargetCount; ++i)
        transfer.Transfer(rtBlend[i], kBlendKeys[i]);
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    // Runs after the version-2 keys, so the old values and the cleared flag are the last ones
    // written. With the flag false, GetUsedBlendStateCount gives 1 and the pass build takes just
    // target 0.
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsVersion(1))
        {
            TransferBlendFields(transfer, rtBlend[0]);
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    // A plain integer, so unlike the fog values above it cannot be driven by a shader property.
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}

// The Transfer bodies live in this source file, so each type needs its instantiation here for
// other sources to link against it.
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderFloatValue)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderVectorValue)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderRTBlendState)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedStencilOp)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedTagMap)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderState)
