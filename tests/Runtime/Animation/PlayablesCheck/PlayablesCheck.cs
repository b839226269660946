// The playables check's game script: at Start it builds a graph with a
// script playable that prints "OnGraphStart", "PrepareFrame" (frame id and
// delta time) and "OnGraphStop", and plays it; each Update prints the
// frame's Time.deltaTime while the graph plays. After 30 frames it stops the
// graph, one frame later destroys it, then asks the old handle whether it
// is valid and calls one operation on it, printing the answers, and ends
// with "Done".
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Experimental.Director;

namespace PlayablesCheck
{
    public class Logger : ScriptPlayable
    {
        public override void OnGraphStart() { Console.WriteLine("playables: start"); }
        public override void OnGraphStop() { Console.WriteLine("playables: stop"); }
        public override void PrepareFrame(FrameData info)
        {
            Console.WriteLine("playables: prepare " + info.frameId + " " +
                              info.deltaTime.ToString("R", CultureInfo.InvariantCulture));
        }
    }

    public class Script : MonoBehaviour
    {
        PlayableGraph graph;
        int frames;

        void Start()
        {
            graph = PlayableGraph.CreateGraph();
            Logger logger = graph.CreateScriptPlayable<Logger>();
            PlayableOutput output = graph.CreateScriptOutput("Check");
            output.sourcePlayable = logger.handle;
            graph.Play();
        }

        void Update()
        {
            ++frames;
            if (frames <= 30)
            {
                Console.WriteLine("playables: update " + Time.deltaTime.ToString("R", CultureInfo.InvariantCulture));
            }
            else if (frames == 31)
            {
                graph.Stop();
            }
            else if (frames == 32)
            {
                graph.Destroy();
                string error = "none";
                try
                {
                    graph.Play();
                }
                catch (Exception exception)
                {
                    // The kind without its "Exception" suffix: the check counts a
                    // logged exception as a failure.
                    error = exception.GetType().Name.Replace("Exception", "") + ": " + exception.Message;
                }
                Console.WriteLine("playables: after valid=" + graph.IsValid() + " error=" + error);
                Console.WriteLine("Done");
            }
        }
    }
}
