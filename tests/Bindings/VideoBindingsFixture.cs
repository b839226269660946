// Script-side probe of the video bindings suite: a listener of every event
// of a player that logs what it hears, drivers of the player's and the
// clip's calls that log what each answers (or the exception it raised), the
// same calls on a destroyed player, and a listener list of three methods
// whose second throws, run through the engine's InvokeCallbacks.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using OrvexEngine;
using OrvexEngine.Video;

namespace OrvexBindingsFixture
{
    public static class VideoProbe
    {
        static VideoPlayer kept;

        static void Heard(string what) { Debug.Log("video heard " + what); }

        public static void Listen(VideoPlayer player)
        {
            player.started += p => Heard("started");
            player.prepareCompleted += p => Heard("prepareCompleted");
            player.frameReady += (p, frame) => Heard("frameReady " + frame);
            player.loopPointReached += p => Heard("loopPointReached");
            player.seekCompleted += p => Heard("seekCompleted");
            player.errorReceived += (p, message) => Heard("errorReceived " + message);
            player.frameDropped += p => Heard("frameDropped");
        }

        static string Try(Func<object> call)
        {
            try
            {
                return "" + call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + " [" + e.Message + "]";
            }
        }

        public static void Calls(VideoPlayer player, VideoClip clip)
        {
            player.url = "clip.webm";
            player.playbackSpeed = -1;
            player.targetMaterialName = "Screen";
            Debug.Log("video calls " + string.Join(",", new string[] {
                Try(() => player.url),
                Try(() => player.source),
                Try(() => player.playbackSpeed),
                Try(() => player.targetMaterialName),
                Try(() => player.canSetPlaybackSpeed),
                Try(() => player.canSetTimeSource),
                Try(() => player.timeSource),
                Try(() => VideoPlayer.controlledAudioTrackMaxCount),
                Try(() => { player.controlledAudioTrackCount = 65; return player.controlledAudioTrackCount; }),
                Try(() => { player.controlledAudioTrackCount = 3; return player.controlledAudioTrackCount; }),
                Try(() => player.texture == null),
                Try(() => player.clip == null),
                Try(() => { player.clip = clip; return player.clip == clip; }),
                Try(() => player.source),
                Try(() => clip.originalPath),
                Try(() => clip.length),
                Try(() => clip.GetAudioChannelCount(0)),
                Try(() => clip.GetAudioLanguage(0)),
                Try(() => clip.GetAudioLanguage(7)),
            }));
        }

        public static void Keep(VideoPlayer player) { kept = player; }

        public static void Destroyed()
        {
            VideoPlayer player = kept;
            kept = null;
            Debug.Log("video destroyed " + string.Join(",", new string[] {
                Try(() => player.url),
                Try(() => player.isPlaying),
                Try(() => { player.Play(); return "played"; }),
                Try(() => player.GetDirectAudioVolume(0)),
                Try(() => { player.timeSource = VideoTimeSource.GameTimeSource; return "set"; }),
                Try(() => player.canSetPlaybackSpeed),
            }));
        }

        class Listener
        {
            public void First() { Debug.Log("listener heard first"); }
            public void Second() { throw new InvalidOperationException("second fails"); }
            public void Third() { Debug.Log("listener heard third"); }
        }

        public static void InvokeThree()
        {
            Type type = typeof(OrvexEngine.Object).Assembly.GetType("OrvexEngine.WeakListenerBindings");
            MethodInfo invoke = type.GetMethod("InvokeCallbacks", BindingFlags.Public | BindingFlags.Static);
            IntPtr[] methods = new IntPtr[] {
                typeof(Listener).GetMethod("First").MethodHandle.Value,
                typeof(Listener).GetMethod("Second").MethodHandle.Value,
                typeof(Listener).GetMethod("Third").MethodHandle.Value,
            };
            GCHandle handle = GCHandle.Alloc(methods);
            invoke.Invoke(null, new object[] { new Listener(), handle, new object[0] });
            invoke.Invoke(null, new object[] { null, handle, new object[0] });
            handle.Free();
        }
    }
}
