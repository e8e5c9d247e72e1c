#pragma once
// Opens image assets for the asset browser: a copy of the "filepreview"
// window showing the image at its own pixel size. Stateless; the browser
// keeps the windows it opened.

#include "editor/editorcomponent.h"

namespace editor {

class ImageViewer : public EditorComponent {
public:
    void initialise() override {}
    gui::Widget* openAsset(const Asset& asset) override;
};

} // namespace editor
