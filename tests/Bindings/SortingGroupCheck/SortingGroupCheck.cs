// The game script of the sorting group check: it adds a group to the
// sample's cube, sets its layer and order, reads the membership of the group
// and of the cube's renderer before and after the frame's rebuild, tries an
// unknown layer id, and calls everything on a wrapper without a native
// group. It prints one "name: value" line per result, then "Done".
using System;
using System.Reflection;
using System.Runtime.Serialization;
using OrvexEngine;
using OrvexEngine.Rendering;
using static CheckScripts.CheckScript;

namespace SortingGroupCheck
{
    public class SortingGroupScript : MonoBehaviour
    {
        int frame;
        SortingGroup group;
        Renderer cube;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        static object Internal(object target, Type type, string name)
        {
            PropertyInfo property = type.GetProperty(name, BindingFlags.Instance | BindingFlags.NonPublic);
            return property.GetValue(target, null);
        }

        void Update()
        {
            ++frame;
            if (frame == 1)
            {
                cube = (Renderer)GetComponent("MeshRenderer");
                group = (SortingGroup)gameObject.AddComponent("SortingGroup");
                Print("added", group != null);
                group.sortingOrder = 70000;
                Print("order", group.sortingOrder);
                group.sortingLayerName = "Nowhere";
                Print("layer name", group.sortingLayerName);
                Print("layer id", group.sortingLayerID);
                group.sortingLayerID = 0;
                Print("index", Internal(group, typeof(SortingGroup), "index"));
                Print("group root", Internal(group, typeof(SortingGroup), "sortingGroupID"));
                Print("renderer before", Internal(cube, typeof(Renderer), "sortingGroupID"));
                return;
            }
            if (frame != 2)
                return;
            Print("renderer group", Internal(cube, typeof(Renderer), "sortingGroupID"));
            Print("renderer rank", Internal(cube, typeof(Renderer), "sortingGroupOrder"));
            Print("group rank", Internal(group, typeof(SortingGroup), "sortingGroupOrder"));
            group.sortingLayerID = 12345;
            Print("order kept", group.sortingOrder);

            SortingGroup none = (SortingGroup)FormatterServices.GetUninitializedObject(typeof(SortingGroup));
            string[] calls = {
                Outcome(() => { string unused = none.sortingLayerName; }),
                Outcome(() => none.sortingLayerName = "Default"),
                Outcome(() => { int unused = none.sortingLayerID; }),
                Outcome(() => none.sortingLayerID = 0),
                Outcome(() => { int unused = none.sortingOrder; }),
                Outcome(() => none.sortingOrder = 1),
                Outcome(() => Internal(none, typeof(SortingGroup), "sortingGroupID")),
                Outcome(() => Internal(none, typeof(SortingGroup), "sortingGroupOrder")),
                Outcome(() => Internal(none, typeof(SortingGroup), "index")),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
