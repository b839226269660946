// The game script of the drawing check on the batch-mode device: queued mesh
// draws (plain, instanced within and outside the matrix array, indirect),
// immediate mesh draws before any pass setting, the instance maximum, the
// render-target checks and the GL matrix stack with its limits and loaders;
// then GL's modes and immediate geometry, device states, clears and events,
// the random-write index checks, the active buffer and the screen's answers.
// It prints one "name: value" line per result, then "Done".
using System;
using System.Reflection;
using OrvexEngine;
using OrvexEngine.Rendering;

namespace GraphicsDrawingCheck
{
    public class GraphicsDrawingScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string Try(Action call)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name.Replace("Exception", "") + ": " + e.Message.Split('\n')[0];
            }
        }
        // Only the exception's kind.
        static string Kind(Action call)
        {
            string result = Try(call);
            int colon = result.IndexOf(':');
            return colon < 0 ? result : result.Substring(0, colon);
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
            Material material = new Material(Shader.FindBuiltin("Internal-ErrorShader.shader"));
            Matrix4x4 identity = new Matrix4x4();

            Print("max instances", Graphics.maxDrawMeshInstanceCount);
            Print("draw mesh", Try(() => Graphics.DrawMesh(mesh, identity, material, 0)));
            Print("draw mesh without material", Kind(() => Graphics.DrawMesh(mesh, identity, null, 0)));
            Matrix4x4[] matrices = new Matrix4x4[] { identity, identity, identity };
            Print("instanced", Try(() => Graphics.DrawMeshInstanced(mesh, 0, material, matrices)));
            Print("instanced beyond", Kind(() => Graphics.DrawMeshInstanced(mesh, 0, material, matrices, 4, null,
                                                                             ShadowCastingMode.On, true, 0, null)));
            ComputeBuffer arguments = new ComputeBuffer(5, 4, ComputeBufferType.IndirectArguments);
            Print("indirect", Try(() => Graphics.DrawMeshInstancedIndirect(
                                      mesh, 0, material, new Bounds(Vector3.zero, Vector3.one), arguments, 0, null,
                                      ShadowCastingMode.On, true, 0, null)));
            arguments.Release();
            Print("draw now", Try(() => Graphics.DrawMeshNow(mesh, identity)));
            Print("draw now trs", Try(() => Graphics.DrawMeshNow(mesh, Vector3.zero, Quaternion.identity)));

            Print("empty targets", Try(() => Graphics.SetRenderTarget(new RenderBuffer[0], new RenderBuffer())));
            Print("bad depth", Try(() => Graphics.SetRenderTarget(new RenderBuffer(), new RenderBuffer())));
            RenderTexture texture = new RenderTexture(16, 16, 16);
            Print("texture target", Try(() => Graphics.SetRenderTarget(texture.colorBuffer, texture.depthBuffer)));
            Print("texture targets", Try(() => Graphics.SetRenderTarget(new RenderBuffer[] { texture.colorBuffer },
                                                                         texture.depthBuffer)));
            Print("full setup", Try(() => Graphics.SetRenderTarget(
                                        new RenderBuffer[] { texture.colorBuffer }, texture.depthBuffer, 0,
                                        CubemapFace.Unknown, 0, new RenderBufferLoadAction[] { RenderBufferLoadAction.Load },
                                        new RenderBufferStoreAction[] { RenderBufferStoreAction.Store },
                                        RenderBufferLoadAction.Load, RenderBufferStoreAction.Store)));
            RenderTexture.active = null;

            for (int i = 0; i < 16; ++i)
                GL.PushMatrix();
            GL.LoadOrtho();
            GL.LoadPixelMatrix();
            GL.LoadPixelMatrix(10, 310, 20, 220);
            GL.LoadIdentity();
            GL.InvalidateState();
            for (int i = 0; i < 16; ++i)
                GL.PopMatrix();
            Print("matrix stack", "ok");

            Matrix4x4[] many = new Matrix4x4[1024];
            Print("instanced above maximum", Kind(() => Graphics.DrawMeshInstanced(
                                                      mesh, 0, material, many, 1024, null, ShadowCastingMode.On, true,
                                                      0, null)));
            RenderTexture second = new RenderTexture(16, 16, 0);
            Print("short actions", Try(() => Graphics.SetRenderTarget(
                                           new RenderBuffer[] { texture.colorBuffer, second.colorBuffer },
                                           texture.depthBuffer, 0, CubemapFace.Unknown, 0,
                                           new RenderBufferLoadAction[] { RenderBufferLoadAction.Load },
                                           new RenderBufferStoreAction[] { RenderBufferStoreAction.Store,
                                                                           RenderBufferStoreAction.Store },
                                           RenderBufferLoadAction.Load, RenderBufferStoreAction.Store)));
            RenderTexture.active = null;

            string[] modes = new string[8];
            for (int mode = 0; mode < 8; ++mode)
            {
                int m = mode;
                modes[mode] = Try(() => { GL.Begin(m); GL.End(); });
            }
            Print("begin modes", string.Join(",", modes));
            Print("immediate quad", Try(() => {
                GL.PushMatrix();
                GL.LoadOrtho();
                GL.Begin(GL.QUADS);
                GL.Color(new Color(1, 0, 0, 1));
                GL.TexCoord2(0.5f, 0.25f);
                GL.MultiTexCoord2(1, 0.5f, 0.25f);
                GL.Vertex3(0, 0, 0);
                GL.TexCoord(new Vector3(1, 0, 0));
                GL.Vertex(new Vector3(1, 0, 0));
                GL.MultiTexCoord(0, new Vector3(1, 1, 0));
                GL.Vertex3(1, 1, 0);
                GL.TexCoord3(0, 1, 0);
                GL.Vertex3(0, 1, 0);
                GL.End();
                GL.PopMatrix();
            }));
            GL.invertCulling = true;
            bool inverted = GL.invertCulling;
            GL.SetRevertBackfacing(false);
            Print("invert culling", inverted + " " + GL.invertCulling);
            Print("device calls", Try(() => {
                GL.Viewport(new Rect(0, 0, 32, 32));
                GL.LoadProjectionMatrix(Matrix4x4.Ortho(0, 1, 0, 1, -1, 1));
                GL.MultMatrix(Matrix4x4.TRS(Vector3.zero, Quaternion.identity, Vector3.one));
                GL.modelview = GL.modelview;
                GL.GetGPUProjectionMatrix(Matrix4x4.Perspective(60, 1, 0.3f, 100), true);
                GL.Clear(true, false, new Color(0, 0, 0, 1));
                GL.Clear(false, true, new Color(0, 0, 0, 1), 0.5f);
                GL.Flush();
                GL.RenderTargetBarrier();
                GL.IssuePluginEvent(1);
            }));
            Print("null callback", Try(() => GL.IssuePluginEvent(IntPtr.Zero, 1)));

            Print("random write below", Try(() => Graphics.SetRandomWriteTarget(-1, (RenderTexture)null)));
            Print("random write above", Try(() => Graphics.SetRandomWriteTarget(8, (RenderTexture)null)));
            Print("random write null buffer", Try(() => Graphics.SetRandomWriteTarget(-1, (ComputeBuffer)null)));
            Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null, 0);
            Graphics.SetRenderTarget(texture);
            bool onTexture = RenderTexture.active == texture;
            Graphics.SetRenderTarget((RenderTexture)null);
            Print("texture then screen", onTexture + " " + (RenderTexture.active == null));
            RenderBuffer active = Graphics.activeColorBuffer;
            Print("active color buffer",
                  typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.Instance |
                                                                             BindingFlags.NonPublic).GetValue(active));
            Print("copy texture", Graphics.ConvertTexture(null, null) + " " + Try(() => Graphics.CopyTexture(null, null)));

            Print("screen size", Screen.width + "x" + Screen.height);
            Print("dpi", Screen.dpi > 0);
            bool full = Screen.fullScreen;
            Screen.fullScreen = full;
            Print("full screen", full + " " + Screen.fullScreen);
            Print("resolutions", Screen.resolutions.Length >= 0);
            Screen.sleepTimeout = -2;
            Screen.autorotateToLandscapeLeft = true;
            Print("sleep and rotation", Screen.sleepTimeout + " " + Screen.autorotateToLandscapeLeft + " " +
                                            Screen.autorotateToPortrait);
            Console.WriteLine("Done");
        }
    }
}
