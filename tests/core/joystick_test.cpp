/*
 * Feeds Linux input_event records through a pipe to a Joystick and checks the button, axis, hat
 * and range state it reports. The usual path is send(), then update(), then a query. The first
 * update() throws away whatever is already queued, so the tests call it once before sending events
 * that should count. The last two tests hand joysticks to an Input object, which owns them from
 * then on and answers with an empty joystick for a slot that has none.
 */
#include "output.h"
#include "input.h"
#include "joystick.h"
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace {

using base::Joystick;

// A joystick reading from a pipe that the test writes input_event records to.
struct PipeJoystick {
    // -1 means no descriptor: if pipe() fails, the destructor then has no write end to close.
    int fds[2] = {-1, -1};
    Joystick* joystick = nullptr;

    // Buttons BTN_TRIGGER.. and axes ABS_X, ABS_Y, ABS_Z numbered in order.
    PipeJoystick(int axes = 3, int buttons = 4) {
        if (pipe(fds) != 0) return;
        // The write end stays open, so a blocking read on the empty pipe would hang the test. With
        // O_NONBLOCK it fails with EAGAIN instead, which means no more events for now.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        unsigned char buttonMap[Joystick::ButtonMapSize], axisMap[Joystick::AxisMapSize];
        // 255 marks a code that has no button or axis number; events with such a code are ignored.
        memset(buttonMap, 255, sizeof(buttonMap));
        memset(axisMap, 255, sizeof(axisMap));
        // The map is indexed by code minus 256. BTN_TRIGGER is 288, so entry 32 holds button 0.
        // Forty entries reach past the default four buttons, so that the button count, not the
        // map, has to reject the rest.
        for (int i = 0; i < 40; ++i) buttonMap[BTN_TRIGGER - 256 + i] = i;
        for (int i = 0; i < 3; ++i) axisMap[ABS_X + i] = i;
        joystick = new Joystick(axes, buttons);
        joystick->attach(fds[0], 7, buttonMap, axisMap);
        joystick->setName("Pipe Pad");
    }
    ~PipeJoystick() {
        delete joystick; // closes the read end
        if (fds[1] >= 0) close(fds[1]);
    }
    void send(int type, int code, int value) {
        input_event e = {};
        e.type = type;
        e.code = code;
        e.value = value;
        // ASSERT_EQ returns from send() only; the calling test carries on after a failed write.
        ASSERT_EQ(write(fds[1], &e, sizeof(e)), (ssize_t)sizeof(e));
    }
};

TEST(Joystick, FirstUpdateDropsQueuedEventsThenButtonsReportEdges) {
    PipeJoystick pad;
    pad.send(EV_KEY, BTN_TRIGGER, 1); // queued before the game looked
    ASSERT_TRUE(pad.joystick->update());
    EXPECT_FALSE(pad.joystick->isButtonDown(0));

    pad.send(EV_KEY, BTN_THUMB, 1);
    pad.send(EV_KEY, BTN_THUMB2, 1);
    pad.send(EV_KEY, BTN_THUMB2, 0);
    pad.send(EV_SYN, SYN_REPORT, 0);
    ASSERT_TRUE(pad.joystick->update());
    EXPECT_TRUE(pad.joystick->isButtonDown(1));
    EXPECT_TRUE(pad.joystick->isButtonPressed(1));
    EXPECT_FALSE(pad.joystick->isButtonDown(2));
    EXPECT_FALSE(pad.joystick->isButtonPressed(2)) << "down and up in one step leave no edge";

    // With no new events the button stays down, but its press edge lasts for just one update.
    ASSERT_TRUE(pad.joystick->update());
    EXPECT_TRUE(pad.joystick->isButtonDown(1));
    EXPECT_FALSE(pad.joystick->isButtonPressed(1));

    pad.send(EV_KEY, BTN_THUMB, 0);
    pad.send(EV_KEY, BTN_TOP, 1);  // button 3, the last one the pad has
    pad.send(EV_KEY, BTN_TOP2, 1); // button 4: beyond the button count
    // KEY_A is 30, so subtracting 256 would give a negative map index; it has to be turned away
    // before the lookup.
    pad.send(EV_KEY, KEY_A, 1);    // not a button code
    ASSERT_TRUE(pad.joystick->update());
    EXPECT_TRUE(pad.joystick->isButtonReleased(1));
    EXPECT_TRUE(pad.joystick->isButtonDown(3));
    EXPECT_FALSE(pad.joystick->isButtonDown(4));
}

TEST(Joystick, ButtonNumbersWrapAtThirtyTwo) {
    PipeJoystick pad(3, 40);
    pad.joystick->update();
    // 33 modulo 32 is 1, so the query for button 1 sees this press too.
    pad.send(EV_KEY, BTN_TRIGGER + 33, 1);
    ASSERT_TRUE(pad.joystick->update());
    EXPECT_TRUE(pad.joystick->isButtonDown(33));
    EXPECT_TRUE(pad.joystick->isButtonDown(1)) << "button 33 aliases bit 1";
}

TEST(Joystick, AxesLearnTheirRangeAndHatGoesToThePoint) {
    PipeJoystick pad;
    pad.joystick->update();
    // 50 lies inside the starting range of -100..100 and leaves it alone, while -300 below moves
    // only the minimum of its axis.
    pad.send(EV_ABS, ABS_X, 50);
    pad.send(EV_ABS, ABS_Y, -300);
    pad.send(EV_ABS, ABS_HAT0X, 1);
    pad.send(EV_ABS, ABS_HAT0Y, -1);
    pad.send(EV_ABS, ABS_RX, 99); // no axis number: ignored
    ASSERT_TRUE(pad.joystick->update());
    EXPECT_EQ(pad.joystick->getAxisRaw(0), 50);
    EXPECT_EQ(pad.joystick->getAxisRaw(1), -300);
    EXPECT_EQ(pad.joystick->getAxisRaw(3), 0);
    EXPECT_EQ(pad.joystick->getHat(), Point(1, -1));
    Joystick::Range ranges[4] = {};
    // There is room for four ranges, but the result is the number of axes the pad has, here 3.
    ASSERT_EQ(pad.joystick->getRanges(4, ranges), 3);
    EXPECT_EQ(ranges[0].min, -100);
    EXPECT_EQ(ranges[0].max, 100);
    EXPECT_EQ(ranges[1].min, -300);
    EXPECT_EQ(ranges[1].max, 100);
}

TEST(Joystick, AxisValuesThroughRangeAndDeadZone) {
    struct Case {
        int min, max, value;
        float deadZone, expected;
    };
    // The value is scaled to -1..1 over its range, then the part outside the dead zone is
    // stretched back to full length: 55 in -100..100 gives 0.55, and (0.55 - 0.1) / (1 - 0.1) =
    // 0.5. A value on the edge of the zone, such as 10, still counts as centred. In 0..255 the
    // middle is 127.5, so 128 falls inside the zone.
    const Case cases[] = {
        {-100, 100, 0, 0.1f, 0},
        {-100, 100, 10, 0.1f, 0},
        {-100, 100, -10, 0.1f, 0},
        {-100, 100, 55, 0.1f, 0.5f},
        {-100, 100, 100, 0.1f, 1},
        {-100, 100, -100, 0.1f, -1},
        {0, 255, 0, 0.1f, -1},
        {0, 255, 255, 0.1f, 1},
        {0, 255, 128, 0.1f, 0},
        {-100, 100, 100, 0, 1},
        // No live range left: centred, never a division by zero.
        {-100, 100, 100, 1.0f, 0},
        {-100, 100, 100, 1.5f, 0},
        {5, 5, 5, 0.1f, 0},
        {-100, 100, 100, NAN, 0},
        // A device may use the whole int range.
        {INT_MIN, INT_MAX, INT_MAX, 0.1f, 1},
        {INT_MIN, INT_MAX, INT_MIN, 0.1f, -1},
        {INT_MIN, INT_MAX, 0, 0.1f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " v=" << c.value << " dz=" << c.deadZone);
        // A new pad for each case, so that no value, range or dead zone carries over.
        PipeJoystick pad;
        pad.joystick->update();
        Joystick::Range range = {c.min, c.max};
        pad.joystick->setRanges(1, &range);
        pad.joystick->setDeadZone(c.deadZone);
        pad.send(EV_ABS, ABS_X, c.value);
        pad.joystick->update();
        EXPECT_NEAR(pad.joystick->getAxis(0), c.expected, 1e-5);
    }
    Joystick empty(0, 0);
    EXPECT_EQ(empty.getAxis(0), 0);
    EXPECT_EQ(empty.getAxisRaw(-1), 0);
}

TEST(Joystick, DisablingReleasesHeldButtonsOnce) {
    PipeJoystick pad;
    pad.joystick->update();
    pad.send(EV_KEY, BTN_TRIGGER, 1);
    pad.send(EV_ABS, ABS_X, 80);
    pad.joystick->update();
    // This takes effect without another update(): the held button turns into a release and the
    // axis returns to 0.
    pad.joystick->setEnabled(false);
    EXPECT_TRUE(pad.joystick->isButtonReleased(0));
    EXPECT_FALSE(pad.joystick->isButtonDown(0));
    EXPECT_EQ(pad.joystick->getAxisRaw(0), 0);
}

TEST(Joystick, ProbeRejectsWhatIsNotAnInputDevice) {
    unsigned char ev[160], key[160], abs[160];
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(Joystick::probe(fds[0], 160, ev, key, abs));
    close(fds[0]);
    close(fds[1]);
    // Like a real event device this is a character device that opens for reading, so neither fact
    // is enough for probe() to accept it.
    int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    EXPECT_FALSE(Joystick::probe(null, 160, ev, key, abs));
    close(null);
}

TEST(Joystick, InputDropsAJoystickWhoseDeviceFails) {
    base::Input input;
    PipeJoystick pad;
    Joystick* joystick = pad.joystick;
    // Deleting null does nothing, so the pad's destructor now closes just the write end.
    pad.joystick = nullptr; // the input object owns it now
    EXPECT_EQ(input.addJoystick(joystick), 0);
    EXPECT_TRUE(input.hasJoystickDevice(7));
    input.update();
    EXPECT_EQ(input.getJoystick(0), joystick);

    // Reading a directory fails with an error that is not EAGAIN.
    unsigned char buttonMap[Joystick::ButtonMapSize] = {}, axisMap[Joystick::AxisMapSize] = {};
    // This swaps the descriptor but keeps device number 7, so the joystick stays in its slot until
    // the next update() meets the read error.
    joystick->attach(open("/", O_RDONLY | O_DIRECTORY), 7, buttonMap, axisMap);
    OutputCapture capture;
    input.update();
    EXPECT_EQ(capture.text(), "Joystick Pipe Pad Disconnected\n");
    EXPECT_FALSE(input.hasJoystickDevice(7));
    EXPECT_EQ(input.getJoystick(0)->getButtonCount(), 0) << "an empty joystick stands in";
}

TEST(Joystick, SlotsAreReusedAndASelfReplacementKeepsTheJoystick) {
    base::Input input;
    auto* a = new Joystick(1, 1);
    auto* b = new Joystick(1, 1);
    EXPECT_EQ(input.addJoystick(a, 2), 2);
    EXPECT_EQ(input.addJoystick(b), 0) << "the first empty slot";
    // Slot 2 already holds a. Deleting the old occupant without comparing the pointers would free
    // the joystick being stored.
    EXPECT_EQ(input.addJoystick(a, 2), 2);
    EXPECT_EQ(input.getJoystick(2), a);
    EXPECT_EQ(input.getJoystick(2)->getAxisCount(), 1) << "still alive";
    auto* c = new Joystick(2, 2);
    input.addJoystick(c, 2); // replaces and deletes a
    EXPECT_EQ(input.getJoystick(2), c);
    // Slot 7 was never filled, yet the result can be queried without a null check.
    EXPECT_EQ(input.getJoystick(7)->getButtonCount(), 0);
    EXPECT_FALSE(input.getJoystick(7)->isButtonDown(0));
}

} // namespace
