// Calls of the object bindings that look game objects up (by path, by tag),
// place copies and name scenes; compiled with BehaviourFixture.cs.
using System;
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    public class Notes : ScriptableObject {}

    // A script base class with two derived siblings.
    public class Shape : MonoBehaviour {}
    public class Circle : Shape {}
    public class Square : Shape {}

    // Answers a ping by destroying the game object at the path it is given.
    public class Pruner : MonoBehaviour
    {
        public string victim;
        void Ping() { Journal.Add("prune"); DestroyImmediate(GameObject.Find(victim)); }
    }

    public static class LookupProbe
    {
        static string Outcome(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        public static GameObject Find(string path) { return GameObject.Find(path); }
        public static GameObject Make(string name) { return name == null ? new GameObject() : new GameObject(name); }

        // "name" of the first, or the names of all sorted and joined by ","; or the exception.
        public static string FindWithTag(string tag)
        {
            return Outcome(() => { GameObject found = GameObject.FindWithTag(tag); return found == null ? "null" : found.name; });
        }
        public static string FindAllWithTag(string tag)
        {
            return Outcome(() =>
            {
                GameObject[] found = GameObject.FindGameObjectsWithTag(tag);
                string[] names = new string[found.Length];
                for (int i = 0; i < found.Length; ++i)
                    names[i] = found[i].name;
                Array.Sort(names, StringComparer.Ordinal);
                return found.GetType().GetElementType().Name + ":" + string.Join(",", names);
            });
        }

        public static OrvexEngine.Object Place(OrvexEngine.Object original, float x, float y, float z, Transform parent)
        {
            Quaternion quarterTurn = new Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f);
            return OrvexEngine.Object.Instantiate(original, new Vector3(x, y, z), quarterTurn, parent);
        }
        public static string PlaceOutcome(OrvexEngine.Object original, Transform parent)
        {
            return Outcome(() =>
            {
                OrvexEngine.Object copy = OrvexEngine.Object.Instantiate(original, new Vector3(0, 0, 0), new Quaternion(0, 0, 0, 1), parent);
                return copy == null ? "null" : copy.name;
            });
        }

        public static int SceneHandle(GameObject target) { return target.scene.handle; }
    }
}
