/*
 * Shows an image asset in a clone of the "filepreview" widget. The asset's name is looked up among
 * the renderer's images first, and on a miss the texture resource of that name is registered
 * there. The clone is made only once an image is found, so the earlier exits have nothing to
 * release. It is then sized around the image and handed to the caller; null means the asset was
 * not opened.
 */
#include "editor/imageviewer.h"

#include "editor/sceneeditor.h"
#include "gui/imagewidget.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "resources/resources.h"
#include "scene/texture.h"

#include <cstdio>
#include <cstring>

namespace editor {

namespace {
bool endsWith(const char* text, const char* suffix) {
    const size_t n = strlen(text), m = strlen(suffix);
    // The length test comes first, as a suffix longer than the text would put the pointer before
    // its start. For "a.png" and ".png" the comparison starts at index 1. Case matters, so ".PNG"
    // does not match.
    return n >= m && strcmp(text + n - m, suffix) == 0;
}
} // namespace

gui::Widget* ImageViewer::openAsset(const Asset& asset) {
    const bool imageFile = asset.type == File && asset.file.isValid() &&
                           (endsWith(asset.file.getName(), ".png") || endsWith(asset.file.getName(), ".dds"));
    if (!imageFile && asset.type != Texture) return nullptr;
    gui::Root* gui = getEditor() ? getEditor()->getGUI() : nullptr;
    gui::Widget* preview = gui ? gui->getNamedWidget("filepreview") : nullptr;
    if (!preview) return nullptr;

    // The resource name wins; the file's path stands in only when that is empty.
    const base::String name = !asset.name.empty() ? asset.name : asset.file.getPath();
    if (name.empty()) return nullptr;
    gui::Renderer* renderer = gui->getRenderer();
    int image = renderer->getImage(name.c_str());
    if (image < 0) {
        base::Resources* resources = base::Resources::getInstance();
        base::Texture* texture = resources ? resources->textures.get(name.c_str()) : nullptr;
        // The gui draws flat images: a cube map or a volume bound as one
        // fails in OpenGL at every frame that shows it
        if (texture && texture->getType() != base::Texture::TEX2D) {
            printf("Error: %s: a %s has no flat image to show\n", name.c_str(),
                   texture->getType() == base::Texture::CUBE ? "cube map" : "texture of layers or depth");
            return nullptr;
        }
        if (texture)
            image = renderer->addImage(name.c_str(), texture->getWidth(), texture->getHeight(), texture->getID());
    }
    // Catches a texture that was not found, which leaves the index negative, and also refuses
    // index 0.
    if (image < 1) return nullptr;

    Point size = renderer->getImageSize(image);
    // A single pixel would be too small to see, so it is stretched to 32 by 32; a 1 by 256 image
    // keeps its size.
    if (size.x == 1 && size.y == 1) size = Point(32, 32);
    // What the frame adds around the content. If the preview is 200 by 220 with a 190 by 190
    // client area, the border is 10 by 30, and a 64 by 64 image gets a 74 by 94 window.
    const Point border = preview->getSize() - preview->getClientRect().size();
    gui::Widget* window = preview->clone();
    if (!window) return nullptr;
    // Children are taken by position: the first is hidden and the second must be the image widget,
    // so reordering them in the layout breaks this.
    if (gui::Widget* option = window->getWidget(0u)) option->setVisible(false);
    if (gui::Image* view = gui::Widget::cast<gui::Image>(window->getWidget(1u))) {
        view->setImage(image);
        // At its own size, centred across: a window widened for its caption
        // does not stretch a small image
        view->setAnchor("ct");
        view->setSize(size);
    }
    window->setSize(size + border);
    window->setName(name.c_str());
    return window;
}

} // namespace editor
