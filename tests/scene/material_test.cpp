// Materials without a display: pass names, blend settings and texture units.
#include <gtest/gtest.h> // before the X11 headers of opengl.h

#include "opengl.h"
#include "scene/material.h"
#include "scene/shadervars.h"
#include "scene/texture.h"

#include <string>
#include <vector>

using base::Blend;
using base::Material;
using base::Pass;
using base::Texture;

namespace {

TEST(MaterialNames, IdsInOrderOfFirstUse) {
    EXPECT_EQ(Material::getPassId(nullptr), 0u);
    EXPECT_EQ(Material::getPassId(""), 0u);
    EXPECT_STREQ(Material::getPassName(0), "");

    const unsigned first = Material::getPassId("names.first");
    const unsigned second = Material::getPassId("names.second");
    EXPECT_GT(first, 0u);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Material::getPassId("names.first"), first);
    EXPECT_EQ(Material::getPassId("names.Second"), second + 1); // names are case-sensitive
    EXPECT_STREQ(Material::getPassName(second), "names.second");
    EXPECT_STREQ(Material::getPassName(second + 100), "");

    // Asking a material for a pass by a new name registers the name
    Material m;
    Pass* plain = m.addPass();
    Pass* shadow = m.addPass("names.shadow");
    EXPECT_EQ(m.getPass("names.unseen"), nullptr);
    EXPECT_EQ(Material::getPassId("names.unseen"), second + 3);
    EXPECT_EQ(m.getPass("names.shadow"), shadow);
    EXPECT_EQ(m.getPassById(0), plain);
    EXPECT_STREQ(shadow->getName(), "names.shadow");
    EXPECT_STREQ(plain->getName(), "");
}

TEST(MaterialNames, ClonesKeepPassNamesAndOrder) {
    Material m;
    m.addPass("clone.a")->getVariables().setFloat("gloss", 0.5f);
    m.addPass("clone.b");
    Material* copy = m.clone();
    ASSERT_EQ(copy->size(), 2u);
    EXPECT_EQ(copy->getPass("clone.b"), copy->getPass(1));
    EXPECT_NE(copy->getPass(1), m.getPass(1));
    EXPECT_EQ(copy->getPass(0)->getMaterial(), copy);
    // The variables are copied, not shared
    copy->getPass(0)->getVariables().setFloat("gloss", 2.f);
    EXPECT_EQ(*m.getPass(0)->getVariables().getFloat("gloss"), 0.5f);

    Pass* renamed = copy->addPass(m.getPass(0), "clone.c");
    EXPECT_EQ(copy->getPass("clone.c"), renamed);
    EXPECT_EQ(*renamed->getVariables().getFloat("gloss"), 0.5f);
    copy->removePass(copy->getPass(0));
    EXPECT_EQ(copy->getPass(0)->getNameId(), Material::getPassId("clone.b"));
    EXPECT_EQ(copy->getPass(1), renamed);
    copy->removePass(m.getPass(0)); // not in this material
    EXPECT_EQ(copy->size(), 2u);
    delete copy;
}

TEST(MaterialBlend, ConstructorsAndPresets) {
    using E = Blend::Entry;
    const struct {
        const char* what;
        Blend blend;
        uint8_t mode;
        std::vector<E> entries;
    } cases[] = {
        {"default", Blend(), 0, {}},
        {"none", Blend(Blend::NONE), 0, {}},
        {"alpha",
         Blend(Blend::ALPHA),
         1,
         {{0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}},
        {"multiply", Blend(Blend::MULTIPLY), 1, {{0, GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO}}},
        // An unknown preset blends like "none" instead of with whatever was in memory
        {"unknown", Blend(7), 1, {{0, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}}},
        {"add over none", Blend(Blend::ADD, Blend::NONE), 2, {{0, GL_ONE, GL_ONE, GL_ONE, GL_ZERO}}},
        {"add twice", Blend(Blend::ADD, Blend::ADD), 1, {{0, GL_ONE, GL_ONE, GL_ONE, GL_ONE}}},
        {"none twice", Blend(Blend::NONE, Blend::NONE), 0, {}},
        {"factors", Blend(GL_ONE, GL_ZERO, GL_ZERO, GL_ONE), 2, {{0, GL_ONE, GL_ZERO, GL_ZERO, GL_ONE}}},
        {"same factors", Blend(GL_ONE, GL_ONE, GL_ONE, GL_ONE), 1, {{0, GL_ONE, GL_ONE, GL_ONE, GL_ONE}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.blend.mode, c.mode) << c.what;
        EXPECT_TRUE(c.blend.entries == c.entries) << c.what;
    }

    Blend perBuffer(Blend::ALPHA);
    perBuffer.setBuffer(1, Blend::ADD);
    perBuffer.setBuffer(0, Blend::ADD, Blend::NONE);
    EXPECT_EQ(perBuffer.mode, Blend::BUFFERS);
    EXPECT_TRUE((perBuffer.entries ==
                 std::vector<E>{{0, GL_ONE, GL_ONE, GL_ONE, GL_ZERO}, {1, GL_ONE, GL_ONE, GL_ONE, GL_ONE}}));
    Blend copy = perBuffer;
    EXPECT_TRUE(copy == perBuffer);
    copy.setBuffer(1, GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
    EXPECT_TRUE(copy != perBuffer);
}

// Unit of each sampler, texture of each unit and the number of samplers on it
std::string units(const Pass& p, const std::vector<const char*>& samplers) {
    std::string s;
    for (const char* name : samplers) s += std::string(name) + ":" + std::to_string(p.getTextureUnit(name)) + " ";
    for (unsigned i = 0; i < p.getTextureCount(); ++i) s += "[" + std::to_string(p.getTextureUsers(i)) + "]";
    return s;
}

TEST(MaterialTextures, SamplersShareAndLeaveUnits) {
    Material m;
    Pass* p = m.addPass();
    Texture stone, moss, sand;
    p->setTexture("diffuse", &stone);
    p->setTexture("detail", &stone);
    EXPECT_EQ(units(*p, {"diffuse", "detail"}), "diffuse:0 detail:0 [2]");

    // Another texture for one of two users: a new unit, the other keeps the first
    p->setTexture("detail", &moss);
    EXPECT_EQ(units(*p, {"diffuse", "detail"}), "diffuse:0 detail:1 [1][1]");
    EXPECT_EQ(p->getTexture("diffuse"), &stone);
    EXPECT_EQ(p->getTexture("detail"), &moss);

    // The only user of a unit changes its texture in place
    p->setTexture("detail", &sand);
    EXPECT_EQ(units(*p, {"diffuse", "detail"}), "diffuse:0 detail:1 [1][1]");
    EXPECT_EQ(p->getTexture(1u), &sand);
    EXPECT_EQ(p->getTexture("missing"), nullptr);
    EXPECT_EQ(p->getTextureUnit("missing"), 2u);

    // A sampler of a shared block is found too, and shadowed once the pass sets it
    base::ShaderVars shared;
    shared.setSampler("shadow", 1);
    p->addShared(&shared);
    EXPECT_EQ(p->getTexture("shadow"), &sand);
    p->setTexture("shadow", &moss);
    EXPECT_EQ(p->getTexture("shadow"), &moss);
    EXPECT_EQ(*shared.getSampler("shadow"), 1);

    // The material hands a texture only to passes that use the sampler
    Pass* other = m.addPass("textures.other");
    EXPECT_TRUE(m.setTexture("diffuse", &moss));
    EXPECT_EQ(p->getTexture("diffuse"), &moss);
    EXPECT_EQ(other->getTextureCount(), 0u);
    EXPECT_FALSE(m.setTexture("nothing", &moss));
}

TEST(MaterialTextures, UnitsStopAtTheLimit) {
    Material m;
    Pass* p = m.addPass();
    std::vector<Texture> textures(Pass::MAX_TEXTURE_UNITS + 1);
    for (size_t i = 0; i < textures.size(); ++i) p->setTexture(("t" + std::to_string(i)).c_str(), &textures[i]);
    EXPECT_EQ(p->getTextureCount(), Pass::MAX_TEXTURE_UNITS);
    EXPECT_EQ(p->getTexture("t31"), &textures[31]);
    EXPECT_EQ(p->getTexture("t32"), nullptr);
    p->setTexture(1000000, "far", &textures[0]);
    EXPECT_EQ(p->getTextureCount(), Pass::MAX_TEXTURE_UNITS);
    EXPECT_FALSE(p->getVariables().has("far"));
}

TEST(MaterialPass, BlocksAndCompileWithoutShader) {
    Material m;
    Pass* p = m.addPass();
    base::ShaderVars a, b;
    EXPECT_TRUE(p->needsCompile());
    EXPECT_EQ(p->compile(), Pass::COMPILED);
    EXPECT_FALSE(p->needsCompile());
    EXPECT_FALSE(p->isCompiled());

    p->addShared(&a);
    p->addShared(&b);
    p->addShared(&a);
    EXPECT_TRUE(p->needsCompile());
    ASSERT_EQ(p->getBlockCount(), 3u);
    p->removeShared(&a);
    ASSERT_EQ(p->getBlockCount(), 2u);
    EXPECT_EQ(p->getBlock(1).vars, &b);
    EXPECT_FALSE(p->hasShared(&a));
    p->removeShared(&p->getVariables()); // the own block is not a shared one
    EXPECT_EQ(p->getBlock(0).vars, &p->getVariables());
}

} // namespace
