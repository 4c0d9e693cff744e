#pragma once

#include "shell/plugin.h"

#include <memory>

namespace shell {

class StoreTable;

// Key-value store files in the application data folder, each one JSON object kept in key order. The page
// loads a store by its bare file name, which ends in ".json", and gets a resource id; loading the same
// name again in a run gives the same store. Entry commands answer from memory; load, save and reload do
// their file work on workers, and the file work of one store runs in call order, one piece at a time.
class StorePlugin final : public Plugin {
public:
    StorePlugin();
    ~StorePlugin() override;

    std::string_view name() const override { return "store"; }
    bool handle(std::string_view command, Invocation& call, Context& context) override;

private:
    std::shared_ptr<StoreTable> m_table;
};

}
