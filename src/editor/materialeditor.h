#pragma once
// The material editor: one window per opened material showing one pass at a
// time (shader, textures, variables, shared blocks and render state). Render
// state edits go straight to the pass the renderer draws with, so they show
// on the next frame; nothing is written to a file. Handlers hold the material
// and the pass by pointer but look both up again before every change, so a
// material freed behind the editor's back is left alone instead of written to.

#include "editor/editorcomponent.h"

#include <memory>
#include <string>

namespace base {
class FileSystem;
class Material;
class Pass;
template<class T> class ResourceManager;
} // namespace base

namespace gui {
class ItemList;
class ListItem;
} // namespace gui

namespace editor {

class MaterialEditor : public EditorComponent {
public:
    MaterialEditor();
    ~MaterialEditor() override;

    void initialise() override;
    gui::Widget* openAsset(const Asset& asset) override;
    void assetCreationActions(AssetCreationBuilder& builder) override;
    bool assetContextActions(gui::MenuBuilder&, const Asset&) override { return false; }
    bool dropAsset(gui::Widget* target, const Point& position, const Asset& asset, bool apply) override;

    // Rows of the "textures", "variables" and "shared" lists
    void addTexture(gui::Widget* list, base::Material* material, base::Pass* pass, const char* name,
                    const char* texture);
    void addVariable(gui::Widget* list, base::Material* material, base::Pass* pass, const char* name,
                     const char* value);
    void addShared(gui::Widget* list, base::Material* material, base::Pass* pass, const char* name);
    // Fills a material window with the material's pass of that index
    void showPass(base::Material* material, gui::Widget* window, int index);

    // The first of "material.mat", "material_1.mat", ... that neither a usable
    // entry of the manager nor a file of the file system holds
    static std::string newMaterialName(const base::ResourceManager<base::Material>& materials,
                                       const base::FileSystem* files);
    // A new empty material registered under a free name
    Asset createMaterial();

    gui::Widget* getTemplate() const { return m_template; }
    gui::ItemList* getAutoVariables() const { return m_autoVariables.get(); }

private:
    // The pass when both it and its material still exist, else null
    static base::Pass* livePass(base::Material* material, base::Pass* pass);
    // The size a window has as laid out, which it keeps until the user drags
    // its size grip
    Point designedSize() const;

    gui::Widget* m_template = nullptr;
    std::unique_ptr<gui::ItemList> m_autoVariables;
};

} // namespace editor
