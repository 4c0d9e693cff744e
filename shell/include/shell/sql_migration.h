#pragma once

#include <map>
#include <string>
#include <vector>

namespace shell {

// One forward-only change to a database's form. The sql plugin applies each version once per database,
// in version order, as one transaction, and records it there.
struct SqlMigration {
    int version = 0;
    std::string description;
    std::string sql; // one or more statements
};

// The databases the page may load, by connection text ("sqlite:orvel.db"), each with its migrations.
using SqlDatabases = std::map<std::string, std::vector<SqlMigration>>;

}
