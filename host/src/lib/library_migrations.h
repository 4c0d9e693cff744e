#pragma once

#include "shell/sql_migration.h"

#include <vector>

namespace orvel {

// The connection text under which the page opens the library database.
inline constexpr char LIBRARY_DATABASE[] = "sqlite:orvel.db";

// The library database's migrations, oldest first. One that has shipped never changes: a new change to
// the database's form is a new migration with the next version.
std::vector<shell::SqlMigration> library_migrations();

}
