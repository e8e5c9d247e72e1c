#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The asset browser in the editor host over a game state on a real window,
// driven by real X events, working on a scratch copy of the game's data.
#include "editor/assetbrowser.h"
#include "editor/imageviewer.h"
#include "editor/sceneeditor.h"
#include "filesystem.h"
#include "gui/button.h"
#include "gui/font.h"
#include "gui/scrollpane.h"
#include "gui/imagewidget.h"
#include "gui/popup.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "image.h"
#include "scene/framebuffer.h"
#include "output.h"
#include "resources/resources.h"
#include "gltest.h"
#include "layoutcheck.h"
#include "screen.h"
#include "tempdir.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int BROWSER_W = 1024, BROWSER_H = 768;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class AssetBrowserGL : public editortest::EditorWindowTest {
protected:
    AssetBrowserGL() : EditorWindowTest(BROWSER_W, BROWSER_H) {}
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(TempDir::run("cp -r '" + std::string(OSTRANE_SOURCE_DIR) + "/data' '" + scratch.path() + "/'"), 0);
        data = scratch / "data";
        resources = std::make_unique<base::Resources>();
        mount();
        state.addComponent(host = new editor::SceneEditor());
        moveTo(BROWSER_W / 2, BROWSER_H / 2);
        step();
        OutputCapture quiet;
        type(XK_F12);
        quiet.text();
        ASSERT_TRUE(host->isActive());
        browser = editortest::findTool<editor::AssetBrowser>(host);
        ASSERT_NE(browser, nullptr);
        ASSERT_NE(browser->getWindow(), nullptr);
        ASSERT_NE(browser->getItems(), nullptr);
    }
    void TearDown() override {
        closeHost();
        resources.reset();
        EditorWindowTest::TearDown();
    }
    virtual void mount() { resources->addPath(data.c_str(), true, ""); }
    using EditorWindowTest::type;
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            const bool shift = *c == '?' || *c == '_' || isupper((unsigned char)*c);
            const KeySym sym = *c == '.'   ? XK_period
                               : *c == '/' ? XK_slash
                               : *c == '?' ? XK_question
                               : *c == '_' ? XK_underscore
                                           : XStringToKeysym(std::string(1, *c).c_str());
            type(sym, shift ? XK_Shift_L : 0);
        }
    }
    // The clicks come one step apart, then a step for what the handlers queued
    void click(const gui::Widget* w, int n = 1, int times = 1) {
        ASSERT_NE(w, nullptr);
        moveTo(editortest::centre(w));
        step();
        for (int i = 0; i < times; ++i) {
            button(n, true);
            step();
            button(n, false);
            step();
        }
        step();
    }
    std::vector<editor::AssetTile*> tiles() const {
        std::vector<editor::AssetTile*> list;
        for (gui::Widget* w : *browser->getItems())
            if (auto* t = gui::Widget::cast<editor::AssetTile>(w)) list.push_back(t);
        return list;
    }
    std::vector<std::string> captions() const {
        std::vector<std::string> list;
        for (editor::AssetTile* t : tiles()) list.push_back(t->m_asset.getName());
        return list;
    }
    editor::AssetTile* tile(const char* caption) const {
        for (editor::AssetTile* t : tiles())
            if (std::string(t->m_asset.getName()) == caption) return t;
        return nullptr;
    }
    std::string icon(const editor::AssetTile* t) const {
        const gui::Image* image = t->getTemplateWidget<gui::Image>("_icon");
        const gui::IconList* list = host->getGUI()->getIconList("assets");
        return image && list ? list->getIconName(image->getImage()) : "";
    }
    std::vector<std::string> crumbs() const {
        std::vector<std::string> list;
        for (gui::Widget* w : *browser->getBreadcrumbs())
            list.push_back(gui::Widget::cast<gui::Label>(w)->getCaption());
        return list;
    }
    gui::Widget* named(gui::Widget* parent, const char* name) const { return parent->findWidget(name); }
    void filter(const char* text) {
        click(named(browser->getWindow(), "clearfilter"));
        click(browser->getFilter());
        type(text);
        step();
    }
    // The context menu's item with a caption, after a right click on a tile
    void contextAction(const char* caption, const char* action) {
        click(tile(caption), 3);
        gui::Popup* menu = browser->getContextMenu();
        ASSERT_NE(menu, nullptr) << caption;
        ASSERT_TRUE(menu->isVisible());
        gui::Widget* item = nullptr;
        for (gui::Widget* w : *menu)
            if (auto* b = gui::Widget::cast<gui::Button>(w); b && std::string(b->getCaption()) == action) item = b;
        ASSERT_NE(item, nullptr) << action;
        click(item);
    }
    void openBrowser() {
        gui::Widget* toolbar = host->getGUI()->getNamedWidget("editor");
        ASSERT_NE(toolbar, nullptr);
        // The browser is the last of the host's own tools: its button ends the bar
        click(toolbar->getWidget((unsigned)toolbar->getWidgetCount() - 1));
        ASSERT_TRUE(browser->isVisible());
    }

    // The window as drawn now, kept as a PNG in $OSTRANE_SHOTS for a person to look at
    void shot(const char* name) {
        const char* dir = getenv("OSTRANE_SHOTS");
        if (!dir) return;
        state.drawComponents();
        base::FrameBuffer::screen->bind();
        std::vector<unsigned char> rows((size_t)BROWSER_W * BROWSER_H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, BROWSER_W, BROWSER_H, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        auto* pixels = new unsigned char[rows.size()];
        for (int y = 0; y < BROWSER_H; ++y)
            memcpy(pixels + (size_t)y * BROWSER_W * 3, rows.data() + (size_t)(BROWSER_H - 1 - y) * BROWSER_W * 3,
                   BROWSER_W * 3);
        base::Image(base::Image::RGB8, BROWSER_W, BROWSER_H, pixels).savePNG((std::string(dir) + "/" + name).c_str());
    }
    // What the browser prints is not the test's: failures inside still show
    void quietly(const std::function<void()>& action) {
        std::string printed;
        {
            OutputCapture out;
            action();
            printed = out.text();
        }
        if (HasFailure()) printf("%s", printed.c_str());
    }
    // Files off or on through the types menu
    void toggleFiles() {
        click(named(browser->getWindow(), "types"));
        gui::Popup* types = browser->getTypesMenu();
        ASSERT_TRUE(types->isVisible());
        click(types->getWidget(0u));
        click(browser->getFilter()); // closes the menu
    }
    gui::Window* viewer(size_t i) const {
        return i < browser->getOpenAssets().size() ? gui::Widget::cast<gui::Window>(browser->getOpenAssets()[i].window)
                                                   : nullptr;
    }

    TempDir scratch;
    std::string data;
    std::unique_ptr<base::Resources> resources;
    editor::AssetBrowser* browser = nullptr;
};

TEST_F(AssetBrowserGL, ListsFoldersAsTilesNavigatesByCrumbsAndFilters) {
    openBrowser();
    EXPECT_EQ(crumbs(), (std::vector<std::string>{"Root"}));
    // Folders first, as the folder lists them, with the folder icon
    std::vector<std::string> names = captions();
    ASSERT_GE(names.size(), 20u);
    EXPECT_EQ(names[0], "compositor");
    EXPECT_EQ(names[1], "sounds");
    ASSERT_NE(tile("Stone.png"), nullptr);
    EXPECT_TRUE(tile("compositor")->m_folder);
    EXPECT_FALSE(tile("Stone.png")->m_folder);
    EXPECT_EQ(host->getGUI()->getIconList("assets")->getIconIndex("folder"), 0);
    const struct {
        const char* caption;
        const char* icon;
    } icons[] = {{"compositor", "folder"}, {"Stone.png", "image"}, {"tree.bm", "cube"},
                 {"object.mat", "sphere"}, {"gui.xml", "page"},    {"flame.pt", "page"}};
    for (const auto& c : icons) {
        ASSERT_NE(tile(c.caption), nullptr) << c.caption;
        EXPECT_EQ(icon(tile(c.caption)), c.icon) << c.caption;
    }
    EXPECT_NE(std::string(tile("Stone.png")->getToolTip()).find("\nPath: " + data + "/Stone.png"), std::string::npos);

    // A double click on a folder goes in; the first crumb comes back out
    click(tile("compositor"), 1, 2);
    EXPECT_STREQ(browser->getPath(), "compositor/");
    EXPECT_EQ(crumbs(), (std::vector<std::string>{"Root", ">", "compositor"}));
    ASSERT_NE(tile("compositor.xml"), nullptr);
    EXPECT_EQ(tile("Stone.png"), nullptr);
    // The separator offers the folders beside it
    click(browser->getBreadcrumbs()->getWidget(1u));
    gui::Popup* folders = gui::Popup::findPopup(host->getGUI()->getFocus());
    ASSERT_NE(folders, nullptr);
    std::vector<std::string> offered;
    for (gui::Widget* w : *folders) offered.push_back(gui::Widget::cast<gui::Label>(w)->getCaption());
    EXPECT_EQ(offered, (std::vector<std::string>{"compositor", "sounds"}));
    click(folders->getWidget(1u));
    EXPECT_STREQ(browser->getPath(), "sounds/");
    EXPECT_EQ(crumbs(), (std::vector<std::string>{"Root", ">", "sounds"}));
    click(browser->getBreadcrumbs()->getWidget(0u));
    EXPECT_STREQ(browser->getPath(), "");
    EXPECT_EQ(crumbs(), (std::vector<std::string>{"Root"}));

    // Names containing the typed text, case and all
    filter("tone");
    names = captions();
    EXPECT_EQ(names, (std::vector<std::string>{"PuzzleStone.png", "PuzzleStone_n.png", "Stone.png", "Stone_n.png"}));
    filter("maze?.bm");
    EXPECT_EQ(captions().size(), 4u);
    filter("stone");
    EXPECT_TRUE(captions().empty()) << "upper and lower case differ";
}

// A double click (80 ms held, 100 ms apart) at a low frame rate: its four
// events fall into the steps in every way they can, and the folder opens
// every time
TEST_F(AssetBrowserGL, ADoubleClickOpensAFolderAtAnyFrameRate) {
    openBrowser();
    for (unsigned steps = 0; steps < 8; ++steps) {
        SCOPED_TRACE("steps after events " + std::to_string(steps));
        browser->setPath("");
        step();
        editor::AssetTile* folder = tile("compositor");
        ASSERT_NE(folder, nullptr);
        const Point at = editortest::centre(folder);
        quickClicks({at, at}, steps);
        step(); // the browser opens the folder once the click's handlers are done
        EXPECT_STREQ(browser->getPath(), "compositor/");
    }
}

// The user's way to a material window and its size, at a low frame rate: a
// double click opens glow.mat, and five drags of the window's size grip,
// each falling into the steps in its own way, each leave the window the size
// it was let go at
TEST_F(AssetBrowserGL, AMaterialWindowTakesTheSizeItsGripIsDraggedToAtALowFrameRate) {
    openBrowser();
    editor::AssetTile* glow = tile("glow.mat");
    ASSERT_NE(glow, nullptr);
    const Point at = editortest::centre(glow);
    quietly([&] {
        quickClicks({at, at}, 0);
        step();
    });
    ASSERT_EQ(browser->getOpenAssets().size(), 1u);
    gui::Window* window = viewer(0);
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->getCaption(), "glow.mat");
    auto text = [](const Point& p) { return std::to_string(p.x) + "x" + std::to_string(p.y); };
    const struct Slow {
        const char* what;
        unsigned steps; // as for dragGrip
        Point by;
    } drags[] = {
        {"onto the grip, pressed, dragged past the screen's edge and let go in one step", 0, Point(120, 108)},
        {"a step after the press, then the rest", 0b11, Point(-50, -40)},
        {"the press with the first move", 0b101, Point(40, -30)},
        {"a step half-way", 0b1001, Point(-60, 50)},
        {"a step after each move, none after the press", 0b111101, Point(30, 30)},
    };
    for (const Slow& d : drags) {
        SCOPED_TRACE(d.what);
        const Point before = window->getSize();
        // Held to the screen, so that the grip stays in reach
        const Point room = Point(BROWSER_W, BROWSER_H) - window->getPosition();
        const Point want(std::min(before.x + d.by.x, room.x), std::min(before.y + d.by.y, room.y));
        dragGrip(window, d.by, d.steps);
        EXPECT_EQ(text(window->getSize()), text(want)) << "the drag did not give the window its size";
        EXPECT_TRUE(layoutcheck::readable(window));
    }
}

// At a low frame rate several keys arrive within one step: all of them reach
// the filter, in order
TEST_F(AssetBrowserGL, AFilterTypedFasterThanTheStepsKeepsEveryCharacter) {
    openBrowser();
    click(named(browser->getWindow(), "clearfilter"));
    click(browser->getFilter());
    for (const char* c = "ziggurat"; *c; ++c) {
        const KeySym sym = XStringToKeysym(std::string(1, *c).c_str());
        key(sym, true);
        key(sym, false);
    }
    step();
    EXPECT_STREQ(browser->getFilter()->getText(), "ziggurat");
    EXPECT_EQ(captions(), (std::vector<std::string>{"ziggurat.bm"}));
}

TEST_F(AssetBrowserGL, OpensAnImageAndFiltersByType) {
    openBrowser();
    filter("tone");
    OutputCapture out;
    click(tile("Stone.png"), 1, 2);
    EXPECT_NE(out.text().find("Open file: Stone.png\n"), std::string::npos);
    ASSERT_EQ(browser->getOpenAssets().size(), 1u);
    gui::Window* preview = gui::Widget::cast<gui::Window>(browser->getOpenAssets()[0].window);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_STREQ(preview->getCaption(), "Stone.png");
    EXPECT_EQ(preview->getParent(), host->getGUI()->getRootWidget());
    EXPECT_EQ(preview->getClientRect().size(), Point(128, 128));
    auto* image = gui::Widget::cast<gui::Image>(preview->getWidget(1u));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize(), Point(128, 128)) << "the image fills the client area";
    EXPECT_EQ(host->getGUI()->getRenderer()->getImageSize(image->getImage()), Point(128, 128));

    // A second window opening at the same place steps aside
    OutputCapture second;
    click(tile("Stone_n.png"), 1, 2);
    second.text();
    ASSERT_EQ(browser->getOpenAssets().size(), 2u);
    EXPECT_EQ(browser->getOpenAssets()[1].window->getPosition(), preview->getPosition() + Point(16, 16));
    browser->getOpenAssets()[1].window->setVisible(false);

    // Opening it again raises the same window; no second one
    preview->setVisible(false);
    click(tile("Stone.png"), 1, 2);
    EXPECT_EQ(browser->getOpenAssets().size(), 2u);
    EXPECT_TRUE(preview->isVisible());

    // The texture the viewer loaded takes the place of its file's tile
    editor::AssetTile* stone = tile("Stone.png");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->m_asset.type, editor::Texture);
    EXPECT_NE(std::string(stone->getToolTip()).find("\nTexture: Stone.png"), std::string::npos);

    // Without files only resources remain, still in their folder
    click(named(browser->getWindow(), "types"));
    gui::Popup* types = browser->getTypesMenu();
    ASSERT_TRUE(types->isVisible());
    gui::Widget* files = types->getWidget(0u);
    ASSERT_NE(files, nullptr);
    EXPECT_STREQ(gui::Widget::cast<gui::Label>(files)->getCaption(), "Files");
    click(files);
    EXPECT_EQ(browser->getTypeMask() & 1, 0u);
    std::vector<std::string> left = captions(); // in the texture manager's order
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Stone.png", "Stone_n.png"}));
    EXPECT_EQ(tile("Stone.png")->m_asset.type, editor::Texture);
}

TEST_F(AssetBrowserGL, RenamesDuplicatesAndDeletesFilesOnDisk) {
    openBrowser();
    const std::string tree = readFile(data + "/Tree.png");
    filter("ree.png");
    ASSERT_NE(tile("Tree.png"), nullptr);

    OutputCapture renamed;
    contextAction("Tree.png", "Rename");
    type("oak.png");
    type(XK_Return);
    step();
    EXPECT_EQ(renamed.text(), "Rename " + data + "/Tree.png -> " + data + "/oak.png\n");
    EXPECT_FALSE(exists(data + "/Tree.png"));
    EXPECT_EQ(readFile(data + "/oak.png"), tree);
    filter("oak");
    EXPECT_EQ(captions(), (std::vector<std::string>{"oak.png"}));

    // A name that leaves the folder is refused and nothing moves
    OutputCapture refused;
    contextAction("oak.png", "Rename");
    type("../x");
    type(XK_Return);
    step();
    EXPECT_NE(refused.text().find("Rename refused"), std::string::npos);
    EXPECT_EQ(readFile(data + "/oak.png"), tree);
    EXPECT_FALSE(exists(scratch / "x"));
    EXPECT_EQ(captions(), (std::vector<std::string>{"oak.png"}));

    // Leaving the edit box, or leaving it empty, renames nothing
    OutputCapture untouched;
    contextAction("oak.png", "Rename");
    type("elm");
    click(browser->getFilter());
    EXPECT_STREQ(tile("oak.png")->getTemplateWidget<gui::Label>("_text")->getCaption(), "oak.png");
    EXPECT_TRUE(tile("oak.png")->getTemplateWidget<gui::Label>("_text")->isVisible());
    contextAction("oak.png", "Rename");
    type(XK_BackSpace);
    type(XK_Return);
    step();
    EXPECT_EQ(untouched.text(), "");
    EXPECT_EQ(readFile(data + "/oak.png"), tree);
    EXPECT_EQ(captions(), (std::vector<std::string>{"oak.png"}));
    for (editor::AssetTile* t : tiles())
        for (gui::Widget* w : *t) EXPECT_EQ(gui::Widget::cast<gui::Textbox>(w), nullptr) << "the edit box is gone";

    // Enter on the name as it stands renames the file onto itself: said, and
    // the file and its tile stay
    OutputCapture same;
    contextAction("oak.png", "Rename");
    type(XK_Return);
    step();
    EXPECT_EQ(same.text(), "Rename " + data + "/oak.png -> " + data + "/oak.png\n");
    EXPECT_EQ(readFile(data + "/oak.png"), tree);
    EXPECT_EQ(captions(), (std::vector<std::string>{"oak.png"}));

    filter("oor");
    const std::string door = readFile(data + "/Door.png");
    OutputCapture copied;
    contextAction("Door.png", "Duplicate");
    EXPECT_EQ(copied.text(), "Copy " + data + "/Door.png -> " + data + "/Door_1.png\n");
    EXPECT_EQ(readFile(data + "/Door_1.png"), door);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Door.png", "Door_n.png", "Door_1.png"}));

    OutputCapture deleted;
    contextAction("Door_1.png", "Delete");
    EXPECT_EQ(deleted.text(), "Delete " + data + "/Door_1.png\n");
    EXPECT_FALSE(exists(data + "/Door_1.png"));
    EXPECT_EQ(readFile(data + "/Door.png"), door);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Door.png", "Door_n.png"}));
}

TEST_F(AssetBrowserGL, AnOpenFileFollowsTheDiskThroughRenameAndDelete) {
    // A user's file named as the temporary of a copy whose writer is gone is
    // no copy of this program's: the listing shows it and leaves it alone
    fflush(stdout);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) _exit(0);
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    const std::string name = ".Stone_1.png." + std::to_string(writer) + "-0.part";
    scratch.write("data/" + name, "my notes");
    std::string printed;
    {
        OutputCapture out;
        openBrowser();
        printed = out.text();
    }
    if (HasFailure()) printf("%s", printed.c_str()); // what a failure inside said
    EXPECT_EQ(printed.find("Removed"), std::string::npos) << printed;
    EXPECT_EQ(readFile(data + "/" + name), "my notes");
    filter("Stone_1");
    EXPECT_EQ(captions(), std::vector<std::string>{name});
    ::remove((data + "/" + name).c_str());
    filter("tone");
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"PuzzleStone.png", "PuzzleStone_n.png", "Stone.png", "Stone_n.png"}));
    quietly([&] { contextAction("Stone.png", "Duplicate"); });
    ASSERT_TRUE(exists(data + "/Stone_1.png"));
    quietly([&] { click(tile("Stone_1.png"), 1, 2); });
    ASSERT_EQ(browser->getOpenAssets().size(), 1u);
    gui::Window* window = viewer(0);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(resources->textures.getEntry("Stone_1.png"), nullptr) << "the viewer loaded the texture";

    // Renamed, the loaded file shows under its new name only, as the file it is
    quietly([&] {
        contextAction("Stone_1.png", "Rename");
        type("Renamed.png");
        type(XK_Return);
        step();
    });
    EXPECT_FALSE(exists(data + "/Stone_1.png"));
    EXPECT_TRUE(exists(data + "/Renamed.png"));
    filter("tone");
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"PuzzleStone.png", "PuzzleStone_n.png", "Stone.png", "Stone_n.png"}));
    filter("Renamed");
    editor::AssetTile* renamed = tile("Renamed.png");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->m_asset.type, editor::Texture);
    EXPECT_TRUE(renamed->m_asset.file.isValid());
    EXPECT_NE(std::string(renamed->getToolTip()).find("\nTexture: Renamed.png"), std::string::npos)
        << renamed->getToolTip();
    EXPECT_FALSE(renamed->findTemplateWidget("_modified")->isVisible()) << "the file is on disk";
    EXPECT_STREQ(window->getCaption(), "Renamed.png");
    // Opening it again shows the same window
    quietly([&] { click(tile("Renamed.png"), 1, 2); });
    EXPECT_EQ(browser->getOpenAssets().size(), 1u);
    // And it renames again, on disk
    quietly([&] {
        contextAction("Renamed.png", "Rename");
        type("Again.png");
        type(XK_Return);
        step();
    });
    EXPECT_TRUE(exists(data + "/Again.png"));
    EXPECT_FALSE(exists(data + "/Renamed.png"));
    EXPECT_STREQ(window->getCaption(), "Again.png");

    // Deleted, its tile goes, with or without the Files filter, and the viewer says so
    filter("Again");
    quietly([&] { contextAction("Again.png", "Delete"); });
    EXPECT_FALSE(exists(data + "/Again.png"));
    EXPECT_TRUE(captions().empty());
    filter("");
    for (const char* gone : {"Stone_1.png", "Renamed.png", "Again.png"}) EXPECT_EQ(tile(gone), nullptr) << gone;
    toggleFiles();
    ASSERT_EQ(browser->getTypeMask() & 1, 0u);
    EXPECT_TRUE(captions().empty()) << "no loaded resource is left without its file";
    EXPECT_STREQ(window->getCaption(), "Again.png (file deleted)");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(layoutcheck::readable(window));

    // A file made again under a deleted name is listed as a file again
    toggleFiles();
    filter("tone");
    quietly([&] { contextAction("Stone.png", "Duplicate"); });
    ASSERT_NE(tile("Stone_1.png"), nullptr);
    EXPECT_TRUE(tile("Stone_1.png")->m_asset.file.isValid());
}

TEST_F(AssetBrowserGL, ViewerOfASmallImageHasRoomForItsCaptionAndCloseButton) {
    openBrowser();
    filter("guiskin");
    quietly([&] { click(tile("guiskin.png"), 1, 2); });
    gui::Window* window = viewer(0);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getCaption(), "guiskin.png");
    EXPECT_TRUE(layoutcheck::readable(window));
    // The caption's text ends before the close button starts
    const gui::Label* caption = window->getTemplateWidget<gui::Label>("_caption");
    const gui::Widget* close = window->findTemplateWidget("_close");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(close, nullptr);
    const int text = caption->getEffectiveFont()->getTextSize("guiskin.png", (float)caption->getEffectiveFontSize()).x;
    const int start = caption->getAbsoluteRect().x + caption->getSkin()->getState(0).offset.x;
    EXPECT_LE(start + text, close->getAbsoluteRect().x);
    const Rect frame = window->getAbsoluteRect();
    EXPECT_GE(close->getAbsoluteRect().x, frame.x);
    EXPECT_LE(close->getAbsoluteRect().x + close->getSize().x, frame.x + frame.width);
    // The image at its own size, whole inside the window, not stretched across it
    auto* image = gui::Widget::cast<gui::Image>(window->getWidget(1u));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize(), Point(32, 32));
    const Rect r = image->getAbsoluteRect();
    const Rect client = window->getClientRect();
    EXPECT_GE(r.x, frame.x + client.x);
    EXPECT_LE(r.x + r.width, frame.x + client.x + client.width);
    step();
    shot("assets-viewer-guiskin.png");
}
TEST_F(AssetBrowserGL, DraggingATileStartsAtEightPixels) {
    openBrowser();
    filter("tone.png");
    editor::AssetTile* t = tile("Stone.png");
    ASSERT_NE(t, nullptr);
    const Rect r = t->getAbsoluteRect();
    const Point at(r.x + 20, r.y + 20);
    moveTo(at.x, at.y);
    step();
    button(1, true);
    step();
    moveTo(at.x + 4, at.y + 3); // 7 pixels
    step();
    EXPECT_EQ(browser->getDragWidget(), nullptr);
    moveTo(at.x + 4, at.y + 4);
    step();
    gui::Widget* drag = browser->getDragWidget();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->getParent(), host->getGUI()->getRootWidget());
    EXPECT_EQ(drag->getTangible(), 0) << "the pointer passes through the copy";
    EXPECT_EQ(drag->getPosition(), Point(at.x + 4, at.y + 4));
    moveTo(at.x + 30, at.y + 2);
    step();
    EXPECT_EQ(browser->getDragWidget()->getPosition(), Point(at.x + 30, at.y + 2)) << "the copy follows";
    button(1, false);
    step();
    EXPECT_EQ(browser->getDragWidget(), nullptr);
    EXPECT_EQ(tile("Stone.png"), t) << "a drop lists nothing again";
}

// Offers one creation action that names a file in the folder shown
class Creator : public editor::EditorComponent {
public:
    void initialise() override {}
    void assetCreationActions(AssetCreationBuilder& builder) override {
        builder.add("Thing", [](const char* folder) {
            editor::Asset a;
            a.name = (std::string(folder ? folder : "") + "made.txt").c_str();
            return a;
        });
    }
};

TEST_F(AssetBrowserGL, NewMenuCreatesThroughTheToolsAndMarksTheAssetModified) {
    host->addComponent(new Creator());
    openBrowser();
    click(named(browser->getWindow(), "new"));
    gui::Popup* menu = browser->getCreateMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    // The browser's own material editor offers its entry before the tool added here
    std::vector<std::string> captions;
    for (gui::Widget* w : *menu) captions.push_back(gui::Widget::cast<gui::Label>(w)->getCaption());
    ASSERT_EQ(captions, (std::vector<std::string>{"Material", "Thing"}));
    OutputCapture out;
    click(menu->getWidget(1u));
    EXPECT_EQ(out.text(), "No file handlers for made.txt\n") << "no tool opens a text file";
    EXPECT_FALSE(menu->isVisible());
    filter("made");
    editor::AssetTile* made = tile("made.txt");
    ASSERT_NE(made, nullptr);
    gui::Widget* marker = made->findTemplateWidget("_modified");
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisible()) << "a new asset is unsaved";

    // Saved (the tool writes the file, then says so): the mark goes
    const editor::Asset asset = made->m_asset;
    scratch.write("data/made.txt", "text");
    OutputCapture saved;
    host->m_assetChanged.fire(asset, false);
    EXPECT_EQ(saved.text(), "NotifySaved " + data + "/made.txt\n");
    ASSERT_NE(tile("made.txt"), nullptr);
    EXPECT_FALSE(tile("made.txt")->findTemplateWidget("_modified")->isVisible());
    EXPECT_FALSE(tile("Door.png") && tile("Door.png")->findTemplateWidget("_modified")->isVisible());
}

TEST_F(AssetBrowserGL, CustomAssetsGetATypeFilterAndTheirOwnTooltip) {
    openBrowser();
    const int filters = browser->getTypesMenu()->getWidgetCount();
    browser->addCustomAsset("Level", "level1");
    browser->addCustomAsset("Level", "levels/level2"); // not in the folder shown
    browser->addCustomAsset("Route", "route");
    EXPECT_EQ(browser->getTypesMenu()->getWidgetCount(), filters + 2) << "one box per new type name";
    filter("l");
    browser->refresh();
    editor::AssetTile* level = tile("level1");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->m_asset.type, 9);
    EXPECT_STREQ(level->getToolTip(), "level1\nLevel: level1");
    EXPECT_TRUE(level->findTemplateWidget("_modified")->isVisible()) << "no file behind it";
    EXPECT_EQ(tile("level2"), nullptr);
    EXPECT_EQ(tile("route"), nullptr) << "filtered out";
    filter("route");
    ASSERT_NE(tile("route"), nullptr);
    EXPECT_EQ(tile("route")->m_asset.type, 10);
    browser->removeCustomAsset("Route", "route");
    browser->refresh();
    EXPECT_EQ(tile("route"), nullptr);
}

TEST_F(AssetBrowserGL, ImageViewerTakesImagesAndShowsSinglePixelsLarger) {
    editor::EditorComponent* viewer = nullptr;
    for (editor::EditorComponent* c : host->getComponents())
        if (dynamic_cast<editor::ImageViewer*>(c)) viewer = c;
    ASSERT_NE(viewer, nullptr) << "the browser brings the image viewer";
    TempDir::run("cp '" + data + "/Stone.png' '" + data + "/upper.PNG'");
    // Images the gui cannot show flat: refused by name, never bound as one
    // (which failed in OpenGL at every frame)
    ASSERT_TRUE(base::Image(base::Image::IMAGE_CUBE, base::Image::RGBA8, 8, 8, 1, 1, nullptr)
                    .saveDDS((data + "/sky.dds").c_str()));
    ASSERT_TRUE(base::Image(base::Image::IMAGE_VOLUME, base::Image::RGBA8, 8, 8, 4, 1, nullptr)
                    .saveDDS((data + "/fog.dds").c_str()));
    resources->getFileSystem()->rescan();

    struct Case {
        int type;
        const char* name; // a resource name, or a file's path
        bool opens;
        Point client;
        const char* message = nullptr;
    };
    const Case cases[] = {
        {editor::File, "upper.PNG", false, {}}, // the extension test is case-sensitive
        {editor::File, "gui.xml", false, {}},
        {editor::Texture, "#ff0000", true, {32, 32}}, // one pixel
        {editor::File, "Tree.png", true, {256, 256}},
        {editor::Model, "tree.bm", false, {}},
        {editor::File, "sky.dds", false, {}, "Error: sky.dds: a cube map has no flat image to show\n"},
        {editor::Texture, "fog.dds", false, {}, "Error: fog.dds: a texture of layers or depth has no flat image"},
    };
    for (const Case& c : cases) {
        editor::Asset a;
        a.type = c.type;
        if (c.type == editor::File)
            a.file = resources->getFileSystem()->find(c.name);
        else
            a.name = c.name;
        std::unique_ptr<gui::Widget> window;
        const std::string out = captureOutput([&] { window.reset(viewer->openAsset(a)); });
        EXPECT_EQ(window != nullptr, c.opens) << c.name;
        if (c.message) { EXPECT_NE(out.find(c.message), std::string::npos) << out; }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.name;
        if (!window) continue;
        EXPECT_EQ(window->getClientRect().size(), c.client) << c.name;
        EXPECT_FALSE(window->getWidget(0u)->isVisible()) << "the option list is hidden";
    }
}

// The data mounted as the game mounts it: data/compositor at the root, then
// data, so that the compositor's files show at the root and in compositor/
class AssetBrowserGameGL : public AssetBrowserGL {
protected:
    void mount() override {
        resources->addPath((data + "/compositor").c_str(), true, "");
        resources->addPath(data.c_str(), true, "");
    }
    // What the disk holds for a folder of the tree: the files of every disk
    // folder mounted there, and the sub-folders
    std::vector<std::string> onDisk(const std::vector<std::string>& mounted, bool folders) const {
        std::vector<std::string> names;
        for (const std::string& folder : mounted)
            for (const auto& e : std::filesystem::directory_iterator(data + folder))
                if (e.is_regular_file() || (folders && e.is_directory())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> names = captions();
        std::sort(names.begin(), names.end());
        return names;
    }
    void expectListMatchesDisk() {
        click(named(browser->getWindow(), "clearfilter"));
        click(browser->getBreadcrumbs()->getWidget(0u));
        EXPECT_EQ(listed(), onDisk({"", "/compositor"}, true)) << "at the root";
        browser->setPath("compositor");
        EXPECT_EQ(listed(), onDisk({"/compositor"}, false)) << "in compositor/";
        click(browser->getBreadcrumbs()->getWidget(0u));
    }
    // On the tile found by typing its name in the filter, as in a long list
    void act(const char* name, const char* action) {
        filter(name);
        contextAction(name, action);
    }
    void rename(const char* from, const char* to) {
        act(from, "Rename");
        type(to);
        type(XK_Return);
        step();
    }
    // Draws the editor and counts near-white pixels (text) in a rectangle of gui coordinates
    int textPixels(const Rect& r) {
        state.drawComponents();
        base::FrameBuffer::screen->bind();
        std::vector<gltest::Pixel> pixels((size_t)r.width * r.height);
        glReadPixels(r.x, BROWSER_H - r.y - r.height, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int n = 0;
        for (const gltest::Pixel& p : pixels) n += p.r > 220 && p.g > 220 && p.b > 220;
        return n;
    }
};

TEST_F(AssetBrowserGameGL, ListMatchesTheDiskAfterDeleteRenameAndDuplicate) {
    openBrowser();
    ASSERT_NE(tile("compositor.xml"), nullptr);
    expectListMatchesDisk();

    OutputCapture renamed;
    rename("compositor.xml", "main.xml");
    EXPECT_EQ(renamed.text(), "Rename " + data + "/compositor/compositor.xml -> " + data + "/compositor/main.xml\n");
    expectListMatchesDisk();

    browser->setPath("compositor");
    OutputCapture copied;
    act("main.xml", "Duplicate");
    EXPECT_EQ(copied.text(), "Copy " + data + "/compositor/main.xml -> " + data + "/compositor/main_1.xml\n");
    expectListMatchesDisk();
    ASSERT_NE(tile("main_1.xml"), nullptr) << "the copy shows at the root too";

    // Deleted at the root, gone from compositor/ as well
    OutputCapture deleted;
    act("main.xml", "Delete");
    EXPECT_EQ(deleted.text(), "Delete " + data + "/compositor/main.xml\n");
    EXPECT_FALSE(exists(data + "/compositor/main.xml"));
    expectListMatchesDisk();

    // A name the root already shows is refused, naming the file that has it
    OutputCapture refused;
    rename("audio.xml", "main_1.xml");
    EXPECT_EQ(refused.text(), "Rename refused: " + data + "/compositor/main_1.xml exists\n");
    EXPECT_TRUE(exists(data + "/audio.xml"));
    expectListMatchesDisk();
    // The name freed by the delete is free everywhere
    OutputCapture free;
    rename("audio.xml", "main.xml");
    EXPECT_EQ(free.text(), "Rename " + data + "/audio.xml -> " + data + "/main.xml\n");
    expectListMatchesDisk();

    // Files made and removed on disk while the game runs show at the next listing
    scratch.write("data/compositor/made.xml", "<compositor/>");
    ASSERT_EQ(::remove((data + "/gui.xml").c_str()), 0);
    expectListMatchesDisk();
    EXPECT_NE(tile("made.xml"), nullptr);
    EXPECT_EQ(tile("gui.xml"), nullptr);
}

TEST_F(AssetBrowserGameGL, DataFolderShowsThreeWholeRowsOfReadableTilesAndTheirTooltips) {
    // Two names that only differ near the end, far too long for a tile
    scratch.write("data/a_texture_with_a_very_long_name_1.png", "");
    scratch.write("data/a_texture_with_a_very_long_name_2.png", "");
    openBrowser();
    EXPECT_TRUE(layoutcheck::readable(browser->getWindow()));

    // Whole rows inside the pane's view, with no tile cut at its top or bottom edge
    auto* pane = gui::Widget::cast<gui::Scrollpane>(browser->getItems());
    ASSERT_NE(pane, nullptr);
    const Rect view = pane->getViewport()->getAbsoluteRect();
    std::vector<int> rows;
    for (editor::AssetTile* t : tiles()) {
        const Rect r = t->getAbsoluteRect();
        const bool inside = r.y >= view.y && r.y + r.height <= view.y + view.height;
        const bool outside = r.y >= view.y + view.height || r.y + r.height <= view.y;
        EXPECT_TRUE(inside || outside) << t->m_asset.getName() << " is cut by the pane's edge";
        if (inside && std::find(rows.begin(), rows.end(), r.y) == rows.end()) rows.push_back(r.y);
    }
    EXPECT_EQ(rows.size(), 3u);

    // The long names keep both ends and still tell the two apart
    editor::AssetTile* first = tile("a_texture_with_a_very_long_name_1.png");
    editor::AssetTile* second = tile("a_texture_with_a_very_long_name_2.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string caption = first->getCaption();
    EXPECT_EQ(caption.substr(0, 3), "a_t");
    EXPECT_NE(caption.find("..."), std::string::npos) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 5), "1.png") << caption;
    EXPECT_STRNE(first->getCaption(), second->getCaption());
    EXPECT_STREQ(tile("audio.xml")->getCaption(), "audio.xml") << "a name that fits stays whole";

    // On screen the text lies inside its tile: some in the caption, none in the gaps beside the tile
    pane->ensureVisible(first->getPosition() + first->getSize());
    pane->ensureVisible(first->getPosition());
    step();
    const gui::Label* text = first->getTemplateWidget<gui::Label>("_text");
    const Rect r = text->getAbsoluteRect();
    const Rect tileRect = first->getAbsoluteRect();
    EXPECT_GT(textPixels(r), 10);
    EXPECT_EQ(textPixels(Rect(tileRect.x - 3, r.y, 3, r.height)), 0) << "text spills out on the left";
    EXPECT_EQ(textPixels(Rect(tileRect.x + tileRect.width, r.y, 3, r.height)), 0) << "text spills out on the right";

    // Resting on the tile shows the whole name in a readable tooltip
    moveTo(editortest::centre(first));
    gui::Widget* tooltip = host->getGUI()->getNamedWidget("tooltip");
    ASSERT_NE(tooltip, nullptr);
    for (int i = 0; i < 60 && !tooltip->isVisible(); ++i) step();
    ASSERT_TRUE(tooltip->isVisible());
    const std::string tip = gui::Widget::cast<gui::Label>(tooltip->getWidget(0u))->getCaption();
    EXPECT_EQ(tip.substr(0, tip.find('\n')), "a_texture_with_a_very_long_name_1.png");
    EXPECT_NE(tip.find("\nPath: " + data + "/a_texture_with_a_very_long_name_1.png"), std::string::npos);
    EXPECT_TRUE(layoutcheck::readable(tooltip));
}

TEST_F(AssetBrowserGameGL, KeepsItsPlaceThroughOpenDuplicateRenameAndDeleteAndTellsNamesApart) {
    // Beside the game's own, names alike at both ends
    for (const char* name : {"PuzzleWallA_stone_n.png", "PuzzleWallB_stone_n.png", "PuzzleWallC_stone_n.png"})
        scratch.write(std::string("data/") + name, "");
    openBrowser();
    auto* pane = gui::Widget::cast<gui::Scrollpane>(browser->getItems());
    ASSERT_NE(pane, nullptr);
    const Rect view = pane->getViewport()->getAbsoluteRect();
    auto shown = [&](const char* name) {
        const editor::AssetTile* t = tile(name);
        if (!t) return false;
        const Rect r = t->getAbsoluteRect();
        return r.y >= view.y && r.y + r.height <= view.y + view.height;
    };
    // Down to the row of Stone.png, short of the end of the list
    const Point over = editortest::centre(tiles()[0]);
    for (int i = 0; i < 12 && !shown("Stone.png"); ++i) wheel(over.x, over.y, -1);
    ASSERT_TRUE(shown("Stone.png"));
    const Point place = pane->getOffset();
    ASSERT_GT(place.y, 0);
    ASSERT_LT(place.y, pane->getClientSize().y - pane->getViewport()->getSize().y);

    // The game's Puzzle textures share their start, their normal maps their end too;
    // the three added ones differ only in the middle
    int puzzles = 0, shortened = 0;
    std::vector<std::string> read;
    for (const editor::AssetTile* t : tiles()) {
        if (std::string(t->m_asset.getName()).rfind("Puzzle", 0) != 0) continue;
        ++puzzles;
        shortened += std::string(t->getCaption()).find("...") != std::string::npos;
        read.push_back(t->getCaption());
    }
    EXPECT_EQ(puzzles, 19);
    EXPECT_GT(shortened, 7);
    std::sort(read.begin(), read.end());
    EXPECT_EQ(std::adjacent_find(read.begin(), read.end()), read.end()) << "two Puzzle textures read the same";
    EXPECT_TRUE(layoutcheck::readable(browser->getWindow()));
    shot("assets-list-scrolled.png");

    // Two other files in view, to rename and delete
    std::vector<std::string> others;
    for (const editor::AssetTile* t : tiles())
        if (!t->m_folder && shown(t->m_asset.getName()) && std::string(t->m_asset.getName()) != "Stone.png")
            others.push_back(t->m_asset.getName());
    const struct {
        const char* what;
        std::function<void()> act;
    } operations[] = {
        {"open",
         [&] {
             click(tile("Stone.png"), 1, 2);
             ASSERT_FALSE(browser->getOpenAssets().empty());
             browser->getOpenAssets().back().window->setVisible(false); // out of the way of the tiles
         }},
        {"duplicate", [&] { contextAction("Stone.png", "Duplicate"); }},
        {"rename",
         [&] {
             ASSERT_FALSE(others.empty());
             contextAction(others[0].c_str(), "Rename");
             type("Renamed.png");
             type(XK_Return);
             step();
         }},
        {"delete",
         [&] {
             ASSERT_GE(others.size(), 2u);
             ASSERT_TRUE(shown(others[1].c_str()));
             contextAction(others[1].c_str(), "Delete");
         }},
    };
    for (const auto& op : operations) {
        quietly([&] {
            op.act();
            step();
        });
        EXPECT_EQ(pane->getOffset(), place) << "after " << op.what;
    }
    EXPECT_TRUE(exists(data + "/Stone_1.png"));
    EXPECT_TRUE(exists(data + "/Renamed.png"));
    EXPECT_FALSE(exists(data + "/" + others[0]));
    EXPECT_FALSE(exists(data + "/" + others[1]));
    // Another folder starts at its top
    browser->setPath("compositor");
    EXPECT_EQ(pane->getOffset().y, 0);
}

TEST_F(AssetBrowserGameGL, WheelScrollsARowOfTilesPerNotch) {
    openBrowser();
    auto* pane = gui::Widget::cast<gui::Scrollpane>(browser->getItems());
    ASSERT_NE(pane, nullptr);
    const std::vector<editor::AssetTile*> all = tiles();
    ASSERT_GE(all.size(), 30u);
    // The first tile of the second row
    editor::AssetTile* below = nullptr;
    for (editor::AssetTile* t : all)
        if (!below && t->getPosition().y > all[0]->getPosition().y) below = t;
    ASSERT_NE(below, nullptr);
    const int row = below->getPosition().y - all[0]->getPosition().y;
    const int top = all[0]->getAbsoluteRect().y;
    const Point over = editortest::centre(all[0]);

    wheel(over.x, over.y, -1);
    EXPECT_EQ(pane->getOffset().y, row);
    EXPECT_EQ(below->getAbsoluteRect().y, top) << "the second row takes the first one's place";
    wheel(over.x, over.y, 1);
    EXPECT_EQ(pane->getOffset().y, 0);
    wheel(over.x, over.y, 1);
    EXPECT_EQ(pane->getOffset().y, 0) << "no scrolling above the first row";
    wheel(over.x, over.y, -40);
    const int span = pane->getClientSize().y - pane->getViewport()->getSize().y;
    EXPECT_EQ(pane->getOffset().y, span) << "none below the last";
    EXPECT_GT(span, 0);
}

// Windows opened and opened again from tiles by real double clicks come up in
// front of the browser: in the widgets' order, and in the pixels where the
// browser's caption crosses them. Whatever came before: a lone click on the
// tile a while earlier, a window left behind the browser, one closed, or a
// third quick click.
TEST_F(AssetBrowserGL, WindowsOpenedByDoubleClicksComeToTheFront) {
    openBrowser();
    filter("tone");
    gui::Widget* browserWindow = browser->getWindow();
    // Low enough that its caption crosses the windows as they open
    browserWindow->setPosition(36, 300);
    step();
    gui::Widget* top = host->getGUI()->getRootWidget();
    auto window = [&](const char* name) -> gui::Widget* {
        for (const editor::AssetBrowser::OpenAsset& open : browser->getOpenAssets())
            if (std::string(open.asset.getName()) == name) return open.window;
        return nullptr;
    };
    auto indexOf = [&](const gui::Widget* w) {
        int i = 0;
        for (const gui::Widget* child : *top) {
            if (child == w) return i;
            ++i;
        }
        return -1;
    };
    // Real clicks on a tile, each after the given number of idle steps
    auto clicks = [&](const char* name, std::initializer_list<int> idle) {
        for (int wait : idle) {
            for (int i = 0; i < wait; ++i) step();
            // Opening lists the tiles anew
            editor::AssetTile* t = tile(name);
            ASSERT_NE(t, nullptr) << name;
            const Point at = editortest::centre(t);
            ASSERT_EQ(top->getWidgetAt(at, false, true), t) << name << "'s tile is covered";
            moveTo(at);
            step();
            button(1, true);
            step();
            button(1, false);
            step();
        }
        step(); // what the release queued
    };
    struct Case {
        const char* what;
        std::function<void()> before; // null: nothing
        const char* tile;
        std::initializer_list<int> idle;
    };
    const auto raiseBrowser = [&] { click(named(browserWindow, "menu")); };
    const Case cases[] = {
        {"a double click", nullptr, "Stone.png", {0, 0}},
        {"a double click a while after a lone click", nullptr, "Stone_n.png", {0, 40, 0}},
        {"a window left behind the browser", raiseBrowser, "Stone.png", {40, 0}},
        {"a closed window",
         [&] { click(window("Stone_n.png")->findTemplateWidget("_close")); },
         "Stone_n.png",
         {40, 0}},
        {"three quick clicks", raiseBrowser, "Stone.png", {40, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        quietly([&] { clicks(c.tile, c.idle); });
        gui::Widget* w = window(c.tile);
        ASSERT_NE(w, nullptr) << "not opened";
        ASSERT_TRUE(w->isVisible());
        EXPECT_GT(indexOf(w), indexOf(browserWindow)) << "drawn before the browser";
        for (const gui::Widget* child : *top) {
            if (child == w || !child->isVisible() || !child->getAbsoluteRect().intersects(w->getAbsoluteRect()))
                continue;
            EXPECT_LT(indexOf(child), indexOf(w)) << child->getName() << " is drawn over it";
        }

        // Where the browser's caption crosses the window's image, the image
        // shows: as with the browser hidden, and unlike with the browser
        // raised over it
        const gui::Widget* image = w->getWidget(1u);
        ASSERT_NE(image, nullptr);
        const Rect a = image->getAbsoluteRect(), b = browserWindow->getAbsoluteRect();
        const Rect both(std::max(a.x, b.x), std::max(a.y, b.y),
                        std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x),
                        std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
        ASSERT_TRUE(both.width >= 20 && both.height >= 10) << "the browser does not overlap the window's image";
        auto grab = [&](const char* name) {
            return screen::grab(
                BROWSER_W, BROWSER_H, [&] { state.drawComponents(); }, name);
        };
        const std::string shotName = std::string("editor-browser-front-") + c.tile + ".png";
        const screen::Frame shown = grab(shotName.c_str());
        browserWindow->setVisible(false);
        const screen::Frame alone = grab(nullptr);
        browserWindow->setVisible(true);
        browserWindow->raise();
        const screen::Frame under = grab(nullptr);
        int covered = 0, hidden = 0, points = 0;
        for (int y = both.y; y < both.y + both.height; y += 2)
            for (int x = both.x; x < both.x + both.width; x += 2) {
                ++points;
                covered += !(shown.at(x, y) == alone.at(x, y));
                hidden += !(under.at(x, y) == alone.at(x, y));
            }
        EXPECT_EQ(covered, 0) << "of " << points << " points where the browser crosses the window";
        EXPECT_GT(hidden, points / 4) << "the browser raised over the window does not hide it";
        w->raise();
        step();
    }
}

} // namespace
