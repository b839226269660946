// What the real loading makes of a data folder's procedural materials, for
// checks from outside:
//
//   procedural-probe <data folder>
//
// loads the folder's level0 with the player loop's and the procedural
// materials' wiring entries on the null device, runs frame steps of the
// Substance system until it is idle, and prints one line per
// ProceduralMaterial, in name order:
//   material <name> behaviour <b> flags <hex> size <w>x<h> processing <n>
//   textures <count>
// one line per texture of its list:
//   texture <name> state <s> format <f> side <w>x<h>
// then sets each of its float inputs to 0.25 through the script setter and
// prints what it holds:
//   input <material> <input> <value>
// (a material that cannot be linked or that bakes and discards keeps the
// value it was loaded with).

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "tests/Support/SerializedFileProbe.h"
#include "tools/scene-harness/SceneHarnessSupport.h"

namespace
{
int Probe(const char* folder)
{
    NullGfxDevice* device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    GetGraphicsCaps().maxTextureSize = 4096;
    FillManagerTableTypes();
    StartSceneHarness(folder);
    InstallPlayerWiringEntry("procedural");
    int result = 0;
    Scene* level = GetSceneManager().LoadFirstScene(false);
    if (level == nullptr || level->GetLoadState() != kSceneLoaded)
    {
        std::fprintf(stderr, "procedural-probe: %s has no loaded level0\n", folder);
        result = 1;
    }
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitForQueue();
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ProceduralMaterial::GetTypeStatic(), objects, true);
    std::vector<ProceduralMaterial*> materials;
    for (Object* object : objects)
        materials.push_back(static_cast<ProceduralMaterial*>(object));
    std::sort(materials.begin(), materials.end(), [](ProceduralMaterial* a, ProceduralMaterial* b) {
        return std::string(a->GetName()) < std::string(b->GetName());
    });
    for (ProceduralMaterial* material : materials)
    {
        std::printf("material %s behaviour %d flags %x size %dx%d processing %d\n", material->GetName(),
                    material->GetLoadingBehavior(), material->GetFlags(), material->GetWidth(),
                    material->GetHeight(), material->GetProcessingCount());
        std::printf("textures %zu\n", material->GetTextures().size());
        for (PPtr<ProceduralTexture>& entry : material->GetTextures())
        {
            ProceduralTexture* texture = entry.Resolve();
            if (texture == nullptr)
            {
                std::printf("texture none\n");
                continue;
            }
            std::printf("texture %s state %d format %d side %dx%d\n", texture->GetName(), texture->GetState(),
                        texture->GetFormat(), texture->GetDataWidth(), texture->GetDataHeight());
        }
    }
    for (ProceduralMaterial* material : materials)
    {
        std::vector<std::string> names;
        for (const SubstanceInput& input : material->GetData().inputs)
            if (input.type == kProceduralFloat)
                names.push_back(input.name.c_str());
        for (const std::string& name : names)
        {
            material->SetProceduralFloat(name.c_str(), 0.25f);
            std::printf("input %s %s %.9g\n", material->GetName(), name.c_str(),
                        material->GetProceduralFloat(name.c_str()));
        }
    }
    UninstallPlayerWiringEntry("procedural");
    UninstallPlayerWiringEntry("playerloop");
    EndSceneHarness();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    ORVEX_DELETE(device, kMemGfxDevice);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: procedural-probe <data folder>\n");
        return 2;
    }
    if (!StartFileProbe())
        return 1;
    const int result = Probe(argv[1]);
    return CleanupObjectModel() != 0 ? 1 : result;
}
