// The game script of the texture check: in its first frame it makes 2D
// textures, calls their pixel, readback, encoding, compression, loading and
// atlas operations and prints one "name: value" line per result; the PNG,
// JPEG and EXR files of one 4 x 4 picture are printed in base64 for the
// outside readers, and each image file the check put in "texture-fixtures"
// is loaded and its pixels printed the same way. The base class's sampler
// settings and switches, the raw bytes of a picture (with its PNG), a
// resize and the bytes loaded back are printed too. Then "Done".
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using OrvexEngine;

namespace TextureCheck
{
    public class TextureScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static int B(float value) { return (int)Math.Round(value * 255.0); }
        // Float colours as bytes.
        static string C(Color c) { return B(c.r) + " " + B(c.g) + " " + B(c.b) + " " + B(c.a); }
        static string C32(Color32 c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }
        static string R(Rect r) { return F(r.x) + " " + F(r.y) + " " + F(r.width) + " " + F(r.height); }
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        // The 4 x 4 picture: red rises with x, green with y, blue 60, alpha 255.
        static Color32[] Picture()
        {
            Color32[] pixels = new Color32[16];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    pixels[y * 4 + x] = new Color32((byte)(x * 80), (byte)(y * 80), 60, 255);
            return pixels;
        }

        static string Try(Action call)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name.Replace("Exception", "");
            }
        }
        static string Base64(Color32[] pixels)
        {
            byte[] raw = new byte[pixels.Length * 4];
            for (int i = 0; i < pixels.Length; ++i)
            {
                raw[i * 4] = pixels[i].r;
                raw[i * 4 + 1] = pixels[i].g;
                raw[i * 4 + 2] = pixels[i].b;
                raw[i * 4 + 3] = pixels[i].a;
            }
            return Convert.ToBase64String(raw);
        }
        static bool Same(byte[] a, byte[] b)
        {
            if (a == null || b == null || a.Length != b.Length)
                return false;
            for (int i = 0; i < a.Length; ++i)
                if (a[i] != b[i])
                    return false;
            return true;
        }

        // The base class: sampler settings, the engine-wide switches, the
        // texel size, dimension and native handle.
        static void CheckTextureBase()
        {
            Texture2D sampled = new Texture2D(64, 32, 4, true);
            sampled.filterMode = 2;
            sampled.anisoLevel = 5;
            sampled.wrapMode = 1;
            sampled.mipMapBias = -0.5f;
            sampled.filterMode = 2;
            Print("sampler", sampled.filterMode + " " + sampled.anisoLevel + " " + sampled.wrapMode + " " +
                                 F(sampled.mipMapBias));
            Texture.masterTextureLimit = 1;
            string limit = Texture.masterTextureLimit + " ";
            Texture.masterTextureLimit = 0;
            Print("master limit", limit + Texture.masterTextureLimit);
            Texture.anisotropicFiltering = 2;
            string mode = Texture.anisotropicFiltering + " ";
            Texture.anisotropicFiltering = 1;
            Texture.SetGlobalAnisotropicFilteringLimits(-1, -1);
            Print("aniso mode", mode + Texture.anisotropicFiltering);
            Vector2 texel = sampled.texelSize;
            Print("texel size", F(texel.x) + " " + F(texel.y));
            Print("dimension", sampled.dimension + " " + sampled.width + " " + sampled.height);
            Print("mips and format", sampled.mipmapCount + " " + sampled.format);
            Print("native handle", sampled.GetNativeTexturePtr().ToInt64() == sampled.GetNativeTextureID());
            Print("built in", C(Texture2D.whiteTexture.GetPixel(0, 0)) + ", " + C(Texture2D.blackTexture.GetPixel(0, 0)));
        }

        // Raw bytes, resizing and the refusals of the 2D texture calls.
        static void CheckRawAndLimits()
        {
            Texture2D raw = new Texture2D(4, 4, 4, false);
            raw.SetPixels32(Picture());
            byte[] bytes = raw.GetRawTextureData();
            Console.WriteLine("raw64: " + Convert.ToBase64String(bytes));
            Console.WriteLine("rawpng64: " + Convert.ToBase64String(raw.EncodeToPNG()));
            Print("resize", raw.Resize(8, 2));
            Print("resized", raw.width + " " + raw.height + " " + raw.format + " " + raw.GetRawTextureData().Length);
            raw.LoadRawTextureData(bytes);
            Console.WriteLine("reloaded64: " + Base64(raw.GetPixels32()));
            raw.LoadRawTextureData(new byte[0]);
            byte[] shortBytes = new byte[bytes.Length - 1];
            Print("raw one short", Try(() => raw.LoadRawTextureData(shortBytes)));
            Print("raw resize with format", raw.Resize(2, 2, 3, false) + " " + raw.format + " " +
                                                raw.GetRawTextureData().Length);

            Texture2D gone = new Texture2D(4, 4, 4, false);
            gone.Apply(false, true);
            Print("unreadable", Try(() => gone.GetPixel(0, 0)) + " " + Try(() => gone.SetPixels32(Picture())) + " " +
                                    Try(() => gone.Resize(2, 2)) + " " + Try(() => gone.EncodeToPNG()) + " " +
                                    Try(() => gone.LoadRawTextureData(bytes)));
            Print("unreadable resize", gone.Resize(2, 2, 4, false));
            Print("unreadable raw", gone.GetRawTextureData().Length);

            Print("create 16385", Try(() => new Texture2D(16385, 4)));
            Texture2D limits = new Texture2D(4, 4, 4, true);
            limits.SetPixels32(Picture(), limits.mipmapCount);
            limits.SetPixels32(0, 0, 65536, 65536, new Color32[16], 0);
            limits.SetPixels32(0, 0, 4, 5, new Color32[16], 0);
            Print("huge block", limits.GetPixels(0, 0, 65536, 65537, 0) == null);
            Print("empty block", limits.GetPixels(0, 0, 0, 4, 0).Length);
            Print("bad mip 32", limits.GetPixels32(limits.mipmapCount) == null);
            Texture2D dxt = new Texture2D(10, 6, 10, true);
            Print("dxt level 1", dxt.GetPixels32(1).Length);
            Texture2D photo = new Texture2D(4, 4, 4, false);
            photo.SetPixels32(Picture());
            Print("jpg quality clamped", Same(photo.EncodeToJPG(-5), photo.EncodeToJPG(0)) + " " +
                                             Same(photo.EncodeToJPG(250), photo.EncodeToJPG(100)));
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            CheckTextureBase();
            CheckRawAndLimits();

            Texture2D texture = new Texture2D(4, 4, 4, false);
            texture.SetPixels32(Picture());
            Print("pixel 1 2", C(texture.GetPixel(1, 2)));
            Print("pixel wrapped", C(texture.GetPixel(-1, 0)));
            Print("bilinear", C(texture.GetPixelBilinear(0.0f, 0.0f)));
            texture.SetPixel(0, 0, new Color(1f, 1f, 1f, 1f));
            Print("set pixel", C32(texture.GetPixels32()[0]));
            texture.SetPixels(2, 2, 2, 1, new Color[] { new Color(0f, 0f, 1f, 1f), new Color(0f, 1f, 0f, 1f) }, 0);
            Color[] block = texture.GetPixels(2, 2, 2, 1, 0);
            Print("set pixels", block.Length + " " + C(block[0]) + " " + C(block[1]));
            texture.SetPixels32(1, 1, 1, 1, new Color32[] { new Color32(9, 8, 7, 6) }, 0);
            Print("block of 32", C32(texture.GetPixels32(0)[5]));
            texture.SetPixels32(new Color32[15]);
            Print("short array unchanged", C32(texture.GetPixels32(0)[5]));

            Texture2D picture = new Texture2D(4, 4, 4, false);
            picture.SetPixels32(Picture());
            picture.Apply(false);
            Console.WriteLine("png64: " + Convert.ToBase64String(picture.EncodeToPNG()));
            Console.WriteLine("jpg64: " + Convert.ToBase64String(picture.EncodeToJPG(90)));
            Texture2D hdr = new Texture2D(4, 4, 17, false);
            hdr.SetPixel(0, 3, new Color(2f, 0.5f, 0.25f, 1f));
            Console.WriteLine("exr64: " + Convert.ToBase64String(hdr.EncodeToEXR(Texture2D.EXRFlagZIP)));
            Print("exr of bytes", picture.EncodeToEXR() == null);

            Texture2D loaded = new Texture2D(2, 2);
            Print("load png", loaded.LoadImage(picture.EncodeToPNG()));
            Print("loaded pixel 3 1", C32(loaded.GetPixels32()[1 * 4 + 3]));
            Print("load garbage", loaded.LoadImage(new byte[] { 1, 2, 3 }));
            Print("fallback pixels", loaded.GetPixels32().Length);

            Texture2D read = new Texture2D(8, 8, 4, false);
            read.SetPixels32(new Color32[64]);
            read.ReadPixels(new Rect(-2f, 0f, 20f, 3f), 1, 1, false);
            Print("read pixels", C32(read.GetPixels32()[9]));

            Texture2D compressed = new Texture2D(8, 8, 3, true);
            compressed.Compress(false);
            Print("compressed png", compressed.EncodeToPNG() == null);
            Print("compressed pixels", compressed.GetPixels32(3).Length);

            Texture2D atlas = new Texture2D(1, 1);
            Rect[] rects = atlas.PackTextures(new Texture2D[] { picture, texture, picture, null }, 0, 64);
            Print("pack count", rects.Length);
            Print("pack first", R(rects[0]));
            Print("pack repeat", R(rects[2]) == R(rects[0]));
            Print("pack null", R(rects[3]));

            Vector2[] sizes = new Vector2[] { new Vector2(256f, 128f) };
            List<Rect> results = new List<Rect>();
            Print("atlas", Texture2D.GenerateAtlas(sizes, 0, 128, results));
            Print("atlas rect", results.Count + " " + R(results[0]));
            Print("atlas size written back", F(sizes[0].x) + " " + F(sizes[0].y));
            List<Rect> untouched = new List<Rect>();
            untouched.Add(new Rect(1f, 2f, 3f, 4f));
            Print("atlas too small", Texture2D.GenerateAtlas(new Vector2[] { new Vector2(64f, 64f), new Vector2(64f, 64f) }, 0, 64, untouched));
            Print("atlas list kept", untouched.Count + " " + R(untouched[0]));
            if (Directory.Exists("texture-fixtures"))
            {
                string[] files = Directory.GetFiles("texture-fixtures");
                Array.Sort(files, StringComparer.Ordinal);
                foreach (string path in files)
                {
                    Texture2D fixture = new Texture2D(2, 2);
                    bool ok = fixture.LoadImage(File.ReadAllBytes(path));
                    Color32[] pixels = fixture.GetPixels32();
                    byte[] raw = new byte[pixels.Length * 4];
                    for (int i = 0; i < pixels.Length; ++i)
                    {
                        raw[i * 4] = pixels[i].r;
                        raw[i * 4 + 1] = pixels[i].g;
                        raw[i * 4 + 2] = pixels[i].b;
                        raw[i * 4 + 3] = pixels[i].a;
                    }
                    Console.WriteLine("fixture " + Path.GetFileName(path) + ": " + ok + " " + Convert.ToBase64String(raw));
                }
            }
            Console.WriteLine("Done");
        }
    }
}
