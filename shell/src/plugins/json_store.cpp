/*
 * Keeps one JSON object in memory behind a mutex and writes it back whole to its file. Opening and
 * reloading both read the file through read_entries and install the result with replace_entries,
 * while the entry operations touch memory alone. A generation counter grows with each change, and
 * save compares it with the generation last known to be in the file to decide whether to write.
 */
#include "json_store.h"

#include "aside_name.h"
#include "atomic_file.h"
#include "shell/os_error.h"
#include "regular_file.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sys/stat.h>

namespace shell {

namespace {

// "<name>.corrupt-<time>".
Result<std::filesystem::path> set_aside(std::filesystem::path const& path)
{
    auto const aside = aside_name(path, "corrupt");
    // A failed rename ends the open or reload with an error instead of a fresh start, so no later
    // save can overwrite the corrupt contents.
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return make_error(
            "store file " + path.string() + " is corrupt and cannot be moved aside: " + os_error_text(errno));
    return aside;
}

// The file's entries; nothing when there is no file or when a corrupt one has been moved aside.
Result<std::optional<Json>> read_entries(std::filesystem::path const& path)
{
    struct stat status {};
    // Only ENOENT counts as a missing file. Another stat failure goes on to the read below, whose
    // error reaches the caller, so an unreadable store is not taken for an empty one.
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
        return std::optional<Json>{};

    auto const bytes = SHELL_TRY(read_regular_file(path.string(), std::numeric_limits<std::uint64_t>::max()));
    // With exceptions off, bad syntax gives a discarded value, which is not an object either.
    auto parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_object())
        return std::optional<Json>(std::move(parsed));

    auto const problem = parsed.is_discarded() ? "is not JSON" : "does not hold a JSON object";
    auto const aside = SHELL_TRY(set_aside(path));
    std::cerr << "store file " << path.string() << " " << problem << "; kept it as " << aside.string()
              << " and started an empty store\n";
    return std::optional<Json>{};
}

}

Result<std::unique_ptr<JsonStore>> JsonStore::open(std::filesystem::path path, Json defaults)
{
    auto entries = SHELL_TRY(read_entries(path));
    std::unique_ptr<JsonStore> store(new JsonStore(std::move(path), std::move(defaults)));
    store->replace_entries(std::move(entries));
    return store;
}

void JsonStore::replace_entries(std::optional<Json> from_file)
{
    std::lock_guard lock(m_mutex);
    m_entries = from_file ? std::move(*from_file) : m_defaults;
    ++m_generation;
    // Entries from the file need no save. Defaults are in no file yet, and the empty value equals
    // no generation, so the next save writes them.
    m_saved_generation = from_file ? std::optional(m_generation) : std::nullopt;
}

std::optional<Json> JsonStore::get(std::string const& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    return it == m_entries.end() ? std::nullopt : std::optional<Json>(*it);
}

bool JsonStore::has(std::string const& key) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.contains(key);
}

void JsonStore::set(std::string const& key, Json value)
{
    std::lock_guard lock(m_mutex);
    m_entries[key] = std::move(value);
    ++m_generation;
}

bool JsonStore::erase(std::string const& key)
{
    std::lock_guard lock(m_mutex);
    // Erasing an absent key leaves the generation alone and so causes no write.
    if (m_entries.erase(key) == 0)
        return false;
    ++m_generation;
    return true;
}

void JsonStore::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries = Json::object();
    ++m_generation;
}

void JsonStore::reset()
{
    std::lock_guard lock(m_mutex);
    m_entries = m_defaults;
    ++m_generation;
}

Json JsonStore::keys() const
{
    std::lock_guard lock(m_mutex);
    auto keys = Json::array();
    for (auto const& [key, value] : m_entries.items())
        keys.push_back(key);
    return keys;
}

Json JsonStore::values() const
{
    std::lock_guard lock(m_mutex);
    auto values = Json::array();
    for (auto const& value : m_entries)
        values.push_back(value);
    return values;
}

Json JsonStore::entries() const
{
    std::lock_guard lock(m_mutex);
    auto entries = Json::array();
    for (auto const& [key, value] : m_entries.items())
        entries.push_back(Json::array({key, value}));
    return entries;
}

std::size_t JsonStore::length() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

Result<void> JsonStore::save()
{
    Json snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_saved_generation == m_generation)
            return {};
        // The lock covers only this copy, so other threads can go on changing entries while the
        // text is built and written.
        snapshot = m_entries;
        generation = m_generation;
    }
    std::string text;
    // dump throws on a string that is not valid UTF-8; the file is then left as it was.
    try {
        text = snapshot.dump(2);
    } catch (Json::exception const& error) {
        return make_error("cannot save " + m_path.string() + ": " + error.what());
    }
    SHELL_TRY_VOID(write_file_atomically(m_path, text));
    std::lock_guard lock(m_mutex);
    // Records the generation that was copied, not the current one: if the copy was taken at 5 and
    // a set raised the counter to 6 during the write, 5 is stored and the next save writes again.
    m_saved_generation = generation;
    return {};
}

Result<void> JsonStore::reload()
{
    // A failed read returns before the entries are replaced, so memory stays as it was; a
    // successful one discards unsaved changes.
    replace_entries(SHELL_TRY(read_entries(m_path)));
    return {};
}

}
