// The game script of the level-of-detail and quality check: it adds a
// LODGroup to the sample's cube and goes through its calls (levels set and
// read back, a refused and a cut level list, size, reference point, fade
// mode, animation, the shared animation duration with a refused value,
// forced levels, enabled), calls every group call on a wrapper without a
// native group, then steps through the quality levels and sets every
// property of the current level, ending on SetQualityLevel(99). It prints
// one "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace LODQualityCheck
{
    public class LODQualityScript : MonoBehaviour
    {
        int frame;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        static LOD Level(float height, params Renderer[] renderers) { return new LOD(height, renderers); }

        void Groups()
        {
            Renderer cube = (Renderer)GetComponent("MeshRenderer");
            LODGroup group = (LODGroup)gameObject.AddComponent("LODGroup");
            Print("added", group != null);
            LOD[] lods = { Level(0.6f, cube), Level(0.3f, new Renderer[] { null }), Level(0.1f, cube) };
            lods[0].fadeTransitionWidth = 0.5f;
            group.SetLODs(lods);
            Print("count", group.lodCount);
            LOD[] back = group.GetLODs();
            Print("read back", back.Length + " " + back[0].screenRelativeTransitionHeight + " " +
                  back[0].fadeTransitionWidth + " " + (back[0].renderers[0] == cube) + " " +
                  (back[1].renderers[0] == null) + " " + back[2].renderers.Length);
            Print("bounds size", group.size > 0.0f);
            group.size = 2.5f;
            Print("size", group.size);
            group.localReferencePoint = new Vector3(1, 2, 3);
            Vector3 point = group.localReferencePoint;
            Print("point", point.x + "," + point.y + "," + point.z);
            group.fadeMode = LODFadeMode.CrossFade;
            Print("fade mode", group.fadeMode);
            group.animateCrossFading = true;
            Print("animate", group.animateCrossFading);
            Print("duration", LODGroup.crossFadeAnimationDuration);
            Print("bad duration", Outcome(() => LODGroup.crossFadeAnimationDuration = 0.0f, true));
            LODGroup.crossFadeAnimationDuration = 0.25f;
            Print("duration set", LODGroup.crossFadeAnimationDuration);
            group.ForceLOD(1);
            group.ForceLOD(7);
            group.ForceLOD(-1);
            group.RecalculateBounds();
            group.SetLODs(new LOD[] { Level(0.5f), Level(0.5f) });
            Print("count kept", group.lodCount);
            LOD[] nine = new LOD[9];
            for (int i = 0; i < 9; ++i)
                nine[i] = Level(0.9f - 0.1f * i);
            group.SetLODs(nine);
            Print("count cut", group.lodCount);
            group.enabled = false;
            Print("enabled", group.enabled);
            group.enabled = true;

            LODGroup none = (LODGroup)FormatterServices.GetUninitializedObject(typeof(LODGroup));
            string[] calls = {
                Outcome(() => { bool unused = none.enabled; }),
                Outcome(() => none.enabled = true),
                Outcome(() => { Vector3 unused = none.localReferencePoint; }),
                Outcome(() => none.localReferencePoint = Vector3.zero),
                Outcome(() => { float unused = none.size; }),
                Outcome(() => none.size = 1.0f),
                Outcome(() => { int unused = none.lodCount; }),
                Outcome(() => { LODFadeMode unused = none.fadeMode; }),
                Outcome(() => none.fadeMode = LODFadeMode.None),
                Outcome(() => { bool unused = none.animateCrossFading; }),
                Outcome(() => none.animateCrossFading = false),
                Outcome(() => none.RecalculateBounds()),
                Outcome(() => none.ForceLOD(0)),
                Outcome(() => none.GetLODs()),
                Outcome(() => none.SetLODs(new LOD[0])),
            };
            Print("group calls", string.Join(",", calls));
        }

        void Quality()
        {
            Print("names", string.Join(",", QualitySettings.names));
            QualitySettings.SetQualityLevel(2, false);
            QualitySettings.IncreaseLevel(false);
            Print("increased", QualitySettings.GetQualityLevel());
            QualitySettings.DecreaseLevel(true);
            Print("decreased", QualitySettings.GetQualityLevel());
            QualitySettings.SetQualityLevel(5, true);
            QualitySettings.antiAliasing = 3;
            Print("antialiasing", QualitySettings.antiAliasing);
            QualitySettings.shadowCascades = 3;
            Print("cascades", QualitySettings.shadowCascades);
            QualitySettings.maximumLODLevel = 9;
            Print("maximum level", QualitySettings.maximumLODLevel);
            QualitySettings.lodBias = 0.0f;
            Print("bias", QualitySettings.lodBias);
            QualitySettings.shadowDistance = -5.0f;
            Print("shadow distance", QualitySettings.shadowDistance);
            QualitySettings.shadowCascade4Split = new Vector3(-1.0f, 0.5f, 2.0f);
            Vector3 split = QualitySettings.shadowCascade4Split;
            Print("cascade split", split.x + "," + split.y + "," + split.z);
            QualitySettings.vSyncCount = 0;
            Print("vsync", QualitySettings.vSyncCount);
            QualitySettings.pixelLightCount = 3;
            QualitySettings.shadows = 5;
            QualitySettings.shadowResolution = 9;
            QualitySettings.shadowProjection = -1;
            QualitySettings.shadowNearPlaneOffset = -1.0f;
            QualitySettings.shadowCascade2Split = 2.0f;
            QualitySettings.blendWeights = 3;
            QualitySettings.masterTextureLimit = 1;
            QualitySettings.anisotropicFiltering = 5;
            QualitySettings.particleRaycastBudget = 77;
            QualitySettings.asyncUploadTimeSlice = 50;
            QualitySettings.asyncUploadBufferSize = 1;
            QualitySettings.softParticles = false;
            QualitySettings.softVegetation = false;
            QualitySettings.realtimeReflectionProbes = false;
            QualitySettings.billboardsFaceCameraPosition = false;
            Print("level values", QualitySettings.pixelLightCount + " " + QualitySettings.shadows + " " +
                  QualitySettings.shadowResolution + " " + QualitySettings.shadowProjection + " " +
                  QualitySettings.shadowNearPlaneOffset + " " + QualitySettings.shadowCascade2Split + " " +
                  QualitySettings.blendWeights + " " + QualitySettings.masterTextureLimit + " " +
                  QualitySettings.anisotropicFiltering + " " + QualitySettings.particleRaycastBudget + " " +
                  QualitySettings.asyncUploadTimeSlice + " " + QualitySettings.asyncUploadBufferSize + " " +
                  QualitySettings.softParticles + " " + QualitySettings.softVegetation + " " +
                  QualitySettings.realtimeReflectionProbes + " " + QualitySettings.billboardsFaceCameraPosition);
            QualitySettings.masterTextureLimit = 0;
            QualitySettings.SetQualityLevel(0, false);
            QualitySettings.SetQualityLevel(99, true);
            Print("level", QualitySettings.GetQualityLevel());
        }

        void Update()
        {
            if (++frame != 1)
                return;
            Groups();
            Quality();
            Console.WriteLine("Done");
        }
    }
}
