// The scripted procedural scene's script: once the three materials have
// rendered, it prints the checker material's input descriptions and their
// visibility, sets inputs past their ranges and prints what they became,
// prints the checker's preset and applies it to the second material,
// rebuilds both at once and prints a hash of each generated texture's pixels
// (and of the image-input material's), freezes the second material and
// prints the message a setter then raises, and quits. Every line starts
// with "procedural: ".
using System;
using OrvexEngine;

namespace Scenes
{
    public class ProceduralReporter : MonoBehaviour
    {
        int frames;
        bool done;

        static void Print(string line)
        {
            Console.WriteLine("procedural: " + line);
        }

        static ProceduralMaterial MaterialOf(string quad)
        {
            GameObject found = GameObject.Find(quad);
            return (ProceduralMaterial)((Renderer)found.GetComponent(typeof(Renderer))).sharedMaterial;
        }

        // FNV-1a over the red, green, blue and alpha bytes of every pixel.
        static string PixelHash(ProceduralMaterial material)
        {
            ProceduralTexture texture = (ProceduralTexture)material.GetGeneratedTextures()[0];
            Color32[] pixels = texture.GetPixels32();
            uint hash = 2166136261;
            foreach (Color32 pixel in pixels)
            {
                foreach (byte b in new byte[] { pixel.r, pixel.g, pixel.b, pixel.a })
                {
                    hash ^= b;
                    hash *= 16777619;
                }
            }
            return texture.name + " " + texture.width + "x" + texture.height + " " + pixels.Length + " " +
                   hash.ToString("x8");
        }

        static string Number(float value)
        {
            return value.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture);
        }

        static void PrintVisibility(ProceduralMaterial material, string when)
        {
            foreach (ProceduralPropertyDescription description in material.GetProceduralPropertyDescriptions())
                Print("visible " + when + " " + description.name + " " +
                      material.IsProceduralPropertyVisible(description.name));
        }

        void Update()
        {
            ProceduralMaterial checker = MaterialOf("Checker Quad");
            ProceduralMaterial second = MaterialOf("Second Quad");
            ProceduralMaterial photo = MaterialOf("Photo Quad");
            if (done || ++frames < 2 || checker.isProcessing || second.isProcessing || photo.isProcessing)
                return;
            done = true;

            foreach (ProceduralPropertyDescription d in checker.GetProceduralPropertyDescriptions())
                Print("input " + d.name + " label " + d.label + " type " + (int)d.type + " range " + d.hasRange +
                      " " + Number(d.minimum) + " " + Number(d.maximum));
            PrintVisibility(checker, "before");
            Print("cached " + checker.isCachedDataAvailable + " behaviour " + (int)checker.loadingBehavior);
            Print("pixels at load " + PixelHash(checker));

            checker.SetProceduralFloat("cells", 40.6f);
            Print("cells " + Number(checker.GetProceduralFloat("cells")));
            checker.SetProceduralFloat("Bias", -3f);
            Print("bias " + Number(checker.GetProceduralFloat("bias")));
            checker.SetProceduralColor("dark", new Color(1.5f, 0.25f, -2f, 1f));
            Color dark = checker.GetProceduralColor("dark");
            Print("dark " + Number(dark.r) + " " + Number(dark.g) + " " + Number(dark.b) + " " + Number(dark.a));
            checker.SetProceduralColor("light", new Color(0.2f, 0.6f, 0.9f, 1f));
            PrintVisibility(checker, "after");

            string preset = checker.preset;
            foreach (string line in preset.Split('\n'))
                Print("preset " + line);
            second.preset = preset;
            Print("second cells " + Number(second.GetProceduralFloat("cells")));

            checker.RebuildTexturesImmediately();
            second.RebuildTexturesImmediately();
            Print("pixels " + PixelHash(checker));
            Print("pixels " + PixelHash(second));
            Print("pixels " + PixelHash(photo));

            second.FreezeAndReleaseSourceData();
            try
            {
                second.SetProceduralFloat("cells", 3f);
                Print("frozen setter raised nothing");
            }
            catch (InvalidOperationException e)
            {
                Print("frozen " + e.Message);
            }
            Print("frozen cells " + Number(second.GetProceduralFloat("cells")));
            Print("done");
            Application.Quit();
        }
    }
}
