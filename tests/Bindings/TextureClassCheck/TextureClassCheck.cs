// The game script of the texture class check: in its first frame it makes a
// cube map and a volume texture, calls their pixel, mip and apply
// operations, and prints one "name: value" line per result; the array
// textures, which the batch-mode device lacks, are refused at creation, and
// each of their calls on a wrapper without a texture raises. Then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;

namespace TextureClassCheck
{
    public class TextureClassScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string C(Color c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }
        static string C32(Color32 c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }
        // "ok", or the exception's type without the word "Exception" (the
        // check counts a logged exception as a failure), and its message
        // with `message`.
        static string Try(Action call, bool message = false)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                string type = e.GetType().Name.Replace("Exception", "");
                return message ? type + ": " + e.Message : type;
            }
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            CheckCubemap();
            CheckVolume();
            CheckArrays();
            Console.WriteLine("Done");
        }

        static void CheckCubemap()
        {
            Cubemap cube = new Cubemap(4, 4, true);
            Print("cube mipmap count", cube.mipmapCount);
            Print("cube format", cube.format);
            cube.SetPixel(CubemapFace.NegativeY, 1, 2, new Color(1f, 0f, 0f, 1f));
            Print("cube pixel", C(cube.GetPixel(CubemapFace.NegativeY, 1, 2)));
            Color[] face = new Color[16];
            for (int i = 0; i < face.Length; ++i)
                face[i] = new Color(0f, 1f, 1f, 1f);
            cube.SetPixels(face, CubemapFace.PositiveZ, 0);
            Color[] back = cube.GetPixels(CubemapFace.PositiveZ, 0);
            Print("cube pixels", back.Length + " " + C(back[5]));
            Print("cube mip pixels", cube.GetPixels(CubemapFace.PositiveZ, 1).Length);
            Print("cube apply", Try(() => cube.Apply(true, false)));
            Print("cube mip after apply", C(cube.GetPixels(CubemapFace.PositiveZ, 2)[0]));
            Print("cube smooth", Try(() => cube.SmoothEdges(2)));
            Print("cube invalid", Try(() => new Cubemap(4, 200, false), true));
            Print("cube past last mip", cube.GetPixels(CubemapFace.PositiveZ, 7).Length);
            cube.Apply(false, true);
            Print("cube unreadable pixels", Try(() => cube.GetPixels(CubemapFace.PositiveZ, 0)));
        }

        static void CheckVolume()
        {
            Texture3D volume = new Texture3D(4, 4, 2, 4, true);
            Print("volume depth", volume.depth);
            Print("volume format", volume.format);
            Color32[] colors = new Color32[32];
            for (int i = 0; i < colors.Length; ++i)
                colors[i] = new Color32(10, 20, 30, 40);
            volume.SetPixels32(colors, 0);
            Color32[] back = volume.GetPixels32(0);
            Print("volume pixels32", back.Length + " " + C32(back[31]));
            Print("volume apply", Try(() => volume.Apply(true)));
            Print("volume mip after apply", C32(volume.GetPixels32(1)[3]));
            Color[] mip = new Color[4];
            for (int i = 0; i < mip.Length; ++i)
                mip[i] = new Color(1f, 0f, 1f, 0f);
            volume.SetPixels(mip, 1);
            Print("volume mip pixels", volume.GetPixels(1).Length + " " + C(volume.GetPixels(1)[2]));
            Print("volume bad mip", volume.GetPixels32(9).Length);
            Print("volume invalid", Try(() => new Texture3D(4, 4, 4, 10, false), true));
            Texture3D wide = new Texture3D(16, 8, 2, 4, true);
            Print("volume level 2", wide.GetPixels(2).Length);
            wide.Apply(false, true);
            Print("volume unreadable", Try(() => wide.GetPixels32(0)) + " " + Try(() => wide.Apply(true, false)));
        }

        static void CheckArrays()
        {
            Print("array create", Try(() => new Texture2DArray(4, 4, 2, 4, false), true));
            Print("cube array create", Try(() => new CubemapArray(4, 2, 4, false, true), true));
            Texture2DArray array = (Texture2DArray)FormatterServices.GetUninitializedObject(typeof(Texture2DArray));
            string[] arrayCalls = {
                Try(() => { int unused = array.depth; }),
                Try(() => { int unused = array.format; }),
                Try(() => array.SetPixels(new Color[1], 0, 0)),
                Try(() => array.SetPixels32(new Color32[1], 0, 0)),
                Try(() => array.GetPixels(0, 0)),
                Try(() => array.GetPixels32(0, 0)),
                Try(() => array.Apply(false, false)),
            };
            Print("array calls", string.Join(",", arrayCalls));
            CubemapArray cubes = (CubemapArray)FormatterServices.GetUninitializedObject(typeof(CubemapArray));
            string[] cubeCalls = {
                Try(() => { int unused = cubes.cubemapCount; }),
                Try(() => { int unused = cubes.format; }),
                Try(() => cubes.SetPixels(new Color[1], CubemapFace.PositiveX, 0, 0)),
                Try(() => cubes.SetPixels32(new Color32[1], CubemapFace.PositiveX, 0, 0)),
                Try(() => cubes.GetPixels(CubemapFace.PositiveX, 0, 0)),
                Try(() => cubes.GetPixels32(CubemapFace.PositiveX, 0, 0)),
                Try(() => cubes.Apply(false, true)),
            };
            Print("cube array calls", string.Join(",", cubeCalls));
        }
    }
}
