#pragma once

#include "recording_responder.h"
#include "sql_plugin.h"
#include "test_context.h"

#include <gtest/gtest.h>

// Calls one sql plugin the way the page does and waits for each answer. A new caller on the same
// context stands for a later run of the program over the same application data folder.
class SqlCaller {
public:
    SqlCaller(TestContext& context, shell::SqlDatabases databases,
        std::map<std::string, shell::SqlRecoveryStep> recovery_steps = {})
        : m_context(context)
        , m_plugin(std::move(databases), std::move(recovery_steps))
    {
    }

    std::shared_ptr<RecordingResponder> send(std::string const& command, shell::Json args)
    {
        auto responder = std::make_shared<RecordingResponder>();
        shell::Invocation call{"sql." + command, std::move(args), std::nullopt, responder};
        EXPECT_TRUE(m_plugin.handle(command, call, m_context)) << command;
        return responder;
    }

    shell::Json ok(std::string const& command, shell::Json args)
    {
        auto answer = send(command, args);
        answer->wait();
        EXPECT_FALSE(answer->m_error) << command << " " << args.dump() << ": " << answer->m_error.value_or("");
        return answer->m_value.value_or(shell::Json("no answer"));
    }

    std::string refused(std::string const& command, shell::Json args)
    {
        auto answer = send(command, args);
        answer->wait();
        EXPECT_FALSE(answer->m_value) << command << " " << args.dump() << " answered " << answer->m_value->dump();
        return answer->m_error.value_or("no error");
    }

    shell::Json execute(std::string const& db, std::string const& query, shell::Json values = shell::Json::array())
    {
        return ok("execute", {{"db", db}, {"query", query}, {"values", std::move(values)}});
    }

    shell::Json select(std::string const& db, std::string const& query, shell::Json values = shell::Json::array())
    {
        return ok("select", {{"db", db}, {"query", query}, {"values", std::move(values)}});
    }

    // The one column of each row of a select, in row order.
    shell::Json column(std::string const& db, std::string const& query)
    {
        shell::Json values = shell::Json::array();
        for (auto const& row : select(db, query))
            values.push_back(row.front());
        return values;
    }

    std::string failure(std::string const& db, std::string const& query, shell::Json values = shell::Json::array())
    {
        return refused("execute", {{"db", db}, {"query", query}, {"values", std::move(values)}});
    }

private:
    TestContext& m_context;
    shell::SqlPlugin m_plugin;
};
