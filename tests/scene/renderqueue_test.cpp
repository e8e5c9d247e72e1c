// Draw order of the render queue with drawables that only record their turn.
#include "fake_helpers.h"
#include "scene/camera.h"
#include "scene/renderqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using base::RenderQueue;
using scenetest::FakeDrawable;

namespace {

std::string order(const std::vector<FakeDrawable::Call>& calls) {
    std::string s;
    for (const auto& c : calls) s += c.drawable->name + " ";
    return s;
}

// The camera sits at z = 5 looking down -z; "near" is 5 units in front of it,
// "mid" 10 and "far" 25; "behind" is 1 unit behind it.
struct Queue {
    std::vector<FakeDrawable::Call> calls;
    FakeDrawable mid{"mid", &calls}, near{"near", &calls}, far{"far", &calls}, behind{"behind", &calls};
    base::Camera camera;
    RenderQueue queue;

    Queue() {
        camera.setPosition(vec3(0, 0, 5));
        mid.at(vec3(1, 0, -5));
        near.at(vec3(-3, 2, 0));
        far.at(vec3(0, 0, -20));
        behind.at(vec3(0, 0, 6));
        queue.getRenderState()->setCamera(&camera);
    }
    void fill(uint8_t q) {
        for (FakeDrawable* d : {&mid, &near, &far, &behind}) queue.add(d, q);
    }
};

TEST(RenderQueueOrder, SortModes) {
    {
        Queue t;
        EXPECT_FLOAT_EQ(RenderQueue::sortKey(&t.camera, &t.mid), -10.f);
        EXPECT_FLOAT_EQ(RenderQueue::sortKey(&t.camera, &t.behind), 1.f);
    }
    const struct {
        uint8_t mode;
        const char* order;
    } cases[] = {
        {RenderQueue::UNSORTED, "mid near far behind "},
        {RenderQueue::ASCENDING, "far mid near behind "}, // farthest first, for blending back to front
        {RenderQueue::DESCENDING, "behind near mid far "},
        {RenderQueue::SKIP, ""},
        {9, "mid near far behind "}, // unknown modes draw unsorted
    };
    for (const auto& c : cases) {
        Queue t;
        t.queue.setSortMode(12, c.mode);
        t.fill(12);
        t.queue.render(0, 255);
        EXPECT_EQ(order(t.calls), c.order) << "mode " << (int)c.mode;
        if (c.mode == RenderQueue::SKIP) continue; // as a range mode, 3 defers to each queue
        // A mode given for the range wins over the queue's own, even over skipping
        Queue u;
        u.queue.setSortMode(12, RenderQueue::SKIP);
        u.fill(12);
        u.queue.render(12, 12, c.mode);
        EXPECT_EQ(order(u.calls), c.order) << "range mode " << (int)c.mode;
    }
}

TEST(RenderQueueOrder, QueuesInNumberOrderUpToTheLast) {
    Queue t;
    t.queue.add(&t.far, 255);
    t.queue.add(&t.near, 0);
    t.queue.add(&t.mid, 40);
    t.queue.add(&t.behind, 41);
    t.queue.setSortMode(41, RenderQueue::SKIP);
    t.queue.render(0, 255, RenderQueue::OWN);
    EXPECT_EQ(order(t.calls), "near mid far ");

    t.calls.clear();
    t.queue.render(1, 40, RenderQueue::UNSORTED);
    EXPECT_EQ(order(t.calls), "mid ");

    // Without a camera nothing is sorted, and the sorted order stays in place
    Queue s;
    s.queue.getRenderState()->setCamera(nullptr);
    s.fill(3);
    s.queue.render(3, 3, RenderQueue::ASCENDING);
    EXPECT_EQ(order(s.calls), "mid near far behind ");
    s.queue.getRenderState()->setCamera(&s.camera);
    s.queue.render(3, 3, RenderQueue::DESCENDING);
    s.calls.clear();
    s.queue.render(3, 3, RenderQueue::UNSORTED);
    EXPECT_EQ(order(s.calls), "behind near mid far ");
}

TEST(RenderQueueOrder, EachDrawableGetsItsMatrixAndCustomVector) {
    Queue t;
    vec4 custom(1, 2, 3, 4);
    t.near.setCustom(&custom);
    t.fill(0);
    t.queue.render(0, 0);
    ASSERT_EQ(t.calls.size(), 4u);
    for (const auto& c : t.calls) {
        const vec3 expected = c.drawable->getTransform()->getTranslation();
        EXPECT_EQ(c.modelTranslation.x, expected.x) << c.drawable->name;
        EXPECT_EQ(c.modelTranslation.z, expected.z) << c.drawable->name;
        const vec4 want = c.drawable == &t.near ? custom : vec4(0);
        EXPECT_EQ(c.custom.x, want.x) << c.drawable->name;
        EXPECT_EQ(c.custom.w, want.w) << c.drawable->name;
    }

    EXPECT_TRUE(t.queue.remove(&t.mid, 0));
    EXPECT_FALSE(t.queue.remove(&t.mid, 0));
    t.queue.clear();
    EXPECT_TRUE(t.queue.getQueue(0).empty());
}

} // namespace
