#pragma once

#include "shell/app.h"
#include "shell/backend.h"

// A window system that never opens a window: dispatch and the setup hook run without one.
class HeadlessBackend final : public shell::Backend {
public:
    int run(shell::App&) override { return 0; }
    void emit(std::string, shell::Json) override {}
    void post_to_ui(std::function<void()> task) override { task(); }
    void present_window() override {}
    void tell_start_failure(std::string const&, std::string const&) override {}
};
