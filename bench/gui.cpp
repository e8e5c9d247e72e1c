// Gui files: reading a file of about 1 000 widgets into a root (parse and
// build) against parsing the same bytes with pugixml alone, per widget; a
// flow layout placing 1 000 children; and drawing a window of about 500
// widgets through the renderer, a label of a million lines against one of
// one line, and word wrapping a long caption against a quarter of it.
#include "cputime.h"
#include "game/game.h"
#include "gui/font.h"
#include "gui/label.h"
#include "gui/layout.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/treeview.h"
#include "gui/widget.h"
#include "opengl.h"
#include "xml/xml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Forty windows of a caption, a row of buttons in a horizontal layout and a
// flowing panel of labels: 1 000 widgets with skins, anchors and properties.
std::string generated(int& widgets) {
    std::string s = "<?xml version=\"1.0\"?>\n<gui width=\"1024\" height=\"768\">\n"
                    "  <skin name=\"default\"><state coord=\"0 0 8 8\" border=\"2\" backcolour=\"#2040c0\"/>"
                    "<state name=\"highlight\" backcolour=\"#4060e0\"/></skin>\n"
                    "  <skin name=\"flat\" inherit=\"default\"><state name=\"pressed\" coord=\"8 0 8 8\"/></skin>\n";
    char line[512];
    widgets = 0;
    for (int w = 0; w < 40; ++w) {
        snprintf(line, sizeof(line),
                 "  <widget class=\"Window\" name=\"window%d\" rect=\"%d %d 240 180\" caption=\"Window %d\">\n", w,
                 10 + w * 20, 10 + w * 12, w);
        s += line;
        s +=
            "    <widget class=\"Label\" rect=\"4 4 232 16\" anchor=\"lrt\" caption=\"A caption\"/>\n"
            "    <widget name=\"row\" rect=\"4 24 232 24\" anchor=\"lrt\" layout=\"HorizontalLayout\" spacing=\"2\">\n";
        for (int b = 0; b < 6; ++b) {
            snprintf(line, sizeof(line),
                     "      <widget class=\"Button\" rect=\"0 0 36 24\" skin=\"flat\" caption=\"B%d\"/>\n", b);
            s += line;
        }
        s += "    </widget>\n"
             "    <widget rect=\"4 52 232 124\" anchor=\"lrtb\" layout=\"FlowLayout\" margin=\"2\" spacing=\"2\">\n";
        for (int l = 0; l < 14; ++l) {
            snprintf(line, sizeof(line),
                     "      <widget class=\"Label\" rect=\"0 0 40 14\" caption=\"item %d\" tip=\"tip %d\"/>\n", l, l);
            s += line;
        }
        s += "    </widget>\n  </widget>\n";
        widgets += 1 + 1 + 1 + 6 + 1 + 14;
    }
    return s + "</gui>\n";
}

// Skins are flat colours over the renderer's blank image; text is in an X core font.
const char* const DRAW_SKINS = R"(
  <font name="sans" source="helvetica" size="12"/>
  <skin name="default"><image file="blank"/><state coord="0 0 1 1" backcolour="#303030" forecolour="#ffffff"/><font name="sans" size="12"/></skin>
  <skin name="button"><image file="blank"/><state coord="0 0 1 1" backcolour="#2040c0" forecolour="#ffffff"/><font name="sans" size="12"/></skin>
  <skin name="bar"><image file="blank"/><state coord="0 0 1 1" backcolour="#40c040"/></skin>
  <skin name="row"><image file="blank"/><state coord="0 0 1 1" backcolour="#404040" forecolour="#ffffff"/><font name="sans" size="12"/></skin>
  <template name="check" class="Checkbox" skin="default" rect="0 0 60 16">
    <widget name="_text" class="Label" skin="default" rect="16 0 44 16"/>
  </template>
  <template name="progress" class="ProgressBar" skin="default" rect="0 0 60 12">
    <widget name="_progress" skin="bar" rect="0 0 60 12" anchor="ltb"/>
  </template>
  <template name="vbar" class="Scrollbar" skin="default" rect="0 0 16 200">
    <widget name="_dec" class="Button" skin="button" rect="0 0 16 16"/>
    <widget name="_inc" class="Button" skin="button" rect="0 184 16 16" anchor="lb"/>
    <widget name="_track" skin="default" rect="0 16 16 168" anchor="ltb">
      <widget name="_block" skin="bar" rect="0 0 16 20"/>
    </widget>
  </template>
  <template name="tree" class="TreeView" skin="default" rect="0 0 200 160">
    <widget name="_client" rect="0 0 184 160" anchor="lrtb"/>
    <widget name="_scroll" template="vbar" rect="184 0 16 160" anchor="rtb"/>
    <widget name="_expand" skin="bar" rect="2 4 12 12"/>
    <widget name="_item" class="Label" skin="row" rect="0 0 100 20" anchor="lr" tangible="0"/>
  </template>
)";

// Sixty rows of eight widgets beside a 10 000-row tree view, in one window.
std::string panel(int& widgets) {
    std::string s = std::string("<gui>") + DRAW_SKINS +
                    "<widget class=\"Window\" name=\"main\" skin=\"default\" rect=\"0 0 1024 768\">\n"
                    "<widget name=\"tree\" template=\"tree\" rect=\"800 8 216 752\"/>\n";
    char line[1024];
    widgets = 2;
    for (int row = 0; row < 60; ++row) {
        const int y = 4 + row * 12;
        snprintf(line, sizeof(line),
                 "<widget class=\"Label\" skin=\"default\" rect=\"4 %d 90 12\" caption=\"Label %d\"/>"
                 "<widget class=\"Button\" skin=\"button\" rect=\"98 %d 90 12\" caption=\"Button %d\"/>"
                 "<widget template=\"check\" rect=\"192 %d 90 12\" caption=\"Check %d\" checked=\"%d\"/>"
                 "<widget template=\"progress\" rect=\"286 %d 90 12\" value=\"%d\"/>"
                 "<widget class=\"Image\" image=\"blank\" rect=\"380 %d 90 12\" colour=\"#c08040\"/>"
                 "<widget class=\"Label\" skin=\"row\" rect=\"474 %d 120 12\" caption=\"Longer text %d\"/>"
                 "<widget class=\"Button\" skin=\"button\" rect=\"598 %d 90 12\" caption=\"OK\"/>"
                 "<widget skin=\"bar\" rect=\"692 %d 90 12\"/>\n",
                 y, row, y, row, y, row, row % 2, y, row * 17 % 100, y, y, row, y, y);
        s += line;
        widgets += 8;
    }
    return s + "</widget></gui>\n";
}

// Runs draw with a window of 1024 x 768 and its OpenGL context; skips the
// benchmark without a display.
template<class Draw> void inWindow(benchmark::State& state, const Draw& draw) {
    base::Game* game = base::Game::create(1024, 768, 32, false, 60);
    if (game->isValid())
        draw();
    else
        state.SkipWithError("no display");
    delete game;
    base::Game::cleanup();
}

// Drawing a window of about 500 widgets of mixed kinds (labels, buttons, check
// boxes, progress bars, images, scroll bars and a 10 000-row tree view) through
// the renderer, frame after frame, against the same number of plain quads
// drawn through the same renderer. Needs a display. The gui's own work is
// building the frame's batches; "ratio" is the widgets' building time over
// the quads'. Uploading and drawing the batches is the OpenGL driver's work
// (its buffer allocation dominates it and depends on the driver's settings,
// not on the gui), so it is given apart in absolute numbers, "draw_us" and
// "quads_draw_us", and in no ratio. The counters also give the batches and
// vertices of a frame; all times are the thread's processor time (the
// driver's own threads are not counted).
void drawWidgets(benchmark::State& state) {
    inWindow(state, [&] {
        int widgets = 0;
        gui::Root root(1024, 768);
        root.parse(panel(widgets).c_str());
        gui::TreeView* tree = root.getWidget<gui::TreeView>("tree");
        if (!tree) {
            state.SkipWithError("the tree view did not load");
            return;
        }
        // 100 groups of 99 leaves, all open: only the rows in view get widgets
        for (int g = 0; g < 100; ++g) {
            gui::TreeNode* group = new gui::TreeNode(("group " + std::to_string(g)).c_str());
            tree->getRootNode()->add(group);
            for (int i = 0; i < 99; ++i) group->add(new gui::TreeNode(("leaf " + std::to_string(i)).c_str()));
        }
        tree->expandAll();
        const Point viewport(1024, 768);
        root.draw(viewport); // images and rows made once, before timing
        glFinish();

        // What one frame hands to OpenGL
        gui::Renderer* renderer = root.getRenderer();
        renderer->setSize(Point(1024, 768), viewport);
        root.getRootWidget()->draw();
        int batches = 0, vertices = 0;
        for (const gui::Renderer::Batch* b = renderer->getFirstBatch(); b; b = b->next) {
            ++batches;
            vertices += int(b->vertices.size());
        }
        renderer->renderOrtho();
        glFinish();
        const int quads = vertices / 4;

        // Each side: building the frame's batches, then uploading and drawing them
        double build = 0, draw = 0, plainBuild = 0, plainDraw = 0;
        for (auto _ : state) {
            const double t0 = threadSeconds();
            renderer->setSize(Point(1024, 768), viewport);
            root.getRootWidget()->draw();
            const double t1 = threadSeconds();
            renderer->renderOrtho();
            const double t2 = threadSeconds();
            glFinish();
            const double t3 = threadSeconds();
            renderer->setSize(Point(1024, 768), viewport);
            for (int i = 0; i < quads; ++i)
                renderer->drawRect(Rect(i % 1000, (i / 1000) * 8 % 760, 8, 8), int(0x102030 + i));
            const double t4 = threadSeconds();
            renderer->renderOrtho();
            const double t5 = threadSeconds();
            glFinish();
            build += t1 - t0;
            draw += t2 - t1;
            plainBuild += t4 - t3;
            plainDraw += t5 - t4;
            state.SetIterationTime(t1 - t0);
        }
        const double n = double(state.iterations());
        state.counters["widgets"] = widgets;
        state.counters["batches"] = batches;
        state.counters["vertices"] = vertices;
        state.counters["build_us"] = build / n * 1e6;
        state.counters["draw_us"] = draw / n * 1e6;
        state.counters["quads_build_us"] = plainBuild / n * 1e6;
        state.counters["quads_draw_us"] = plainDraw / n * 1e6;
        state.SetLabel("baseline: as many plain quads through the same renderer");
        state.counters["ratio"] = build / plainBuild;
    });
}

// A label of a million lines beside one of a single line, each at size 12 in
// a panel of 200 x 160 that clips it, in the same place, drawn alone frame
// after frame. Needs a display. The time is building a frame's batches (the
// thread's processor time, drawn frames repeated until they add up to 50 ms);
// "ratio" is a frame of the million lines over a frame of the one line.
void drawLabelLines(benchmark::State& state) {
    inWindow(state, [&] {
        gui::Root root(1024, 768);
        root.parse((std::string("<gui>") + DRAW_SKINS +
                    "<widget name=\"one\" rect=\"100 100 200 160\">"
                    "<widget class=\"Label\" name=\"oneLabel\" skin=\"default\" rect=\"0 0 200 160\"/></widget>"
                    "<widget name=\"many\" rect=\"100 100 200 160\">"
                    "<widget class=\"Label\" name=\"manyLabel\" skin=\"default\" rect=\"0 0 200 160\"/></widget>"
                    "</gui>")
                       .c_str());
        gui::Widget* panels[2] = {root.getWidget<gui::Widget>("one"), root.getWidget<gui::Widget>("many")};
        gui::Label* labels[2] = {root.getWidget<gui::Label>("oneLabel"), root.getWidget<gui::Label>("manyLabel")};
        if (!panels[0] || !panels[1] || !labels[0] || !labels[1]) {
            state.SkipWithError("the labels did not load");
            return;
        }
        const int lines = 1000000;
        std::string caption = "a";
        for (int i = 1; i < lines; ++i) caption += "\na";
        labels[0]->setCaption("a");
        labels[1]->setCaption(caption.c_str());
        const Point viewport(1024, 768);
        gui::Renderer* renderer = root.getRenderer();
        // Seconds of one frame with only panel `shown` in view
        auto frame = [&](int shown) {
            panels[shown]->setVisible(true);
            panels[1 - shown]->setVisible(false);
            double spent = 0;
            int frames = 0;
            while (frames == 0 || spent < 0.05) {
                const double t0 = threadSeconds();
                renderer->setSize(Point(1024, 768), viewport);
                root.getRootWidget()->draw();
                spent += threadSeconds() - t0;
                renderer->renderOrtho();
                ++frames;
            }
            glFinish();
            return spent / frames;
        };
        root.draw(viewport); // the font made once, before timing
        double one = 0, many = 0;
        for (auto _ : state) {
            const double a = frame(0), b = frame(1);
            one += a;
            many += b;
            state.SetIterationTime(a + b);
        }
        const double n = double(state.iterations());
        state.counters["lines"] = lines;
        state.counters["one_line_us"] = one / n * 1e6;
        state.counters["million_lines_us"] = many / n * 1e6;
        state.SetLabel("baseline: a label of one line in the same place");
        state.counters["ratio"] = many / one;
    });
}

// Every character from 32 to 126 is 8 pixels wide at size 16; no texture is
// made, so it measures without a display.
class EvenFont : public gui::FontLoader {
public:
    EvenFont() { addRange(32, 126); }
    bool build(int size) override {
        beginSize(size, size);
        createGlyphSets();
        for (unsigned c = 32; c <= 126; ++c) setGlyph(c, Rect(0, 0, size / 2, size));
        return true;
    }
};

// Word wrapping a caption of "a " repeated, 4 times the words at 4 times the
// width against the words at the width: as many lines each way, each of 4
// times the words. Wrapping that measures each word once costs 4 times as
// much; measuring each line again from its start for every word would cost
// 16 times as much. The time is the thread's processor time of setting the
// caption, which wraps it, repeated until it adds up to 50 ms; "ratio" is the
// long caption's over the short one's.
void wrapLabel(benchmark::State& state) {
    gui::Font font;
    EvenFont loader;
    font.addSize(&loader, 16);
    const int words = 10000, width = 10000; // at size 12 a word is 12 pixels wide: 12 lines
    std::string captions[2];
    for (int i = 0; i < words; ++i) captions[0] += "a ";
    for (int i = 0; i < 4; ++i) captions[1] += captions[0];
    gui::Label shortLabel(nullptr, &font, 12), longLabel(nullptr, &font, 12);
    gui::Label* labels[2] = {&shortLabel, &longLabel};
    for (int i = 0; i < 2; ++i) {
        labels[i]->setSize(i ? 4 * width : width, 16);
        labels[i]->setWordWrap(true);
    }
    // Seconds of one wrap of caption i
    auto wrap = [&](int i) {
        double spent = 0;
        int wraps = 0;
        while (wraps == 0 || spent < 0.05) {
            const double t0 = threadSeconds();
            labels[i]->setCaption(captions[i].c_str());
            spent += threadSeconds() - t0;
            ++wraps;
        }
        return spent / wraps;
    };
    double short_ = 0, long_ = 0;
    for (auto _ : state) {
        const double a = wrap(0), b = wrap(1);
        short_ += a;
        long_ += b;
        state.SetIterationTime(b);
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(labels[1]->getLines().size());
    state.counters["short_us"] = short_ / n * 1e6;
    state.counters["long_us"] = long_ / n * 1e6;
    state.SetLabel("self: a quarter of the words at a quarter of the width (linear: 4)");
    state.counters["ratio"] = long_ / short_;
}

void loadFile(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    int widgets = 0;
    const std::string text = generated(widgets);
    double ours = 0, pugi = 0;
    for (auto _ : state) {
        auto root = std::make_unique<gui::Root>(1024, 768);
        auto t0 = clock::now();
        base::XML document(text.c_str());
        gui::Widget* first = root->load(document, nullptr, 31);
        auto t1 = clock::now();
        pugi::xml_document reference;
        pugi::xml_parse_result result = reference.load_buffer(text.data(), text.size());
        auto t2 = clock::now();
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(result);
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        pugi += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
        root.reset(); // teardown is not measured
    }
    const double n = double(widgets) * state.iterations();
    state.counters["widgets"] = widgets;
    state.counters["ours_us_per_widget"] = ours / n * 1e6;
    state.counters["pugixml_us_per_widget"] = pugi / n * 1e6;
    // Unlike work: reading and building widgets against parsing alone
    state.SetLabel("library: pugixml parsing alone (the engine also builds widgets)");
    state.counters["time_ratio"] = ours / pugi;
}

void flowApply(benchmark::State& state) {
    const int children = 1000;
    gui::Widget panel(800, 600);
    for (int i = 0; i < children; ++i) panel.add(new gui::Widget(10 + i % 37, 8 + i % 11));
    gui::FlowLayout flow(4, 2);
    int width = 800;
    for (auto _ : state) {
        // Alternate widths so that every pass moves the children
        width = width == 800 ? 640 : 800;
        panel.setSize(width, 600);
        flow.apply(&panel);
        benchmark::DoNotOptimize(panel.getWidget(children - 1)->getPosition());
    }
    // Seconds per child placed
    state.counters["per_child"] = benchmark::Counter(double(children), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(loadFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(flowApply)->Unit(benchmark::kMicrosecond);
// A fixed number of frames: the reported time is the building alone, a small part of
// each frame, and a minimum time of it would draw thousands of frames.
BENCHMARK(drawWidgets)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);
// Few frames: before lines out of view were skipped, a frame of the million
// lines took seconds
BENCHMARK(drawLabelLines)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
// Few rounds: before each word was measured once, the long caption took seconds
BENCHMARK(wrapLabel)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK_MAIN();
