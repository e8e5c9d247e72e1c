// The disc puzzle without its model: it reports the model it could not read
// and stays an empty puzzle that ignores clicks instead of failing.
#include "discpuzzle.h"
#include "output.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

namespace {

TEST(DiscPuzzleModel, AMissingModelIsReportedAndLeavesAnEmptyPuzzle) {
    ASSERT_EQ(base::Resources::getInstance(), nullptr);
    OutputCapture capture;
    DiscPuzzle p;
    EXPECT_FALSE(p.click(vec3(0, 0, 0)));
    p.scramble(5);
    const std::string out = capture.text();
    EXPECT_EQ(out, "Invalid puzzle model discs.bm\n");
    EXPECT_TRUE(p.getDiscs().empty());
    EXPECT_TRUE(p.getPieces().empty());
    EXPECT_FALSE(p.isMoving());
    const Ray ray(vec3(0, 0, 5), vec3(0, 0, -1));
    EXPECT_LT(p.intersect(ray, 0, 100).distance, 0.f) << "nothing to pick";
}

} // namespace
