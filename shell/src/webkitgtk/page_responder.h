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
