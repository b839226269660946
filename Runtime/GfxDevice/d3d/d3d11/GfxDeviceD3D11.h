#pragma once

// GfxDeviceD3D11: renderer 2, the graphics device over Direct3D 11.
// CreateGfxDeviceD3D11 runs the start-up (D3D11Startup.h), fills the
// capabilities (D3D11Caps.h) and constructs the device object; it answers
// null when any step fails, so the device selection tries its next
// renderer. The device object owns nothing of the start-up's objects; its
// destruction releases them all (CleanupD3D11Device).
//
// The operations this back end does not implement yet keep the null
// device's behaviour (every creation succeeds with a small record, draws do
// nothing), so the engine runs on it while the back end grows.
//
// Threading: created and destroyed on the main thread; afterwards used by
// the thread that owns the device.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11InputLayouts.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

// A blend description with its Direct3D object (null when creation failed).
struct DeviceBlendStateD3D11
{
    BlendStateDesc desc;
    d3d11::BlendState* object = nullptr;
};

// The sampler cache's key: zeroed whole, padding included, and compared
// byte-wise.
struct SamplerKeyD3D11
{
    float mipBias;
    // 0 point, 1 bilinear, 2 trilinear.
    uint8_t filterMode;
    // 0 repeat, 1 clamp.
    uint8_t wrapMode;
    uint8_t anisoLevel;
    // Bit 1 comparison sampler, bit 2 comparison suppressed.
    uint8_t flags;
};

// Render states: blend descriptions become objects at once; depth, stencil
// and raster descriptions are interned, and their objects are built at draw
// time (BeforeDrawCall) from the selected descriptions and the device-wide
// modifiers (global bias, forced cull, winding flips, wireframe, scissor,
// reversed depth). Every cache is keyed by the key's bytes and lives until
// the device goes; state calls reach the context only inside BeforeDrawCall
// (the blend state: at once when it changes).
class GfxDeviceD3D11 : public NullGfxDevice
{
public:
    GfxDeviceD3D11();
    ~GfxDeviceD3D11() override;

    void* GetNativeGfxDevice() override;

    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_Wireframe; }
    // The world matrix flips the winding.
    void SetRasterFlag(bool oddNegativeScale) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void BeforeDrawCall() override;

    d3d11::SamplerState* GetSamplerStateD3D11(const SamplerKeyD3D11& key);

    void DestroyGpuProgram(GpuProgram* program) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    ConstantBufferCacheD3D11& GetConstantBuffers() { return m_ConstantBuffers; }
    // The stored copy of an input-signature container equal to `signature`
    // (the first one stored stays); valid until the device goes.
    const std::vector<uint8_t>* InternInputSignature(std::vector<uint8_t>&& signature);
    size_t GetInputSignatureCount() const { return m_InputSignatures.size(); }

    // The Direct3D 11 device object that exists (one at a time), or null.
    static GfxDeviceD3D11* GetCurrent();

    // 1..4: the "force-multigpu" count.
    int32_t GetMultiGpuCount() const { return m_MultiGpuCount; }
    int32_t GetCurrentBufferIndex() const { return m_CurrentBufferIndex; }

private:
    // Shorter first, then byte-wise.
    struct SignatureOrder
    {
        bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
        {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    void CreateBuiltinConstantBuffers();
    void ApplyDepthStencilState();
    void ApplyRasterizerState();
    void ReleaseStateObjects();

    std::map<std::string, DeviceBlendStateD3D11> m_BlendStates;
    std::map<std::string, DepthStateDesc> m_DepthStates;
    std::map<std::string, StencilStateDesc> m_StencilStates;
    std::map<std::string, RasterStateDesc> m_RasterStates;
    std::map<std::string, d3d11::DepthStencilState*> m_DepthStencilObjects;
    std::map<std::string, d3d11::RasterizerState*> m_RasterizerObjects;
    std::map<std::string, d3d11::SamplerState*> m_SamplerObjects;

    const DeviceBlendStateD3D11* m_CurrentBlend = nullptr;
    const DepthStateDesc* m_CurrentDepth = nullptr;
    const StencilStateDesc* m_CurrentStencil = nullptr;
    const RasterStateDesc* m_CurrentRaster = nullptr;
    int32_t m_StencilRef = 0;
    d3d11::DepthStencilState* m_AppliedDepthStencil = nullptr;
    bool m_DepthStencilValid = false;
    int32_t m_AppliedStencilRef = -1;
    d3d11::RasterizerState* m_AppliedRasterizer = nullptr;
    bool m_RasterizerValid = false;
    bool m_Wireframe = false;
    bool m_Scissor = false;
    bool m_WorldFlipsWinding = false;
    std::set<std::vector<uint8_t>, SignatureOrder> m_InputSignatures;
    VertexDeclarationCacheD3D11 m_VertexDeclarations;
    ConstantBufferCacheD3D11 m_ConstantBuffers;

    int32_t m_MultiGpuCount = 1;
    int32_t m_CurrentBufferIndex = 0;
};

GfxDevice* CreateGfxDeviceD3D11();
