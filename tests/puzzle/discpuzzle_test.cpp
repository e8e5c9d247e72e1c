// The disc puzzle without its model: it reports the model it could not read
// and stays an empty puzzle that ignores clicks instead of failing.
#include "discpuzzle.h"
#include "output.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

namespace {

TEST(DiscPuzzleModel, AMissingModelIsReportedAndLeavesAnEmptyPuzzle) {
    // Another suite of this program may have left a registry over the real
    // data: a name it cannot have serves either way
    OutputCapture capture;
    DiscPuzzle p("nowhere/discs.bm");
    EXPECT_FALSE(p.click(vec3(0, 0, 0)));
    p.scramble(5);
    const std::string out = capture.text();
    EXPECT_NE(out.find("Invalid puzzle model nowhere/discs.bm\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Rotate"), std::string::npos) << out;
    EXPECT_TRUE(p.getDiscs().empty());
    EXPECT_TRUE(p.getPieces().empty());
    EXPECT_FALSE(p.isMoving());
    const Ray ray(vec3(0, 0, 5), vec3(0, 0, -1));
    EXPECT_LT(p.intersect(ray, 0, 100).distance, 0.f) << "nothing to pick";
}

} // namespace
