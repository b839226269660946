// The game script of the texture check: in its first frame it makes 2D
// textures, calls their pixel, readback, encoding, compression, loading and
// atlas operations and prints one "name: value" line per result; the PNG,
// JPEG and EXR files of one 4 x 4 picture are printed in base64 for the
// outside readers, and each image file the check put in "texture-fixtures"
// is loaded and its pixels printed the same way. Then "Done".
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

        void Update()
        {
            if (done)
                return;
            done = true;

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
