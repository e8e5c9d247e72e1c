/*
 * Turns a model file into a Model whose buffers exist and whose bounds are computed. The name's
 * ending picks the reader: Wavefront text or an XML document, which may also register materials
 * before its meshes are read. Both paths meet in one loop over the meshes, and a null result
 * leaves before it. The model manager calls load on a name's first request and gives the object
 * back through free.
 */
#include "resources/modelloader.h"
#include "readingfile.h"

#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "model/model.h"
#include "model/wavefront.h"
#include "resources/materialloader.h"
#include "resources/resourcefile.h"
#include "resources/resources.h"
#include "scene/material.h"
#include "xml/xml.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace base {

namespace {
bool hasObjExtension(const char* name) {
    const size_t n = strlen(name);
    // Case matters and something must precede the ending: "a.obj" (5 characters) passes, while
    // ".obj" (4) and "a.OBJ" are read as XML.
    return n > 4 && strcmp(name + n - 4, ".obj") == 0;
}
} // namespace

Model* ModelLoader::load(const char* name, ResourceManager<Model>*) {
    Stream stream = m_resources->open(name);
    if (!stream.isValid()) {
        m_resources->reportUnopened("ModelLoader", name);
        return nullptr;
    }

    Model* model = nullptr;
    if (hasObjExtension(name)) {
        ReadingFile reading(name);
        model = readWavefront(stream.getData());
        if (reading.problems()) printf("Resource Error: %s read with errors\n", name);
    } else {
        XML document;
        document.parse(stream.getData());
        document.reportDamage(name);
        ReadingFile reading(name);
        // Materials first: the model's meshes name them as "model:material".
        // Names are kept whole, so two long names never collapse into one.
        for (const XMLElement& e : document) {
            if (e.getType() != XML::TAG || e != "material") continue;
            // Material "hull" in "ship.xml" is registered as "ship.xml:hull". The entry has no
            // loader of its own, so the material manager's default loader frees it, and it stays
            // registered even if the model then fails to read.
            const std::string key = std::string(name) + ":" + e.attribute("name", "");
            Material* material = readMaterial(m_resources, e, key.c_str());
            m_resources->materials.add(key.c_str(), material, nullptr, 1);
        }
        // The root's name plays no part: a damaged root start tag is
        // reported by the parse
        if (document.getName()) model = readModel(&document.getRoot());
        if (reading.problems()) printf("Resource Error: %s read with errors\n", name);
    }

    printf(model ? "Loaded %s\n" : "Failed to load %s\n", name);
    if (!model) return nullptr;

    // A mesh may lack any of the three buffers, so each is tested before creation.
    for (int i = 0; i < model->getMeshCount(); ++i) {
        Mesh* mesh = model->getMesh(i);
        if (HardwareVertexBuffer* vb = mesh->getVertexBuffer()) vb->createBuffer();
        if (HardwareVertexBuffer* sb = mesh->getSkinBuffer()) sb->createBuffer();
        if (HardwareIndexBuffer* ib = mesh->getIndexBuffer()) ib->createBuffer();
        mesh->calculateBounds();
    }
    return model;
}

void ModelLoader::free(Model* model) { delete model; }

} // namespace base
