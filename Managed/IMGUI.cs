// The immediate-mode GUI as scripts see it: the current Event (a wrapper of
// the engine's native event record), control ids and focus through
// GUIUtility, windows through GUI, and the small methods the engine calls by
// name around every OnGUI pass (Event.Internal_MakeMasterEventCurrent,
// GUIUtility.BeginGUI / EndGUI / EndGUIFromException, GUI.CallWindowDelegate,
// GUITargetAttribute.GetGUITargetAttrValue, SendMouseEvents.SetMouseMoved);
// GUIClip is the current pass's clip stack (GUI.BeginGroup and EndGroup).
// The engine implements the extern calls natively ("OrvexEngine.<class>::<method>").
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        DragExited = 15,
        ContextClick = 16,
        MouseEnterWindow = 20,
        MouseLeaveWindow = 21,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    }

    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal IntPtr m_Ptr;
        // Whether the record is this event's own (made by Init or InitCopy).
        bool m_Owns;

        static Event s_Current;
        static Event s_MasterEvent;

        public Event() : this(0) {}

        public Event(int displayIndex)
        {
            Init(displayIndex);
            m_Owns = true;
        }

        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
            m_Owns = true;
        }

        ~Event()
        {
            if (m_Owns)
                Cleanup();
            m_Ptr = IntPtr.Zero;
        }

        public static Event current
        {
            get { return s_Current; }
            set
            {
                s_Current = value ?? s_MasterEvent;
                if (s_Current != null)
                    Internal_SetNativeEvent(s_Current.m_Ptr);
            }
        }

        // Called by the engine before each GUI pass of a display.
        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event(displayIndex);
            s_MasterEvent.displayIndex = displayIndex;
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }

        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern EventType type
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);

        public Vector2 mousePosition
        {
            get { Vector2 value; Internal_GetMousePosition(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }
        public Vector2 delta
        {
            get { Vector2 value; Internal_GetMouseDelta(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }
        public extern int button
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern EventModifiers modifiers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pressure
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int clickCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern char character
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string commandName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern KeyCode keyCode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int displayIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } }
        public bool isMouse
        {
            get
            {
                EventType t = type;
                return t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseMove ||
                       t == EventType.MouseDrag;
            }
        }
        public bool isKey { get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; } }

        public void Use() { Internal_Use(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PopEvent(Event outEvent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetEventCount();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void CopyFromPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNativeEvent(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Use();
    }

    // Thrown to leave the current GUI pass at once; the pass ends quietly.
    public sealed class ExitGUIException : Exception {}

    public class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, FocusType focus);
        public static int GetControlID(int hint, FocusType focus, Rect position)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }
        public static int keyboardControl
        {
            get { return Internal_GetKeyboardControl(); }
            set { Internal_SetKeyboardControl(value); }
        }
        public static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }
        internal static int guiDepth { get { return Internal_GetGUIDepth(); } }
        internal static extern bool mouseUsed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool textFieldInput
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static void ExitGUI() { throw new ExitGUIException(); }

        // Called by the engine around every OnGUI pass.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
        }

        internal static void EndGUI(int layoutType) {}

        // Whether the exception ends the pass quietly (it is logged otherwise).
        internal static bool EndGUIFromException(Exception exception)
        {
            return IsExitGUIException(exception);
        }

        internal static bool EndContainerGUIFromException(Exception exception)
        {
            return IsExitGUIException(exception);
        }

        internal static bool ProcessEvent(int instanceID, IntPtr nativeEventPtr) { return false; }

        static bool IsExitGUIException(Exception exception)
        {
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHotControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetChanged();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetChanged(bool changed);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetKeyboardControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetKeyboardControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_ExitGUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginContainer(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndContainer();
    }

    public class GUI
    {
        public delegate void WindowFunction(int id);

        public static Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
        public static Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public static Color contentColor
        {
            get { Color value; INTERNAL_get_contentColor(out value); return value; }
            set { INTERNAL_set_contentColor(ref value); }
        }
        public static extern bool changed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static string tooltip
        {
            get { return Internal_GetTooltip() ?? ""; }
            set { Internal_SetTooltip(value); }
        }
        internal static string mouseTooltip { get { return Internal_GetMouseTooltip(); } }
        public static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A group: a clip level whose origin is the rectangle's corner.
        public static void BeginGroup(Rect position) { GUIClip.Push(position, Vector2.zero, Vector2.zero, false); }
        public static void EndGroup() { GUIClip.Pop(); }

        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndWindows();

        // Called by the engine to run a window's function.
        internal static void CallWindowDelegate(WindowFunction func, int id, int instanceID, GUISkin _skin, int forceRect,
                                                float width, float height, GUIStyle style)
        {
            if (func != null)
                func(id);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_contentColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DragWindow(ref Rect position);
    }

    // The current GUI state's clip stack.
    internal sealed class GUIClip
    {
        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Internal_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        internal static void Pop() { Internal_Pop(); }
        internal static Rect GetTopRect() { Rect value; INTERNAL_CALL_GetTopRect(out value); return value; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        public static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
        public static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        public static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        public static Rect topmostRect { get { Rect value; INTERNAL_get_topmostRect(out value); return value; } }
        public static Rect visibleRect { get { Rect value; INTERNAL_get_visibleRect(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Reapply();
        internal static Matrix4x4 GetMatrix() { Matrix4x4 value; INTERNAL_CALL_GetMatrix(out value); return value; }
        internal static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        internal static void SetTransform(Matrix4x4 objectTransform, Matrix4x4 clipTransform, Rect clipRect)
        {
            INTERNAL_CALL_SetTransform(ref objectTransform, ref clipTransform, ref clipRect);
        }
        internal static Vector2 GetAbsoluteMousePosition()
        {
            Vector2 value;
            Internal_GetAbsoluteMousePosition(out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Push(ref Rect screenRect, ref Vector2 scrollOffset,
                                                       ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTopRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_topmostRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTransform(ref Matrix4x4 objectTransform, ref Matrix4x4 clipTransform,
                                                      ref Rect clipRect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_visibleRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetAbsoluteMousePosition(out Vector2 value);
    }

    // Names the displays whose GUI events reach the marked OnGUI.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
        }
        public GUITargetAttribute(int displayIndex, int displayIndex1, params int[] displayIndexList)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
            foreach (int index in displayIndexList)
                displayMask |= 1 << index;
        }

        // The mask of the class's method of that name, or -1 when it names none.
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            MethodInfo method = klass.GetMethod(methodName,
                                                BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (method == null)
                return -1;
            foreach (object attribute in method.GetCustomAttributes(true))
            {
                GUITargetAttribute target = attribute as GUITargetAttribute;
                if (target != null)
                    return target.displayMask;
            }
            return -1;
        }
    }

    internal class SendMouseEvents
    {
        internal static bool s_MouseUsed;

        // Called by the engine when the GUI used the frame's mouse event.
        static void SetMouseMoved() { s_MouseUsed = true; }
    }

    public sealed class GUISkin {}

    internal class SliderState
    {
        public float dragStartPos;
        public float dragStartValue;
        public bool isDragging;
    }
}
