// Layered textures on the OpenGL device, from a game script: a 2D array of
// three 8 x 8 layers and a 4 x 4 x 4 volume, each texel (x, y, layer) of
// its own colour, uploaded with Apply; one layer of each copied on the
// device (Graphics.CopyTexture) into a render texture, read back with
// ReadPixels and printed as "name: r g b a, ..." (rows from the bottom;
// also read into RGBAFloat and RGBAHalf textures, their channels printed as
// the nearest 8-bit value), then "Done". gl_texture_layers_check.py holds the same formula.
using System;
using System.Text;
using OrvexEngine;

namespace GLTextureLayersCheck
{
    public class GLTextureLayersScript : MonoBehaviour
    {
        int frame;

        static Color32 Texel(int x, int y, int layer)
        {
            return new Color32((byte)(20 + 30 * x), (byte)(10 + 25 * y), (byte)(40 + 70 * layer), 255);
        }

        void Update()
        {
            if (++frame != 3)
                return;
            Texture2DArray array = new Texture2DArray(8, 8, 3, 4 /* RGBA32 */, false);
            for (int layer = 0; layer < 3; ++layer)
            {
                Color32[] texels = new Color32[64];
                for (int i = 0; i < 64; ++i)
                    texels[i] = Texel(i % 8, i / 8, layer);
                array.SetPixels32(texels, layer, 0);
            }
            array.Apply(false);
            Report("array layer 2", array, 2, 8);
            Report("array layer 0", array, 0, 8);
            ReportWide("array layer 2 as float", array, 2, 8, 20 /* RGBAFloat */);
            ReportWide("array layer 2 as half", array, 2, 8, 17 /* RGBAHalf */);

            Texture3D volume = new Texture3D(4, 4, 4, 4 /* RGBA32 */, false);
            Color32[] cells = new Color32[64];
            for (int i = 0; i < 64; ++i)
                cells[i] = Texel(i % 4, (i / 4) % 4, i / 16);
            volume.SetPixels32(cells, 0);
            volume.Apply(false);
            Report("volume slice 3", volume, 3, 4);
            Console.WriteLine("Done");
        }

        // The copied layer read back into a half or float texture, each
        // channel printed as the nearest 8-bit value.
        static void ReportWide(string name, Texture source, int element, int size, int format)
        {
            RenderTexture target = new RenderTexture(size, size, 0);
            target.Create();
            Graphics.CopyTexture(source, element, 0, target, 0, 0);
            RenderTexture.active = target;
            Texture2D read = new Texture2D(size, size, format, false);
            read.ReadPixels(new Rect(0f, 0f, size, size), 0, 0);
            RenderTexture.active = null;
            StringBuilder text = new StringBuilder();
            foreach (Color c in read.GetPixels())
            {
                if (text.Length > 0)
                    text.Append(", ");
                text.Append(Math.Round(c.r * 255f)).Append(' ').Append(Math.Round(c.g * 255f)).Append(' ')
                    .Append(Math.Round(c.b * 255f)).Append(' ').Append(Math.Round(c.a * 255f));
            }
            Console.WriteLine(name + ": " + text);
        }

        static void Report(string name, Texture source, int element, int size)
        {
            RenderTexture target = new RenderTexture(size, size, 0);
            target.Create();
            Graphics.CopyTexture(source, element, 0, target, 0, 0);
            RenderTexture.active = target;
            Texture2D read = new Texture2D(size, size, 4 /* RGBA32 */, false);
            read.ReadPixels(new Rect(0f, 0f, size, size), 0, 0);
            read.Apply();
            RenderTexture.active = null;
            StringBuilder text = new StringBuilder();
            foreach (Color32 c in read.GetPixels32())
            {
                if (text.Length > 0)
                    text.Append(", ");
                text.Append(c.r).Append(' ').Append(c.g).Append(' ').Append(c.b).Append(' ').Append(c.a);
            }
            Console.WriteLine(name + ": " + text);
        }
    }
}
