#include "page_responder.h"

#include "ui_thread.h"

#include <utility>

namespace shell::webkitgtk {

namespace {

std::string error_envelope(std::string const& text)
{
    return Json{{"err", text}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}

std::uint64_t ByteParcels::put(ByteFile file)
{
    auto id = m_next_id++;
    m_parcels.emplace(id, std::move(file));
    return id;
}

std::optional<ByteFile> ByteParcels::take(std::uint64_t id)
{
    auto node = m_parcels.extract(id);
    if (node.empty())
        return std::nullopt;
    return std::move(node.mapped());
}

PageResponder::PageResponder(ByteParcels& parcels, Deliver deliver)
    : m_parcels(parcels)
    , m_deliver(std::move(deliver))
{
}

PageResponder::~PageResponder()
{
    if (claim())
        answer([] { return Json{{"err", "the command ended without an answer"}}.dump(); });
}

bool PageResponder::claim() { return !m_answered.exchange(true); }

// The one answer takes the deliver function with it, so that the responder, wherever its last reference
// goes, no longer holds anything of the web engine.
void PageResponder::answer(std::function<std::string()> make_envelope)
{
    post_to_ui_thread([deliver = std::exchange(m_deliver, nullptr), make_envelope = std::move(make_envelope)] {
        deliver(make_envelope());
    });
}

void PageResponder::resolve(Json value)
{
    if (!claim())
        return;
    answer([value = std::move(value)] { return Json{{"ok", value}}.dump(-1, ' ', false, Json::error_handler_t::replace); });
}

// Bytes made in memory cross in a memory file of their own, like a file read from disk.
void PageResponder::resolve_bytes(Bytes bytes)
{
    if (!claim())
        return;
    auto held = ByteFile::holding(bytes);
    if (!held)
        return answer([text = held.error()] { return error_envelope(text); });
    answer_file(std::move(held).value());
}

void PageResponder::resolve_file(ByteFile file)
{
    if (claim())
        answer_file(std::move(file));
}

void PageResponder::answer_file(ByteFile file)
{
    auto shared = std::make_shared<ByteFile>(std::move(file));
    answer([&parcels = m_parcels, shared] { return Json{{"bytes", parcels.put(std::move(*shared))}}.dump(); });
}

void PageResponder::reject(std::string text)
{
    if (!claim())
        return;
    answer([text = std::move(text)] { return error_envelope(text); });
}

}
