#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorn::script {

// Classes that the runtime finds by their runtime name: the application delegate that the process
// entry names, the module list under its fixed name. A static ClassRegistration registers one at
// load time (see ViewManager.h for why its library is linked whole).
template <typename Base> class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Base>()>;

    static ClassRegistry& shared() {
        static ClassRegistry registry;
        return registry;
    }

    void add(std::string name, Factory factory) {
        std::lock_guard lock(mutex);
        factories[std::move(name)] = std::move(factory);
    }
    bool contains(std::string_view name) const {
        std::lock_guard lock(mutex);
        return factories.find(name) != factories.end();
    }
    // A new instance of the class registered under the name; null when there is none.
    std::shared_ptr<Base> make(std::string_view name) const {
        Factory factory;
        {
            std::lock_guard lock(mutex);
            auto it = factories.find(name);
            if (it == factories.end()) return nullptr;
            factory = it->second;
        }
        return factory();
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, Factory, std::less<>> factories;
};

template <typename Base, typename T> class ClassRegistration {
public:
    explicit ClassRegistration(std::string name) {
        ClassRegistry<Base>::shared().add(std::move(name), [] { return std::make_shared<T>(); });
    }
};

} // namespace vorn::script
