#include "editor/materialeditor.h"

#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/combobox.h"
#include "gui/itemlist.h"
#include "gui/label.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "resources/resources.h"
#include "scene/autovariables.h"
#include "scene/material.h"
#include "scene/shadervars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace editor {

namespace {

// A bare name, so that a copy in the developer's source folder is found
const char* const MATERIAL_LAYOUT_FILE = "material.xml";
// Automatic variables offered in a variable row; the last id, "custom", is not
const int AUTO_VARIABLE_COUNT = 20;

bool hasSuffix(const char* text, const char* suffix) {
    const size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

// The part of the file's entry name from its last '.', or "" without a file
const char* extension(const Asset& asset) {
    if (!asset.file.isValid()) return "";
    const char* dot = strrchr(asset.file.getName(), '.');
    return dot ? dot : "";
}

// The asset's resource name, else its file's entry name
const char* assetName(const Asset& asset) {
    if (!asset.name.empty()) return asset.name.c_str();
    return asset.file.isValid() ? asset.file.getName() : "";
}

void setBoxText(gui::Widget* row, const char* part, const char* text) {
    if (gui::Textbox* box = row ? row->getTemplateWidget<gui::Textbox>(part) : nullptr) box->setText(text ? text : "");
}

base::Resources* resources() { return base::Resources::getInstance(); }

// The height the user gave a material window with its size grip, kept on the
// window. 0 asks for no more than the content needs: the grip stopped there
// because the user dragged past it. The width needs no keeping: the window
// holds it, whether the user dragged to it or its caption took it.
struct ChosenHeight {
    int height;
    bool operator==(const ChosenHeight&) const = default;
};

// What a window lies on: its parent, else the whole gui
const gui::Widget* screenOf(const gui::Widget* window) {
    const gui::Root* root = window->getRoot();
    return window->getParent() ? window->getParent() : root ? root->getRootWidget() : nullptr;
}

// Sizes the material window that holds w: the height the user chose (until
// then the designed one) and the width it has (or the one given), but never
// smaller than its frame of lists and controls needs, so that nothing is
// cut. The lists grow and shrink with the rows of the pass shown and as they
// fold; while they need more room than the user's height, the window takes
// it, as far as the screen allows, with the controls below the lists in
// view. The grip stops at the same size.
void fitWindow(gui::Widget* w, const Point& designed, int width = 0) {
    // Resizing the window resizes the lists, which asks for a fit again
    static bool fitting = false;
    if (fitting) return;
    while (w && !gui::Widget::cast<gui::Window>(w)) w = w->getParent();
    gui::Window* window = gui::Widget::cast<gui::Window>(w);
    gui::Widget* data = window ? window->findWidget("data") : nullptr;
    // A window being resized lays out its lists before it takes its own new
    // size: measured then, the two would not match. Its resize ends in a fit.
    if (!data || window->isUpdating()) return;
    fitting = true;
    // A list that has just folded or unfolded is not placed anew yet
    data->refreshLayout();
    // Children that stretch across the frame take any width; the others
    // must show whole
    Point need;
    for (const gui::Widget* child : *data) {
        if (!child->isVisible()) continue;
        const Rect& r = child->getRect();
        need.y = std::max(need.y, r.y + r.height);
        if ((child->getAnchor() & 15) != gui::Widget::STRETCH) need.x = std::max(need.x, r.x + r.width);
    }
    // The layout's margin below and right of the children, as above and left
    const int margin = data->getWidgetCount() ? data->getWidget(0u)->getRect().y : 0;
    need = window->getSize() + need + Point(margin, margin) - data->getSize();
    const ChosenHeight* chosen = window->m_userData.cast<ChosenHeight>();
    const int height = chosen ? chosen->height : designed.y;
    Point size(std::max(width ? width : window->getSize().x, need.x), std::max(height, need.y));
    Point at = window->getPosition();
    const gui::Widget* screen = screenOf(window);
    // The user's size was held to the screen as it was dragged; the
    // content's growth moves the window up, so that its controls stay in view
    if (screen) {
        size.y = std::min(size.y, screen->getSize().y);
        at.y = std::max(0, std::min(at.y, screen->getSize().y - size.y));
    }
    window->setMinimumSize(need.x, std::min(need.y, size.y));
    if (size != window->getSize()) {
        window->setPosition(at);
        window->setSize(size);
    }
    fitting = false;
}

// After each step of the size grip: the window's size is the user's, though
// its height follows the content where the grip stopped at the content's need
void userResized(gui::Window* window, const Point& designed) {
    Point size = window->getSize();
    const Point least = window->getMinimumSize();
    // Dragged past the screen's edge, the grip would be out of reach
    if (const gui::Widget* screen = screenOf(window)) {
        const Point room = screen->getSize() - window->getPosition();
        size = Point(std::min(size.x, room.x), std::min(size.y, room.y));
    }
    window->m_userData = ChosenHeight{size.y > least.y ? size.y : 0};
    fitWindow(window, designed, size.x);
}

} // namespace

MaterialEditor::MaterialEditor() = default;
MaterialEditor::~MaterialEditor() = default;

void MaterialEditor::initialise() {
    const EmbeddedFile* file = findEmbeddedFile("material.xml");
    const std::string text = file ? std::string((const char*)file->data, file->size) : std::string();
    loadGUI(MATERIAL_LAYOUT_FILE, text.c_str());
    if (gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr) {
        m_template = root->getNamedWidget("materialeditor");
        if (m_template) m_template->setVisible(false);
    }
    m_autoVariables = std::make_unique<gui::ItemList>();
    for (int id = 0; id < AUTO_VARIABLE_COUNT; ++id) m_autoVariables->addItem(base::AutoVariableSource::getName(id));
}

Point MaterialEditor::designedSize() const { return m_template ? m_template->getSize() : Point(); }

base::Pass* MaterialEditor::livePass(base::Material* material, base::Pass* pass) {
    base::Resources* r = resources();
    // Pointers are only compared here: either may already be freed
    if (!r || !material || !pass || !r->materials.getName(material)) return nullptr;
    for (size_t i = 0; i < material->size(); ++i)
        if (material->getPass((int)i) == pass) return pass;
    return nullptr;
}

gui::Widget* MaterialEditor::openAsset(const Asset& asset) {
    const bool isMaterial = asset.type == Material ||
                            (asset.type == File && asset.file.isValid() && hasSuffix(asset.file.getName(), ".mat"));
    base::Resources* r = resources();
    if (!isMaterial || !m_template || !r) return nullptr;
    const char* name = assetName(asset);
    base::Material* material = r->materials.get(name);
    if (!material) return nullptr;

    gui::Widget* window = m_template->clone();
    if (!window) return nullptr;
    if (gui::Window* w = gui::Widget::cast<gui::Window>(window)) w->setCaption(name);
    gui::Combobox* technique = window->getWidget<gui::Combobox>("technique");
    if (technique) {
        for (size_t i = 0; i < material->size(); ++i) technique->addItem(material->getPass((int)i)->getName());
        technique->eventSelected.bind([this, material, window](gui::Combobox*, gui::ListItem& item) {
            showPass(material, window, item.getIndex());
        });
        if (technique->getItemCount()) technique->selectItem(0, true);
    }
    // Without passes nothing fills the lists: they still show what they hold
    if (!material->size())
        for (const char* list : {"textures", "variables", "shared"})
            if (gui::Widget* l = window->findWidget(list)) showItemCount(l);
    // A list folded, unfolded or given a row changes its height: the window
    // follows, as it did when it opened. The size grip sets the size it
    // keeps otherwise.
    const Point designed = designedSize();
    for (const char* list : {"textures", "variables", "shared"})
        if (gui::Widget* l = window->findWidget(list))
            l->eventResized.bind([designed](gui::Widget* w) { fitWindow(w, designed); });
    if (gui::Window* w = gui::Widget::cast<gui::Window>(window))
        w->eventWindowResized.bind([designed](gui::Window* resized) { userResized(resized, designed); });
    return window;
}

void MaterialEditor::showPass(base::Material* material, gui::Widget* window, int index) {
    base::Resources* r = resources();
    // The material may have been freed since the window was made
    if (!r || !window || !material || !r->materials.getName(material)) return;
    base::Pass* pass = material->getPass(index);
    if (!pass) return;
    base::ShaderVars& vars = pass->getVariables();
    const std::vector<const char*> names = vars.getNames();

    if (gui::Combobox* shader = window->getWidget<gui::Combobox>("shader")) {
        const char* shaderName = pass->getShader() ? r->shaders.getName(pass->getShader()) : nullptr;
        shader->setText(shaderName ? shaderName : "");
    }

    // Rows of the pass shown before would keep acting on that pass
    gui::Widget* textures = window->findWidget("textures");
    gui::Widget* variables = window->findWidget("variables");
    gui::Widget* shared = window->findWidget("shared");
    for (gui::Widget* list : {textures, variables, shared})
        if (list) list->deleteChildren();

    if (textures) {
        for (unsigned unit = 0; unit < pass->getTextureCount(); ++unit) {
            base::Texture* texture = pass->getTexture(unit);
            if (!texture) continue;
            const char* slot = "";
            for (const char* n : names) {
                const int* sampler = vars.getSampler(n);
                if (sampler && *sampler == (int)unit) {
                    slot = n;
                    break;
                }
            }
            const char* textureName = r->textures.getName(texture);
            addTexture(textures, material, pass, slot, textureName ? textureName : "");
        }
        if (gui::Button* add = textures->getTemplateWidget<gui::Button>("add"))
            add->eventPressed.bind([this, textures, material, pass](gui::Button*) {
                addTexture(textures, material, pass, nullptr, nullptr);
            });
        showItemCount(textures);
    }

    if (variables) {
        for (const char* n : names) {
            char value[160];
            const int size = vars.getSize(n);
            const int autoId = vars.getAutoId(n);
            if (autoId >= 0) {
                snprintf(value, sizeof value, "%s", base::AutoVariableSource::getName(autoId));
            } else if (const int* v = vars.getInt(n); v && size >= 1 && size <= 4) {
                const char* formats[] = {"%d", "%d %d", "%d %d %d", "%d %d %d %d"};
                snprintf(value, sizeof value, formats[size - 1], v[0], size > 1 ? v[1] : 0, size > 2 ? v[2] : 0,
                         size > 3 ? v[3] : 0);
            } else if (const float* f = vars.getFloat(n); f && size >= 1 && size <= 4) {
                const char* formats[] = {"%g", "%g %g", "%g %g %g", "%g %g %g %g"};
                snprintf(value, sizeof value, formats[size - 1], f[0], size > 1 ? f[1] : 0.f, size > 2 ? f[2] : 0.f,
                         size > 3 ? f[3] : 0.f);
            } else {
                continue; // samplers, matrices and arrays
            }
            addVariable(variables, material, pass, n, value);
        }
        if (gui::Button* add = variables->getTemplateWidget<gui::Button>("add"))
            add->eventPressed.bind([this, variables, material, pass](gui::Button*) {
                addVariable(variables, material, pass, nullptr, nullptr);
            });
        showItemCount(variables);
    }

    if (shared) {
        for (auto entry : r->shaderVars)
            if (entry.resource && pass->hasShared(entry.resource)) addShared(shared, material, pass, entry.name);
        if (gui::Button* add = shared->getTemplateWidget<gui::Button>("add"))
            add->eventPressed.bind(
                [this, shared, material, pass](gui::Button*) { addShared(shared, material, pass, nullptr); });
        showItemCount(shared);
    }

    // The controls show the state without firing, then are bound to this pass
    const base::RenderStateFlags& state = pass->state;
    auto bindDrop = [&](const char* name, int value, int base::RenderStateFlags::*field) {
        gui::Combobox* box = window->getWidget<gui::Combobox>(name);
        if (!box) return;
        box->selectItem(value, false);
        box->eventSelected.bind([material, pass, field](gui::Combobox*, gui::ListItem& item) {
            if (base::Pass* p = livePass(material, pass)) p->state.*field = item.getIndex();
        });
    };
    bindDrop("cull", state.cull, &base::RenderStateFlags::cull);
    bindDrop("depthtest", state.depth, &base::RenderStateFlags::depth);

    auto bindFlag = [&](const char* name, bool value, bool base::RenderStateFlags::*field) {
        gui::Checkbox* box = window->getWidget<gui::Checkbox>(name);
        if (!box) return;
        box->setChecked(value);
        box->eventChanged.bind([material, pass, field](gui::Button* b) {
            if (base::Pass* p = livePass(material, pass)) p->state.*field = b->isSelected();
        });
    };
    bindFlag("depthmask", state.depthWrite, &base::RenderStateFlags::depthWrite);
    bindFlag("wireframe", state.wireframe, &base::RenderStateFlags::wireframe);

    const struct {
        const char* name;
        uint8_t bit;
    } masks[] = {{"redmask", 1}, {"greenmask", 2}, {"bluemask", 4}, {"alphamask", 8}};
    for (const auto& m : masks) {
        gui::Checkbox* box = window->getWidget<gui::Checkbox>(m.name);
        if (!box) continue;
        box->setChecked(state.colourMask & m.bit);
        const uint8_t bit = m.bit;
        box->eventChanged.bind([material, pass, bit](gui::Button* b) {
            base::Pass* p = livePass(material, pass);
            if (!p) return;
            if (b->isSelected())
                p->state.colourMask |= bit;
            else
                p->state.colourMask &= (uint8_t)~bit;
        });
    }

    if (gui::SpinboxFloat* offset = window->getWidget<gui::SpinboxFloat>("depthoffset")) {
        offset->setValue(state.offset, false);
        offset->eventChanged.bind([material, pass](gui::SpinboxFloat*, float value) {
            if (base::Pass* p = livePass(material, pass)) p->state.offset = value;
        });
    }
    fitWindow(window, designedSize());
}

void MaterialEditor::addTexture(gui::Widget* list, base::Material*, base::Pass*, const char* name,
                                const char* texture) {
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    gui::Widget* row = root && list ? root->createWidget<gui::Widget>("textureslot") : nullptr;
    if (!row) return;
    setBoxText(row, "name", name);
    setBoxText(row, "tex", texture);
    if (gui::Button* del = row->getTemplateWidget<gui::Button>("del"))
        del->eventPressed.bind([row, list](gui::Button*) {
            delete row;
            showItemCount(list);
        });
    list->add(row);
    if (!texture) {
        showItemCount(list);
        fitWindow(list, designedSize());
    }
}

void MaterialEditor::addVariable(gui::Widget* list, base::Material*, base::Pass*, const char* name, const char* value) {
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    gui::Widget* row = root && list ? root->createWidget<gui::Widget>("variableslot") : nullptr;
    if (!row) return;
    setBoxText(row, "name", name);
    if (gui::Combobox* box = row->getTemplateWidget<gui::Combobox>("value")) {
        box->shareItems(m_autoVariables.get());
        box->setText(value ? value : "");
    }
    if (gui::Button* del = row->getTemplateWidget<gui::Button>("del"))
        del->eventPressed.bind([row, list](gui::Button*) {
            delete row;
            showItemCount(list);
        });
    list->add(row);
    if (!value) {
        showItemCount(list);
        fitWindow(list, designedSize());
    }
}

void MaterialEditor::addShared(gui::Widget* list, base::Material* material, base::Pass* pass, const char* name) {
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    gui::Widget* row = root && list ? root->createWidget<gui::Widget>("textureslot") : nullptr;
    if (!row) return;
    if (gui::Widget* box = row->findTemplateWidget("name")) box->setVisible(false);
    setBoxText(row, "tex", name);
    if (gui::Button* del = row->getTemplateWidget<gui::Button>("del"))
        del->eventPressed.bind([row, list, material, pass](gui::Button*) {
            gui::Textbox* tex = row->getTemplateWidget<gui::Textbox>("tex");
            base::Resources* r = resources();
            base::Pass* p = livePass(material, pass);
            if (tex && r && p)
                if (base::ShaderVars* block = r->shaderVars.get(tex->getText())) p->removeShared(block);
            delete row;
            showItemCount(list);
        });
    list->add(row);
    if (!name) {
        showItemCount(list);
        fitWindow(list, designedSize());
    }
}

bool MaterialEditor::dropAsset(gui::Widget* target, const Point&, const Asset& asset, bool) {
    if (!target) return false;
    const char* ext = extension(asset);
    if (gui::Combobox* box = gui::Widget::cast<gui::Combobox>(target)) {
        if (strcmp(box->getName(), "shader") != 0) return false;
        if (asset.type != Shader && !(asset.type == File && strcmp(ext, ".glsl") == 0)) return false;
        box->setText(assetName(asset));
        if (box->eventSubmit) box->eventSubmit(box);
        return true;
    }
    gui::CollapsePane* list = gui::Widget::cast<gui::CollapsePane>(target->getParent());
    gui::Textbox* tex = target->getTemplateWidget<gui::Textbox>("tex");
    if (!list || !tex) return false;
    if (strcmp(list->getName(), "textures") == 0) {
        const bool image = strcmp(ext, ".png") == 0 || strcmp(ext, ".dds") == 0;
        if (asset.type != Texture && !(asset.type == File && image)) return false;
        tex->setText(assetName(asset));
    } else if (strcmp(list->getName(), "shared") == 0) {
        // Block names carry a one-character prefix; an empty name has none to drop
        if (asset.type != 5) return false;
        const char* name = asset.name.c_str();
        tex->setText(name[0] ? name + 1 : "");
    } else {
        return false;
    }
    if (tex->eventSubmit) tex->eventSubmit(tex);
    return true;
}

std::string MaterialEditor::newMaterialName(const base::ResourceManager<base::Material>& materials,
                                            const base::FileSystem* files) {
    std::string name = "material.mat";
    for (int counter = 1; materials.exists(name.c_str()) || (files && files->find(name.c_str()).isValid()); ++counter) {
        char text[32];
        snprintf(text, sizeof text, "material_%d.mat", counter);
        name = text;
    }
    return name;
}

Asset MaterialEditor::createMaterial() {
    Asset asset;
    base::Resources* r = resources();
    if (!r) return asset;
    const std::string name = newMaterialName(r->materials, r->getFileSystem());
    r->materials.add(name.c_str(), new base::Material(), nullptr, 1);
    asset.type = Material;
    asset.name = name.c_str();
    return asset;
}

void MaterialEditor::assetCreationActions(AssetCreationBuilder& builder) {
    builder.add("Material", [this](const char*) { return createMaterial(); });
}

} // namespace editor
