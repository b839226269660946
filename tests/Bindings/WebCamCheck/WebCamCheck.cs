// The game script of the webcam check: it lists the webcam devices, creates
// a webcam texture with an empty request, plays it, waits for the first
// frame in which it updated, reads its pixels and prints the device names,
// the texture's size and an FNV-1a digest of the pixels' r, g, b, a bytes
// in order, then "Done" and quits. Without a camera it prints what Play
// left (not playing) and quits.
using System;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace WebCamCheck
{
    public class WebCamScript : MonoBehaviour
    {
        int frame;
        WebCamTexture camera;

        void Update()
        {
            ++frame;
            if (frame == 1)
                Open();
            else if (camera.isPlaying && frame > 2 && camera.didUpdateThisFrame)
                Read();
            else if (frame > 1000000)
                Finish("timed out");
        }

        void Open()
        {
            string names = "";
            foreach (WebCamDevice device in WebCamTexture.devices)
                names += "[" + device.name + "]";
            Print("devices", names);
            camera = new WebCamTexture();
            Print("device name", camera.deviceName);
            camera.Play();
            Print("playing", camera.isPlaying);
            if (!camera.isPlaying)
                Finish("no camera");
        }

        void Read()
        {
            Color32[] pixels = camera.GetPixels32();
            uint digest = 2166136261;
            foreach (Color32 pixel in pixels)
            {
                digest = (digest ^ pixel.r) * 16777619;
                digest = (digest ^ pixel.g) * 16777619;
                digest = (digest ^ pixel.b) * 16777619;
                digest = (digest ^ pixel.a) * 16777619;
            }
            Print("size", camera.width + " " + camera.height);
            Print("digest", digest.ToString("x8"));
            camera.Stop();
            Finish("read");
        }

        void Finish(string how)
        {
            Print("end", how);
            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
