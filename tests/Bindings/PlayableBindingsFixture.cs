// Scripts of the playable graph binding suite: each probe drives graphs,
// playables and outputs through the engine assembly and answers what it saw,
// ";"-separated, an exception as "Type: message".
using System;
using OrvexEngine.Experimental.Director;

namespace OrvexPlayableFixture
{
    // Notes every callback the engine makes.
    public class Logger : ScriptPlayable
    {
        public static string log = "";

        public override void OnGraphStart() { log += "OnGraphStart;"; }
        public override void OnGraphStop() { log += "OnGraphStop;"; }
        public override void OnDestroy() { log += "OnDestroy;"; }
        public override void PrepareFrame(FrameData info)
        {
            log += "PrepareFrame " + info.deltaTime + " " + info.evaluate + ";";
        }
        public override void ProcessFrame(FrameData info, object playerData)
        {
            log += "ProcessFrame " + info.weight + " " + playerData + ";";
        }
        public override void OnPlayStateChanged(FrameData info, PlayState newState) { log += newState + ";"; }
    }

    // A script playable that overrides nothing.
    public class Plain : ScriptPlayable
    {
    }

    public static class Probe
    {
        static string Outcome(Func<object> call)
        {
            try
            {
                return "" + call();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        public static string Lifecycle()
        {
            PlayableGraph graph = PlayableGraph.CreateGraph();
            PlayableHandle root = graph.CreatePlayable();
            PlayableHandle child = graph.CreatePlayable();
            bool connected = graph.Connect(child, 0, root, -1);
            PlayableOutput output = graph.CreateScriptOutput("Out");
            output.sourcePlayable = root;
            root.SetInputWeight(0, 0.5f);
            root.duration = 2.0;
            graph.Evaluate(0.25f);
            string seen = connected + ";" + graph.playableCount + ";" + graph.rootPlayableCount + ";" +
                          root.inputCount + ";" + root.GetInputWeight(0) + ";" + root.time + ";" +
                          root.GetInput(0).IsValid() + ";" + root.GetInput(-1).IsValid() + ";" +
                          graph.scriptOutputCount + ";" + output.sourcePlayable.IsValid() + ";" +
                          child.graph.IsValid();
            graph.Destroy();
            s_Root = root;
            return seen + ";" + graph.IsValid() + ";" + root.IsValid() + ";" +
                   Outcome(() => graph.playableCount) + ";" + Outcome(() => root.time);
        }

        static PlayableHandle s_Root;

        // The root of Lifecycle's graph, once the graph is gone.
        public static string StaleRootAfterPhase()
        {
            return s_Root.IsValid() + ";" + Outcome(() => s_Root.time);
        }

        public static string Callbacks()
        {
            Logger.log = "";
            PlayableGraph graph = PlayableGraph.CreateGraph();
            Logger logger = graph.CreateScriptPlayable<Logger>();
            Plain plain = graph.CreateScriptPlayable<Plain>();
            graph.Connect(plain.handle, 0, logger.handle, -1);
            PlayableOutput output = graph.CreateScriptOutput("Log");
            output.sourcePlayable = logger.handle;
            // The process walk starts at the source, not at its first input.
            output.sourceInputPort = -1;
            output.userData = "player data";
            graph.Evaluate(0.25f);
            bool same = logger.handle.GetObject() == (object)logger;
            graph.DestroyPlayable(logger.handle);
            string seen = Logger.log + same + ";" + logger.handle.IsValid();
            graph.Destroy();
            return seen;
        }

        // A playable's type: its managed instance's class, else Playable; a
        // stale handle raises.
        public static string Types()
        {
            PlayableGraph graph = PlayableGraph.CreateGraph();
            PlayableHandle made = graph.CreatePlayable();
            Logger logger = graph.CreateScriptPlayable<Logger>();
            string seen = made.GetPlayableType().FullName + ";" + logger.handle.GetPlayableType().Name + ";";
            made.SetObject(new Plain());
            seen += made.GetPlayableType().Name + ";";
            made.SetObject(null);
            seen += made.GetPlayableType().Name + ";";
            graph.DestroyPlayable(logger.handle);
            seen += Outcome(() => logger.handle.GetPlayableType());
            graph.Destroy();
            return seen;
        }

        public static string Refusals()
        {
            PlayableGraph never = new PlayableGraph();
            PlayableGraph first = PlayableGraph.CreateGraph();
            PlayableGraph second = PlayableGraph.CreateGraph();
            PlayableHandle mine = first.CreatePlayable();
            PlayableHandle theirs = second.CreatePlayable();
            string seen = Outcome(() => never.playableCount) + ";" +
                          Outcome(() => first.Connect(theirs, 0, mine, -1)) + ";" +
                          Outcome(() => first.DestroyPlayable(PlayableHandle.Null)) + ";" +
                          Outcome(() => new PlayableHandle().time);
            first.Destroy();
            second.Destroy();
            return seen;
        }
    }
}
