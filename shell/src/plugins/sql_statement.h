#pragma once

#include "shell/json.h"
#include "shell/result.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace shell {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};

// One compiled statement, finalized when it goes.
using SqlStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Binds one JSON value to each placeholder, in order, by the value's own type: null, a number (integer
// or real), a text; true and false as 1 and 0; a list or an object as its JSON text. The list must
// hold exactly as many values as the statement has placeholders. The texts are bound without copying,
// so `values` must outlive the statement's use.
Result<void> bind_values(sqlite3_stmt* statement, Json const& values);

// The names of the result columns, in column order.
std::vector<std::string> column_names(sqlite3_stmt* statement);

// The current row as an object keyed by column name: INTEGER and REAL as numbers, TEXT as a string,
// NULL as null and a BLOB as a list of byte values.
Json read_row(sqlite3_stmt* statement, std::vector<std::string> const& names);

}
