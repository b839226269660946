// The game script of the culling group check: it makes a group on the
// sample's camera with four spheres, sets and reads every property, tries the refused
// arguments (a count beyond the array, an erase out of bounds, unsorted and
// too many distances, bad indices), reports an undisposed group through the
// finaliser's call, disposes a group and calls it again. It prints one
// "name: value" line per result, then "Done".
using System;
using System.Reflection;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace CullingGroupCheck
{
    public class CullingGroupScript : MonoBehaviour
    {
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Start()
        {
            CullingGroup group = new CullingGroup();
            Print("enabled", group.enabled);
            group.enabled = false;
            group.enabled = false;
            Print("disabled", group.enabled);
            group.enabled = true;
            Camera cam = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            group.targetCamera = cam;
            Print("camera", group.targetCamera == cam && cam != null);

            BoundingSphere[] spheres = new BoundingSphere[4];
            for (int i = 0; i < spheres.Length; i++)
                spheres[i] = new BoundingSphere(new Vector3(i, 0, 0), 1);
            group.SetBoundingSpheres(spheres);
            group.SetBoundingSphereCount(5);
            Print("count kept", group.QueryIndices(false, 0, 3, null, 0));
            group.SetBoundingSphereCount(3);
            group.EraseSwapBack(9);
            group.EraseSwapBack(0);
            Print("after erase", group.QueryIndices(false, 0, 3, null, 0) + " " + spheres[0].position.x);

            group.SetBoundingDistances(new float[] { 5, 5, 7 });
            group.SetBoundingDistances(new float[] { 7, 5 });
            group.SetBoundingDistances(new float[128]);
            group.SetBoundingDistances(null);
            group.SetDistanceReferencePoint(new Vector3(1, 2, 3));
            group.SetDistanceReferencePoint(transform);

            int[] result = new int[1];
            Print("query", group.QueryIndices(false, 0, 0, result, 0) + " " + result[0]);
            Print("visible", group.IsVisible(1));
            Print("distance", group.GetDistance(1));
            Print("bad index", Outcome(() => group.IsVisible(2), true));
            Print("bad distance", Outcome(() => group.GetDistance(-1), true));
            Print("bad first", Outcome(() => group.QueryIndices(true, 0, 0, result, -1), true));
            group.Dispose();
            Print("disposed", Outcome(() => { bool unused = group.enabled; }, true));
            group.Dispose();

            CullingGroup lost = new CullingGroup();
            typeof(CullingGroup).GetMethod("FinalizerFailure", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(lost, null);
            Print("lost", Outcome(() => lost.SetBoundingSphereCount(0), true));
            Console.WriteLine("Done");
        }
    }
}
