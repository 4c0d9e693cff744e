#pragma once

#include "shell/plugin.h"

#include <cstdint>
#include <map>
#include <string>

namespace shell {

// The shell's own event commands: the page subscribes with listen (answering a listener id) and ends a
// subscription with unlisten; emit and emit_to send an event with a payload to the page's listeners
// through the host, like the host's own events. Every App has it.
class EventPlugin final : public Plugin {
public:
    // Event names are short words of letters, digits and "-", "/", ":", "_" ("drag-drop", "oauth-code").
    static constexpr std::size_t max_event_name_length = 256;

    std::string_view name() const override { return "event"; }
    bool handle(std::string_view command, Invocation& call, Context& context) override;

private:
    void listen(Invocation& call);
    void unlisten(Invocation& call);
    void emit(Invocation& call, Context& context);
    void emit_to(Invocation& call, Context& context);

    // Handle runs on the UI thread only, so the listener table needs no lock.
    std::uint64_t m_next_id = 1;
    std::map<std::uint64_t, std::string> m_listeners; // id -> event
};

}
