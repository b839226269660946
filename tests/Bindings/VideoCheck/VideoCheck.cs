// The video check's game script, on the game object of a VideoPlayer that
// draws a clip into a 320 x 240 render texture: it prepares the player,
// plays it once preparation completed, and once frame 10 was reported ready
// reads the render texture back in the next frame's update (the players
// update just before the scripts, and a frame is drawn into the texture at
// the end of the frame it was presented in) into the PNG that
// VIDEO_CHECK_PNG names. At the loop point it prints the events it saw, in
// order with repeats folded, and quits.
using System;
using System.Collections.Generic;
using OrvexEngine;
using OrvexEngine.Video;

namespace VideoCheck
{
    public class VideoScript : MonoBehaviour
    {
        VideoPlayer player;
        readonly List<string> seen = new List<string>();
        int captureAt = -1;
        bool captured;
        int frames;

        void Saw(string what)
        {
            if (seen.Count == 0 || seen[seen.Count - 1] != what)
                seen.Add(what);
        }

        void Start()
        {
            player = GetComponent<VideoPlayer>();
            player.prepareCompleted += p => { Saw("prepareCompleted"); p.Play(); };
            player.started += p => Saw("started");
            player.frameReady += (p, frame) =>
            {
                Saw("frameReady");
                if (frame == 10)
                    captureAt = frames + 1;
            };
            player.loopPointReached += p =>
            {
                Saw("loopPointReached");
                Debug.Log("check: events " + string.Join(",", seen.ToArray()) + " captured=" + captured);
                Application.Quit();
            };
            player.errorReceived += (p, message) => Debug.Log("check: error " + message);
            player.sendFrameReadyEvents = true;
            player.Prepare();
        }

        void Update()
        {
            if (frames == captureAt && !captured)
            {
                captured = true;
                RenderTexture target = player.targetTexture;
                RenderTexture.active = target;
                Texture2D picture = new Texture2D(target.width, target.height, 4 /* RGBA32 */, false);
                picture.ReadPixels(new Rect(0, 0, target.width, target.height), 0, 0);
                picture.Apply();
                RenderTexture.active = null;
                System.IO.File.WriteAllBytes(Environment.GetEnvironmentVariable("VIDEO_CHECK_PNG"), picture.EncodeToPNG());
                Debug.Log("check: captured frame 10");
            }
            ++frames;
            if (frames == 3000)
            {
                Debug.Log("check: no loop point after " + frames + " frames, events " + string.Join(",", seen.ToArray()));
                Application.Quit();
            }
        }
    }
}
