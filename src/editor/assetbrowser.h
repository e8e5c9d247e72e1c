#pragma once
// The asset browser: the entries of one folder of the virtual file system
// merged with the resources the managers hold under names in that folder,
// shown as tiles under breadcrumbs, filtered by a glob and by asset type.
// Double-clicking a tile opens its asset in the first tool that takes it;
// the context menu renames, duplicates and deletes files on disk.
//
// Tiles and crumbs are rebuilt from scratch by every listing. Their own
// handlers therefore never list again directly: navigation and opening are
// queued and run in the next update, so no widget is freed while one of its
// handlers is still on the stack.

#include "basestring.h"
#include "editor/editorcomponent.h"
#include "gui/button.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace gui {
class Label;
class Popup;
class Textbox;
} // namespace gui

namespace editor {

class AssetTile : public gui::Button {
    GUI_WIDGET_TYPE(AssetTile, gui::Button, "AssetTile")
public:
    // Presses and releases reach the browser; a tile is never "pressed"
    void onMouseButton(const Point& local, int pressed, int released) override;
    Asset m_asset;
    bool m_folder = false;
};

class AssetBrowser : public EditorComponent {
public:
    struct OpenAsset {
        Asset asset;
        gui::Widget* window;
        bool gone = false; // its file was deleted; the window says so
    };

    AssetBrowser();
    ~AssetBrowser() override;

    void initialise() override;
    bool isVisible() const override;
    void refresh() override;
    void show() override;
    void hide() override {}
    void update() override;

    void setPath(const char* path);
    const char* getPath() const { return m_path.c_str(); }
    // Shows the asset's window, asking the tools for one when it has none yet.
    // (The interface's openAsset is the question put to every tool.)
    bool showAsset(const Asset& asset);
    void addTypeFilter(const char* caption, int type);
    void addCustomAsset(const char* typeName, const char* name);
    void removeCustomAsset(const char* typeName, const char* name);
    void clearCustomAssets() { m_customAssets.clear(); }
    AssetTile* addAssetTile(const Asset& asset, bool folder);

    // Context actions on a tile (also reached through its menu)
    void renameAsset(AssetTile* tile);
    void duplicateAsset(AssetTile* tile);
    void deleteAsset(AssetTile* tile);

    gui::Widget* getWindow() const { return m_window; }
    gui::Widget* getItems() const { return m_items; }
    gui::Widget* getBreadcrumbs() const { return m_breadcrumbs; }
    gui::Textbox* getFilter() const { return m_filter; }
    gui::Popup* getTypesMenu() const { return m_typesMenu; }
    gui::Popup* getContextMenu() const { return m_contextMenu; }
    gui::Popup* getCreateMenu() const { return m_createMenu; }
    gui::Widget* getDragWidget() const { return m_dragWidget; }
    uint64_t getTypeMask() const { return m_typeMask; }
    const std::vector<OpenAsset>& getOpenAssets() const { return m_openAssets; }

    // Pure rules of the listing, shared with the tests
    static bool globMatch(const char* pattern, const char* text);
    // The folder names of a path: a leading "./" skipped, empty segments kept out
    static std::vector<std::string> splitCrumbs(const char* path);
    // The browser's form of a path: no leading "./", ending in '/' unless empty
    static std::string normalisePath(const char* path);
    static const char* extensionIcon(const char* name);
    // The name as a tile shows it within width: whole when it fits, else its
    // middle replaced by "..."
    static std::string fitName(const char* name, int width, const std::function<int(const char*)>& measure);
    // The names of one list fitted alike, each shortened one keeping enough of
    // its start or end that no two different names read the same (as long as
    // the width leaves room for that)
    static std::vector<std::string> fitNames(const std::vector<std::string>& names, int width,
                                             const std::function<int(const char*)>& measure);
    // The width a window needs for its caption beside its close button
    static int captionWidth(const gui::Widget* window);
    // Whether two presses at these tile-local points are one double click
    static bool isNear(const Point& a, const Point& b) { return abs(a.x - b.x) + abs(a.y - b.y) < 8; }

private:
    void pressedCrumb(gui::Button* crumb);
    void pressItem(gui::Widget* tile, const Point& position, int mask);
    void startDrag(gui::Widget* tile, const Point& position, int mask);
    bool dropItem(gui::Widget* tile, const Point& position, int mask);
    void openTile(AssetTile* tile);
    void showContextMenu(AssetTile* tile);
    void populateCreateMenu();
    void assetChanged(const Asset& asset, bool modified);
    void finishRename(AssetTile* tile, gui::Textbox* box, bool apply);
    void defer(std::function<void()> action) { m_deferred.push_back(std::move(action)); }
    void addCrumb(const char* caption);
    void setTileCaption(AssetTile* tile, const char* name);
    // Scrolls the tiles by whole rows, down for positive counts
    void scrollRows(int rows);
    std::string crumbPrefix(int last) const;
    bool isModified(const base::FileSystem::File& file) const;
    void captionTiles(const std::vector<AssetTile*>& tiles);
    // Widens a window that is too narrow for its caption
    static void fitCaption(gui::Widget* window);
    bool wasLoadedFromFile(const char* name) const;
    // Whether the file an asset came from has gone from the disk
    bool isGone(const Asset& asset) const;
    void markGoneViewers();
    // Moves what is loaded or open from a renamed file to its new name
    void followRename(const std::string& from, const std::string& to, const base::FileSystem::File& entry);

    std::string m_path;
    uint64_t m_typeMask = ~0ull;
    std::vector<Asset> m_resourceAssets;
    std::vector<Asset> m_customAssets;
    std::vector<std::string> m_customTypes;
    std::vector<OpenAsset> m_openAssets;
    std::vector<base::FileSystem::File> m_modified;
    std::vector<std::string> m_loadedFromFile; // names of resources seen with their file
    bool m_scrollToTop = false;
    gui::Widget* m_window = nullptr;
    gui::Widget* m_breadcrumbs = nullptr;
    gui::Textbox* m_filter = nullptr;
    gui::Widget* m_items = nullptr;
    gui::Widget* m_contextTile = nullptr;
    gui::Widget* m_dragWidget = nullptr;
    gui::Popup* m_createMenu = nullptr;
    gui::Popup* m_contextMenu = nullptr;
    gui::Popup* m_typesMenu = nullptr;
    Point m_pressPosition;
    int m_clickCount = 0;
    // Steps (updates) counted since the browser began
    unsigned m_steps = 0;
    // The asset a double click opened last, and the step of its release,
    // while no press has followed it
    Asset m_opened;
    bool m_openedBy = false;
    unsigned m_openedStep = 0;

    gui::Textbox* m_renameBox = nullptr; // the inline rename in progress
    std::vector<std::function<void()>> m_deferred;
    std::vector<gui::Widget*> m_discarded; // taken out of the tree, freed next update
};

} // namespace editor
