// Ten cubes made from the sample's cube by Instantiate, in a layout that is
// not symmetric top to bottom, so a picture turned upside down shows. The
// cube draws with a white material of the unlit default shader
// ("Orvex/Default Unlit", found by name) instead of the sample's lit one.
// The scene is picked by ORVEX_SCENE:
//   own            every cube with a material of its own (default quality)
//   own-aa0        the same with anti-aliasing off
//   shared         every cube with the one unlit material
//   second-camera  own, and a second camera drawing into the upper right
//                  quarter of the window from further back over red
//   second-camera-aa0  the same with anti-aliasing off
//   line           own, and a line renderer of two points with the cube's
//                  material across the window between the rows
//   own-quality2   own, played with -screen-quality 2
//   sprite         own, and a sprite of a 4 x 4 texture of (0.25, 0.125, 0)
//                  above the rows, drawn with the GUI texture shader (texture
//                  times twice the vertex colour)
//   render-texture own, drawn by Camera.Render into a render texture, read
//                  back with ReadPixels and written to ORVEX_SCENE_PNG
// It logs "check: ready" once the frames have settled (and the file is
// written). several_renderers_check.py holds the same values.
using System;
using System.IO;
using OrvexEngine;
using Object = OrvexEngine.Object;

namespace SeveralRenderersCheck
{
    public class SeveralRenderersScript : MonoBehaviour
    {
        static readonly Vector3[] Places = {
            new Vector3(-4f, -1.5f, 0f), new Vector3(-2f, -1.5f, 0f), new Vector3(0f, -1.5f, 0f),
            new Vector3(2f, -1.5f, 0f), new Vector3(4f, -1.5f, 0f), new Vector3(-4f, 1.2f, 0f),
            new Vector3(-2f, 1.2f, 0f), new Vector3(0f, 1.2f, 0f), new Vector3(2f, 1.2f, 0f),
            new Vector3(4f, 3.2f, 0f),
        };

        string scene;
        int frame;

        void Start()
        {
            scene = Environment.GetEnvironmentVariable("ORVEX_SCENE") ?? "own";
            if (scene.EndsWith("-aa0"))
                QualitySettings.antiAliasing = 0;
            bool own = scene != "shared";
            Material unlit = new Material(Shader.Find("Orvex/Default Unlit"));
            unlit.SetColor("_Color", new Color(1f, 1f, 1f, 1f));
            ((Renderer)GetComponent("MeshRenderer")).sharedMaterial = unlit;
            for (int i = 1; i < Places.Length; ++i)
            {
                GameObject copy = (GameObject)Object.Instantiate(gameObject);
                copy.transform.position = Places[i];
                Object.Destroy(copy.GetComponent("SeveralRenderersScript"));
                if (own)
                {
                    Renderer renderer = (Renderer)copy.GetComponent("MeshRenderer");
                    renderer.sharedMaterial = new Material(renderer.sharedMaterial);
                }
            }
            transform.position = Places[0];
            if (scene.StartsWith("second-camera"))
            {
                Camera second = (Camera)new GameObject("Second Camera").AddComponent("Camera");
                second.transform.position = new Vector3(0f, 1f, -20f);
                second.rect = new Rect(0.5f, 0.5f, 0.5f, 0.5f);
                second.backgroundColor = new Color(0.8f, 0.2f, 0.2f, 1f);
                second.depth = 0f;
            }
            if (scene == "line")
            {
                LineRenderer line = (LineRenderer)new GameObject("Line").AddComponent("LineRenderer");
                line.positionCount = 2;
                line.SetPosition(0, new Vector3(-5f, 0f, -1f));
                line.SetPosition(1, new Vector3(5f, 0f, -1f));
                line.startWidth = 0.5f;
                line.endWidth = 0.5f;
                line.sharedMaterial = ((Renderer)GetComponent("MeshRenderer")).sharedMaterial;
            }
            if (scene == "sprite")
            {
                Texture2D texture = new Texture2D(4, 4);
                Color[] pixels = new Color[16];
                for (int i = 0; i < pixels.Length; ++i)
                    pixels[i] = new Color(0.25f, 0.125f, 0f, 1f);
                texture.SetPixels(0, 0, 4, 4, pixels, 0);
                texture.Apply();
                GameObject holder = new GameObject("Sprite");
                SpriteRenderer sprite = (SpriteRenderer)holder.AddComponent("SpriteRenderer");
                sprite.sprite = Sprite.Create(texture, new Rect(0f, 0f, 4f, 4f), new Vector2(0.5f, 0.5f), 2f);
                sprite.sharedMaterial = new Material(Shader.Find("Hidden/Internal-GUITexture"));
                holder.transform.position = new Vector3(0f, 3.4f, 0f);
            }
            Debug.Log("check: scene=" + scene + " quality=" + QualitySettings.GetQualityLevel() + " aa=" +
                      QualitySettings.antiAliasing);
        }

        void Update()
        {
            if (++frame != 20)
                return;
            if (scene == "render-texture")
                WriteRenderedTexture();
            Debug.Log("check: ready");
        }

        void WriteRenderedTexture()
        {
            Camera camera = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            RenderTexture target = new RenderTexture(320, 240, 24);
            camera.targetTexture = target;
            camera.Render();
            RenderTexture.active = target;
            Texture2D read = new Texture2D(320, 240, 3 /* RGB24 */, false);
            read.ReadPixels(new Rect(0f, 0f, 320f, 240f), 0, 0);
            read.Apply();
            RenderTexture.active = null;
            camera.targetTexture = null;
            File.WriteAllBytes(Environment.GetEnvironmentVariable("ORVEX_SCENE_PNG"), read.EncodeToPNG());
        }
    }
}
