// The game script of the movie check: a coroutine downloads the sample's
// StreamingAssets/movie.ogv (which the check writes) through WWW, takes its
// movie texture and prints, one "check: name=value" line each, what the
// texture answers before and after Play, Pause and Stop, with the loop flag
// set and read back, then "Done".
using System.Collections;
using System.IO;
using OrvexEngine;

namespace MovieCheck
{
    public class MovieScript : MonoBehaviour
    {
        static void Print(string name, object value)
        {
            System.Console.WriteLine("check: " + name + "=" + (value == null ? "<null>" : value));
        }

        void Start()
        {
            StartCoroutine(Run());
        }

        IEnumerator Run()
        {
            string url = "file://" + Path.GetFullPath("Sample_Data/StreamingAssets/movie.ogv");
            var www = new WWW(url);
            yield return www;
            MovieTexture movie = www.movie;
            Print("movie", movie != null);
            Print("ready", movie.isReadyToPlay);
            Print("duration", movie.duration.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture));
            Print("size", movie.width + "x" + movie.height);
            Print("clip", movie.audioClip != null);
            movie.loop = true;
            Print("loop", movie.loop);
            Print("playingBefore", movie.isPlaying);
            movie.Play();
            Print("playing", movie.isPlaying);
            for (int i = 0; i < 5; ++i)
                yield return null;
            Print("stillPlaying", movie.isPlaying);
            movie.Pause();
            Print("paused", movie.isPlaying);
            movie.Play();
            movie.Stop();
            Print("stopped", movie.isPlaying);
            movie.loop = false;
            Print("loopOff", movie.loop);
            www.Dispose();
            System.Console.WriteLine("Done");
        }
    }
}
