/*
 * Resolves a material name in steps: an entry already held under its key, else a clone of a base
 * material with textures bound to it. What is made is stored under that key, so later requests
 * share one material and don't see rules or patterns changed since. The rule and pattern lists are
 * shared by the whole program, so they should be set before the first models are placed. Placing a
 * model walks its meshes, picks a material and queue for each one, and creates an animation
 * controller when the first skinned mesh needs it.
 */
#include "world/modelplacement.h"

#include "model/animationcontroller.h"
#include "model/mesh.h"
#include "model/model.h"
#include "resources/resources.h"
#include "scene/drawable.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "world/animationproperties.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

// Here p is the place in the pattern and s the last star; p equal to s means the star is still
// taking in characters. For "*.png" and "a.png" the star takes "a", the dot moves p past both star
// and dot, and the rest matches one by one.
bool wildcardMatch(const char* text, const char* pattern, int limit) {
    const char* p = pattern;
    const char* s = nullptr;
    for (const char* t = text; *t; ++t) {
        const char c = *t;
        if (p == s) {
            if (p[1] == '?') s = ++p;
            if (p[1] == c) p += 2;
        } else if (*p == '?' || (*p && *p == c)) {
            ++p;
        } else if (*p == '*') {
            while (p[1] == '*') ++p;
            if (p[1] == '?') ++p;
            s = p;
            if (p[1] == c) p += 2;
        } else if (s) {
            // Falls back to the star and goes on with the next character; this one is not tried
            // again, so "*ab" does not match "aab".
            p = s;
        } else {
            return false;
        }
        // With a limit of 3 the walk stops after three characters, and the pattern must be used up
        // by then.
        if (--limit == 0) break;
    }
    // A star may end the pattern or match nothing, so it is stepped over before the test for the
    // end.
    if (p == s) ++p;
    while (*p == '*') ++p;
    return *p == 0;
}

namespace base {

namespace {
// Created at program start, gone at exit, as the game relies on.
std::vector<MaterialRule>& rules() {
    // The null pattern makes this the default for names no later rule matches. Rules are never
    // removed, so the front of the list exists for getBaseMaterial.
    static std::vector<MaterialRule> list{{"object.mat", nullptr, 0}};
    return list;
}
std::vector<TexturePattern>& patterns() {
    // The precision in "%.*s" takes the name's length, so an extension can be cut off without
    // copying the name. The first entry is the one whose missing texture is reported.
    static std::vector<TexturePattern> list{{"diffuseMap", "%.*s.png"}, {"normalMap", "%.*s_n.png"}};
    return list;
}

bool ruleMatches(const MaterialRule& rule, const char* name) {
    return !rule.pattern || wildcardMatch(name, rule.pattern, -1);
}

// Keeps variants apart in the material manager: "stone" with 2 weights becomes "stone_W2".
std::string weightKey(const char* name, int weights) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, "_W%d", weights);
    return std::string(name) + suffix;
}

// A shader the shader loader made from a plain name is asked for under that
// name with the define. Anything else is rebuilt from copies of its parts:
// part lists and names with defines cannot carry one more define to every
// part, a shader written out in a material has no name at all, and one added
// under a name by other code may be no file the loader could build.
Shader* skinnedShader(Resources* res, Shader* shader, int weights) {
    const char* name = res->shaders.getName(shader);
    const ResourceManager<Shader>::Entry* entry = name ? res->shaders.getEntry(name) : nullptr;
    const bool loaded = entry && entry->loader == res->shaders.getDefaultLoader();
    if (loaded && !strchr(name, ',') && !strchr(name, '|')) {
        char variant[32];
        snprintf(variant, sizeof variant, "|SKINNED %d", weights);
        return res->shaders.get((std::string(name) + variant).c_str());
    }
    Shader* made = new Shader();
    // The parts are copied so that the define added below does not reach the original shader,
    // which unskinned meshes may still use.
    for (ShaderPart* part : shader->getParts()) made->attach(new ShaderPart(*part));
    made->bindStandardAttributes();
    char define[16];
    snprintf(define, sizeof define, "SKINNED %d", weights);
    made->addDefine(define);
    res->keepShader(made);
    return made;
}

// With no weights this returns the shared base itself, so a caller that wants to change it must
// clone it first. With weights it returns a skinned variant, made once per base and count.
Material* getBaseMaterial(Resources* res, const char* base, int weights) {
    if (!base) base = rules().front().base;
    Material* b = res->materials.get(base);
    if (weights == 0 || !b) return b;
    assert(weights >= 1 && weights <= 4);
    const std::string key = weightKey(base, weights);
    if (auto* e = res->materials.getEntry(key.c_str())) return e->resource;

    printf("Creating %s material for %d weights\n", base, weights);
    Material* m = b->clone();
    res->materials.add(key.c_str(), m, nullptr, 1);
    for (size_t i = 0; i < m->size(); ++i) {
        Pass* pass = m->getPass((int)i);
        if (Shader* s = pass->getShader()) pass->setShader(skinnedShader(res, s, weights));
        pass->getVariables().setAuto("boneMatrices", 19);
        // Compiled last, once the pass has its skinned shader and the bone variable.
        pass->compile();
    }
    return m;
}
} // namespace

Material* getMaterial(const char* name, int weights, const char* base) {
    Resources* res = Resources::getInstance();
    if (!res) return nullptr;
    if (!name || !name[0]) return getBaseMaterial(res, base, weights);

    // A name containing ".mat" is a material file and is returned as loaded; weights and base have
    // no effect on it.
    if (strstr(name, ".mat")) return res->materials.get(name);
    assert(weights >= 0 && weights <= 4);
    // The base is not part of the key: a name already made with one base is returned even if
    // another is asked for now.
    const std::string key = weights > 0 ? weightKey(name, weights) : std::string(name);
    if (auto* e = res->materials.getEntry(key.c_str())) return e->resource;

    // There is no break, so the last matching rule wins. With a catch-all followed by a rule for
    // "tree*", "tree1" takes its base from the second.
    if (!base)
        for (const MaterialRule& rule : rules())
            if (ruleMatches(rule, name)) base = rule.base;

    // Cloning the skinned variant lets materials with the same base and weight count start from
    // shaders already built for skinning.
    Material* b = getBaseMaterial(res, base, weights);
    if (!b) return nullptr;
    Material* m = b->clone();
    res->materials.add(key.c_str(), m, nullptr, 1);
    Pass* pass = m->getPass(0);
    if (!pass) return m;
    // Pass 0 always takes the texture; the other passes (a shadow caster's
    // alpha test) only where they sample it already
    const auto bind = [m, pass](const char* sampler, Texture* t) {
        pass->setTexture(sampler, t);
        for (size_t i = 1; i < m->size(); ++i) {
            Pass* other = m->getPass((int)i);
            if (other->getTextureUnit(sampler) < other->getTextureCount()) other->setTexture(sampler, t);
        }
    };
    // Such a name goes whole to the texture manager and fills the diffuse map alone; the file
    // patterns are not used.
    if (name[0] == '#') {
        if (Texture* t = res->textures.get(name)) bind("diffuseMap", t);
    } else {
        // "stone.png" gives n = 5, so the default patterns ask for "stone.png" and "stone_n.png".
        int n = (int)strlen(name);
        if (n > 4 && strcmp(name + n - 4, ".png") == 0) n -= 4;
        char textureName[512];
        for (const TexturePattern& tp : patterns()) {
            const int len = snprintf(textureName, sizeof textureName, tp.pattern, n, name);
            // A length of 512 or more means the name was cut short, and it would ask for the wrong
            // file.
            if (len < 0 || len >= (int)sizeof textureName) continue;
            if (Texture* t = res->textures.get(textureName))
                bind(tp.sampler, t);
            else if (&tp == &patterns().front())
                // The other maps are optional; a surface without its colour is a lost file
                printf("Warning: Texture '%s' not found for material '%s'\n", textureName, name);
        }
    }
    // Cloned passes have no uniform locations until compiled: uncompiled, the
    // other passes (the shadow casters among them) would draw with every
    // variable left at zero
    for (size_t i = 0; i < m->size(); ++i) m->getPass((int)i)->compile();
    return m;
}

// Searches in the same order as getMaterial, so the last matching rule decides here too.
int getMaterialQueue(const char* name, int defaultQueue) {
    int queue = defaultQueue;
    for (const MaterialRule& rule : rules())
        if (ruleMatches(rule, name ? name : "")) queue = rule.queue;
    return queue;
}

void setMaterialRule(const char* base, const char* pattern, int queue) {
    // Stored as null, "*" finds the catch-all rule that starts the list and changes the default
    // base instead of adding a rule.
    if (pattern && strcmp(pattern, "*") == 0) pattern = nullptr;
    for (MaterialRule& rule : rules()) {
        if (rule.pattern == pattern || (rule.pattern && pattern && strcmp(rule.pattern, pattern) == 0)) {
            rule.base = base;
            return;
        }
    }
    // A new rule goes last and so takes precedence over the earlier ones it overlaps.
    rules().push_back({base, pattern, queue});
}

// Entries are found by pattern, not sampler, so one sampler can have several patterns, tried in
// list order.
void setTexturePattern(const char* sampler, const char* pattern) {
    // The format is given exactly a length and a string; other conversions would read arguments
    // that are not there.
    assert(pattern && strstr(pattern, "%.*s"));
    for (TexturePattern& tp : patterns()) {
        if (strcmp(tp.pattern, pattern) == 0) {
            tp.sampler = sampler;
            return;
        }
    }
    patterns().push_back({sampler, pattern});
}

// With no patterns, mode 0 takes all meshes and mode 1 none. In mode 1 "wheel*" takes "wheel1" and
// leaves out "body".
bool MeshFilter::matches(const char* meshName) const {
    for (const char* p : patterns)
        if (wildcardMatch(meshName, p, -1)) return mode == 1;
    return mode == 0;
}

DrawableMesh* addMesh(SceneNode* node, Mesh* mesh, Material* material, int queue, vec4* custom) {
    DrawableMesh* d = new DrawableMesh(mesh, material, queue);
    d->setQueue((unsigned)queue);
    if (custom) d->setCustom(custom);
    node->addDrawable(d);
    return d;
}

// Asks for no weights, so the mesh gets an unskinned material.
DrawableMesh* addMesh(SceneNode* node, Mesh* mesh, const char* material, int queue, vec4* custom) {
    return addMesh(node, mesh, getMaterial(material, 0, nullptr), queue, custom);
}

// A null meshName takes all meshes, and a given material replaces the model's own names. Returns
// how many drawables were added.
int addModelMeshes(SceneNode* node, Model* model, const char* meshName, const char* material, int queue, vec4* custom) {
    int added = 0;
    for (int i = 0; i < model->getMeshCount(); ++i) {
        if (meshName && strcmp(model->getMeshName(i), meshName) != 0) continue;
        const char* materialName = material ? material : model->getMaterial(i);
        DrawableMesh* d = new DrawableMesh(model->getMesh(i), getMaterial(materialName, 0, nullptr));
        d->setQueue((unsigned)getMaterialQueue(materialName, queue));
        if (custom) d->setCustom(custom);
        node->addDrawable(d);
        ++added;
    }
    return added;
}

// A null controller places the model unskinned. If it points to an existing controller, that one
// is used; if it points to null, a new one may be created and handed back through it. Returns
// null, with the node unchanged, when the model cannot be found.
Model* addModel(SceneNode* node, const char* modelName, AnimationController** controller, bool controllerFlag,
                const MeshFilter& filter, const char* baseMaterial, const char* material, vec4* custom) {
    static bool registered = false;
    if (!registered) {
        registerAnimationProperties();
        registered = true;
    }
    assert(node);
    Resources* res = Resources::getInstance();
    Model* model = res ? res->models.get(modelName) : nullptr;
    if (!model) return nullptr;
    // Without a skeleton no new controller can be set up, but one passed in by the caller still
    // drives the weighted meshes.
    if (!model->getSkeleton() && controller && !*controller) controller = nullptr;

    for (int i = 0; i < model->getMeshCount(); ++i) {
        const char* meshName = model->getMeshName(i);
        if (!filter.matches(meshName ? meshName : "")) continue;
        Mesh* mesh = model->getMesh(i);
        DrawableMesh* d = new DrawableMesh(mesh, nullptr, 0);
        const char* materialName = material ? material : model->getMaterial(i);
        const int weights = controller ? mesh->getWeightsPerVertex() : 0;
        d->setMaterial(getMaterial(materialName, weights, baseMaterial));
        d->setCustom(custom);
        if (controller && weights > 0) {
            // Created at the first accepted mesh with weights, so a model without one leaves the
            // caller's pointer null. Later meshes share its skeleton.
            if (!*controller) {
                AnimationBank* bank = getAnimationBank(model, true);
                *controller = new AnimationController();
                (*controller)->setModel(model, bank, controllerFlag);
                if (bank) (*controller)->play(getIdleAnimationKey(model));
            }
            d->setSkeleton((*controller)->getSkeleton());
        }
        d->setQueue((unsigned)getMaterialQueue(materialName, 0));
        node->addDrawable(d);
    }
    return model;
}

} // namespace base
