#pragma once

// Vertex declarations and input layouts of the Direct3D 11 back end. A
// declaration is always eight input elements, one per vertex channel in
// channel order ("POSITION", "NORMAL", "COLOR", "TEXCOORD" 0-3, "TANGENT");
// an absent channel reads R8G8B8A8_UNORM from stream 0 at offset 0, so a
// program that reads a channel the mesh lacks still gets a layout. Each
// declaration keeps its input layouts by (interned input signature, extra
// key: the bone count when the skinning elements are appended, else 0); a
// failed creation stays cached as null.
//
// Threading: declarations as VertexDeclarationCache.h says; input layouts
// on the thread that owns the device.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

struct VertexDeclarationD3D11
{
    d3d11::InputElementDesc elements[kVertexChannelCount];
    std::map<std::pair<const std::vector<uint8_t>*, int32_t>, d3d11::InputLayout*> layouts;
};

class VertexDeclarationCacheD3D11 : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheD3D11() override;

protected:
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) override;
    void DestroyVertexDecl(VertexDeclaration* declaration) override;
};

// The eight elements of a channel layout.
void FillVertexDeclarationD3D11(const VertexChannelsInfo& layout, VertexDeclarationD3D11& out);

// The layout of the declaration for the signature (null signature: null,
// nothing cached). With extra elements the skinning stream (slot 1) is
// appended: 4 bones weights and indices of four, 2 bones of two, else one
// bone index.
d3d11::InputLayout* GetInputLayoutD3D11(VertexDeclarationD3D11& declaration, const std::vector<uint8_t>* signature,
                                        bool extraElements, int32_t boneCount);
