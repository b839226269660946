// The game script of the occlusion check: it adds an occlusion area and an
// occlusion portal to the sample's cube, reads their defaults, writes and
// reads back the area's centre and size and the portal's open state (also
// while the cube is inactive), and calls everything on wrappers without a
// native object. It prints one "name: value" line per result, then "Done".
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace OcclusionCheck
{
    public class OcclusionScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { System.Console.WriteLine(name + ": " + value); }
        static string Text(Vector3 v) { return v.x + "," + v.y + "," + v.z; }

        void Update()
        {
            if (done)
                return;
            done = true;
            OcclusionArea area = (OcclusionArea)gameObject.AddComponent("OcclusionArea");
            Print("area center", Text(area.center));
            Print("area size", Text(area.size));
            area.center = new Vector3(1.5f, -2.0f, 3.0f);
            area.size = new Vector3(4.0f, 5.0f, 0.25f);
            Print("area center set", Text(area.center));
            Print("area size set", Text(area.size));

            OcclusionPortal portal = (OcclusionPortal)gameObject.AddComponent("OcclusionPortal");
            Print("portal open", portal.open);
            portal.open = false;
            Print("portal closed", portal.open);
            gameObject.SetActive(false);
            Print("inactive stored", portal.open);
            gameObject.SetActive(true);

            OcclusionArea noArea = (OcclusionArea)FormatterServices.GetUninitializedObject(typeof(OcclusionArea));
            OcclusionPortal noPortal =
                (OcclusionPortal)FormatterServices.GetUninitializedObject(typeof(OcclusionPortal));
            string[] calls = {
                Outcome(() => { Vector3 unused = noArea.center; }),
                Outcome(() => noArea.center = Vector3.zero),
                Outcome(() => { Vector3 unused = noArea.size; }),
                Outcome(() => noArea.size = Vector3.zero),
                Outcome(() => { bool unused = noPortal.open; }),
                Outcome(() => noPortal.open = true),
            };
            Print("calls", string.Join(",", calls));
            System.Console.WriteLine("Done");
        }
    }
}
