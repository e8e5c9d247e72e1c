// The game started with one of its data files missing, cut short or with
// bytes changed: it either runs without what it could not read, saying so,
// or stops with a message and a non-zero status. It never crashes, hangs or,
// under the sanitizers, leaks or trips a check.
//
// One test per file and kind of damage, so that ctest runs them side by
// side. The damage is drawn from OSTRANE_DAMAGE_SEED (1 by default) and the
// case's name, so a failure replays with the seed it reports. Under the
// sanitizers a run is several times slower: there each file is tried with one
// kind of damage, chosen by the seed, and the other builds try the other two,
// so that the test pass and the sanitizer pass together try every case once.
// OSTRANE_DAMAGE_ALL tries all three in either build (tools/damage-sweep.sh
// runs every case with a fresh seed).
#include "datafolder.h"
#include "xml/xml.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#ifdef OSTRANE_PROGRAM
namespace {

namespace fs = std::filesystem;

enum Damage { MISSING, TRUNCATED, CHANGED, DAMAGE_KINDS };
const char* const DAMAGE_NAMES[] = {"missing", "truncated", "changed"};

struct Case {
    std::string file; // relative to data/
    Damage damage;
};

unsigned seed() {
    const char* text = getenv("OSTRANE_DAMAGE_SEED");
    return text ? unsigned(strtoul(text, nullptr, 10)) : 1u;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    const std::vector<std::string> files = datafolder::files();
    const bool all = getenv("OSTRANE_DAMAGE_ALL");
    for (size_t i = 0; i < files.size(); ++i)
        for (int d = 0; d < DAMAGE_KINDS; ++d) {
            const bool sanitizersKind = (i + seed()) % DAMAGE_KINDS == unsigned(d);
            if (all || sanitizersKind == SANITIZED) out.push_back({files[i], Damage(d)});
        }
    return out;
}

// The damaged contents and a description of what was done to them; the
// offsets of the bytes changed, or for a cut its length, go to where.
std::string damage(const std::string& bytes, Damage kind, std::mt19937& random, std::string& what,
                   std::vector<size_t>& where) {
    if (kind == TRUNCATED) {
        const size_t length = bytes.empty() ? 0 : random() % bytes.size();
        what = "cut to " + std::to_string(length) + " of " + std::to_string(bytes.size()) + " bytes";
        where.push_back(length);
        return bytes.substr(0, length);
    }
    // A few bytes anywhere, more in bigger files: enough to break most
    // formats somewhere without turning the file into noise
    std::string out = bytes;
    const size_t changes = std::min<size_t>(out.size(), 4 + out.size() / 2000);
    what = std::to_string(changes) + " bytes changed at";
    for (size_t i = 0; i < changes; ++i) {
        const size_t at = random() % out.size();
        out[at] = char(out[at] ^ (1 + random() % 255));
        what += " " + std::to_string(at);
        where.push_back(at);
    }
    return out;
}

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool isXml(const std::string& file) {
    return endsWith(file, ".xml") || endsWith(file, ".mat") || endsWith(file, ".bm");
}

// Which bytes of a file carry nothing the game reads, so that damage there
// leaves the game as it was: the insides of comments in the text formats
// (XML "<!-- -->"; "//" and "/* */" in shaders and particle scripts) and the
// sample data of a wave file, whose every byte value is a valid sample.
// Everything else changes what the game reads, and must be reported.
std::vector<bool> inertBytes(const std::string& file, const std::string& bytes) {
    std::vector<bool> inert(bytes.size(), false);
    auto mark = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < bytes.size(); ++i) inert[i] = true;
    };
    if (isXml(file)) {
        for (size_t at = bytes.find("<!--"); at != std::string::npos; at = bytes.find("<!--", at + 4)) {
            const size_t stop = bytes.find("-->", at + 4);
            if (stop == std::string::npos) break;
            mark(at + 4, stop);
        }
    } else if (endsWith(file, ".glsl") || endsWith(file, ".pt")) {
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (bytes[i] == '/' && bytes[i + 1] == '/') {
                const size_t stop = std::min(bytes.find('\n', i), bytes.size());
                mark(i + 2, stop);
                i = stop;
            } else if (bytes[i] == '/' && bytes[i + 1] == '*') {
                const size_t stop = std::min(bytes.find("*/", i + 2), bytes.size());
                mark(i + 2, stop);
                i = stop + 1;
            }
        }
    } else if (endsWith(file, ".wav")) {
        // RIFF chunks after the 12-byte header: 4 bytes of id, 4 of size
        for (size_t at = 12; at + 8 <= bytes.size();) {
            const uint32_t size = uint32_t((unsigned char)bytes[at + 4]) | uint32_t((unsigned char)bytes[at + 5]) << 8 |
                                  uint32_t((unsigned char)bytes[at + 6]) << 16 |
                                  uint32_t((unsigned char)bytes[at + 7]) << 24;
            if (bytes.compare(at, 4, "data") == 0) mark(at + 8, at + 8 + size);
            at += 8 + size + (size & 1);
        }
    }
    return inert;
}

// Shipped files the game never opens (seen with strace): damage to them
// cannot show. The glow material is drawn without a normal map.
bool neverRead(const std::string& file) { return file == "PuzzleGlow_n.png"; }

// In XML, spaces between two tags: whatever stands there instead, short of
// markup, is text that no reader of these files looks at.
bool betweenTags(const std::string& bytes, size_t at) {
    size_t left = at, right = at;
    while (left > 0 && isspace((unsigned char)bytes[left - 1])) --left;
    while (right < bytes.size() && isspace((unsigned char)bytes[right])) ++right;
    return left > 0 && bytes[left - 1] == '>' && right < bytes.size() && bytes[right] == '<';
}

// Whether one changed byte leaves what the game reads as it was, or makes of
// it another valid file that nothing could tell from the real one: an inert
// byte; a digit for a digit (a number for another: the formats carry no
// checksums); a space for a space; in XML, spaces between tags for any byte
// that is not markup.
bool harmlessChange(const std::string& file, const std::string& bytes, const std::vector<bool>& inert, size_t at,
                    char now) {
    const unsigned char was = (unsigned char)bytes[at], is = (unsigned char)now;
    if (inert[at]) return true;
    if (endsWith(file, ".png") || endsWith(file, ".wav")) return false;
    if (isdigit(was) && isdigit(is)) return true;
    if (isspace(was) && isspace(is)) return true;
    return isspace(was) && isXml(file) && betweenTags(bytes, at) && is && !strchr("<>&/", is);
}

// An XML tree as the game's readers see it: elements with their attributes
// and texts, without comments.
std::string readableTree(const base::XMLElement& e) {
    if (e.getType() == base::XML::TEXT) return std::string("\"") + e.getText() + "\"";
    std::string s = e.getName() ? e.getName() : "?";
    std::vector<std::string> attributes;
    for (const auto& node : e.getAttributes())
        attributes.push_back(std::string(node.key) + "=" + (node.value.str() ? node.value.str() : ""));
    std::sort(attributes.begin(), attributes.end());
    for (const std::string& a : attributes) s += " " + a;
    s += "(";
    for (const base::XMLElement& child : e)
        if (child.getType() != base::XML::COMMENT) s += readableTree(child) + ",";
    return s + ")";
}

// Whether a damaged XML document still reads, whole, as the same tree: the
// damage fell where no reader looks (inside a comment, or a comment turned
// into text that is skipped between elements).
bool readsTheSame(const std::string& bytes, const std::string& damaged) {
    testing::internal::CaptureStdout(); // the parser's messages are not this test's
    const base::XML before(bytes.c_str()), after(damaged.c_str());
    testing::internal::GetCapturedStdout();
    return after.isComplete() && readableTree(before) == readableTree(after);
}

// Whether the damage leaves everything the game reads as it was: every
// changed byte harmless, or a cut that takes away only inert bytes and the
// spaces and line breaks between them.
bool harmless(const std::string& file, const std::string& bytes, const std::string& damaged, Damage kind,
              const std::vector<size_t>& where) {
    if (isXml(file) && kind != MISSING && readsTheSame(bytes, damaged)) return true;
    const std::vector<bool> inert = inertBytes(file, bytes);
    if (kind == CHANGED) {
        for (size_t at : where)
            if (!harmlessChange(file, bytes, inert, at, damaged[at])) return false;
        return true;
    }
    if (kind == TRUNCATED && !where.empty()) {
        const bool text = !endsWith(file, ".wav") && !endsWith(file, ".png");
        for (size_t at = where[0]; at < bytes.size(); ++at)
            if (!inert[at] && !(text && isspace((unsigned char)bytes[at]))) return false;
        return true;
    }
    return false;
}

// A line that tells of a problem and names the file
bool namesFile(const std::string& output, const std::string& file) {
    return datafolder::namesFile(output, file,
                                 {"Error", "Warning", "Failed", "failed", "Cannot", "not found", "Missing", "Invalid"});
}

std::string caseFileName(const Case& c) {
    std::string name = c.file + "_" + DAMAGE_NAMES[c.damage];
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
}

// Every case's output is kept, so that a run that went on can be read
void keepOutput(const Case& c, const std::string& what, const std::string& output) {
#ifdef OSTRANE_SCREENSHOTS
    const fs::path folder = fs::path(OSTRANE_SCREENSHOTS) / "damage";
    std::error_code error;
    fs::create_directories(folder, error);
    std::ofstream(folder / (caseFileName(c) + ".log")) << "data/" << c.file << " " << what << "\n" << output;
#else
    (void)c, (void)what, (void)output;
#endif
}

void PrintTo(const Case& c, std::ostream* out) { *out << "data/" << c.file << " " << DAMAGE_NAMES[c.damage]; }

class DataDamageGL : public ::testing::TestWithParam<Case> {};

TEST_P(DataDamageGL, RunsWithoutTheFileOrStopsWithAMessage) {
    const Case& c = GetParam();
    const unsigned runSeed = seed();
    std::seed_seq sequence(c.file.begin(), c.file.end());
    std::mt19937 random(sequence);
    random.discard(runSeed * 3 + c.damage);

    std::string what = "removed";
    std::string original, contents;
    std::vector<size_t> where;
    if (c.damage != MISSING) {
        original = readFile(datafolder::shipped() + "/" + c.file);
        contents = damage(original, c.damage, random, what, where);
    }
    SCOPED_TRACE("data/" + c.file + " " + what + " (OSTRANE_DAMAGE_SEED=" + std::to_string(runSeed) + ")");
    TempDir folder;
    datafolder::layOut(folder, c.file, c.damage == MISSING ? nullptr : &contents);

    // Past the first step once the sounds are read; a game that could not
    // read its bank, which it reads on the first step, shows frames instead.
    // Still running then, it must answer a close request with a clean exit.
    // It may also stop by itself at any point with a message.
    const datafolder::Run run = datafolder::runAndClose(folder, [](GameProgram& game) {
        return game.output().find("Load data/sounds/win.wav") != std::string::npos || game.frames() >= 2;
    });
    const bool ran = run.ran;
    const int code = run.code;
    ASSERT_NE(code, -1) << (ran ? "no answer to the close request\n" : "running without a window\n") << run.output;
    EXPECT_NE(code, 128) << "ended by a signal\n" << run.output;
    EXPECT_NE(code, GameProgram::SANITIZER_EXIT) << "a sanitizer's report\n" << run.output;
    // For the sweep's summary, and the game's output kept beside the tests
    printf("[ outcome  ] data/%s %s: %s (status %d)\n", c.file.c_str(), DAMAGE_NAMES[c.damage],
           code == 0 ? "ran" : "stopped", code);
    keepOutput(c, what, run.output);
    if (code == 0) {
        EXPECT_TRUE(ran) << "stopped at start with status 0\n" << run.output;
        // A normal map is optional: a surface without one is shaded flat
        const bool optional = c.file.size() > 6 && c.file.compare(c.file.size() - 6, 6, "_n.png") == 0;
        if (c.damage == MISSING && !optional) {
            EXPECT_TRUE(namesFile(run.output, c.file)) << "no message names the missing file\n" << run.output;
        }
        // Damage the game reads must not pass in silence
        if (c.damage != MISSING && !neverRead(c.file) && !harmless(c.file, original, contents, c.damage, where)) {
            std::string changes;
            if (c.damage == CHANGED) {
                const std::vector<bool> inert = inertBytes(c.file, original);
                for (size_t at : where)
                    if (!harmlessChange(c.file, original, inert, at, contents[at]))
                        changes += " " + std::to_string(at) + ": " + std::to_string((unsigned char)original[at]) +
                                   " to " + std::to_string((unsigned char)contents[at]);
            }
            EXPECT_TRUE(namesFile(run.output, c.file))
                << "ran on with damaged data and no message names the file (bytes that matter:" << changes << ")\n"
                << run.output;
        }
    } else {
        EXPECT_TRUE(namesFile(run.output, c.file) || run.output.find("Error") != std::string::npos)
            << "stopped without a message\n"
            << run.output;
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return caseFileName(info.param); }

INSTANTIATE_TEST_SUITE_P(Data, DataDamageGL, ::testing::ValuesIn(cases()), caseName);

} // namespace
#endif
