// The game script of the GUI check: it points the sample's camera at a
// render texture (batch mode shows nothing on the screen), gives it a GUI
// layer and two image effects (one opaque-only, one final), places a GUI
// texture over the whole viewport, reads and writes its colour, texture,
// pixel inset and border, asks for its screen rectangle and hit tests with
// and without the camera, asks the layer what lies under a point inside the
// panel before and after the camera drew once from script, draws a texture
// without a texture, and calls everything on wrappers without a native
// component. After the draw it reports what the effects were handed. It
// prints one "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace GUICheck
{
    // Copies the image through and counts its calls.
    public class FinalEffect : MonoBehaviour
    {
        public static int calls;
        public static bool sourceSet;

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            ++calls;
            sourceSet = source != null;
            Graphics.Blit(source, destination);
        }
    }

    public class OpaqueEffect : MonoBehaviour
    {
        public static int calls;
        public static bool destinationSet;

        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            ++calls;
            destinationSet = destination != null;
            Graphics.Blit(source, destination);
        }
    }

    public class GUIScript : MonoBehaviour
    {
        int frame;
        Camera cam;
        GUILayer layer;
        GUITexture panel;

        Vector3 Centre()
        {
            Rect pixels = cam.pixelRect;
            return new Vector3(pixels.x + pixels.width * 0.5f, pixels.y + pixels.height * 0.5f, 0.0f);
        }

        // The layer maps a position's place in the viewport onto the screen
        // (the hidden batch-mode window's 640 x 480), while the panel covers
        // the 64 x 32 viewport: a point by the viewport's lower-left corner
        // lands inside the panel.
        static Vector3 LayerPoint()
        {
            return new Vector3(1.0f, 1.0f, 0.0f);
        }

        void Update()
        {
            ++frame;
            if (frame == 1)
                First();
            else if (frame == 2)
                cam.Render(); // the batch-mode player loop draws no cameras
            else if (frame == 3)
                Third();
        }

        void First()
        {
            cam = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            // Batch mode shows nothing on the screen: the camera draws into
            // a texture, whose size is its viewport.
            cam.targetTexture = new RenderTexture(64, 32, 24);
            Print("viewport", Join(cam.pixelRect.width, cam.pixelRect.height));
            layer = (GUILayer)cam.gameObject.AddComponent("GUILayer");
            Print("layer", layer != null);
            Print("effects", cam.gameObject.AddComponent(typeof(FinalEffect)) != null && cam.gameObject.AddComponent(typeof(OpaqueEffect)) != null);

            GameObject owner = new GameObject("Panel");
            owner.transform.position = new Vector3(0.5f, 0.5f, 0.0f);
            panel = (GUITexture)owner.AddComponent("GUITexture");
            Color color = panel.color;
            Rect inset = panel.pixelInset;
            Print("defaults", Join(color.r, color.a, inset.x, inset.width) + " " + (panel.texture == null));

            Rect pixels = cam.pixelRect;
            Rect whole = panel.GetScreenRect(cam);
            Print("whole viewport", Join(whole.x, whole.y, whole.width - pixels.width, whole.height - pixels.height));
            panel.pixelInset = new Rect(10, 20, -20, -40);
            Rect inside = panel.GetScreenRect(cam);
            Print("inset", Join(inside.x, inside.y, inside.width - pixels.width, inside.height - pixels.height));
            panel.pixelInset = new Rect(0, 0, 0, 0);

            panel.color = new Color(1.0f, 0.25f, 0.0f, 1.0f);
            Print("color", Join(panel.color.r, panel.color.g));
            Texture2D texture = new Texture2D(8, 8);
            panel.texture = texture;
            Print("texture", panel.texture == texture);
            RectOffset border = panel.border;
            panel.border = border;
            Print("border", border != null && panel.border != border);

            Print("hit", panel.HitTest(Centre(), cam) + " " + panel.HitTest(new Vector3(-1, -1, 0), cam));
            Rect screen = panel.GetScreenRect();
            Print("screen rect", Join(screen.width, screen.height));
            // The set changes when the layer draws.
            Print("layer before", layer.HitTest(LayerPoint()) == null);

            Graphics.DrawTexture(new Rect(0, 0, 16, 16), null);

            GUITexture noTexture = (GUITexture)FormatterServices.GetUninitializedObject(typeof(GUITexture));
            GUILayer noLayer = (GUILayer)FormatterServices.GetUninitializedObject(typeof(GUILayer));
            string[] calls = {
                Outcome(() => { Color unused = noTexture.color; }),
                Outcome(() => noTexture.color = new Color(1, 1, 1, 1)),
                Outcome(() => { Texture unused = noTexture.texture; }),
                Outcome(() => noTexture.texture = null),
                Outcome(() => { Rect unused = noTexture.pixelInset; }),
                Outcome(() => noTexture.pixelInset = new Rect()),
                Outcome(() => { RectOffset unused = noTexture.border; }),
                Outcome(() => noTexture.HitTest(Vector3.zero)),
                Outcome(() => noTexture.GetScreenRect()),
                Outcome(() => noLayer.HitTest(Vector3.zero)),
                Outcome(() => panel.border = null, true),
            };
            Print("null calls", string.Join(",", calls));
        }

        void Third()
        {
            Print("layer after", layer.HitTest(LayerPoint()) == panel);
            Print("layer outside", layer.HitTest(new Vector3(-5, -5, 0)) == null);
            Print("final effect", (FinalEffect.calls > 0) + " " + FinalEffect.sourceSet);
            Print("opaque effect", (OpaqueEffect.calls > 0) + " " + OpaqueEffect.destinationSet);
            Console.WriteLine("Done");
        }
    }
}
