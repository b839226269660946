// The VR check's script: it prints the real time since start-up on its
// first frame ("vr first frame: realtime=<seconds>") and quits the game
// after ten frames.
using System;
using System.Globalization;
using OrvexEngine;

namespace VRCheck
{
    public class QuitAfterFrames : MonoBehaviour
    {
        public int frames = 10;
        int seen;

        void Update()
        {
            if (seen == 0)
            {
                Console.WriteLine("vr first frame: realtime=" +
                                  Time.realtimeSinceStartup.ToString("0.###", CultureInfo.InvariantCulture));
                Console.Out.Flush();
            }
            if (++seen == frames)
                Application.Quit();
        }
    }
}
