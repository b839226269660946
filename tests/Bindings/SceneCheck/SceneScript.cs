// The game script of the scene check: on Start it prints, one
// "check: name=value" line each, the scene count, the active scene's name
// and build index, the root counts after a new root moves into a created
// scene, and the resource text, then "Done".
using System;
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
            TextAsset greeting = Resources.Load<TextAsset>("greeting");
            Print("greeting", greeting != null ? greeting.text : "<null>");
            Print("missing", Resources.Load<TextAsset>("no/such/resource") == null);
            Console.WriteLine("Done");
        }
    }
}
