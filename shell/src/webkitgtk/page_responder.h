#pragma once

#include "shell/byte_file.h"
#include "shell/responder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace shell::webkitgtk {

// Raw byte answers wait here, on the UI thread, until the page takes them once by their id through the
// byte channel. A new page cannot know the ids of the one before it, so a navigation drops them all.
class ByteParcels {
public:
    std::uint64_t put(ByteFile file);
    std::optional<ByteFile> take(std::uint64_t id);
    void clear() { m_parcels.clear(); }

private:
    std::map<std::uint64_t, ByteFile> m_parcels;
    std::uint64_t m_next_id = 1;
};

// Turns a command's answer into the page's reply envelope ({ok}, {err} or {bytes}) on the UI thread.
class PageResponder final : public Responder {
public:
    using Deliver = std::function<void(std::string envelope)>;

    PageResponder(ByteParcels& parcels, Deliver deliver);

    void resolve(Json value) override;
    void resolve_bytes(Bytes bytes) override;
    void resolve_file(ByteFile file) override;
    void reject(std::string text) override;

private:
    bool claim();
    void answer(std::function<std::string()> make_envelope);
    void answer_file(ByteFile file);

    ByteParcels& m_parcels;
    Deliver m_deliver;
    std::atomic<bool> m_answered = false;
};

}
