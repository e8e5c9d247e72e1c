/*
 * Turns the animation properties in model XML into extensions on the model, and builds animation
 * banks from them. The registered reader makes one extension per element; fillAnimationBank later
 * pairs these with the model's animations by name and adds the actions. getAnimationBank builds a
 * bank on first demand and keeps it on the model in an owning extension, so later calls find the
 * same one.
 */
#include "world/animationproperties.h"
#include "model/animation.h"
#include "model/animationkey.h"
#include "resources/resources.h"
#include "xml/xml.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace base {

AnimationBankExtension::~AnimationBankExtension() { delete bank; }

uint32_t parseAnimationGroups(const char* text) {
    // Only null or blank text means every group. Text such as "abc" passes this test, fails at the
    // first number and gives mask 0, no group at all.
    if (!text || !text[strspn(text, " \t\r\n")]) return 0xffffffffu;
    uint32_t mask = 0;
    const char* p = text;
    while (true) {
        char* end;
        long v = strtol(p, &end, 10);
        // strtol leaves end at p when it finds no digits, at the end of the text too, and this is
        // the loop's only exit. "1 3" gives 2 | 8 = 10, while "1,3" stops at the comma with 2.
        if (end == p) break;
        // Masking first keeps negative numbers from shifting by a negative count.
        mask |= 1u << ((unsigned long)v & 31u);
        p = end;
    }
    return mask;
}

ModelExtension* AnimationPropertyExtension::read(const XMLElement* element) {
    auto* extension = new AnimationPropertyExtension();
    // The array starts zeroed and its last byte is never written, so the name stays terminated
    // even when cut.
    strncpy(extension->name, element->attribute("name", ""), sizeof(extension->name) - 1);
    const XMLElement& properties = element->child("properties");
    const char* type = properties.attribute("type", "");
    // The match is exact and case-sensitive; a missing or other type becomes PLAIN.
    extension->type = strcmp(type, "move") == 0 ? MOVE : strcmp(type, "idle") == 0 ? IDLE : PLAIN;
    extension->groups = parseAnimationGroups(properties.attribute("groups", (const char*)nullptr));
    return extension;
}

void registerAnimationProperties(const char* elementName) {
    Model::registerExtensionReader(elementName, &AnimationPropertyExtension::read);
}

AnimationBank* getAnimationBank(Model* model, bool create) {
    if (!model) return nullptr;
    if (AnimationBankExtension* extension = model->getExtension<AnimationBankExtension>()) return extension->bank;
    // Even with create the result can be null, so callers must test it.
    if (!create || model->getAnimationCount() == 0) return nullptr;
    AnimationBank* bank = new AnimationBank("root", vec3(0, -1, 0));
    // From here the extension owns the bank and deletes it in its destructor.
    model->addExtension(new AnimationBankExtension(bank));
    fillAnimationBank(bank, model, false);
    return bank;
}

AnimationBank* getAnimationBank(const char* modelName) {
    Resources* resources = Resources::getInstance();
    return resources ? getAnimationBank(resources->models.get(modelName), true) : nullptr;
}

void addAnimationBank(AnimationBank* bank, Model* model) {
    // The message does not stop the call: the bank is still attached and owned by its extension,
    // so the caller must not delete it.
    if (model->getExtension<AnimationBankExtension>()) printf("Error: Model already contains an animation bank\n");
    model->addExtension(new AnimationBankExtension(bank));
}

int fillAnimationBank(AnimationBank* bank, Model* model, bool replace) {
    if (!model || !bank) return 0;
    // Keys whose old actions are already gone. When two animations share a name, the second must
    // not remove the action just added for the first.
    std::vector<uint32_t> cleared;
    const int count = model->getAnimationCount();
    for (int i = 0; i < count; ++i) {
        Animation* animation = model->getAnimation(i);
        const AnimationPropertyExtension* properties = nullptr;
        // Extensions are walked by index until null; the first with a matching name wins.
        for (int n = 0; const auto* p = model->getExtension<AnimationPropertyExtension>(n); ++n) {
            if (strcmp(p->name, animation->getName()) == 0) {
                properties = p;
                break;
            }
        }
        const int type = properties ? properties->type : AnimationPropertyExtension::PLAIN;
        const uint32_t groups = properties ? properties->groups : 0xffffffffu;
        const AnimationKey key(animation->getName());
        // Only the actions from before this call go
        if (replace && std::find(cleared.begin(), cleared.end(), key.id()) == cleared.end()) {
            bank->removeActions(key, 0xffffffffu);
            cleared.push_back(key.id());
        }
        bank->addAction(key, animation, groups, 1.0f, type == AnimationPropertyExtension::MOVE);
        // An idle clip is entered twice, so a model with two of them gets two actions under "Idle"
        // besides those under their own names.
        if (type == AnimationPropertyExtension::IDLE)
            bank->addAction(AnimationKey("Idle"), animation, groups, 1.0f, false);
    }
    return count;
}

int fillAnimationBank(AnimationBank* bank, const char* modelName, bool replace) {
    Resources* resources = Resources::getInstance();
    return resources ? fillAnimationBank(bank, resources->models.get(modelName), replace) : 0;
}

// Looks only at the properties, so it needs no bank to have been built.
AnimationKey getIdleAnimationKey(Model* model) {
    if (model)
        for (int n = 0; const auto* p = model->getExtension<AnimationPropertyExtension>(n); ++n)
            if (p->type == AnimationPropertyExtension::IDLE) return AnimationKey(p->name);
    return AnimationKey(-1);
}

} // namespace base
