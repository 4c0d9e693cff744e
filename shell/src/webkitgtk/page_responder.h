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
//
// The deliver function holds objects of the web engine (the script message reply and its JavaScriptCore
// context, or a scheme request), which may be touched only on the UI thread, releasing included: it is
// run and destroyed there, whichever thread answers or drops the last reference to the responder. A
// responder dropped without an answer rejects the call, so the page never waits for nothing.
class PageResponder final : public Responder {
public:
    using Deliver = std::function<void(std::string envelope)>;

    PageResponder(ByteParcels& parcels, Deliver deliver);
    ~PageResponder() override;
    PageResponder(PageResponder const&) = delete;
    PageResponder& operator=(PageResponder const&) = delete;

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
