#pragma once

// The model manager's default loader: Wavefront OBJ and XML model files, with
// the materials an XML file carries, uploaded so a model is ready to draw.

#include "resources/resourcemanager.h"

namespace base {

class Model;
class Resources;

class ModelLoader : public ResourceLoader<Model> {
public:
    explicit ModelLoader(Resources* resources) : m_resources(resources) {}
    Model* load(const char* name, ResourceManager<Model>* manager) override;
    void free(Model* model) override;

private:
    Resources* m_resources;
};

} // namespace base
