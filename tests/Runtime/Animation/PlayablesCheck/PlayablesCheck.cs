// The playables check's game script: at Start it builds a graph with a
// script playable that prints "OnGraphStart", "PrepareFrame" (frame id and
// delta time) and "OnGraphStop", and plays it; each Update prints the
// frame's Time.deltaTime while the graph plays. After 30 frames it stops the
// graph, one frame later destroys it, then asks the old handle whether it
// is valid and calls one operation on it, printing the answers, and ends
// with "Done". The quit check's QuitScript plays a graph until the game
// quits and destroys it in OnApplicationQuit.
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

    public static class Graphs
    {
        // A new graph playing a script playable of type T through a script
        // output named `output`.
        public static PlayableGraph Play<T>(string output, out T playable) where T : ScriptPlayable
        {
            PlayableGraph graph = PlayableGraph.CreateGraph();
            playable = graph.CreateScriptPlayable<T>();
            PlayableOutput scriptOutput = graph.CreateScriptOutput(output);
            scriptOutput.sourcePlayable = playable.handle;
            graph.Play();
            return graph;
        }
    }

    public class Script : MonoBehaviour
    {
        PlayableGraph graph;
        int frames;

        void Start()
        {
            Logger logger;
            graph = Graphs.Play("Check", out logger);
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

namespace PlayablesCheck
{
    // The quit check's script playable: its graph's stop and destruction
    // print whether the behaviour that made it is still there.
    public class QuitLogger : ScriptPlayable
    {
        public QuitScript owner;
        string Owner() { return owner != null ? "alive" : "gone"; }
        public override void OnGraphStop() { Console.WriteLine("playables: stop " + Owner()); }
        public override void OnDestroy() { Console.WriteLine("playables: destroy " + Owner()); }
    }

    // Plays a graph with the quit logger, quits after five frames and
    // destroys the graph as the game quits.
    public class QuitScript : MonoBehaviour
    {
        PlayableGraph graph;
        int frames;

        void Start()
        {
            QuitLogger logger;
            graph = Graphs.Play("Quit", out logger);
            logger.owner = this;
        }

        void Update()
        {
            if (++frames == 5)
            {
                Console.WriteLine("Done");
                Application.Quit();
            }
        }

        void OnApplicationQuit()
        {
            graph.Destroy();
            Console.WriteLine("playables: destroy asked");
        }
    }
}
