// The immediate-mode GUI scene's script: in its first frame, outside any
// OnGUI pass, what the GUI's current skin holds as the data carries it, one
// "<name>: <value>" line each (the skin's and its font's names, the
// button's normal background with its size, the box's padding and text
// colour, a style found by name), then "Done" and it quits.
using System;
using OrvexEngine;

namespace Subsystems
{
    public class IMGUIProbe : MonoBehaviour
    {
        static string NameOf(OrvexEngine.Object thing) { return thing != null ? thing.name : "none"; }

        void Update()
        {
            GUISkin skin = GUI.skin;
            Console.WriteLine("skin: " + NameOf(skin));
            Console.WriteLine("font: " + NameOf(skin.font));
            Texture2D background = skin.button.normal.background;
            Console.WriteLine("button background: " + NameOf(background) + " " + background.width + "x" +
                              background.height);
            RectOffset padding = skin.box.padding;
            Console.WriteLine("box padding: " + padding.left + " " + padding.right + " " + padding.top + " " +
                              padding.bottom);
            Color text = skin.box.normal.textColor;
            Console.WriteLine("box text colour: " + text.r.ToString("R") + " " + text.g.ToString("R") + " " +
                              text.b.ToString("R") + " " + text.a.ToString("R"));
            Console.WriteLine("found: " + skin.FindStyle("button").name);
            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
