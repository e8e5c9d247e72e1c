// The program: wires every engine service into the running game and runs it.
// Everything it uses is fixed here; nothing is read from the command line.

#include "audio/audio.h"
#include "demo.h"
#include "editor/sceneeditor.h"
#include "game/game.h"
#include "gui/guicomponent.h"
#include "gui/root.h"
#include "input.h"
#include "resources/resources.h"
#include "stream.h"
#include "window/window.h"

#include <cstdio>
#include <memory>

namespace {

const char* const COMPOSITOR_FILE = "compositor.xml";
const char* const GUI_FILE = "data/gui.xml";
const char* const SOUND_BANK = "data/audio.xml";

// What the game does without a file it could not read: it runs on without it
void missing(const char* what, const char* path, const char* consequence) {
    printf("Warning: Cannot read %s '%s': %s\n", what, path, consequence);
}

} // namespace

int main() {
    // Progress lines reach a log or a pipe as they happen
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Demo::keepFrameMemory();
    std::unique_ptr<base::Game> game(base::Game::create(1280, 1024, 32, false, 60, 0));
    // The window has said why it could not open; there is nothing to run.
    if (!game->isValid()) return 1;
    game->getWindow()->setTitle("Ostrane");

    base::Input* input = base::Game::getInput();
    input->bindKeys(0, base::Key::W, base::Key::Up);
    input->bindKeys(1, base::Key::S, base::Key::Down);
    input->bindKeys(2, base::Key::A, base::Key::Left);
    input->bindKeys(3, base::Key::D, base::Key::Right);
    input->bindMouseButton(4, base::MOUSE_RIGHT);
    input->bindMouseButton(5, base::MOUSE_MIDDLE);

    auto resources = std::make_unique<base::Resources>();
    // Later mounts win for equal names: the data folder may override the compositors
    resources->addPath("data/compositor", true, "");
    resources->addPath("data", true, "");
    if (!resources->loadResourceFile(COMPOSITOR_FILE, true))
        missing("the compositor file", COMPOSITOR_FILE, "the game runs without shadows");

    // Owned by the gui component once that exists; it outlives every restart
    auto gui = std::make_unique<gui::Root>(base::Game::getWidth(), base::Game::getHeight());
    if (!base::isReadable(GUI_FILE)) missing("the gui file", GUI_FILE, "the game runs without its messages");
    gui->load(GUI_FILE, nullptr, 31);

    if (audio::initialise(false) != 0) printf("Warning: Audio could not be initialised\n");
    if (!base::isReadable(SOUND_BANK)) missing("the sound bank", SOUND_BANK, "the game runs silent");
    audio::loadSoundBank(SOUND_BANK);
    audio::createObject();

    // The state manager owns the state, and the state its components
    Demo* demo = new Demo(gui.get());
    demo->addComponent(new base::GUIComponent(gui.release()));
    // Inactive until F12
    demo->addComponent(new editor::SceneEditor());
    game->setState(demo);
    game->run();

    // The state manager goes with the game, with the states it still holds,
    // then every resource while the context still exists. The sound device
    // stays open until the process ends.
    game.reset();
    resources.reset();
    return 0;
}
