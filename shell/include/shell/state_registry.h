#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace shell {

// State objects of the application, one per type, looked up by their type.
class StateRegistry {
public:
    template <typename T>
    void manage(std::shared_ptr<T> state) { m_states[std::type_index(typeid(T))] = std::move(state); }

    template <typename T>
    std::shared_ptr<T> get() const
    {
        auto it = m_states.find(std::type_index(typeid(T)));
        return it == m_states.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> m_states;
};

}
