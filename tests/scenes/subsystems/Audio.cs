// The audio scene's script: each source's clip as the player answers it
// ("clip <name> <length> <frequency> <channels> <samples>"), the beep's
// source playing from its awake ("playing Beep <isPlaying>"); half a second
// in it plays the tone's source and says so ("playing Tone <isPlaying>"),
// and it quits after a second and a half.
using System;
using OrvexEngine;

namespace Subsystems
{
    public class AudioProbe : MonoBehaviour
    {
        AudioSource beep, tone;
        bool played;

        static AudioSource Source(string name) { return GameObject.Find(name).GetComponent<AudioSource>(); }

        void Start()
        {
            beep = Source("Beep");
            tone = Source("Tone");
            foreach (AudioSource source in new[] {beep, tone})
            {
                AudioClip clip = source.clip;
                Console.WriteLine("clip " + clip.name + " " + clip.length.ToString("R") + " " + clip.frequency + " " +
                                  clip.channels + " " + clip.samples);
            }
            Console.WriteLine("playing Beep " + beep.isPlaying);
        }

        void Update()
        {
            if (!played && Time.time >= 0.5f)
            {
                played = true;
                tone.Play();
                Console.WriteLine("playing Tone " + tone.isPlaying);
            }
            if (Time.time >= 1.5f)
                Application.Quit();
        }
    }
}
