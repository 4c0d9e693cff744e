#pragma once

#include "shell/bytes.h"
#include "shell/responder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace shell::webkitgtk {

// Raw byte answers wait here, on the UI thread, until the page fetches them once by their id.
class ByteParcels {
public:
    std::uint64_t put(Bytes bytes);
    std::optional<Bytes> take(std::uint64_t id);

private:
    std::map<std::uint64_t, Bytes> m_parcels;
    std::uint64_t m_next_id = 1;
};

// Turns a command's answer into the page's reply envelope ({ok}, {err} or {bytes}) on the UI thread.
class PageResponder final : public Responder {
public:
    using Deliver = std::function<void(std::string envelope)>;

    PageResponder(ByteParcels& parcels, Deliver deliver);

    void resolve(Json value) override;
    void resolve_bytes(Bytes bytes) override;
    void reject(std::string text) override;

private:
    bool claim();
    void answer(std::function<std::string()> make_envelope);

    ByteParcels& m_parcels;
    Deliver m_deliver;
    std::atomic<bool> m_answered = false;
};

}
