// The game script of the render pipeline check: it installs a test pipeline
// asset in the graphics settings and renders the sample's camera from the
// script (batch mode renders no displays), and the pipeline, on its first
// call, names
// the cameras it was given, asks for the camera's culling parameters, culls
// without planes and with the camera's own, reads the culling result
// (caster bounds of light -1, the light index buffer without a buffer, face
// 6 of a point shadow), records and submits camera, skybox, renderer draws
// (one with the result, one without), shadow draws (light 0 twice, a light
// index past the visible lights) and command buffer commands and tries a
// null camera and a null buffer. The second
// call and a later frame use the kept context and culling result, and a
// made-up context (all refused), then the pipeline is removed. It prints one
// "name: value" line per result, then "Done".
using OrvexEngine;
using OrvexEngine.Experimental.Rendering;
using OrvexEngine.Rendering;
using static CheckScripts.CheckScript;

namespace RenderPipelineCheck
{
    public class TestPipeline : RenderPipelineAsset
    {
        public static int calls;
        public static ScriptableRenderContext kept;
        public static CullResults keptCulling;

        public override void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            if (++calls == 2)
            {
                // A new context of a later call (likely at the same place)
                // does not make the kept ones valid again.
                Print("earlier context in a later call", Outcome(() => kept.Submit()));
                Print("earlier culling in a later call", Outcome(() => keptCulling.GetLightIndicesCount()));
            }
            if (calls > 1)
                return;
            Print("cameras", cameras.Length + " " + cameras[0].name);
            Camera camera = cameras[0];
            CullingParameters parameters;
            bool valid = CullResults.GetCullingParameters(camera, out parameters);
            Print("parameters", valid + " " + parameters.cullingPlaneCount + " " + (int)parameters.cullingFlags + " " +
                                    Join(parameters.shadowDistance) + " " + (int)parameters.reflectionProbeSortOptions);

            CullingParameters noPlanes = parameters;
            noPlanes.cullingPlaneCount = 0;
            CullResults empty = CullResults.Cull(ref noPlanes, context);
            Print("no planes", empty.visibleLights.Length + " " + empty.visibleReflectionProbes.Length);

            CullResults culling = CullResults.Cull(ref parameters, context);
            Print("culled", (culling.visibleLights != null) + " " + (culling.GetLightIndicesCount() >= 0));
            Bounds bounds;
            Print("bounds out of range", culling.GetShadowCasterBounds(-1, out bounds));
            culling.FillLightIndices(null);
            Matrix4x4 view, projection;
            ShadowSplitData split;
            bool face = culling.ComputePointShadowMatricesAndCullingPrimitives(0, (CubemapFace)6, 0.0f, out view,
                                                                                out projection, out split);
            Print("point face 6", face + " " + split.cullingPlaneCount + " " + Join(view.m00, view.m11, projection.m00));

            DrawRendererSettings draw = new DrawRendererSettings(culling, camera, new ShaderPassName("ForwardBase"));
            Print("sort settings", (int)draw.sorting.flags + " " + draw.sorting.sortOrthographic + " " +
                                       Join(draw.sorting.cameraPosition.z));
            draw.sorting.flags = SortFlags.CommonOpaque;
            draw.renderQueueRange = RenderQueueRange.opaque;
            draw.rendererConfiguration = RendererConfiguration.PerObjectLightIndices | RendererConfiguration.PerObjectLightmapsST;
            DrawShadowsSettings shadows = new DrawShadowsSettings(culling, 0);
            DrawShadowsSettings noLight = new DrawShadowsSettings(culling, 99);
            DrawRendererSettings noCulling = draw;
            noCulling.cullResults = default(CullResults);

            context.SetupCameraProperties(camera);
            context.DrawSkybox(camera);
            context.DrawRenderers(ref draw);
            context.DrawShadows(ref shadows);
            context.DrawRenderers(ref noCulling);
            context.DrawShadows(ref noLight);
            context.DrawShadows(ref shadows);
            // The context keeps the buffer past the script's release, until
            // its steps have run.
            CommandBuffer buffer = new CommandBuffer();
            buffer.SetGlobalFloatArray("_CheckThroughContext", new float[] {7, 8, 9});
            context.ExecuteCommandBuffer(buffer);
            buffer.Release();
            Print("released buffer", Outcome(() => context.ExecuteCommandBuffer(buffer)));
            Print("submit", Outcome(() => context.Submit()));
            float[] executed = Shader.GetGlobalFloatArray(Shader.PropertyToID("_CheckThroughContext"));
            Print("executed after release", executed == null ? "none" : string.Join(",", executed));
            Print("null camera", Outcome(() => context.DrawSkybox(null)));
            Print("null buffer", Outcome(() => context.ExecuteCommandBuffer(null)));
            kept = context;
            keptCulling = culling;
        }
    }

    public class PipelineScript : MonoBehaviour
    {
        int frame;

        void Update()
        {
            ++frame;
            if (frame == 1)
            {
                Print("before", GraphicsSettings.renderPipelineAsset == null);
                TestPipeline asset = ScriptableObject.CreateInstance<TestPipeline>();
                GraphicsSettings.renderPipelineAsset = asset;
                Print("set", GraphicsSettings.renderPipelineAsset == asset);
            }
            else if (frame == 2 || frame == 3)
            {
                // Batch mode renders no displays: a script render hands the
                // one camera to the pipeline.
                Camera camera = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
                camera.Render();
            }
            else if (frame == 4)
            {
                Print("pipeline called", TestPipeline.calls > 0);
                Print("kept context", Outcome(() => TestPipeline.kept.Submit()));
                Print("kept culling", Outcome(() => TestPipeline.keptCulling.GetLightIndicesCount()));
                Print("made up context", Outcome(() => default(ScriptableRenderContext).DrawSkybox(null)));
                GraphicsSettings.renderPipelineAsset = null;
                Print("removed", GraphicsSettings.renderPipelineAsset == null);
                System.Console.WriteLine("Done");
            }
        }
    }
}
