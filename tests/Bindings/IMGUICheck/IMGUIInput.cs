// The game script of the GUI input check: its OnGUI asks for three
// keyboard-focusable control ids in every pass and checks on its own that a
// Layout pass precedes every other event with the same ids, and that a
// display repaints at most once a frame. Once the frames have settled it
// prints "check: ready"; from then on every event other than Layout and
// Repaint goes as one line into the transcript file named by
// ORVEX_IMGUI_TRANSCRIPT: its type, mouse position, button or key, shift,
// the ids and which of them has keyboard focus. A mouse press inside the
// window makes the first control hot and uses the event; the release frees
// it. Errors of its own checks go into the transcript as "error:" lines.
// Two more behaviours join it: one whose OnGUI targets display 1 only (its
// call on display 0 would be an error line), and one whose OnGUI throws on
// the first MouseDrag (logged once) and leaves the first KeyUp through
// GUIUtility.ExitGUI (not logged).
using System;
using System.IO;
using OrvexEngine;

namespace IMGUICheck
{
    public class DisplayOneGUI : MonoBehaviour
    {
        [GUITarget(1)]
        void OnGUI() { IMGUIInputScript.Report("error: the display 1 behaviour ran for display " + Event.current.displayIndex); }
    }

    public class ThrowingGUI : MonoBehaviour
    {
        bool thrown;
        bool exited;

        void OnGUI()
        {
            EventType type = Event.current.type;
            if (type == EventType.MouseDrag && !thrown)
            {
                thrown = true;
                throw new InvalidOperationException("thrown by OnGUI");
            }
            if (type == EventType.KeyUp && !exited)
            {
                exited = true;
                GUIUtility.ExitGUI();
            }
        }
    }

    public class IMGUIInputScript : MonoBehaviour
    {
        int frame;
        bool ready;
        bool layoutSeen;
        string layoutIds = "";
        int repaintFrame = -1;
        string transcript;

        static IMGUIInputScript s_Script;

        void Start()
        {
            s_Script = this;
            transcript = Environment.GetEnvironmentVariable("ORVEX_IMGUI_TRANSCRIPT");
            gameObject.AddComponent(typeof(DisplayOneGUI));
            gameObject.AddComponent(typeof(ThrowingGUI));
        }

        internal static void Report(string line)
        {
            if (s_Script != null)
                s_Script.Write(line);
        }

        void Update()
        {
            ++frame;
            if (frame == 20)
            {
                ready = true;
                Console.WriteLine("check: ready");
            }
        }

        void Write(string line)
        {
            if (transcript != null && (ready || line.StartsWith("error:")))
                File.AppendAllText(transcript, line + "\n");
        }

        static string Focus(int[] ids)
        {
            int focused = GUIUtility.keyboardControl;
            for (int i = 0; i < ids.Length; ++i)
                if (ids[i] == focused)
                    return "" + i;
            return focused == 0 ? "none" : "other";
        }

        void OnGUI()
        {
            Event e = Event.current;
            EventType type = e.type;
            int[] ids = {GUIUtility.GetControlID(FocusType.Keyboard), GUIUtility.GetControlID(FocusType.Keyboard),
                         GUIUtility.GetControlID(FocusType.Keyboard)};
            string idText = ids[0] + "," + ids[1] + "," + ids[2];
            if (type == EventType.Layout)
            {
                layoutSeen = true;
                layoutIds = idText;
                return;
            }
            if (!layoutSeen)
                Write("error: no Layout before " + type);
            else if (idText != layoutIds)
                Write("error: ids " + idText + " after Layout ids " + layoutIds);
            layoutSeen = false;
            if (type == EventType.Repaint)
            {
                if (Time.frameCount == repaintFrame)
                    Write("error: two Repaints in frame " + Time.frameCount);
                repaintFrame = Time.frameCount;
                return;
            }
            string line = type + " at " + Mathf.Round(e.mousePosition.x) + "," + Mathf.Round(e.mousePosition.y);
            if (e.isMouse)
                line += " button " + e.button;
            if (e.isKey)
                line += " key " + e.keyCode + " char " + (int)e.character + " shift " + e.shift;
            line += " ids " + idText + " focus " + Focus(ids) + " hot " + (GUIUtility.hotControl == ids[0]);
            Write(line);
            if (type == EventType.MouseDown)
            {
                GUIUtility.hotControl = ids[0];
                e.Use();
            }
            else if (type == EventType.MouseUp && GUIUtility.hotControl == ids[0])
            {
                GUIUtility.hotControl = 0;
                e.Use();
            }
        }
    }
}
