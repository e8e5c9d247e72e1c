#include "resources/particleloader.h"

#include "particle/loader.h"
#include "particle/system.h"
#include "resources/resources.h"
#include "script/expression.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace base {

namespace {
const char* const kindNames[] = {"emitter", "affector", "renderer", "event"};
// Beyond this many places a list of lines stops helping.
constexpr int MAX_LINES = 8;
} // namespace

particle::System* ParticleLoader::load(const char* name, ResourceManager<particle::System>*) {
    Stream stream = m_resources->open(name);
    if (!stream.isValid()) {
        m_resources->reportUnopened("ParticleLoader", name);
        return nullptr;
    }
    return build(name, stream.getData());
}

particle::System* ParticleLoader::build(const char* name, const char* text) {
    particle::registerTypes();
    script::Variable context;
    bool compiled = false;
    {
        script::Script script;
        // A script that does not compile runs nothing, even the part before
        // the error: a truncated effect would load as if it were whole.
        compiled = text && script.compile(text);
        if (compiled)
            script.run(context);
        else if (text)
            printf("Particle Error: %s does not compile\n", name);
    }
    std::vector<particle::BuildProblem> problems;
    particle::System* system = particle::loadSystem(context.getOrCreate("system"), &problems);
    // Values carry no place in the text; the quoted type name is the best
    // pointer there is to where the skipped value was written.
    for (const particle::BuildProblem& p : problems) {
        std::string quoted;
        if (!p.type.empty()) quoted.append(1, '"').append(p.type).append(1, '"');
        const std::string lines = linesOf(text, quoted);
        if (!p.key.empty()) {
            // The object was built; only this key kept its default
            printf("Particle Error: %s: %s%s%s key %s = %s is not a number it can use%s%s\n", name,
                   p.kind >= 0 ? kindNames[p.kind] : "system", quoted.empty() ? "" : " ", quoted.c_str(), p.key.c_str(),
                   p.number.c_str(), lines.empty() ? "" : ", line", lines.c_str());
            continue;
        }
        const std::string value = p.value.toString(1, true, 0, 0).c_str();
        printf("ParticleLoader: %s: %s %s%s%s\n", name, p.noTarget ? "event without target" : kindNames[p.kind],
               value.c_str(), lines.empty() ? "" : " at line", lines.c_str());
    }
    // A script that runs but describes no system (one cut short inside its
    // first comment, say) would give an effect that shows nothing.
    if (compiled && !system) printf("Particle Error: %s describes no system\n", name);
    return system;
}

std::string ParticleLoader::linesOf(const char* text, const std::string& quoted) {
    if (!text || quoted.empty()) return std::string();
    std::vector<int> found;
    int line = 1;
    const char* counted = text;
    for (const char* p = strstr(text, quoted.c_str()); p; p = strstr(p + quoted.size(), quoted.c_str())) {
        for (; counted < p; ++counted) line += *counted == '\n';
        found.push_back(line);
        if ((int)found.size() > MAX_LINES) break;
    }
    std::string lines = found.size() > 1 ? "s " : " ";
    for (size_t i = 0; i < found.size(); ++i) {
        if (i) lines += ", ";
        lines += i == MAX_LINES ? std::string("...") : std::to_string(found[i]);
    }
    return found.empty() ? std::string() : lines;
}

void ParticleLoader::free(particle::System* system) { delete system; }

} // namespace base
