// The game script of the bad sound check, on the object whose AudioSource
// plays its preloaded clip on awake: in Start and again in its third frame
// it prints "sound: <when> playing=<isPlaying> clip=<clip name>"; then it
// quits.
using System;
using OrvexEngine;

namespace BadSoundCheck
{
    public class Report : MonoBehaviour
    {
        int frame;

        void Print(string when)
        {
            AudioSource source = GetComponent<AudioSource>();
            Console.WriteLine("sound: " + when + " playing=" + source.isPlaying + " clip=" + source.clip.name);
        }

        void Start()
        {
            Print("start");
        }

        void Update()
        {
            if (++frame != 3)
                return;
            Print("frame3");
            Application.Quit();
        }
    }
}
