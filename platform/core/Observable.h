#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace vorn::core {

// Key-value observation with new values only: observers are told of every change after it is made,
// on the thread that made it. An observation lasts until its handle is invalidated or dropped.
template <typename T> class Observable {
public:
    class Handle {
    public:
        Handle() = default;
        ~Handle() { invalidate(); }
        Handle(Handle&&) noexcept = default;
        Handle& operator=(Handle&& o) noexcept {
            invalidate();
            alive = std::move(o.alive);
            return *this;
        }
        void invalidate() {
            if (alive) *alive = false;
            alive.reset();
        }
        bool isValid() const { return alive && *alive; }

    private:
        friend class Observable;
        std::shared_ptr<bool> alive;
    };

    explicit Observable(T initial = T{}) : current(std::move(initial)) {}

    const T& get() const { return current; }
    void set(T value) {
        current = std::move(value);
        auto copy = observers;
        for (auto& o : copy)
            if (*o.alive) o.fn(current);
        std::erase_if(observers, [](const auto& o) { return !*o.alive; });
    }

    [[nodiscard]] std::unique_ptr<Handle> observe(std::function<void(const T&)> fn) {
        auto h = std::make_unique<Handle>();
        h->alive = std::make_shared<bool>(true);
        observers.push_back({h->alive, std::move(fn)});
        return h;
    }

    std::size_t observerCount() const {
        std::size_t n = 0;
        for (auto& o : observers)
            n += *o.alive ? 1 : 0;
        return n;
    }

private:
    struct Observer {
        std::shared_ptr<bool> alive;
        std::function<void(const T&)> fn;
    };
    T current;
    std::vector<Observer> observers;
};

} // namespace vorn::core
