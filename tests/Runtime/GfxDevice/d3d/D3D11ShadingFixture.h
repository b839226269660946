#pragma once

// A Direct3D 11 device on its kit with the shader layer's interned names
// (so the device makes its built-in constant buffers) and the back end's
// program factories: programs made from test blobs, parameter layouts and
// packed values as the shader layer builds them, and the context's calls.

#include <string>
#include <vector>

#include "D3D11KitFixture.h"
#include "D3D11TestBlobs.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"

class D3D11ShadingFixture : public D3D11KitFixture
{
protected:
    void SetUp() override
    {
        // Texture records live in the id map, as in a player.
        m_MadeMap = GetTextureIdMap() == nullptr;
        if (m_MadeMap)
            CreateTextureIdMap();
        D3D11KitFixture::SetUp();
        m_MadeNames = !HasShaderPropertyNameMap();
        if (m_MadeNames)
            FastPropertyName::StaticInitialize();
        InstallShadersWiring();
        InstallD3DWiring();
        Start(d3d11kit::DeviceProfile());
    }
    void TearDown() override
    {
        DestroyPrograms();
        DestroyDevice();
        UninstallD3DWiring();
        SetGfxDeviceHooks(nullptr);
        if (m_MadeNames)
            FastPropertyName::StaticDestroy();
        D3D11KitFixture::TearDown();
        if (m_MadeMap)
            ReleaseTextureIdMap();
    }

    // A device (again) on the profile, with one adapter.
    void Start(d3d11kit::DeviceProfile profile)
    {
        DestroyPrograms();
        DestroyDevice();
        CleanupD3D11Device();
        profile.factory.adapters = {MakeAdapter(u"Shading", 0x10DE, 1)};
        Use(profile, {});
        ASSERT_NE(Create(), nullptr) << printed;
        d3d11kit::ClearStateRecord();
    }
    void DestroyPrograms()
    {
        for (GpuProgram* program : m_Programs)
            m_Device->DestroyGpuProgram(program);
        m_Programs.clear();
    }

    GfxDeviceD3D11& Device() { return *static_cast<GfxDeviceD3D11*>(m_Device); }
    static int32_t Name(const char* name) { return GetGfxDeviceHooks().internShaderPropertyName(name); }
    const std::vector<std::string>& Calls() const { return d3d11kit::GetStateRecord().contextCalls; }
    size_t CountCalls(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& call : Calls())
            count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }

    // A program of the serialized type; a vertex program reads the
    // (semantic, index) pairs.
    GpuProgramD3D11* Make(int32_t type, const std::vector<std::pair<std::string, uint32_t>>& reads = {})
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks = {
            {"SHDR", {static_cast<uint8_t>(type), static_cast<uint8_t>(m_Programs.size())}}};
        if (!reads.empty())
            chunks.push_back({"ISGN", d3d11test::SignatureData(reads)});
        const std::vector<uint8_t> blob = d3d11test::Blob(d3d11test::Container(chunks), false);
        GpuProgram* program = CreateGpuProgramOfType(kGfxRendererD3D11, type, blob.data(), blob.size(), nullptr);
        m_Programs.push_back(program);
        return dynamic_cast<GpuProgramD3D11*>(program);
    }
    // Makes the programs current, one per stage kind (null: none), with
    // their layouts and values.
    void SetShaders(const std::vector<GpuProgram*>& programs, const std::vector<const GpuProgramParamLayout*>& layouts,
                    const std::vector<const dynamic_array<uint8_t>*>& values)
    {
        GpuProgram* p[6] = {};
        const GpuProgramParamLayout* l[6] = {};
        const dynamic_array<uint8_t>* v[6] = {};
        for (size_t i = 0; i < programs.size() && i < 6; ++i)
            p[i] = programs[i];
        for (size_t i = 0; i < layouts.size() && i < 6; ++i)
            l[i] = layouts[i];
        for (size_t i = 0; i < values.size() && i < 6; ++i)
            v[i] = values[i];
        Device().SetShaders(p, l, v);
    }

    std::vector<GpuProgram*> m_Programs;

private:
    bool m_MadeNames = false;
    bool m_MadeMap = false;
};
