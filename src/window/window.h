#pragma once

#include "delegate.h"
#include "maths.h"
#include <vector>

namespace base {

class Input;

// The application window: size, position, display mode, OpenGL context, and
// the pump that turns platform events into input and notifications.
class Window {
public:
    enum Mode { WINDOWED = 0, FULLSCREEN = 1, BORDERLESS = 2 };

    Window(int width, int height, int mode, int colourBits, int depthBits, int parameter);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void setTitle(const char* title) = 0;
    virtual void reserved() = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setSize(int width, int height) = 0;
    virtual bool setMode(int mode);
    virtual bool setParameter(int value);
    virtual bool setVSync(bool) { return false; }
    virtual bool isCreated() const = 0;
    virtual bool create() = 0;
    virtual void destroy() = 0;
    virtual bool makeCurrent() = 0;
    virtual void swapBuffers() = 0;
    // Feeds pending events into input; 256 when the window was asked to close.
    virtual int pumpEvents(Input* input) = 0;
    virtual Point getMousePosition() const { return Point(0, 0); }
    virtual bool warpMouse(int, int) { return false; }
    virtual void setCursor(int type) = 0;
    virtual void setCustomCursor(int index, const void* pixels, int width, int height, int hotX, int hotY) = 0;
    virtual void* getContext() const = 0;
    virtual unsigned long getCurrentDrawable() const = 0;

    int getMode() const { return m_mode; }
    const Point& getSize() const { return m_size; }
    const Point& getPosition() const { return m_position; }
    int getParameter() const { return m_parameter; }
    bool isFocused() const { return m_focused; }
    int getCursor() const { return m_currentCursor; }
    void centre();
    void initialiseGL();
    // Resize and focus changes are passed on to whoever bound the callbacks
    // (the game, to its state manager); the window knows nothing above it.
    void notifyResize(const Point& size);
    void notifyFocus(bool focused);
    void setResizeCallback(Delegate<void(const Point&)> callback) { m_onResize = callback; }
    void setFocusCallback(Delegate<void(bool)> callback) { m_onFocus = callback; }

    static Point getDesktopSize();
    static const std::vector<Point>& getVideoModes();

    // The process-wide window, set by the game object.
    static Window* getInstance();
    static void setInstance(Window* window);

    // Value returned by pumpEvents when the window was asked to close.
    static constexpr int CLOSE_REQUEST = 256;

protected:
    int m_parameter;
    Point m_position;
    Point m_size;
    Point m_windowedSize;
    int m_colourBits;
    int m_depthBits;
    int m_currentCursor = -1;
    int m_mode;
    bool m_focused = true;
    Delegate<void(const Point&)> m_onResize;
    Delegate<void(bool)> m_onFocus;
};

} // namespace base
