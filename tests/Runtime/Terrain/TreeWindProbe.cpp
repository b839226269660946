// The probe of the tree wind's outside check (tree_wind_check.py).
//
//   tree-wind-probe <data folder>
//     starts the engine as the player does on the null device with the data
//     folder of a built game (treewind/treewind.json) and loads its first
//     scene. The time manager steps by 1/30 s a frame; for frames k = 0..89
//     the zone "Directional" is enabled at frame 10 and disabled at 60, the
//     object "Tree2" moves to x = 20 - 0.25 k, the player-loop slot of the
//     wind zones runs, and every tree object is sent "OnWillRenderObject" as
//     culling sends it ("Tree1", "Tree2 LOD0", "Tree2 LOD1").
//
// Output, per frame and tree object: "wind <k> <time> <name> <61 values>"
// (its renderer's wind values in sheet order) or "wind <k> <time> <name>
// none" without any; "log <type> <text>" for every message. Exit 0 when the
// scene loaded, 1 otherwise, 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"

namespace
{
GameObject* Find(const char* name)
{
    std::vector<Object*> objects;
    Object::FindObjectsOfType(GameObject::GetTypeStatic(), objects);
    for (Object* object : objects)
        if (std::string(static_cast<GameObject*>(object)->GetName()) == name)
            return static_cast<GameObject*>(object);
    return nullptr;
}

template<class T>
T* Get(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<T*>(gameObject->QueryComponentByType(T::GetTypeStatic())) : nullptr;
}

bool Run()
{
    InstallSceneLoading();
    const uint8_t identifier[16] = {};
    if (GetSceneManager().LoadSceneSync("Main", "level0", "sharedassets0.assets", identifier, 0,
                                        kSceneLoadFirstScene) == nullptr)
    {
        std::fprintf(stderr, "error: the data folder's first scene could not be loaded\n");
        return false;
    }
    WindZone* directional = Get<WindZone>(Find("Directional"));
    GameObject* mover = Find("Tree2");
    const char* const treeNames[] = {"Tree1", "Tree2 LOD0", "Tree2 LOD1"};
    std::vector<GameObject*> trees;
    for (const char* name : treeNames)
        trees.push_back(Find(name));
    for (size_t i = 0; i < trees.size(); ++i)
        if (trees[i] == nullptr || Get<MeshRenderer>(trees[i]) == nullptr)
        {
            std::fprintf(stderr, "error: no tree object \"%s\"\n", treeNames[i]);
            return false;
        }
    if (directional == nullptr || mover == nullptr)
    {
        std::fprintf(stderr, "error: the scene lacks its zone or its moving tree\n");
        return false;
    }
    TimeManager& time = GetTimeManager();
    time.ResetTime(true);
    time.SetCaptureFrameRate(30);
    const PlayerLoopFunction windZones = GetPlayerLoopHookTable()[PlayerLoopSlot::WindZonesUpdate];
    if (windZones == nullptr)
    {
        std::fprintf(stderr, "error: the wind zones' slot is empty\n");
        return false;
    }
    for (int32_t k = 0; k < 90; ++k)
    {
        if (k > 0)
            time.Update();
        if (k == 10)
            directional->SetEnabled(true);
        if (k == 60)
            directional->SetEnabled(false);
        static_cast<Transform*>(mover->QueryTransform())->SetPosition(Vector3f(20.0f - 0.25f * float(k), 0.0f, 0.0f));
        windZones();
        for (size_t i = 0; i < trees.size(); ++i)
        {
            MessageData data;
            trees[i]->SendMessageAny(kOnWillRenderObject, data);
            const ShaderPropertySheet* block = Get<MeshRenderer>(trees[i])->GetPropertyBlock();
            std::printf("wind %d %.17g %s", k, time.GetCurTime(), treeNames[i]);
            if (block == nullptr || block->GetValueSize() != 61 * 4)
                std::printf(" none");
            else
            {
                const float* values = reinterpret_cast<const float*>(block->GetValueData());
                for (int32_t v = 0; v < 61; ++v)
                    std::printf(" %.9g", values[v]);
            }
            std::printf("\n");
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: tree-wind-probe <data folder>\n");
        return 2;
    }
    const char* const options[] = {"tree-wind-probe", "-nographics"};
    if (!StartProbeCheckEngine(2, options, argv[1]))
        return 1;
    AddLogListener(&PrintProbeCheckLog);
    const bool ran = Run();
    std::fflush(stdout);
    StopProbeCheckEngine();
    return ran ? 0 : 1;
}
