#pragma once

#include "shell/json.h"
#include "shell/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace shell {

// One store file: a JSON object of keys and values, held in memory in the order in which the keys were
// first set (ordered JSON keeps that order through save and load) and written back whole on save.
// The entry operations are safe from any thread; save and reload do file work and must not overlap for
// one store (the store plugin runs them on the store's serial queue).
class JsonStore {
public:
    // A missing file gives the defaults. A corrupt file (not JSON, or not a JSON object) is reported on
    // stderr, kept aside under a new name beside it (never deleted) and replaced by the defaults.
    static Result<std::unique_ptr<JsonStore>> open(std::filesystem::path path, Json defaults);

    std::filesystem::path const& path() const { return m_path; }

    std::optional<Json> get(std::string const& key) const;
    bool has(std::string const& key) const;
    void set(std::string const& key, Json value);
    bool erase(std::string const& key);
    void clear();
    void reset();
    Json keys() const;
    Json values() const;
    Json entries() const;
    std::size_t length() const;

    // Writes the entries as they are when the save starts, atomically. A save with nothing changed since
    // the last one this store made or read skips the write: a burst of saves costs one write.
    Result<void> save();
    // Replaces the entries by the file's (the defaults when it is missing or corrupt).
    Result<void> reload();

private:
    JsonStore(std::filesystem::path path, Json defaults) : m_path(std::move(path)), m_defaults(std::move(defaults)) {}
    void replace_entries(std::optional<Json> from_file);

    std::filesystem::path const m_path;
    Json const m_defaults;
    mutable std::mutex m_mutex;
    Json m_entries = Json::object();
    std::uint64_t m_generation = 0;
    std::optional<std::uint64_t> m_saved_generation; // the generation the file holds, when known
};

}
