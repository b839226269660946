// The game script of the reflection probe check: it adds a probe to the
// sample's cube, reads its defaults, writes and reads back its fields, the
// importance sign rule (also through the 16-bit store), the textures by
// mode with a cube map it makes, a realtime rendering started from the
// script (again while under way, and on an inactive probe), the box bounds, the resolution limits, the
// default reflection, the cube map blend with nulls, and calls on a wrapper
// without a native probe. It prints one "name: value" line per result, then
// "Done".
using System.Runtime.Serialization;
using OrvexEngine;
using OrvexEngine.Rendering;
using static CheckScripts.CheckScript;

namespace ReflectionProbeCheck
{
    public class ReflectionProbeScript : MonoBehaviour
    {
        bool done;

        static string Text(Vector3 v) { return Join(v.x, v.y, v.z); }

        void Update()
        {
            if (done)
                return;
            done = true;
            transform.position = new Vector3(0.0f, 5.0f, 0.0f);
            ReflectionProbe probe = (ReflectionProbe)gameObject.AddComponent("ReflectionProbe");
            Print("defaults", probe.type + " " + probe.mode + " " + probe.refreshMode + " " + probe.timeSlicingMode +
                                  " " + probe.resolution + " " + probe.importance + " " + probe.hdr + " " +
                                  probe.boxProjection + " " + probe.clearFlags + " " + probe.cullingMask);
            Print("default box", Text(probe.size) + " / " + Text(probe.center));
            Print("default planes", Join(probe.nearClipPlane, probe.farClipPlane, probe.shadowDistance,
                                         probe.intensity, probe.blendDistance));
            Color background = probe.backgroundColor;
            Print("default background", Join(background.r * 255.0f, background.g * 255.0f, background.b * 255.0f,
                                             background.a));

            probe.size = new Vector3(-4.0f, 2.0f, 2.0f);
            probe.center = new Vector3(1.0f, 0.0f, 0.0f);
            transform.rotation = new Quaternion(0.0f, 0.7071068f, 0.0f, 0.7071068f);
            Bounds bounds = probe.bounds;
            Print("bounds", Text(bounds.center) + " / " + Text(bounds.extents));

            probe.importance = -1;
            Print("importance negative", probe.importance);
            probe.importance = 40000;
            Print("importance 16 bit", probe.importance);
            probe.importance = 3;
            Print("importance", probe.importance);

            probe.timeSlicingMode = ReflectionProbeTimeSlicingMode.IndividualFaces;
            probe.resolution = 8;
            probe.hdr = false;
            probe.boxProjection = true;
            probe.nearClipPlane = 0.5f;
            probe.farClipPlane = 50.0f;
            probe.shadowDistance = 20.0f;
            probe.intensity = 2.0f;
            probe.blendDistance = 0.25f;
            probe.cullingMask = 0x55;
            probe.clearFlags = ReflectionProbeClearFlags.SolidColor;
            probe.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1.0f);
            background = probe.backgroundColor;
            Print("set", probe.timeSlicingMode + " " + probe.resolution + " " + probe.hdr + " " + probe.boxProjection +
                             " " + probe.cullingMask + " " + probe.clearFlags + " " +
                             Join(probe.nearClipPlane, probe.farClipPlane, probe.shadowDistance, probe.intensity,
                                  probe.blendDistance, background.r, background.g, background.b, background.a));

            Cubemap cube = new Cubemap(4, 4, false);
            Print("baked none", probe.bakedTexture == null);
            probe.bakedTexture = cube;
            Print("baked set", probe.bakedTexture == cube);
            Print("texture baked", probe.texture == cube);
            probe.mode = ReflectionProbeMode.Custom;
            Print("texture custom none", probe.texture == null);
            probe.customBakedTexture = cube;
            Print("texture custom", probe.texture == cube);
            probe.bakedTexture = null;
            Print("baked cleared", probe.bakedTexture == null);
            probe.mode = (ReflectionProbeMode)7;
            Print("texture unknown mode", probe.texture == null);
            probe.mode = ReflectionProbeMode.Realtime;
            probe.refreshMode = ReflectionProbeRefreshMode.ViaScripting;
            Print("modes", probe.mode + " " + probe.refreshMode);
            probe.type = ReflectionProbeType.Card;
            Print("type", probe.type);
            Vector4 decode = probe.textureHDRDecodeValues;
            Print("decode", Join(decode.x, decode.y, decode.z, decode.w));

            Print("finished", probe.IsFinishedRendering(0));
            int renderId = probe.RenderProbe();
            Print("render again", probe.RenderProbe() == renderId);
            Print("render finished", probe.IsFinishedRendering(renderId));
            GameObject inactive = new GameObject("Inactive Probe");
            inactive.SetActive(false);
            ((ReflectionProbe)inactive.AddComponent("ReflectionProbe")).RenderProbe();
            Print("limits", ReflectionProbe.minBakedCubemapResolution + " " + ReflectionProbe.maxBakedCubemapResolution);
            Print("default texture", Outcome(() => { Texture unused = ReflectionProbe.defaultTexture; }));
            Print("default decode", Outcome(() => { Vector4 unused = ReflectionProbe.defaultTextureHDRDecodeValues; }));
            Print("blend nulls", ReflectionProbe.BlendCubemap(null, null, 0.5f, null));

            ReflectionProbe none = (ReflectionProbe)FormatterServices.GetUninitializedObject(typeof(ReflectionProbe));
            string[] calls = {
                Outcome(() => { int unused = none.resolution; }),
                Outcome(() => none.importance = 1),
                Outcome(() => { Bounds unused = none.bounds; }),
                Outcome(() => none.size = Vector3.zero),
                Outcome(() => { Texture unused = none.texture; }),
                Outcome(() => none.bakedTexture = null),
                Outcome(() => none.IsFinishedRendering(0)),
                Outcome(() => none.RenderProbe()),
            };
            Print("calls", string.Join(",", calls));
            System.Console.WriteLine("Done");
        }
    }
}
