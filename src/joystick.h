#pragma once

#include "maths.h"

#include <memory>

namespace base {

// One game controller read through a Linux input event device.
class Joystick {
public:
    struct Range {
        int min;
        int max;
    };

    Joystick(int axes, int buttons);
    virtual ~Joystick();
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;
    virtual void reserved() {}
    // Applies the events queued on the device; false once the device has gone.
    virtual bool update();

    bool isButtonDown(int n) const { return m_buttons & bit(n); }
    bool isButtonPressed(int n) const { return m_buttons & m_changed & bit(n); }
    bool isButtonReleased(int n) const { return ~m_buttons & m_changed & bit(n); }
    float getAxis(int axis) const;
    int getAxisRaw(int axis) const;
    const Point& getHat() const { return m_hat; }
    void setDeadZone(float deadZone) { m_deadZone = deadZone; }
    int getRanges(int count, Range* out) const;
    int setRanges(int count, const Range* in);
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    int getIndex() const { return m_index; }
    int getDevice() const { return m_device; }
    const char* getName() const { return m_name; }
    int getAxisCount() const { return m_axisCount; }
    int getButtonCount() const { return m_buttonCount; }

    // Reads the event type, key and absolute-axis bit arrays (length bytes
    // each) and tells whether the device looks like a joystick or gamepad.
    static bool probe(int fd, int length, unsigned char* evBits, unsigned char* keyBits, unsigned char* absBits);

    // Takes ownership of an open event device (non-blocking) with its maps:
    // buttonMap[code - 256] and axisMap[code] give the button and axis numbers.
    void attach(int fd, int device, const unsigned char* buttonMap, const unsigned char* axisMap);
    void setName(const char* name);
    void setIndex(int index) { m_index = index; }

    static constexpr int ButtonMapSize = 511;
    static constexpr int AxisMapSize = 63;

private:
    // Button n is bit n mod 32 of the masks.
    static unsigned bit(int n) { return 1u << (n & 31); }

    int m_index = -1;
    unsigned char m_device = 0;
    char m_name[128] = {};
    bool m_enabled = false;
    int m_axisCount;
    int m_buttonCount;
    std::unique_ptr<Range[]> m_ranges;
    float m_deadZone = 0.1f;
    std::unique_ptr<int[]> m_values;
    unsigned m_buttons = 0;
    unsigned m_changed = 0;
    Point m_hat;
    int m_fd = -1;
    std::unique_ptr<unsigned char[]> m_buttonMap;
    std::unique_ptr<unsigned char[]> m_axisMap;
    bool m_synced = false;
};

} // namespace base
