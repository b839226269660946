// The game script of the Transform check: on the sample's cube it turns by
// 30 degrees about y in each of its first six frames and prints the local
// and world Euler angles and the local x axis in world space, then parents
// a new game object under the cube and prints the child count, the new
// child's sibling index and what Find answers for its name. Values print in
// full precision.
using System;
using System.Globalization;
using OrvexEngine;

namespace TransformCheck
{
    public class Turner : MonoBehaviour
    {
        int frame;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

        void Update()
        {
            if (frame < 6)
            {
                transform.Rotate(0, 30, 0);
                Console.WriteLine("Turn " + frame + " euler " + V(transform.localEulerAngles) + " x-axis " +
                                  V(transform.TransformDirection(1, 0, 0)) + " world " + V(transform.eulerAngles));
            }
            else if (frame == 6)
            {
                GameObject child = new GameObject("Probe");
                child.transform.SetParent(transform, false);
                Transform found = transform.Find("Probe");
                Console.WriteLine("Children " + transform.childCount + " sibling " + child.transform.GetSiblingIndex() +
                                  " find " + (found == child.transform ? found.name : "other"));
                Console.WriteLine("Done");
            }
            frame++;
        }
    }
}
