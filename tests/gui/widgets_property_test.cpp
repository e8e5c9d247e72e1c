// Seeded random runs over the widgets that hold no others, built from the
// editor's own templates on a 1280 x 1024 root and driven, as a user drives
// them, through the root's mouse and key events. Each kind of widget is put
// through its own round trips and keeps its own promises:
//   combo     drop lists opened and closed at random places and scales: the
//             list on the screen, beside its field, as wide as the field,
//             back at its template place when closed
//   menu      menus and sub-menus opened at random points: every item on the
//             screen, an item's action run once with the chain closed
//   text      text typed into an autosized text box and erased: text, caret
//             and size back
//   spin      keys a spin box rejects: text, caret and selection kept
//   scroll    a scroll bar's block pressed, moved and moved back: value back
//   table     columns set, inserted, moved and removed, rows added and their
//             height changed: headers over their columns, one cell per row
//             and column where the columns say
//   reorder   rows dragged to another place by their handles and back:
//             order back, the focus on the dragged row's handle
//   window    a press on every pixel of a window's caption and size grip
//             starts a drag that moves or sizes it by the pointer's way
//   animator  animators added and removed during updates, on widgets inside
//             self-deleting popups that close: each run at most once an
//             update, freed once, never run once freed
//
// Each kind is a test of its own, so a filter selects it, with runs seeded
// by the kind and the run's number. The seed is fixed; OSTRANE_WIDGETS_SEED
// runs the same tests on another.
#include "editortemplates.h"
#include "gui/button.h"
#include "gui/combobox.h"
#include "gui/draghandle.h"
#include "gui/font.h"
#include "gui/layout.h"
#include "gui/listbox.h"
#include "gui/popup.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/skin.h"
#include "gui/spinbox.h"
#include "gui/table.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "input.h"
#include "output.h"
#include "widgettest.h"

#include "randomruns.h"
#include "sanitized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using gui::Root;
using gui::Widget;
using randomruns::Dice;
namespace Key = base::Key;

// Named: the gui tests are built in batches that share anonymous namespaces
namespace widgetproperties {

constexpr uint32_t SEED = 0x71d6e7a5;
// Runs of each kind, and steps of each run
constexpr int RUNS = runLength(150, 30);
constexpr int STEPS = 10;
// A window run presses every pixel of its caption and grip: some 6 000 drags
constexpr int WINDOW_RUNS = runLength(40, 8);
constexpr int WIDTH = 1280, HEIGHT = 1024;

uint32_t seed() { return randomruns::seed("OSTRANE_WIDGETS_SEED", SEED); }

std::string text(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}
std::string text(const Point& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// The editor's templates, with a table over the editor's scroll pane, which
// the editor builds in code
const std::string& editorTemplates() {
    static const std::string gui = [] {
        return "<gui>" + editortemplates::withoutRenderer() + R"(
<template name="table" class="Table" skin="panel" rect="0 0 300 160">
  <widget name="_header" rect="0 0 300 20" anchor="lrt"/>
  <widget class="Button" name="_headeritem" skin="button" rect="0 0 50 20"/>
  <widget name="_data" template="scrollpane" rect="0 20 300 140" anchor="lrtb"/>
</template></gui>)";
    }();
    return gui;
}

// A root with the editor's templates, whose skins measure text with a font
// of fixed advances, and the pointer as a user moves it
struct Stage {
    std::unique_ptr<gui::Font> font{widgettest::fixedFont(14)};
    std::unique_ptr<Root> root = std::make_unique<Root>(WIDTH, HEIGHT);
    std::string printed;

    Stage() {
        printed = captureOutput([&] { root->parse(editorTemplates().c_str()); });
        for (const char* name : root->getSkinNames()) {
            gui::Skin* skin = root->getSkin(name);
            skin->setFont(font.get(), 14, skin->getFontAlign());
        }
    }
    ~Stage() { root.reset(); } // before the font its skins measure with
    Widget* top() const { return root->getRootWidget(); }
    template<class T> T* make(const char* templateName) {
        T* w = root->createWidget<T>(templateName);
        top()->add(w);
        return w;
    }
    void move(const Point& p, int buttons = 0) { root->mouseEvent(p, buttons, 0); }
    void click(const Point& p) {
        move(p);
        move(p, 1);
        move(p);
    }
    void key(int key, int character = 0) { root->keyEvent(key, character); }
    Widget* hit(const Point& p) const { return top()->getWidgetAt(p, false, true); }
};

Point centre(const Widget* w) {
    const Rect r = w->getAbsoluteRect();
    return Point(r.x + r.width / 2, r.y + r.height / 2);
}

bool onScreen(const Rect& r) { return r.x >= 0 && r.y >= 0 && r.right() <= WIDTH && r.bottom() <= HEIGHT; }

// What one run did so far, printed with the fault that ended it
struct Log {
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
    std::string fault(const std::string& what) const {
        std::string all;
        for (const std::string& line : lines) all += "  " + line + "\n";
        return all + "fault: " + what;
    }
};

// ---- combo boxes ----

std::string comboRun(Dice& dice) {
    Stage stage;
    Log log;
    const float scales[] = {0.5f, 1, 1, 1.5f, 2};
    const float scale = dice.pick(scales);
    Widget* host = stage.top();
    if (scale != 1) {
        gui::ScaleBox* box = new gui::ScaleBox();
        stage.top()->add(box);
        box->setSize(WIDTH, HEIGHT);
        box->setScale(scale);
        host = box;
    }
    const bool typed = dice.percent(50);
    gui::Combobox* combo = stage.root->createWidget<gui::Combobox>(typed ? "combobox" : "droplist");
    host->add(combo);
    const Rect home = combo->getList()->getRect();
    for (int i = dice.between(0, 12); i > 0; --i) combo->addItem(("i" + std::to_string(i)).c_str());
    log.add(std::string(typed ? "combobox" : "droplist") + " at scale " + std::to_string(scale) + " with " +
            std::to_string(combo->getItemCount()) + " items");
    // The part that opens and closes the list
    const Widget* opener = typed ? combo->findTemplateWidget("_button") : combo;
    for (int step = 0; step < STEPS; ++step) {
        const Point size = combo->getSize();
        const Point at(dice.between(0, (int)(WIDTH / scale) - size.x), dice.between(0, (int)(HEIGHT / scale) - size.y));
        combo->setPosition(at);
        if (dice.percent(30))
            for (int i = dice.between(1, 20); i > 0; --i) combo->addItem("x");
        const Rect field = combo->getAbsoluteRect();
        log.add("at " + text(at) + " (on the screen " + text(field) + "), " + std::to_string(combo->getItemCount()) +
                " items: open");
        stage.click(centre(opener));
        if (!combo->isListOpen()) return log.fault("a press on the opener left the list closed");
        const Rect list = combo->getList()->getAbsoluteRect();
        if (!onScreen(list)) return log.fault("the list " + text(list) + " leaves the screen");
        if (list.y != field.bottom() && list.bottom() != field.y)
            return log.fault("the list " + text(list) + " is not beside the field " + text(field));
        if (list.width != field.width)
            return log.fault("the list " + text(list) + " is not as wide as the field " + text(field));
        log.add("open at " + text(list) + ": close");
        stage.click(centre(opener));
        if (combo->isListOpen()) return log.fault("a second press left the list open");
        if (combo->getList()->getRect() != home)
            return log.fault("the closed list is at " + text(combo->getList()->getRect()) + ", not at " + text(home));
    }
    return "";
}

// ---- menus ----

std::string menuRun(Dice& dice) {
    Stage stage;
    Log log;
    Widget* owner = stage.make<Widget>("button");
    owner->setPosition(600, 500);
    std::string ran;
    for (int step = 0; step < STEPS; ++step) {
        gui::MenuBuilder outer(stage.root.get(), "panel", "button");
        const int items = dice.between(2, 8);
        Widget* opener = nullptr;
        for (int i = 0; i < items; ++i) {
            const std::string name = "m" + std::to_string(i);
            Widget* item = outer.addAction(name.c_str(), nullptr, [&ran, name] { ran += name + " "; });
            if (i == 0) opener = item;
        }
        gui::MenuBuilder inner(stage.root.get(), "panel", "button");
        const int subItems = dice.between(1, 8);
        for (int i = 0; i < subItems; ++i) {
            const std::string name = "s" + std::to_string(i);
            inner.addAction(name.c_str(), nullptr, [&ran, name] { ran += name + " "; });
        }
        gui::Popup* menu = outer.getPopup();
        gui::Popup* sub = inner.getPopup();
        menu->setDeleteOnClose(true);
        sub->setDeleteOnClose(true);
        const Point at(dice.between(-40, WIDTH + 40), dice.between(-40, HEIGHT + 40));
        const int side = dice.between(0, 3);
        log.add(std::to_string(items) + " items at " + text(at) + ", a sub-menu of " + std::to_string(subItems) +
                " on side " + std::to_string(side) + " of the first");
        menu->popup(stage.root.get(), at, owner);
        sub->popup(opener, side);
        for (gui::Popup* p : {menu, sub})
            for (int i = 0; i < p->getWidgetCount(); ++i) {
                const Rect r = p->getWidget(i)->getAbsoluteRect();
                if (!onScreen(r))
                    return log.fault(std::string(p == menu ? "menu" : "sub-menu") + " item " +
                                     p->getWidget(i)->getName() + " at " + text(r) + " is off the screen");
            }
        // An item of either, as the user picks it
        gui::Popup* from = dice.percent(50) ? menu : sub;
        Widget* item = from->getWidget(dice.between(from == menu ? 1 : 0, from->getWidgetCount() - 1));
        const std::string expected = std::string(item->getName()) + " ";
        if (stage.hit(centre(item)) != item) { // under the other one
            menu->hide();
            stage.root->update(0);
            continue;
        }
        ran.clear();
        stage.click(centre(item));
        if (ran != expected) return log.fault("pressing " + expected + "ran \"" + ran + "\"");
        if (menu->isVisible() || sub->isVisible()) return log.fault("the chain is still open after its action");
        stage.root->update(0);
    }
    return "";
}

// ---- text boxes ----

std::string textRun(Dice& dice) {
    Stage stage;
    Log log;
    gui::Textbox* box = stage.make<gui::Textbox>("editbox");
    box->setPosition(dice.between(0, 1000), dice.between(0, 1000));
    box->setAutosize(true);
    const char* const starts[] = {"", "a", "hello", "some words here"};
    box->setText(dice.pick(starts));
    stage.click(centre(box));
    for (int step = 0; step < STEPS; ++step) {
        const std::string before = box->getText();
        const int caret = dice.between(0, (int)before.size());
        box->select(caret, 0, false);
        const Point size = box->getSize();
        const int count = dice.between(1, 6);
        std::string typed;
        for (int i = 0; i < count; ++i) {
            const char c = (char)dice.between('a', 'z');
            typed += c;
            stage.key(Key::A + (c - 'a'), c);
        }
        // Back over them with Backspace, or step left and Delete them
        const bool backspace = dice.percent(50);
        log.add("\"" + before + "\" " + text(size) + ", caret " + std::to_string(caret) + ": typed \"" + typed +
                "\" and " + (backspace ? "Backspace" : "Left and Delete") + " as often");
        for (int i = 0; i < count; ++i) stage.key(backspace ? Key::Backspace : Key::Left);
        for (int i = 0; i < count && !backspace; ++i) stage.key(Key::Delete);
        if (box->getText() != before) return log.fault("the text is \"" + std::string(box->getText()) + "\"");
        if (box->getCaret() != caret) return log.fault("the caret is at " + std::to_string(box->getCaret()));
        if (box->getSize() != size) return log.fault("the box is " + text(box->getSize()) + ", not " + text(size));
    }
    return "";
}

// ---- spin boxes ----

std::string spinRun(Dice& dice) {
    Stage stage;
    Log log;
    gui::Spinbox* spin = stage.make<gui::Spinbox>("spinbox");
    spin->setPosition(dice.between(0, 1000), dice.between(0, 1000));
    spin->setRange(-1000, 1000);
    spin->setValue(dice.between(-999, 999), false);
    gui::Textbox* box = spin->getTextbox();
    stage.click(centre(box));
    for (int step = 0; step < STEPS; ++step) {
        const std::string before = box->getText();
        const int caret = dice.between(0, (int)before.size());
        const int selection = dice.percent(50) ? 0 : dice.between(-caret, (int)before.size() - caret);
        box->select(caret, selection, false);
        const int caretBefore = box->getCaret(), selectionBefore = box->getSelectionLength();
        const char rejected[] = "xqkz";
        const char c = rejected[dice.between(0, 3)];
        log.add("\"" + before + "\" caret " + std::to_string(caretBefore) + " selection " +
                std::to_string(selectionBefore) + ": typed '" + c + "'");
        stage.key(Key::A + (c - 'a'), c);
        if (box->getText() != before) return log.fault("the text is \"" + std::string(box->getText()) + "\"");
        if (box->getCaret() != caretBefore || box->getSelectionLength() != selectionBefore)
            return log.fault("caret " + std::to_string(box->getCaret()) + " selection " +
                             std::to_string(box->getSelectionLength()));
    }
    return "";
}

// ---- scroll bars ----

std::string scrollRun(Dice& dice) {
    Stage stage;
    Log log;
    const bool vertical = dice.percent(50);
    gui::Scrollbar* bar = stage.make<gui::Scrollbar>(vertical ? "vscroll" : "hscroll");
    const int length = dice.between(60, 900);
    bar->setSize(vertical ? 14 : length, vertical ? length : 14);
    bar->setPosition(dice.between(0, WIDTH - bar->getSize().x), dice.between(0, HEIGHT - bar->getSize().y));
    const int max = dice.percent(20) ? dice.between(1, 50) : dice.between(51, 100000);
    bar->setRange(0, max);
    bar->setBlockSize((float)dice.between(1, 100) / 100);
    for (int step = 0; step < STEPS; ++step) {
        bar->setValue(dice.between(0, max));
        const int value = bar->getValue();
        const Rect block = bar->getBlock()->getAbsoluteRect();
        const Point press(dice.between(block.x, block.right() - 1), dice.between(block.y, block.bottom() - 1));
        if (stage.hit(press) != bar->getBlock()) continue;
        std::vector<int> ways;
        for (int i = dice.between(0, 4); i > 0; --i) ways.push_back(dice.between(-60, 60));
        std::string path;
        for (int w : ways) path += " " + std::to_string(w);
        log.add("range 0.." + std::to_string(max) + " over " + std::to_string(length) + " px, value " +
                std::to_string(value) + ": block pressed at " + text(press) + ", moved by" + path + " and back");
        stage.move(press);
        stage.move(press, 1);
        for (int w : ways) stage.move(vertical ? press + Point(0, w) : press + Point(w, 0), 1);
        stage.move(press, 1);
        stage.move(press);
        if (bar->getValue() != value) return log.fault("the value is " + std::to_string(bar->getValue()));
    }
    return "";
}

// ---- tables ----

// Each header item over its column and one cell per row and column, where
// the columns say
std::string tableFault(gui::Table* table) {
    int x = 0;
    const int rows = (int)table->getRowCount(), columns = (int)table->getColumnCount();
    for (int c = 0; c < columns; ++c) {
        const int width = table->getColumnWidth(c);
        const Widget* header = table->getHeaderItem(c);
        const Rect column(x, 0, width, 20);
        if (!header || header->getRect().x != x || header->getRect().width != width)
            return "header item " + std::to_string(c) + " at " + (header ? text(header->getRect()) : "none") +
                   ", its column at x " + std::to_string(x) + ", " + std::to_string(width) + " wide";
        for (int r = 0; r < rows; ++r) {
            const Widget* cell = table->getCell(r, c);
            const Rect place(x, r * table->getRowHeight(), width, table->getRowHeight());
            if (!cell || cell->getRect() != place)
                return "cell " + std::to_string(r) + "," + std::to_string(c) + " at " +
                       (cell ? text(cell->getRect()) : "none") + ", not " + text(place);
        }
        x += width;
    }
    const Widget* any = rows && columns ? table->getCell(0, 0) : nullptr;
    const int held = any ? any->getParent(false)->getWidgetCount() : rows * columns;
    if (held != rows * columns)
        return "the data area holds " + std::to_string(held) + " cells for " + std::to_string(rows) + " rows of " +
               std::to_string(columns);
    return "";
}

std::string tableRun(Dice& dice) {
    Stage stage;
    Log log;
    gui::Table* table = stage.make<gui::Table>("table");
    table->setPosition(dice.between(0, 900), dice.between(0, 800));
    int names = 0;
    for (int i = dice.between(1, 4); i > 0; --i) table->addColumn(("c" + std::to_string(names++)).c_str(), "c", 50);
    for (int i = dice.between(0, 4); i > 0; --i) table->addRow();
    for (int step = 0; step < STEPS; ++step) {
        const int columns = (int)table->getColumnCount();
        const int column = dice.between(0, std::max(0, columns - 1));
        const int width = dice.between(10, 90);
        std::string did;
        switch (dice.between(0, 5)) {
        case 0:
            if (!columns) continue;
            table->setColumnWidth(column, width);
            did = "column " + std::to_string(column) + " " + std::to_string(width) + " wide";
            break;
        case 1:
            table->insertColumn(column, ("c" + std::to_string(names++)).c_str(), "n", width);
            did = "a column inserted at " + std::to_string(column);
            break;
        case 2:
            if (!columns) continue;
            table->removeColumn(column);
            did = "column " + std::to_string(column) + " removed";
            break;
        case 3: {
            if (!columns) continue;
            const int to = dice.between(0, columns - 1);
            table->moveColumn(column, to);
            did = "column " + std::to_string(column) + " moved to " + std::to_string(to);
            break;
        }
        case 4:
            table->setRowHeight(dice.between(10, 40));
            did = "rows " + std::to_string(table->getRowHeight()) + " high";
            break;
        default:
            table->addRow();
            did = "a row added";
            break;
        }
        log.add(did + ": " + std::to_string(table->getColumnCount()) + " columns, " +
                std::to_string(table->getRowCount()) + " rows");
        const std::string fault = tableFault(table);
        if (!fault.empty()) return log.fault(fault);
    }
    return "";
}

// ---- reordering ----

std::string reorderRun(Dice& dice) {
    Stage stage;
    Log log;
    Widget* list = stage.make<Widget>("frame");
    list->setBounds(dice.between(0, 1000), dice.between(0, 600), 200, 400);
    list->setLayout(stage.root->createLayout("VerticalLayout", 0, dice.between(0, 4)));
    const int count = dice.between(2, 7);
    // Rows of one height: a taller row dropped back a pixel above its old
    // place already reaches past a shorter one's bottom, and goes after it
    const int height = dice.between(16, 40);
    std::vector<gui::DragHandle*> handles;
    for (int i = 0; i < count; ++i) {
        Widget* row = new Widget(200, height);
        row->setName(std::string(1, (char)('a' + i)).c_str());
        list->add(row);
        gui::DragHandle* handle = new gui::DragHandle(gui::DragHandle::ORDER);
        row->add(handle, 0, 0);
        handle->setSize(12, 12);
        handles.push_back(handle);
    }
    const auto order = [list] {
        std::string s;
        for (int i = 0; i < list->getWidgetCount(); ++i) s += list->getWidget(i)->getName();
        return s;
    };
    const auto drag = [&](gui::DragHandle* handle, int by) {
        const Point press = handle->getAbsolutePosition() + Point(6, 6);
        stage.move(press);
        stage.move(press, 1);
        for (int i = 1; i <= 4; ++i) stage.move(press + Point(0, by * i / 4), 1);
        stage.move(press + Point(0, by));
    };
    for (int step = 0; step < STEPS; ++step) {
        const std::string before = order();
        const int index = dice.between(0, count - 1);
        Widget* row = list->getWidget(index);
        gui::DragHandle* handle = handles[row->getName()[0] - 'a'];
        const int y = row->getPosition().y;
        const int by = dice.between(-y - 20, list->getSize().y - y);
        log.add(before + ": row " + row->getName() + " dragged by " + std::to_string(by));
        drag(handle, by);
        const Widget* focus = stage.root->getFocus();
        if (focus != handle)
            return log.fault("the focus is on " + std::string(focus ? focus->getName() : "nothing") +
                             ", not on the dragged row's handle");
        // Back to where it was, a pixel higher on the way up: a row dropped
        // level with another goes after it
        int back = y - row->getPosition().y;
        if (back < 0) --back;
        log.add(order() + ": dragged back by " + std::to_string(back));
        drag(handle, back);
        if (order() != before) return log.fault("the order is " + order() + ", not " + before);
        if (stage.root->getFocus() != handle) return log.fault("dragged back, the handle lost the focus");
    }
    return "";
}

// ---- windows ----

std::string windowRun(Dice& dice) {
    Stage stage;
    Log log;
    gui::Window* window = stage.make<gui::Window>("window");
    const Point place(dice.between(0, 900), dice.between(0, 600));
    const Point size = window->getSize();
    window->setPosition(place);
    const Point by(dice.between(1, 40) * (dice.percent(50) ? 1 : -1), dice.between(1, 40));
    for (const char* part : {"_caption", "_sizebr"}) {
        const Rect r = window->findTemplateWidget(part)->getAbsoluteRect();
        log.add(std::string(part) + " at " + text(r) + ": every pixel pressed and dragged by " + text(by));
        for (int y = r.y; y < r.bottom(); ++y)
            for (int x = r.x; x < r.right(); ++x) {
                const Point p(x, y);
                if (stage.hit(p) != window->findTemplateWidget(part)) continue; // the close button
                stage.move(p);
                stage.move(p, 1);
                stage.move(p + by, 1);
                stage.move(p + by);
                const bool moving = part[1] == 'c';
                const Rect expected = moving ? Rect(place + by, size) : Rect(place, size + Point(by.x, by.y));
                if (window->getRect() != expected)
                    return log.fault("pressed at " + text(Point(x - r.x, y - r.y)) + " of " + part +
                                     ", the window is at " + text(window->getRect()) + ", not " + text(expected));
                window->setBounds(place.x, place.y, size.x, size.y);
            }
    }
    return "";
}

// ---- animators ----

// Counts its runs in the update under way and checks that it is alive
struct Ledger {
    std::map<int, int> alive; // id: 1 alive, 0 freed
    std::map<int, int> lastRun;
    int update = 0;
    int next = 1;
    std::string fault;
    std::vector<Widget*> widgets; // those not deleted yet
};

// A widget that leaves the ledger's list when it is deleted
class Tracked : public Widget {
public:
    explicit Tracked(Ledger& ledger) : Widget(20, 20), m_ledger(ledger) { ledger.widgets.push_back(this); }
    ~Tracked() override {
        std::vector<Widget*>& list = m_ledger.widgets;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

private:
    Ledger& m_ledger;
};

class Act : public gui::Animator {
public:
    enum What { NOTHING, FINISH, REMOVE_SELF, REMOVE_OTHER, ADD, HIDE };
    Act(Ledger& ledger, int id, Widget* widget, What what, Widget* other, gui::Popup* popup)
        : Animator(widget), m_ledger(ledger), m_id(id), m_what(what), m_other(other), m_popup(popup) {
        ledger.alive[id] = 1;
    }
    ~Act() override {
        if (m_ledger.alive[m_id] != 1 && m_ledger.fault.empty())
            m_ledger.fault = "animator " + std::to_string(m_id) + " freed twice";
        m_ledger.alive[m_id] = 0;
    }
    bool update(float) override {
        if (m_ledger.alive[m_id] != 1 && m_ledger.fault.empty())
            m_ledger.fault = "animator " + std::to_string(m_id) + " run once freed";
        if (m_ledger.lastRun[m_id] == m_ledger.update && m_ledger.fault.empty())
            m_ledger.fault = "animator " + std::to_string(m_id) + " run twice in one update";
        m_ledger.lastRun[m_id] = m_ledger.update;
        Root* root = m_widget->getRoot();
        switch (m_what) {
        case FINISH:
            return true;
        case REMOVE_SELF:
            root->removeAnimators(m_widget);
            return false;
        case REMOVE_OTHER:
            if (m_other && m_other->getRoot()) root->removeAnimators(m_other);
            return false;
        case ADD:
            root->addAnimator(new Act(m_ledger, m_ledger.next++, m_widget, FINISH, nullptr, nullptr));
            return true;
        case HIDE:
            if (m_popup && m_popup->isVisible()) m_popup->hide();
            return true;
        default:
            return false;
        }
    }

private:
    Ledger& m_ledger;
    int m_id;
    What m_what;
    Widget* m_other;
    gui::Popup* m_popup;
};

std::string animatorRun(Dice& dice) {
    Ledger ledger; // outlives the root, whose animators and widgets write to it
    Stage stage;
    Log log;
    for (int p = dice.between(1, 3); p > 0; --p) {
        gui::Popup* popup = new gui::Popup(200, 200, true);
        for (int i = dice.between(1, 3); i > 0; --i) popup->add(new Tracked(ledger), 30 * i, 10);
        popup->popup(stage.root.get(), Point(dice.between(0, 1000), dice.between(0, 800)), nullptr);
    }
    Widget* steady = new Tracked(ledger);
    stage.top()->add(steady);
    for (int step = 0; step < STEPS; ++step) {
        std::string added;
        for (int i = dice.between(0, 5); i > 0; --i) {
            Widget* w = ledger.widgets[dice.between(0, (int)ledger.widgets.size() - 1)];
            gui::Popup* popup = gui::Popup::findPopup(w);
            // Another of the same popup, which goes with it, or the same widget
            std::vector<Widget*> near;
            for (Widget* o : ledger.widgets)
                if (gui::Popup::findPopup(o) == popup) near.push_back(o);
            Widget* other = near[dice.between(0, (int)near.size() - 1)];
            const Act::What what = (Act::What)dice.between(0, 5);
            stage.root->addAnimator(new Act(ledger, ledger.next, w, what, other, popup));
            added += " " + std::to_string(ledger.next++) + ":" + std::to_string((int)what);
        }
        log.add("update " + std::to_string(step) + ", animators added (id:act)" + added);
        ++ledger.update;
        stage.root->update(0.016f);
        if (!ledger.fault.empty()) return log.fault(ledger.fault);
    }
    return "";
}

// ---- the runs ----

using Run = std::string (*)(Dice&);

void runKind(const char* kind, int index, Run run, int runs = RUNS) {
    const uint32_t base = seed();
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        Dice dice(randomruns::configurationSeed(base, index * 1000 + i));
        const std::string fault = run(dice);
        if (fault.empty()) continue;
        if (failures++ == 0)
            ADD_FAILURE() << "seed " << base << " (OSTRANE_WIDGETS_SEED), " << kind << " run " << i << " of " << runs
                          << ":\n"
                          << fault;
    }
    if (failures) printf("%s: %d of %d runs fail\n", kind, failures, runs);
}

} // namespace widgetproperties

using namespace widgetproperties;

TEST(WidgetProperties, ComboBoxListsOpenBesideTheirFieldOnTheScreen) { runKind("combo", 0, comboRun); }
TEST(WidgetProperties, MenusAndSubMenusShowEveryItem) { runKind("menu", 1, menuRun); }
TEST(WidgetProperties, ScrollBarBlocksMovedAndBackKeepTheValue) { runKind("scroll", 4, scrollRun); }
TEST(WidgetProperties, ReorderedRowsComeBackWithTheFocus) { runKind("reorder", 6, reorderRun); }
TEST(WidgetProperties, AnimatorsSurviveSelfDeletingPopups) { runKind("animator", 8, animatorRun); }
TEST(WidgetProperties, TextTypedAndErasedLeavesTextCaretAndSize) { runKind("text", 2, textRun); }
TEST(WidgetProperties, SpinBoxesRejectKeysWithoutMovingTheCaret) { runKind("spin", 3, spinRun); }
TEST(WidgetProperties, TableHeadersAndCellsFollowTheColumns) { runKind("table", 5, tableRun); }
TEST(WidgetProperties, WindowsDragFromEveryPixelOfCaptionAndGrip) {
    runKind("window", 7, windowRun, WINDOW_RUNS);
}
