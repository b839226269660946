// The game script of the light check: it adds a Light to the sample's cube
// and goes through every light call: the defaults, each property written and
// read back (clamped values, the refused enumeration values, the clamped
// shadow strength, the fixed softness values, the area light's own range, a
// square and a refused cookie), the shared pixel-light count and the light
// queries by type and layer, the vertex-light set-up from a list with a
// null element, an empty list and a null list; then every call on a wrapper
// without a native light. It prints one "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace LightCheck
{
    public class LightScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string Text(Color c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }

        void Update()
        {
            if (done)
                return;
            done = true;
            Light light = (Light)gameObject.AddComponent("Light");
            Print("defaults", light.type + " " + light.intensity + " " + light.range + " " + light.spotAngle + " " +
                  light.cookieSize + " " + light.shadows + " " + light.renderMode + " " + light.cullingMask + " " +
                  light.bounceIntensity + " " + light.colorTemperature + " " + light.isBaked);
            Print("shadow defaults", light.shadowStrength + " " + light.shadowResolution + " " +
                  light.shadowCustomResolution + " " + light.shadowBias + " " + light.shadowNormalBias + " " +
                  light.shadowNearPlane);

            light.type = LightType.Spot;
            light.spotAngle = 200.0f;
            Print("spot angle", light.spotAngle);
            light.range = -5.0f;
            Print("negative range", light.range);
            light.range = 12.0f;
            Print("range", light.range);
            light.cookieSize = -3.0f;
            Print("negative cookie size", light.cookieSize);
            light.cookieSize = 7.5f;
            Print("cookie size", light.cookieSize);
            light.intensity = -1.0f;
            Print("negative intensity", light.intensity);
            light.intensity = 2.0f;
            Print("intensity", light.intensity);
            light.color = new Color(1.0f, 0.5f, 0.0f, 1.0f);
            Print("color", Text(light.color));
            light.colorTemperature = 3000.0f;
            Print("temperature", light.colorTemperature);
            light.bounceIntensity = 0.5f;
            Print("bounce", light.bounceIntensity);

            light.shadows = LightShadows.Soft;
            Print("shadows", light.shadows);
            Print("bad shadows", Outcome(() => light.shadows = (LightShadows)3, true) + " / " +
                  Outcome(() => light.shadows = (LightShadows)(-1), true));
            light.shadowStrength = 1.5f;
            Print("clamped strength", light.shadowStrength);
            light.shadowStrength = 0.5f;
            Print("strength", light.shadowStrength);
            light.shadowResolution = -1;
            Print("resolution from quality", light.shadowResolution);
            light.shadowResolution = 3;
            Print("resolution", light.shadowResolution);
            Print("bad resolution", Outcome(() => light.shadowResolution = 4, true));
            light.shadowCustomResolution = 512;
            light.shadowBias = 0.125f;
            light.shadowNormalBias = 0.75f;
            light.shadowNearPlane = 0.25f;
            Print("shadow values", light.shadowCustomResolution + " " + light.shadowBias + " " +
                  light.shadowNormalBias + " " + light.shadowNearPlane);
            light.shadowSoftness = 1.0f;
            light.shadowSoftnessFade = 0.0f;
            Print("softness", light.shadowSoftness + " " + light.shadowSoftnessFade);

            light.renderMode = LightRenderMode.ForcePixel;
            Print("render mode", light.renderMode);
            Print("bad render mode", Outcome(() => light.renderMode = (LightRenderMode)3, true));
            light.alreadyLightmapped = true;
            Print("lightmapped", light.alreadyLightmapped + " " + light.isBaked);
            light.alreadyLightmapped = false;
            Print("not lightmapped", light.alreadyLightmapped + " " + light.isBaked);

            Texture2D square = new Texture2D(4, 4);
            light.cookie = square;
            Print("square cookie", light.cookie == square);
            light.cookie = new Texture2D(8, 4);
            Print("wide cookie", light.cookie == null);
            light.cookie = null;
            light.flare = null;
            Print("flare", light.flare == null);

            light.cullingMask = 1 << 3;
            Print("culling mask", light.cullingMask);
            Print("spots on layer 3", Light.GetLights(LightType.Spot, 3).Length);
            Print("spots on layer 35", Light.GetLights(LightType.Spot, 35).Length);
            Print("spots on layer 4", Light.GetLights(LightType.Spot, 4).Length);
            Print("found light", Light.GetLights(LightType.Spot, 3)[0] == light);
            Light.pixelLightCount = 3;
            Print("pixel lights", Light.pixelLightCount + " " + QualitySettings.pixelLightCount);

            Print("vertex lights", Outcome(() => Graphics.SetupVertexLights(new Light[] { light, null })) + " / " +
                  Outcome(() => Graphics.SetupVertexLights(new Light[0])) + " / " +
                  Outcome(() => Graphics.SetupVertexLights(null)));

            light.type = LightType.Area;
            light.range = 5.0f;
            Print("area range", light.range.ToString("F3"));

            Light none = (Light)FormatterServices.GetUninitializedObject(typeof(Light));
            string[] calls = {
                Outcome(() => { var v = none.type; }), Outcome(() => none.type = LightType.Point),
                Outcome(() => { var v = none.color; }), Outcome(() => none.color = new Color(1, 1, 1, 1)),
                Outcome(() => { var v = none.colorTemperature; }), Outcome(() => none.colorTemperature = 1.0f),
                Outcome(() => { var v = none.intensity; }), Outcome(() => none.intensity = 1.0f),
                Outcome(() => { var v = none.bounceIntensity; }), Outcome(() => none.bounceIntensity = 1.0f),
                Outcome(() => { var v = none.shadows; }), Outcome(() => none.shadows = LightShadows.Hard),
                Outcome(() => { var v = none.shadowStrength; }), Outcome(() => none.shadowStrength = 0.5f),
                Outcome(() => { var v = none.shadowResolution; }), Outcome(() => none.shadowResolution = 1),
                Outcome(() => { var v = none.shadowCustomResolution; }), Outcome(() => none.shadowCustomResolution = 1),
                Outcome(() => { var v = none.shadowBias; }), Outcome(() => none.shadowBias = 1.0f),
                Outcome(() => { var v = none.shadowNormalBias; }), Outcome(() => none.shadowNormalBias = 1.0f),
                Outcome(() => { var v = none.shadowNearPlane; }), Outcome(() => none.shadowNearPlane = 1.0f),
                Outcome(() => { var v = none.range; }), Outcome(() => none.range = 1.0f),
                Outcome(() => { var v = none.spotAngle; }), Outcome(() => none.spotAngle = 1.0f),
                Outcome(() => { var v = none.cookieSize; }), Outcome(() => none.cookieSize = 1.0f),
                Outcome(() => { var v = none.cookie; }), Outcome(() => none.cookie = null),
                Outcome(() => { var v = none.flare; }), Outcome(() => none.flare = null),
                Outcome(() => { var v = none.renderMode; }), Outcome(() => none.renderMode = LightRenderMode.Auto),
                Outcome(() => { var v = none.alreadyLightmapped; }), Outcome(() => none.alreadyLightmapped = true),
                Outcome(() => { var v = none.isBaked; }),
                Outcome(() => { var v = none.cullingMask; }), Outcome(() => none.cullingMask = 1),
            };
            Print("calls", string.Join(",", calls));
            Print("softness without light", none.shadowSoftness + " " + none.shadowSoftnessFade);
            Print("bad value before null", Outcome(() => none.shadows = (LightShadows)7, true));

            // Extreme arguments: NaN strength is 1 with the warning, NaN range
            // 0; the largest int is no valid resolution.
            Light extreme = (Light)new GameObject("Extreme Light").AddComponent("Light");
            extreme.shadowStrength = float.NaN;
            extreme.range = float.NaN;
            Print("hostile", extreme.shadowStrength + " " + extreme.range + " " +
                  Outcome(() => extreme.shadowResolution = int.MaxValue, true) + " " +
                  Outcome(() => extreme.renderMode = (LightRenderMode)int.MinValue, true) + " " +
                  Light.GetLights(LightType.Point, int.MinValue).Length);
            Console.WriteLine("Done");
        }
    }
}
