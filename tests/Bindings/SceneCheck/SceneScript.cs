// The game script of the scene check: on Start it prints, one
// "check: name=value" line each, the scene count, the active scene's name
// and build index, the root counts after a new root moves into a created
// scene, the scene lookups, a rename, a merge and an asynchronous unload,
// then the resource loads by path, all at once and asynchronously, the
// searches and the unloads, then "Done".
using System;
using System.Reflection;
using OrvexEngine;
using OrvexEngine.SceneManagement;

namespace SceneCheck
{
    public class SceneScript : MonoBehaviour
    {
        static void Print(string name, object value)
        {
            Console.WriteLine("check: " + name + "=" + value);
        }

        static object Internal(string method, int handle)
        {
            return typeof(Scene).GetMethod(method, BindingFlags.NonPublic | BindingFlags.Static)
                .Invoke(null, new object[] { handle });
        }

        static void PrintLookups(Scene active, Scene extra)
        {
            Print("activeValid", active.IsValid());
            Print("activeLoaded", active.isLoaded);
            Print("activePath", active.path);
            Print("sceneAt0", SceneManager.GetSceneAt(0) == active);
            Print("byName", SceneManager.GetSceneByName(active.name) == active);
            Print("byPath", SceneManager.GetSceneByPath(active.path) == active);
            Print("byBuildIndex", SceneManager.GetSceneByBuildIndex(0) == active);
            Print("buildScenes", SceneManager.sceneCountInBuildSettings);
            Print("pathOfIndex0", SceneUtility.GetScenePathByBuildIndex(0));
            Print("pathOfIndex5", "[" + SceneUtility.GetScenePathByBuildIndex(5) + "]");
            Print("indexOfPath", SceneUtility.GetBuildIndexByScenePath(active.path));
            Print("setActiveExtra", SceneManager.SetActiveScene(extra));
            Print("activeIsExtra", SceneManager.GetActiveScene() == extra);
            SceneManager.SetActiveScene(active);
            extra.name = "renamed";
            Print("renamed", extra.name);
            Scene third = SceneManager.CreateScene("third");
            SceneManager.MoveGameObjectToScene(new GameObject("merged"), third);
            SceneManager.MergeScenes(third, extra);
            Print("mergedRootCount", extra.rootCount);
            Print("thirdLoadedAfterMerge", third.isLoaded);
            AsyncOperation unload = SceneManager.UnloadSceneAsync(extra);
            Print("unloadStarted", unload != null);
            unload.priority = 3;
            Print("unloadPriority", unload.priority);
            Print("unloadAllowsActivation", unload.allowSceneActivation);
            unload.allowSceneActivation = false;
            Print("unloadAllowsActivationAfterSet", unload.allowSceneActivation);
            Print("loadMissingScene", SceneManager.LoadSceneAsync("NoSuchScene", LoadSceneMode.Additive) == null);
            Print("unloadNow", SceneManager.UnloadScene(SceneManager.CreateScene("fourth")));
            SceneManager.CreateScene("fifth");
            Print("unloadByName", SceneManager.UnloadSceneAsync("fifth") != null);
            // The two queries the managed API keeps to itself.
            Print("loadingState", Internal("GetLoadingStateInternal", active.handle));
            Print("guidLength", ((string)Internal("GetGUIDInternal", active.handle)).Length);
            // Dropped operations give their references back in the finaliser.
            unload = null;
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        static void PrintResources()
        {
            TextAsset greeting = Resources.Load<TextAsset>("greeting");
            Print("greeting", greeting != null ? greeting.text : "<null>");
            Print("missing", Resources.Load<TextAsset>("no/such/resource") == null);
            Print("loadAllTexts", Resources.LoadAll("", typeof(TextAsset)).Length);
            ResourceRequest request = Resources.LoadAsync("greeting", typeof(TextAsset));
            Print("requestAsset", ((TextAsset)request.asset).text);
            ResourceRequest nothing = Resources.LoadAsync("nothing", typeof(TextAsset));
            Print("nothingDone", nothing.isDone + " " + nothing.progress);
            bool found = false;
            foreach (OrvexEngine.Object text in Resources.FindObjectsOfTypeAll(typeof(TextAsset)))
                found |= text.name == "greeting";
            Print("findAllHasGreeting", found);
            Print("builtinMissing", Resources.GetBuiltinResource(typeof(TextAsset), "missing.txt") == null);
            Resources.UnloadAsset(greeting);
            // Unloaded from memory only: the store reads it again.
            TextAsset again = Resources.Load<TextAsset>("greeting");
            Print("greetingAfterUnload", again != null ? again.text : "<null>");
            Print("unloadUnused", Resources.UnloadUnusedAssets() != null);
        }

        void Start()
        {
            Print("sceneCount", SceneManager.sceneCount);
            Scene active = SceneManager.GetActiveScene();
            Print("activeName", active.name);
            Print("activeBuildIndex", active.buildIndex);
            int before = active.rootCount;
            Scene extra = SceneManager.CreateScene("extra");
            GameObject mover = new GameObject("mover");
            SceneManager.MoveGameObjectToScene(mover, extra);
            Print("sceneCountAfterCreate", SceneManager.sceneCount);
            Print("extraName", extra.name);
            Print("activeRootsGained", active.rootCount - before);
            Print("extraRootCount", extra.rootCount);
            Print("extraRoot", extra.GetRootGameObjects()[0].name);
            PrintLookups(active, extra);
            PrintResources();
            Console.WriteLine("Done");
        }
    }
}
