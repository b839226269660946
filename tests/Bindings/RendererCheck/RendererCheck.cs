// The game script of the renderer check: on the sample cube's renderer it
// writes and reads back the lightmap indices (in range, none, refused),
// the shadow settings, the sorting order and the enabled flag; then the
// graphics settings' shader modes (a type number past the last reaches the
// first record) and light switches; then every renderer call on a wrapper
// without a native renderer. It prints one "name: value" line per result,
// then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using OrvexEngine.Rendering;
using static CheckScripts.CheckScript;

namespace RendererCheck
{
    public class RendererScript : MonoBehaviour
    {
        int frame;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (++frame != 1)
                return;
            Renderer cube = (Renderer)GetComponent("MeshRenderer");
            Print("lightmap default", cube.lightmapIndex);
            cube.lightmapIndex = 12;
            Print("lightmap set", cube.lightmapIndex);
            cube.lightmapIndex = 70000;
            Print("lightmap refused", cube.lightmapIndex);
            cube.realtimeLightmapIndex = 65535;
            Print("realtime none", cube.realtimeLightmapIndex);
            cube.shadowCastingMode = (ShadowCastingMode)6;
            Print("shadow mode", (int)cube.shadowCastingMode);
            cube.receiveShadows = false;
            Print("receive", cube.receiveShadows);
            cube.sortingOrder = 70001;
            Print("order", cube.sortingOrder);
            Print("layer", cube.sortingLayerID);
            Print("static batch", cube.isPartOfStaticBatch);
            Print("visible", cube.isVisible);
            cube.enabled = false;
            Print("enabled off", cube.enabled);
            cube.enabled = true;
            Print("enabled on", cube.enabled);

            GraphicsSettings.SetShaderMode(BuiltinShaderType.DepthNormals, BuiltinShaderMode.Disabled);
            Print("depth normals", (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.DepthNormals));
            GraphicsSettings.SetShaderMode((BuiltinShaderType)8, BuiltinShaderMode.UseCustom);
            Print("deferred", (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.DeferredShading));
            GraphicsSettings.lightsUseLinearIntensity = true;
            Print("linear", GraphicsSettings.lightsUseLinearIntensity);
            Print("temperature", GraphicsSettings.lightsUseColorTemperature);

            Renderer none = (Renderer)FormatterServices.GetUninitializedObject(typeof(MeshRenderer));
            string[] calls = {
                Outcome(() => { int unused = none.lightmapIndex; }),
                Outcome(() => none.lightmapIndex = 1),
                Outcome(() => { bool unused = none.enabled; }),
                Outcome(() => none.enabled = true),
                Outcome(() => { bool unused = none.isVisible; }),
                Outcome(() => none.shadowCastingMode = ShadowCastingMode.Off),
                Outcome(() => none.sortingOrder = 1),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
