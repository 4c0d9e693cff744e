#pragma once

#include "sql_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

// Reads a database file directly, as another program would, for what the page's statements may not see:
// the rows of the query as objects keyed by column name.
inline shell::Json read_database_file(std::filesystem::path const& file, std::string const& query)
{
    sqlite3* db = nullptr;
    auto rows = shell::Json::array();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &raw, nullptr) == SQLITE_OK) {
            shell::SqlStatement statement(raw);
            auto const names = shell::column_names(raw);
            while (sqlite3_step(raw) == SQLITE_ROW)
                rows.push_back(shell::read_row(raw, names));
        }
    }
    if (sqlite3_errcode(db) != SQLITE_OK)
        ADD_FAILURE() << file << ": " << query << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
}
