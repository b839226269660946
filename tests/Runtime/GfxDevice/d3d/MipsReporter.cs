// The render-texture mips of a game on the Direct3D 12 device: after two
// frames a 64 x 64 render texture with mips (generated when asked) gets
// level 0 cleared to one colour and level 5 to another, both read back
// through ReadPixels; then GenerateMips runs and levels 5 (2 x 2) and 6
// (1 x 1) are read back. The values are printed, then the game quits.
using System;
using OrvexEngine;

namespace Scenes
{
    public class MipsReporter : MonoBehaviour
    {
        int frames;

        static string Format(Color color)
        {
            return "(" + Math.Round(color.r * 255) + ", " + Math.Round(color.g * 255) + ", " +
                   Math.Round(color.b * 255) + ", " + Math.Round(color.a * 255) + ")";
        }

        static Color[] ReadLevel(RenderTexture texture, int level, int side)
        {
            Graphics.SetRenderTarget(texture, level, CubemapFace.Unknown, 0);
            Texture2D image = new Texture2D(side, side, 4, false); // RGBA32
            image.ReadPixels(new Rect(0, 0, side, side), 0, 0);
            Color[] pixels = new Color[side * side];
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++)
                    pixels[y * side + x] = image.GetPixel(x, y);
            return pixels;
        }

        void Update()
        {
            if (++frames != 3)
                return;
            try
            {
                Report();
            }
            catch (Exception error)
            {
                Console.WriteLine("MipsReporter: " + error.GetType().Name + ": " + error.Message);
            }
            Application.Quit();
        }

        static void Report()
        {
            RenderTexture texture = new RenderTexture(64, 64, 16);
            texture.useMipMap = true;
            texture.autoGenerateMips = false;
            texture.Create();
            RenderTexture previous = RenderTexture.active;
            // Level 0 orange, level 5 cleared on its own to teal.
            Graphics.SetRenderTarget(texture, 0, CubemapFace.Unknown, 0);
            GL.Clear(false, true, new Color(1.0f, 0.5f, 0.25f, 1.0f));
            Graphics.SetRenderTarget(texture, 5, CubemapFace.Unknown, 0);
            GL.Clear(false, true, new Color(0.0f, 0.5f, 0.5f, 1.0f));
            Color[] before = ReadLevel(texture, 5, 2);
            Color[] top = ReadLevel(texture, 0, 2);
            Graphics.SetRenderTarget(texture, 0, CubemapFace.Unknown, 0);
            texture.GenerateMips();
            Color[] two = ReadLevel(texture, 5, 2);
            Color[] one = ReadLevel(texture, 6, 1);
            Console.WriteLine("MipsReporter: before " + Format(before[0]) + " top " + Format(top[0]) + " level 5 " +
                              Format(two[0]) + " " + Format(two[1]) + " " + Format(two[2]) + " " + Format(two[3]) +
                              " level 6 " + Format(one[0]));
            RenderTexture.active = previous;
            texture.Release();
        }
    }
}
