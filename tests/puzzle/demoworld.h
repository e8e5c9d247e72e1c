#pragma once
// The game and the resource registry over the real data, shared by the
// suites of this program that run the whole game state: the game is a
// process-wide singleton, so they must all use the same one.
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "demo.h"
#include "game/game.h"
#include "image.h"
#include "opengl.h"
#include "resources/resources.h"
#include "scene/scenecomponent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct World {
    base::Game* game = nullptr;
    std::unique_ptr<base::Resources> resources;
    World() {
        game = base::Game::create(640, 480, 32, false, 60);
        if (!game->isValid()) return;
        resources = std::make_unique<base::Resources>();
        const std::string data = std::string(OSTRANE_SOURCE_DIR) + "/data";
        resources->addPath((data + "/compositor").c_str(), true, "");
        resources->addPath(data.c_str(), true, "");
        resources->loadResourceFile("compositor.xml", true);
    }
};

// Every world the tests of this program build scrambles its puzzles and
// lights its flames from the same seed, run after run
inline const bool worldSeeded = (Demo::randomSeed = 1, true);

inline World*& worldPointer() {
    static World* w = nullptr;
    return w;
}

inline World& world() {
    if (!worldPointer()) worldPointer() = new World();
    return *worldPointer();
}

// The registry goes while the context exists, then the game and its window
class WorldEnvironment : public ::testing::Environment {
    void TearDown() override {
        World* w = worldPointer();
        if (!w) return;
        w->resources.reset();
        delete w->game;
        base::Game::cleanup();
        delete w;
        worldPointer() = nullptr;
    }
};
inline const auto* const worldEnvironment = ::testing::AddGlobalTestEnvironment(new WorldEnvironment);

// A point as the messages of the tests show it
inline std::string where(const vec3& p) {
    char text[64];
    snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
    return text;
}

// The frame the world draws now, as rows of RGB from the bottom up; kept as
// a PNG beside the tests for a person to look at when a name is given
inline std::vector<unsigned char> saveView(Demo& demo, const char* name) {
    const int w = 640, h = 480;
    std::vector<unsigned char> rows(size_t(w) * h * 3);
    auto* scene = demo.getComponent<base::SceneComponent>();
    if (!scene) return rows;
    scene->update();
    scene->draw();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
#ifdef OSTRANE_SCREENSHOTS
    if (name) {
        auto* pixels = new unsigned char[rows.size()];
        for (int y = 0; y < h; ++y) memcpy(pixels + size_t(y) * w * 3, rows.data() + size_t(h - 1 - y) * w * 3, w * 3);
        base::Image image(base::Image::RGB8, w, h, pixels);
        image.savePNG((std::string(OSTRANE_SCREENSHOTS) + "/" + name).c_str());
    }
#else
    (void)name;
#endif
    return rows;
}

// Whether a view is a drawn scene rather than a cleared screen: many colours
// (at six bits a channel), none of them covering half the view
inline bool showsAScene(const std::vector<unsigned char>& rows, size_t minColours = 300) {
    std::map<int, size_t> counts;
    for (size_t i = 0; i + 2 < rows.size(); i += 3)
        ++counts[(rows[i] >> 2) << 12 | (rows[i + 1] >> 2) << 6 | (rows[i + 2] >> 2)];
    size_t largest = 0;
    for (const auto& c : counts) largest = std::max(largest, c.second);
    return counts.size() > minColours && largest < rows.size() / 3 / 2;
}
