// The game script of the GUI quit check: its OnGUI draws through the GUI's
// blit and clip materials (Graphics.DrawTexture with each, a box through a
// style with a background, a label with an image) while a particle system
// of the scene emits, and after 15 frames with a repaint in them it prints
// "check: quitting repaints=N" and quits the game itself. A run that never
// repaints (batch mode draws no GUI) quits after 30 frames all the same.
using System;
using OrvexEngine;

namespace IMGUICheck
{
    public class IMGUIQuitScript : MonoBehaviour
    {
        int frame;
        int repaints;
        bool quitting;
        Texture2D image;
        GUIStyle boxStyle;

        void Start()
        {
            image = Texture2D.whiteTexture;
            boxStyle = new GUIStyle();
            boxStyle.normal.background = Texture2D.blackTexture;
        }

        void Update()
        {
            ++frame;
            if (quitting || (repaints == 0 ? frame < 30 : frame < 15))
                return;
            quitting = true;
            Console.WriteLine("check: quitting repaints=" + repaints);
            Application.Quit();
        }

        void OnGUI()
        {
            if (Event.current.type != EventType.Repaint)
                return;
            ++repaints;
            Graphics.DrawTexture(new Rect(10, 10, 40, 30), image, GUI.blitMaterial);
            GUI.BeginGroup(new Rect(60, 10, 40, 30));
            Graphics.DrawTexture(new Rect(-10, -10, 60, 50), image, GUI.blendMaterial);
            GUI.EndGroup();
            GUI.Box(new Rect(10, 50, 80, 30), GUIContent.none, boxStyle);
            GUI.Label(new Rect(100, 50, 40, 40), image);
        }
    }
}
