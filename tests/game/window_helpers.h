#pragma once
// A window without a display: counts swaps and answers the event pump from a
// script, so the main loop can run on simulated time.
#include "window/window.h"
#include <functional>

class FakeWindow : public base::Window {
public:
    FakeWindow(int width = 320, int height = 200) : Window(width, height, 0, 32, 24, 0) {}
    void setTitle(const char*) override {}
    void reserved() override {}
    void setPosition(int x, int y) override { m_position = Point(x, y); }
    void setSize(int w, int h) override { m_size = Point(w, h); }
    bool isCreated() const override { return true; }
    bool create() override { return true; }
    void destroy() override {}
    bool makeCurrent() override { return true; }
    void swapBuffers() override {
        ++swaps;
        if (onSwap) onSwap();
    }
    int pumpEvents(base::Input*) override {
        ++pumps;
        return onPump ? onPump() : 0;
    }
    void setCursor(int) override {}
    void setCustomCursor(int, const void*, int, int, int, int) override {}
    void* getContext() const override { return nullptr; }
    unsigned long getCurrentDrawable() const override { return 0; }

    int swaps = 0;
    int pumps = 0;
    std::function<int()> onPump;
    std::function<void()> onSwap;
};
