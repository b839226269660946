// The game script of the will-render-canvases check: it listens to
// Canvas.willRenderCanvases from Start, prints how often the event came by
// the sixth Update (once a frame, after each frame's Update), stops
// listening, and prints the count again two frames later, then "Done".
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace CanvasWillRenderCheck
{
    public class CanvasWillRenderScript : MonoBehaviour
    {
        int updates;
        int events;

        void OnWillRender()
        {
            ++events;
        }

        void Start()
        {
            Canvas.willRenderCanvases += OnWillRender;
        }

        void Update()
        {
            ++updates;
            if (updates == 6)
            {
                Print("listening", events);
                Canvas.willRenderCanvases -= OnWillRender;
            }
            else if (updates == 8)
            {
                Print("stopped", events);
                System.Console.WriteLine("Done");
            }
        }
    }
}
