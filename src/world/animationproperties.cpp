#include "world/animationproperties.h"
#include "model/animationkey.h"
#include "xml/xml.h"

#include <cstdlib>
#include <cstring>

namespace base {

AnimationBankExtension::~AnimationBankExtension() { delete bank; }

uint32_t parseAnimationGroups(const char* text) {
    if (!text || !text[strspn(text, " \t\r\n")]) return 0xffffffffu;
    uint32_t mask = 0;
    const char* p = text;
    while (true) {
        char* end;
        long v = strtol(p, &end, 10);
        if (end == p) break;
        // Masking first keeps negative numbers from shifting by a negative count.
        mask |= 1u << ((unsigned long)v & 31u);
        p = end;
    }
    return mask;
}

ModelExtension* AnimationPropertyExtension::read(const XMLElement* element) {
    auto* extension = new AnimationPropertyExtension();
    strncpy(extension->name, element->attribute("name", ""), sizeof(extension->name) - 1);
    const XMLElement& properties = element->child("properties");
    const char* type = properties.attribute("type", "");
    extension->type = strcmp(type, "move") == 0 ? MOVE : strcmp(type, "idle") == 0 ? IDLE : PLAIN;
    extension->groups = parseAnimationGroups(properties.attribute("groups", (const char*)nullptr));
    return extension;
}

void registerAnimationProperties(const char* elementName) {
    Model::registerExtensionReader(elementName, &AnimationPropertyExtension::read);
}

} // namespace base
