#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::core::log {

enum class Level { Debug, Info, Error };

// One message of the system log: a format with "%s" placeholders and its string arguments.
// Arguments are private by default: the system log shows them as "<private>"; standard error,
// the developer's console, shows them in full.
struct Record {
    Level level = Level::Error;
    std::string format;
    std::vector<std::string> args;

    std::string text() const;     // arguments filled in
    std::string redacted() const; // arguments as "<private>"
};

void write(Level level, std::string_view format, std::initializer_list<std::string> args = {});
inline void error(std::string_view format, std::initializer_list<std::string> args = {}) {
    write(Level::Error, format, args);
}
inline void info(std::string_view format, std::initializer_list<std::string> args = {}) {
    write(Level::Info, format, args);
}

// Collects every record written while it lives (on any thread); tests read them.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Record> records() const;
    // The texts (arguments filled in) of the records written so far.
    std::vector<std::string> texts() const;
    bool contains(std::string_view text) const;

private:
    friend void write(Level, std::string_view, std::initializer_list<std::string>);
    mutable std::mutex mutex;
    std::vector<Record> collected;
};

// Quiets standard error (tests that provoke errors on purpose); syslog and captures still see all.
void setEchoToStandardError(bool on);

} // namespace vorn::core::log
