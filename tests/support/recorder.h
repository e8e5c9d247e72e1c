/*
 * Turns the calls that components and states receive into text entries of one log, so that their
 * order across several objects can be compared. Both recorders append to a Log they hold by
 * reference, and only() filters that single sequence down to the names for one event.
 */
#pragma once
// Components and states that write what happens to them into a shared log.
#include "game/gamestate.h"
#include <string>
#include <vector>

struct Log {
    std::vector<std::string> entries;
    void add(const std::string& name, const char* what) { entries.push_back(name + "." + what); }
    // Entries of one kind ("update", "enter", ...) in order, as their names.
    std::vector<std::string> only(const std::string& what) const {
        std::vector<std::string> out;
        for (const std::string& e : entries) {
            // The first dot splits the entry, so a name must hold none: "a.b.update" would read as
            // "a" with the event "b.update".
            size_t dot = e.find('.');
            // The whole event text must match: "hud.resized 80x60" answers to "resized 80x60", not
            // to "resized".
            if (e.substr(dot + 1) == what) out.push_back(e.substr(0, dot));
        }
        return out;
    }
};

class Recorder : public base::GameStateComponent {
public:
    Recorder(Log& log, std::string name, int update = 0, int draw = 0, int persistent = 0)
        : GameStateComponent(update, draw, persistent), m_log(log), m_name(std::move(name)) {}
    ~Recorder() override { m_log.add(m_name, "delete"); }
    void enter() override { m_log.add(m_name, "enter"); }
    void leave() override { m_log.add(m_name, "leave"); }
    void update() override { m_log.add(m_name, "update"); }
    void draw() override { m_log.add(m_name, "draw"); }
    void resized(const Point& size) override {
        m_log.add(m_name, ("resized " + std::to_string(size.x) + "x" + std::to_string(size.y)).c_str());
    }
    void focusChanged(bool focused) override { m_log.add(m_name, focused ? "focus in" : "focus out"); }

private:
    // Must outlive this object, whose destructor still writes to it.
    Log& m_log;
    std::string m_name;
};

class RecordingState : public base::GameState {
public:
    RecordingState(Log& log, std::string name, bool keep = false)
        : GameState(keep), m_log(log), m_name(std::move(name)) {}
    // Runs before the GameState destructor, so anything destroyed there logs after this entry.
    ~RecordingState() override { m_log.add(m_name, "delete"); }
    void enter() override { m_log.add(m_name, "enter"); }
    void leave() override { m_log.add(m_name, "leave"); }
    void update() override { m_log.add(m_name, "update"); }
    void draw() override { m_log.add(m_name, "draw"); }
    void resized(const Point& size) override {
        // The temporary string lives until add returns, and add copies its text.
        m_log.add(m_name, ("resized " + std::to_string(size.x) + "x" + std::to_string(size.y)).c_str());
    }
    void focusChanged(bool focused) override { m_log.add(m_name, focused ? "focus in" : "focus out"); }

private:
    Log& m_log;
    std::string m_name;
};
