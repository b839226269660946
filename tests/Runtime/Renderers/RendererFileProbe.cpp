// renderer-file-probe: the stored forms of the renderer-side classes in
// serialized files, for the check run from outside (renderer_file_check.py):
//   renderer-file-probe <kind> write <out>
//       a file of one sample object of the kind (sorting-group,
//       mesh-renderer, skinned-mesh-renderer, sprite-renderer, line-renderer)
//   renderer-file-probe <kind> reread <in> <out>
//       reads the file's object through the player's serialized-file reader
//       and writes that object into a new file
// Exit status 0 on success.

#include <cstdio>
#include <cstring>

#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
// Turns the command line into one object of the chosen kind and either writes a sample of it or
// uses it as the target of a reread. Both ways end in the same clean-up in main, and the exit
// status depends on the operation and the clean-up together. FillSample picks its values by the
// object's type and does nothing for a type it does not know, so a kind added to the name lookup
// also needs a branch there, or its sample is written just as it was produced.
Object* NewObject(const char* kind)
{
    // The names must match exactly, including case. An unknown one gives a null type and then a
    // null object, which main answers with the usage text.
    const RuntimeTypeRecord* type = std::strcmp(kind, "sorting-group") == 0     ? &SortingGroup::GetTypeStatic()
                                    : std::strcmp(kind, "sprite-renderer") == 0 ? &SpriteRenderer::GetTypeStatic()
                                    : std::strcmp(kind, "mesh-renderer") == 0   ? &MeshRenderer::GetTypeStatic()
                                    : std::strcmp(kind, "skinned-mesh-renderer") == 0
                                        ? &SkinnedMeshRenderer::GetTypeStatic()
                                    : std::strcmp(kind, "line-renderer") == 0 ? &LineRenderer::GetTypeStatic()
                                                                              : nullptr;
    return type != nullptr ? Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked) : nullptr;
}

// The values are mostly off the defaults and differ from one another, so a field that is dropped
// or swapped in the stored form shows up. The fractions are sums of powers of two, which floats
// hold exactly, so they can be compared without a tolerance.
void FillSample(Object& object)
{
    if (object.IsDerivedFrom(SortingGroup::GetTypeStatic()))
    {
        SortingGroup& group = static_cast<SortingGroup&>(object);
        group.SetEnabled(false);
        // Negative and too large for one byte, so both the sign and the width of the stored order
        // matter.
        group.SetSortingOrder(-300);
    }
    else if (object.IsDerivedFrom(MeshRenderer::GetTypeStatic()))
    {
        MeshRenderer& renderer = static_cast<MeshRenderer&>(object);
        // A new record has shadow mode, motion vector mode and both probe usages at 1 and receives
        // shadows, so each of these calls moves a field away from what an unread field would hold.
        renderer.SetShadowCastingMode(2);
        renderer.GetRecord().SetReceiveShadows(false);
        renderer.SetMotionVectorGenerationMode(2);
        renderer.GetRecord().SetLightProbeUsage(2);
        renderer.GetRecord().SetReflectionProbeUsage(0);
        renderer.SetLightmapIndex(3, 0);
        renderer.SetLightmapScaleOffset(0, Vector4f(0.5f, 0.25f, 0.125f, 0.0f));
        // Set before the batch info, because lowering the material count below the batch's submesh
        // count clamps the latter. Two materials match the two batched submeshes.
        renderer.SetMaterialCount(2);
        renderer.SetStaticBatchInfo(1, 2);
        renderer.SetSortingOrder(-3);
    }
    else if (object.IsDerivedFrom(SkinnedMeshRenderer::GetTypeStatic()))
    {
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(object);
        // Reset comes first, since it puts the defaults in place and would undo any setter called
        // before it.
        renderer.Reset();
        renderer.SetQuality(2);
        renderer.SetUpdateWhenOffscreen(true);
        renderer.SetSkinnedMotionVectors(false);
        // All six numbers differ, so exchanged axes or a centre mixed up with the extent would be
        // visible.
        renderer.SetLocalBounds(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 0.125f)));
    }
    else if (object.IsDerivedFrom(SpriteRenderer::GetTypeStatic()))
    {
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(object);
        renderer.Reset();
        renderer.SetSortingOrder(12);
        renderer.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 0.75f));
        renderer.SetFlipX(true);
        renderer.SetDrawMode(kSpriteDrawModeTiled);
        renderer.SetSize(Vector2f(3.0f, 1.5f));
        renderer.SetAdaptiveModeThreshold(0.125f);
        renderer.SetSpriteTileMode(1);
    }
    else if (object.IsDerivedFrom(LineRenderer::GetTypeStatic()))
    {
        // Every shape field off its default, a three-key width curve, a
        // stepped gradient of four colour and three alpha keys.
        LineRenderer& line = static_cast<LineRenderer&>(object);
        line.Reset();
        const Vector3f points[3] = {Vector3f(1.0f, 2.0f, 3.0f), Vector3f(-4.5f, 0.25f, 8.0f),
                                    Vector3f(0.125f, -16.0f, 32.0f)};
        // The count is set first, so that the three positions have entries to go into.
        line.SetPositionCount(3);
        line.SetPositions(points, 3);
        line.SetUseWorldSpace(false);
        line.SetLoop(true);
        LineParameters& shape = line.GetParametersForWrite();
        shape.widthMultiplier = 2.5f;
        // Empties the curve that Reset left, so that it ends with exactly the three keys added
        // here.
        shape.widthCurve.m_Curve.clear();
        shape.widthCurve.AddKey(Keyframe(0.0f, 0.5f, 0.0f, 2.0f));
        shape.widthCurve.AddKey(Keyframe(0.25f, 1.5f, 2.0f, -1.0f));
        shape.widthCurve.AddKey(Keyframe(1.0f, 0.75f, -1.0f, 0.0f));
        // The colour keys all carry alpha 1, because transparency comes from the separate alpha
        // keys. The two lists differ in length and in their inner times, so one cannot pass for
        // the other in the file.
        const GradientColorKey colors[4] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f},
                                            {ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.25f},
                                            {ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 0.5f},
                                            {ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f), 1.0f}};
        const GradientAlphaKey alphas[3] = {{1.0f, 0.0f}, {0.5f, 0.75f}, {0.25f, 1.0f}};
        shape.colorGradient.SetKeys(colors, 4, alphas, 3);
        shape.colorGradient.m_Mode = 1;
        shape.numCornerVertices = 5;
        shape.numCapVertices = 7;
        shape.alignment = kLineAlignmentLocal;
        shape.textureMode = kLineTextureTile;
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Returns before any object is made, so there is nothing to destroy on this path.
    if (!StartFileProbe())
        return 1;
    bool ok = false;
    // The arguments are touched only when at least three follow the program name. With fewer, the
    // object stays null and the usage text is printed.
    Object* object = argc >= 4 ? NewObject(argv[1]) : nullptr;
    // Write needs exactly one path and reread exactly two, so a surplus argument ends in the usage
    // text instead of being ignored.
    if (object != nullptr && argc == 4 && std::strcmp(argv[2], "write") == 0)
    {
        FillSample(*object);
        ok = WriteProbeObject(*object, argv[3]);
    }
    else if (object != nullptr && argc == 5 && std::strcmp(argv[2], "reread") == 0)
        ok = RereadProbeObject(argv[3], argv[4], *object);
    else
        std::fprintf(stderr, "usage: renderer-file-probe "
                             "sorting-group|mesh-renderer|skinned-mesh-renderer|sprite-renderer|line-renderer "
                             "write|reread ...\n");
    // Also reached after a usage error, where a valid kind with a wrong command has already
    // produced an object.
    if (object != nullptr)
        DestroyAndFreeObject(object);
    // The clean-up stands first in the condition, so it runs even when the operation failed. The
    // status is 0 only if the clean-up returns 0 and ok is true.
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
