// The README's example game script: turns its object about `axis` and
// writes a line at Start with its fields (the values the description gives)
// and one in each of its first three frames.
using System;
using OrvexEngine;

namespace MyGame
{
    public class Spinner : MonoBehaviour
    {
        public float degreesPerSecond = 10f;
        public Vector3 axis = new Vector3(0, 1, 0);
        public string greeting = "hello";
        public GameObject watched;

        int frames;

        void Start()
        {
            Console.WriteLine("Spinner: Start");
            Console.WriteLine("Spinner: " + greeting + ", turning " + degreesPerSecond + " degrees a second, watched by " +
                              (watched == null ? "nobody" : watched.name));
        }

        void Update()
        {
            transform.Rotate(axis * (degreesPerSecond * Time.deltaTime));
            if (frames < 3)
                Console.WriteLine("Spinner: Update " + frames);
            frames++;
        }
    }
}
