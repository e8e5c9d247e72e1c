// Widget class identities: checked casts follow the class tree, every class a
// gui file can name has its own id and name, and a class whose id collides
// with another's is refused when it registers.
#include "gui/button.h"
#include "gui/draghandle.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/progressbar.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using gui::Root;
using gui::Widget;

namespace {

template<class T> bool castsTo(Widget* w) { return Widget::cast<T>(w) != nullptr; }

TEST(WidgetIdentity, CastsFollowTheClassTree) {
    gui::Checkbox checkbox;
    gui::Label label;
    gui::Spinbox spinbox;
    gui::SpinboxFloat spinboxFloat;
    gui::Window window;
    gui::Image image;
    struct Case {
        const char* what;
        bool result, expected;
    };
    const Case cases[] = {
        {"check box as label", castsTo<gui::Label>(&checkbox), true},
        {"check box as button", castsTo<gui::Button>(&checkbox), true},
        {"label as button", castsTo<gui::Button>(&label), false},
        {"spin box as widget", castsTo<Widget>(&spinbox), true},
        {"spin box as float spin box", castsTo<gui::SpinboxFloat>(&spinbox), false},
        {"float spin box as spin box", castsTo<gui::Spinbox>(&spinboxFloat), false},
        {"window as widget", castsTo<Widget>(&window), true},
        {"window as button", castsTo<gui::Button>(&window), false},
        {"image as label", castsTo<gui::Label>(&image), false},
        {"nothing", castsTo<gui::Label>(nullptr), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(WidgetIdentity, RegisteredClassesHaveDistinctIdsAndTheirOwnNames) {
    Root root(10, 10);
    std::map<int, std::string> ids;
    for (const char* name : {"Widget", "Image", "Label", "Button", "Checkbox", "DragHandle", "ProgressBar", "Textbox",
                             "Spinbox", "SpinboxFloat", "Window", "ScaleBox"})
        EXPECT_TRUE(Root::isRegistered(name)) << name;
    for (const char* name : Root::getWidgetTypes()) {
        std::unique_ptr<Widget> w(Root::createWidgetOfType(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_STREQ(w->getTypeName(), name);
        auto [it, added] = ids.emplace(w->getType(), name);
        EXPECT_TRUE(added) << name << " shares its id with " << it->second;
    }
}

// Claims the label's id under a name of its own
class Impostor : public Widget {
public:
    static int staticType() { return gui::Label::staticType(); }
    static constexpr const char* staticName = "Impostor";
    bool isType(int id) const override { return id == staticType() || Widget::isType(id); }
    int getType() const override { return staticType(); }
    const char* getTypeName() const override { return staticName; }
};

TEST(WidgetIdentity, ACollidingIdIsRefusedAtRegistration) {
    Root root(10, 10);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Root::registerClass<Impostor>());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Widget type Impostor has the type id of Label\n");
    EXPECT_FALSE(Root::isRegistered("Impostor"));
    // So no gui file can make one for a checked cast to mistake for a label
    EXPECT_EQ(root.createWidget(nullptr, "Impostor", "x", false), nullptr);
    // Registering a class again under its own name is fine
    EXPECT_TRUE(Root::registerClass<gui::Label>());
}

} // namespace
