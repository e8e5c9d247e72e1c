#include "animation_helpers.h"
#include "farframes.h"
#include "model/animation.h"
#include "model/model.h"
#include "model/skeleton.h"
#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using base::Animation;
using base::Skeleton;

TEST(Animation, KeysStayOrderedByFrame) {
    Animation a;
    EXPECT_EQ(a.getFrameCount(), 0);
    EXPECT_EQ(a.getRate(), 0.f);
    EXPECT_TRUE(a.getLoop());
    EXPECT_STREQ(a.getName(), "");
    const int k = a.addKeySet("bone");
    a.setPositionKey(k, 10, vec3(10.f));
    a.setPositionKey(k, 0, vec3(0.f));
    a.setPositionKey(k, 5, vec3(5.f));
    a.setPositionKey(k, 5, vec3(7.f)); // replaces
    const auto& keys = a.getKeySet(k).position;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].frame, 0);
    EXPECT_EQ(keys[1].frame, 5);
    EXPECT_EQ(keys[1].value, vec3(7.f));
    EXPECT_EQ(keys[2].frame, 10);
    EXPECT_EQ(a.getFrameCount(), 10);

    EXPECT_TRUE(a.removePositionKey(k, 5));
    EXPECT_FALSE(a.removePositionKey(k, 5));
    EXPECT_FALSE(a.removeRotationKey(k, 0));
    EXPECT_FALSE(a.removePositionKey(1, 0)); // no such key set
    EXPECT_FALSE(a.removePositionKey(-1, 0));
    EXPECT_EQ(a.getFrameCount(), 10); // removing never shortens the clip

    // A second key set of one name is still added; lookups find the first.
    EXPECT_EQ(a.addKeySet("bone"), 1);
    EXPECT_EQ(a.findKeySet("bone"), 0);
    EXPECT_EQ(a.findKeySet("Bone"), -1);
    EXPECT_EQ(a.findKeySet(nullptr), -1);
}

// Sampling at, between, before and after keys; every hint gives the same value.
TEST(Animation, SamplingInterpolatesAndClamps) {
    Animation a;
    const int k = a.addKeySet("bone");
    const Quaternion r0 = axisAngle(0, 0, 1, 0), r10 = axisAngle(0, 0, 1, 90), r20 = axisAngle(0, 0, 1, 120);
    a.setPositionKey(k, 0, vec3(0.f));
    a.setPositionKey(k, 10, vec3(10, 20, 0));
    a.setPositionKey(k, 20, vec3(0, 20, 0));
    a.setRotationKey(k, 0, r0);
    a.setRotationKey(k, 10, r10);
    a.setRotationKey(k, 20, r20);

    struct Case {
        float frame;
        vec3 position;
        Quaternion rotation;
    };
    const Case cases[] = {
        {-3, vec3(0.f), r0},
        {0, vec3(0.f), r0},
        {2.5f, vec3(2.5f, 5, 0), axisAngle(0, 0, 1, 22.5f)},
        {10, vec3(10, 20, 0), r10},
        {15, vec3(5, 20, 0), axisAngle(0, 0, 1, 105)},
        {20, vec3(0, 20, 0), r20},
        {25, vec3(0, 20, 0), r20},
    };
    for (const Case& c : cases) {
        for (int hint = -1; hint <= 5; ++hint) {
            SCOPED_TRACE(testing::Message() << "frame " << c.frame << " hint " << hint);
            vec3 p;
            Quaternion q;
            const int h = a.getPosition(k, c.frame, hint, p);
            a.getRotation(k, c.frame, hint, q);
            EXPECT_TRUE(near(p, c.position));
            EXPECT_TRUE(sameRotation(q, c.rotation));
            // The returned hint is one a later sample of the same frame accepts.
            vec3 again;
            EXPECT_EQ(a.getPosition(k, c.frame, h, again), h);
            EXPECT_EQ(again, p);
        }
    }
    // Keys are returned exactly at their frames.
    vec3 p;
    a.getPosition(k, 10, 0, p);
    EXPECT_EQ(p, vec3(10, 20, 0));
    a.getPosition(k, 10, 2, p);
    EXPECT_EQ(p, vec3(10, 20, 0));

    // Empty channels give the defaults, a single key its value everywhere.
    vec3 s;
    Quaternion q(0, 1, 0, 0);
    const int e = a.addKeySet("empty");
    a.getScale(e, 3, 0, s);
    a.getRotation(e, 3, 0, q);
    EXPECT_EQ(s, vec3(1.f));
    EXPECT_EQ(q, Quaternion());
    a.setScaleKey(e, 4, vec3(2.f));
    a.getScale(e, -100, 7, s);
    EXPECT_EQ(s, vec3(2.f));
}

// The interpolation is plain, with no shorter-way flip and no normalising.
TEST(Animation, SlerpIsPlain) {
    const Quaternion a = axisAngle(0, 0, 1, 20);
    const Quaternion b = axisAngle(0, 0, 1, 100);
    const Quaternion nb(-b.w, -b.x, -b.y, -b.z);
    EXPECT_TRUE(sameRotation(base::animationSlerp(a, b, 0.5f), axisAngle(0, 0, 1, 60)));
    // The long way round to the same rotation passes through 240 degrees.
    EXPECT_TRUE(sameRotation(base::animationSlerp(a, nb, 0.5f), axisAngle(0, 0, 1, 240)));
    EXPECT_EQ(base::animationSlerp(a, b, 0.f), a);
    EXPECT_EQ(base::animationSlerp(a, b, 1.f), b);
    // Equal rotations, where acos would see a dot product rounded above 1.
    const Quaternion c = base::animationSlerp(b, b, 0.3f);
    EXPECT_TRUE(std::isfinite(c.w));
    EXPECT_TRUE(sameRotation(c, b));
}

// Bone maps are cached per rest pose: copies share one, and a map is never
// handed to a skeleton it was not built for.
TEST(Animation, BoneMapsFollowTheRestPose) {
    Animation clip;
    clip.addKeySet("hand");
    clip.addKeySet("head");

    Skeleton s;
    s.addBone(s.addBone(nullptr, "head"), "neck");
    s.bake();
    Skeleton a(s), b(s);
    const uint8_t* map = clip.getBoneMap(&a);
    EXPECT_EQ(map, clip.getBoneMap(&b));
    EXPECT_EQ(map, clip.getBoneMap(&s));
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], Animation::NO_KEYS);

    // Rest poses made one after another, each freed before the next, must not
    // share a map even when the allocator hands out the same block again.
    for (int i = 0; i < 8; ++i) {
        auto t = std::make_unique<Skeleton>();
        t->addBone(nullptr, i % 2 ? "hand" : "foot");
        t->addBone(t->getBone(0), "head");
        t->bake();
        const uint8_t* m = clip.getBoneMap(t.get());
        EXPECT_EQ(m[0], i % 2 ? 0 : Animation::NO_KEYS) << i;
        EXPECT_EQ(m[1], 1) << i;
    }

    // Unbaked skeletons of one size but other bones get maps of their own.
    Skeleton u1, u2;
    u1.addBone(nullptr, "hand");
    u2.addBone(nullptr, "head");
    EXPECT_EQ(clip.getBoneMap(&u1)[0], 0);
    EXPECT_EQ(clip.getBoneMap(&u2)[0], 1);
}

// A byte addresses key sets 0 to 254: later ones are left out rather than
// wrapped onto the wrong key set.
TEST(Animation, BoneMapsLeaveOutUnaddressableKeySets) {
    Animation clip;
    Skeleton s;
    for (int i = 0; i < 260; ++i) clip.addKeySet(("k" + std::to_string(i)).c_str());
    for (int i : {3, 254, 255, 256, 259}) s.addBone(nullptr, ("k" + std::to_string(i)).c_str());
    s.bake();
    const uint8_t* map = clip.getBoneMap(&s);
    const uint8_t expected[] = {3, 254, Animation::NO_KEYS, Animation::NO_KEYS, Animation::NO_KEYS};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(map[i], expected[i]) << i;
}

// Names are matched whole, however long: names that differ only far in map
// to their own key sets, and a cut name maps to none.
TEST(Animation, BoneMapsMatchWholeLongNames) {
    const std::string stem(70, 'b');
    Animation clip;
    clip.addKeySet((stem + "1").c_str());
    clip.addKeySet((stem + "2").c_str());
    Skeleton s;
    s.addBone(nullptr, (stem + "2").c_str());
    s.addBone(nullptr, (stem + "1").c_str());
    s.addBone(nullptr, stem.substr(0, 63).c_str());
    s.bake();
    const uint8_t* map = clip.getBoneMap(&s);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], Animation::NO_KEYS);
}

// Threads that share one clip build bone maps for skeletons of their own side
// by side; every skeleton gets the map of its own rest pose, and finds it again.
TEST(Animation, BoneMapsBuildConcurrently) {
    Animation clip;
    clip.addKeySet("a");
    clip.addKeySet("b");
    constexpr int THREADS = 8, EACH = 300;
    std::vector<std::unique_ptr<Skeleton>> skeletons;
    for (int i = 0; i < THREADS * EACH; ++i) {
        auto s = std::make_unique<Skeleton>();
        s->addBone(nullptr, i % 2 ? "b" : "a");
        s->addBone(nullptr, "c");
        s->bake();
        skeletons.push_back(std::move(s));
    }
    std::vector<const uint8_t*> maps(skeletons.size());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = t * EACH; i < (t + 1) * EACH; ++i) maps[i] = clip.getBoneMap(skeletons[i].get());
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    int wrong = 0;
    for (size_t i = 0; i < skeletons.size(); ++i) {
        const uint8_t* map = maps[i];
        if (map[0] != (i % 2 ? 1 : 0) || map[1] != Animation::NO_KEYS || clip.getBoneMap(skeletons[i].get()) != map)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// An extracted clip moves exactly as the source does over the range.
TEST(Animation, ExtractKeepsTheMotionOfTheRange) {
    Animation src;
    src.setRate(25);
    const int k = src.addKeySet("root");
    const int e = src.addKeySet("still");
    for (int f : {0, 12, 18, 30}) src.setRotationKey(k, f, axisAngle(0, 1, 0, (float)f * 3));
    src.setPositionKey(k, 0, vec3(0.f));
    src.setPositionKey(k, 30, vec3(30, 0, 0));
    src.setScaleKey(k, 10, vec3(2.f));
    src.setScaleKey(k, 20, vec3(4.f));

    std::unique_ptr<Animation> a(src.extract(10, 20));
    EXPECT_EQ(a->getFrameCount(), 10);
    EXPECT_EQ(a->getRate(), 25.f);
    EXPECT_STREQ(a->getName(), "");
    ASSERT_EQ(a->getKeySetCount(), 2);
    EXPECT_EQ(a->findKeySet("still"), 1);

    // Keys inside the range are shifted; the ends are sampled from the source.
    const auto& rot = a->getKeySet(0).rotation;
    std::vector<int> frames;
    for (const auto& key : rot) frames.push_back(key.frame);
    EXPECT_EQ(frames, (std::vector<int>{0, 2, 8, 10}));
    EXPECT_EQ(a->getKeySet(0).scale.size(), 2u); // keys already at both ends
    for (float f = 0; f <= 10; f += 0.5f) {
        SCOPED_TRACE(f);
        Quaternion qa, qs;
        vec3 pa, ps, sa, ss;
        a->getRotation(0, f, 0, qa);
        src.getRotation(k, f + 10, 0, qs);
        a->getPosition(0, f, 0, pa);
        src.getPosition(k, f + 10, 0, ps);
        a->getScale(0, f, 0, sa);
        src.getScale(k, f + 10, 0, ss);
        EXPECT_TRUE(sameRotation(qa, qs, 1e-4f));
        EXPECT_TRUE(near(pa, ps, 1e-4f));
        EXPECT_TRUE(near(sa, ss, 1e-4f));
    }
    // A channel without keys becomes one key of the default value.
    ASSERT_EQ(a->getKeySet(e).position.size(), 1u);
    EXPECT_EQ(a->getKeySet(e).position[0].value, vec3(0.f));
    EXPECT_EQ(a->getKeySet(e).scale[0].value, vec3(1.f));
}

// Keys at the two ends of the int range lie more than INT_MAX frames apart:
// sampling between them, and a clip across them, must not count the frames
// in an int. As a model file holds them, with the frames the reader accepts.
TEST(Animation, KeysAtTheEndsOfTheIntRange) {
    std::unique_ptr<base::Model> model(base::loadModelData(KEYS_AT_THE_ENDS_OF_THE_INT_RANGE));
    ASSERT_TRUE(model && model->getAnimationCount() == 1);
    const Animation& a = *model->getAnimation(0);
    EXPECT_EQ(a.getFrameCount(), INT_MAX);
    const struct {
        float frame;
        float x;
    } samples[] = {{-2147483648.f, -10}, {-1073741824.f, -5}, {0, 0}, {1073741824.f, 5}, {2147483647.f, 10}};
    for (const auto& s : samples) {
        vec3 p;
        a.getPosition(0, s.frame, 0, p);
        EXPECT_NEAR(p.x, s.x, 1e-3f) << "at frame " << s.frame;
    }

    std::unique_ptr<Animation> whole(a.extract(INT_MIN, INT_MAX));
    EXPECT_EQ(whole->getFrameCount(), INT_MAX);
    std::vector<std::pair<int, float>> keys;
    for (const auto& key : whole->getKeySet(0).position) keys.emplace_back(key.frame, key.value.x);
    EXPECT_EQ(keys, (std::vector<std::pair<int, float>>{{0, -10.f}, {INT_MAX, 10.f}}));
}
