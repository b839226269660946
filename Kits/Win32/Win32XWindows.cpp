// The X11 form of the kit's window system (Win32WindowSystem.h).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <map>
#include <string>

#include "Kits/Win32/Win32Hid.h"
#include "Kits/Win32/Win32WindowSystem.h"
#include "Kits/Win32/Win32XInput.h"

namespace win32
{
namespace
{
// The result ends where the UTF-16 text has its first zero unit, so the input must be non-null and
// terminated.
std::string ToUtf8(const char16_t* text)
{
    std::string out;
    for (const char16_t* c = text; *c != 0; ++c)
    {
        uint32_t code = *c;
        // A high surrogate is joined only with a low one directly behind it; reading c[1] stays
        // inside the text because a terminator follows the last unit. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the extra increment keeps the second half from being
        // encoded again.
        if (code >= 0xD800 && code < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000)
        {
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(c[1]) - 0xDC00);
            ++c;
        }
        if (code < 0x80)
            out += char(code);
        else if (code < 0x800)
        {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        else
        {
            // Four bytes carry 3 + 6 + 6 + 6 bits: 0x1F600 becomes F0 9F 98 80.
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The client rectangle in desktop coordinates: the frame less its borders.
Rect ClientOnDesktop(WindowHandle window)
{
    Rect frame;
    Rect client;
    GetWindowRect(window, frame);
    GetClientRect(window, client);
    const uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, kGwlStyle, nullptr));
    // Adjusting an empty rectangle yields just the borders, with left and top zero or negative.
    // With {-8, -31, 8, 8} and a frame at (100, 100) the client starts at (108, 131), so
    // subtracting moves it inward. A client rectangle starts at (0, 0), which makes its right and
    // bottom the width and height.
    Rect adjusted{0, 0, 0, 0};
    AdjustWindowRectEx(adjusted, style, false, 0);
    const int32_t left = frame.left - adjusted.left;
    const int32_t top = frame.top - adjusted.top;
    return Rect{left, top, left + client.right, top + client.bottom};
}

// What was last sent to the X server for one window. WindowChanged compares fresh values with
// these and sends the differences, so a field must change together with its request. The defaults
// match a new X window: unmapped, unnamed, decorated and in neither special state.
struct XWindowState
{
    ::Window window = 0;
    bool mapped = false;
    std::string title;
    Rect placed;
    bool decorated = true;
    bool fullscreen = false;
    bool above = false;
};

// Mirrors the kit's windows as X windows and turns X events back into kit messages. Window state
// flows out through WindowCreated, WindowChanged and CursorShown; input and system changes come in
// through DispatchPendingEvents. m_Windows links the two sides. The object owns the display
// connection from its construction on.
class XWindowSystem : public WindowSystem
{
public:
    explicit XWindowSystem(::Display* display) : m_Display(display)
    {
        m_DeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        m_Protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        m_State = XInternAtom(display, "_NET_WM_STATE", False);
        m_StateFullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        m_StateAbove = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        m_MotifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        m_NetName = XInternAtom(display, "_NET_WM_NAME", False);
        m_Utf8 = XInternAtom(display, "UTF8_STRING", False);
        // The manager selection is named per screen: screen 0 gives WM_S0.
        const std::string manager = "WM_S" + std::to_string(DefaultScreen(display));
        m_ManagerSelection = XInternAtom(display, manager.c_str(), False);
    }
    ~XWindowSystem() override
    {
        for (auto& entry : m_Windows)
            XDestroyWindow(m_Display, entry.second.window);
        XCloseDisplay(m_Display);
    }

    // Creates the X window unmapped, then lets WindowChanged send title, style and state and map
    // it if the kit window is visible. The entry must be in m_Windows before that call, which
    // returns at once for a handle it does not find.
    void WindowCreated(WindowHandle handle) override
    {
        const Rect client = ClientOnDesktop(handle);
        XSetWindowAttributes attributes;
        attributes.background_pixel = BlackPixel(m_Display, DefaultScreen(m_Display));
        // These masks decide what DispatchPendingEvents gets to see; StructureNotifyMask brings
        // both ConfigureNotify and MapNotify. A new case there needs its mask here, except for
        // ClientMessage, which arrives without one.
        attributes.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                                ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        XWindowState state;
        // X rejects a window of zero width or height, so an empty client area still gets a side of
        // 1.
        state.window = XCreateWindow(m_Display, DefaultRootWindow(m_Display), client.left, client.top,
                                     unsigned(std::max(1, client.right - client.left)),
                                     unsigned(std::max(1, client.bottom - client.top)), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        // Taking part in this protocol makes the close button arrive as a ClientMessage; without
        // it a window manager may cut the whole connection.
        XSetWMProtocols(m_Display, state.window, &m_DeleteWindow, 1);
        state.placed = client;
        m_Windows[handle] = state;
        if (!m_CursorShown)
            XFixesHideCursor(m_Display, state.window);
        WindowChanged(handle);
    }

    void WindowDestroyed(WindowHandle handle) override
    {
        auto found = m_Windows.find(handle);
        if (found == m_Windows.end())
            return;
        XDestroyWindow(m_Display, found->second.window);
        m_Windows.erase(found);
        XFlush(m_Display);
    }

    // May be called after any change or none, since it sends only what differs. Decorations and
    // state go out before the mapping, so that a window manager already finds them when it first
    // places the window.
    void WindowChanged(WindowHandle handle) override
    {
        auto found = m_Windows.find(handle);
        if (found == m_Windows.end())
            return;
        XWindowState& state = found->second;
        char16_t title[1024];
        GetWindowText(handle, title, sizeof(title) / sizeof(title[0]));
        const std::string text = ToUtf8(title);
        if (text != state.title)
        {
            state.title = text;
            // XStoreName sets the older name property, which is not marked as UTF-8; the second
            // property carries the same bytes with the UTF8_STRING type.
            XStoreName(m_Display, state.window, text.c_str());
            XChangeProperty(m_Display, state.window, m_NetName, m_Utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        }
        const uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(handle, kGwlStyle, nullptr));
        // The caption style is more than one bit, so the whole mask is compared: a window with a
        // border alone counts as undecorated.
        const bool decorated = (style & kWsCaption) == kWsCaption;
        if (decorated != state.decorated)
        {
            state.decorated = decorated;
            // flags (decorations), functions, decorations, input mode, status
            long hints[5] = {2, 0, decorated ? 1 : 0, 0, 0};
            // Xlib takes format 32 data as an array of long, even where long has 64 bits.
            XChangeProperty(m_Display, state.window, m_MotifHints, m_MotifHints, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(hints), 5);
        }
        const bool fullscreen = (style & kWsPopup) != 0 && !decorated;
        const bool above = IsWindowTopmost(handle);
        const Rect client = ClientOnDesktop(handle);
        if (client.left != state.placed.left || client.top != state.placed.top || client.right != state.placed.right ||
            client.bottom != state.placed.bottom)
        {
            state.placed = client;
            XMoveResizeWindow(m_Display, state.window, client.left, client.top,
                              unsigned(std::max(1, client.right - client.left)),
                              unsigned(std::max(1, client.bottom - client.top)));
        }
        const bool visible = IsWindowVisible(handle);
        if (!state.mapped)
        {
            // Before mapping the state is a plain property.
            Atom states[2];
            // With neither state the list is sent empty, which clears what an earlier showing may
            // have left in the property.
            int count = 0;
            if (fullscreen)
                states[count++] = m_StateFullscreen;
            if (above)
                states[count++] = m_StateAbove;
            XChangeProperty(m_Display, state.window, m_State, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(states), count);
        }
        else
        {
            // Once the window is mapped its manager keeps the property, so a change is requested
            // by message, one for each state that differs.
            if (fullscreen != state.fullscreen)
                SendState(state.window, fullscreen, m_StateFullscreen);
            if (above != state.above)
                SendState(state.window, above, m_StateAbove);
        }
        state.fullscreen = fullscreen;
        state.above = above;
        if (visible && !state.mapped)
        {
            XMapWindow(m_Display, state.window);
            // Without a window manager the position given at mapping holds.
            XMoveWindow(m_Display, state.window, client.left, client.top);
        }
        else if (!visible && state.mapped)
            XUnmapWindow(m_Display, state.window);
        state.mapped = visible;
        XFlush(m_Display);
    }

    void CursorShown(bool shown) override
    {
        m_CursorShown = shown;
        for (auto& entry : m_Windows)
        {
            if (shown)
                XFixesShowCursor(m_Display, entry.second.window);
            else
                XFixesHideCursor(m_Display, entry.second.window);
        }
        XFlush(m_Display);
    }

    // Waiting on this descriptor alone is not enough: Xlib may already hold queued events, which
    // DispatchPendingEvents finds through XPending.
    int EventDescriptor() override { return ConnectionNumber(m_Display); }
    ::Display* XDisplay() const { return m_Display; }

    bool NativeWindow(WindowHandle handle, void** display, uint64_t* window) override
    {
        auto found = m_Windows.find(handle);
        *display = found != m_Windows.end() ? m_Display : nullptr;
        *window = found != m_Windows.end() ? static_cast<uint64_t>(found->second.window) : 0;
        return found != m_Windows.end();
    }

    // Drains the queue without blocking: XPending also flushes output and reads what has arrived,
    // so XNextEvent has an event to return. Events for a window without an entry, such as late
    // ones for a window just destroyed, are dropped.
    void DispatchPendingEvents() override
    {
        while (XPending(m_Display) > 0)
        {
            XEvent event;
            XNextEvent(m_Display, &event);
            WindowHandle handle = HandleOf(event.xany.window);
            if (handle == nullptr)
                continue;
            switch (event.type)
            {
            case Expose:
                // Expose events come in runs and count tells how many follow, so one repaint at
                // the last covers the run.
                if (event.xexpose.count == 0)
                    InvalidateRect(handle);
                break;
            case ConfigureNotify:
                SetClientSizeFromSystem(handle, event.xconfigure.width, event.xconfigure.height);
                break;
            case MapNotify:
                // A window manager gives the focus to the windows it maps;
                // without one the keys would go to the root window or the
                // window under the pointer, so the window takes it itself,
                // unless one of ours (the main window) already has it.
                if (XGetSelectionOwner(m_Display, m_ManagerSelection) == 0)
                {
                    ::Window focus = 0;
                    int revert = 0;
                    XGetInputFocus(m_Display, &focus, &revert);
                    if (HandleOf(focus) == nullptr)
                        XSetInputFocus(m_Display, event.xmap.window, RevertToParent, CurrentTime);
                }
                break;
            case FocusIn:
                m_Input.ResetClicks();
                PostMessage(handle, kWmActivate, 1, 0, nullptr);
                break;
            case FocusOut:
                m_Input.ResetClicks();
                PostMessage(handle, kWmActivate, 0, 0, nullptr);
                break;
            case KeyPress:
            case KeyRelease:
                PostKey(handle, event.xkey);
                break;
            case ButtonPress:
            case ButtonRelease:
            case MotionNotify:
                PostPointer(handle, event);
                break;
            case ClientMessage:
                // Several protocols share this message type, so the first data item is checked
                // too. Closing is only posted; the X window stays until WindowDestroyed is called.
                if (event.xclient.message_type == m_Protocols &&
                    static_cast<Atom>(event.xclient.data.l[0]) == m_DeleteWindow)
                    PostMessage(handle, kWmClose, 0, 0, nullptr);
                break;
            default:
                break;
            }
        }
    }

private:
    // The pointer's last root position, shared by all windows. Root coordinates are used because
    // window ones jump when the pointer passes from one window to another. The first motion just
    // sets the base; after that a move from x 400 to 410 is delivered as 10.
    bool m_HaveRoot = false;
    int m_LastRootX = 0;
    int m_LastRootY = 0;

    void PostBatch(const MessageBatch& batch)
    {
        for (size_t i = 0; i < batch.count; ++i)
        {
            const Message& message = batch.messages[i];
            PostMessage(message.window, message.message, message.wParam, message.lParam, nullptr);
        }
    }

    // Text is looked up for presses alone; a release gets the unshifted symbol at index 0 and null
    // text. The parameter type needs its :: because this namespace has an XKeyEvent of its own.
    void PostKey(WindowHandle handle, ::XKeyEvent& key)
    {
        char text[32] = {};
        KeySym symbol = NoSymbol;
        int length = key.type == KeyPress ? XLookupString(&key, text, sizeof(text) - 1, &symbol, nullptr) : 0;
        if (key.type != KeyPress)
            symbol = XLookupKeysym(&key, 0);
        win32::XKeyEvent translated;
        translated.keyCode = key.keycode;
        translated.keySym = static_cast<uint32_t>(symbol);
        translated.state = key.state;
        translated.time = static_cast<uint32_t>(key.time);
        translated.pressed = key.type == KeyPress;
        // Points into the local buffer, so it is valid only until this method returns. One zeroed
        // byte is held back to keep the text terminated.
        translated.text = length > 0 ? text : nullptr;
        MessageBatch batch;
        m_Input.TranslateKey(handle, translated, batch);
        PostBatch(batch);
    }

    void PostPointer(WindowHandle handle, const XEvent& event)
    {
        win32::XButtonEvent translated;
        MessageBatch batch;
        if (event.type == MotionNotify)
        {
            translated.state = event.xmotion.state;
            translated.time = static_cast<uint32_t>(event.xmotion.time);
            translated.x = event.xmotion.x;
            translated.y = event.xmotion.y;
            translated.rootX = event.xmotion.x_root;
            translated.rootY = event.xmotion.y_root;
            m_Input.TranslateMotion(handle, translated, batch);
            // Pointer motion is also a relative raw mouse packet.
            if (m_HaveRoot)
                DeliverRawMouseMotion(event.xmotion.x_root - m_LastRootX, event.xmotion.y_root - m_LastRootY);
            m_HaveRoot = true;
            m_LastRootX = event.xmotion.x_root;
            m_LastRootY = event.xmotion.y_root;
        }
        else
        {
            translated.button = event.xbutton.button;
            translated.state = event.xbutton.state;
            translated.time = static_cast<uint32_t>(event.xbutton.time);
            translated.pressed = event.type == ButtonPress;
            translated.x = event.xbutton.x;
            translated.y = event.xbutton.y;
            translated.rootX = event.xbutton.x_root;
            translated.rootY = event.xbutton.y_root;
            m_Input.TranslateButton(handle, translated, batch);
        }
        PostBatch(batch);
    }

    WindowHandle HandleOf(::Window window) const
    {
        for (const auto& entry : m_Windows)
            if (entry.second.window == window)
                return entry.first;
        return nullptr;
    }

    // Asks the window manager to add (1) or remove (0) one state. The message goes to the root
    // window with the substructure masks, because that is where a window manager listens. The 1 in
    // data.l[3] marks a normal application as the sender; data.l[2] stays 0, as one message
    // changes one state.
    void SendState(::Window window, bool on, Atom property)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_State;
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(property);
        event.xclient.data.l[3] = 1;
        XSendEvent(m_Display, DefaultRootWindow(m_Display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }

    ::Display* m_Display;
    std::map<WindowHandle, XWindowState> m_Windows;
    bool m_CursorShown = true;
    XInputTranslator m_Input;
    Atom m_DeleteWindow;
    Atom m_Protocols;
    Atom m_State;
    Atom m_StateFullscreen;
    Atom m_StateAbove;
    Atom m_MotifHints;
    Atom m_NetName;
    Atom m_Utf8;
    // Owned by the running window manager (ICCCM), if any.
    Atom m_ManagerSelection;
};

XWindowSystem* g_XSystem = nullptr;
} // namespace

// A second call keeps the running system and returns true. False means that no display could be
// opened, and nothing is registered then. XInitThreads has to come before the display is opened.
bool StartXWindowSystem()
{
    if (g_XSystem != nullptr)
        return true;
    // The graphics back end presents into these windows from its own thread
    // over the same connection.
    XInitThreads();
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    g_XSystem = new XWindowSystem(display);
    SetWindowSystem(g_XSystem);
    return true;
}

bool GetNativeXWindow(WindowHandle window, void** display, uint64_t* xWindow)
{
    *display = nullptr;
    *xWindow = 0;
    WindowSystem* system = GetWindowSystem();
    return system != nullptr && system->NativeWindow(window, display, xWindow);
}

void* GetXDisplay()
{
    return g_XSystem != nullptr ? g_XSystem->XDisplay() : nullptr;
}

// Unregisters before deleting, and only if the registered system is this one, so the kit is not
// left with a pointer to a dead object. Deleting closes the display, which ends the use of
// pointers got from GetXDisplay and GetNativeXWindow.
void StopXWindowSystem()
{
    if (GetWindowSystem() == g_XSystem)
        SetWindowSystem(nullptr);
    delete g_XSystem;
    g_XSystem = nullptr;
}
} // namespace win32
