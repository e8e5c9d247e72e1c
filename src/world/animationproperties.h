#pragma once

// What model files say about their animations beyond the keyframes, attached
// to models as extensions: whether an animation is an idle or a movement clip
// and which animation groups it belongs to; and the animation bank that a
// model's animations make.

#include "model/animationkey.h"
#include "model/model.h"

#include <cstdint>

namespace base {

class AnimationBank;

// Read from a model file's "animation" element.
class AnimationPropertyExtension : public ModelExtension {
public:
    enum Kind { PLAIN = 0, IDLE = 1, MOVE = 2 };

    static int staticType() { return 1; }
    int getType() const override { return staticType(); }

    static ModelExtension* read(const XMLElement* element);

    char name[64] = {}; // at most 63 characters
    uint32_t groups = 0xffffffffu;
    int type = PLAIN;
};

// Owns an animation bank, which goes with the extension.
class AnimationBankExtension : public ModelExtension {
public:
    explicit AnimationBankExtension(AnimationBank* bank) : bank(bank) {}
    ~AnimationBankExtension() override;
    AnimationBankExtension(const AnimationBankExtension&) = delete;
    AnimationBankExtension& operator=(const AnimationBankExtension&) = delete;

    static int staticType() { return 0; }
    int getType() const override { return staticType(); }

    AnimationBank* bank;
};

// Registers the reader of AnimationPropertyExtension for the model-file
// element; models read before the call carry no properties.
void registerAnimationProperties(const char* elementName = "animation");

// Group mask of a "groups" text: each decimal integer v sets bit v & 31;
// reading stops at the first text that is not a number. Null or blank text
// gives every group.
uint32_t parseAnimationGroups(const char* text);

// The model's animation bank (its first). With create, a model with
// animations that has none gets one, filled from its animations.
AnimationBank* getAnimationBank(Model* model, bool create);
// The same for the model of that name in the resource registry, with create
AnimationBank* getAnimationBank(const char* modelName);
// Gives the model the bank; a model keeps answering with its first bank.
void addAnimationBank(AnimationBank* bank, Model* model);
// Adds an action per animation of the model, and one under "Idle" for each
// idle animation; with replace, a name's earlier actions go first. Gives the
// number of the model's animations.
int fillAnimationBank(AnimationBank* bank, Model* model, bool replace);
int fillAnimationBank(AnimationBank* bank, const char* modelName, bool replace);
// The key of the model's first idle animation, or the invalid key
AnimationKey getIdleAnimationKey(Model* model);

} // namespace base
