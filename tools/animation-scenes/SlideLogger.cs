// The slide scene's script: logs the cube's x after every frame's animation
// ("<label> update <time> <x>", in LateUpdate) and every fixed step ("<label> fixed <fixed time>
// <x>"), the clip's "Hit" events ("<label> Hit <time>"), and quits after
// three seconds of game time.
using System;
using System.Globalization;
using OrvexEngine;

namespace Slide
{
    public class SlideLogger : MonoBehaviour
    {
        public string label = "";

        static string R(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void LateUpdate()
        {
            Console.WriteLine(label + " update " + R(Time.time) + " " + R(transform.localPosition.x));
            if (Time.time >= 3f)
                Application.Quit();
        }

        void FixedUpdate()
        {
            Console.WriteLine(label + " fixed " + R(Time.fixedTime) + " " + R(transform.localPosition.x));
        }

        void Hit() { Console.WriteLine(label + " Hit " + R(Time.time)); }
    }
}
