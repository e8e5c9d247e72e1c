/*
 * Keeps the state and behaviour of a window that do not depend on the platform. A changed mode or
 * parameter on a live window is applied by destroying it, creating it again and making the new
 * context current. Desktop queries go straight to the X11 class.
 */
#include "window/window.h"
#include "window/x11window.h"
#include "glerror.h"
#include "opengl.h"
#include "scene/framebuffer.h"

namespace base {

namespace {
Window* s_window = nullptr;
}

Window::Window(int width, int height, int mode, int colourBits, int depthBits, int parameter)
    : m_parameter(parameter), m_size(width, height), m_colourBits(colourBits), m_depthBits(depthBits), m_mode(mode) {
    FrameBuffer::setScreenSize(width, height);
}

Window::~Window() {
    if (s_window == this) s_window = nullptr;
}

Window* Window::getInstance() { return s_window; }
void Window::setInstance(Window* window) { s_window = window; }

bool Window::setMode(int mode) {
    if (!isCreated()) {
        m_mode = mode;
        return true;
    }
    if (mode == m_mode) return true;
    destroy();
    // Stored only after destroy(), which may still need the old mode, as the X11 version does to
    // decide whether to restore the desktop's video mode.
    m_mode = mode;
    bool ok = create();
    if (ok) ok = makeCurrent();
    return ok;
}

bool Window::setParameter(int value) {
    if (value == m_parameter) return true;
    m_parameter = value;
    if (!isCreated()) return true;
    destroy();
    bool ok = create();
    if (ok) ok = makeCurrent();
    return ok;
}

void Window::centre() {
    if (m_mode != WINDOWED) return;
    Point desktop = getDesktopSize();
    // A 1280 wide window on a 1920 wide desktop gets x = 960 - 640 = 320.
    setPosition(desktop.x / 2 - m_size.x / 2, desktop.y / 2 - m_size.y / 2);
}

void Window::initialiseGL() {
    if (!isCreated()) return;
    glClearColor(0, 0, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GL_CHECK_ERRORS();
    swapBuffers();
}

void Window::notifyResize(const Point& size) {
    m_size = size;
    // Both sizes are updated before the callback, so a listener already finds the new values.
    FrameBuffer::setScreenSize(size.x, size.y);
    if (m_onResize) m_onResize(size);
}

void Window::notifyFocus(bool focused) {
    m_focused = focused;
    if (m_onFocus) m_onFocus(focused);
}

Point Window::getDesktopSize() { return X11Window::getDesktopSize(); }
const std::vector<Point>& Window::getVideoModes() { return X11Window::getVideoModes(); }

} // namespace base
