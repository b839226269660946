// The game script of the scene events check: subscribed in Awake to the
// scene manager's three events, it prints one "event: ..." line for each
// (scenes named "first" for the sample's scene, "second" for the same scene
// loaded again additively, "extra" for a created one, "none" for no scene;
// an unloaded scene still has its name while it is heard).
// Frame by frame it loads the second scene, makes it active, unloads it,
// makes a created scene active, then drops its handlers and unloads that
// scene too (nothing more may be heard), and prints "Done".
using OrvexEngine;
using OrvexEngine.SceneManagement;
using static CheckScripts.CheckScript;

namespace SceneEventsCheck
{
    public class SceneEventsScript : MonoBehaviour
    {
        // The additive load brings a second copy of this script: only the
        // first one listens and drives the steps.
        static bool s_Listening;
        bool driver;

        static int s_First, s_Second, s_Extra;
        static bool s_SecondUnloaded;

        int frame;
        int step;

        static string Label(Scene scene)
        {
            if (scene.handle == 0)
                return "none";
            if (s_First == 0)
                s_First = scene.handle;
            if (scene.handle == s_First)
                return "first";
            if (s_Second == 0 && s_Extra == 0)
                s_Second = scene.handle;
            if (scene.handle == s_Second)
                return "second";
            if (scene.handle == s_Extra)
                return "extra";
            return "unknown " + scene.handle;
        }

        static void Loaded(Scene scene, LoadSceneMode mode)
        {
            Print("event", "loaded " + Label(scene) + " " + mode + " " + scene.name + " " + scene.isLoaded);
        }

        static void Unloaded(Scene scene)
        {
            Print("event", "unloaded " + Label(scene) + " " + scene.name);
            if (scene.handle == s_Second)
                s_SecondUnloaded = true;
        }

        static void ActiveChanged(Scene previous, Scene next)
        {
            Print("event", "active " + Label(previous) + " -> " + Label(next) + " reads " +
                               Label(SceneManager.GetActiveScene()));
        }

        void Awake()
        {
            if (s_Listening)
                return;
            s_Listening = true;
            driver = true;
            SceneManager.sceneLoaded += Loaded;
            SceneManager.sceneUnloaded += Unloaded;
            SceneManager.activeSceneChanged += ActiveChanged;
        }

        void Update()
        {
            if (!driver || TimedOut(ref frame, step))
                return;
            if (step == 0)
            {
                Print("step", "load");
                SceneManager.LoadScene(0, LoadSceneMode.Additive);
                step = 1;
            }
            else if (step == 1 && SceneManager.sceneCount == 2 && SceneManager.GetSceneAt(1).isLoaded)
            {
                Print("step", "activate second");
                Print("activated", SceneManager.SetActiveScene(SceneManager.GetSceneAt(1)));
                Print("step", "unload second");
                SceneManager.UnloadSceneAsync(SceneManager.GetSceneAt(1));
                step = 2;
            }
            else if (step == 2 && s_SecondUnloaded)
            {
                Print("step", "activate extra");
                Scene extra = SceneManager.CreateScene("extra");
                s_Extra = extra.handle;
                Print("activated", SceneManager.SetActiveScene(extra));
                Print("step", "unsubscribe");
                SceneManager.sceneLoaded -= Loaded;
                SceneManager.sceneUnloaded -= Unloaded;
                SceneManager.activeSceneChanged -= ActiveChanged;
                Print("unloadedExtra", SceneManager.UnloadScene(extra));
                Print("activeAtEnd", Label(SceneManager.GetActiveScene()));
                System.Console.WriteLine("Done");
                step = 3;
            }
        }
    }
}
