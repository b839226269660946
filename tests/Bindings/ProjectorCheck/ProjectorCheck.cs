// The game script of the projector check: it adds a Projector to the
// sample's cube, reads the component's defaults, writes planes that the
// component brings back into range (perspective near 0 and far 0,
// orthographic 5 and 5, then 5 and 4.999, a field of view of 0), writes and
// reads back the ignored layers and the material (the cube's), draws the
// camera once from script with the projector on the cube, and calls
// everything on a wrapper without a native component. It prints one
// "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace ProjectorCheck
{
    public class ProjectorScript : MonoBehaviour
    {
        bool done;

        void Update()
        {
            if (done)
                return;
            done = true;
            Projector p = (Projector)gameObject.AddComponent("Projector");
            Print("defaults", Join(p.nearClipPlane, p.farClipPlane, p.fieldOfView, p.aspectRatio, p.orthographicSize) +
                                  " " + p.orthographic + " " + p.ignoreLayers + " " + (p.material == null));

            p.nearClipPlane = 0.0f;
            p.farClipPlane = 0.0f;
            Print("perspective", Join(p.nearClipPlane, p.farClipPlane));
            p.orthographic = true;
            p.nearClipPlane = 5.0f;
            p.farClipPlane = 5.0f;
            string same = Join(p.farClipPlane);
            p.farClipPlane = 4.999f;
            Print("orthographic", same + " " + Join(p.farClipPlane));
            p.fieldOfView = 0.0f;
            p.orthographicSize = -0.0f;
            Print("shape", (p.fieldOfView > 0.0f && p.fieldOfView < 1e-7f) + " " +
                               (p.orthographicSize > 0.0f && p.orthographicSize < 1e-7f));

            p.ignoreLayers = 48;
            Material material = ((Renderer)gameObject.GetComponent("Renderer")).sharedMaterial;
            p.material = material;
            Print("stored", p.ignoreLayers + " " + (p.material == material) + " " + (material != null));

            p.orthographic = false;
            p.nearClipPlane = 0.1f;
            p.farClipPlane = 100.0f;
            p.fieldOfView = 60.0f;
            p.transform.position = new Vector3(0, 0, -10);
            Camera cam = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            // The batch-mode screen has no size: the camera draws into a texture.
            cam.targetTexture = new RenderTexture(64, 32, 24);
            cam.Render();
            Print("rendered", true);

            Projector none = (Projector)FormatterServices.GetUninitializedObject(typeof(Projector));
            string[] calls = {
                Outcome(() => { var v = none.nearClipPlane; }), Outcome(() => none.nearClipPlane = 1.0f),
                Outcome(() => { var v = none.farClipPlane; }), Outcome(() => none.farClipPlane = 1.0f),
                Outcome(() => { var v = none.fieldOfView; }), Outcome(() => none.fieldOfView = 1.0f),
                Outcome(() => { var v = none.aspectRatio; }), Outcome(() => none.aspectRatio = 1.0f),
                Outcome(() => { var v = none.orthographic; }), Outcome(() => none.orthographic = true),
                Outcome(() => { var v = none.orthographicSize; }), Outcome(() => none.orthographicSize = 1.0f),
                Outcome(() => { var v = none.ignoreLayers; }), Outcome(() => none.ignoreLayers = 1),
                Outcome(() => { var v = none.material; }), Outcome(() => none.material = null),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
