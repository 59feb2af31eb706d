// What the actions reach beyond the interface state: the install worker, the window and the file
// chooser.
#pragma once

class Installer;
struct SDL_Window;
namespace platform {
class FileDialog;
}

struct App {
    Installer& installer;
    SDL_Window* window = nullptr;            // null in headless tests
    platform::FileDialog* dialog = nullptr;  // one chooser at a time, shared by every screen; may be null
};
