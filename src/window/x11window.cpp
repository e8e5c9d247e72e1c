/*
 * Implements the window on Xlib, GLX, XF86VidMode and Xcursor. create() opens the display, chooses
 * a framebuffer configuration, makes the context and only then the window, and makeCurrent() has
 * to bind the two before anything can be drawn. A null m_display marks a window that does not
 * exist, and destroy() returns to that state. pumpEvents() drains the X queue into the Input
 * object and the base class's notifications. The desktop size and the mode list are cached for the
 * whole process, each read over a short connection of its own.
 */
#include "window/x11window.h"
#include "input.h"
#include "opengl.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through __has_feature; either one
// switches on the library pinning in keepDriverLoaded().
#define OSTRANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRANE_LEAK_CHECKED 1
#endif
#endif
#ifdef OSTRANE_LEAK_CHECKED
#include <dlfcn.h>
#include <link.h>
#endif

namespace base {

namespace {
// Filled by the first successful query and kept from then on; an x of 0 means not known yet.
Point s_desktopSize;
std::vector<Point> s_videoModes;

// Context creation reports failure through an X error; catch it instead of
// letting the default handler end the process.
int s_xError = 0;
// Xlib calls this when it reads the error from the connection, which can be well after the request
// that caused it. That is why create() syncs before and after using it.
int recordXError(Display*, XErrorEvent* e) {
    s_xError = e->error_code;
    return 0;
}

// A lost server connection cannot be recovered from, and nothing tied to it
// can be freed: say so where the log goes and end at once, without the exit
// handlers, which would talk to the dead connection.
int connectionLost(Display*) {
    printf("Error: Lost the connection to the X server\n");
    // _exit does not flush stdio, so the message would be lost in the buffer without this.
    fflush(stdout);
    _exit(1);
}

// A server whose last client has just gone resets itself and refuses
// connections for a moment; the desktop-size query right before creation can
// be that last client.
Display* openDisplay() {
    Display* display = XOpenDisplay(nullptr);
    // Up to 20 retries 50 ms apart, about one second in all. Without DISPLAY there is no server to
    // wait for, so the first failure stands.
    for (int i = 0; !display && i < 20 && getenv("DISPLAY"); ++i) {
        usleep(50000);
        display = XOpenDisplay(nullptr);
    }
    return display;
}

bool hasVidMode(Display* display) {
    int eventBase, errorBase;
    return XF86VidModeQueryExtension(display, &eventBase, &errorBase);
}

typedef GLXContext (*CreateContextAttribsFunc)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
typedef void (*SwapIntervalFunc)(Display*, GLXDrawable, int);

// Whether a space-separated extension list names the extension exactly.
bool hasExtension(const char* list, const char* name) {
    const size_t length = strlen(name);
    // Searching for "GLX_EXT_swap_control" also hits "GLX_EXT_swap_control_tear", but there the
    // next character is '_' and not a space or the end, so the search moves on. A null list gives
    // false.
    for (const char* p = list; p && (p = strstr(p, name)); p += length) {
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == 0)) return true;
    }
    return false;
}

struct MotifHints {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
};
} // namespace

X11Window::X11Window(int width, int height, int mode, int colourBits, int depthBits, int parameter)
    : Window(width, height, mode, colourBits, depthBits, parameter) {}

// The X11 resources must go here, because this class's members no longer exist when the base
// destructor runs.
X11Window::~X11Window() { destroy(); }

void X11Window::setTitle(const char* title) {
    if (!m_display) return;
    XStoreName(m_display, m_window, title);
    XFlush(m_display);
}

// The position is recorded even without a display, and create() then uses it for a windowed
// window.
void X11Window::setPosition(int x, int y) {
    m_position = Point(x, y);
    if (m_display) XMoveWindow(m_display, m_window, x, y);
}

void X11Window::setSize(int width, int height) {
    m_size = Point(width, height);
    if (m_display) XResizeWindow(m_display, m_window, width, height);
}

// Undoes a create() that stopped before the colormap and the window were made. It needs an open
// display, which is closed last because destroying the context still uses it. The mode list is
// local to create() and has to be freed there.
void X11Window::cleanupFailedCreate() {
    if (m_context) glXDestroyContext(m_display, m_context);
    m_context = nullptr;
    if (m_visualInfo) XFree(m_visualInfo);
    m_visualInfo = nullptr;
    XCloseDisplay(m_display);
    m_display = nullptr;
}

bool X11Window::create() {
    if (m_display) return true;
    m_display = openDisplay();
    if (!m_display) {
        printf("Cannot open X11 display\n");
        return false;
    }
    // Xlib keeps one such handler for the whole process, so this covers other display connections
    // too.
    XSetIOErrorHandler(connectionLost);
    m_screen = DefaultScreen(m_display);

    // Fullscreen in a video mode of its own needs XF86VidMode; without it the
    // window covers the desktop at its current resolution instead.
    XF86VidModeModeInfo** modes = nullptr;
    int modeCount = 0, chosenMode = 0;
    // Taken before the fallback below can turn FULLSCREEN into BORDERLESS, so a window that asked
    // for fullscreen still grabs the input.
    const bool grabInput = m_mode == FULLSCREEN;
    if (m_mode == FULLSCREEN) {
        if (!hasVidMode(m_display) || !XF86VidModeGetAllModeLines(m_display, m_screen, &modeCount, &modes) ||
            modeCount == 0) {
            printf("Warning: Video modes are not available, using a borderless desktop window\n");
            if (modes) XFree(modes);
            modes = nullptr;
            // m_size is about to become the desktop's, so the requested size is saved for a later
            // return to windowed mode.
            m_windowedSize = m_size;
            m_size = getDesktopSize();
            m_mode = BORDERLESS;
        } else {
            // The first mode line is the one in use; destroy() switches back to it.
            m_desktopMode = *modes[0];
            m_desktopModeSet = true;
            for (int i = 0; i < modeCount; ++i) {
                // Refresh rates are not compared, so the last mode of the right size wins: with
                // 1920x1080, 1280x720, 1280x720 and a request for 1280x720, index 2 is chosen.
                // Without a match index 0 stays, which is the desktop's own mode.
                if (modes[i]->hdisplay == m_size.x && modes[i]->vdisplay == m_size.y) chosenMode = i;
            }
        }
    }

    // clang-format off
    static const int fbAttributes[] = {
        GLX_X_RENDERABLE, True,
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
        GLX_RED_SIZE, 8,
        GLX_GREEN_SIZE, 8,
        GLX_BLUE_SIZE, 8,
        GLX_ALPHA_SIZE, 8,
        GLX_DEPTH_SIZE, 24,
        GLX_STENCIL_SIZE, 8,
        GLX_DOUBLEBUFFER, True,
        None};
    // clang-format on
    int configCount = 0;
    GLXFBConfig* configs = glXChooseFBConfig(m_display, m_screen, fbAttributes, &configCount);
    if (!configs || configCount == 0) {
        printf("glXChooseFBConfig error\n");
        if (configs) XFree(configs);
        if (modes) XFree(modes);
        cleanupFailedCreate();
        return false;
    }
    // GLX returns the matches sorted by its preference rules, so the first is taken. Freeing the
    // array leaves the configuration handle itself valid.
    m_fbConfig = configs[0];
    XFree(configs);
    m_visualInfo = glXGetVisualFromFBConfig(m_display, m_fbConfig);

    CreateContextAttribsFunc createContext =
        (CreateContextAttribsFunc)glXGetProcAddressARB((const GLubyte*)"glXCreateContextAttribsARB");
    // Without a visual no context is attempted, so the failure branch below also guarantees that
    // m_visualInfo is set for the rest of the method.
    if (createContext && m_visualInfo) {
        // clang-format off
        static const int contextAttributes[] = {
            GLX_CONTEXT_MAJOR_VERSION_ARB, 4,
            GLX_CONTEXT_MINOR_VERSION_ARB, 0,
            GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
            None};
        // clang-format on
        s_xError = 0;
        // Lets errors of earlier requests reach the old handler first, so that recordXError sees
        // only those of the context creation.
        XSync(m_display, False);
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(recordXError);
        m_context = createContext(m_display, m_fbConfig, nullptr, True, contextAttributes);
        // Waits for the server's verdict while the recording handler is still installed. Otherwise
        // the error could arrive after the previous handler is back, and the default one ends the
        // process.
        XSync(m_display, False);
        XSetErrorHandler(previous);
        // The client side can return a context handle although the server refused the request, so
        // the recorded error decides.
        if (s_xError && m_context) {
            glXDestroyContext(m_display, m_context);
            m_context = nullptr;
        }
    }
    if (!m_context) {
        printf("Error: Failed to create an OpenGL 4.0 core context\n");
        if (modes) XFree(modes);
        cleanupFailedCreate();
        return false;
    }

    ::Window root = RootWindow(m_display, m_screen);
    // The chosen visual may differ from the root window's. X then refuses the window unless it
    // gets a colormap made for that visual and a border pixel of its own.
    m_colormap = XCreateColormap(m_display, root, m_visualInfo->visual, AllocNone);
    m_attributes.border_pixel = 0;
    m_attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ExposureMask |
                              StructureNotifyMask | FocusChangeMask;
    m_attributes.colormap = m_colormap;
    m_attributes.override_redirect = False;
    // The list is still held only when fullscreen goes ahead in a video mode of its own; the
    // fallback above has cleared it.
    if (modes) {
        XF86VidModeSwitchToMode(m_display, m_screen, modes[chosenMode]);
        XF86VidModeSetViewPort(m_display, m_screen, 0, 0);
        XFree(modes);
    }
    unsigned long valueMask = CWBorderPixel | CWEventMask | CWColormap;
    if (m_mode != WINDOWED) {
        // The window manager leaves such a window alone, so it gets no frame and stays at the
        // origin chosen below.
        m_attributes.override_redirect = True;
        valueMask |= CWOverrideRedirect;
    }
    Point pos = m_mode == WINDOWED ? m_position : Point(0, 0);
    m_window = XCreateWindow(m_display, root, pos.x, pos.y, m_size.x, m_size.y, 0, m_visualInfo->depth, InputOutput,
                             m_visualInfo->visual, valueMask, &m_attributes);

    // Ask the window manager to keep the position we chose.
    XSizeHints hints = {};
    hints.flags = USPosition | USSize;
    hints.x = pos.x;
    hints.y = pos.y;
    hints.width = m_size.x;
    hints.height = m_size.y;
    XSetWMNormalHints(m_display, m_window, &hints);
    XMapWindow(m_display, m_window);

    // Grabs fail on a window that is not viewable, so they follow the mapping. Passing m_window as
    // the confining window also keeps the pointer from leaving it.
    if (grabInput) {
        XWarpPointer(m_display, None, m_window, 0, 0, 0, 0, 0, 0);
        XGrabKeyboard(m_display, m_window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XGrabPointer(m_display, m_window, True, ButtonPressMask, GrabModeAsync, GrabModeAsync, m_window, None,
                     CurrentTime);
    }

    m_wmProtocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_wmDeleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    // With this registration the close button arrives as a ClientMessage, which pumpEvents() turns
    // into CLOSE_REQUEST. Without it the window manager may simply cut the connection.
    XSetWMProtocols(m_display, m_window, &m_wmDeleteWindow, 1);
    XFree(m_visualInfo);
    m_visualInfo = nullptr;
    XFlush(m_display);
    return true;
}

namespace {
// Closing the last display unloads the OpenGL driver. Under the leak checker
// its allocations would then be reported from an unknown module that no
// suppression can name, so every library loaded so far stays mapped.
void keepDriverLoaded() {
#ifdef OSTRANE_LEAK_CHECKED
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD touches only libraries that are already mapped, and RTLD_NODELETE then
            // pins them. The main program is listed with an empty name and is passed over.
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}
} // namespace

void X11Window::destroy() {
    // The destructor calls this as well, so a window that was already destroyed must pass through
    // unharmed.
    if (!m_display) return;
    keepDriverLoaded();
    XLockDisplay(m_display);
    if (m_mode == FULLSCREEN && m_desktopModeSet) {
        XF86VidModeSwitchToMode(m_display, m_screen, &m_desktopMode);
        XF86VidModeSetViewPort(m_display, m_screen, 0, 0);
    }
    m_desktopModeSet = false;
    for (Cursor& c : m_cursors) {
        if (c) XFreeCursor(m_display, c);
        // Cursor ids belong to the connection closed below, so a later create() has to start with
        // empty slots.
        c = 0;
    }
    // No cursor type is -1 here, so the next setCursor() is not taken for a repeat and reaches the
    // new window.
    m_currentCursor = -1;
    // A context that is still current would only be marked for deletion, so it is unbound first.
    if (glXGetCurrentContext() == m_context) glXMakeCurrent(m_display, None, nullptr);
    glXDestroyContext(m_display, m_context);
    XDestroyWindow(m_display, m_window);
    XFreeColormap(m_display, m_colormap);
    XUnlockDisplay(m_display);
    XCloseDisplay(m_display);
    m_context = nullptr;
    m_display = nullptr;
    m_window = 0;
    m_colormap = 0;
}

bool X11Window::makeCurrent() {
    if (!m_display) return false;
    return glXMakeCurrent(m_display, m_window, m_context);
}

void X11Window::swapBuffers() {
    if (m_display) glXSwapBuffers(m_display, m_window);
}

bool X11Window::setVSync(bool on) {
    if (!m_display) return false;
    // The GL loader hands out an entry point for any name, so only the
    // extension list tells whether the call does anything. The interval
    // belongs to the current drawable, and without one there is nothing to set.
    if (!hasExtension(glXQueryExtensionsString(m_display, m_screen), "GLX_EXT_swap_control")) return false;
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (!drawable) return false;
    SwapIntervalFunc swapInterval = (SwapIntervalFunc)glXGetProcAddressARB((const GLubyte*)"glXSwapIntervalEXT");
    if (!swapInterval) return false;
    // An interval of 1 makes each swap wait for a vertical retrace, 0 swaps without waiting.
    swapInterval(m_display, drawable, on ? 1 : 0);
    return true;
}

unsigned long X11Window::getCurrentDrawable() const { return glXGetCurrentDrawable(); }

void X11Window::setDecorations(bool decorated) {
    Atom hintsAtom = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
    // The values follow the field order of MotifHints, so the third one carries the decorations.
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    long hints[5] = {2, 0, decorated ? 1 : 0, 0, 0};
    XChangeProperty(m_display, m_window, hintsAtom, hintsAtom, 32, PropModeReplace, (unsigned char*)hints, 5);
}

// Switches a live window by asking the window manager, so the context and its resources survive,
// unlike the destroy and create cycle of the base class. Without a display the mode is only stored
// for create() and the result is false.
bool X11Window::setMode(int mode) {
    if (mode == m_mode) return true;
    int previous = m_mode;
    m_mode = mode;
    if (!m_display) return false;
    // Remember the windowed size on leaving windowed mode, whatever the target.
    if (previous == WINDOWED) m_windowedSize = m_size;
    if (mode == BORDERLESS) {
        m_size = getDesktopSize();
        setDecorations(false);
    }

    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = m_window;
    e.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    // In a _NET_WM_STATE request 1 adds the named state and 0 removes it.
    e.xclient.data.l[0] = mode != WINDOWED ? 1 : 0;
    e.xclient.data.l[1] = XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False);
    // State changes of a mapped window are requested through the root window, where the window
    // manager listens with these masks.
    XSendEvent(m_display, RootWindow(m_display, m_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);

    Atom bypass = XInternAtom(m_display, "_NET_WM_BYPASS_COMPOSITOR", False);
    // 1 asks the compositor to step aside, 2 asks it to keep compositing, and 0 states no
    // preference.
    long bypassValue = mode == FULLSCREEN ? 1 : mode == BORDERLESS ? 2 : 0;
    XChangeProperty(m_display, m_window, bypass, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&bypassValue, 1);
    XFlush(m_display);

    if (mode != WINDOWED) {
        // For FULLSCREEN m_size is still the old size here. The size the window manager then gives
        // arrives as a ConfigureNotify, and pumpEvents() reports it.
        notifyResize(m_size);
        return true;
    }
    // A window that never left windowed mode keeps its size.
    if (m_windowedSize.x > 0 && m_windowedSize.y > 0) m_size = m_windowedSize;
    setDecorations(true);
    XMoveResizeWindow(m_display, m_window, m_position.x, m_position.y, m_size.x, m_size.y);
    XFlush(m_display);
    notifyResize(m_size);
    return true;
}

int X11Window::pumpEvents(Input* input) {
    if (!m_display) return 0;
    XEvent e;
    // Takes what is waiting without blocking for more. A close request returns at once and leaves
    // the remaining events for the next call.
    while (XPending(m_display)) {
        XNextEvent(m_display, &e);
        switch (e.type) {
        case KeyPress:
        case KeyRelease:
            if (input) input->keyEvent(e.xkey.keycode, e.type == KeyPress);
            break;
        case ButtonPress:
            if (!input) break;
            // X reports the wheel as buttons 4 and 5, with a press and a release for each notch,
            // so counting only presses gives one step per notch. The press is still passed on as a
            // button event below.
            if (e.xbutton.button == 4) input->addWheel(1.0f);
            if (e.xbutton.button == 5) input->addWheel(-1.0f);
            // X counts y down from the top while Input is given it from the bottom: a click at y =
            // 10 in a window 600 high arrives as 590.
            input->mouseButtonEvent(e.xbutton.button, true, Point(e.xbutton.x, getSize().y - e.xbutton.y));
            break;
        case ButtonRelease:
            if (input) input->mouseButtonEvent(e.xbutton.button, false, Point(e.xbutton.x, getSize().y - e.xbutton.y));
            break;
        case FocusIn:
            notifyFocus(true);
            break;
        case FocusOut:
            // The releases of keys and buttons held now go to whichever
            // window has the focus next: let go of them here, or they stay
            // held until pressed again. Focus passing to a child is not a loss.
            if (input && e.xfocus.detail != NotifyInferior) input->releaseAll();
            notifyFocus(false);
            break;
        case ConfigureNotify:
            // Moving the window sends this event too, so only a changed size is passed on.
            if (e.xconfigure.width != m_size.x || e.xconfigure.height != m_size.y) {
                notifyResize(Point(e.xconfigure.width, e.xconfigure.height));
            }
            break;
        case ClientMessage:
            // Only a delete request closes the window; other protocol
            // messages (focus, ping) must not end the game.
            if (e.xclient.message_type == m_wmProtocols && (Atom)e.xclient.data.l[0] == m_wmDeleteWindow) {
                return CLOSE_REQUEST;
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

Point X11Window::getMousePosition() const {
    if (!m_display) return Point(0, 0);
    ::Window root, child;
    int rootX, rootY, x = 0, y = 0;
    unsigned mask;
    XQueryPointer(m_display, m_window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    // Here y counts down from the top of the window, while the button events in pumpEvents() carry
    // a y counted from the bottom.
    return Point(x, y);
}

bool X11Window::warpMouse(int x, int y) {
    if (!m_display) return false;
    XWarpPointer(m_display, None, m_window, 0, 0, 0, 0, x, y);
    XFlush(m_display);
    return true;
}

Cursor X11Window::createBlankCursor() {
    static const char empty[8] = {};
    Pixmap bitmap = XCreateBitmapFromData(m_display, m_window, empty, 8, 8);
    XColor black = {};
    // The same bitmap serves as shape and mask, and a mask of zero bits leaves every pixel
    // undrawn. The server keeps what it needs, so the pixmap can be freed right away.
    Cursor cursor = XCreatePixmapCursor(m_display, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(m_display, bitmap);
    return cursor;
}

void X11Window::setCursor(int type) {
    if (type == m_currentCursor) return;
    m_currentCursor = type;
    if (!m_display) return;
    bool inTable = type >= 0 && type < CURSOR_SLOTS;
    // Types 0 to 11 are built on first use and kept until destroy(). Higher slots hold only what
    // setCustomCursor() puts there, and a custom cursor in a low slot is not overwritten.
    if (inTable && !m_cursors[type] && type < 12) {
        // X font cursor shapes: left pointer, watch, hand, crosshair, text
        // beam, X, four-way move, vertical and horizontal double arrows.
        static const unsigned shapes[] = {0, 68, 150, 58, 34, 152, 0, 52, 116, 108};
        // Type 0 hides the pointer, so entry 0 of shapes is not read.
        if (type == 0)
            m_cursors[0] = createBlankCursor();
        else if (type < 10)
            m_cursors[type] = XCreateFontCursor(m_display, shapes[type]);
        else if (type == 10) {
            // The diagonal arrows come from the cursor theme, and themes differ in which of the
            // two names they offer. If both fail the slot stays empty and the fallback below
            // applies.
            m_cursors[10] = XcursorLibraryLoadCursor(m_display, "fd_double_arrow");
            if (!m_cursors[10]) m_cursors[10] = XcursorLibraryLoadCursor(m_display, "size_fdiag");
        } else {
            m_cursors[11] = XcursorLibraryLoadCursor(m_display, "bd_double_arrow");
            if (!m_cursors[11]) m_cursors[11] = XcursorLibraryLoadCursor(m_display, "size_bdiag");
        }
    }
    // Slot 1 is the fallback, but it is empty until type 1 has been used or replaced. In that case
    // the window shows its parent's cursor.
    Cursor cursor = inTable && m_cursors[type] ? m_cursors[type] : m_cursors[1];
    if (cursor)
        XDefineCursor(m_display, m_window, cursor);
    else
        XUndefineCursor(m_display, m_window);
    XFlush(m_display);
}

void X11Window::setCustomCursor(int index, const void* pixels, int width, int height, int hotX, int hotY) {
    if (!m_display || index < 0 || index >= CURSOR_SLOTS || width <= 0 || height <= 0) return;
    XcursorImage* image = XcursorImageCreate(width, height);
    if (!image) return;
    image->xhot = hotX;
    image->yhot = hotY;
    // The caller must supply four bytes for each pixel without row padding: a 32x32 cursor reads
    // 4096 bytes.
    memcpy(image->pixels, pixels, (size_t)width * height * 4);
    Cursor cursor = XcursorImageLoadCursor(m_display, image);
    XcursorImageDestroy(image);
    // This gives up only the id; the server keeps the old cursor for as long as a window still
    // shows it.
    if (m_cursors[index]) XFreeCursor(m_display, m_cursors[index]);
    m_cursors[index] = cursor;
    // setCursor() ignores a repeat of the current type, so a replaced cursor that is in use has to
    // be applied here.
    if (index == m_currentCursor) {
        XDefineCursor(m_display, m_window, cursor);
        XFlush(m_display);
    }
}

Point X11Window::getDesktopSize() {
    if (s_desktopSize.x != 0) return s_desktopSize;
    Display* display = openDisplay();
    // The cache still holds x = 0 here, so the next call tries again.
    if (!display) return s_desktopSize;
    int screen = DefaultScreen(display);
    XF86VidModeModeInfo** modes = nullptr;
    int count = 0;
    if (hasVidMode(display) && XF86VidModeGetAllModeLines(display, screen, &count, &modes) && count > 0) {
        // This is the mode active at the first query, and later mode switches do not change the
        // cached answer.
        s_desktopSize = Point(modes[0]->hdisplay, modes[0]->vdisplay);
    } else {
        s_desktopSize = Point(DisplayWidth(display, screen), DisplayHeight(display, screen));
    }
    if (modes) XFree(modes);
    XCloseDisplay(display);
    return s_desktopSize;
}

const std::vector<Point>& X11Window::getVideoModes() {
    if (!s_videoModes.empty()) return s_videoModes;
    Display* display = openDisplay();
    if (!display) return s_videoModes;
    int screen = DefaultScreen(display);
    XF86VidModeModeInfo** modes = nullptr;
    int count = 0;
    if (hasVidMode(display) && XF86VidModeGetAllModeLines(display, screen, &count, &modes)) {
        for (int i = 0; i < count; ++i) {
            Point size(modes[i]->hdisplay, modes[i]->vdisplay);
            bool listed = false;
            for (const Point& p : s_videoModes) listed = listed || p == size;
            // Modes that differ only in refresh rate collapse into one entry: 1920x1080 at 60 and
            // at 144 Hz is listed once, at the place of the first.
            if (!listed) s_videoModes.push_back(size);
        }
    } else {
        // Without the extension the screen's own size is the one mode.
        s_videoModes.push_back(Point(DisplayWidth(display, screen), DisplayHeight(display, screen)));
    }
    if (modes) XFree(modes);
    XCloseDisplay(display);
    return s_videoModes;
}

} // namespace base
