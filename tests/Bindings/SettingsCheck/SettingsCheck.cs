// The game script of the settings check: it writes and reads back the
// quality settings (level past the last and below the first, the frame
// queue clamped, the colour spaces), the render settings, the lightmap
// settings (the mode refused outside its two values, a lightmap list with a
// null element refused whole, a list kept, a null list), the graphics
// settings (custom shaders, transparency sorting kept as given, the
// pipeline asset, the settings object), realtime GI without GI data (the
// indirect scale clamped with a warning, the threshold, the mode, the calls
// that do nothing, the debug view's calls answered by the debug object that
// exists from start-up), the sorting layers, and
// extreme and NaN arguments to each.
// It prints one "name: value" line per answer, then "Done".
using System;
using OrvexEngine;
using OrvexEngine.Rendering;
using OrvexEngineInternal;
using static CheckScripts.CheckScript;

namespace SettingsCheck
{
    public class SettingsScript : MonoBehaviour
    {
        int frame;

        static string V(Vector3 v) { return Join(v.x, v.y, v.z); }

        void Update()
        {
            if (++frame != 1)
                return;
            Quality();
            Render();
            Lightmaps();
            Graphics();
            RealtimeGI();
            SortingLayers();
            Hostile();
            Console.WriteLine("Done");
        }

        void Quality()
        {
            int last = QualitySettings.names.Length - 1;
            QualitySettings.SetQualityLevel(last + 7, false);
            Print("quality past last", (QualitySettings.GetQualityLevel() == last) + " " +
                  (PlayerPrefs.GetInt("OrvexGraphicsQuality", -9) == last));
            QualitySettings.SetQualityLevel(-3, false);
            Print("quality below first", QualitySettings.GetQualityLevel() + " " +
                  PlayerPrefs.GetInt("OrvexGraphicsQuality", -9));
            QualitySettings.maxQueuedFrames = -5;
            int low = QualitySettings.maxQueuedFrames;
            QualitySettings.maxQueuedFrames = 20;
            int high = QualitySettings.maxQueuedFrames;
            QualitySettings.maxQueuedFrames = 3;
            Print("queued frames", low + " " + high + " " + QualitySettings.maxQueuedFrames);
            Print("colour spaces", QualitySettings.activeColorSpace + " " + QualitySettings.desiredColorSpace);
            QualitySettings.shadowDistance = -4;
            QualitySettings.pixelLightCount = 6;
            Print("level values", Join(QualitySettings.shadowDistance) + " " + QualitySettings.pixelLightCount + " " +
                  Light.pixelLightCount);
        }

        void Render()
        {
            RenderSettings.fogDensity = 0.125f;
            RenderSettings.ambientIntensity = 0.75f;
            Print("render", Join(RenderSettings.fogDensity, RenderSettings.ambientIntensity));
        }

        void Lightmaps()
        {
            Print("lightmaps mode", LightmapSettings.lightmapsMode);
            Print("lightmaps mode 2", Outcome(() => LightmapSettings.lightmapsMode = (LightmapsMode)2, true) + " " +
                  LightmapSettings.lightmapsMode);
            LightmapSettings.lightmapsMode = LightmapsMode.NonDirectional;
            Print("lightmaps mode set", LightmapSettings.lightmapsMode);

            Texture2D colour = new Texture2D(2, 2);
            Texture2D mask = new Texture2D(2, 2);
            LightmapData first = new LightmapData();
            first.lightmapColor = colour;
            LightmapData second = new LightmapData();
            second.shadowMask = mask;
            LightmapSettings.lightmaps = new LightmapData[] { first, second };
            LightmapData[] read = LightmapSettings.lightmaps;
            Print("lightmaps", read.Length + " " + (read[0].lightmapColor == colour) + " " + (read[0].lightmapDir == null) +
                  " " + (read[1].shadowMask == mask) + " " + (read[0] != first));
            Print("null element", Outcome(() => LightmapSettings.lightmaps = new LightmapData[] { first, null, second }, true) +
                  " " + LightmapSettings.lightmaps.Length);
            LightmapSettings.lightmaps = null;
            Print("null list", LightmapSettings.lightmaps.Length);
        }

        void Graphics()
        {
            Shader shader = Shader.FindBuiltin("Internal-ErrorShader.shader");
            Print("custom shader", (shader != null) + " " +
                  (GraphicsSettings.GetCustomShader(BuiltinShaderType.LightHalo) == shader));
            GraphicsSettings.SetCustomShader(BuiltinShaderType.LightHalo, shader);
            GraphicsSettings.SetShaderMode(BuiltinShaderType.LightHalo, BuiltinShaderMode.UseCustom);
            Print("custom shader set", (GraphicsSettings.GetCustomShader(BuiltinShaderType.LightHalo) == shader) + " " +
                  GraphicsSettings.GetShaderMode(BuiltinShaderType.LightHalo) + " " +
                  (GraphicsSettings.GetCustomShader(BuiltinShaderType.LensFlare) == shader));
            GraphicsSettings.SetCustomShader(BuiltinShaderType.LightHalo, null);
            Print("custom shader cleared", GraphicsSettings.GetCustomShader(BuiltinShaderType.LightHalo) == null);

            Print("sort defaults", GraphicsSettings.transparencySortMode + " " + V(GraphicsSettings.transparencySortAxis));
            GraphicsSettings.transparencySortMode = TransparencySortMode.CustomAxis;
            GraphicsSettings.transparencySortAxis = new Vector3(0, 3, 0);
            Print("sort", GraphicsSettings.transparencySortMode + " " + V(GraphicsSettings.transparencySortAxis));
            Print("pipeline", GraphicsSettings.renderPipelineAsset == null);
            OrvexEngine.Object settings = GraphicsSettings.GetGraphicsSettings();
            Print("settings object", (settings != null) + " " + (settings == GraphicsSettings.GetGraphicsSettings()));
        }

        void RealtimeGI()
        {
            DynamicGI.indirectScale = 7;
            float clamped = DynamicGI.indirectScale;
            DynamicGI.indirectScale = 2.5f;
            float kept = DynamicGI.indirectScale;
            DynamicGI.indirectScale = -1;
            Print("indirect scale", Join(clamped, kept, DynamicGI.indirectScale));
            DynamicGI.updateThreshold = 0.375f;
            Print("update threshold", Join(DynamicGI.updateThreshold));
            DynamicGI.synchronousMode = true;
            Print("synchronous", DynamicGI.synchronousMode);
            Renderer renderer = (Renderer)GetComponent("MeshRenderer");
            Print("gi calls", Outcome(() => DynamicGI.SetEmissive(renderer, new Color(1, 0, 0, 1))) + " " +
                  Outcome(() => DynamicGI.SetEmissive(null, new Color(1, 0, 0, 1))) + " " +
                  Outcome(() => DynamicGI.UpdateEnvironment()) + " " + Outcome(() => renderer.UpdateGIMaterials()) +
                  " " + Outcome(() => RendererExtensions.UpdateGIMaterials(null)));
            GIDebugVisualisation.PlayCycleMode();
            GIDebugVisualisation.PauseCycleMode();
            GIDebugVisualisation.texType = 4;
            GIDebugVisualisation.CycleSkipInstances(2);
            GIDebugVisualisation.CycleSkipSystems(-1);
            GIDebugVisualisation.ResetRuntimeInputTextures();
            Print("gi debug", GIDebugVisualisation.cycleMode + " " + GIDebugVisualisation.pauseCycleMode + " " +
                  GIDebugVisualisation.texType);
            GIDebugVisualisation.StopCycleMode();
        }

        // Extreme and NaN arguments: each call answers, clamped or stored as
        // the settings keep them.
        void Hostile()
        {
            QualitySettings.SetQualityLevel(int.MinValue, true);
            int lowest = QualitySettings.GetQualityLevel();
            QualitySettings.SetQualityLevel(int.MaxValue, false);
            Print("hostile quality", lowest + " " + (QualitySettings.GetQualityLevel() == QualitySettings.names.Length - 1));
            QualitySettings.maxQueuedFrames = int.MinValue;
            int fewest = QualitySettings.maxQueuedFrames;
            QualitySettings.maxQueuedFrames = int.MaxValue;
            QualitySettings.shadowDistance = float.NegativeInfinity;
            Print("hostile queue", fewest + " " + QualitySettings.maxQueuedFrames + " " + Join(QualitySettings.shadowDistance));
            Print("hostile lightmaps", Outcome(() => LightmapSettings.lightmapsMode = (LightmapsMode)int.MinValue, true) +
                  " " + Outcome(() => LightmapSettings.lightmaps = new LightmapData[] { null }, true) + " " +
                  LightmapSettings.lightmaps.Length);
            GraphicsSettings.SetShaderMode((BuiltinShaderType)int.MinValue, BuiltinShaderMode.Disabled);
            GraphicsSettings.SetCustomShader((BuiltinShaderType)(-1), null);
            GraphicsSettings.transparencySortAxis = new Vector3(float.NaN, float.PositiveInfinity, 0);
            Vector3 axis = GraphicsSettings.transparencySortAxis;
            Print("hostile graphics", GraphicsSettings.GetShaderMode(BuiltinShaderType.DeferredShading) + " " +
                  float.IsNaN(axis.x) + " " + float.IsPositiveInfinity(axis.y));
            DynamicGI.indirectScale = float.MaxValue;
            DynamicGI.updateThreshold = float.NaN;
            Print("hostile gi", Join(DynamicGI.indirectScale) + " " + float.IsNaN(DynamicGI.updateThreshold));
        }

        void SortingLayers()
        {
            SortingLayer[] layers = SortingLayer.layers;
            string ids = "";
            foreach (SortingLayer layer in layers)
                ids += (ids.Length == 0 ? "" : ",") + layer.id + "=" + layer.name + "@" + layer.value;
            Print("sorting layers", ids);
            Print("sorting queries", SortingLayer.NameToID("No Such Layer") + " " + SortingLayer.IsValid(0) + " " +
                  SortingLayer.IsValid(123456) + " " + SortingLayer.GetLayerValueFromID(123456) + " " +
                  SortingLayer.GetLayerValueFromName("Default") + " [" + SortingLayer.IDToName(123456) + "]");
        }
    }
}
