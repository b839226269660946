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

        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static void ExitGUI() { throw new ExitGUIException(); }

        // The built-in game skin (null when the built-in resources have none).
        internal static GUISkin GetDefaultSkin() { return Internal_GetDefaultSkin(s_SkinMode) as GUISkin; }
        internal static GUISkin GetBuiltinSkin(int skin) { return Internal_GetBuiltinSkin(skin) as GUISkin; }

        // Called by the engine around every OnGUI pass.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            // Each pass starts with the default skin, looked up when asked.
            GUI.s_Skin = null;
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
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object Internal_GetDefaultSkin(int skinMode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object Internal_GetBuiltinSkin(int skin);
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

        // The current skin: the one set in this GUI pass, else the built-in
        // game skin (null when the built-in resources have none). Setting it
        // makes its font the default font.
        internal static GUISkin s_Skin;
        public static GUISkin skin
        {
            get
            {
                if (s_Skin == null)
                    DoSetSkin(null);
                return s_Skin;
            }
            set { DoSetSkin(value); }
        }
        internal static void DoSetSkin(GUISkin newSkin)
        {
            if (newSkin == null)
                newSkin = GUIUtility.GetDefaultSkin();
            s_Skin = newSkin;
            if (newSkin != null)
                newSkin.MakeCurrent();
        }
        // The current skin's style, or the plain style without a skin.
        static GUIStyle SkinStyle(Func<GUISkin, GUIStyle> which)
        {
            GUISkin current = skin;
            GUIStyle style = current != null ? which(current) : null;
            return style ?? GUIStyle.none;
        }

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), SkinStyle(s => s.label)); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Temp(image), SkinStyle(s => s.label)); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, SkinStyle(s => s.label)); }
        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), SkinStyle(s => s.box)); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, SkinStyle(s => s.box)); }
        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text), SkinStyle(s => s.button)); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIContent.Temp(image), SkinStyle(s => s.button)); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, SkinStyle(s => s.button)); }
        public static bool Toggle(Rect position, bool value, string text)
        {
            return Toggle(position, value, GUIContent.Temp(text), SkinStyle(s => s.toggle));
        }
        public static bool Toggle(Rect position, bool value, GUIContent content)
        {
            return Toggle(position, value, content, SkinStyle(s => s.toggle));
        }

        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIContent.Temp(image), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            INTERNAL_CALL_DoLabel(ref position, content, style.m_Ptr);
        }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BoxHash, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            return INTERNAL_CALL_DoButton(ref position, content, style.m_Ptr);
        }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ToggleHash, FocusType.Passive, position);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style.m_Ptr);
        }

        static readonly int s_BoxHash = "Box".GetHashCode();
        static readonly int s_ToggleHash = "Toggle".GetHashCode();

        // A group: a clip level whose origin is the rectangle's corner.
        public static void BeginGroup(Rect position) { GUIClip.Push(position, Vector2.zero, Vector2.zero, false); }
        public static void EndGroup() { GUIClip.Pop(); }

        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }

        // A window at clientRect drawn with the style, its function called
        // with the window's id inside the window's clip.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return Window(id, clientRect, func, GUIContent.Temp(text), SkinStyle(s => s.window));
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return Window(id, clientRect, func, content, SkinStyle(s => s.window));
        }
        // The window's function runs with the skin current here.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_Internal_DoWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, title, style, s_Skin, true,
                                            out result);
            return result;
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_Internal_DoModalWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, content, style, null,
                                                 out result);
            return result;
        }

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
            GUISkin previous = s_Skin;
            if (_skin != null)
                DoSetSkin(_skin);
            try
            {
                if (func != null)
                    func(id);
            }
            finally
            {
                s_Skin = previous;
                if (_skin != null && previous != null)
                    previous.MakeCurrent();
            }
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
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DoWindow(int id, int instanceID, ref Rect clientRect, WindowFunction func,
                                                           GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout,
                                                           out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DoModalWindow(int id, int instanceID, ref Rect clientRect,
                                                                WindowFunction func, GUIContent content, GUIStyle style,
                                                                GUISkin skin, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
    }

    // The GUI's system settings.
    public sealed class GUISettings
    {
        // Flashes per second of a text field's cursor (0: it does not blink).
        public float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }

    // The window runtime's rectangles for the layout code.
    public class GUILayoutUtility
    {
        internal static Rect GetWindowRect(int windowID)
        {
            Rect value;
            INTERNAL_CALL_Internal_GetWindowRect(windowID, out value);
            return value;
        }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect GetWindowsBounds()
        {
            Rect value;
            INTERNAL_CALL_GetWindowsBounds(out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetWindowsBounds(out Rect value);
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

    // A skin: the font and the styles of the built-in controls, an asset
    // loaded like any script asset (the built-in game skin among them).
    // The current skin's font is the GUI's default font.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_box = new GUIStyle();
        [SerializeField] GUIStyle m_button = new GUIStyle();
        [SerializeField] GUIStyle m_toggle = new GUIStyle();
        [SerializeField] GUIStyle m_label = new GUIStyle();
        [SerializeField] GUIStyle m_textField = new GUIStyle();
        [SerializeField] GUIStyle m_textArea = new GUIStyle();
        [SerializeField] GUIStyle m_window = new GUIStyle();
        [SerializeField] GUIStyle[] m_CustomStyles = new GUIStyle[0];

        public Font font
        {
            get { return m_Font; }
            set
            {
                m_Font = value;
                if (GUI.s_Skin == this)
                    MakeCurrent();
            }
        }
        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; } }
        public GUIStyle textArea { get { return m_textArea; } set { m_textArea = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; } }

        // The built-in or custom style of that name (any case), else null.
        public GUIStyle FindStyle(string styleName)
        {
            GUIStyle[] builtin = { m_box, m_button, m_toggle, m_label, m_textField, m_textArea, m_window };
            foreach (GUIStyle style in builtin)
                if (Named(style, styleName))
                    return style;
            if (m_CustomStyles != null)
                foreach (GUIStyle style in m_CustomStyles)
                    if (Named(style, styleName))
                        return style;
            return null;
        }

        // FindStyle, or a warning and the plain style.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle found = FindStyle(styleName);
            if (found != null)
                return found;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "'");
            return GUIStyle.none;
        }

        static bool Named(GUIStyle style, string styleName)
        {
            return style != null && string.Equals(style.name, styleName, StringComparison.OrdinalIgnoreCase);
        }

        internal void MakeCurrent() { GUIStyle.SetDefaultFontInternal(m_Font); }
    }

    // A control's content: text, image and tooltip.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(Texture image) { m_Image = image; }
        public GUIContent(string text, Texture image) { m_Text = text; m_Image = image; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }
        public GUIContent(GUIContent src) { m_Text = src.m_Text; m_Image = src.m_Image; m_Tooltip = src.m_Tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        internal static GUIContent Temp(string text) { return new GUIContent(text); }
        internal static GUIContent Temp(Texture image) { return new GUIContent(image); }
    }

    // One state of a style: its background and text colour. A state reached
    // through a style lies in the style's record and is not freed here.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;

        public GUIStyleState() { Init(); }
        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }
        ~GUIStyleState()
        {
            if (m_SourceStyle == null && m_Ptr != IntPtr.Zero)
                Cleanup();
            m_Ptr = IntPtr.Zero;
        }

        public Texture2D background
        {
            get { return GetBackgroundInternal(); }
            set { SetBackgroundInternal(value); }
        }
        public Color textColor
        {
            get { Color value; INTERNAL_get_textColor(out value); return value; }
            set { INTERNAL_set_textColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundInternal(Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternalFromDeserialization();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_textColor(ref Color value);
    }

    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    }

    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1,
    }

    // How one kind of control looks: its states, offsets, font and layout
    // values in a native record (the first field), drawn and measured by the
    // engine.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
        GUIStyleState m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
        RectOffset m_Border, m_Padding, m_Margin, m_Overflow;

        public GUIStyle() { Init(); }
        public GUIStyle(GUIStyle other) { InitCopy(other); }

        // A style of the defaults, shared.
        static GUIStyle s_None;
        public static GUIStyle none { get { return s_None ?? (s_None = new GUIStyle()); } }
        ~GUIStyle()
        {
            if (m_Ptr != IntPtr.Zero)
                Cleanup();
            m_Ptr = IntPtr.Zero;
        }

        // How often the engine handed it a freshly read value.
        internal int m_DeserializedCount;
        void InternalOnAfterDeserialize() { ++m_DeserializedCount; }

        GUIStyleState State(ref GUIStyleState cache, int index)
        {
            if (cache == null)
                cache = new GUIStyleState(this, INTERNAL_CALL_GetStyleStatePtr(this, index));
            return cache;
        }
        RectOffset Offset(ref RectOffset cache, int index)
        {
            if (cache == null)
                cache = new RectOffset(this, INTERNAL_CALL_GetRectOffsetPtr(this, index));
            return cache;
        }

        public GUIStyleState normal { get { return State(ref m_Normal, 0); } set { AssignStyleState(0, value.m_Ptr); } }
        public GUIStyleState hover { get { return State(ref m_Hover, 1); } set { AssignStyleState(1, value.m_Ptr); } }
        public GUIStyleState active { get { return State(ref m_Active, 2); } set { AssignStyleState(2, value.m_Ptr); } }
        public GUIStyleState focused { get { return State(ref m_Focused, 3); } set { AssignStyleState(3, value.m_Ptr); } }
        public GUIStyleState onNormal { get { return State(ref m_OnNormal, 4); } set { AssignStyleState(4, value.m_Ptr); } }
        public GUIStyleState onHover { get { return State(ref m_OnHover, 5); } set { AssignStyleState(5, value.m_Ptr); } }
        public GUIStyleState onActive { get { return State(ref m_OnActive, 6); } set { AssignStyleState(6, value.m_Ptr); } }
        public GUIStyleState onFocused { get { return State(ref m_OnFocused, 7); } set { AssignStyleState(7, value.m_Ptr); } }
        public RectOffset border { get { return Offset(ref m_Border, 0); } set { AssignRectOffset(0, value.m_Ptr); } }
        public RectOffset margin { get { return Offset(ref m_Margin, 1); } set { AssignRectOffset(1, value.m_Ptr); } }
        public RectOffset padding { get { return Offset(ref m_Padding, 2); } set { AssignRectOffset(2, value.m_Ptr); } }
        public RectOffset overflow { get { return Offset(ref m_Overflow, 3); } set { AssignRectOffset(3, value.m_Ptr); } }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ImagePosition imagePosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern TextAnchor alignment
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool wordWrap
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern TextClipping clipping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 contentOffset
        {
            get { Vector2 value; INTERNAL_get_contentOffset(out value); return value; }
            set { INTERNAL_set_contentOffset(ref value); }
        }
        internal Vector2 Internal_clipOffset
        {
            get { Vector2 value; INTERNAL_get_Internal_clipOffset(out value); return value; }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }
        public extern float fixedWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float fixedHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stretchWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stretchHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int fontSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int fontStyle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool richText
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Object font { get { return GetFontInternal(); } set { SetFontInternal(value); } }
        public float lineHeight { get { return Mathf.Round(Internal_GetLineHeight(m_Ptr)); } }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }
        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }
        public void Draw(Rect position, GUIContent content, int controlID) { Draw(position, content, controlID, false); }

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, content, out size);
            return size;
        }
        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 size;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_Ptr, content, ref constraints, out size);
            return size;
        }
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }
        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }

        internal static void SetDefaultFontInternal(Object font) { SetDefaultFont(font); }
        internal void SetMouseTooltip(string tooltip, Rect screenRect) { INTERNAL_CALL_SetMouseTooltip(this, tooltip, ref screenRect); }
        internal static float cursorFlashOffset { get { return Internal_GetCursorFlashOffset(); } }
        internal void DrawPrefixLabel(Rect position, GUIContent content, int controlID)
        {
            INTERNAL_CALL_Internal_DrawPrefixLabel(m_Ptr, ref position, content, controlID, false);
        }

        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Color cursorColor = new Color(1, 1, 1, 1);
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref cursorColor);
        }
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter,
                                          int lastSelectedCharacter)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = new Color(1, 1, 1, 1);
            arguments.selectionColor = new Color(0.5f, 0.5f, 1.0f, 0.5f);
            arguments.isHover = position.Contains(Event.current.mousePosition) ? 1 : 0;
            arguments.isActive = controlID == GUIUtility.hotControl ? 1 : 0;
            arguments.hasKeyboardFocus = controlID == GUIUtility.keyboardControl ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }
        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 value;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out value);
            return value;
        }
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }
        internal int GetNumCharactersThatFitWithinWidth(string text, float width)
        {
            return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width);
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawWithTextSelectionArguments
        {
            public IntPtr target;
            public Rect position;
            public int firstPos;
            public int lastPos;
            public Color cursorColor;
            public Color selectionColor;
            public int isHover;
            public int isActive;
            public int on;
            public int hasKeyboardFocus;
            public int drawSelectionAsComposition;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawArguments
        {
            public IntPtr target;
            public Rect position;
            public int isHover;
            public int isActive;
            public int on;
            public int hasKeyboardFocus;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetStyleStatePtr(GUIStyle self, int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignStyleState(int idx, IntPtr srcStyleState);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetRectOffsetPtr(GUIStyle self, int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignRectOffset(int idx, IntPtr srcRectOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetLineHeight(IntPtr target);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontInternal(Object value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetFontInternalDuringLoadingThread();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Draw2(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMouseTooltip(GUIStyle self, string tooltip, ref Rect screenRect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr target, ref Rect position, GUIContent content, int pos,
                                                             ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawWithTextSelection(GUIContent content, ref Internal_DrawWithTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr target, ref Rect position, GUIContent content,
                                                                         int cursorStringIndex, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr target, ref Rect position, GUIContent content,
                                                                      ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetNumCharactersThatFitWithinWidth(IntPtr target, string text, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDefaultFont(Object font);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcSize(IntPtr target, GUIContent content, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_CalcSizeWithConstraints(IntPtr target, GUIContent content, ref Vector2 maxSize, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_CalcHeight(IntPtr target, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcMinMaxWidth(IntPtr target, GUIContent content, out float minWidth, out float maxWidth);
    }

    internal class SliderState
    {
        public float dragStartPos;
        public float dragStartValue;
        public bool isDragging;
    }
}
