// The sample's game script: a line at Start with its serialized fields, one
// for each of its first three frames and one for each application and
// shut-down message it hears, written with System.Console so that no engine
// call is needed.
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
        }

        void Update()
        {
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
