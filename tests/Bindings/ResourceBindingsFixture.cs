// Hostile arguments for the texture and mesh groups' calls, for the resource
// bindings suite: each probe makes its object, runs one table of calls with
// sizes, levels, indices, pointers and arrays no script should pass, and
// answers one outcome per call ("ok", "null", a value, or "Type: message"),
// joined by "|". Private calls are reached by reflection so that the native
// checks, not the managed wrappers, meet the arguments.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using OrvexEngine;

namespace OrvexResourceFixture
{
    public static class Probe
    {
        static string Outcome(Func<object> call)
        {
            try
            {
                object result = call();
                if (result == null)
                    return "null";
                Array array = result as Array;
                return array != null ? "[" + array.Length + "]" : result.ToString();
            }
            catch (TargetInvocationException wrapped)
            {
                return wrapped.InnerException.GetType().Name + ": " + wrapped.InnerException.Message;
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }
        static string Run(params Func<object>[] calls)
        {
            List<string> outcomes = new List<string>();
            foreach (Func<object> call in calls)
                outcomes.Add(Outcome(call));
            return string.Join("|", outcomes.ToArray());
        }
        static object Private(object target, string name, params object[] arguments)
        {
            const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance |
                                       BindingFlags.Static;
            return target.GetType().GetMethod(name, flags).Invoke(target, arguments);
        }
        static object Static(Type type, string name, params object[] arguments)
        {
            const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static;
            return type.GetMethod(name, flags).Invoke(null, arguments);
        }

        public static string Texture2DSizes()
        {
            Texture2D texture = new Texture2D(4, 4, 4, true);
            return Run(() => texture.GetPixels(0, 0, 65536, 65537, 0),
                       () => texture.GetPixels(0, 0, -1, 4, 0),
                       () => texture.GetPixels(0, 0, int.MaxValue, 2, 0),
                       () => texture.GetPixels(0, 0, 0, 4, 0),
                       () => texture.GetPixels(0, 0, 4, 4, 99),
                       () => texture.GetPixels32(-1),
                       () => texture.GetPixels32(int.MaxValue),
                       () => { texture.SetPixels32(0, 0, 65536, 65536, new Color32[16], 0); return "ok"; },
                       () => { texture.SetPixels32(0, 0, -65536, 65536, new Color32[16], 0); return "ok"; },
                       () => { texture.SetPixels32(0, 0, 4, 4, new Color32[16], -1); return "ok"; },
                       () => { texture.SetPixels32(new Color32[16], 3); return "ok"; },
                       () => { texture.SetPixels(0, 0, 4, 4, new Color[3], 0); return "ok"; },
                       () => { texture.SetPixels(0, 0, 4, 4, null, 0); return "ok"; });
        }

        public static string Texture2DRawData()
        {
            Texture2D texture = new Texture2D(4, 4, 4, false);
            byte[] image = new byte[64];
            for (int i = 0; i < image.Length; ++i)
                image[i] = (byte)i;
            GCHandle pinned = GCHandle.Alloc(image, GCHandleType.Pinned);
            try
            {
                IntPtr address = pinned.AddrOfPinnedObject();
                return Run(() => { texture.LoadRawTextureData(IntPtr.Zero, 64); return "ok"; },
                           () => { texture.LoadRawTextureData(address, -5); return "ok"; },
                           () => { texture.LoadRawTextureData(address, 63); return "ok"; },
                           // More than one image is promised: one image is copied.
                           () => { texture.LoadRawTextureData(address, int.MaxValue); return texture.GetPixels32()[15].a; },
                           () => { texture.LoadRawTextureData((byte[])null); return "ok"; },
                           () => texture.GetRawTextureData(),
                           () => texture.LoadImage(null),
                           () => texture.LoadImage(new byte[] { 0x89, 0x50, 0x4E, 0x47 }),
                           () => texture.Resize(-4, 4),
                           () => texture.Resize(16385, 1, 4, false));
            }
            finally
            {
                pinned.Free();
            }
        }

        // The native handle as a pointer and as an int, and the texel size
        // and dimension of a 128 x 64 texture.
        public static string TextureBase()
        {
            Texture2D texture = new Texture2D(128, 64, 4, false);
            return Run(() => texture.GetNativeTexturePtr().ToInt64() == texture.GetNativeTextureID(),
                       () => texture.GetNativeTextureID(),
                       () => texture.texelSize.x.ToString("R") + " " + texture.texelSize.y.ToString("R") + " " +
                                 texture.dimension + " " + texture.width + " " + texture.height,
                       () => { SetSampler(texture); return texture.filterMode + " " + texture.anisoLevel + " " +
                                                           texture.wrapMode + " " + texture.mipMapBias.ToString("R"); });
        }

        static Texture2D sampled;
        static void SetSampler(Texture texture)
        {
            texture.filterMode = 2;
            texture.anisoLevel = 3;
            texture.wrapMode = 1;
            texture.mipMapBias = -0.5f;
        }
        // New sampler values on a texture, then the same values again.
        public static string TextureSamplerNew()
        {
            sampled = new Texture2D(8, 8, 4, false);
            sampled.filterMode = 0;
            sampled.anisoLevel = 1;
            sampled.wrapMode = 0;
            sampled.mipMapBias = 0f;
            SetSampler(sampled);
            return "ok";
        }
        public static string TextureSamplerSame()
        {
            SetSampler(sampled);
            return "ok";
        }

        // (10.9, 4.2, 63.7, 31.9) into a texture large enough for the block.
        public static string Texture2DReadPixels()
        {
            Texture2D texture = new Texture2D(128, 64, 4, false);
            return Run(() => { texture.ReadPixels(new Rect(10.9f, 4.2f, 63.7f, 31.9f), 0, 0, false); return "ok"; });
        }

        public static string TextureClassSizes()
        {
            Texture3D volume = new Texture3D(16, 8, 2, 4, true);
            Cubemap cube = new Cubemap(4, 4, true);
            return Run(() => volume.GetPixels(2),
                       () => volume.GetPixels(40),
                       () => volume.GetPixels32(-3),
                       () => { volume.SetPixels(new Color[1], 0); return "ok"; },
                       () => { volume.SetPixels32(null, 0); return "ok"; },
                       () => cube.GetPixels(CubemapFace.PositiveX, 7),
                       () => cube.GetPixels((CubemapFace)9, 0),
                       () => { cube.SetPixels(new Color[2], CubemapFace.PositiveX, 0); return "ok"; },
                       () => new Texture3D(-1, 4, 4, 4, false),
                       () => new Cubemap(0, 4, false));
        }

        public static string MeshChannels()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[4];
            return Run(() => { Private(mesh, "SetArrayForChannelImpl", 8, 0, 3, new Vector3[4], 4); return "ok"; },
                       () => { Private(mesh, "SetArrayForChannelImpl", -1, 0, 3, new Vector3[4], 4); return "ok"; },
                       () => { Private(mesh, "SetArrayForChannelImpl", 0, 0, 3, new Vector3[2], 4); return "ok"; },
                       () => { Private(mesh, "SetArrayForChannelImpl", 0, 0, 3, new Vector3[2], -7); return "ok"; },
                       () => { Private(mesh, "SetArrayForChannelImpl", 1, 0, 3, new Vector2[4], 4); return "ok"; },
                       () => { Private(mesh, "SetArrayForChannelImpl", 3, 0, 9, new Vector2[4], 4); return "ok"; },
                       () => Private(mesh, "GetAllocArrayFromChannelImpl", 12, 0, 3),
                       () => Private(mesh, "GetAllocArrayFromChannelImpl", 3, 0, 7),
                       () => { Private(mesh, "GetArrayFromChannelImpl", 0, 0, 3, new Vector3[1]); return "ok"; },
                       () => { Private(mesh, "SetTrianglesImpl", 0, new int[3], 6, true); return "ok"; },
                       () => { Private(mesh, "SetIndicesImpl", 0, MeshTopology.Lines, new int[2], int.MinValue, true); return "ok"; },
                       () => mesh.vertexCount);
        }

        public static string MeshListsAndShapes()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[3];
            mesh.triangles = new int[] { 0, 1, 2 };
            List<int> list = new List<int>(4);
            return Run(() => { Static(typeof(Mesh), "ResizeList", list, 5); return list.Count; },
                       () => { Static(typeof(Mesh), "ResizeList", list, -1); return list.Count; },
                       () => { Static(typeof(Mesh), "ResizeList", list, 4); return list.Count; },
                       () => { Static(typeof(Mesh), "ResizeList", new object(), 1); return "ok"; },
                       () => { Static(typeof(Mesh), "ResizeList", null, 1); return "ok"; },
                       () => Static(typeof(Mesh), "ExtractArrayFromList", (object)null),
                       () => { mesh.GetTriangles((List<int>)null, 0); return "ok"; },
                       () => { mesh.AddBlendShapeFrame("A", 1f, new Vector3[2], null, null); return mesh.blendShapeCount; },
                       () => { mesh.AddBlendShapeFrame("A", 1f, null, null, null); return mesh.blendShapeCount; },
                       () => { mesh.AddBlendShapeFrame(null, 1f, new Vector3[3], new Vector3[4], null); return mesh.blendShapeCount; },
                       () => mesh.GetBlendShapeName(-1),
                       () => mesh.GetBlendShapeFrameCount(int.MaxValue),
                       () => mesh.GetNativeVertexBufferPtr(-1),
                       () => mesh.GetIndexCount(int.MinValue),
                       () => { mesh.CombineMeshes(null); return "ok"; },
                       () => { mesh.CombineMeshes(new CombineInstance[] { new CombineInstance() }); return mesh.vertexCount; });
        }
    }
}
