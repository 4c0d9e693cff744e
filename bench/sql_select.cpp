// Times the library's "all books" query through the sql plugin, as the page runs it at start: 10,000
// rows by default, each with a cover of the given size (a data URL in the real library), from the
// statement to the JSON text that goes to the page. Prints its figures and asserts nothing.
//
//   build/bench_sql_select [rows] [cover bytes] [runs]

#include "lib/library_migrations.h"
#include "recording_responder.h"
#include "sql_plugin.h"
#include "test_context.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using shell::Json;
using Clock = std::chrono::steady_clock;

namespace {

Json call(shell::SqlPlugin& plugin, TestContext& context, std::string const& command, Json args)
{
    auto responder = std::make_shared<RecordingResponder>();
    shell::Invocation invocation{"sql." + command, std::move(args), std::nullopt, responder};
    plugin.handle(command, invocation, context);
    responder->wait();
    if (responder->m_error) {
        std::fprintf(stderr, "sql.%s failed: %s\n", command.c_str(), responder->m_error->c_str());
        std::exit(1);
    }
    return *responder->m_value;
}

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}

int main(int argc, char** argv)
{
    int const rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::size_t const cover_bytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    int const runs = argc > 3 ? std::atoi(argv[3]) : 5;

    TestContext context;
    shell::SqlPlugin plugin({{orvel::LIBRARY_DATABASE, orvel::library_migrations()}});
    std::string const db = orvel::LIBRARY_DATABASE;
    call(plugin, context, "load", {{"db", db}});

    std::string const cover = cover_bytes ? "data:image/jpeg;base64," + std::string(cover_bytes, 'A') : "";
    std::string const insert = "INSERT OR REPLACE INTO library VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    auto start = Clock::now();
    call(plugin, context, "execute", {{"db", db}, {"query", "BEGIN"}});
    for (int i = 0; i < rows; ++i) {
        auto id = "book-" + std::to_string(i);
        Json values = {id, id + ".epub", "Title of book " + std::to_string(i), "Some Author", "epub", 1234567 + i,
            1700000000000LL + i, 1700000000000LL + 7 * i % rows, 1 + i % 300, 300, 90000, cover.empty() ? Json() : Json(cover),
            "Folder", "[\"History\",\"Travel\"]", "0123456789abcdef0123456789abcdef", 0, 1, 0, nullptr, nullptr, "reading",
            nullptr};
        call(plugin, context, "execute", {{"db", db}, {"query", insert}, {"values", std::move(values)}});
    }
    call(plugin, context, "execute", {{"db", db}, {"query", "COMMIT"}});
    std::printf("insert %d rows (cover %zu bytes) in one transaction: %.1f ms\n", rows, cover_bytes, milliseconds_since(start));

    std::vector<double> select_times, answer_times;
    std::size_t answer_size = 0;
    for (int run = 0; run < runs; ++run) {
        start = Clock::now();
        auto all = call(plugin, context, "select", {{"db", db}, {"query", "SELECT * FROM library ORDER BY last_opened DESC"}});
        select_times.push_back(milliseconds_since(start));
        // What the page's responder does with the answer before it crosses into the web view.
        answer_size = Json{{"ok", std::move(all)}}.dump(-1, ' ', false, Json::error_handler_t::replace).size();
        answer_times.push_back(milliseconds_since(start));
    }
    std::ranges::sort(select_times);
    std::ranges::sort(answer_times);
    std::printf("select %d rows: median %.1f ms (best %.1f) to rows; %.1f ms to the page's %.1f MB JSON text; %d runs\n",
        rows, select_times[select_times.size() / 2], select_times.front(), answer_times[answer_times.size() / 2],
        answer_size / 1e6, runs);
}
