#pragma once

// Hand-made render nodes for the batcher and job-body tests on the recording
// test device: every draw and batch draw of a node is logged with the
// built-in values it was drawn with and the pass applied before it. A
// batcher's pass application is either a stand-in that logs the pass and
// answers `passResult`, or the material pass application itself over
// drawable hand-made passes, which the recording device names (its named
// passes, TestGfxDevice.h).

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace batchertest
{
struct DrawRecord
{
    std::vector<int32_t> nodes;
    // The named pass applied before the draw and its vertex values.
    std::string pass;
    std::vector<uint8_t> passValues;
    bool batched = false;
    int32_t subMesh = 0;
    Vector4f lodFade;
    float transformW = 0.0f;
    Vector4f lightmapST;
    Vector4f lightColor;
};

inline std::vector<DrawRecord>& Draws()
{
    static std::vector<DrawRecord> draws;
    return draws;
}
inline std::vector<std::string>& Passes()
{
    static std::vector<std::string> passes;
    return passes;
}
inline int32_t& PassResult()
{
    static int32_t result = 1;
    return result;
}

inline Vector4f Builtin(const char* name)
{
    int32_t index = -1;
    FindBuiltinVectorParam(name, index);
    return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().vectors[index] : Vector4f(-9, -9, -9, -9);
}

inline DrawRecord Snapshot()
{
    DrawRecord record;
    record.pass = gfxtest::LastAppliedPass();
    record.passValues = gfxtest::LastAppliedPassValues();
    record.lodFade = Builtin("orvex_LODFade");
    record.transformW = Builtin("orvex_WorldTransformParams").w;
    record.lightmapST = Builtin("orvex_LightmapST");
    record.lightColor = Builtin("_LightColor0");
    return record;
}

inline void RecordDraw(const RenderNode*, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    DrawRecord record = Snapshot();
    record.nodes = {nodeIndex};
    record.subMesh = subMesh;
    Draws().push_back(record);
}

inline void RecordBatch(const RenderNode*, const RenderNodeBatchEntry* run, int32_t count, CustomRenderNodeBatcher,
                        uint32_t, const InstancingProps*)
{
    DrawRecord record = Snapshot();
    record.batched = true;
    for (int32_t i = 0; i < count; ++i)
        record.nodes.push_back(run[i].nodeIndex);
    record.subMesh = count > 0 ? run[0].subMesh : 0;
    Draws().push_back(record);
}

inline int32_t FakeApplyPass(MaterialSharedData& material, ShadingContext&, Shader*, ShaderPass* pass, bool,
                             ShaderSubProgram**)
{
    Passes().push_back(std::to_string(material.ownerMaterial) + ":" + pass->name.c_str());
    return PassResult();
}

// Gives the pass a vertex program of one variant reading positions, named
// `name` for the recording device (its named passes): the material pass
// application then answers a channel mask, the node is drawn and the device
// logs the pass. The pass's other stages get named programs too, so that
// none is left that the device cannot make. With `floatParameter`, the
// vertex program reads that float (gfxtest::FirstPackedFloat finds its
// value).
inline void MakePassDrawable(ShaderPass& pass, const std::string& name, const char* floatParameter = nullptr)
{
    const std::string code = gfxtest::kNamedPassCode + name;
    for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
    {
        if (stage != 1 && pass.GetProgram(stage) == nullptr)
            continue;
        ShaderSubProgram* variant =
            ORVEX_NEW(ShaderSubProgram, kMemShader, "Test", 0, reinterpret_cast<const uint8_t*>(code.data()),
                      uint32_t(code.size()), nullptr, ShaderKeywordBits());
        if (stage == 1)
        {
            variant->SetChannelMask(1);
            if (floatParameter != nullptr)
            {
                variant->GetParamLayout().AddVectorParam(floatParameter, 0, 0, 0, 1, -1, nullptr);
                variant->GetParamLayout().CalculateValuesBufferSize();
            }
        }
        ShaderProgram* program = ORVEX_NEW(ShaderProgram, kMemShader, 1, 1);
        program->AddSubProgram(variant);
        pass.SetProgram(stage, program);
        program->Release();
    }
}

// A shader object of one sub-shader with one normal pass (light mode
// ALWAYS) per name. With `drawable`, each pass is drawable
// (MakePassDrawable, named by its own name); without, only a stand-in
// `applyPass` draws. The caller destroys the object.
inline Shader* MakeHandMadeShader(const std::vector<std::string>& passNames, bool drawable)
{
    Shader* shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
    SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
    for (const std::string& name : passNames)
    {
        ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
        pass->name = name.c_str();
        if (drawable)
            MakePassDrawable(*pass, name);
        subShader->AddPass(pass);
    }
    runtime->AddSubShader(subShader);
    shader->SetRuntimeShader(runtime);
    return shader;
}

class BatcherFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        Draws().clear();
        Passes().clear();
        PassResult() = 1;
        m_Nodes.reserve(64);
    }
    void TearDown() override
    {
        for (ShaderPass* pass : m_Passes)
            pass->Release();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyAndFreeObject(*it);
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
    }

    // A shader of one sub-shader with passes of these names and this
    // batching-disable mode; `drawable` for the material pass application.
    Shader* MakeShader(int32_t disableBatching = 0, std::vector<std::string> passNames = {"P"}, bool drawable = false)
    {
        Shader* shader = MakeHandMadeShader(passNames, drawable);
        m_Objects.push_back(shader);
        shader->GetRuntimeShader()->disableBatching = disableBatching;
        return shader;
    }
    ShaderPass* PassOf(Shader* shader, int32_t index = 0)
    {
        return shader->GetRuntimeShader()->GetSubShader(0)->GetPass(index);
    }
    MaterialSharedData& MakeMaterial(Shader* shader, int32_t owner)
    {
        MaterialSharedData& material = m_Materials.emplace_back();
        material.shader = shader;
        material.ownerMaterial = owner;
        return material;
    }
    // A node at x = `index`, with a fade.
    RenderNode& AddNode(float fade = 0.0f)
    {
        RenderNode& node = m_Nodes.emplace_back();
        node.sceneRecord.worldMatrix.m_Data[12] = float(m_Nodes.size() - 1);
        node.userWord = fade;
        node.draw = &RecordDraw;
        node.batchDraw = &RecordBatch;
        return node;
    }
    const RenderNode* Nodes() const { return m_Nodes.data(); }
    // Gives the node one material slot.
    void SetMaterial(RenderNode& node, MaterialSharedData& material)
    {
        m_Slots.push_back({&material, -1});
        node.materials = &m_Slots.back();
        node.materialCount = 1;
    }

    gfxtest::TestGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<ShaderPass*> m_Passes;
    std::deque<MaterialSharedData> m_Materials;
    // Reserved so that node references stay valid.
    std::vector<RenderNode> m_Nodes = std::vector<RenderNode>(0);
    std::deque<RenderNodeMaterial> m_Slots;
    ShadingContext m_Context;
};
} // namespace batchertest
