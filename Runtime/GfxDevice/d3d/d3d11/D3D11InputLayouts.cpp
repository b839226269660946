/*
 * Turns a mesh's vertex channel layout into a declaration of Direct3D input elements, then builds
 * the input layouts that pair such a declaration with a vertex program's input signature. The
 * cache class creates and destroys the declarations behind an opaque handle. GetInputLayoutD3D11
 * works on a filled declaration: it looks in the declaration's own map first and asks the device
 * only on a miss. The map holds the reference that creation returned, so a layout lives as long as
 * its declaration and callers get a borrowed pointer.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11InputLayouts.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"

namespace
{
struct Template
{
    const char* name;
    uint32_t index;
    uint32_t format;
};
// Indexed by vertex channel, so the order of the rows must match the channel numbering;
// FillVertexDeclarationD3D11 uses one index for both.
const Template kTemplate[kVertexChannelCount] = {
    {"POSITION", 0, d3d11::kFormatR32G32B32Float}, {"NORMAL", 0, d3d11::kFormatR32G32B32Float},
    {"COLOR", 0, d3d11::kFormatR8G8B8A8Unorm},     {"TEXCOORD", 0, d3d11::kFormatR32G32Float},
    {"TEXCOORD", 1, d3d11::kFormatR32G32Float},    {"TEXCOORD", 2, d3d11::kFormatR32G32Float},
    {"TEXCOORD", 3, d3d11::kFormatR32G32Float},    {"TANGENT", 0, d3d11::kFormatR32G32B32A32Float},
};

uint32_t ElementFormat(uint8_t format, uint8_t dimension)
{
    switch (format)
    {
        case kVertexFormatFloat:
        {
            // The dimension is the index: 3 gives R32G32B32Float, and 0 gives the unknown format.
            const uint32_t formats[5] = {d3d11::kFormatUnknown, d3d11::kFormatR32Float, d3d11::kFormatR32G32Float,
                                         d3d11::kFormatR32G32B32Float, d3d11::kFormatR32G32B32A32Float};
            // The range test comes before the read, so a dimension of 5 or more never indexes past
            // the table.
            return dimension <= 4 ? formats[dimension] : d3d11::kFormatUnknown;
        }
        case kVertexFormatFloat16:
            // DXGI has no three-component 16-bit float format, so a dimension of 3 ends as
            // unknown, as 1 does here.
            return dimension == 2   ? d3d11::kFormatR16G16Float
                   : dimension == 4 ? d3d11::kFormatR16G16B16A16Float
                                    : d3d11::kFormatUnknown;
        case kVertexFormatColor: return dimension == 4 ? d3d11::kFormatR8G8B8A8Unorm : d3d11::kFormatUnknown;
        case kVertexFormatSNorm8: return dimension == 4 ? d3d11::kFormatR8G8B8A8Snorm : d3d11::kFormatUnknown;
        default: return d3d11::kFormatUnknown;
    }
}

d3d11::InputElementDesc SkinElement(const char* name, uint32_t format, uint32_t offset)
{
    d3d11::InputElementDesc element;
    element.semanticName = name;
    element.format = format;
    element.inputSlot = 1;
    element.alignedByteOffset = offset;
    return element;
}
} // namespace

void FillVertexDeclarationD3D11(const VertexChannelsInfo& layout, VertexDeclarationD3D11& out)
{
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        d3d11::InputElementDesc& element = out.elements[c];
        // Resetting first clears what a reused declaration held and leaves slot 0 and offset 0 for
        // a channel that takes the early continue below.
        element = d3d11::InputElementDesc();
        element.semanticName = kTemplate[c].name;
        element.semanticIndex = kTemplate[c].index;
        const ChannelInfo& channel = layout.channels[c];
        if (channel.dimension == 0)
        {
            element.format = d3d11::kFormatR8G8B8A8Unorm;
            continue;
        }
        element.inputSlot = channel.stream;
        element.alignedByteOffset = channel.offset;
        element.format = ElementFormat(channel.format, channel.dimension);
    }
}

d3d11::InputLayout* GetInputLayoutD3D11(VertexDeclarationD3D11& declaration, const std::vector<uint8_t>* signature,
                                        bool extraElements, int32_t boneCount)
{
    if (signature == nullptr)
        return nullptr;
    // The signature is compared by address, not by its bytes, so it must stay alive and unmoved
    // while the declaration is in use. Without extra elements the bone count is ignored, so plain
    // requests with counts 2 and 4 share one entry.
    const std::pair<const std::vector<uint8_t>*, int32_t> key(signature, extraElements ? boneCount : 0);
    auto found = declaration.layouts.find(key);
    if (found != declaration.layouts.end())
        return found->second;
    // Two spare places are enough for the largest skinning case, weights plus indices.
    d3d11::InputElementDesc elements[kVertexChannelCount + 2];
    uint32_t count = kVertexChannelCount;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        elements[c] = declaration.elements[c];
    if (extraElements)
    {
        if (boneCount == 4)
        {
            elements[count++] = SkinElement("BLENDWEIGHT", d3d11::kFormatR32G32B32A32Float, 0);
            // The indices follow four 4-byte weights, hence offset 16; with two weights they start
            // at 8.
            elements[count++] = SkinElement("BLENDINDICES", d3d11::kFormatR32G32B32A32Sint, 16);
        }
        else if (boneCount == 2)
        {
            elements[count++] = SkinElement("BLENDWEIGHT", d3d11::kFormatR32G32Float, 0);
            elements[count++] = SkinElement("BLENDINDICES", d3d11::kFormatR32G32Sint, 8);
        }
        else
            elements[count++] = SkinElement("BONEINDEX", d3d11::kFormatR32Sint, 0);
    }
    // Stays null when there is no device or creation fails, and is stored below either way, so
    // later calls with this key return null without trying again.
    d3d11::InputLayout* layout = nullptr;
    d3d11::Device* device = GetD3D11Device();
    if (device != nullptr)
        device->CreateInputLayout(elements, count, signature->data(), signature->size(), &layout);
    SetD3D11DebugName(layout, "InputLayout-%d", static_cast<int32_t>(count));
    declaration.layouts.emplace(key, layout);
    return layout;
}

VertexDeclarationCacheD3D11::~VertexDeclarationCacheD3D11()
{
    // Must run here: once the base destructor starts, virtual calls no longer reach this class's
    // DestroyVertexDecl.
    Clear();
}

VertexDeclaration* VertexDeclarationCacheD3D11::CreateVertexDecl(const VertexChannelsInfo& layout)
{
    VertexDeclarationD3D11* declaration = ORVEX_NEW(VertexDeclarationD3D11, kMemGfxDevice);
    FillVertexDeclarationD3D11(layout, *declaration);
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheD3D11::DestroyVertexDecl(VertexDeclaration* opaque)
{
    // Undoes the cast in CreateVertexDecl, so only handles made there may be passed in.
    VertexDeclarationD3D11* declaration = reinterpret_cast<VertexDeclarationD3D11*>(opaque);
    if (declaration == nullptr)
        return;
    // The map holds raw pointers, so deleting the declaration alone would leak their references.
    for (auto& entry : declaration->layouts)
    {
        if (entry.second != nullptr)
            entry.second->Release();
    }
    ORVEX_DELETE(declaration, kMemGfxDevice);
}
