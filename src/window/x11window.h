/*
 * Declares the Window implementation that keeps an Xlib connection, a window id and a GLX context
 * together. All native handles start as null or zero, so an object on which create() has not run
 * holds nothing to free.
 */
#pragma once

#include "window/window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/xf86vmode.h>
#include <GL/glx.h>

namespace base {

// The window on an X11 display with a GLX OpenGL 4.0 core-profile context.
class X11Window : public Window {
public:
    X11Window(int width, int height, int mode = 0, int colourBits = 32, int depthBits = 24, int parameter = 0);
    ~X11Window() override;

    void setTitle(const char* title) override;
    void reserved() override {}
    void setPosition(int x, int y) override;
    void setSize(int width, int height) override;
    bool setMode(int mode) override;
    bool setVSync(bool on) override;
    // The display pointer alone decides this, so code that sets or clears m_display also changes
    // what callers take for a created window.
    bool isCreated() const override { return m_display != nullptr; }
    bool create() override;
    void destroy() override;
    bool makeCurrent() override;
    void swapBuffers() override;
    int pumpEvents(Input* input) override;
    Point getMousePosition() const override;
    bool warpMouse(int x, int y) override;
    void setCursor(int type) override;
    void setCustomCursor(int index, const void* pixels, int width, int height, int hotX, int hotY) override;
    void* getContext() const override { return m_context; }
    unsigned long getCurrentDrawable() const override;

    // Native handles for code that talks to Xlib itself. The global ::Window is Xlib's integer id,
    // as plain Window means the base class here.
    Display* getDisplay() const { return m_display; }
    ::Window getHandle() const { return m_window; }

    static Point getDesktopSize();
    static const std::vector<Point>& getVideoModes();
    Cursor createBlankCursor();

    static constexpr int CURSOR_SLOTS = 32;

private:
    void setDecorations(bool decorated);
    void cleanupFailedCreate();

    Display* m_display = nullptr;
    XVisualInfo* m_visualInfo = nullptr;
    Colormap m_colormap = 0;
    XSetWindowAttributes m_attributes = {};
    GLXContext m_context = nullptr;
    GLXFBConfig m_fbConfig = nullptr;
    ::Window m_window = 0;
    XF86VidModeModeInfo m_desktopMode = {};
    bool m_desktopModeSet = false;
    int m_screen = 0;
    // Valid indices are 0 to 31; 0 is X's None, so an untouched slot holds no cursor.
    Cursor m_cursors[CURSOR_SLOTS] = {};
    // The X server hands out atom numbers at run time, so these cannot be constants.
    Atom m_wmProtocols = 0;
    Atom m_wmDeleteWindow = 0;
};

} // namespace base
