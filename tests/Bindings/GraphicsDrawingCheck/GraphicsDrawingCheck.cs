// The game script of the drawing check on the batch-mode device: queued mesh
// draws (plain, instanced within and outside the matrix array, indirect),
// immediate mesh draws before any pass setting, the instance maximum, the
// render-target checks and the GL matrix stack with its limits and loaders.
// It prints one "name: value" line per result, then "Done".
using System;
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
            Console.WriteLine("Done");
        }
    }
}
