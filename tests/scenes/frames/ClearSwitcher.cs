// The frames check's script: at Start it sets the quality's anti-aliasing
// and vSync count when its fields ask for them (-1 keeps the quality's), at
// frame switchFrame it switches the main camera's clear colour and says so,
// every 120 frames it says how far it got, and it says when the game quits.
using System;
using OrvexEngine;

namespace Frames
{
    public class ClearSwitcher : MonoBehaviour
    {
        public int switchFrame = 121;
        public Color switchColor = new Color(0.8f, 0.2f, 0.4f, 1f);
        public int antiAliasing = -1;
        public int vSyncCount = -1;
        int frames;

        void Start()
        {
            if (antiAliasing >= 0)
                QualitySettings.antiAliasing = antiAliasing;
            if (vSyncCount >= 0)
                QualitySettings.vSyncCount = vSyncCount;
            Console.WriteLine("ClearSwitcher: antiAliasing " + QualitySettings.antiAliasing + " vSyncCount " +
                              QualitySettings.vSyncCount);
        }

        void Update()
        {
            ++frames;
            if (frames == switchFrame)
            {
                Camera.main.backgroundColor = switchColor;
                Console.WriteLine("ClearSwitcher: switched at frame " + frames);
            }
            else if (frames % 120 == 0)
                Console.WriteLine("ClearSwitcher: frame " + frames);
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("ClearSwitcher: quit");
        }
    }
}
