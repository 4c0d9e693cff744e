#pragma once

#include "shell/plugin.h"
#include "shell/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class PickTarget { files, folders };
enum class PickCount { one, many };

// One entry of the chooser's type list: its name and glob patterns that match a file name in any
// letter case ("*.[pP][dD][fF]").
struct PickFilter {
    std::string name;
    std::vector<std::string> patterns;
};

struct PickRequest {
    PickTarget target = PickTarget::files;
    PickCount count = PickCount::one;
    std::vector<PickFilter> filters; // empty for folders
};

// The chosen paths, or nothing when the user cancelled.
using PickDone = std::function<void(std::optional<std::vector<std::string>>)>;

// The system's file chooser. pick is called on the UI thread and calls done once, on the UI thread,
// when the user has closed the chooser.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual void pick(PickRequest request, PickDone done) = 0;
};

// The window system's native chooser; implemented by the backend (src/webkitgtk/).
std::unique_ptr<FilePicker> make_native_file_picker();

// The glob for one file extension given with or without its leading dot ("pdf", ".PDF", "tar.gz"),
// matching in any letter case; "*" stands for every file. Refuses text that is no plain extension.
Result<std::string> extension_pattern(std::string_view extension);

// The native open dialog: `open` with options {multiple, directory, filters: [{name, extensions}]}
// answers the chosen path, a list of paths when multiple is set, or null when the user cancels.
class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(std::unique_ptr<FilePicker> picker);

    std::string_view name() const override { return "dialog"; }
    bool handle(std::string_view command, Invocation& call, Context& context) override;

private:
    std::unique_ptr<FilePicker> m_picker;
};

}
