// The game script of the canvas renderer check: it adds a renderer to the
// sample's cube (no canvas above it), sets and reads its values, tries
// material indices outside the list and a negative count, and calls a few
// members on a wrapper without a native renderer. It prints one
// "name: value" line per result, then "Done".
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace CanvasRendererCheck
{
    public class CanvasRendererScript : MonoBehaviour
    {
        bool done;

        void Update()
        {
            if (done)
                return;
            done = true;
            CanvasRenderer renderer = (CanvasRenderer)gameObject.AddComponent("CanvasRenderer");
            Print("added", renderer != null);
            renderer.SetColor(new Color(0.25f, 0.5f, 0.75f, 1.0f));
            renderer.SetAlpha(0.5f);
            Color color = renderer.GetColor();
            Print("color", Join(color.r, color.g, color.b, color.a));
            Print("alpha", renderer.GetAlpha());
            renderer.EnableRectClipping(new Rect(1, 2, 3, 4));
            Print("clipping", renderer.hasRectClipping);
            renderer.DisableRectClipping();
            Print("clipping off", renderer.hasRectClipping);

            renderer.materialCount = 2;
            renderer.materialCount = -5;
            Print("material count", renderer.materialCount);
            Material material = ((Renderer)GetComponent("MeshRenderer")).sharedMaterial;
            renderer.SetMaterial(material, 1);
            renderer.SetMaterial(material, 2);
            renderer.SetMaterial(material, -1);
            Print("material", renderer.GetMaterial(1) == material);
            Print("material at count", renderer.GetMaterial(2) == null);
            Print("material below", renderer.GetMaterial(-1) == null);
            renderer.popMaterialCount = 1;
            Print("pop material", renderer.GetPopMaterial(0) == null);

            renderer.cull = true;
            renderer.hasPopInstruction = true;
            Print("switches", renderer.cull + "," + renderer.hasPopInstruction);
            Print("depths", renderer.relativeDepth + "," + renderer.absoluteDepth);
            renderer.SetMesh(null);
            renderer.SetTexture(null);
            renderer.SetAlphaTexture(null);
            renderer.Clear();
            Print("cleared", renderer.materialCount + "," + renderer.GetColor().r + "," + renderer.hasMoved);

            CanvasRenderer none = (CanvasRenderer)FormatterServices.GetUninitializedObject(typeof(CanvasRenderer));
            string[] calls = {
                Outcome(() => none.SetColor(Color.white)),
                Outcome(() => { int unused = none.materialCount; }),
                Outcome(() => none.SetMaterial(null, 0)),
                Outcome(() => none.Clear()),
            };
            Print("calls", string.Join(",", calls));
            System.Console.WriteLine("Done");
        }
    }
}
