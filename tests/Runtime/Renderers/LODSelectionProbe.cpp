// lod-selection-probe: the global manager's selection of one fixture group
// (size 2 at the origin, levels 0.6, 0.3 and 0.1, CrossFade with width 0.5
// on every level) for a 60 degree camera on the z axis, for the check run
// from outside (lod_selection_check.py):
//   lod-selection-probe <bias> <distance>...
// prints one line "<distance> <mask> <fade>" per distance (the fade with 9
// digits). Every selection is made afresh: the probe's clock moves on by a
// second between them. Exit status 0 on success.

#include <cstdio>
#include <cstdlib>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Renderers/LODGroupManager.h"

namespace
{
double s_Now = 10.0;
double ProbeClock()
{
    return s_Now;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: lod-selection-probe <bias> <distance>...\n");
        return 2;
    }
    SetLODGroupManagerClock(&ProbeClock);
    CreateGlobalLODGroupManager();
    LODGroupManager& manager = *GetLODGroupManager();
    manager.SetLODBias(float(std::atof(argv[1])));
    const float heights[] = {0.6f, 0.3f, 0.1f};
    const float widths[] = {0.5f, 0.5f, 0.5f};
    LODGroupDescription description;
    description.fadeMode = 1;
    description.lodCount = 3;
    description.screenRelativeHeights = heights;
    description.fadeTransitionWidths = widths;
    const uint32_t group = manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), 2.0f);
    manager.UpdateLODGroupParameters(group, nullptr, description, Vector3f(0, 0, 0), 2.0f);
    CullingCameraProperties camera;
    camera.fieldOfView = 60.0f;
    for (int i = 2; i < argc; ++i)
    {
        s_Now += 1.0;
        camera.cameraPosition = Vector3f(0, 0, float(std::atof(argv[i])));
        const LODSelection selection = manager.GetCameraLODData(camera, nullptr, 0.0f);
        std::printf("%s %d %.9f\n", argv[i], int(selection.activeMasks[group]), double(selection.fades[group]));
    }
    DestroyGlobalLODGroupManager();
    SetLODGroupManagerClock(nullptr);
    return 0;
}
