/*
 * Shows the files and loaded resources of one virtual folder as tiles, and opens, drags, creates,
 * renames, duplicates and deletes them. setPath() chooses the folder and rebuilds the breadcrumbs;
 * refresh() then deletes the tiles and builds new ones from the file system, the resource managers
 * and the custom assets. Since a listing frees its tiles, handlers that would list again while
 * their own widget is running queue the work with defer(), and update() runs it later. showAsset()
 * asks the editor components for a window and remembers it for reuse, renaming and deleted-file
 * captions.
 */
#include "editor/assetbrowser.h"

#include "editor/fileops.h"
#include "editor/imageviewer.h"
#include "editor/materialeditor.h"
#include "editor/modelviewer.h"
#include "editor/sceneeditor.h"
#include "editor/shortnames.h"
#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/layout.h"
#include "gui/popup.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/scrollpane.h"
#include "gui/skin.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "resources/resources.h"
#include "stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace editor {

namespace {
const char* const ICON_SHEET = "data/editor/asseticons.png";
// Crumb paths are kept within this many bytes, terminator included
const size_t PATH_BUFFER = 1024;
// The steps within which a press still belongs to the double click before
// it: half a second at the game's 60 steps a second, longer at slow frames
const unsigned DOUBLE_CLICK_STEPS = 30;

// File and custom types give null; refresh() builds the label of a custom type itself.
const char* typeLabel(int type) {
    switch (type) {
    case Model:
        return "\nModel: ";
    case Texture:
        return "\nTexture: ";
    case Material:
        return "\nMaterial: ";
    case Shader:
        return "\nShader: ";
    case Particle:
        return "\nparticle: ";
    default:
        return nullptr;
    }
}

// The name of an asset inside the folder prefix, or null when it is not directly in it
const char* inFolder(const char* name, const std::string& prefix) {
    // With the prefix "data/" the name "data/a.png" gives "a.png" and "data/ui/b.png" gives null.
    // The empty prefix of the root accepts only names without a slash.
    if (!name || !name[0] || strncmp(name, prefix.c_str(), prefix.size()) != 0) return nullptr;
    const char* rest = name + prefix.size();
    return strchr(rest, '/') ? nullptr : rest;
}

// Appends an asset for each entry of a manager that has both a resource and a name. The resource
// name doubles as a file path: when the file system knows it, the asset also carries the file,
// which lets refresh() join it with the tile of that file.
template<class T>
void collectLoaded(std::vector<Asset>& out, base::ResourceManager<T>& manager, int type, const base::FileSystem* fs) {
    for (auto it = manager.begin(); it != manager.end(); ++it) {
        const auto entry = *it;
        if (!entry.resource || !entry.name) continue;
        Asset a;
        a.type = type;
        a.name = entry.name;
        if (fs) a.file = fs->find(entry.name);
        out.push_back(a);
    }
}
} // namespace

// ---------------------------------------------------------------- AssetTile

void AssetTile::onMouseButton(const Point& local, int pressed, int released) {
    // Calls the gui::Widget handler by name, so whatever a class between Widget and this one adds
    // to mouse buttons is bypassed. Clicks are dealt with in pressItem() and dropItem() through
    // the widget events.
    gui::Widget::onMouseButton(local, pressed, released);
}

// ---------------------------------------------------------------- pure rules

bool AssetBrowser::globMatch(const char* pattern, const char* text) {
    // No pattern means no filter. Matching has regard to letter case, and '?' stands for exactly
    // one byte.
    if (!pattern) return true;
    if (!text) text = "";
    // Greedy with one step of backtracking to the last '*'
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern && (*pattern == '?' || *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (star) {
            // Lets the last '*' swallow one more character and tries again from there. For "*ab"
            // on "aab" the first try fails at the second 'a'; resume moves to index 1 and the rest
            // matches. Earlier stars need no retry, because the latest one can absorb the same
            // characters.
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The text is used up, so only trailing stars may be left in the pattern.
    return *pattern == 0;
}

// The result is either empty, for the root, or ends in one '/' that names can be appended to
// directly: "./data/ui" becomes "data/ui/" and "./" becomes "". Only one leading "./" is removed.
std::string AssetBrowser::normalisePath(const char* path) {
    if (!path) return std::string();
    if (path[0] == '.' && path[1] == '/') path += 2;
    std::string p = path;
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

std::vector<std::string> AssetBrowser::splitCrumbs(const char* path) {
    std::vector<std::string> names;
    if (!path) return names;
    if (path[0] == '.' && path[1] == '/') path += 2;
    const char* start = path;
    for (const char* c = path;; ++c) {
        // The terminator closes a segment just as a slash does, so the last name needs no code of
        // its own. Empty segments are skipped: "data//ui/" gives "data" and "ui".
        if (*c == '/' || *c == 0) {
            if (c > start) names.emplace_back(start, c);
            if (*c == 0) break;
            start = c + 1;
        }
    }
    return names;
}

const char* AssetBrowser::extensionIcon(const char* name) {
    static const struct {
        const char* extension;
        const char* icon;
    } table[] = {{".bm", "cube"},    {".obj", "cube"},  {".png", "image"}, {".dds", "image"}, {".glsl", "page"},
                 {".vert", "page"},  {".frag", "page"}, {".ini", "page"},  {".def", "page"},  {".xml", "page"},
                 {".mat", "sphere"}, {".wav", "sound"}, {".ogg", "sound"}};
    // Only the part from the last dot counts, with regard to case: "a.old.png" is an image, while
    // "a.PNG" falls back to the page icon.
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return "page";
    for (const auto& e : table)
        if (strcmp(e.extension, dot) == 0) return e.icon;
    return "page";
}

// Wraps the single name in a list for shortenMiddle and takes the first result; null is treated as
// an empty name.
std::string AssetBrowser::fitName(const char* name, int width, const std::function<int(const char*)>& measure) {
    return shortenMiddle({name ? name : ""}, width, measure)[0];
}

std::vector<std::string> AssetBrowser::fitNames(const std::vector<std::string>& names, int width,
                                                const std::function<int(const char*)>& measure) {
    return shortenMiddle(names, width, measure);
}

// ---------------------------------------------------------------- set-up

AssetBrowser::AssetBrowser() = default;

// The three menus and the widgets still waiting for update() are owned here. A menu that was never
// opened is null, which delete accepts.
AssetBrowser::~AssetBrowser() {
    delete m_contextMenu;
    delete m_createMenu;
    delete m_typesMenu;
    for (gui::Widget* w : m_discarded) delete w;
}

void AssetBrowser::initialise() {
    // Registered before anything else, since each listing asks the GUI for tiles of this class.
    gui::Root::registerClass<AssetTile>();
    SceneEditor* editor = getEditor();
    gui::Root* gui = editor->getGUI();
    if (const EmbeddedFile* icons = findEmbeddedFile("asseticons.png"))
        editor->loadIcons(ICON_SHEET, icons->data, (int)icons->size);
    if (const EmbeddedFile* file = findEmbeddedFile("assets.xml")) {
        // Embedded data comes with a size, so it is copied into a string to give the loader
        // terminated text.
        const std::string text((const char*)file->data, file->size);
        m_window = loadGUI("assets.xml", text.c_str());
    } else {
        m_window = loadGUI("assets.xml", nullptr);
    }
    addToggleButton(m_window, "editors", "browser");

    if (m_window) {
        m_breadcrumbs = m_window->findWidget("breadcrumbs");
        m_filter = m_window->getWidget<gui::Textbox>("filter");
        m_items = m_window->findWidget("items");
    }

    m_typesMenu = new gui::Popup(100, 100, false);
    if (gui::Skin* skin = gui->getSkin("button")) m_typesMenu->setSkin(skin);
    m_typesMenu->setSize(100, 0);
    addTypeFilter("Files", File);
    addTypeFilter("Models", Model);
    addTypeFilter("Textures", Texture);
    addTypeFilter("Materials", Material);
    addTypeFilter("Shaders", Shader);
    addTypeFilter("Particle", Particle);

    if (m_window) {
        if (gui::Button* types = m_window->getWidget<gui::Button>("types"))
            types->eventPressed.bind([this](gui::Button* b) { m_typesMenu->popup(b, gui::Popup::BELOW); });
    }

    // The tools for the kinds of asset the browser opens
    editor->addComponent(new ImageViewer());
    editor->addComponent(new ModelViewer());
    editor->addComponent(new MaterialEditor());

    // The handler holds a plain this, so the browser has to live for as long as the editor fires
    // this event.
    editor->m_assetChanged.add().bind([this](const Asset& a, bool modified) { assetChanged(a, modified); });

    if (m_filter) m_filter->eventChanged.bind([this](gui::Textbox*, const char*) { refresh(); });
    // The sign is turned round: a positive wheel delta lowers the offset and moves the list up.
    if (m_items) m_items->eventMouseWheel.bind([this](gui::Widget*, int delta) { scrollRows(-delta); });
    if (m_window) {
        if (gui::Button* clear = m_window->getWidget<gui::Button>("clearfilter")) {
            clear->eventPressed.bind([this](gui::Button*) {
                if (m_filter) m_filter->setText("");
                // Called outright, so the listing does not depend on setText() raising the change
                // event.
                refresh();
            });
        }
        if (gui::Button* create = m_window->getWidget<gui::Button>("new")) {
            create->eventPressed.bind([this](gui::Button* b) {
                // Built on the first press rather than here, so components added up to then
                // contribute their entries; later ones do not, as the menu is kept.
                if (!m_createMenu) populateCreateMenu();
                m_createMenu->popup(b, gui::Popup::BELOW);
            });
        }
    }
}

bool AssetBrowser::isVisible() const { return m_window && m_window->isVisible(); }

void AssetBrowser::show() {
    if (m_window) m_window->setVisible(true);
    // Fills the list the first time the window is shown. Once a folder is chosen or tiles exist,
    // showing it again keeps the listing as it was.
    if (m_path.empty() && m_items && m_items->getWidgetCount() == 0) setPath("");
}

// Has to run once per step: it carries out the deferred actions, frees the discarded widgets and
// advances the counter that pressItem() uses to time double clicks.
void AssetBrowser::update() {
    ++m_steps;
    // Queued by handlers of widgets that a listing deletes
    std::vector<std::function<void()>> actions;
    // Swapping empties the queue before anything runs, so an action may call defer() without
    // disturbing this loop; what it queues waits for the next step.
    actions.swap(m_deferred);
    for (auto& action : actions) action();
    std::vector<gui::Widget*> discarded;
    // Taken after the actions have run, so a widget that one of them discards is freed in this
    // same step.
    discarded.swap(m_discarded);
    for (gui::Widget* w : discarded) delete w;
}

void AssetBrowser::addTypeFilter(const char* caption, int type) {
    if (!m_typesMenu || !getEditor()->getGUI()) return;
    gui::Widget* item = m_typesMenu->addItem(getEditor()->getGUI(), "checkbox", nullptr, caption, {});
    gui::Checkbox* box = gui::Widget::cast<gui::Checkbox>(item);
    if (!box) return;
    box->setDrag(1);
    // Each type owns one bit of the mask: File is bit 0 and Particle is bit 8, value 256. A shift
    // by 64 or more would be undefined, so such a type gets no bit; its box starts clear and
    // toggling it changes nothing.
    const uint64_t bit = type < 64 ? 1ull << type : 0;
    box->setChecked(m_typeMask & bit);
    box->eventChanged.bind([this, bit](gui::Button* b) {
        if (b->isSelected())
            m_typeMask |= bit;
        else
            m_typeMask &= ~bit;
        refresh();
    });
}

// ---------------------------------------------------------------- listing

bool AssetBrowser::isModified(const base::FileSystem::File& file) const {
    for (const base::FileSystem::File& m : m_modified)
        if (sameFile(m, file)) return true;
    return false;
}

// Rebuilds the whole list: it brings the file system up to date, collects loaded resources, makes
// tiles for files, then merges or adds resources, then adds custom assets, and finally sets
// tooltips, captions and scroll position. It frees every tile, so no AssetTile pointer may be used
// after it returns.
void AssetBrowser::refresh() {
    if (!m_items) return;
    // The list stays where the user scrolled it; only another folder starts at the top
    gui::Scrollpane* pane = gui::Widget::cast<gui::Scrollpane>(m_items);
    // Read before the children are deleted, because an emptied pane may no longer hold the old
    // offset.
    const Point offset = pane && !m_scrollToTop ? pane->getOffset() : Point();
    m_scrollToTop = false;
    // A drag whose tile goes would never see its drop
    delete m_dragWidget;
    m_dragWidget = nullptr;
    m_items->deleteChildren();
    // These two point into the list just deleted and would dangle.
    m_contextTile = nullptr;
    m_renameBox = nullptr;

    base::FileSystem* fs = getFileSystem();
    // Files made or removed on disk while the game runs are listed as they are now
    if (fs) fileops::catchUp(*fs, m_path.c_str(), [this](const base::FileSystem::File& f) { return isModified(f); });
    // A copy killed midway left its temporary file; nobody else will remove it
    if (fs) fileops::removeStaleTemporaries(*fs, m_path.c_str());
    m_resourceAssets.clear();
    if (base::Resources* r = base::Resources::getInstance()) {
        collectLoaded(m_resourceAssets, r->models, Model, fs);
        collectLoaded(m_resourceAssets, r->textures, Texture, fs);
        collectLoaded(m_resourceAssets, r->materials, Material, fs);
        collectLoaded(m_resourceAssets, r->particles, Particle, fs);
    }
    // A resource loaded from a file follows it: once the file is gone from
    // disk, so is its tile. (One made in memory has no file and stays.)
    for (const Asset& a : m_resourceAssets)
        if (a.file.isValid() && !wasLoadedFromFile(a.name.c_str())) m_loadedFromFile.push_back(a.name.c_str());
    // Done only after the loop above has noted which names have files: isGone() depends on that
    // record for resources whose file can no longer be found.
    m_resourceAssets.erase(
        std::remove_if(m_resourceAssets.begin(), m_resourceAssets.end(), [this](const Asset& a) { return isGone(a); }),
        m_resourceAssets.end());
    // Runs after the file system has caught up, so the captions of open windows agree with the new
    // listing.
    markGoneViewers();

    std::string pattern;
    const char* filter = m_filter ? m_filter->getText() : nullptr;
    // The stars on both sides make the typed text match anywhere in a name: "rock" becomes
    // "*rock*" and finds "big_rock.png". Stars typed by the user work as well.
    if (filter && filter[0]) pattern = std::string("*") + filter + "*";
    const char* glob = pattern.empty() ? nullptr : pattern.c_str();

    std::vector<AssetTile*> tiles;
    // Bit 0 is the bit of the File type. With it off no file tiles exist, so a loaded resource
    // below gets a tile of its own instead of joining one.
    if ((m_typeMask & 1) && fs) {
        const base::FileSystem::Folder& folder = fs->findFolder(m_path.c_str());
        if (folder.isValid()) {
            // A copy: adding tiles must not see the folder change under it
            const std::vector<base::FileSystem::File> entries(folder.begin(), folder.end());
            for (const base::FileSystem::File& entry : entries) {
                if (glob && !globMatch(glob, entry.getName())) continue;
                if (fileops::isUnfinishedCopy(entry)) continue;
                Asset a;
                a.file = entry;
                // Entries with a negative source are the folders.
                if (AssetTile* t = addAssetTile(a, entry.getSource() < 0)) tiles.push_back(t);
            }
        }
    }
    for (const Asset& resource : m_resourceAssets) {
        if (resource.type >= 64 || !(m_typeMask & (1ull << resource.type))) continue;
        // rest is the name below the current folder. The filter tests only this part, so the
        // folder's own name cannot make everything match.
        const char* rest = inFolder(resource.name.c_str(), m_path);
        if (!rest) continue;
        AssetTile* shown = nullptr;
        for (AssetTile* t : tiles)
            if (t->m_asset.matches(resource)) shown = t;
        if (shown) {
            // The tile keeps its file and takes over the resource's type and name, so one thing
            // appears once and opens as a model or texture rather than as a plain file. The icon
            // and caption set earlier stay.
            shown->m_asset.type = resource.type;
            shown->m_asset.name = resource.name;
            continue;
        }
        if (glob && !globMatch(glob, rest)) continue;
        if (AssetTile* t = addAssetTile(resource, false)) tiles.push_back(t);
    }
    // Custom assets always get their own tile; they are not merged with files or resources.
    for (const Asset& custom : m_customAssets) {
        if (custom.type >= 64 || !(m_typeMask & (1ull << custom.type))) continue;
        const char* rest = inFolder(custom.name.c_str(), m_path);
        if (!rest || (glob && !globMatch(glob, rest))) continue;
        if (AssetTile* t = addAssetTile(custom, false)) tiles.push_back(t);
    }

    for (AssetTile* t : tiles) {
        if (t->m_folder) continue;
        std::string tip = t->m_asset.getName();
        const int type = t->m_asset.type;
        const char* label = typeLabel(type);
        std::string custom;
        // Custom types are numbered from 9 in the order they were added, so type 10 is
        // m_customTypes[1]. The bounds check skips numbers that have no name.
        if (type >= 9 && (size_t)(type - 9) < m_customTypes.size()) {
            custom = "\n" + m_customTypes[type - 9] + ": ";
            // Points into custom, which therefore has to stay in scope until the tip is put
            // together.
            label = custom.c_str();
        }
        if (label) tip += std::string(label) + t->m_asset.name.c_str();
        if (t->m_asset.file.isValid()) {
            const base::String full = t->m_asset.file.getFullPath();
            tip += std::string("\nPath: ") + full.c_str();
        }
        t->setToolTip(tip.c_str());
    }
    captionTiles(tiles);
    if (pane) {
        // The new list may be shorter than the old one. With content 500 high and a view of 400
        // the span is 100, so an offset of 300 becomes 100; a negative span gives 0.
        const Point span = pane->getClientSize() - pane->getViewport()->getSize();
        pane->setOffset(std::max(0, std::min(offset.x, span.x)), std::max(0, std::min(offset.y, span.y)), false);
    }
}

// Tells whether some listing has seen this resource name together with a valid file. The name
// stays recorded after the file disappears, which is what lets isGone() tell a deleted file from a
// resource made in memory.
bool AssetBrowser::wasLoadedFromFile(const char* name) const {
    return name && name[0] &&
           std::find(m_loadedFromFile.begin(), m_loadedFromFile.end(), name) != m_loadedFromFile.end();
}

bool AssetBrowser::isGone(const Asset& asset) const {
    base::FileSystem* fs = getFileSystem();
    // Without a file system nothing can be checked, and nothing is reported as gone.
    if (!fs) return false;
    // The file it was opened from, else the file its resource was loaded from
    if (asset.file.isValid()) return !fs->find(asset.file.getPath().c_str()).isValid();
    return wasLoadedFromFile(asset.name.c_str()) && !fs->find(asset.name.c_str()).isValid();
}

void AssetBrowser::markGoneViewers() {
    for (OpenAsset& open : m_openAssets) {
        const bool gone = isGone(open.asset);
        // Acts only on a change, in either direction: the note is added when the file disappears
        // and taken off again when it returns.
        if (gone == open.gone) continue;
        open.gone = gone;
        gui::Window* window = gui::Widget::cast<gui::Window>(open.window);
        if (!window) continue;
        const std::string caption = std::string(open.asset.getName()) + (gone ? " (file deleted)" : "");
        window->setCaption(caption.c_str());
        fitCaption(window);
    }
}

// Adds up the width a title bar needs. With the caption at x 4, an inset of 6, text 90 wide and a
// close button at 180 in a window 200 wide, the result is 4 + 6 + 90 + 6 + 20 = 126. It gives 0
// when there is no caption or font to measure.
int AssetBrowser::captionWidth(const gui::Widget* window) {
    const gui::Window* w = gui::Widget::cast<gui::Window>(window);
    const gui::Label* caption = w ? w->getTemplateWidget<gui::Label>("_caption") : nullptr;
    const gui::Widget* close = w ? w->findTemplateWidget("_close") : nullptr;
    const gui::Font* font = caption ? caption->getEffectiveFont() : nullptr;
    if (!font || !w->getCaption()) return 0;
    const gui::Skin* skin = caption->getSkin();
    const int inset = skin ? skin->getState(0).offset.x : 0;
    const int text = font->getTextSize(w->getCaption(), (float)caption->getEffectiveFontSize()).x;
    // The close button keeps its distance from the right edge; the text ends
    // a small gap before it
    const int right = close && close->isVisible() ? w->getSize().x - close->getPosition().x : 0;
    return caption->getPosition().x + inset + text + std::max(inset, 6) + right;
}

// Only ever widens the window. A shorter caption leaves the size alone, so a width chosen by the
// user is not taken back.
void AssetBrowser::fitCaption(gui::Widget* window) {
    const int width = captionWidth(window);
    if (window && width > window->getSize().x) window->setSize(width, window->getSize().y);
}

// Sets the final captions, replacing those that addAssetTile() gave the tiles one at a time. All
// names go to shortenMiddle in one call, and the label of the first tile supplies font and width
// for the rest, so the tiles have to share one template.
void AssetBrowser::captionTiles(const std::vector<AssetTile*>& tiles) {
    if (tiles.empty()) return;
    std::vector<std::string> names;
    for (const AssetTile* t : tiles) names.push_back(t->m_asset.getName());
    const gui::Label* label = tiles[0]->getTemplateWidget<gui::Label>("_text");
    const gui::Font* font = label ? label->getEffectiveFont() : nullptr;
    if (font) {
        // A long name is shortened in the middle rather than cut at both edges;
        // the tooltip holds it whole
        const float size = (float)label->getEffectiveFontSize();
        const int inset = label->getSkin() ? label->getSkin()->getState(0).offset.x : 0;
        names = fitNames(names, label->getSize().x - inset,
                         [font, size](const char* text) { return font->getTextSize(text, size).x; });
    }
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i]->setCaption(names[i].c_str());
}

// Makes a tile, adds it to the list and connects its mouse events. The tile keeps its own copy of
// the asset. Returns null when the list, the GUI or the widget is missing, so callers test the
// result before storing it.
AssetTile* AssetBrowser::addAssetTile(const Asset& asset, bool folder) {
    gui::Root* gui = getEditor()->getGUI();
    if (!m_items || !gui) return nullptr;
    AssetTile* tile = gui->createWidget<AssetTile>("asset");
    if (!tile) return nullptr;
    m_items->add(tile);
    tile->eventMouseDown.bind([this](gui::Widget* w, const Point& p, int mask) { pressItem(w, p, mask); });
    tile->eventMouseMove.bind([this](gui::Widget* w, const Point& p, int mask) { startDrag(w, p, mask); });
    tile->eventMouseUp.bind([this](gui::Widget* w, const Point& p, int mask) { dropItem(w, p, mask); });
    setTileCaption(tile, asset.getName());

    const char* icon = nullptr;
    if (folder) {
        icon = "folder";
    } else {
        switch (asset.type) {
        case File:
            icon = extensionIcon(asset.getName());
            break;
        case Model:
            icon = "cube";
            break;
        case Texture:
            icon = "image";
            break;
        case Material:
        case Shader:
            icon = "sphere";
            break;
        case 5:
        case Particle:
            icon = "page";
            break;
        default:
            break;
        }
    }
    if (icon) tile->setIcon(icon);
    // The mark is shown for an asset without a valid file, which exists only in memory, as well as
    // for a file with unsaved changes.
    if (gui::Widget* modified = tile->findTemplateWidget("_modified"))
        modified->setVisible(!asset.file.isValid() || isModified(asset.file));
    tile->m_asset = asset;
    tile->m_folder = folder;
    return tile;
}

void AssetBrowser::setTileCaption(AssetTile* tile, const char* name) {
    gui::Label* label = tile->getTemplateWidget<gui::Label>("_text");
    const gui::Font* font = label ? label->getEffectiveFont() : nullptr;
    if (!font) {
        tile->setCaption(name);
        return;
    }
    // A long name is shortened in the middle rather than cut at both edges;
    // the tooltip holds it whole
    const float size = (float)label->getEffectiveFontSize();
    const int inset = label->getSkin() ? label->getSkin()->getState(0).offset.x : 0;
    tile->setCaption(fitName(name, label->getSize().x - inset, [font, size](const char* text) {
                         return font->getTextSize(text, size).x;
                     }).c_str());
}

void AssetBrowser::scrollRows(int rows) {
    gui::Scrollpane* pane = gui::Widget::cast<gui::Scrollpane>(m_items);
    if (!pane || !m_items->getWidgetCount()) return;
    // One notch moves one row of tiles
    int row = m_items->getWidget(0u)->getSize().y;
    // With tiles 80 high and a spacing of 4, one row is 84, so two rows move the list by 168,
    // within the limits of the content.
    if (const gui::Layout* layout = m_items->getLayout()) row += layout->getSpacing();
    const int span = pane->getClientSize().y - pane->getViewport()->getSize().y;
    const Point offset = pane->getOffset();
    pane->setOffset(offset.x, std::max(0, std::min(offset.y + rows * row, span)), false);
}

// ---------------------------------------------------------------- breadcrumbs

void AssetBrowser::addCrumb(const char* caption) {
    // Each crumb, the ">" separators included, has to be exactly one widget: pressedCrumb() and
    // crumbPrefix() tell names from separators by whether the index is even or odd.
    gui::Root* gui = getEditor()->getGUI();
    gui::Button* crumb = gui->createWidget<gui::Button>("breadcrumb");
    if (!crumb) return;
    crumb->setCaption(caption);
    crumb->eventPressed.bind([this](gui::Button* b) { pressedCrumb(b); });
    m_breadcrumbs->add(crumb);
}

// Every change of folder goes through here. It replaces the crumbs and the tiles, so a handler of
// one of those widgets has to call it through defer().
void AssetBrowser::setPath(const char* path) {
    m_path = normalisePath(path);
    // Used up by the next refresh(), which then ignores the old scroll offset once.
    m_scrollToTop = true;
    if (m_path.size() >= PATH_BUFFER) m_path.clear(); // past what the crumbs can name
    if (m_breadcrumbs && getEditor()->getGUI()) {
        m_breadcrumbs->deleteChildren();
        addCrumb("Root");
        for (const std::string& name : splitCrumbs(m_path.c_str())) {
            addCrumb(">");
            addCrumb(name.c_str());
        }
    }
    refresh();
}

std::string AssetBrowser::crumbPrefix(int last) const {
    std::string prefix;
    // Names sit at the even positions after "Root". For "Root > a > b" the indices run from 0 to
    // 4, so crumbPrefix(2) gives "a/" and crumbPrefix(4) gives "a/b/". The path is read back from
    // the captions, so these have to stay whole and never be shortened.
    for (int i = 2; i <= last; i += 2) {
        const gui::Label* crumb = gui::Widget::cast<gui::Label>(m_breadcrumbs->getWidget((unsigned)i));
        if (crumb && crumb->getCaption()) prefix += std::string(crumb->getCaption()) + "/";
    }
    return prefix;
}

void AssetBrowser::pressedCrumb(gui::Button* crumb) {
    if (!m_breadcrumbs) return;
    const int i = crumb->getIndex();
    // The crumbs are rebuilt by setPath, this one with them: navigate after its handler
    if (i == 0) {
        defer([this] { setPath(""); });
        return;
    }
    if (i % 2 == 0) {
        const std::string path = crumbPrefix(i);
        defer([this, path] { setPath(path.c_str()); });
        return;
    }
    // A separator lists the folders below the crumbs before it. They are the
    // virtual folders the browser shows: the disk folder of that name relative
    // to the working directory is another folder when data is mounted elsewhere.
    const std::string prefix = crumbPrefix(i - 1);
    std::vector<std::string> names;
    if (base::FileSystem* fs = getFileSystem()) {
        const base::FileSystem::Folder& folder = fs->findFolder(prefix.c_str());
        if (folder.isValid())
            for (const base::FileSystem::File& e : folder)
                if (e.getSource() < 0 && e.getName()[0] != '.') names.push_back(e.getName());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    gui::Root* gui = getEditor()->getGUI();
    gui::Popup* menu = new gui::Popup(100, 0, true);
    if (gui::Skin* skin = gui->getSkin("panel")) menu->setSkin(skin);
    for (const std::string& name : names) {
        std::string path = prefix + name;
        // The two extra bytes are the '/' that setPath() appends and the terminator, so an offered
        // path is never cleared there for its length.
        if (path.size() + 2 > PATH_BUFFER) continue; // a name past the path buffer is not offered
        Delegate<void(gui::Button*)> pressed;
        pressed.bind([this, menu, path](gui::Button*) {
            menu->hide();
            // The new path deletes the crumbs and the tiles, so it waits until this menu's handler
            // has returned.
            defer([this, path] {
                setPath(path.c_str());
                if (m_items) m_items->setFocus();
            });
        });
        menu->addItem(gui, "breadcrumb", nullptr, name.c_str(), pressed);
    }
    menu->popup(crumb, gui::Popup::BELOW);
}

// ---------------------------------------------------------------- tiles

void AssetBrowser::pressItem(gui::Widget*, const Point& position, int mask) {
    if (mask != 1) return;
    // Presses are counted with no time limit, so a double click may open its
    // tile at its first release (an earlier click made the first press). Its
    // second press close behind, at the same place (on whichever tile the
    // listing put there), then brings the browser forward: the window just
    // opened goes back in front of it.
    if (m_openedBy && isNear(m_pressPosition, position) && m_steps - m_openedStep <= DOUBLE_CLICK_STEPS)
        for (OpenAsset& open : m_openAssets)
            if (open.asset.matches(m_opened) && open.window->isVisible()) open.window->raise();
    m_openedBy = false;
    // A press elsewhere starts a new count, so two quick clicks on different tiles do not open the
    // second one.
    if (m_clickCount > 0 && !isNear(m_pressPosition, position)) m_clickCount = 0;
    m_pressPosition = position;
    ++m_clickCount;
}

void AssetBrowser::startDrag(gui::Widget* tile, const Point& position, int mask) {
    // Small movements around the press position are not a drag, so a slightly shaky click still
    // counts as a click.
    if (mask != 1 || isNear(m_pressPosition, position)) return;
    gui::Root* gui = getEditor()->getGUI();
    // The copy is made at the first real movement; later moves only shift it to the mouse.
    if (!m_dragWidget) {
        m_dragWidget = tile->clone();
        if (!m_dragWidget) return;
        // The copy follows directly under the mouse and must not take mouse events itself.
        m_dragWidget->setTangible(0);
    }
    gui->getRootWidget()->add(m_dragWidget);
    m_dragWidget->setPosition(gui->getMousePosition());
    // A press that turned into a drag must not also count towards a double click.
    m_clickCount = 0;
    getEditor()->cancelSelection(this);
}

// Ends a press in one of three ways: a drag is handed to the editor at the mouse position, a mask
// of 4 opens the context menu for anything but a folder, and a second click at the same place
// opens the tile. Only a drop can give true.
bool AssetBrowser::dropItem(gui::Widget* widget, const Point& position, int mask) {
    AssetTile* tile = gui::Widget::cast<AssetTile>(widget);
    if (!tile) return false;
    if (m_dragWidget) {
        delete m_dragWidget;
        m_dragWidget = nullptr;
        return getEditor()->dropAsset(getEditor()->getGUI()->getMousePosition(), tile->m_asset);
    }
    if (mask == 4) {
        if (!tile->m_folder) showContextMenu(tile);
    } else if (m_clickCount >= 2 && isNear(m_pressPosition, position)) {
        m_clickCount = 0;
        // Opening lists again and frees this tile: run it once the handler is done
        const Asset asset = tile->m_asset;
        const bool folder = tile->m_folder;
        defer([this, asset, folder] {
            if (folder)
                setPath((m_path + asset.getName()).c_str());
            else
                showAsset(asset);
        });
        if (!folder) {
            // Noted at once, while the opening itself waits for update(); pressItem() uses it to
            // bring the new window back to the front.
            m_opened = asset;
            m_openedBy = true;
            m_openedStep = m_steps;
        }
    }
    return false;
}

void AssetBrowser::openTile(AssetTile* tile) {
    // Null is normal here: the context menu passes the result of a search, and the tile may be
    // gone by then.
    if (!tile) return;
    if (tile->m_folder) {
        setPath((m_path + tile->m_asset.getName()).c_str());
    } else {
        // A copy, because showAsset() ends in refresh(), which deletes this tile while its asset
        // would still be referred to.
        const Asset asset = tile->m_asset;
        showAsset(asset);
    }
}

void AssetBrowser::showContextMenu(AssetTile* tile) {
    gui::Root* gui = getEditor()->getGUI();
    m_contextTile = tile;
    gui::MenuBuilder menu(gui, "button", "button");
    // Actions run after a listing may have replaced the tile: they find it by its asset
    const Asset asset = tile->m_asset;
    // Searches by file, type and name, so it finds the new tile after a listing. If the asset was
    // renamed or removed in the meantime it gives null, which each of the actions below accepts.
    auto find = [this, asset]() -> AssetTile* {
        if (!m_items) return nullptr;
        for (gui::Widget* w : *m_items)
            if (AssetTile* t = gui::Widget::cast<AssetTile>(w))
                if (sameFile(t->m_asset.file, asset.file) && t->m_asset.type == asset.type &&
                    t->m_asset.name == asset.name)
                    return t;
        return nullptr;
    };
    menu.addAction("Open", nullptr, [this, find] { openTile(find()); });
    // The first component that returns true ends the search, so the order of the components
    // decides who adds the extra entries.
    for (EditorComponent* c : getEditor()->getComponents())
        if (c->assetContextActions(menu, asset)) break;
    menu.addAction("Rename", nullptr, [this, find] { renameAsset(find()); });
    menu.addAction("Duplicate", nullptr, [this, find] { duplicateAsset(find()); });
    menu.addAction("Delete", nullptr, [this, find] { deleteAsset(find()); });
    // The previous menu is freed only when the next one opens. An action therefore never deletes
    // the menu whose button is still running it.
    delete m_contextMenu;
    m_contextMenu = menu.getPopup();
    m_contextMenu->popup(gui, gui->getMousePosition(), tile);
}

void AssetBrowser::populateCreateMenu() {
    gui::Root* gui = getEditor()->getGUI();
    m_createMenu = new gui::Popup(100, 0, false);
    if (gui::Skin* skin = gui->getSkin("button")) m_createMenu->setSkin(skin);
    // Shared by all the handlers below, which keeps the entries alive after this function returns;
    // each handler remembers the index of its entry.
    auto builder = std::make_shared<AssetCreationBuilder>();
    for (EditorComponent* c : getEditor()->getComponents()) c->assetCreationActions(*builder);
    for (size_t i = 0; i < builder->getEntries().size(); ++i) {
        Delegate<void(gui::Button*)> pressed;
        pressed.bind([this, builder, i](gui::Button*) {
            m_createMenu->hide();
            // The current folder is looked up at the time of the press, not when the menu was
            // built. Null stands for the root.
            Asset asset = builder->getEntries()[i].create(m_path.empty() ? nullptr : m_path.c_str());
            // Neither file nor name means that nothing was created. A name alone gets a file made
            // for it below.
            if (!asset.file.isValid() && asset.name.empty()) return;
            if (!asset.file.isValid()) {
                base::FileSystem* fs = getFileSystem();
                if (!fs) return;
                asset.file = fs->createFile(asset.name.c_str());
                if (!asset.file.isValid()) return;
            }
            // Fired before opening: assetChanged() records the file as modified and lists it, so
            // the new tile already bears its mark.
            getEditor()->m_assetChanged.fire(asset, true);
            showAsset(asset);
        });
        m_createMenu->addItem(gui, "button", nullptr, builder->getEntries()[i].caption, pressed);
    }
}

// ---------------------------------------------------------------- opening

bool AssetBrowser::showAsset(const Asset& asset) {
    for (OpenAsset& open : m_openAssets) {
        if (!open.asset.matches(asset)) continue;
        gui::Widget* w = open.window;
        w->setVisible(true);
        w->raise();
        if (const gui::Widget* parent = w->getParent()) {
            Point p = w->getPosition();
            // Brings a window that was moved out of view back inside: in a parent 800 wide a
            // window 300 wide at x 700 moves to 500. One that is wider than its parent goes to 0.
            p.x = std::max(0, std::min(p.x, parent->getSize().x - w->getSize().x));
            p.y = std::max(0, std::min(p.y, parent->getSize().y - w->getSize().y));
            w->setPosition(p);
        }
        return true;
    }
    gui::Widget* window = nullptr;
    for (EditorComponent* c : getEditor()->getComponents()) {
        // The first component to return a window wins, so their order matters when several could
        // open the same asset.
        window = c->openAsset(asset);
        if (window) break;
    }
    // A window that already has a parent has been placed before; it is neither recorded again nor
    // moved.
    if (window && !window->getParent()) {
        window->setVisible(true);
        if (gui::Window* w = gui::Widget::cast<gui::Window>(window)) {
            w->setCaption(asset.getName());
            fitCaption(w);
        }
        m_openAssets.push_back({asset, window, false});
        gui::Widget* top = getEditor()->getGUI()->getRootWidget();
        top->add(window);
        // Cascade from windows already standing there
        for (int tries = 0; tries < 256; ++tries) {
            bool taken = false;
            for (gui::Widget* other : *top)
                if (other != window && other->getPosition() == window->getPosition()) taken = true;
            if (!taken) break;
            window->setPosition(window->getPosition() + Point(16, 16));
        }
    }
    if (window)
        printf("Open file: %s\n", asset.getName());
    else
        printf("No file handlers for %s\n", asset.getName());
    if (!window) return false;
    // Loading the asset may have added resources, which should now appear as such in the list.
    refresh();
    return true;
}

// Keeps m_modified free of duplicates: a file already listed is not added again, and saving takes
// it out. Assets without a valid file are ignored, as there is nothing to compare them by.
void AssetBrowser::assetChanged(const Asset& asset, bool modified) {
    if (!asset.file.isValid()) return;
    if (!modified) printf("NotifySaved %s\n", asset.file.getFullPath().c_str());
    for (size_t i = 0; i < m_modified.size(); ++i) {
        if (!sameFile(m_modified[i], asset.file)) continue;
        // The tile already bears its mark, so repeated edits do not rebuild the list.
        if (modified) return;
        // The order of this list has no meaning, so the last entry fills the gap.
        m_modified[i] = m_modified.back();
        m_modified.pop_back();
        refresh();
        return;
    }
    if (modified) m_modified.push_back(asset.file);
    refresh();
}

// ---------------------------------------------------------------- custom assets

void AssetBrowser::addCustomAsset(const char* typeName, const char* name) {
    if (!typeName || !name) return;
    auto it = std::find(m_customTypes.begin(), m_customTypes.end(), typeName);
    // An unknown name gives the number it will have once it is appended. This has to be worked out
    // before push_back, which may invalidate the iterator. The mask has 64 bits, so types 9 to 63
    // can be shown, 55 in all.
    const int type = 9 + (int)(it - m_customTypes.begin());
    if (it == m_customTypes.end()) {
        m_customTypes.push_back(typeName);
        addTypeFilter(m_customTypes.back().c_str(), type);
    }
    Asset a;
    a.type = type;
    a.name = name;
    // Nothing is listed here; the tile appears with the next refresh().
    m_customAssets.push_back(a);
}

void AssetBrowser::removeCustomAsset(const char* typeName, const char* name) {
    if (!typeName || !name) return;
    auto it = std::find(m_customTypes.begin(), m_customTypes.end(), typeName);
    // An unknown type name gives a number no asset has, so nothing is removed. The type itself and
    // its filter stay, since removing it would shift the numbers of the types after it.
    const int type = 9 + (int)(it - m_customTypes.begin());
    for (size_t i = 0; i < m_customAssets.size();) {
        if (m_customAssets[i].type == type && strcmp(m_customAssets[i].name.c_str(), name) == 0) {
            // i is not advanced, because the entry moved in from the end has not been tested yet.
            m_customAssets[i] = m_customAssets.back();
            m_customAssets.pop_back();
        } else {
            ++i;
        }
    }
}

// ---------------------------------------------------------------- file operations

void AssetBrowser::renameAsset(AssetTile* tile) {
    gui::Root* gui = getEditor()->getGUI();
    if (!tile || !gui) return;
    gui::Label* label = tile->getTemplateWidget<gui::Label>("_text");
    gui::Textbox* box = gui->createWidget<gui::Textbox>("editbox");
    if (!label || !box) {
        delete box;
        return;
    }
    // Only one edit may be open. The older one is dropped unapplied, and its tile is found through
    // the parent of its box.
    if (m_renameBox) finishRename(nullptr, m_renameBox, false);
    tile->add(box);
    box->setPosition(0, tile->getSize().y - box->getSize().y);
    box->setSize(tile->getSize().x, box->getSize().y);
    box->setText(tile->m_asset.getName());
    box->select(0, 999, false);
    // Has to be set before either event can arrive, as finishRename() ignores any box that is not
    // this one.
    m_renameBox = box;
    box->setFocus();
    label->setVisible(false);
    box->eventSubmit.bind([this, tile](gui::Textbox* b) { finishRename(tile, b, true); });
    box->eventLostFocus.bind(
        [this, tile](gui::Widget* b) { finishRename(tile, gui::Widget::cast<gui::Textbox>(b), false); });
}

void AssetBrowser::finishRename(AssetTile* tile, gui::Textbox* box, bool apply) {
    // Enter and the loss of focus both end the edit; the first one counts
    if (!box || box != m_renameBox) return;
    // Cleared first, so a loss of focus caused by removing the box below comes back here and
    // returns at once.
    m_renameBox = nullptr;
    if (!tile) tile = gui::Widget::cast<AssetTile>(box->getParent());
    if (tile)
        if (gui::Label* label = tile->getTemplateWidget<gui::Label>("_text")) label->setVisible(true);
    const std::string text = box->getText() ? box->getText() : "";
    // Taken before the file operations, so the rest works on a copy whatever happens to the tile.
    const Asset asset = tile ? tile->m_asset : Asset();
    // Its own handler is running: free it later
    box->removeFromParent();
    m_discarded.push_back(box);
    if (!apply || text.empty() || (asset.file.isValid() && asset.file.isArchived())) return;
    bool readable = false;
    if (asset.file.isValid()) readable = base::isReadable(asset.file.getFullPath().c_str());
    base::FileSystem* fs = getFileSystem();
    if (readable && fs) {
        const std::string from = asset.file.getPath().c_str();
        const size_t slash = from.rfind('/');
        // Keeps the folder and replaces the last part: "data/a.png" with the text "b.png" gives
        // "data/b.png". A path without a slash becomes just the text.
        const std::string to = (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + text;
        const base::FileSystem::File entry = asset.file;
        // Resources and windows follow only after the file itself was renamed, so a failed rename
        // leaves all of them under the old name.
        if (fileops::renameFile(*fs, entry, text.c_str())) followRename(from, to, entry);
    } else if (asset.type == Particle) {
        // A particle system made in memory is known by its name alone
        if (base::Resources* r = base::Resources::getInstance()) r->particles.rename(asset.name.c_str(), text.c_str());
    }
    // Listing deletes the tile whose text box is still in its event, so it has to wait for
    // update().
    defer([this] { refresh(); });
}

// Carries a finished file rename through everything that knows the file by name: the resource
// managers, the record of names loaded from files, the renderer's image and the open windows. It
// expects full virtual paths in from and to, and entry as the handle from before the rename.
void AssetBrowser::followRename(const std::string& from, const std::string& to, const base::FileSystem::File& entry) {
    // What was loaded from the file goes by its new name: holders of the
    // resource keep it, and a file made later under the old name is not
    // mistaken for it
    if (base::Resources* r = base::Resources::getInstance()) {
        r->models.rename(from.c_str(), to.c_str());
        r->textures.rename(from.c_str(), to.c_str());
        r->materials.rename(from.c_str(), to.c_str());
        r->particles.rename(from.c_str(), to.c_str());
    }
    // The new name must be on record too, or a later deletion of the file would leave the
    // resource's tile behind.
    if (wasLoadedFromFile(from.c_str()) && !wasLoadedFromFile(to.c_str())) m_loadedFromFile.push_back(to);
    gui::Renderer* renderer = getEditor()->getGUI() ? getEditor()->getGUI()->getRenderer() : nullptr;
    const int image = renderer ? renderer->getImage(from.c_str()) : -1;
    // Skipped when the new name already belongs to an image, so that no two images share a name.
    // Each acquireImage() is paired with a releaseImage().
    if (image >= 0 && renderer->getImage(to.c_str()) < 0) {
        renderer->acquireImage(image)->name = to.c_str();
        renderer->releaseImage(image);
    }
    base::FileSystem* fs = getFileSystem();
    for (OpenAsset& open : m_openAssets) {
        if (!sameFile(open.asset.file, entry) && !(open.asset.name == from.c_str())) continue;
        // A window opened from a plain file has no resource name and must not gain one, since
        // matches() compares names.
        if (!open.asset.name.empty()) open.asset.name = to.c_str();
        // The old handle still speaks of the old name, so a new one is looked up; without it
        // isGone() would report the file as deleted.
        if (open.asset.file.isValid() && fs) open.asset.file = fs->find(to.c_str());
        open.window->setName(to.c_str());
        if (gui::Window* window = gui::Widget::cast<gui::Window>(open.window)) {
            window->setCaption(open.asset.getName());
            fitCaption(window);
        }
    }
}

void AssetBrowser::duplicateAsset(AssetTile* tile) {
    base::FileSystem* fs = getFileSystem();
    if (!tile || !fs || !tile->m_asset.file.isValid()) return;
    const Asset asset = tile->m_asset;
    // The copy goes into the folder being shown, and the list is rebuilt only when a copy was
    // made.
    if (fileops::duplicateFile(*fs, m_path.c_str(), asset.file)) refresh();
}

void AssetBrowser::deleteAsset(AssetTile* tile) {
    base::FileSystem* fs = getFileSystem();
    // Files inside an archive are left alone. The list is rebuilt in any case, even if the tile
    // has gone or the deletion failed, so it shows what is there now.
    if (tile && fs && tile->m_asset.file.isValid() && !tile->m_asset.file.isArchived()) {
        const Asset asset = tile->m_asset;
        fileops::deleteFile(*fs, asset.file);
    }
    refresh();
}

} // namespace editor
