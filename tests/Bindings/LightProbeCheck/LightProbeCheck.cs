// The game script of the light probe check: the sample's scene has no light
// probes, so the interpolated probe is the ambient probe (finite, the same
// with the cube's renderer as hint source or without); it adds a light
// probe group to the cube (empty positions, also after setting some),
// indexes a SphericalHarmonicsL2, builds one from an ambient and two
// directional lights and evaluates it in six directions, clears the scene's
// probe reference, and calls everything on wrappers without a native
// object. Then it loads the probes the check wrote into a bundle, makes
// them the scene's, and prints their count, cells, positions, coefficients
// and the interpolated probes at three points (before and after new baked
// coefficients), the refusal of a wrong number of coefficients, and the
// ambient probe again once the scene's reference is cleared. It prints one
// "name: value" line per result, then "Done".
using System.Globalization;
using System.IO;
using System.Runtime.Serialization;
using OrvexEngine;
using OrvexEngine.Rendering;
using static CheckScripts.CheckScript;

namespace LightProbeCheck
{
    public class LightProbeScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { System.Console.WriteLine(name + ": " + value); }

        static string Text(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static string Text(Vector3 v) { return Text(v.x) + "," + Text(v.y) + "," + Text(v.z); }
        static string Text(SphericalHarmonicsL2 sh)
        {
            string[] values = new string[27];
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    values[c * 9 + k] = Text(sh[c, k]);
            return string.Join(",", values);
        }

        // A probe of an ambient and two directional lights, its 27
        // coefficients and its colours in six directions.
        static void BuiltProbe()
        {
            SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
            sh[0, 3] = 7;
            sh.Clear();
            sh.AddAmbientLight(new Color(0.2f, 0.3f, 0.4f, 1));
            sh.AddDirectionalLight(new Vector3(1, 2, 2) / 3, new Color(1, 0.5f, 0.25f, 1));
            sh.AddDirectionalLight(new Vector3(0, -1, 0), new Color(0.25f, 0.5f, 1, 1));
            Print("built probe", Text(sh));
            Vector3[] directions = {
                new Vector3(1, 0, 0), new Vector3(0, 1, 0), new Vector3(0, 0, -1),
                new Vector3(1, 1, 1) / (float)System.Math.Sqrt(3), new Vector3(-1, 2, -2) / 3, new Vector3(0.6f, 0, 0.8f) };
            Color[] colours = new Color[6];
            sh.Evaluate(directions, colours);
            string[] texts = new string[6];
            for (int i = 0; i < 6; ++i)
                texts[i] = Text(colours[i].r) + "," + Text(colours[i].g) + "," + Text(colours[i].b) + "," + Text(colours[i].a);
            Print("built colours", string.Join(",", texts));
        }

        static readonly Vector3[] Points = {
            new Vector3(0.3f, 0.25f, 0.35f), new Vector3(2.0f, 1.5f, 1.0f), new Vector3(0.2f, 0.1f, -0.5f) };

        void ProbesFromTheBundle(SphericalHarmonicsL2 ambient)
        {
            AssetBundle bundle = AssetBundle.LoadFromFile(Path.GetFullPath("Sample_Data/probes.bundle"));
            LightProbes probes = bundle != null ? bundle.LoadAsset<LightProbes>("probes") : null;
            Print("bundle probes", probes != null);
            if (probes == null)
                return;
            Print("count", probes.count);
            Print("cells", probes.cellCount);
            Vector3[] positions = probes.positions;
            Print("positions", positions.Length + " " + Text(positions[3]));
            SphericalHarmonicsL2[] baked = probes.bakedProbes;
            Print("baked", baked.Length + " " + Text(baked[2][1, 4]));
            LightmapSettings.lightProbes = probes;
            Print("scene probes set", LightmapSettings.lightProbes == probes);
            for (int i = 0; i < Points.Length; ++i)
            {
                SphericalHarmonicsL2 sh;
                LightProbes.GetInterpolatedProbe(Points[i], null, out sh);
                Print("probe " + i, Text(sh));
            }
            Print("wrong count", Outcome(() => probes.bakedProbes = new SphericalHarmonicsL2[3], true));
            for (int i = 0; i < baked.Length; ++i)
                for (int c = 0; c < 3; ++c)
                    for (int k = 0; k < 9; ++k)
                        baked[i][c, k] *= 2.0f;
            probes.bakedProbes = baked;
            SphericalHarmonicsL2 doubled;
            LightProbes.GetInterpolatedProbe(Points[0], null, out doubled);
            Print("doubled 0", Text(doubled));
            LightmapSettings.lightProbes = null;
            SphericalHarmonicsL2 again;
            LightProbes.GetInterpolatedProbe(Points[0], null, out again);
            Print("ambient again", Same(again, ambient));
            bundle.Unload(true);
        }

        static bool Same(SphericalHarmonicsL2 a, SphericalHarmonicsL2 b)
        {
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    if (a[c, k] != b[c, k])
                        return false;
            return true;
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            Print("scene probes", LightmapSettings.lightProbes == null ? "none" : "some");
            SphericalHarmonicsL2 alone, hinted;
            LightProbes.GetInterpolatedProbe(new Vector3(1.0f, 2.0f, 3.0f), null, out alone);
            LightProbes.GetInterpolatedProbe(new Vector3(1.0f, 2.0f, 3.0f), (Renderer)GetComponent("MeshRenderer"), out hinted);
            bool finite = true;
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    finite &= !float.IsNaN(alone[c, k]) && !float.IsInfinity(alone[c, k]);
            Print("ambient finite", finite);
            Print("renderer hint same", Same(alone, hinted));

            LightProbeGroup group = (LightProbeGroup)gameObject.AddComponent("LightProbeGroup");
            Print("group positions", group.probePositions.Length);
            group.probePositions = new Vector3[] { Vector3.zero, new Vector3(1, 2, 3) };
            Print("group positions set", group.probePositions.Length);
            Print("group active", group.isActiveAndEnabled);

            SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
            sh[1, 4] = 2.5f;
            Print("sh index", sh[1, 4] + "," + sh[0, 4] + "," + sh[2, 8]);
            Print("sh out of range", Outcome(() => { float unused = sh[3, 0]; }));
            Print("clear scene probes", Outcome(() => LightmapSettings.lightProbes = null));

            LightProbes noProbes = (LightProbes)FormatterServices.GetUninitializedObject(typeof(LightProbes));
            LightProbeGroup noGroup = (LightProbeGroup)FormatterServices.GetUninitializedObject(typeof(LightProbeGroup));
            string[] calls = {
                Outcome(() => { int unused = noProbes.count; }),
                Outcome(() => { int unused = noProbes.cellCount; }),
                Outcome(() => { Vector3[] unused = noProbes.positions; }),
                Outcome(() => { SphericalHarmonicsL2[] unused = noProbes.bakedProbes; }),
                Outcome(() => noProbes.bakedProbes = new SphericalHarmonicsL2[0]),
                Outcome(() => { Vector3[] unused = noGroup.probePositions; }),
                Outcome(() => noGroup.probePositions = null),
            };
            Print("calls", string.Join(",", calls));
            BuiltProbe();
            ProbesFromTheBundle(alone);
            System.Console.WriteLine("Done");
        }
    }
}
