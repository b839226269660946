// Scripts of the lighting settings binding suite: realtime GI and its debug
// view, spherical-harmonics values and sorting layers, each case run through
// the engine assembly's public members. A case answers its values,
// space-separated, or "Type: message" (ArgumentNullException: "Type
// parameter") when it threw.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Rendering;
using OrvexEngineInternal;

namespace OrvexLightingSettingsFixture
{
    public static class Probe
    {
        static string Numbers(params float[] values)
        {
            var parts = new List<string>();
            foreach (float value in values)
                parts.Add(value.ToString("R", CultureInfo.InvariantCulture));
            return string.Join(" ", parts.ToArray());
        }

        static string Run(Func<string> body)
        {
            try
            {
                return body();
            }
            catch (ArgumentNullException e)
            {
                return "ArgumentNullException " + e.ParamName;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string Coefficients(SphericalHarmonicsL2 sh)
        {
            var values = new float[27];
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    values[c * 9 + k] = sh[c, k];
            return Numbers(values);
        }

        public static string GI(string name)
        {
            return Run(() => GICase(name));
        }

        static string GICase(string name)
        {
            switch (name)
            {
            case "synchronous mode":
                DynamicGI.synchronousMode = true;
                return DynamicGI.synchronousMode ? "1" : "0";
            case "emissive":
                DynamicGI.SetEmissive(null, new Color(1, 0.5f, 0.25f, 1));
                return "ok";
            case "environment":
                DynamicGI.UpdateEnvironment();
                return "ok";
            case "materials":
                RendererExtensions.UpdateGIMaterials(null);
                return "ok";
            case "reset textures":
                GIDebugVisualisation.ResetRuntimeInputTextures();
                return "ok";
            case "cycle":
            {
                GIDebugVisualisation.PlayCycleMode();
                string played = (GIDebugVisualisation.cycleMode ? "1" : "0") + (GIDebugVisualisation.pauseCycleMode ? "1" : "0");
                GIDebugVisualisation.PauseCycleMode();
                string paused = (GIDebugVisualisation.cycleMode ? "1" : "0") + (GIDebugVisualisation.pauseCycleMode ? "1" : "0");
                GIDebugVisualisation.StopCycleMode();
                string stopped = (GIDebugVisualisation.cycleMode ? "1" : "0") + (GIDebugVisualisation.pauseCycleMode ? "1" : "0");
                return played + " " + paused + " " + stopped;
            }
            case "texture type":
                GIDebugVisualisation.texType = 4;
                return GIDebugVisualisation.texType.ToString(CultureInfo.InvariantCulture);
            case "skip":
                GIDebugVisualisation.CycleSkipInstances(3);
                GIDebugVisualisation.CycleSkipSystems(-2);
                return "ok";
            case "indirect scale":
            {
                DynamicGI.indirectScale = 7;
                float clamped = DynamicGI.indirectScale;
                DynamicGI.indirectScale = 2.5f;
                float kept = DynamicGI.indirectScale;
                DynamicGI.updateThreshold = 0.25f;
                return Numbers(clamped, kept, DynamicGI.updateThreshold);
            }
            }
            return "no case " + name;
        }

        public static string SH(string name)
        {
            return Run(() => SHCase(name));
        }

        static string SHCase(string name)
        {
            SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
            sh[0, 0] = 1;
            sh[2, 8] = 2;
            Color[] three = { new Color(9, 9, 9, 9), new Color(9, 9, 9, 9), new Color(9, 9, 9, 9) };
            switch (name)
            {
            case "null directions":
                sh.Evaluate(null, three);
                return "ok";
            case "null results":
                sh.Evaluate(new Vector3[3], null);
                return "ok";
            case "no directions and null results":
                sh.Evaluate(new Vector3[0], null);
                return "ok";
            case "no directions":
                sh.Evaluate(new Vector3[0], three);
                return Numbers(three[0].r, three[1].g, three[2].a);
            case "lengths differ":
                sh.Evaluate(new Vector3[2], three);
                return Numbers(three[0].r);
            case "clear":
                sh.Clear();
                return Coefficients(sh);
            case "ambient twice":
                sh.AddAmbientLight(new Color(0.5f, 0.5f, 0.5f, 1));
                sh.AddAmbientLight(new Color(0.5f, 0.5f, 0.5f, 1));
                return Coefficients(sh);
            case "constant":
            {
                // Only the constant terms: every direction gets them times the
                // first basis value.
                sh.Clear();
                sh.AddAmbientLight(new Color(1, 2, 3, 0));
                Vector3[] directions = { new Vector3(1, 0, 0), new Vector3(0, -1, 0) };
                Color[] results = new Color[2];
                sh.Evaluate(directions, results);
                return Numbers(results[0].r, results[0].g, results[0].b, results[0].a, results[1].b);
            }
            }
            return "no case " + name;
        }

        // Hostile arguments to each class's calls: each answers (NaN stays
        // NaN through the harmonics; infinities clamp the indirect scale).
        public static string Hostile(string name)
        {
            return Run(() =>
            {
                switch (name)
                {
                case "sorting layers":
                    return SortingLayer.NameToID(null) + " " + SortingLayer.GetLayerValueFromName(null) + " " +
                           (SortingLayer.IsValid(-1) ? "1" : "0") + " " + SortingLayer.GetLayerValueFromID(int.MinValue) +
                           " " + (SortingLayer.IDToName(int.MaxValue).Length > 0 ? "named" : "empty");
                case "harmonics":
                {
                    SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
                    sh.AddDirectionalLight(new Vector3(float.NaN, 0, 0), new Color(1, 1, 1, 1));
                    sh.AddAmbientLight(new Color(float.PositiveInfinity, 0, 0, 0));
                    Color[] results = new Color[1];
                    sh.Evaluate(new Vector3[] { new Vector3(1e30f, -1e30f, 0) }, results);
                    return (float.IsNaN(sh[0, 3]) ? "nan" : "number") + " " + (float.IsNaN(results[0].r) ? "nan" : "number");
                }
                case "realtime gi":
                    DynamicGI.indirectScale = float.PositiveInfinity;
                    float high = DynamicGI.indirectScale;
                    DynamicGI.indirectScale = float.NegativeInfinity;
                    float low = DynamicGI.indirectScale;
                    GIDebugVisualisation.CycleSkipInstances(int.MinValue);
                    GIDebugVisualisation.CycleSkipSystems(int.MaxValue);
                    GIDebugVisualisation.texType = -7;
                    return Numbers(high, low);
                }
                return "no case " + name;
            });
        }

        // Every layer as id=name@value, then the queries.
        public static string Layers()
        {
            return Run(() =>
            {
                var parts = new List<string>();
                foreach (SortingLayer layer in SortingLayer.layers)
                    parts.Add(layer.id + "=" + layer.name + "@" + layer.value);
                parts.Add(SortingLayer.NameToID("Front").ToString(CultureInfo.InvariantCulture));
                parts.Add(SortingLayer.NameToID("Missing").ToString(CultureInfo.InvariantCulture));
                parts.Add(SortingLayer.IsValid(0) ? "1" : "0");
                parts.Add(SortingLayer.IsValid(11) ? "1" : "0");
                parts.Add(SortingLayer.IsValid(777) ? "1" : "0");
                parts.Add(SortingLayer.GetLayerValueFromName("Back").ToString(CultureInfo.InvariantCulture));
                parts.Add(SortingLayer.GetLayerValueFromID(0).ToString(CultureInfo.InvariantCulture));
                parts.Add(SortingLayer.GetLayerValueFromID(777).ToString(CultureInfo.InvariantCulture));
                return string.Join(" ", parts.ToArray());
            });
        }
    }
}
