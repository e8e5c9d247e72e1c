/*
 * Turns the queued events of a Linux event device into button bits, a hat position and raw axis
 * values that are read between updates. A descriptor that passes the probe is handed over with its
 * code maps by attaching it, and each update then drains the queue and works out which buttons
 * changed. Axis ranges widen as values arrive, and the scaled axis reading depends on them.
 */
#include "joystick.h"

#include <cerrno>
#include <cstring>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace base {

// A negative axis count becomes 0 and leaves the arrays null, so axis access relies on the count
// checks. The starting range is only a guess that update() widens.
Joystick::Joystick(int axes, int buttons) : m_axisCount(axes > 0 ? axes : 0), m_buttonCount(buttons) {
    if (m_axisCount > 0) {
        m_values = std::make_unique<int[]>(m_axisCount);
        m_ranges = std::make_unique<Range[]>(m_axisCount);
        for (int i = 0; i < m_axisCount; ++i) m_ranges[i] = {-100, 100};
    }
}

Joystick::~Joystick() {
    if (m_fd >= 0) close(m_fd);
}

// Attaching the same descriptor again keeps it open, while a different one replaces and closes the
// old. Both maps are copied in full, so the caller must supply ButtonMapSize and AxisMapSize
// readable bytes.
void Joystick::attach(int fd, int device, const unsigned char* buttonMap, const unsigned char* axisMap) {
    if (m_fd >= 0 && m_fd != fd) close(m_fd);
    m_fd = fd;
    m_device = device;
    m_enabled = true;
    m_synced = false;
    if (!m_buttonMap) m_buttonMap = std::make_unique<unsigned char[]>(ButtonMapSize);
    if (!m_axisMap) m_axisMap = std::make_unique<unsigned char[]>(AxisMapSize);
    memcpy(m_buttonMap.get(), buttonMap, ButtonMapSize);
    memcpy(m_axisMap.get(), axisMap, AxisMapSize);
}

void Joystick::setName(const char* name) {
    // strncpy writes no terminator when the name fills the space, hence the explicit zero; a
    // 200-character name keeps its first 127.
    strncpy(m_name, name, sizeof(m_name) - 1);
    m_name[sizeof(m_name) - 1] = 0;
}

bool Joystick::update() {
    if (m_fd < 0) return true;
    unsigned before = m_buttons;
    input_event events[32];
    ssize_t bytes;
    // Reads until the queue is empty, which ends the loop only because the descriptor is
    // non-blocking.
    while ((bytes = read(m_fd, events, sizeof(events))) > 0) {
        if (!m_synced) continue; // events queued before we were opened
        int count = bytes / sizeof(input_event);
        for (int i = 0; i < count; ++i) {
            const input_event& e = events[i];
            if (e.type == EV_KEY) {
                if (e.code < 256 || e.code - 256 >= ButtonMapSize || !m_buttonMap) continue;
                int button = m_buttonMap[e.code - 256];
                // A map entry at or beyond the button count makes its code ignored.
                if (button >= m_buttonCount) continue;
                if (e.value)
                    m_buttons |= bit(button);
                else
                    m_buttons &= ~bit(button);
            } else if (e.type == EV_ABS) {
                if (e.code == ABS_HAT0X)
                    m_hat.x = e.value;
                else if (e.code == ABS_HAT0Y)
                    m_hat.y = e.value;
                else if (e.code < AxisMapSize && m_axisMap) {
                    int axis = m_axisMap[e.code];
                    if (axis >= m_axisCount) continue;
                    m_values[axis] = e.value;
                    // A value of 255 on a fresh axis stretches -100..100 to -100..255, which also
                    // shifts the centre getAxis() uses.
                    if (e.value > m_ranges[axis].max) m_ranges[axis].max = e.value;
                    if (e.value < m_ranges[axis].min) m_ranges[axis].min = e.value;
                }
            }
        }
    }
    // EAGAIN just means the queue is drained.
    if (bytes < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Compares the state before and after the whole batch, so a press and release within one call
    // cancel out.
    m_changed = m_buttons ^ before;
    m_synced = true;
    return true;
}

// With range -100..100 and dead zone 0.1, d is 90: a raw 55 gives (55 - 10) / 90 = 0.5, and
// -10..10 gives 0.
float Joystick::getAxis(int axis) const {
    if (axis < 0 || axis >= m_axisCount) return 0;
    // In 64 bits: a device may report the whole int range, whose width
    // overflows an int.
    const long long v = m_values[axis], lo = m_ranges[axis].min, hi = m_ranges[axis].max;
    const long long half = (hi - lo) / 2;
    const float live = half - half * m_deadZone;
    // A collapsed range or a dead zone covering everything reads as centred.
    if (!(live >= 1)) return 0;
    const long long d = (long long)live;
    if (v > hi - d) return float(v - (hi - d)) / d;
    if (v < lo + d) return float(v - (lo + d)) / d;
    return 0;
}

int Joystick::getAxisRaw(int axis) const {
    if (axis < 0 || axis >= m_axisCount) return 0;
    return m_values[axis];
}

int Joystick::getRanges(int count, Range* out) const {
    int n = count < m_axisCount ? count : m_axisCount;
    for (int i = 0; i < n; ++i) out[i] = m_ranges[i];
    return n > 0 ? n : 0;
}

int Joystick::setRanges(int count, const Range* in) {
    int n = count < m_axisCount ? count : m_axisCount;
    for (int i = 0; i < n; ++i) m_ranges[i] = in[i];
    return n > 0 ? n : 0;
}

void Joystick::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        // Held buttons read as released until the next update() recomputes the changes.
        m_changed = m_buttons;
        m_buttons = 0;
        m_hat = Point(0, 0);
        for (int i = 0; i < m_axisCount; ++i) m_values[i] = 0;
    }
}

static bool testBit(const unsigned char* bits, int length, int n) {
    // Bits beyond the array count as unset.
    return n / 8 < length && (bits[n / 8] >> (n % 8)) & 1;
}

bool Joystick::probe(int fd, int length, unsigned char* evBits, unsigned char* keyBits, unsigned char* absBits) {
    memset(evBits, 0, length);
    memset(keyBits, 0, length);
    memset(absBits, 0, length);
    if (ioctl(fd, EVIOCGBIT(0, length), evBits) < 0) return false;
    if (ioctl(fd, EVIOCGBIT(EV_KEY, length), keyBits) < 0) return false;
    if (ioctl(fd, EVIOCGBIT(EV_ABS, length), absBits) < 0) return false;
    if (!testBit(evBits, length, EV_KEY) || !testBit(evBits, length, EV_ABS)) return false;
    if (!testBit(absBits, length, ABS_X) || !testBit(absBits, length, ABS_Y)) return false;
    return testBit(keyBits, length, BTN_JOYSTICK) || testBit(keyBits, length, BTN_GAMEPAD) ||
           testBit(keyBits, length, BTN_1);
}

} // namespace base
