#include "game/game.h"
#include "input.h"
#include "window/window.h"

int main() {
    base::Game* game = base::Game::create(1280, 1024, 32, false, 60, 0);
    if (!game->isValid()) {
        // The window reported why; there is nothing to run without it.
        delete game;
        return 1;
    }
    game->getWindow()->setTitle("Ostrane");

    base::Input* input = base::Game::getInput();
    input->bindKeys(0, base::Key::W, base::Key::Up);
    input->bindKeys(1, base::Key::S, base::Key::Down);
    input->bindKeys(2, base::Key::A, base::Key::Left);
    input->bindKeys(3, base::Key::D, base::Key::Right);
    input->bindMouseButton(4, base::MOUSE_RIGHT);
    input->bindMouseButton(5, base::MOUSE_MIDDLE);

    game->setState(new base::GameState());
    game->run();

    delete game;
    return 0;
}
