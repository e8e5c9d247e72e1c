// Popups and menus without drawing: placement beside an owner, stacked
// items, chains closed by focus and by item presses, and self-deleting
// popups that go only after the handler that hid them has returned.
#include "gui/button.h"
#include "gui/popup.h"
#include "gui/root.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using gui::Button;
using gui::MenuBuilder;
using gui::Popup;
using gui::Root;
using gui::Widget;

namespace {

struct PopupFixture {
    PopupFixture() {
        Button* item = new Button();
        item->setSize(60, 20);
        root.addTemplate("item", item);
        // An item that prefers to be 170 wide
        Widget* wide = new Widget(60, 20);
        Widget* far = new Widget(20, 20);
        far->setPosition(150, 0);
        wide->add(far);
        root.addTemplate("wide", wide);
        owner = new Button();
        owner->setBounds(10, 50, 100, 20);
        root.getRootWidget()->add(owner);
        elsewhere = new Button();
        elsewhere->setBounds(400, 400, 50, 20);
        root.getRootWidget()->add(elsewhere);
    }
    void click(const Point& at) {
        root.mouseEvent(at, 0, 0);
        root.mouseEvent(at, 1, 0);
        root.mouseEvent(at, 0, 0);
    }
    Point centre(Widget* w) const {
        const Rect r = w->getAbsoluteRect();
        return Point(r.x + r.width / 2, r.y + r.height / 2);
    }

    Root root{640, 480};
    Button* owner;
    Button* elsewhere;
};

TEST(Popup, ShownBesideItsOwnerOnTopOfEverything) {
    struct Case {
        int side;
        Point size;
        Point at;
    };
    // Left of the owner it would start at -70: the root's edge stops it
    const Case cases[] = {
        {Popup::BELOW, {80, 30}, {10, 70}},
        {Popup::LEFT_OF, {80, 30}, {0, 50}},
        {Popup::RIGHT_OF, {80, 30}, {110, 50}},
        {Popup::ABOVE, {80, 30}, {10, 20}},
        {7, {80, 30}, {10, 50}},
    };
    for (const Case& c : cases) {
        PopupFixture f;
        Popup* popup = new Popup(c.size.x, c.size.y, false);
        popup->popup(f.owner, c.side);
        EXPECT_EQ(popup->getAbsolutePosition(), c.at) << "side " << c.side;
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->getParent(true), f.root.getRootWidget());
        EXPECT_EQ(popup->getIndex(), f.root.getRootWidget()->getWidgetCount() - 1) << "raised above the rest";
        EXPECT_EQ(f.root.getFocus(), popup) << "opened from outside any popup, it takes the focus";
        EXPECT_EQ(popup->getOwner(), nullptr);
    }

    // Read from a gui file, it waits hidden until shown
    PopupFixture f;
    Popup* loaded = new Popup();
    f.root.getRootWidget()->add(loaded);
    loaded->initialise(&f.root, gui::PropertyMap());
    EXPECT_FALSE(loaded->isVisible());
    loaded->popup(&f.root, Point(5, 6), nullptr);
    EXPECT_TRUE(loaded->isVisible());
    EXPECT_EQ(loaded->getPosition(), Point(5, 6));
}

TEST(Popup, ItemsStackAndTheWidestSetsTheMenuWidth) {
    PopupFixture f;
    Widget container(100, 0);
    std::string pressed;
    for (const char* name : {"a", "b", "c"}) {
        Delegate<void(Button*)> d;
        d.bind([&pressed](Button* b) { pressed += b->getName(); });
        Widget* item = container.addItem(&f.root, "item", name, name, d);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(Widget::cast<Button>(item)->getCaption(), name);
    }
    EXPECT_EQ(container.getWidget(0)->getRect(), Rect(0, 0, 100, 20));
    EXPECT_EQ(container.getWidget(2)->getRect(), Rect(0, 40, 100, 20));
    EXPECT_EQ(container.getSize(), Point(100, 60));
    EXPECT_EQ(container.addItem(&f.root, "none", "x", "x", {}), nullptr);
    Button* b = Widget::cast<Button>(container.getWidget(1));
    b->eventPressed(b);
    EXPECT_EQ(pressed, "b");

    MenuBuilder menu(&f.root, nullptr, "item");
    menu.addAction("one", nullptr, [] {});
    MenuBuilder wide(&f.root, nullptr, "wide");
    wide.addAction("one", nullptr, [] {});
    wide.addAction("two", nullptr, [] {});
    Popup* p = wide.getPopup();
    EXPECT_EQ(p->getSize(), Point(170, 40));
    EXPECT_EQ(p->getWidget(0)->getSize().x, 170) << "earlier items follow the wider menu";
    delete menu.getPopup();
    delete p;
}

// A menu with items "open" (shows a sub-menu beside it) and "top"; the
// sub-menu has "deep".
struct MenuFixture : PopupFixture {
    MenuFixture(bool deleteOnClose) {
        MenuBuilder outer(&root, nullptr, "item");
        openItem = outer.addAction("open", nullptr, [this] { log += "open "; });
        outer.addAction("top", nullptr, [this] { log += action("top"); });
        menu = outer.getPopup();
        menu->setDeleteOnClose(deleteOnClose);
        MenuBuilder inner(&root, nullptr, "item");
        inner.addAction("deep", nullptr, [this] { log += action("deep"); });
        sub = inner.getPopup();
        sub->setDeleteOnClose(deleteOnClose);
    }
    // The action's view of the menus: both closed by the time it runs
    std::string action(const char* name) {
        return std::string(name) + (menu->isVisible() ? " menu open" : "") + (sub->isVisible() ? " sub open" : "") +
               " ";
    }
    void open() {
        menu->popup(&root, Point(10, 100), owner);
        sub->popup(openItem, Popup::RIGHT_OF);
    }

    Widget* openItem;
    Popup* menu;
    Popup* sub;
    std::string log;
};

TEST(Popup, MenusAndSubMenusStayInsideTheRootMovedTheLeastWay) {
    struct Case {
        const char* what;
        Point at;
        Point menu, sub;
    };
    // The menu is 32 x 40, its sub-menu 32 x 20, beside the menu's first item
    const Case cases[] = {
        {"inside", {10, 100}, {10, 100}, {42, 100}},
        {"at the bottom right corner", {630, 470}, {608, 440}, {608, 440}},
        {"near the right edge", {630, 100}, {608, 100}, {608, 100}},
        {"room for the menu, not its sub-menu", {600, 100}, {600, 100}, {608, 100}},
        {"off the top left", {-30, -5}, {0, 0}, {32, 0}},
    };
    for (const Case& c : cases) {
        MenuFixture f(false);
        f.menu->popup(&f.root, c.at, f.owner);
        f.sub->popup(f.openItem, Popup::RIGHT_OF);
        EXPECT_EQ(f.menu->getAbsolutePosition(), c.menu) << c.what;
        EXPECT_EQ(f.sub->getAbsolutePosition(), c.sub) << c.what;
        const Rect screen(0, 0, 640, 480);
        for (Popup* p : {f.menu, f.sub})
            for (int i = 0; i < p->getWidgetCount(); ++i) {
                const Rect item = p->getWidget(i)->getAbsoluteRect();
                EXPECT_EQ(screen & item, item)
                    << c.what << ": item " << p->getWidget(i)->getName() << " at " << item.x << "," << item.y;
            }
    }
    // Larger than the root: its top left corner shows
    PopupFixture f;
    Popup* big = new Popup(700, 500, false);
    big->popup(&f.root, Point(30, 40), nullptr);
    EXPECT_EQ(big->getAbsolutePosition(), Point(0, 0));
}

TEST(Popup, SubMenusChainAndAnItemClosesTheChainBeforeItsAction) {
    MenuFixture f(false);
    f.open();
    EXPECT_EQ(f.sub->getOwner(), f.menu);
    EXPECT_EQ(f.menu->getChildPopups(), std::vector<Popup*>{f.sub});
    EXPECT_EQ(f.sub->getAbsolutePosition(), Point(f.menu->getAbsoluteRect().right(), 100));
    EXPECT_EQ(f.root.getFocus(), f.menu) << "a sub-menu does not take the focus";

    f.click(f.centre(f.sub->getWidget(0)));
    EXPECT_EQ(f.log, "deep ");
    EXPECT_FALSE(f.menu->isVisible());
    EXPECT_FALSE(f.sub->isVisible());

    // Showing the same chain again keeps one entry per sub-menu
    f.open();
    f.open();
    EXPECT_EQ(f.menu->getChildPopups().size(), 1u);
    f.click(f.centre(f.menu->getWidget(1)));
    EXPECT_EQ(f.log, "deep top ");
}

TEST(Popup, FocusLeavingTheChainClosesIt) {
    struct Case {
        const char* name;
        int clickOn; // 0 elsewhere, 1 the menu's "top" item, 2 the sub-menu's item without pressing it
        bool menuOpen, subOpen;
    };
    const Case cases[] = {
        {"outside", 0, false, false},
        {"inside the menu", 1, true, false},
        {"inside the sub-menu", 2, true, true},
    };
    for (const Case& c : cases) {
        MenuFixture f(false);
        f.open();
        Widget* target = c.clickOn == 0 ? f.elsewhere : c.clickOn == 1 ? f.menu->getWidget(1) : f.sub->getWidget(0);
        if (c.clickOn) Widget::cast<Button>(target)->eventPressed.release();
        const Point at = f.centre(target);
        f.root.mouseEvent(at, 0, 0);
        f.root.mouseEvent(at, 1, 0);
        EXPECT_EQ(f.menu->isVisible(), c.menuOpen) << c.name;
        EXPECT_EQ(f.sub->isVisible(), c.subOpen) << c.name;
        f.root.mouseEvent(at, 0, 0);
    }

    // The focus watch leaves the focused widget's own handler in place
    MenuFixture f(false);
    f.open();
    Widget* item = f.menu->getWidget(1);
    Widget::cast<Button>(item)->eventPressed.release();
    std::string lost;
    item->eventLostFocus.bind([&lost](Widget*) { lost += "own "; });
    f.click(f.centre(item));
    f.click(f.centre(f.elsewhere));
    EXPECT_EQ(lost, "own ");
    EXPECT_FALSE(f.menu->isVisible());
    f.open();
    f.click(f.centre(item));
    f.click(f.centre(f.elsewhere));
    EXPECT_EQ(lost, "own own ") << "called once per loss, the watch gone with the menu closed";
}

TEST(Popup, SelfDeletingPopupsGoAfterTheHandlerThatHidThem) {
    // Hidden by a click outside, from inside the root's focus change
    {
        MenuFixture f(true);
        f.open();
        f.click(f.centre(f.elsewhere));
        EXPECT_FALSE(f.menu->isVisible());
        f.root.update(0);
        EXPECT_EQ(f.root.getRootWidget()->getWidgetCount(), 2) << "menu and sub-menu deleted";
    }
    // Hidden by an item's press, the item still running
    {
        MenuFixture f(true);
        f.open();
        f.click(f.centre(f.sub->getWidget(0)));
        EXPECT_EQ(f.log, "deep ");
        f.root.update(0);
        EXPECT_EQ(f.root.getRootWidget()->getWidgetCount(), 2);
    }
    // Only the sub-menu deletes itself: the menu drops it from its list
    {
        MenuFixture f(false);
        f.sub->setDeleteOnClose(true);
        f.open();
        f.menu->hide();
        f.root.update(0);
        EXPECT_TRUE(f.menu->getChildPopups().empty());
        delete f.menu;
    }
    // The owner deleted while its sub-menu waits to go
    {
        MenuFixture f(false);
        f.sub->setDeleteOnClose(true);
        f.open();
        f.menu->hide();
        delete f.menu;
        f.root.update(0);
        EXPECT_EQ(f.root.getRootWidget()->getWidgetCount(), 2);
    }
    // Shown again before the update: it stays
    {
        MenuFixture f(true);
        f.open();
        f.menu->hide();
        f.open();
        f.root.update(0);
        EXPECT_TRUE(f.menu->isVisible());
        EXPECT_EQ(f.root.getRootWidget()->getWidgetCount(), 4);
    }
    // Still pending when the root goes
    {
        auto f = std::make_unique<MenuFixture>(true);
        f->open();
        f->menu->hide();
        f.reset();
    }
}

} // namespace
