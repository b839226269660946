// The game script of the render texture check on the batch-mode device: a
// texture's description before and after creation, the refused setters, the
// dimension flags, the depth bits, the power-of-two and enabled answers, the
// active texture and its release, the temporary pool with its overloads,
// stencil support, a destroyed texture's empty buffer and the blits. It
// prints one "name: value" line per result, then "Done".
using System;
using OrvexEngine;

namespace RenderTextureCheck
{
    public class RenderTextureScript : MonoBehaviour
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
                return e.GetType().Name.Replace("Exception", "") + ": " + e.Message;
            }
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            RenderTexture texture = new RenderTexture(64, 32, 16);
            Print("described", texture.width + "x" + texture.height + " depth " + texture.depth + " created " +
                                   texture.IsCreated());
            texture.antiAliasing = 3;
            Print("anti aliasing", texture.antiAliasing);
            texture.useMipMap = false;
            texture.autoGenerateMips = false;
            texture.volumeDepth = 1;
            texture.dimension = 2;
            texture.enableRandomWrite = false;
            texture.format = 0;
            Print("create", texture.Create() + " " + texture.IsCreated());
            texture.width = 64;
            Print("width", texture.width);
            texture.GenerateMips();
            texture.DiscardContents();
            texture.MarkRestoreExpected();
            RenderTexture.active = texture;
            Print("active", RenderTexture.active == texture);
            texture.Release();
            Print("released", texture.IsCreated() + " " + (RenderTexture.active == null));

            RenderTexture first = RenderTexture.GetTemporary(32, 32);
            RenderTexture.ReleaseTemporary(first);
            RenderTexture second = RenderTexture.GetTemporary(32, 32, 0);
            Print("reused", first == second);
            RenderTexture.ReleaseTemporary(second);
            RenderTexture.ReleaseTemporary(second);
            Print("relative", RenderTexture.GetTemporary(0, 32) == null);
            RenderTexture stencil = RenderTexture.GetTemporary(16, 16, 24, 0);
            RenderTexture linear = RenderTexture.GetTemporary(16, 16, 16, 0, RenderTextureReadWrite.Linear);
            Print("temporary overloads", stencil.depth + " " + stencil.format + ", " + linear.depth + " " +
                                             linear.sRGB + " " + linear.antiAliasing);
            Print("stencil", RenderTexture.SupportsStencil(stencil) + " " + RenderTexture.SupportsStencil(linear) +
                                 " " + RenderTexture.SupportsStencil(null));
            RenderTexture.ReleaseTemporary(stencil);
            RenderTexture.ReleaseTemporary(linear);

            RenderTexture shape = new RenderTexture(16, 16, 0);
            shape.isCubemap = true;
            string cube = shape.isCubemap + " " + shape.dimension + " " + shape.isVolume;
            shape.isVolume = true;
            string volume = shape.isVolume + " " + shape.dimension + " " + shape.isCubemap;
            shape.isVolume = false;
            Print("shape", cube + ", " + volume + ", " + shape.dimension);
            string bits = "";
            foreach (int b in new int[] { 0, 16, 17, 24, 32, -8 })
            {
                shape.depth = b;
                bits += (bits.Length == 0 ? "" : " ") + shape.depth;
            }
            Print("depth bits", bits);
            RenderTexture noDepth = RenderTexture.GetTemporary(16, 16, -8);
            Print("temporary minus 8", noDepth.depth);
            RenderTexture.ReleaseTemporary(noDepth);
            shape.enabled = false;
            shape.isPowerOfTwo = false;
            shape.width = 256;
            shape.height = 0;
            string pot = shape.isPowerOfTwo + " " + shape.enabled;
            shape.height = 100;
            Print("power of two", pot + ", " + shape.isPowerOfTwo);
            shape.Create();
            shape.DiscardContents(true, false);
            shape.Release();
            shape.DiscardContents(true, true);
            shape.SetGlobalShaderProperty("_ShapeTex");
            string before = (Shader.GetGlobalTexture("_ShapeTex") == shape) + " ";
            shape.Create();
            shape.SetGlobalShaderProperty("_ShapeTex");
            Print("global shape", before + (Shader.GetGlobalTexture("_ShapeTex") == shape));
            shape.Release();
            Print("global shape released", Shader.GetGlobalTexture("_ShapeTex") == null);
            RenderTexture destroyed = new RenderTexture(4, 4, 0);
            OrvexEngine.Object.DestroyImmediate(destroyed);
            RenderBuffer none = destroyed.colorBuffer;
            Print("destroyed buffer", none.Equals(new RenderBuffer()));
            Print("destroyed member", Try(() => destroyed.Create()).Split(':')[0]);

            RenderTexture buffers = new RenderTexture(32, 16, 24);
            RenderBuffer color = buffers.colorBuffer;
            RenderBuffer depth = buffers.depthBuffer;
            Print("buffers", buffers.IsCreated() + " " + (buffers.GetNativeDepthBufferPtr() != IntPtr.Zero));
            Camera camera = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            camera.SetTargetBuffers(color, depth);
            RenderTexture small = new RenderTexture(8, 8, 24);
            camera.SetTargetBuffers(new RenderBuffer[] { color, small.colorBuffer }, depth);
            camera.SetTargetBuffers(color, new RenderBuffer());
            Print("target buffers", Try(() => camera.SetTargetBuffers((RenderBuffer[])null, depth)).Split(':')[0]);
            camera.SetTargetBuffers(new RenderBuffer(), new RenderBuffer());
            buffers.Release();
            small.Release();

            Graphics.Blit(null, texture);
            Graphics.Blit(texture, null);
            Print("blit material", Try(() => Graphics.Blit(texture, texture, null, 0)));
            Print("multitap", Try(() => Graphics.BlitMultiTap(texture, texture, null, new Vector2(1, 0))));
            Console.WriteLine("Done");
        }
    }
}
