// The many-objects frame: ORVEX_CUBES cubes (default 1000) made from the
// sample's cube by Instantiate, each with a material of its own (or, with
// ORVEX_SHARED=1, all with the cube's one material), laid out in a square
// grid that fills the camera's view at z = 0. Vertical sync is off, so the
// frame rate is what the player's path costs. After 30 frames and 1.5
// seconds of warm-up it times ORVEX_FRAMES frames (default 200) and logs
//   bench: cubes=<N> frames=<F> ms_per_frame=<ms>
// then quits. bench/many_objects_bench.py reads the line.
using System;
using OrvexEngine;
using Object = OrvexEngine.Object;

namespace ManyObjectsBench
{
    public class ManyObjectsScript : MonoBehaviour
    {
        const int WarmUp = 30;
        const float WarmUpSeconds = 1.5f;
        int cubes;
        int frames;
        int frame;
        float start;
        float firstUpdate;
        int timed = -1;
        static readonly string[] SampleObjects = {"Monitor Camera", "Monitor", "Ground", "Checker Panel", "Badge",
                                                  "Line", "Point Light"};

        static int FromEnvironment(string name, int fallback)
        {
            string text = Environment.GetEnvironmentVariable(name);
            int value;
            return text != null && int.TryParse(text, out value) && value > 0 ? value : fallback;
        }

        void Start()
        {
            QualitySettings.vSyncCount = 0;
            // The floor draws one sample a pixel and casts no shadows;
            // ORVEX_AA and ORVEX_SHADOWS keep the quality level's
            // anti-aliasing and shadows instead.
            if (Environment.GetEnvironmentVariable("ORVEX_AA") != "1")
                QualitySettings.antiAliasing = 0;
            if (Environment.GetEnvironmentVariable("ORVEX_SHADOWS") != "1")
                QualitySettings.shadows = 0;
            // The field alone, as the floor draws it: the sample's other
            // objects, its second camera (which draws the whole field again
            // into the monitor's texture) and its point light (a second pass
            // over the cubes it reaches) go, and the camera clears colour and
            // depth instead of drawing the sky. ORVEX_SAMPLE_SCENE=1 keeps
            // the sample's scene.
            if (Environment.GetEnvironmentVariable("ORVEX_SAMPLE_SCENE") != "1")
            {
                foreach (string name in SampleObjects)
                {
                    GameObject other = GameObject.Find(name);
                    if (other != null)
                        other.SetActive(false);
                }
                Camera.main.clearFlags = CameraClearFlags.SolidColor;
            }
            cubes = FromEnvironment("ORVEX_CUBES", 1000);
            frames = FromEnvironment("ORVEX_FRAMES", 200);
            bool shared = Environment.GetEnvironmentVariable("ORVEX_SHARED") == "1";
            // The camera at (0, 1, -10) with a 60 degree vertical field sees
            // about 15.4 x 11.5 units at z = 0 in a 4:3 window.
            int side = (int)Math.Ceiling(Math.Sqrt(cubes));
            float cell = 10.0f / side;
            float size = cell * 0.6f;
            for (int i = 0; i < cubes; ++i)
            {
                GameObject cube = i == 0 ? gameObject : (GameObject)Object.Instantiate(gameObject);
                if (i > 0)
                    Object.Destroy(cube.GetComponent("ManyObjectsScript"));
                cube.transform.position = new Vector3(-5.0f + cell * (i % side + 0.5f),
                                                      -4.0f + cell * (i / side + 0.5f), 0f);
                cube.transform.localScale = new Vector3(size, size, size);
                if (!shared)
                {
                    Renderer renderer = (Renderer)cube.GetComponent("MeshRenderer");
                    renderer.sharedMaterial = new Material(renderer.sharedMaterial);
                }
            }
        }

        void Update()
        {
            float now = Time.realtimeSinceStartup;
            if (frame == 0)
                firstUpdate = now;
            ++frame;
            // The warm-up also outlasts the splash screen's closing fade.
            if (timed < 0 && frame >= WarmUp && now - firstUpdate >= WarmUpSeconds)
            {
                timed = 0;
                start = now;
                return;
            }
            if (timed >= 0 && ++timed == frames)
            {
                float ms = (now - start) * 1000.0f / frames;
                Debug.Log("bench: cubes=" + cubes + " frames=" + frames + " ms_per_frame=" + ms.ToString("F3"));
                Application.Quit();
            }
        }
    }
}
