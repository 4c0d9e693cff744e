#pragma once

namespace orvel {

// Starts the reader: configures the shell, builds the application description and runs the event loop
// until the window closes. Answers the process's exit code.
int run(int argc, char** argv);

}
