// Sun positions from latitude and time of day.
#include "world/skydome.h"

#include <gtest/gtest.h>

namespace {

struct SunCase {
    float latitude, hours;
    vec3 expected;
};

TEST(SkyDomeSun, FollowsLatitudeAndTimeOfDay) {
    const float r = 0.70710678f;
    const SunCase cases[] = {
        {60, 10, vec3(0.5f, 0.75f, 0.4330127f)}, // the defaults: already unit length
        {60, 12, vec3(0, 0.8660254f, 0.5f)},     // noon: straight along the latitude vector
        {60, 6, vec3(1, 0, 0)},                  // rising in +x
        {60, 18, vec3(-1, 0, 0)},                // setting in -x
        {60, 0, vec3(0, -0.8660254f, -0.5f)},    // midnight: opposite noon
        {60, 24, vec3(0, -0.8660254f, -0.5f)},   // a whole day later is the same
        {45, 36, vec3(0, r, r)},                 // noon of the next day
        {90, 12, vec3(0, 1, 0)},                 // pole: overhead at noon
        {0, 15, vec3(-r, 0, r)},                 // afternoon on the equator stays on the horizon plane
        {-30, -6, vec3(-1, 0, 0)},               // negative hours wrap to 18
        {-30, 12, vec3(0, -0.5f, 0.8660254f)},   // southern latitude: below the horizon plane
    };
    for (const SunCase& c : cases) {
        const vec3 sun = base::SkyDome::sunDirection(c.latitude, c.hours);
        EXPECT_NEAR(sun.length(), 1.0f, 1e-5f) << c.latitude << " " << c.hours;
        EXPECT_NEAR(sun.x, c.expected.x, 1e-4f) << c.latitude << " " << c.hours;
        EXPECT_NEAR(sun.y, c.expected.y, 1e-4f) << c.latitude << " " << c.hours;
        EXPECT_NEAR(sun.z, c.expected.z, 1e-4f) << c.latitude << " " << c.hours;
    }
}

} // namespace
