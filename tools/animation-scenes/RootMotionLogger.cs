// The root-motion scene's script: logs the cube's position after every
// frame's animation ("frame <time> <delta time> <x> <y> <z>", in LateUpdate),
// one line per clip event "Step" ("Step <time>"), and quits after three
// seconds of game time.
using System;
using System.Globalization;
using OrvexEngine;

namespace RootMotion
{
    public class RootMotionLogger : MonoBehaviour
    {
        static string R(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void LateUpdate()
        {
            Vector3 p = transform.position;
            Console.WriteLine("frame " + R(Time.time) + " " + R(Time.deltaTime) + " " + R(p.x) + " " + R(p.y) + " " +
                              R(p.z));
            if (Time.time >= 3f)
                Application.Quit();
        }

        void Step() { Console.WriteLine("Step " + R(Time.time)); }
    }
}
