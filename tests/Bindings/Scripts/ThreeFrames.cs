// Over three frames: the clock, one log of each kind, one console line, then
// Application.Quit; the quit and disable messages say when they arrive.
using System;
using OrvexEngine;

namespace ApplicationCheck
{
    public class ThreeFrames : MonoBehaviour
    {
        int frames;

        void Update()
        {
            frames++;
            if (frames > 3)
                return;
            Console.WriteLine("ThreeFrames: frame " + frames + " frameCount=" + Time.frameCount + " time=" +
                              Time.time.ToString("R") + " deltaTime=" + Time.deltaTime.ToString("R"));
            if (frames == 1)
                Debug.Log("ThreeFrames: log");
            if (frames == 2)
            {
                Debug.LogWarning("ThreeFrames: warning");
                Debug.LogError("ThreeFrames: error");
            }
            if (frames == 3)
            {
                Console.Write("ThreeFrames: ");
                Console.Write("console");
                Console.WriteLine();
                Application.Quit();
            }
        }

        void OnApplicationQuit()
        {
            Debug.Log("ThreeFrames: OnApplicationQuit");
        }

        void OnDisable()
        {
            Console.WriteLine("ThreeFrames: OnDisable");
        }
    }
}
