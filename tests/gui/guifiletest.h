#pragma once
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// A gui file in the game's real window, driven by XTest (see gamewindow.h):
// a root the size of the window, with a white image "white" for flat-colour
// skins, its widgets parsed from the test's text and run by a gui component
// in the game state. frame() draws the gui; pixel() reads it back.
#include "gui/guicomponent.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "opengl.h"
#include "gamewindow.h"

#include <string>
#include <vector>

namespace guitest {

class GuiFileGLTest : public gamewindow::GameWindowTest {
protected:
    // The pointer starts at rest, where no widget lies
    GuiFileGLTest(int width, int height, const char* file, Point rest)
        : GameWindowTest(width, height), m_file(file), m_rest(rest), m_size(width, height) {}

    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        root = new gui::Root(m_size.x, m_size.y);
        std::vector<unsigned> white(8 * 8, 0xffffffffu);
        root->getRenderer()->addImage("white", 8, 8, 4, white.data());
        ASSERT_NE(root->parse(m_file), nullptr);
        gui = new base::GUIComponent(root);
        state.addComponent(gui);
        moveTo(m_rest);
        step();
    }
    void TearDown() override {
        if (gui) state.removeComponent(gui); // deletes the component and its root
        GameWindowTest::TearDown();
    }

    template<class T = gui::Widget> T* get(const char* name) { return root->getWidget<T>(name); }
    void frame() {
        glViewport(0, 0, m_size.x, m_size.y);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        root->draw(m_size);
    }
    // The colour at gui coordinates, each channel '1' (lit), '0' (dark) or '?'
    std::string pixel(int px, int py) {
        unsigned char p[4] = {};
        glReadPixels(px, m_size.y - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        auto level = [](unsigned char v) { return v > 200 ? '1' : v < 56 ? '0' : '?'; };
        return {level(p[0]), level(p[1]), level(p[2])};
    }

    gui::Root* root = nullptr;
    base::GUIComponent* gui = nullptr;

private:
    const char* m_file;
    Point m_rest, m_size;
};

} // namespace guitest
