// The game script of the texture copy check: in its first frame it copies a
// 4 x 4 texture with one red texel whole, by element, by mip and by region
// (into a 2D texture and a cube-map face), prints the copied texels as
// "name: value" lines, makes the refused copies the check looks for in the
// log, and prints "Done".
using System;
using OrvexEngine;

namespace TextureCopyCheck
{
    public class TextureCopyScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string C(Color c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }

        static Texture2D Filled(Color color)
        {
            Texture2D texture = new Texture2D(4, 4, 4, false);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    texture.SetPixel(x, y, color);
            texture.Apply(false);
            return texture;
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            Color black = new Color(0f, 0f, 0f, 1f);
            Texture2D source = Filled(black);
            source.SetPixel(1, 2, new Color(1f, 0f, 0f, 1f));
            source.Apply(false);

            Texture2D whole = Filled(new Color(0f, 1f, 0f, 1f));
            Graphics.CopyTexture(source, whole);
            Print("full", C(whole.GetPixel(1, 2)) + " / " + C(whole.GetPixel(0, 0)));

            Texture2D element = Filled(new Color(0f, 1f, 0f, 1f));
            Graphics.CopyTexture(source, 0, element, 0);
            Print("element", C(element.GetPixel(1, 2)));

            Cubemap cube = new Cubemap(4, 4, false);
            Graphics.CopyTexture(source, 0, 0, cube, 2, 0);
            Print("cube face", C(cube.GetPixel(CubemapFace.PositiveY, 1, 2)));

            Texture2D region = Filled(new Color(0f, 0f, 1f, 1f));
            Graphics.CopyTexture(source, 0, 0, 1, 2, 1, 1, region, 0, 0, 3, 0);
            Print("region", C(region.GetPixel(3, 0)) + " / " + C(region.GetPixel(1, 2)));

            // Refused: each logs its error and leaves the destination as it was.
            Graphics.CopyTexture(source, source);
            Graphics.CopyTexture(source, null);
            Graphics.CopyTexture(source, 0, 0, 4, 0, 1, 1, region, 0, 0, 0, 0);
            Graphics.CopyTexture(source, 0, 0, cube, 6, 0);
            Print("after refusals", C(region.GetPixel(0, 0)));

            // Refused conversions answer false.
            Print("convert cube into plane", Graphics.ConvertTexture(cube, whole));
            Print("convert slice into null", Graphics.ConvertTexture(source, 0, null, 0));
            Console.WriteLine("Done");
        }
    }
}
