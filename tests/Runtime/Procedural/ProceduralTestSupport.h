#pragma once

// The fixture of the procedural suites: the texture fixture's object world
// and recording device, with the procedural classes (and so the
// SubstanceSystem and its worker) started by the object model. Materials are
// made without their awake, with textures and, for renders, a kit handle of
// their own (a small linked package), so the system's steps can be driven
// directly. The work seam's fakes count renders and hand back one 4 x 4
// RGBA8 image per output; a gate holds the render until the test opens it.

#include <atomic>
#include <string>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/ProceduralWork.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace proceduraltest
{
struct FakeWork
{
    std::atomic<int> renders{0};
    std::atomic<int> lastMaterial{0};
    // When set, a render waits for the gate after signalling `entered`.
    std::atomic<bool> gated{false};
    Semaphore entered;
    Semaphore gate;
    // A kit error the render posts, when not null.
    const char* error = nullptr;
};

inline FakeWork*& Work()
{
    static FakeWork* work = nullptr;
    return work;
}

inline bool FakeGenerate(ProceduralMaterialData& copy)
{
    FakeWork& work = *Work();
    if (work.gated)
    {
        work.entered.Signal();
        work.gate.WaitForSignal();
    }
    work.renders.fetch_add(1);
    work.lastMaterial = copy.material;
    SubstanceSystem& system = *GetSubstanceSystem();
    if (work.error != nullptr)
        system.PostError(work.error, copy, 5);
    for (const ProceduralOutputRecord& record : copy.outputs)
    {
        if (record.texture == 0)
            continue;
        SubstanceOutputImage image = {};
        image.buffer = ORVEX_MALLOC_ALIGNED(kMemSubstance, 4 * 4 * 4, 16);
        std::memset(image.buffer, 0x40, 4 * 4 * 4);
        image.level0Width = 4;
        image.level0Height = 4;
        image.pixelFormat = kSubstancePixelRGBA8;
        image.mipmapCount = 1;
        system.AddCurrentImage(record.texture, image);
    }
    return true;
}

class ProceduralFixture : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        texturetest::TextureFixture::SetUp();
        Work() = &work;
        ProceduralWorkHooks hooks;
        hooks.generate = &FakeGenerate;
        SetProceduralWorkHooks(&hooks);
        ASSERT_NE(nullptr, GetSubstanceSystem());
    }
    void TearDown() override
    {
        work.gated = false;
        work.gate.Signal(16);
        Pump();
        for (ProceduralMaterial* material : m_Materials)
            DestroyAndFreeObject(material);
        m_Materials.clear();
        SetProceduralWorkHooks(nullptr);
        texturetest::TextureFixture::TearDown();
        Work() = nullptr;
        SubstanceKitResetControl();
    }

    ProceduralTexture* MakeProceduralTexture(const char* name = "Out")
    {
        ProceduralTexture* texture = MakeTexture<ProceduralTexture>();
        texture->SetName(name);
        return texture;
    }

    // A material with `outputs` textures and, when `linked`, a kit handle.
    ProceduralMaterial* MakeMaterial(const char* name = "Mat", int outputs = 1, bool linked = true)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(Object::Produce(
            &ProceduralMaterial::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->SetName(name);
        m_Materials.push_back(material);
        ProceduralMaterialData& data = material->GetData();
        data.material = material->GetInstanceID();
        for (int i = 0; i < outputs; ++i)
        {
            ProceduralTexture* texture = MakeProceduralTexture();
            texture->SetOwnerMaterial(material->GetInstanceID());
            material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
            ProceduralOutputRecord record;
            record.texture = texture->GetInstanceID();
            record.textureUID = uint64_t(100 + i) | (uint64_t(100 + i) << 32);
            data.outputs.push_back(record);
        }
        if (linked)
        {
            static const std::vector<uint32_t> package = SubstanceKitMakeLinkedPackage(
                R"({"graphs": [{"outputs": [{"uid": 100, "format": 0, "generator": {"kind": "gradient"}}]}]})");
            SubstanceLinkedData* linkedData = NewSubstanceLinkedData();
            EXPECT_EQ(0u, substanceHandleInit(&linkedData->handle, GetSubstanceSystem()->GetContext(), package.data(),
                                              0, nullptr));
            data.SetLinkedData(linkedData);
            linkedData->Release();
        }
        return material;
    }

    void DestroyMaterial(ProceduralMaterial* material)
    {
        m_Materials.erase(std::find(m_Materials.begin(), m_Materials.end(), material));
        DestroyAndFreeObject(material);
    }

    // Frame steps until the system is idle (bounded: a hang fails).
    static bool Pump()
    {
        // However long the worker takes on a loaded machine: each round
        // sleeps a whole millisecond (a shorter sleep only yields), and the
        // bound, some two minutes, only ends a worker that never finishes.
        SubstanceSystem* system = GetSubstanceSystem();
        for (int i = 0; i < 120000 && system != nullptr; ++i)
        {
            system->Update(false);
            if (!system->IsBusy())
                return true;
            ThreadSleep(0.001);
        }
        return system == nullptr;
    }

    FakeWork work;
    std::vector<ProceduralMaterial*> m_Materials;
};

// Two graphs of one archive: "Tiles" (4 x 4: a solid of its colour input
// "tint" and a two-cell checker of black and white) and "Ramp" (2 x 2: a
// black-to-white gradient).
inline const char* TilesAndRampPackage()
{
    return R"({"graphs": {
  "Tiles": {"inputs": [{"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [2, 2]},
                       {"uid": 2, "identifier": "$randomseed", "internalType": 4, "default": 0},
                       {"uid": 3, "identifier": "tint", "internalType": 3, "default": [0.2, 0.4, 0.6, 0.8]}],
            "outputs": [{"uid": 10, "format": 0, "mipmaps": 1, "generator": {"kind": "solid", "input": 3}},
                        {"uid": 11, "format": 0, "mipmaps": 1, "generator": {"kind": "checker", "cells": 2}}]},
  "Ramp": {"inputs": [{"uid": 4, "identifier": "$outputsize", "internalType": 8, "default": [1, 1]}],
           "outputs": [{"uid": 12, "format": 0, "mipmaps": 1, "generator": {"kind": "gradient"}}]}}})";
}

// Materials of a real archive that the real linking and render step work on
// (the system's defaults), with the fixture's objects.
class LinkingFixture : public ProceduralFixture
{
protected:
    void SetUp() override
    {
        ProceduralFixture::SetUp();
        SetProceduralWorkHooks(nullptr);
    }
    void TearDown() override
    {
        Pump();
        for (SubstanceArchive* archive : m_Archives)
            DestroyAndFreeObject(archive);
        m_Archives.clear();
        ProceduralFixture::TearDown();
    }

    SubstanceArchive* MakeArchive(const std::string& json)
    {
        SubstanceArchive* archive = static_cast<SubstanceArchive*>(
            Object::Produce(&SubstanceArchive::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        archive->SetName("Archive");
        const std::vector<uint8_t> bytes = SubstanceKitMakePackage(json);
        for (uint8_t byte : bytes)
            archive->GetPackageBytes().push_back(byte);
        m_Archives.push_back(archive);
        return archive;
    }
    SubstanceArchive* Archive()
    {
        if (m_Archives.empty())
            MakeArchive(TilesAndRampPackage());
        return m_Archives.front();
    }

    static SubstanceInput MakeInput(const char* name, int32_t internalType, uint32_t uid, uint32_t index)
    {
        SubstanceInput input;
        input.name = name;
        input.internalType = internalType;
        input.internalIdentifier = uid;
        input.internalIndex = index;
        return input;
    }

    // A material of prototype "Tiles" (outputs 10 and 11) or "Ramp" (output
    // 12) of the archive, bound as at awake.
    ProceduralMaterial* MakeLinkMaterial(const char* prototype, const char* name = "Mat")
    {
        const bool tiles = std::string(prototype) == "Tiles";
        ProceduralMaterial* material = MakeMaterial(name, tiles ? 2 : 1, false);
        material->GetSubstancePackage().SetInstanceID(Archive()->GetInstanceID());
        ProceduralMaterialData& data = material->GetData();
        data.prototypeName = prototype;
        if (tiles)
        {
            data.inputs.push_back(MakeInput("$outputsize", kSubstanceInputInteger2, 1, 0));
            data.inputs.push_back(MakeInput("$randomseed", kSubstanceInputInteger, 2, 1));
            data.inputs.push_back(MakeInput("tint", kSubstanceInputFloat4, 3, 2));
            data.inputs[0].value.scalar[0] = data.inputs[0].value.scalar[1] = 2;
            data.inputs[2].alteredTexturesUID.push_back(10);
        }
        else
        {
            data.inputs.push_back(MakeInput("$outputsize", kSubstanceInputInteger2, 4, 0));
            data.inputs[0].value.scalar[0] = data.inputs[0].value.scalar[1] = 1;
        }
        for (size_t i = 0; i < data.outputs.size(); ++i)
        {
            const uint64_t uid = tiles ? 10 + i : 12;
            ProceduralOutputRecord& record = data.outputs[i];
            record.textureUID = uid | (uid << 32);
            record.type = static_cast<int32_t>(i + 1);
            record.mipmaps = 1;
            // Alpha from the output's own alpha channel.
            record.alphaGrayscale = 0;
            ResolveInstanceID<ProceduralTexture>(record.texture)->GetOutputRecord() = record;
        }
        material->BindTextureSlots();
        return material;
    }

    // Data copies of the materials, as packing gets them.
    static std::vector<ProceduralMaterialData*> Copies(const std::vector<ProceduralMaterial*>& materials)
    {
        std::vector<ProceduralMaterialData*> copies;
        for (ProceduralMaterial* material : materials)
        {
            copies.push_back(ORVEX_NEW(ProceduralMaterialData, kMemSubstance));
            copies.back()->CopyFromMaterial(*material);
        }
        return copies;
    }
    static void DeleteCopies(std::vector<ProceduralMaterialData*>& copies)
    {
        for (ProceduralMaterialData* copy : copies)
            ORVEX_DELETE(copy, kMemSubstance);
        copies.clear();
    }

    // Renders one linked output of a copy's handle and answers its first
    // texel.
    static std::vector<uint8_t> FirstTexel(SubstanceHandle* handle, unsigned int uid)
    {
        std::vector<uint8_t> texel(4, 0);
        SubstanceOutputImage image = {};
        if (substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, &uid, 1, 0) != 0 ||
            substanceHandleRun(handle, 0) != 0 ||
            substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, uid, 1, &image) != 0)
            return {};
        std::memcpy(texel.data(), image.buffer, 4);
        ORVEX_FREE(kMemSubstance, image.buffer);
        return texel;
    }

    std::vector<SubstanceArchive*> m_Archives;
};
} // namespace proceduraltest
