/*
 * Turns a compositor graph into a flat list of steps for one target size, then plays that list on
 * every render. build hands the work to a temporary Build, whose run joins connectors, orders the
 * compositors from the output back to their sources and settles which connections share a buffer;
 * makeSteps then creates framebuffers and appends the steps. Each step records the changes to make
 * to the shared proxy textures before its pass draws, so the steps have to be played in order and
 * from the start. Steps keep plain pointers to the graph's passes and textures, so the graph has
 * to outlive them. Proxies are shared by all chains, while framebuffers belong to the chain that
 * built them.
 */
#include "scene/compositorchain.h"
#include "opengl.h"
#include "scene/framebuffer.h"
#include "scene/shadervars.h"
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace base {

// ---------------------------------------------------------------------------
// Compositor textures

CompositorTextures* CompositorTextures::instance() {
    // Created on first use and not deleted, so the texture pointers given out by getTexture stay
    // valid until the program ends.
    static CompositorTextures* textures = new CompositorTextures();
    return textures;
}

// Looks for a proxy of this name and part and adds one if there is none, so asking twice gives the
// same pointer. Part 0 is turned into COLOUR0 first, which makes both requests share one proxy.
// Chains later change the texture's contents in place, so a caller may keep the pointer across
// rebuilds.
Texture* CompositorTextures::getTexture(const char* name, int part) {
    if (part == 0) part = Compositor::COLOUR0;
    const size_t index = getIndex(name);
    if (index >= m_lists.size()) m_lists.resize(index + 1, nullptr);
    for (Proxy* p = m_lists[index]; p; p = p->next) {
        if (p->part == part) return p->texture;
    }
    m_lists[index] = new Proxy{new Texture(), uint8_t(part), m_lists[index]};
    return m_lists[index]->texture;
}

void CompositorTextures::setFrameBuffer(size_t index, const FrameBuffer* fb) {
    // getIndex numbers a name without making a list for it, so an index past the end belongs to a
    // buffer whose texture was not requested, and there is nothing to fill.
    if (index >= m_lists.size()) return;
    for (Proxy* p = m_lists[index]; p; p = p->next) {
        if (p->part == Compositor::DEPTH)
            *p->texture = fb->getDepthTexture();
        else if (p->part >= Compositor::COLOUR1 && p->part <= Compositor::COLOUR3)
            *p->texture = fb->getColourTexture(p->part - Compositor::COLOUR0);
        else if (p->part <= Compositor::COLOUR3)
            *p->texture = fb->getColourTexture(0);
    }
}

// Supplies a single texture instead of a framebuffer, so proxies for depth or the further colours
// of the same name keep what they held.
void CompositorTextures::setTexture(size_t index, const Texture* texture) {
    if (index >= m_lists.size()) return;
    for (Proxy* p = m_lists[index]; p; p = p->next) {
        if (p->part == Compositor::WHOLE || p->part == Compositor::COLOUR0) *p->texture = *texture;
    }
}

void CompositorTextures::clear(size_t index) {
    if (index >= m_lists.size()) return;
    // The proxies stay in the list and only their contents are reset, because others may hold
    // pointers to them.
    for (Proxy* p = m_lists[index]; p; p = p->next) *p->texture = Texture();
}

void CompositorTextures::clearAll() {
    for (size_t i = 0; i < m_lists.size(); ++i) clear(i);
}

// ---------------------------------------------------------------------------
// Chain

namespace {
void copySlotName(char (&field)[64], const char* name) {
    // Longer names are cut rather than overrun the field
    size_t n = name ? strnlen(name, sizeof(field) - 1) : 0;
    // A null name gives n = 0, and memcpy must not be given a null source even for no bytes.
    if (n) memcpy(field, name, n);
    field[n] = 0;
}
} // namespace

// Slot 0 exists from the start and is not removed later. The setCamera that takes no name writes
// straight to it, and steps use it until a pass names a camera.
CompositorChain::CompositorChain(CompositorGraph* graph) : m_graph(graph) {
    m_cameras.push_back(CameraSlot{nullptr, {}});
    copySlotName(m_cameras[0].name, "default");
}

CompositorChain::~CompositorChain() { clear(); }

// Steps point at these framebuffers, so both lists are emptied together. Camera slots, the size
// and the error text are kept: a rebuild finds its cameras still set, and a failed build can still
// tell why.
void CompositorChain::clear() {
    for (FrameBuffer* fb : m_frameBuffers) delete fb;
    m_frameBuffers.clear();
    m_steps.clear();
    m_built = 0;
}

CompositorChain* CompositorChain::createDefault() {
    CompositorChain* chain = new CompositorChain(CompositorGraph::getDefault());
    // With a target of 0 x 0, a buffer side given as a fraction comes to 0 and is raised to one
    // pixel. The chain is returned even if this build fails, so isBuilt tells whether it can draw.
    // The caller owns it.
    chain->build(0, 0);
    return chain;
}

int CompositorChain::find(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        // Stored names are cut to 63 characters, so the comparison stops there too. A name of 70
        // characters still finds its own slot, and two names that differ only after the 63rd
        // character share one.
        if (strncmp(m_cameras[i].name, name, 63) == 0) return int(i);
    }
    return -1;
}

// An unknown name gets a slot with a null camera, so build can number a camera before anyone has
// set it. Slots are only appended, which keeps the indices held by steps valid while the vector
// grows.
size_t CompositorChain::findCameraSlot(const char* name) {
    int i = find(name);
    if (i >= 0) return size_t(i);
    m_cameras.push_back(CameraSlot{nullptr, {}});
    copySlotName(m_cameras.back().name, name);
    return m_cameras.size() - 1;
}

Camera* CompositorChain::getCamera(const char* name) const {
    int i = find(name);
    return i >= 0 ? m_cameras[i].camera : nullptr;
}

// Slots of the same name are overwritten, even with a null camera; slots that only this chain has
// are left alone.
void CompositorChain::copyCameras(const CompositorChain& other) {
    for (const CameraSlot& slot : other.m_cameras) setCamera(slot.name, slot.camera);
}

// Looks only at the first compositor of that name and its first pass with that target, then finds
// the step made from that pass. Null can mean an unbuilt chain, an unknown name, a pass that build
// skipped, or a pass that draws into the target given to render.
FrameBuffer* CompositorChain::getPassTarget(const char* compositor, const char* pass) const {
    if (!m_built || !m_graph || !compositor || !pass) return nullptr;
    for (size_t i = 0; i < m_graph->size(); ++i) {
        Compositor* c = m_graph->getCompositor(i);
        if (strcmp(c->getName(), compositor) != 0) continue;
        for (const Compositor::PassEntry& p : c->getPasses()) {
            if (p.target != pass) continue;
            for (const Step& s : m_steps) {
                if (s.pass == p.pass) return s.target;
            }
            return nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

// The build's working records, discarded when it ends
struct CompositorChain::Build {
    // One buffer as seen by every connection that shares it. desc is settled while run orders the
    // compositors; fb stays null until makeSteps meets the first pass that draws into it.
    struct Binding {
        const Compositor::Buffer* desc = nullptr;
        FrameBuffer* fb = nullptr;
    };
    // Joins one output connector to one input connector. part 0 carries the whole buffer and can
    // be drawn into; another value carries a single texture, for reading only. ready means that
    // the compositor at the receiving end has already been placed.
    struct Connection {
        size_t source;
        int output;
        Binding* binding = nullptr;
        uint8_t part = 0;
        bool ready = false;
    };
    struct Record {
        std::vector<int> inputs; // connection per input connector, or -1
        std::vector<int> outputs;
        // Position of first appearance in the links, counted from 1; 0 marks a compositor that no
        // link names.
        int order = 0;
    };
    struct Entry {
        FrameBuffer* fb = nullptr;
        const Texture* texture = nullptr;
        bool isSet() const { return fb || texture; }
    };
    using Publication = std::map<size_t, Entry>;

    CompositorChain& chain;
    CompositorGraph& graph;
    std::vector<Record> records;
    std::vector<Connection> connections;
    // Connections hold plain pointers to bindings, so each binding is allocated on its own and
    // keeps its address when this vector grows.
    std::vector<std::unique_ptr<Binding>> pool;
    // Stands for the target given to render. It is recognised by its address and no framebuffer is
    // made for it, so passes that draw there get a null step target.
    Compositor::Buffer placeholder;

    Build(CompositorChain& chain, CompositorGraph& graph) : chain(chain), graph(graph) {
        copySlotName(placeholder.name, "OUTPUT");
        placeholder.unique = true;
    }

    // Prints why the chain cannot be built and keeps the reason for the chain's owner
    __attribute__((format(printf, 2, 3))) bool fail(const char* format, ...) {
        // Longer messages are cut to fit. The result is false so that run can report and leave in
        // one statement.
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        printf("Error: %s\n", text);
        chain.m_error = text;
        return false;
    }

    Binding* newBinding(const Compositor::Buffer* desc) {
        pool.push_back(std::make_unique<Binding>());
        pool.back()->desc = desc;
        return pool.back().get();
    }

    Compositor* compositor(size_t i) const { return graph.getCompositor(i); }
    const Compositor::Connector& outputOf(const Connection& c) const {
        return compositor(c.source)->getOutputs()[c.output];
    }

    static bool same(const Compositor::Buffer* a, const Compositor::Buffer* b) { return a == b || *a == *b; }

    // An output may feed several inputs and so collects a list, while an input keeps one index,
    // that of the link connected last. Indices are stored instead of pointers because connections
    // grows during linking.
    void connect(size_t from, size_t to, int output, int input) {
        connections.push_back(Connection{from, output});
        const int index = int(connections.size() - 1);
        records[from].outputs.push_back(index);
        records[to].inputs[input] = index;
    }

    // Texture of another compositor's buffer that a slot of this one takes over
    const Texture* linkedTexture(size_t c, const Compositor::Buffer::Slot& slot) const {
        if (slot.source.empty()) return nullptr;
        const int j = compositor(c)->findInput(slot.source.c_str());
        if (j < 0 || records[c].inputs[j] < 0) return nullptr;
        // Compositors are stepped from source to output, so a source that draws into this buffer
        // has already created its framebuffer by the time it is needed here.
        const Binding* b = connections[records[c].inputs[j]].binding;
        if (!b) return nullptr;
        const Texture* t = nullptr;
        if (b->desc && b->desc->texture)
            t = b->desc->texture;
        else if (!b->fb)
            return nullptr;
        else if (slot.part == Compositor::DEPTH)
            t = &b->fb->getDepthTexture();
        else
            t = &b->fb->getColourTexture(slot.part >= Compositor::COLOUR0 ? slot.part - Compositor::COLOUR0 : 0);
        return t->getFormat() == Texture::NONE ? nullptr : t;
    }

    // A side of a buffer in pixels. A relative side follows the target, so a
    // window grown large enough takes it past what the GPU can make: it is
    // then made as large as it can be, and said so.
    int side(size_t c, const Compositor::Buffer& b, float relative, int pixels, int target, int largest) const {
        // Worked out in double, so an oversized result can be compared with the limit before it is
        // narrowed to int. A fraction of 0.5 on a target of 1281 gives 640.5 and so 640 pixels;
        // with no fraction the fixed pixel count is used.
        const double wanted = relative > 0 ? std::floor(double(target) * double(relative)) : double(pixels);
        if (wanted <= largest) return int(std::max(wanted, 0.0));
        const Compositor* owner = compositor(c);
        printf("Error: Buffer %s of compositor %s%s%s would be %.0f pixels across, more than this GPU can make (%d)\n",
               b.name, owner->getName(), owner->getSource().empty() ? "" : " in ", owner->getSource().c_str(), wanted,
               largest);
        return largest;
    }

    FrameBuffer* createFrameBuffer(size_t c, const Compositor::Buffer& b) {
        const int largest = FrameBuffer::getMaxSize();
        int w = side(c, b, b.relativeWidth, b.width, chain.m_width, largest);
        int h = side(c, b, b.relativeHeight, b.height, chain.m_height, largest);
        // A small fraction of the target can come to no pixel. A texture of
        // no pixels fails every pass that draws into it or samples it, frame
        // after frame; one pixel keeps the chain drawing, and the file is
        // named once, whatever the window's later sizes
        if (w < 1 || h < 1) {
            if (!b.toldEmpty) {
                const Compositor* owner = compositor(c);
                printf("Error: Buffer %s of compositor %s%s%s would be %d x %d pixels at %d x %d, and a side needs at "
                       "least one; it is made %d x %d\n",
                       b.name, owner->getName(), owner->getSource().empty() ? "" : " in ", owner->getSource().c_str(),
                       w, h, chain.m_width, chain.m_height, std::max(w, 1), std::max(h, 1));
                b.toldEmpty = true;
            }
            w = std::max(w, 1);
            h = std::max(h, 1);
        }
        FrameBuffer* fb = new FrameBuffer(w, h);
        fb->bind();
        // A reference that links to nothing gets a texture of its own, as a
        // colour slot's does: a buffer left without any attachment could
        // never be drawn into, and every frame would fail
        const Texture* linkedDepth = b.depth.format ? nullptr : linkedTexture(c, b.depth);
        const int depthFormat = b.depth.format ? b.depth.format : b.depth.source.empty() ? 0 : Texture::D24;
        if (linkedDepth) {
            fb->attachDepth(*linkedDepth);
        } else if (depthFormat) {
            fb->addDepth(depthFormat, FrameBuffer::TEXTURE);
            Texture depth = fb->getDepthTexture();
            depth.setFilter(GL_NEAREST, GL_NEAREST);
        }
        // Slots are filled in order and the first one with neither source nor format ends the
        // list. With formats in slots 0 and 2 only, just slot 0 gets a texture.
        for (int i = 0; i < 4; ++i) {
            const Compositor::Buffer::Slot& slot = b.colour[i];
            if (const Texture* t = linkedTexture(c, slot))
                fb->attachColour(i, *t);
            else if (!slot.source.empty())
                fb->addColour(Texture::RGBA8);
            else if (slot.format == 0)
                break;
            else
                fb->addColour(slot.format);
        }
        // Neither depth nor colour (the file gave no format): a colour
        // texture, so that the passes drawing into it draw somewhere
        if (!linkedDepth && !depthFormat && fb->getColourCount() == 0) fb->addColour(Texture::RGBA8);
        // From here the chain owns the framebuffer and clear deletes it; bindings and steps only
        // borrow it.
        chain.m_frameBuffers.push_back(fb);
        return fb;
    }

    bool run();
    void makeSteps(size_t c, Publication& previous);
};

bool CompositorChain::build(int width, int height) {
    m_error.clear();
    if (!m_graph) {
        printf("Error: No compositor data\n");
        m_error = "No compositor data";
        return false;
    }
    if (m_built) clear();
    // The output compositor is shared by all chains and gets its one unnamed input the first time
    // a chain is built. Without it no link could reach the output and run would fail.
    if (Compositor::Output.getInputs().empty()) Compositor::Output.addInput("");
    m_width = width;
    m_height = height;
    Build b(*this, *m_graph);
    if (!b.run()) {
        // Leaves m_error alone, so the reason stored by fail can still be read.
        clear();
        return false;
    }
    m_built = 1;
    return true;
}

// Every failure returns before the first call to makeSteps, so no framebuffer is created for a
// graph that cannot be ordered or whose buffers do not agree.
bool CompositorChain::Build::run() {
    const size_t count = graph.size();
    records.resize(count);
    for (size_t i = 0; i < count; ++i) records[i].inputs.assign(compositor(i)->getInputs().size(), -1);

    // Connections, numbering compositors by their first appearance in a link
    int order = 0;
    for (const CompositorGraph::Link& link : graph.getLinks()) {
        if (link.from >= count || link.to >= count) continue; // a stale link names no compositor
        // With links A to C, B to C and C to Output, the numbers are A 1, C 2, B 3 and Output 4.
        // They settle the order between compositors that could run in either order.
        if (records[link.from].order == 0) records[link.from].order = ++order;
        if (records[link.to].order == 0) records[link.to].order = ++order;
        Compositor* src = compositor(link.from);
        Compositor* dst = compositor(link.to);
        const auto& outs = src->getOutputs();
        const auto& ins = dst->getInputs();
        if (outs.empty()) printf("Error: Compositor %s has no outputs\n", src->getName());
        if (ins.empty()) printf("Error: Compositor %s has no inputs\n", dst->getName());
        // A link that leaves either connector open joins a lone output to a lone input whatever
        // their names. Otherwise outputs are matched to inputs by name, and those without a
        // partner stay unconnected.
        if (link.output == -1 || link.input == -1) {
            if (outs.size() == 1 && ins.size() == 1) {
                connect(link.from, link.to, 0, 0);
            } else {
                for (size_t i = 0; i < outs.size(); ++i) {
                    const int j = dst->findInput(outs[i].name.c_str());
                    if (j >= 0) connect(link.from, link.to, int(i), j);
                }
            }
        } else if (size_t(link.output) < outs.size() && size_t(link.input) < ins.size()) {
            connect(link.from, link.to, link.output, link.input);
        }
    }

    // Which part of a buffer each connection carries
    for (size_t r = 0; r < count; ++r) {
        const auto& ins = compositor(r)->getInputs();
        for (size_t j = 0; j < records[r].inputs.size(); ++j) {
            if (records[r].inputs[j] < 0) continue;
            Connection& c = connections[records[r].inputs[j]];
            // Only one end may pick a part: a whole output feeding a depth input carries depth. If
            // both ends name one, the error is printed and the connection stays at 0, the whole
            // buffer.
            const uint8_t out = outputOf(c).part, in = ins[j].part;
            if (out && in)
                printf("Error: Invalid compositor input %s:%s\n", compositor(r)->getName(), ins[j].name.c_str());
            else
                c.part = out ? out : in;
        }
    }

    const int o = graph.indexOf(&Compositor::Output, 0);
    if (o < 0 || records[o].inputs.empty() || records[o].inputs[0] < 0) {
        return fail("Compositor chain not linked to output");
    }
    Connection& outConnection = connections[records[o].inputs[0]];
    outConnection.ready = true;
    outConnection.binding = newBinding(&placeholder);

    std::set<size_t> candidates;
    std::vector<bool> processed(count, false);
    // A source that also feeds other compositors has to wait; it becomes a candidate when one of
    // those is placed.
    if (records[outConnection.source].outputs.size() == 1) candidates.insert(outConnection.source);
    for (size_t i = 0; i < count; ++i) {
        // A compositor that feeds nothing still gets its passes run, so it starts as a candidate
        // too.
        if (int(i) != o && records[i].outputs.empty()) candidates.insert(i);
    }

    // Order: a compositor runs once everything it feeds has been placed after it
    std::vector<size_t> sequence;
    while (!candidates.empty()) {
        int chosen = -1;
        for (size_t c : candidates) {
            bool ready = true;
            for (int k : records[c].outputs) ready = ready && connections[k].ready;
            // Among ready compositors the highest number goes first, and since sequence is later
            // walked backwards it runs last. In the example of A, B and C above, C is placed, then
            // B, then A, so they run as A, B, C.
            if (ready && (chosen < 0 || records[c].order > records[chosen].order)) chosen = int(c);
        }
        // Candidates remain but each still feeds one that has not been placed, as happens when
        // links form a loop.
        if (chosen < 0) { return fail("Compositor link failed"); }
        candidates.erase(size_t(chosen));
        sequence.push_back(size_t(chosen));
        processed[chosen] = true;
        Record& rec = records[chosen];
        for (int k : rec.inputs) {
            if (k < 0) continue;
            connections[k].ready = true;
            if (!processed[connections[k].source]) candidates.insert(connections[k].source);
        }

        // Connections naming the same buffer of this compositor share one binding
        Compositor* comp = compositor(chosen);
        // Grouped by this compositor's own buffer name, outputs and inputs together. A buffer that
        // comes in and goes out under one name therefore keeps a single binding, and so one
        // framebuffer, along the whole path.
        std::vector<std::pair<std::string, std::vector<int>>> groups;
        auto addToGroup = [&groups](const std::string& name, int k) {
            for (auto& g : groups) {
                if (g.first == name) {
                    g.second.push_back(k);
                    return;
                }
            }
            groups.push_back({name, {k}});
        };
        for (int k : rec.outputs) addToGroup(outputOf(connections[k]).buffer, k);
        for (size_t j = 0; j < rec.inputs.size(); ++j) {
            if (rec.inputs[j] >= 0) addToGroup(comp->getInputs()[j].buffer, rec.inputs[j]);
        }
        for (auto& [name, members] : groups) {
            Binding* binding = nullptr;
            size_t first = 0;
            // Stops at the first binding that already has a description. If there is none, binding
            // is left as the last member's, which may be null or still undescribed, and the loop
            // after this has nothing to compare.
            for (; first < members.size(); ++first) {
                binding = connections[members[first]].binding;
                if (binding && binding->desc) break;
            }
            for (size_t m = first + 1; m < members.size(); ++m) {
                const Connection& c = connections[members[m]];
                if (c.binding && c.binding->desc && binding && binding->desc && !same(c.binding->desc, binding->desc)) {
                    return fail("Buffer mismatch within links from %s : %s", comp->getName(), outputOf(c).name.c_str());
                }
            }
            if (const Compositor::Buffer* buffer = comp->findBuffer(name.c_str())) {
                if (!binding)
                    binding = newBinding(buffer);
                else if (!binding->desc)
                    binding->desc = buffer;
                else if (!same(binding->desc, buffer)) {
                    return fail("Buffer mismatch for %s:%s", comp->getName(), buffer->name);
                }
            }
            // Neither this compositor nor those placed before it describe the buffer. The empty
            // binding is passed back along the inputs, for a source placed later to describe.
            if (!binding) binding = newBinding(nullptr);
            for (int k : members) {
                Binding* old = connections[k].binding;
                if (old && old != binding) {
                    // Connections of compositors placed earlier may hold the old binding as well,
                    // so all of them are moved over; otherwise the two ends of one path would draw
                    // into different framebuffers.
                    for (Connection& c : connections) {
                        if (c.binding == old) c.binding = binding;
                    }
                }
                connections[k].binding = binding;
            }
        }
    }

    for (const Connection& c : connections) {
        if (!c.binding || !c.binding->desc) {
            return fail("Compositor output %s:%s has no data", compositor(c.source)->getName(),
                        outputOf(c).name.c_str());
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const auto& ins = compositor(i)->getInputs();
        for (size_t j = 0; j < ins.size(); ++j) {
            if (records[i].inputs[j] < 0)
                printf("Warning: Compositior %s input '%s' not connected\n", compositor(i)->getName(),
                       ins[j].name.c_str());
        }
    }
    // The added one is the output compositor, which is not among the starting candidates.
    if (sequence.size() + 1 < count) printf("Warning: Skipped %d compositors\n", int(count - sequence.size() - 1));

    Publication previous;
    for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) {
        // The output compositor only stands for the render target
        if (int(*it) == o) continue;
        makeSteps(*it, previous);
    }
    return true;
}

// Works in two halves: first a step for each pass with a usable target, then the proxy changes
// those steps need. previous comes in as what the last compositor published and leaves as what
// this one did. A pass with a bad target is reported and left out without failing the build.
void CompositorChain::Build::makeSteps(size_t c, Publication& previous) {
    Compositor* comp = compositor(c);
    const Record& rec = records[c];
    const auto& buffers = comp->getBuffers();
    const auto& ins = comp->getInputs();
    std::vector<FrameBuffer*> entries(buffers.size(), nullptr);
    std::vector<Step>& steps = chain.m_steps;
    const size_t firstStep = steps.size();

    for (const Compositor::PassEntry& entry : comp->getPasses()) {
        const std::string& t = entry.target;
        const Connection* conn = nullptr;
        for (size_t j = 0; j < ins.size() && !conn; ++j) {
            // Only a connector that carries a whole buffer can be a target. Connected inputs are
            // tried first, then outputs, then the compositor's own buffers.
            if (rec.inputs[j] >= 0 && ins[j].part == 0 && ins[j].buffer == t) conn = &connections[rec.inputs[j]];
        }
        if (!conn) {
            for (int k : rec.outputs) {
                const Compositor::Connector& out = outputOf(connections[k]);
                if (out.part == 0 && out.buffer == t) conn = &connections[k];
            }
        }

        FrameBuffer* target = nullptr;
        if (!conn) {
            size_t bi = 0;
            while (bi < buffers.size() && strncmp(buffers[bi]->name, t.c_str(), 63) != 0) ++bi;
            if (bi == buffers.size()) {
                printf("Error: Compositor has no target buffer %s\n", t.c_str());
                continue;
            }
            if (buffers[bi]->texture) {
                printf("Error: Compositor target %s is read only in %s\n", buffers[bi]->name, comp->getName());
                continue;
            }
            // Created by the first pass that draws into it and reused by later ones; a buffer that
            // no pass targets costs no framebuffer.
            if (!entries[bi]) entries[bi] = createFrameBuffer(c, *buffers[bi]);
            target = entries[bi];
        } else {
            Binding* b = conn->binding;
            if (b->desc->texture || conn->part != 0) {
                printf("Error: Compositor target %s is read only in %s\n", b->desc->name, comp->getName());
                continue;
            }
            // The first compositor to draw into the binding creates its framebuffer, and those
            // further along the links find it here. The placeholder is left null on purpose.
            if (!b->fb && b->desc != &placeholder) b->fb = createFrameBuffer(c, *b->desc);
            target = b->fb;
            for (size_t bi = 0; bi < buffers.size(); ++bi) {
                // A linked buffer that this compositor declares itself is noted as well, so that
                // it is published under its own name below.
                if (buffers[bi] == b->desc) entries[bi] = target;
            }
        }

        size_t camera = 0;
        if (const char* name = entry.pass->getCamera())
            camera = chain.findCameraSlot(name);
        else if (!steps.empty())
            camera = steps.back().camera;
        steps.push_back(Step{entry.pass, target, camera, {}, {}});
    }

    if (steps.size() == firstStep) {
        printf("Compositor %s has no valid passes\n", comp->getName());
        // previous is left untouched, so the next compositor still clears what the last one with
        // steps had published.
        return;
    }

    // What this compositor's passes may sample, by compositor-texture name
    CompositorTextures* textures = CompositorTextures::instance();
    Publication published;
    for (size_t bi = 0; bi < buffers.size(); ++bi) {
        if (entries[bi] || buffers[bi]->texture)
            published[textures->getIndex(buffers[bi]->name)] = Entry{entries[bi], buffers[bi]->texture};
    }
    for (size_t j = 0; j < ins.size(); ++j) {
        if (rec.inputs[j] < 0) continue;
        const Connection& conn = connections[rec.inputs[j]];
        Entry e;
        if (conn.binding->desc->texture)
            e.texture = conn.binding->desc->texture;
        else if (conn.part == 0)
            e.fb = conn.binding->fb;
        else if (conn.binding->fb)
            e.texture = conn.part == Compositor::DEPTH
                            ? &conn.binding->fb->getDepthTexture()
                            : &conn.binding->fb->getColourTexture(conn.part - Compositor::COLOUR0);
        // Written after the compositor's own buffers, so a connected input replaces a buffer of
        // the same name.
        published[textures->getIndex(ins[j].buffer.c_str())] = e;
    }

    Step& first = steps[firstStep];
    // Looking back one compositor is enough, because names published earlier than that were dealt
    // with in the same way at that compositor's first step.
    for (auto& [index, e] : previous) {
        if (!e.isSet()) continue;
        auto it = published.find(index);
        if (it == published.end() || !it->second.isSet()) first.clears.push_back(index);
    }

    // A pass never samples the buffer it draws into: that one is withheld
    // until a later pass draws elsewhere.
    long withheld = -1;
    for (auto& [index, e] : published) {
        if (!e.isSet()) continue;
        if (e.fb && e.fb == first.target)
            withheld = long(index);
        else
            first.bindings.push_back(TextureBinding{index, e.fb, e.texture});
    }
    // For passes drawing into A, A and B, with both published, the first step binds B and
    // withholds A, the second changes nothing, and the third binds A again, clears B and withholds
    // it.
    for (size_t s = firstStep + 1; s < steps.size(); ++s) {
        Step& step = steps[s];
        if (withheld >= 0 && step.target == published[withheld].fb) continue;
        if (withheld >= 0 && published[withheld].isSet()) {
            const Entry& e = published[withheld];
            step.bindings.push_back(TextureBinding{size_t(withheld), e.fb, e.texture});
        }
        withheld = -1;
        // Entries that hold only a texture have a null fb and would wrongly match a step that
        // draws into the render target.
        if (!step.target) continue;
        for (auto& [index, e] : published) {
            if (e.fb == step.target) {
                step.clears.push_back(index);
                withheld = long(index);
                break;
            }
        }
    }
    // The last target was not bound again after being withheld, so it no longer counts as
    // published and the next compositor does not list it for clearing.
    if (withheld >= 0) published[withheld].fb = nullptr;
    previous = std::move(published);
}

// ---------------------------------------------------------------------------
// Drawing

void CompositorChain::render(Scene* scene, RenderQueue* queue) { render(FrameBuffer::screen, scene, queue); }

void CompositorChain::render(FrameBuffer* target, Scene* scene, RenderQueue* queue) {
    render(target, Rect(0, 0, target->getWidth(), target->getHeight()), scene, queue);
}

// A chain that is not built has no steps, so only the graph's variables are applied and nothing is
// drawn.
void CompositorChain::render(FrameBuffer* target, const Rect& viewport, Scene* scene, RenderQueue* queue) {
    applyVariables();
    CompositorTextures* textures = CompositorTextures::instance();
    for (const Step& step : m_steps) {
        // Done before the test for an inactive pass, because a step lists only what differs from
        // the one before; skipping it would leave later passes with the wrong textures.
        for (size_t index : step.clears) textures->clear(index);
        for (const TextureBinding& b : step.bindings) {
            if (b.framebuffer)
                textures->setFrameBuffer(b.index, b.framebuffer);
            else if (b.texture)
                textures->setTexture(b.index, b.texture);
        }
        // A pass switched off keeps its place, and what it wrote before stays
        if (!step.pass->isActive()) continue;
        Camera* camera = m_cameras[step.camera].camera;
        // The chain's own buffers are drawn over their full size; the viewport applies only to
        // steps that draw into the caller's target.
        if (step.target)
            step.pass->execute(step.target, Rect(0, 0, step.target->getWidth(), step.target->getHeight()), queue,
                               camera, scene);
        else
            step.pass->execute(target, viewport, queue, camera, scene);
    }
}

void CompositorChain::applyVariables() {
    if (!m_graph) return;
    for (const CompositorGraph::Variable& v : m_graph->getVariables()) {
        if (!v.resolved) continue;
        const int size = v.resolved->getSize(v.name.c_str());
        float* data = v.resolved->getFloat(v.name.c_str());
        // A graph constant holds four floats at most, whatever the block variable's size
        if (data && size > 0) memcpy(data, &v.value.x, sizeof(float) * size_t(std::min(size, 4)));
    }
}

} // namespace base
