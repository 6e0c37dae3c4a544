#pragma once

namespace norvane {

// The application: sets up identity and style, opens the main window and runs the event loop.
int runApplication(int argc, char* argv[]);

} // namespace norvane
