// The game script of the splash screen check: in its first frame it restarts
// the splash sequence and asks whether it has finished (not yet: it has just
// begun); every frame after that it draws one splash frame until the
// sequence reports finished (a few seconds of the player's clock at most:
// the engine logo alone, then the half-second fade), then prints how it
// ended and "Done". Gives up after 20 seconds.
using System;
using OrvexEngine;
using OrvexEngine.Rendering;

namespace SplashScreenCheck
{
    public class SplashScreenScript : MonoBehaviour
    {
        bool begun;
        bool done;
        int draws;
        float start;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (done)
                return;
            if (!begun)
            {
                begun = true;
                start = Time.realtimeSinceStartup;
                SplashScreen.Begin();
                Print("finished after begin", SplashScreen.isFinished);
                return;
            }
            SplashScreen.Draw();
            draws++;
            bool finished = SplashScreen.isFinished;
            if (!finished && Time.realtimeSinceStartup - start < 20.0f)
                return;
            done = true;
            Print("finished in time", finished);
            Print("drew frames", draws > 1);
            // Drawing a finished splash changes nothing.
            SplashScreen.Draw();
            Print("still finished", SplashScreen.isFinished);
            Console.WriteLine("Done");
        }
    }
}
