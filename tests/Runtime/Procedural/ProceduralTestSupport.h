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
        SubstanceSystem* system = GetSubstanceSystem();
        for (int i = 0; i < 20000 && system != nullptr; ++i)
        {
            system->Update(false);
            if (!system->IsBusy())
                return true;
            ThreadSleep(0.0005);
        }
        return system == nullptr;
    }

    FakeWork work;
    std::vector<ProceduralMaterial*> m_Materials;
};
} // namespace proceduraltest
