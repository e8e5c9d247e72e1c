// XML parsing against pugixml on the same bytes: an attribute-dense model
// document of some 3 MB and the largest XML files the system ships.
//
// The two parsers take turns, one document each (pugixml, ours, pugixml,
// ours, ...), and each document is timed on its own, so that both meet the
// heap in the same state and a busy spell of the machine falls on both. The
// process keeps freed memory as the game does (base::keepFreedMemory): what a
// parse frees serves the next one, whichever parser runs it. Both copy the
// text they are given. Parse and destroy are timed apart; each side reports
// the median of its documents, and ratio is the engine's median parse +
// destroy over pugixml's, parse_ratio the same for parsing alone (below 1:
// faster). *_faults: the median document's page faults, which on a virtual
// machine can cost more than the parse itself.
#include "heap.h"
#include "xml/xml.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The thread's own processor time (user and system, page faults included):
// on a shared machine, time other processes take is no part of either parser.
struct Clock {
    static double now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};
double seconds(double a, double b) { return b - a; }

std::string readAll(const char* path) {
    std::string text;
    if (FILE* f = fopen(path, "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
        fclose(f);
    }
    return text;
}

// A model file of some 40 000 vertices in attribute form, with meshes,
// materials, a few texts and comments: about 3 MB.
std::string model() {
    std::string s = "<?xml version=\"1.0\"?>\n<model name=\"generated\" version=\"3\">\n";
    char line[256];
    for (int m = 0; m < 40; ++m) {
        snprintf(line, sizeof(line), "\t<mesh name=\"mesh%d\" material=\"stone &amp; moss\" count=\"1000\">\n", m);
        s += line;
        s += "\t\t<!-- positions, normals and texture coordinates -->\n";
        for (int v = 0; v < 1000; ++v) {
            float x = v * 0.25f, y = m * 1.5f, z = -v * 0.125f;
            snprintf(line, sizeof(line),
                     "\t\t<vertex x=\"%g\" y=\"%g\" z=\"%g\" nx=\"0\" ny=\"1\" nz=\"0\" u=\"%g\" v=\"%g\"/>\n", x, y, z,
                     v / 1000.f, m / 40.f);
            s += line;
        }
        s += "\t\t<indices>0 1 2 2 1 3 4 5 6 6 5 7</indices>\n\t</mesh>\n";
    }
    return s + "</model>\n";
}

struct Input {
    std::string name;
    std::string text;
};

std::vector<Input>& inputs() {
    static std::vector<Input> list = [] {
        std::vector<Input> l{{"model", model()}};
        for (const char* path : {"/usr/share/mime/packages/freedesktop.org.xml",
                                 "/usr/share/xml/iso-codes/iso_639-3.xml", "/usr/share/X11/xkb/rules/evdev.xml"}) {
            std::string text = readAll(path);
            const char* slash = strrchr(path, '/');
            if (!text.empty()) l.push_back({slash + 1, std::move(text)});
        }
        return l;
    }();
    return list;
}

struct Times {
    double parse = 0, destroy = 0;
    double faults = 0; // pages the system had to give the thread, parse and destroy
    double total() const { return parse + destroy; }
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[middle];
}

// The medians of each part and of the whole, apart: the median document's
// parse and destroy need not come from the same document.
struct Medians {
    double parse, total, faults;
    explicit Medians(const std::vector<Times>& runs) {
        std::vector<double> parses, totals, faulted;
        for (const Times& t : runs) {
            parses.push_back(t.parse);
            totals.push_back(t.total());
            faulted.push_back(t.faults);
        }
        parse = median(parses);
        total = median(totals);
        faults = median(faulted);
    }
};

// The engine prints a warning for a comment before the root element, which
// one of the system files has; the terminal is no part of the parse.
class Muted {
public:
    Muted() {
        fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Muted() {
        fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }

private:
    int m_saved;
};

long minorFaults() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

template<class Parse> Times timeOne(Parse parse) {
    const long f0 = minorFaults();
    const double t0 = Clock::now();
    auto document = parse();
    const double t1 = Clock::now();
    document.reset();
    const double t2 = Clock::now();
    return {seconds(t0, t1), seconds(t1, t2), double(minorFaults() - f0)};
}

// Like work: the engine keeps the comments inside elements and trims the
// whitespace around texts, which pugixml does only when asked.
constexpr unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_trim_pcdata;

void xmlParse(benchmark::State& state, const Input* input) {
    std::vector<Times> pugi, ours;
    {
        Muted muted;
        for (auto _ : state) {
            const Times a = timeOne([&] {
                auto document = std::make_unique<pugi::xml_document>();
                pugi::xml_parse_result result = document->load_buffer(input->text.data(), input->text.size(), options);
                benchmark::DoNotOptimize(result);
                return document;
            });
            const Times b = timeOne([&] {
                auto document = std::make_unique<base::XML>(input->text.c_str());
                benchmark::DoNotOptimize(document->size());
                return document;
            });
            pugi.push_back(a);
            ours.push_back(b);
            state.SetIterationTime(a.total() + b.total());
        }
    }
    const Medians p(pugi), o(ours);
    state.counters["pugixml_ms"] = p.total * 1e3;
    state.counters["engine_ms"] = o.total * 1e3;
    state.counters["pugixml_parse_ms"] = p.parse * 1e3;
    state.counters["engine_parse_ms"] = o.parse * 1e3;
    state.counters["pugixml_faults"] = p.faults;
    state.counters["engine_faults"] = o.faults;
    if (p.parse > 0 && p.total > 0) {
        state.SetLabel("library: pugixml");
        state.counters["parse_ratio"] = o.parse / p.parse;
        state.counters["ratio"] = o.total / p.total;
    }
}

} // namespace

int main(int argc, char** argv) {
    base::keepFreedMemory(); // as the game does
    for (const Input& input : inputs())
        benchmark::RegisterBenchmark(("XmlParse/" + input.name).c_str(), xmlParse, &input)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
