#pragma once

#include "shell/plugin.h"
#include "shell/sql_migration.h"
#include "sql_recovery.h"

#include <map>
#include <memory>
#include <string>

namespace shell {

// SQLite databases for the page: load, execute, select and close, each naming its database by
// connection text ("sqlite:orvel.db", a file in the application data folder). Only the databases the
// application registered load; the first load of one in a run applies its migrations. Each database
// has a thread of its own, on which its statements run in call order. A database that SQLite cannot read
// when it is first loaded is kept aside and replaced by a new one holding what could be read back from
// it (running the database's recovery step, if it has one); `recovery` answers what was done, or null.
class SqlPlugin final : public Plugin {
public:
    explicit SqlPlugin(SqlDatabases databases, std::map<std::string, SqlRecoveryStep> recovery_steps = {});
    ~SqlPlugin() override;

    std::string_view name() const override { return "sql"; }
    bool handle(std::string_view command, Invocation& call, Context& context) override;

private:
    struct Channel;
    enum class Answer { Changes, Rows };

    void load(Invocation& call, Context& context);
    void run(Invocation& call, Answer answer);
    void close(Invocation& call);
    void recovery(Invocation& call);

    SqlDatabases m_databases;
    std::map<std::string, SqlRecoveryStep> m_recovery_steps;
    // Touched on the UI thread only; a channel lasts as long as the plugin, so tasks may refer to it.
    std::map<std::string, std::unique_ptr<Channel>> m_channels;
};

}
