// The game script of the GUI calls check, played in batch mode: on its
// first frame it calls the Event, GUIStyle, GUIStyleState, GUIUtility and
// GUI calls once each outside any OnGUI pass (they act on display 0's GUI
// state) and prints one "name: value" line per result, then "Done".
using System;
using System.Reflection;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace IMGUICheck
{
    public class IMGUICallsScript : MonoBehaviour
    {
        bool done;

        static object Invoke(object target, string name, params object[] arguments)
        {
            Type type = target as Type ?? target.GetType();
            MethodInfo method = type.GetMethod(name, BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public |
                                                         BindingFlags.NonPublic);
            return method.Invoke(method.IsStatic ? null : target, arguments);
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            Events();
            Styles();
            Utility();
            Console.WriteLine("Done");
        }

        static void Events()
        {
            Event e = new Event();
            Print("event new", e.rawType + " " + e.type + " " + e.displayIndex);
            e.Use();
            Print("event used", e.rawType);
            e.commandName = "copy";
            Event copy = new Event(e);
            copy.commandName = "paste";
            Print("event copy", e.commandName + " " + copy.commandName + " " + copy.rawType);
            e.commandName = null;
            Print("event null name", "[" + e.commandName + "]");
            e.character = '\u20AC';
            e.keyCode = KeyCode.Space;
            e.modifiers = EventModifiers.Shift | EventModifiers.Control;
            e.mousePosition = new Vector2(3.5f, -2.0f);
            e.delta = new Vector2(1.0f, 2.0f);
            e.button = 2;
            e.clickCount = 3;
            e.pressure = 0.5f;
            Print("event fields", (int)e.character + " " + e.keyCode + " " + e.modifiers + " " +
                                      Join(e.mousePosition.x, e.mousePosition.y, e.delta.x, e.delta.y) + " " + e.button +
                                      " " + e.clickCount + " " + Join(e.pressure));
            Print("event queue", Event.GetEventCount() + " " + Event.PopEvent(e) + " " + e.rawType);
            Event empty = (Event)FormatterServices.GetUninitializedObject(typeof(Event));
            Print("event without record", Outcome(() => { EventType t = empty.rawType; }, true));
            Print("event current", Event.current == null);
        }

        static void Styles()
        {
            GUIStyle style = new GUIStyle();
            Print("style defaults", "[" + style.name + "] " + style.richText + " " + style.stretchWidth + " " +
                                        style.stretchHeight + " " + style.fontSize + " " + style.wordWrap + " " +
                                        style.normal.textColor + " " + style.onFocused.textColor);
            style.name = "box";
            style.padding = new RectOffset(1, 2, 3, 4);
            style.normal.textColor = Color.red;
            GUIStyle copy = new GUIStyle(style);
            copy.name = "copy";
            copy.padding.left = 9;
            Print("style copy", style.name + " " + copy.name + " " + style.padding.left + " " + copy.padding.left + " " +
                                    copy.normal.textColor);
            style.wordWrap = true;
            style.alignment = TextAnchor.LowerRight;
            style.clipping = TextClipping.Clip;
            style.imagePosition = ImagePosition.TextOnly;
            style.fixedWidth = 7.5f;
            style.contentOffset = new Vector2(1, -1);
            Print("style fields", style.wordWrap + " " + style.alignment + " " + style.clipping + " " +
                                      style.imagePosition + " " + Join(style.fixedWidth, style.contentOffset.x,
                                                                       style.contentOffset.y));
            GUIStyleState state = new GUIStyleState();
            state.background = null;
            Print("state background", state.background == null);
            // Empty content: paddings and one line of the default font (its line
            // height from the font's faces).
            style.fixedWidth = 0;
            Vector2 size = style.CalcSize(GUIContent.none);
            Print("style size", Join(size.x, size.y, style.CalcHeight(GUIContent.none, 50), style.lineHeight));
            Print("style null content", Join(style.CalcSize(null).x));
            // The lower right text's caret before 'c' and the index left of
            // it; the fit counts the font's real advances.
            GUIContent text = new GUIContent("abc");
            Vector2 cursor = style.GetCursorPixelPosition(new Rect(0, 0, 100, 20), text, 2);
            Print("style cursor", Join(cursor.x, cursor.y) + " " +
                                      style.GetCursorStringIndex(new Rect(0, 0, 100, 20), text, new Vector2(30, 5)) + " " +
                                      Invoke(style, "GetNumCharactersThatFitWithinWidth", "abc", 50.0f));
            Print("style state index", Outcome(() => Invoke(style, "INTERNAL_CALL_GetStyleStatePtr", style, 8)));
            Print("style offset index", Outcome(() => Invoke(style, "INTERNAL_CALL_GetRectOffsetPtr", style, -1)));
            GUIStyle bare = (GUIStyle)FormatterServices.GetUninitializedObject(typeof(GUIStyle));
            Print("style without record", Outcome(() => { string n = bare.name; }, true) + " " +
                                              Outcome(() => new GUIStyle(bare), true));
        }

        static void Utility()
        {
            int first = GUIUtility.GetPermanentControlID();
            int second = GUIUtility.GetPermanentControlID();
            Print("permanent ids", second - first);
            GUIUtility.hotControl = 42;
            GUIUtility.keyboardControl = 7;
            Print("controls", GUIUtility.hotControl + " " + GUIUtility.keyboardControl);
            GUIUtility.hotControl = 0;
            GUIUtility.keyboardControl = 0;
            GUI.changed = true;
            Print("changed", Invoke(typeof(GUIUtility), "GetChanged"));
            GUI.changed = false;
            GUI.tooltip = "a";
            Print("tooltip", GUI.tooltip + " " + Invoke(typeof(GUI), "Internal_GetMouseTooltip"));
            Print("page scrollbars", Invoke(typeof(GUI), "get_usePageScrollbars"));
            Print("depth", GUI.depth + " " + GUIUtility.hasModalWindow + " " + GUI.enabled);
            GUI.color = new Color(0.5f, 0.25f, 1.0f, 1.0f);
            Print("color", Join(GUI.color.r, GUI.color.g, GUI.color.b, GUI.color.a));
            GUI.color = Color.white;
            GUI.UnfocusWindow();
            Print("focused name", "[" + GUI.GetNameOfFocusedControl() + "]");
            Print("materials", (GUI.blitMaterial != null) + " " + (GUI.blendMaterial != null));
            // The sample's built-in resources hold the game skin (index 0 only).
            Print("skins", (Invoke(typeof(GUIUtility), "GetDefaultSkin") == null) + " " +
                               (Invoke(typeof(GUIUtility), "GetBuiltinSkin", 1) == null));
            // The game skin as the current skin: its font, its styles by name
            // (any case), a missing style's plain stand-in.
            GUISkin skin = GUI.skin;
            Print("skin", skin.name + " " + skin.font.name + " " + skin.button.name + " " +
                              (skin.FindStyle("WINDOW") == skin.window) + " " + (skin.FindStyle("none") == null) + " " +
                              (skin.GetStyle("none") == GUIStyle.none) + " " + skin.customStyles.Length);
            Print("flash speed", Join(new GUISettings().cursorFlashSpeed));
            GUIUtility.systemCopyBuffer = "copied \u20AC";
            Print("copy buffer", GUIUtility.systemCopyBuffer);
        }
    }
}
