/*
 * Builds a small model with five animations and checks the helpers that fill an AnimationBank from
 * it or find one by pointer or registry name. makeModel supplies the shared input, and actionsOf
 * copies a bank's linked actions into plain records that the test macros can compare and print.
 * The first test fills one bank several times, with and without replacement, so its later counts
 * depend on the earlier calls.
 */
#include "resource_helpers.h"

#include "model/animation.h"
#include "model/animationkey.h"
#include "model/model.h"
#include "world/animationproperties.h"

#include <cstring>
#include <string>
#include <vector>

using namespace base;

namespace {

// An animation whose root bone walks two units along -y in ten frames
Animation* animation(const char* name) {
    auto* a = new Animation();
    a->setName(name);
    a->setRate(10);
    const int root = a->addKeySet("root");
    a->setPositionKey(root, 0, vec3(0, 0, 0));
    a->setPositionKey(root, 10, vec3(0, -2, 0));
    return a;
}

AnimationPropertyExtension* properties(const char* name, int type, uint32_t groups) {
    auto* p = new AnimationPropertyExtension();
    // The copy stops one byte short of the array. This is where makeModel's long name loses its
    // end and stops matching its animation's name.
    strncpy(p->name, name, sizeof p->name - 1);
    p->type = type;
    p->groups = groups;
    return p;
}

// One action reduced to what is compared; speed is kept only as zero or not, so no case needs an
// exact figure.
struct Seen {
    std::string animation;
    uint32_t groups;
    bool moves;
};

// Keeps the list's order, which the comparisons therefore check too; a null list gives an empty
// vector.
std::vector<Seen> actionsOf(const AnimationBank* bank, const char* key) {
    std::vector<Seen> seen;
    for (const AnimationBank::Action* a = bank->getActions(AnimationKey(key)); a; a = a->next)
        seen.push_back({a->animation->getName(), a->variants, a->speed != 0});
    return seen;
}

// Both operators sit in the namespace of Seen so that std::vector and googletest find them by
// argument-dependent lookup.
bool operator==(const Seen& a, const Seen& b) {
    return a.animation == b.animation && a.groups == b.groups && a.moves == b.moves;
}
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "{" << s.animation << " " << s.groups << (s.moves ? " moves}" : "}");
}

// walk (move, groups 0 3), stand (idle), jump (no properties), a second
// "walk", and a 70-character name whose properties were cut to 63.
std::unique_ptr<Model> makeModel() {
    auto model = std::make_unique<Model>();
    const std::string longName(70, 'x');
    for (const char* name : {"walk", "stand", "jump", "walk", longName.c_str()}) model->addAnimation(animation(name));
    // Groups are a bit mask: 9 is 1 + 8, which sets bits 0 and 3.
    model->addExtension(properties("walk", AnimationPropertyExtension::MOVE, 9));
    model->addExtension(properties("stand", AnimationPropertyExtension::IDLE, 0xffffffffu));
    model->addExtension(properties("stand", AnimationPropertyExtension::PLAIN, 4)); // only the first counts
    model->addExtension(properties(longName.c_str(), AnimationPropertyExtension::IDLE, 2));
    return model;
}

} // namespace

TEST(AnimationBankHelpers, ModelAnimationsFillTheBankByTheirProperties) {
    std::unique_ptr<Model> model = makeModel();
    const std::string longName(70, 'x');
    AnimationBank* bank = getAnimationBank(model.get(), true);
    ASSERT_NE(bank, nullptr);
    EXPECT_STREQ(bank->getRootBoneName(), "root");
    EXPECT_EQ(getAnimationBank(model.get(), true), bank) << "filled once";
    EXPECT_EQ(getAnimationBank(model.get(), false), bank);

    const uint32_t all = 0xffffffffu;
    struct Case {
        const char* key;
        std::vector<Seen> actions;
    };
    // Both animations named walk take the one walk entry. Without matching properties an action
    // gets all groups and does not move, so the long name shows neither its mask 2 nor a place
    // under Idle.
    const Case cases[] = {
        {"walk", {{"walk", 9, true}, {"walk", 9, true}}},
        {"stand", {{"stand", all, false}}},
        {"Idle", {{"stand", all, false}}},
        {"jump", {{"jump", all, false}}},
        {longName.c_str(), {{longName, all, false}}}, // its cut properties name matches nothing
    };
    for (const Case& c : cases) EXPECT_EQ(actionsOf(bank, c.key), c.actions) << c.key;
    EXPECT_STREQ(getIdleAnimationKey(model.get()).name(), "stand");

    // Replace drops a name's earlier actions once, keeping all of this call's
    EXPECT_EQ(fillAnimationBank(bank, model.get(), true), 5);
    // Dropping the old actions before each animation, rather than once a call, would leave only
    // the second walk here.
    EXPECT_EQ(actionsOf(bank, "walk").size(), 2u);
    EXPECT_EQ(actionsOf(bank, "jump").size(), 1u);
    EXPECT_EQ(actionsOf(bank, "Idle").size(), 2u) << "Idle actions are never removed";
    EXPECT_EQ(fillAnimationBank(bank, model.get(), false), 5);
    // Without replacement the two new walk actions join the two already there.
    EXPECT_EQ(actionsOf(bank, "walk").size(), 4u);
    // The cast picks an overload, since a bare nullptr could also be a name.
    EXPECT_EQ(fillAnimationBank(bank, static_cast<Model*>(nullptr), true), 0);
}

TEST(AnimationBankHelpers, ModelsWithoutAnimationsOrWithTwoBanks) {
    Model empty;
    EXPECT_EQ(getAnimationBank(&empty, true), nullptr);
    EXPECT_EQ(getIdleAnimationKey(&empty).id(), AnimationKey::INVALID);
    EXPECT_EQ(getAnimationBank(static_cast<Model*>(nullptr), true), nullptr);

    std::unique_ptr<Model> model = makeModel();
    auto* first = new AnimationBank("hips", vec3(0, 0, 1));
    auto* second = new AnimationBank("hips", vec3(0, 0, 1));
    EXPECT_EQ(captureOutput([&] { addAnimationBank(first, model.get()); }), "");
    EXPECT_EQ(captureOutput([&] { addAnimationBank(second, model.get()); }),
              "Error: Model already contains an animation bank\n");
    EXPECT_EQ(getAnimationBank(model.get(), true), first);
    // Index 1 counts bank extensions alone: makeModel has already added four property extensions.
    EXPECT_EQ(model->getExtension<AnimationBankExtension>(1)->bank, second) << "kept, and freed with the model";
    EXPECT_EQ(actionsOf(first, "walk").size(), 0u) << "a given bank is not filled";
}

// googletest does not let TEST and TEST_F share a suite name, so the fixture gets its own.
class AnimationBankHelpersGL : public restest::RegistryGL {};

TEST_F(AnimationBankHelpersGL, ModelsByNameComeFromTheRegistry) {
    mount();
    // Without release the temporary unique_ptr would delete the model at the end of this line.
    Model* model = makeModel().release();
    resources->models.add("hero", model, new DefaultNullLoader<Model>(), 0);
    AnimationBank* bank = getAnimationBank("hero");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(getAnimationBank(model, false), bank);
    EXPECT_EQ(fillAnimationBank(bank, "hero", true), 5);
    EXPECT_EQ(actionsOf(bank, "walk").size(), 2u);
    EXPECT_EQ(getAnimationBank("nobody"), nullptr);
    EXPECT_EQ(fillAnimationBank(bank, "nobody", false), 0);
}
