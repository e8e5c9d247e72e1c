#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// A gui file loaded into the game's real window, drawn and read back, then
// driven by real X input through the game-state gui component.
#include "gamewindow.h"
#include "gltest.h"
#include "gui/button.h"
#include "gui/guicomponent.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"

#include <string>

namespace {

class GuiFileGL : private gltest::DriverKeeper, public gamewindow::GameWindowTest {
protected:
    static const int W = 320, H = 240;
    GuiFileGL() : GameWindowTest(W, H) {}

    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        moveTo(5, 235);
        step();
    }
    void TearDown() override {
        if (gui) state.removeComponent(gui);
        if (after) state.removeComponent(after);
        GameWindowTest::TearDown();
    }

    // One engine step: the input of the events sent so far, the components'
    // update, then a frame drawn (not yet swapped, so it can be read back) in
    // a window of its first size again.
    void step() override {
        deliver();
        XResizeWindow(x, window->getHandle(), W, H);
        XSync(x, False);
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] { return window->getSize().x == W; }));
        state.updateComponents();
        glViewport(0, 0, W, H);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        state.drawComponents();
    }
    gltest::Pixel at(int px, int py) { return gltest::readPixel(px, H - 1 - py); }
    // Pixels of a rect whose red and green both pass a level: text drawn over the blue window
    int bright(const Rect& r, int level = 160) {
        int n = 0;
        for (int py = r.y; py < r.y + r.height; ++py)
            for (int px = r.x; px < r.x + r.width; ++px) {
                const gltest::Pixel p = at(px, py);
                n += p.r > level && p.g > level;
            }
        return n;
    }

    base::GUIComponent* gui = nullptr;
    gamewindow::InputProbe* after = nullptr; // updated after the gui
};

bool near(const gltest::Pixel& p, int r, int g, int b, int tolerance = 4) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

TEST_F(GuiFileGL, LoadsDrawsAndAnswersRealInput) {
    auto* root = new gui::Root(W, H);
    testing::internal::CaptureStdout();
    gui::Widget* first = root->load(OSTRANE_TEST_DATA "/example.xml");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
    gui = new base::GUIComponent(root);
    state.addComponent(gui);
    state.addComponent(after = new gamewindow::InputProbe(10));

    auto* main = root->getWidget<gui::Window>("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(first, main);
    ASSERT_NE(root->getFont("sans"), nullptr);
    ASSERT_NE(root->getFont("blocks"), nullptr);
    EXPECT_GT(root->getRenderer()->getImageSize(root->getRenderer()->getImage("frame")).x, 0);
    auto* entry = root->getWidget<gui::Textbox>("entry");
    auto* count = root->getWidget<gui::Spinbox>("count");
    auto* ok = root->getWidget<gui::Button>("ok");
    ASSERT_TRUE(entry && count && ok);

    step();
    struct Spot {
        Point p;
        int r, g, b;
    };
    const Spot spots[] = {
        {{5, 5}, 0, 0, 0},          // outside the window
        {{290, 210}, 32, 64, 192},  // the window's skin
        {{150, 100}, 0, 0, 0},      // the text box's skin
        {{240, 50}, 32, 32, 32},    // inside the generated frame
        {{220, 30}, 255, 255, 255}, // its outline
    };
    for (const Spot& s : spots)
        EXPECT_TRUE(near(at(s.p.x, s.p.y), s.r, s.g, s.b))
            << s.p.x << "," << s.p.y << ": " << (int)at(s.p.x, s.p.y).r << " " << (int)at(s.p.x, s.p.y).g << " "
            << (int)at(s.p.x, s.p.y).b;
    // Text in both fonts: core-font glyphs and the bitmap font's solid blocks
    EXPECT_GT(bright(Rect(30, 30, 200, 20)), 20);
    EXPECT_GT(bright(Rect(30, 60, 100, 20)), 4 * 30);

    // Hovering the window lights it and claims the mouse for the gui
    moveTo(290, 210);
    step();
    EXPECT_TRUE(near(at(290, 210), 64, 96, 224)) << (int)at(290, 210).b;
    EXPECT_EQ(after->m_seen & base::INPUT_MOUSE, base::INPUT_MOUSE);
    moveTo(5, 5);
    step();
    EXPECT_EQ(after->m_seen & base::INPUT_MOUSE, 0);

    // Typed keys go to the text box clicked into, and are the gui's alone
    click(60, 100);
    EXPECT_EQ(root->getFocus(), entry);
    type(XK_h);
    EXPECT_EQ(after->m_seen & base::INPUT_KEYBOARD, base::INPUT_KEYBOARD);
    type(XK_i);
    EXPECT_STREQ(entry->getText(), "hi");

    // The wheel over the spin box's text part climbs to the spin box
    moveTo(50, 130);
    step();
    const int before = count->getValue();
    button(4, true);
    button(4, false);
    step();
    EXPECT_EQ(count->getValue(), before + 1);
    EXPECT_EQ(after->m_seen & base::INPUT_WHEEL, base::INPUT_WHEEL);

    int pressed = 0;
    ok->eventPressed.bind([&](gui::Button*) { ++pressed; });
    click(50, 160);
    EXPECT_EQ(pressed, 1);

    // A drag on the window's own background moves it
    moveTo(250, 200);
    step();
    button(1, true);
    step();
    moveTo(230, 190);
    step();
    button(1, false);
    step();
    EXPECT_EQ(main->getPosition(), Point(0, 10));
    moveTo(5, 235);
    step();
    EXPECT_TRUE(near(at(275, 205), 32, 64, 192));
    EXPECT_TRUE(near(at(290, 215), 0, 0, 0));
}

} // namespace
