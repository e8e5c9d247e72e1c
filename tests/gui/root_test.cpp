// The gui root: pointer frames into hover, focus and button events, the wheel,
// focus inside composites, keys, creation by template, skin or type, the
// registries, animators and redefined definitions.
#include "gui/font.h"
#include "gui/popup.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using gui::Root;
using gui::Widget;

namespace {

// Writes every event it receives into a shared log as "name:event".
class Logged : public Widget {
    GUI_WIDGET_TYPE(Logged, Widget, "Logged")
public:
    Logged() = default;
    // Down and up are written through the bound events, the other entries through the overrides.
    // The log thus tells a button call that raised an event from one that did not.
    Logged(const char* name, std::string* log) : m_log(log) {
        setName(name);
        eventMouseDown.bind([this](Widget*, const Point&, int) { write("down"); });
        eventMouseUp.bind([this](Widget*, const Point&, int) { write("up"); });
    }
    void onMouseButton(const Point& p, int pressed, int released) override {
        // Written before the base call, so whatever that call leads to comes after it in the log.
        // The two numbers are the masks of buttons newly pressed and newly released.
        write("button " + pt(p) + " " + std::to_string(pressed) + " " + std::to_string(released));
        Widget::onMouseButton(p, pressed, released);
    }
    // Positions are local to the widget, so the last one can be negative when the pointer comes
    // from outside: from (0, 0) to (20, 20) over a widget at (10, 10) reads -10,-10>10,10.
    void onMouseMove(const Point& last, const Point& now, int buttons) override {
        write("move " + pt(last) + ">" + pt(now) + (buttons ? " held" : ""));
    }
    void onMouseEnter() override { write("enter"); }
    void onMouseLeave() override { write("leave"); }
    void onGainedFocus() override { write("gained"); }
    void onLostFocus() override { write("lost"); }
    void onKey(int key, int c, int mods) override {
        write("key " + std::to_string(key) + " " + std::to_string(c) + " " + std::to_string(mods));
    }
    void onChildMouseDown(Widget* child, int pressed) override {
        write("child " + std::string(child->getName()) + " " + std::to_string(pressed));
    }
    void write(const std::string& what) {
        // A default-constructed widget has no log and stays silent.
        if (!m_log) return;
        if (!m_log->empty()) *m_log += " ";
        *m_log += std::string(getName()) + ":" + what;
    }
    static std::string pt(const Point& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

    std::string* m_log = nullptr;
};

// The parent takes ownership of the added widget, and the bounds are relative to that parent. The
// widget is returned so that members can be initialised with the call.
Logged* place(Widget* parent, Logged* w, int x, int y, int width, int height) {
    parent->add(w);
    w->setBounds(x, y, width, height);
    return w;
}

// One call of mouseEvent and exactly what it must log. The buttons are the mask of those held in
// that frame, not a change; an empty log means that no widget may hear anything.
struct Frame {
    Point position;
    int buttons;
    const char* log;
};

// Root 300 x 100 holding A (10, 10, 40, 40) and B (100, 10, 40, 40) side by side.
struct TwoWidgets {
    // The root and the log are declared before the two widgets, because members are initialised in
    // that order and the widgets use both.
    Root root{300, 100};
    std::string log;
    Logged* a = place(root.getRootWidget(), new Logged("A", &log), 10, 10, 40, 40);
    Logged* b = place(root.getRootWidget(), new Logged("B", &log), 100, 10, 40, 40);

    // The log is emptied before each frame, but hover, focus and held buttons carry over in the
    // root, so a frame's expected text depends on the frames before it.
    void run(const std::vector<Frame>& frames, const char* scenario) {
        for (size_t i = 0; i < frames.size(); ++i) {
            log.clear();
            root.mouseEvent(frames[i].position, frames[i].buttons, 0);
            EXPECT_EQ(log, frames[i].log) << scenario << ", frame " << i;
        }
    }
};

TEST(Root, PointerFramesGiveHoverFocusAndButtons) {
    struct Scenario {
        const char* name;
        std::vector<Frame> frames;
    };
    // Every scenario starts with the pointer arriving over A from (0, 0)
    const Frame arrive = {Point(20, 20), 0, "A:enter A:move -10,-10>10,10"};
    // The focus changes before the button is delivered, so a widget already has the focus when it
    // hears of its press.
    const Frame press = {Point(20, 20), 1, "A:gained A:button 10,10 1 0 A:down"};
    // The root derives presses and releases by comparing masks: going from 1 to 5 presses 4, and
    // going from 5 to 0 releases 5. While a button is held, moves go to the pressed widget in its
    // own coordinates, even outside it. On release that widget hears first, then the hover is
    // looked up again. The widget now under the pointer gets an enter, a move and the release, but
    // no up event, since the press was not its own.
    const Scenario scenarios[] = {
        {"press and release on one widget",
         {
             arrive,
             press,
             {Point(22, 20), 1, "A:move 10,10>12,10 held"},
             {Point(22, 20), 0, "A:button 12,10 0 1 A:up"},
         }},
        // A slow frame brings the move and the press together: the press
        // belongs where it happened, not to the widget the pointer left
        {"a press arriving with the pointer lands where it happened",
         {
             {Point(20, 20), 1, "A:enter A:move -10,-10>10,10 A:gained A:button 10,10 1 0 A:down"},
             {Point(22, 20), 0, "A:move 10,10>12,10 A:button 12,10 0 1 A:up"},
         }},
        {"a press arriving with the move from one widget to the other",
         {
             arrive,
             press,
             {Point(20, 20), 0, "A:button 10,10 0 1 A:up"},
             {Point(110, 20), 1,
              "A:move 10,10>100,10 A:leave B:enter B:move -80,10>10,10 A:lost B:gained B:button 10,10 1 0 B:down"},
             {Point(110, 20), 0, "B:button 10,10 0 1 B:up"},
         }},
        {"a second button pressed during a drag keeps the dragged widget",
         {
             arrive,
             press,
             {Point(110, 20), 5, "A:move 10,10>100,10 held A:button 100,10 4 0 A:down"},
             {Point(110, 20), 0, "A:button 100,10 0 5 A:up A:leave B:enter B:move 10,10>10,10 B:button 10,10 0 5"},
         }},
        {"a held button keeps the hover on the pressed widget",
         {
             arrive,
             press,
             {Point(110, 20), 1, "A:move 10,10>100,10 held"},
             {Point(120, 20), 1, "A:move 100,10>110,10 held"},
             // Released outside A: A hears the release, then B takes the hover at once
             {Point(120, 20), 0, "A:button 110,10 0 1 A:up A:leave B:enter B:move 20,10>20,10 B:button 20,10 0 1"},
         }},
        {"moving and releasing in one frame",
         {
             arrive,
             press,
             {Point(120, 20), 0,
              "A:move 10,10>110,10 A:button 110,10 0 1 A:up A:leave B:enter B:move -80,10>20,10 B:button 20,10 0 1"},
         }},
        {"a press over nothing clears the focus",
         {
             arrive,
             press,
             {Point(20, 20), 0, "A:button 10,10 0 1 A:up"},
             {Point(70, 80), 0, "A:move 10,10>60,70 A:leave"},
             {Point(70, 80), 1, "A:lost"},
             {Point(70, 80), 0, ""},
         }},
        {"released over empty screen after a drag",
         {
             arrive,
             press,
             {Point(200, 90), 1, "A:move 10,10>190,80 held"},
             {Point(200, 90), 0, "A:button 190,80 0 1 A:up A:leave"},
         }},
    };
    for (const Scenario& s : scenarios) {
        // A fresh root for each scenario, so that no hover, focus or held button leaks from one
        // into the next.
        TwoWidgets t;
        t.run(s.frames, s.name);
    }
}

TEST(Root, PointerStateAndHiddenOrDisabledWidgets) {
    TwoWidgets t;
    t.root.mouseEvent(Point(20, 20), 0, 0);
    t.root.mouseEvent(Point(25, 18), 4, 0);
    EXPECT_EQ(t.root.getMousePosition(), Point(25, 18));
    // The delta is the difference between the last two frames: 25 - 20 and 18 - 20. Button 4 alone
    // is enough to give A the focus.
    EXPECT_EQ(t.root.getMouseDelta(), Point(5, -2));
    EXPECT_EQ(t.root.getMouseButtons(), 4);
    EXPECT_EQ(t.root.getFocus(), t.a);

    // A disabled widget is still hovered but hears no buttons or moves
    t.root.mouseEvent(Point(25, 18), 0, 0);
    // The release just before this ends A's hold on the pointer; with the button still down, the
    // hover would stay on A when the pointer reaches B.
    t.b->setEnabled(false);
    t.log.clear();
    t.root.mouseEvent(Point(110, 20), 0, 0);
    t.root.mouseEvent(Point(112, 20), 1, 0);
    t.root.mouseEvent(Point(112, 20), 0, 0);
    // Entering B still brings one move, from (25, 18), which is -75,8 in B's coordinates, and the
    // press still moves the focus. The later move to x = 112 and both button changes stay unheard.
    EXPECT_EQ(t.log, "A:move 15,8>100,10 A:leave B:enter B:move -75,8>10,10 A:lost B:gained");
    EXPECT_EQ(t.root.getHover(), t.b);

    // Hiding the hovered widget gives the hover to what lies below at the next frame
    t.b->setEnabled(true);
    t.b->setVisible(false);
    t.log.clear();
    t.root.mouseEvent(Point(112, 20), 0, 0);
    EXPECT_EQ(t.log, "B:leave");
    // Only the root widget lies under the pointer now, and that does not count as a hover.
    EXPECT_EQ(t.root.getHover(), nullptr);
}

TEST(Root, WheelClimbsToTheFirstWidgetThatTakesIt) {
    struct Case {
        bool bindOuter, bindInner, disableMiddle;
        const char* received;
        bool consumed;
    };
    // The wheel starts at the innermost widget under the pointer and climbs through the parents
    // until a handler takes it. A disabled widget in between ends the climb and swallows the
    // wheel: it counts as consumed although no handler ran. Disabling the middle one silences the
    // inner one's handler as well.
    const Case cases[] = {
        {true, false, false, "outer 3", true}, {true, true, false, "inner 3", true}, {false, false, false, "", false},
        {true, false, true, "", true},         {false, true, true, "", true},
    };
    for (const Case& c : cases) {
        Root root(200, 200);
        std::string got;
        Widget* outer = new Widget(150, 150);
        Widget* middle = new Widget(100, 100);
        Widget* inner = new Widget(50, 50);
        root.getRootWidget()->add(outer);
        outer->add(middle);
        middle->add(inner);
        if (c.bindOuter) outer->eventMouseWheel.bind([&](Widget*, int n) { got = "outer " + std::to_string(n); });
        if (c.bindInner) inner->eventMouseWheel.bind([&](Widget*, int n) { got = "inner " + std::to_string(n); });
        middle->setEnabled(!c.disableMiddle);
        // The pointer and the wheel arrive in the same call, so the hover must be updated before
        // the wheel is handed out.
        root.mouseEvent(Point(10, 10), 0, 3);
        EXPECT_EQ(got, c.received) << c.bindOuter << c.bindInner << c.disableMiddle;
        EXPECT_EQ(root.isWheelConsumed(), c.consumed) << c.bindOuter << c.bindInner << c.disableMiddle;
    }
}

TEST(Root, FocusMovingInsideACompositeTellsOnlyTheParts) {
    Root root(300, 100);
    std::string log;
    Widget* top = root.getRootWidget();
    Logged* other = place(top, new Logged("O", &log), 200, 0, 50, 50);
    Logged* composite = new Logged("C", &log);
    composite->setBounds(0, 0, 100, 50);
    Logged* p1 = new Logged("_p1", &log);
    Logged* p2 = new Logged("_p2", &log);
    p1->setBounds(0, 0, 50, 50);
    p2->setBounds(50, 0, 50, 50);
    // The mark is what makes a child a part of the composite rather than ordinary content, and the
    // focus rules below depend on it.
    p1->markAsTemplateChild();
    p2->markAsTemplateChild();
    composite->add(p1);
    composite->add(p2);
    top->add(composite);
    // The overrides in Logged do not call their base, so these entries show that the focus events
    // are raised apart from the virtual calls, and after them.
    composite->eventGainedFocus.bind([&](Widget*) { log += " C:event+"; });
    composite->eventLostFocus.bind([&](Widget*) { log += " C:event-"; });

    struct Step {
        Widget* to;
        const char* log;
    };
    // Steps run on one root, and each starts from the focus the last one left. When the focus
    // enters the composite, the part hears first and then the composite; when it leaves, the part
    // loses it first too. Moving from _p1 to _p2, or from a part to the composite itself, logs
    // just the loss of the part. Setting the same focus again logs nothing.
    const Step steps[] = {
        {other, "O:gained"},
        {p1, "O:lost _p1:gained C:gained C:event+"},
        {p2, "_p1:lost"},
        {p2, ""},
        {composite, "_p2:lost"},
        {other, "C:lost C:event- O:gained"},
        {p2, "O:lost _p2:gained C:gained C:event+"},
        {nullptr, "_p2:lost C:lost C:event-"},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        log.clear();
        root.setFocus(steps[i].to);
        EXPECT_EQ(log, steps[i].log) << "step " << i;
        EXPECT_EQ(root.getFocus(), steps[i].to);
    }
    EXPECT_TRUE(composite->hasFocus() == false);

    // A widget of another tree never takes the focus
    Logged stray("S", &log);
    log.clear();
    // The focus is already null here, so the stray widget must neither receive it nor hear of the
    // attempt.
    root.setFocus(&stray);
    EXPECT_EQ(root.getFocus(), nullptr);
    EXPECT_EQ(log, "");

    // A press on a part focuses the part; the composite hears of the press through its child
    log.clear();
    root.mouseEvent(Point(60, 10), 0, 0);
    root.mouseEvent(Point(60, 10), 1, 0);
    // The part starts at x = 50, so (60, 10) is 10,10 inside it, and the earlier (0, 0) is -50,0.
    // The composite is told of the press after the focus has moved but before the part gets the
    // button.
    EXPECT_EQ(
        log, "_p2:enter _p2:move -50,0>10,10 _p2:gained C:gained C:event+ C:child _p2 1 _p2:button 10,10 1 0 _p2:down");
    // A composite reports the focus while one of its parts holds it.
    EXPECT_TRUE(composite->hasFocus());
}

TEST(Root, KeysGoToTheEnabledFocusWithModifiers) {
    Root root(100, 100);
    std::string log;
    Logged* w = place(root.getRootWidget(), new Logged("K", &log), 0, 0, 10, 10);
    int events = 0;
    // Logged::onKey does not call its base, so a count of one shows that the event is raised
    // outside that method.
    w->eventKey.bind([&](Widget*, int, int, int) { ++events; });
    root.keyEvent(5, 'e');
    EXPECT_EQ(log, "");
    w->setFocus();
    root.setKeyModifiers(true, false, true, false);
    EXPECT_EQ(root.getKeyModifiers(), Root::CONTROL | Root::ALT);
    // Taking the focus has written an entry of its own, which must go before the key is compared.
    log.clear();
    root.keyEvent(5, 'e');
    // The third number is the modifier mask, equal to CONTROL | ALT, and 101 is the code of 'e'.
    EXPECT_EQ(log, "K:key 5 101 5");
    EXPECT_EQ(events, 1);
    // Disabling an ancestor is enough to keep keys from the focused widget, which itself remains
    // enabled.
    root.getRootWidget()->setEnabled(false);
    log.clear();
    root.keyEvent(6, 'f');
    EXPECT_EQ(log, "");
    EXPECT_EQ(events, 1);
}

class Special : public Widget {
    GUI_WIDGET_TYPE(Special, Widget, "Special")
public:
    // Counts the calls, which tells a widget built from a template or a skin from one made by its
    // type alone.
    void initialise(Root* root, const gui::PropertyMap& p) override {
        ++m_initialised;
        Widget::initialise(root, p);
    }
    int m_initialised = 0;
};

TEST(Root, CreatesWidgetsByTypeTemplateOrSkin) {
    // Types are registered for the class, not for one root, so this can come before a root exists.
    Root::registerClass<Special>();
    Root root(100, 100);
    Widget* plain = new Widget(30, 12);
    plain->add(new Widget(5, 5));
    root.addTemplate("plain", plain);
    Special* special = new Special();
    root.addTemplate("special", special);
    gui::Skin* skin = new gui::Skin(0);
    root.addSkin("sk", skin);

    struct Case {
        const char* source;
        const char* type;
        bool asType;
        const char* made; // type name, or null for none
        int initialised;
        const char* message;
    };
    // Without a source the type alone decides, Widget being the default, and initialise is not
    // called. A template is looked up by name and keeps its own type unless asType is set; making
    // a Special as a plain Widget works but warns. A skin name needs a known type as well, and
    // without one it ends in the same message as a missing template.
    const Case cases[] = {
        {nullptr, nullptr, false, "Widget", 0, ""},
        {"", "Special", false, "Special", 0, ""},
        {nullptr, "Nope", false, nullptr, 0, "Error: Widget type Nope not found\n"},
        {"plain", nullptr, false, "Widget", 0, ""},
        {"plain", "Special", true, "Special", 1, ""},
        {"special", "Widget", true, "Widget", 0, "Warning: Creating Special widget as Widget\n"},
        {"special", nullptr, false, "Special", 1, ""},
        {"sk", "Special", false, "Special", 1, ""},
        {"sk", "Nope", false, nullptr, 0, "Error: widget template sk not found\n"},
        {"sk", nullptr, false, nullptr, 0, "Error: widget template sk not found\n"},
        {"missing", "Widget", false, nullptr, 0, "Error: widget template missing not found\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The output must be fetched before the results are checked, since that ends the capture
        // and lets the next case start one.
        Widget* w = root.createWidget(c.source, c.type, "x", c.asType);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << (c.source ? c.source : "-");
        if (!c.made) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr) << (c.source ? c.source : "-");
        EXPECT_STREQ(w->getTypeName(), c.made);
        EXPECT_STREQ(w->getName(), "x");
        EXPECT_FALSE(w->isTemplateChild());
        // A created widget belongs to no tree: it has no root and cannot be found by name until it
        // is added. The caller therefore owns it and deletes it below.
        EXPECT_EQ(w->getRoot(), nullptr);
        EXPECT_EQ(root.getNamedWidget("x"), nullptr);
        // The cast gives null for a plain Widget, so the count in the table is compared just for
        // Special widgets.
        if (Special* s = Widget::cast<Special>(w)) { EXPECT_EQ(s->m_initialised, c.initialised); }
        if (c.source && !strcmp(c.source, "sk")) { EXPECT_EQ(w->getSkin(), skin); }
        delete w;
    }

    // Typed creation gives the asked type, from a template of a base type too
    Special* typed = root.createWidget<Special>("plain", "t");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getWidgetCount(), 0); // the template's children are its parts
    EXPECT_EQ(typed->getTemplateCount(), 1);
    delete typed;
    // Special derives from Widget, so the template's own type already satisfies the request and is
    // kept. The case with asType set, in contrast, cut it down to a Widget.
    Widget* w = root.createWidget<Widget>("special", "u");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->getTypeName(), "Special");
    delete w;

    // A template stored under a used name replaces (and frees) the old one
    root.addTemplate("plain", root.getTemplate("special"), "Widget");
    // The type given with the template decides what is stored, so "plain" is now a Widget although
    // it was made from a Special. The template "special" itself stays, which leaves two names.
    EXPECT_STREQ(root.getTemplate("plain")->getTypeName(), "Widget");
    EXPECT_EQ(root.getTemplateNames().size(), 2u);
    EXPECT_EQ(root.createLayout("NoSuchLayout", 1, 2), nullptr);
}

TEST(Root, OnlyTheFirstRootRegistersTheBuiltInTypes) {
    Root first(10, 10);
    const size_t types = Root::getWidgetTypes().size();
    ASSERT_GE(types, 1u);
    // Static, because a lambda without captures can still reach it.
    static int made = 0;
    // Replaces the maker of an existing type under the same name, so the number of types must not
    // change.
    Root::registerClass(
        "Widget",
        [] {
            ++made;
            return new Widget();
        },
        Widget::staticType());
    {
        // Registering the built-in types again would put the ordinary maker back and leave the
        // counter at zero.
        Root second(10, 10);
        EXPECT_EQ(Root::getWidgetTypes().size(), types);
        delete second.createWidget(nullptr, nullptr, nullptr, false);
    }
    EXPECT_EQ(made, 1);
    // The registry outlives both roots, so the ordinary maker has to be put back for the tests
    // that follow.
    Root::registerClass<Widget>();
}

class Counter : public gui::Animator {
public:
    // The owned flag says whether the root deletes the animator when it is done with it; the
    // destructor counts either way.
    Counter(Widget* w, int frames, bool owned, int* deaths) : Animator(w, owned), m_frames(frames), m_deaths(deaths) {}
    ~Counter() override { ++*m_deaths; }
    // Returning true means finished. Starting from 3, the third update brings the count to 0 and
    // ends it.
    bool update(float) override { return --m_frames <= 0; }
    int m_frames;
    int* m_deaths;
};

TEST(Root, AnimatorsRunUntilDoneOrTheirWidgetLeaves) {
    // Declared before the root, because the root's destructor deletes the last animator and that
    // one still counts its end here.
    int deaths = 0;
    Root root(100, 100);
    Widget* a = new Widget(10, 10);
    Widget* b = new Widget(10, 10);
    root.getRootWidget()->add(a);
    root.getRootWidget()->add(b);
    // Lives on the stack and is not owned, so the root must drop it without deleting it. It
    // finishes in the first update, well before it goes out of scope.
    Counter kept(a, 1, false, &deaths);
    root.addAnimator(new Counter(a, 3, true, &deaths));
    root.addAnimator(&kept);
    root.addAnimator(new Counter(b, 100, true, &deaths));
    root.addAnimator(new Counter(b, 100, true, &deaths));

    root.update(0.1f);
    EXPECT_EQ(deaths, 0); // the finished one is not the root's to delete
    EXPECT_EQ(kept.m_frames, 0);
    root.update(0.1f);
    root.update(0.1f);
    EXPECT_EQ(deaths, 1);

    // Leaving the tree takes a widget's animators with it
    root.getRootWidget()->remove(b);
    // One death from the animator that finished plus the two of b. Removing the widget hands it
    // back to the test, which deletes it.
    EXPECT_EQ(deaths, 3);
    root.update(0.1f);
    delete b;
    root.addAnimator(new Counter(a, 100, true, &deaths));
    // the rest die with the root
}

// An animator that, on its first run, changes the root's animators or hides
// a self-deleting popup, and writes down each run and its own end
class Scripted : public gui::Animator {
public:
    enum Act { NOTHING, REMOVE, ADD, HIDE };
    struct Stage {
        Root& root;
        std::vector<Widget*> widgets; // three plain widgets, then a child of the popup
        gui::Popup* popup;
        std::map<std::string, int> runs;
        std::vector<std::string> freed;
    };
    // Both widget and target are indices into the stage's widgets: the one this animator belongs
    // to, and the one its action is aimed at.
    Scripted(Stage& stage, const char* name, int widget, Act act = NOTHING, int target = 0, bool finish = false)
        : Animator(stage.widgets[widget]), m_stage(stage), m_name(name), m_act(act), m_target(target),
          m_finish(finish) {
        // Creates the entry at zero, so that an animator removed before its turn shows up as B0
        // instead of being absent.
        stage.runs[name] += 0;
    }
    ~Scripted() override { m_stage.freed.push_back(m_name); }
    bool update(float) override {
        // The action belongs to the first run, and the run is counted before it. The action may
        // remove this very animator, and the members are still read afterwards, so the root must
        // keep the object alive until update has returned.
        if (m_stage.runs[m_name]++ == 0) {
            if (m_act == REMOVE) m_stage.root.removeAnimators(m_stage.widgets[m_target]);
            // The new animator does nothing but count its runs under the name D.
            if (m_act == ADD) m_stage.root.addAnimator(new Scripted(m_stage, "D", m_target));
            if (m_act == HIDE) m_stage.popup->hide();
        }
        return m_finish;
    }

private:
    Stage& m_stage;
    std::string m_name;
    Act m_act;
    int m_target;
    bool m_finish;
};

TEST(Root, AnimatorsSurviveChangesToTheirListDuringAnUpdate) {
    struct Animated {
        const char* name;
        int widget; // 3: the child of the self-deleting popup
        Scripted::Act act;
        int target;
        bool finish;
    };
    struct Case {
        const char* what;
        std::vector<Animated> animators;
        const char* runs;  // over three updates
        const char* freed; // sorted
    };
    using A = Scripted;
    // Removal during an update takes effect at once for an animator whose turn has not come: it
    // runs zero times. One added during the first update waits for the second, so D runs twice.
    // Hiding the popup does not end its animators at once: they run in that update and the next,
    // and are gone by the third.
    const Case cases[] = {
        {"removes itself", {{"A", 0, A::REMOVE, 0, false}, {"B", 1, A::NOTHING, 0, false}}, "A1 B3", "A"},
        {"removes itself and finishes", {{"A", 0, A::REMOVE, 0, true}, {"B", 1, A::NOTHING, 0, false}}, "A1 B3", "A"},
        {"removes the one before it",
         {{"A", 0, A::NOTHING, 0, false}, {"B", 1, A::REMOVE, 0, false}, {"C", 2, A::NOTHING, 0, false}},
         "A1 B3 C3",
         "A"},
        {"removes the one after it",
         {{"A", 0, A::REMOVE, 1, false}, {"B", 1, A::NOTHING, 0, false}, {"C", 2, A::NOTHING, 0, false}},
         "A3 B0 C3",
         "B"},
        {"finishes and removes the one after it",
         {{"A", 0, A::REMOVE, 1, true}, {"B", 1, A::NOTHING, 0, false}, {"C", 2, A::NOTHING, 0, false}},
         "A1 B0 C3",
         "A B"},
        {"adds one, which starts at the next update",
         {{"A", 0, A::ADD, 2, false}, {"B", 1, A::NOTHING, 0, false}},
         "A3 B3 D2",
         ""},
        {"hides the self-deleting popup it animates",
         {{"A", 3, A::HIDE, 0, false}, {"B", 0, A::NOTHING, 0, false}, {"C", 3, A::NOTHING, 0, false}},
         "A2 B3 C2",
         "A C"},
        {"hides the self-deleting popup before its animators' turn",
         {{"B", 0, A::HIDE, 0, false}, {"C", 3, A::NOTHING, 0, false}, {"E", 3, A::NOTHING, 0, true}},
         "B3 C2 E1",
         "C E"},
    };
    for (const Case& c : cases) {
        // Held by pointer so that the root can be destroyed at a chosen moment, while the stage
        // still exists.
        auto owner = std::make_unique<Root>(200, 200);
        Root& root = *owner;
        gui::Popup* popup = new gui::Popup(100, 100, true);
        Widget* child = new Widget(10, 10);
        popup->add(child);
        // Opening the popup puts it and its child into the root's tree; from then on the root may
        // delete them once the popup is hidden.
        popup->popup(&root, Point(0, 0), nullptr);
        Scripted::Stage stage{root, {}, popup, {}, {}};
        for (int i = 0; i < 3; ++i) {
            stage.widgets.push_back(new Widget(10, 10));
            root.getRootWidget()->add(stage.widgets.back());
        }
        // Added after the three plain widgets, so that it gets index 3, which the cases use for
        // the popup's child.
        stage.widgets.push_back(child);
        for (const Animated& a : c.animators)
            root.addAnimator(new Scripted(stage, a.name, a.widget, a.act, a.target, a.finish));
        for (int i = 0; i < 3; ++i) root.update(0.1f);
        std::string runs;
        // The map is ordered by name, so the text does not depend on the order in which the
        // animators ran.
        for (const auto& [name, count] : stage.runs) runs += (runs.empty() ? "" : " ") + name + std::to_string(count);
        // The order of freeing is not part of the check. The list is read while the root is alive,
        // so it holds just the animators freed during the three updates; a name appearing twice
        // would mean a double delete.
        std::sort(stage.freed.begin(), stage.freed.end());
        std::string freed;
        for (const std::string& name : stage.freed) freed += (freed.empty() ? "" : " ") + name;
        EXPECT_EQ(runs, c.runs) << c.what << ": how often each animator ran";
        EXPECT_EQ(freed, c.freed) << c.what << ": the animators freed, each once";
        owner.reset(); // before the stage its animators write to
    }
}

TEST(Root, RedefinedDefinitionsLiveUntilTheRootDies) {
    Root root(100, 100);
    gui::Skin* first = new gui::Skin(1);
    gui::Skin* second = new gui::Skin(1);
    root.addSkin("s", first);
    Widget* w = new Widget();
    root.getRootWidget()->add(w);
    // The widget keeps pointing at the first skin after the name is given to another, which is why
    // a replaced skin cannot be freed straight away.
    w->setSkin(first);
    root.addSkin("s", second);
    // Adding the same skin again must not treat it as replaced by itself, or it would be freed
    // twice when the root dies.
    root.addSkin("s", second);
    EXPECT_EQ(root.getSkin("s"), second);
    EXPECT_EQ(w->getSkin()->getStateCount(), 1); // still readable
    root.addFont("f", new gui::Font());
    root.addFont("f", new gui::Font());
    root.addIconList("i", new gui::IconList());
    root.addIconList("i", new gui::IconList());
    // A redefinition takes over the name instead of adding a second entry, for skins, fonts and
    // icon lists alike.
    EXPECT_EQ(root.getSkinNames().size(), 1u);
    EXPECT_EQ(root.getFontNames().size(), 1u);
    EXPECT_EQ(root.getIconListNames().size(), 1u);
    // LeakSanitizer checks that the replaced ones were freed with the root
}

} // namespace
