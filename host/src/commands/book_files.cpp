/*
 * Stores, loads, deletes and finds book files for the page, each named by an id inside the books
 * directory. An id becomes a path only through stored_book_path, which checks it first, so the
 * handlers share one rule for names. Each handler answers its call once, by a rejection or a
 * result, and returns at once after a rejection.
 */
#include "book_files.h"

#include "atomic_file.h"
#include "shell/os_error.h"
#include "private_directory.h"
#include "regular_file.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel {

namespace {

// The page limits books to 200 MiB; a stored file larger than that was not written by it.
constexpr std::uint64_t STORED_BOOK_LIMIT = 256ull * 1024 * 1024;

// The stored file named by the call's only argument, `id`; a failure rejects the call.
std::optional<std::filesystem::path> path_of_id_argument(shell::Invocation& call, shell::Context& context)
{
    // A missing argument and a refused id end in the same `path` error, so one rejection below
    // covers both. The caller must then return without answering again.
    auto id = shell::Arguments(call).text("id");
    auto path = id ? stored_book_path(context, id.value()) : shell::Result<std::filesystem::path>(std::move(id).take_error());
    if (!path) {
        call.responder->reject(path.error());
        return std::nullopt;
    }
    return std::move(path).value();
}

}

bool is_valid_book_id(std::string_view id)
{
    // "." and ".." contain no forbidden character but name directories, so they need their own
    // test.
    if (id.empty() || id == "." || id == "..")
        return false;
    // The explicit length 4 keeps the NUL in the set; without it the view would end before that
    // character.
    return id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string book_id_refusal_text(std::string_view id)
{
    return "invalid book id \"" + std::string(id) + "\": a book id must be one plain file name";
}

shell::Result<std::filesystem::path> books_dir(shell::Context& context)
{
    auto const& data_dir = context.paths().app_data_dir;
    if (data_dir.empty())
        return shell::make_error("unknown path");
    return data_dir / "books";
}

shell::Result<std::filesystem::path> stored_book_path(shell::Context& context, std::string_view id)
{
    if (!is_valid_book_id(id))
        return shell::make_error(book_id_refusal_text(id));
    auto dir = SHELL_TRY(books_dir(context));
    return dir / std::string(id);
}

void book_save(shell::Invocation& call, shell::Context& context)
{
    shell::Arguments args(call);
    auto id = args.text("id");
    if (!id)
        return call.responder->reject(id.error());
    auto bytes = args.byte_file("bytes");
    if (!bytes)
        return call.responder->reject(bytes.error());
    auto path = stored_book_path(context, id.value());
    if (!path)
        return call.responder->reject(path.error());
    // The directory has to exist before the file can be written into it, so the first save creates
    // it.
    if (auto made = shell::ensure_private_directory(path->parent_path()); !made)
        return call.responder->reject(made.error());
    // A failed re-save keeps the good copy: the new bytes replace the file only once they are on disk.
    if (auto written = shell::write_file_atomically(path.value(), bytes.value()); !written)
        return call.responder->reject(written.error());
    call.responder->resolve(nullptr);
}

void book_load(shell::Invocation& call, shell::Context& context)
{
    auto path = path_of_id_argument(call, context);
    if (!path)
        return;
    auto file = shell::open_regular_file(path->string(), STORED_BOOK_LIMIT);
    if (!file)
        return call.responder->reject(file.error());
    call.responder->resolve_file(std::move(file).value());
}

void book_delete(shell::Invocation& call, shell::Context& context)
{
    auto path = path_of_id_argument(call, context);
    if (!path)
        return;
    // Deleting a book that is not there is a rejection with the system's text, not a silent
    // success.
    if (::unlink(path->c_str()) != 0)
        return call.responder->reject(shell::os_error_text(errno));
    call.responder->resolve(nullptr);
}

void book_exists(shell::Invocation& call, shell::Context& context)
{
    auto id = shell::Arguments(call).text("id");
    if (!id)
        return call.responder->reject(id.error());
    auto path = stored_book_path(context, id.value());
    struct stat attributes;
    // A refused id answers false here instead of rejecting; only a missing or unusable argument
    // rejects. The ok() test comes first because a failed `path` holds no path for stat.
    call.responder->resolve(path.ok() && ::stat(path->c_str(), &attributes) == 0);
}

}
