// The game script of the GUI button check: its OnGUI draws a GUI.Button at
// (50, 60, 120, 40) with a style of its own (a white background, no text
// drawn without a text module) and prints "clicked" each time the button
// reports a click. It prints "check: ready" once the frames have settled.
using System;
using OrvexEngine;

namespace IMGUICheck
{
    public class IMGUIButtonScript : MonoBehaviour
    {
        int frame;
        GUIStyle style;

        void Start()
        {
            Texture2D white = new Texture2D(1, 1);
            white.SetPixel(0, 0, Color.white);
            white.Apply();
            style = new GUIStyle();
            style.normal.background = white;
        }

        void Update()
        {
            if (++frame == 20)
                Console.WriteLine("check: ready");
        }

        void OnGUI()
        {
            if (GUI.Button(new Rect(50, 60, 120, 40), "Press", style))
                Console.WriteLine("clicked");
        }
    }
}
