// A widget tree drawn through its root's renderer and read back: skins in the
// state colours, children placed by their parents' transforms and clipped to
// their parents.
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/widget.h"
#include "guitest.h"

#include <gtest/gtest.h>

using guitest::H;
using guitest::near;
using guitest::W;

namespace {

class WidgetGL : public gltest::GLTest {};

TEST_F(WidgetGL, TreeDrawsSkinsUnderParentTransformsAndClips) {
    glViewport(0, 0, W, H);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    {
        gui::Renderer* renderer = new gui::Renderer(); // owned by the root from here on
        gui::Root root(W, H, renderer);
        std::vector<unsigned> white(8 * 8, 0xffffffffu);
        const int image = renderer->addImage("white", 8, 8, 4, white.data());
        gui::Skin skin(4);
        for (int s = 0; s < 4; ++s) skin.setState(s, Rect(0, 0, 8, 8), gui::Skin::Border(), -1, 0xff0000ff, Point());
        skin.setState(3, Rect(0, 0, 8, 8), gui::Skin::Border(), -1, 0xff808080, Point()); // disabled: grey
        skin.setImage(image);

        gui::Widget* panel = new gui::Widget(200, 100);
        panel->setSkin(&skin);
        root.getRootWidget()->add(panel, 100, 50);
        // Red by the widget's own colour; it pokes out of the panel's right edge
        gui::Widget* child = new gui::Widget(150, 40);
        child->setSkin(&skin);
        child->setColour(0xff0000, 1.0f);
        panel->add(child, 100, 20);
        gui::Widget* disabled = new gui::Widget(30, 30);
        disabled->setSkin(&skin);
        disabled->setEnabled(false);
        panel->add(disabled, 10, 60);
        gui::Widget* hidden = new gui::Widget(30, 30);
        hidden->setSkin(&skin);
        hidden->setColour(0x00ff00, 1.0f);
        panel->add(hidden, 150, 70);
        hidden->setVisible(false);

        renderer->setSize(Point(W, H), Point(W, H));
        root.getRootWidget()->draw();
        renderer->renderOrtho();

        auto at = [](int x, int y) { return gltest::readPixel(x, H - 1 - y); };
        struct Case {
            Point p;
            int r, g, b;
        };
        const Case cases[] = {
            {{50, 30}, 0, 0, 0},         // outside the panel
            {{105, 55}, 0, 0, 255},      // panel
            {{210, 80}, 255, 0, 0},      // child, in the panel's coordinates offset by (100, 50)
            {{295, 105}, 255, 0, 0},     // child near the panel's right edge
            {{310, 80}, 0, 0, 0},        // the child's part beyond the panel is clipped
            {{115, 115}, 128, 128, 128}, // disabled state
            {{255, 125}, 0, 0, 255},     // the hidden child draws nothing over the panel
        };
        for (const Case& c : cases)
            EXPECT_TRUE(near(at(c.p.x, c.p.y), c.r, c.g, c.b))
                << c.p.x << "," << c.p.y << ": " << (int)at(c.p.x, c.p.y).r << " " << (int)at(c.p.x, c.p.y).g << " "
                << (int)at(c.p.x, c.p.y).b;
    }
    EXPECT_EQ(guitest::glErrors(), "");
}

} // namespace
