// The game script of the lens-flare check: it adds a LensFlare to the
// sample's cube and a FlareLayer to the sample's camera, reads the
// component's defaults, writes and reads back brightness, fade speed, colour
// and flare, draws the camera once from script with the flare on screen,
// and calls everything on a wrapper without a native component. It prints
// one "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace LensFlareCheck
{
    public class LensFlareScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string Text(Color c) { return Join(c.r, c.g, c.b, c.a); }

        void Update()
        {
            if (done)
                return;
            done = true;
            LensFlare lens = (LensFlare)gameObject.AddComponent("LensFlare");
            Print("defaults", Join(lens.brightness, lens.fadeSpeed) + " " + Text(lens.color) + " " + (lens.flare == null));

            lens.brightness = 2.5f;
            lens.fadeSpeed = 0.5f;
            lens.color = new Color(1.0f, 0.5f, 0.25f, 1.0f);
            lens.flare = null;
            Print("written", Join(lens.brightness, lens.fadeSpeed) + " " + Text(lens.color) + " " + (lens.flare == null));

            Camera cam = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            // The batch-mode screen has no size: the camera draws into a texture.
            cam.targetTexture = new RenderTexture(64, 32, 24);
            Print("layer", cam.gameObject.AddComponent("FlareLayer") != null);
            cam.Render();
            Print("rendered", true);

            LensFlare none = (LensFlare)FormatterServices.GetUninitializedObject(typeof(LensFlare));
            string[] calls = {
                Outcome(() => { var v = none.brightness; }), Outcome(() => none.brightness = 1.0f),
                Outcome(() => { var v = none.fadeSpeed; }), Outcome(() => none.fadeSpeed = 1.0f),
                Outcome(() => { var v = none.color; }), Outcome(() => none.color = new Color(1, 1, 1, 1)),
                Outcome(() => { var v = none.flare; }), Outcome(() => none.flare = null),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
