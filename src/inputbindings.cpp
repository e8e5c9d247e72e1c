#include "input.h"
#include "ini.h"

#include <cstdio>
#include <cstdlib>

namespace base {

namespace {
// An action that was only ever bound by number has no name; it is written as
// its decimal id so that its bindings survive a save and load.
bool parseActionNumber(const char* key, int& id) {
    if (!key || !*key) return false;
    char* end = nullptr;
    long v = strtol(key, &end, 10);
    if (*end || v < 0 || v > 0xffff || key[0] < '0' || key[0] > '9') return false;
    id = (int)v;
    return true;
}
} // namespace

void Input::loadBindings(const IniFile& ini) {
    if (!ini.hasSection("input")) return;
    const IniSection& section = ini.getSection("input");
    for (const IniSection::Entry& entry : section) {
        if (!entry.key) continue;
        int id;
        if (m_actions.contains(entry.key) || !parseActionNumber(entry.key, id)) id = getAction(entry.key);
        const unsigned packed = entry.value.toUnsigned();
        ensureAction(id);
        m_bindings[id].push_back({(unsigned char)(packed & 255), (unsigned char)((packed >> 8) & 255),
                                  (unsigned char)((packed >> 16) & 255)});
    }
}

void Input::saveBindings(IniFile& ini) const {
    IniSection& section = ini.getOrCreateSection("input");
    char number[16];
    for (size_t id = 0; id < m_bindings.size(); ++id) {
        if (m_bindings[id].empty()) continue;
        const char* name = getActionName((int)id);
        if (!name) {
            snprintf(number, sizeof number, "%d", (int)id);
            name = number;
        }
        for (const Binding& b : m_bindings[id]) section.set(name, IniValue((unsigned)b.pack()));
    }
}

} // namespace base
