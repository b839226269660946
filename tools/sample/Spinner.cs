// The sample's game script: turns the cube about its axis at
// degreesPerSecond, and writes lines at Start with its serialized fields and
// with the default material the cube draws with (its name, its shader's and
// its colour), one for each of its first three frames and one for each
// application and shut-down message it hears, written with System.Console.
using System;
using OrvexEngine;

namespace Sample
{
    public class Spinner : OrvexEngine.MonoBehaviour
    {
        // Serialized: stored with the behaviour in the scene.
        public float degreesPerSecond = 90f;
        public string label = "spinner";
        [SerializeField] int turns = 3;
        public Vector3 axis = new Vector3(0, 1, 0);

        int frames;

        void Start()
        {
            Console.WriteLine("Spinner: Start");
            Console.WriteLine("Spinner: fields degreesPerSecond=" + degreesPerSecond + " label=" + label +
                              " turns=" + turns + " axis=(" + axis.x + ", " + axis.y + ", " + axis.z + ")");
            // The cube's renderer is the only user of the built-in default
            // material (the scene preloads it): loaded, it came through that
            // reference. Its colour property exists only through its shader.
            Material material = null;
            foreach (OrvexEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(Material)))
                if (found.name == "Default-Material")
                    material = (Material)found;
            string shader = "none";
            foreach (OrvexEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(Shader)))
                if (found.name == "Orvex/Default Lit")
                    shader = found.name;
            if (material == null)
                Console.WriteLine("Spinner: no default material");
            else if (!material.HasProperty("_Color"))
                Console.WriteLine("Spinner: material " + material.name + " shader " + shader + " without _Color");
            else
            {
                Color color = material.GetColor("_Color");
                Console.WriteLine("Spinner: material " + material.name + " shader " + shader + " _Color=(" +
                                  color.r + ", " + color.g + ", " + color.b + ", " + color.a + ")");
            }
        }

        void Update()
        {
            transform.Rotate(axis, degreesPerSecond * Time.deltaTime);
            if (frames < 3)
                Console.WriteLine("Spinner: Update " + frames);
            frames++;
        }

        void OnApplicationPause(bool paused)
        {
            Console.WriteLine("Spinner: OnApplicationPause " + paused);
        }

        void OnApplicationFocus(bool focused)
        {
            Console.WriteLine("Spinner: OnApplicationFocus " + focused);
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("Spinner: OnApplicationQuit");
        }

        void OnDisable()
        {
            Console.WriteLine("Spinner: OnDisable");
        }

        void OnDestroy()
        {
            Console.WriteLine("Spinner: OnDestroy");
        }
    }
}
