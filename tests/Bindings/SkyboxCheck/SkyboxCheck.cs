// The game script of the skybox check: it adds a Skybox to the sample's
// camera, reads its empty material, writes and reads back a material and
// null, draws the camera once from script with the skybox clear, and calls
// the property on a wrapper without a native component. It prints one
// "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace SkyboxCheck
{
    public class SkyboxScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (done)
                return;
            done = true;
            Camera cam = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            Skybox sky = (Skybox)cam.gameObject.AddComponent("Skybox");
            Print("default", sky.material == null);

            Material material = new Material(Shader.FindBuiltin("Internal-ErrorShader.shader"));
            sky.material = material;
            Print("written", sky.material == material);

            // The batch-mode screen has no size: the camera draws into a texture.
            cam.targetTexture = new RenderTexture(64, 32, 24);
            cam.clearFlags = CameraClearFlags.Skybox;
            cam.Render();
            Print("rendered", true);

            sky.material = null;
            Print("cleared", sky.material == null);

            Skybox none = (Skybox)FormatterServices.GetUninitializedObject(typeof(Skybox));
            string[] calls = {
                Outcome(() => { var v = none.material; }), Outcome(() => none.material = null),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
