// The sample's game script: a line at Start and one for each of its first
// three frames, written with System.Console so that no engine call is needed.
using System;

namespace Sample
{
    public class Spinner : OrvexEngine.MonoBehaviour
    {
        int frames;

        void Start()
        {
            Console.WriteLine("Spinner: Start");
        }

        void Update()
        {
            if (frames < 3)
                Console.WriteLine("Spinner: Update " + frames);
            frames++;
        }
    }
}
