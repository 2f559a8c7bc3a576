/*
 * Turns each message into a Record and passes it to three outputs: every live Capture, syslog with
 * the arguments hidden, and standard error with the arguments shown while the echo is on. Captures
 * register themselves in a global list for as long as they live, and write copies the record into
 * each of them.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <syslog.h>

namespace vorn::core::log {

namespace {

std::mutex captureMutex;
std::vector<Capture*> captures;
std::atomic<bool> echo{true};

// Replaces each "%s" with the next argument. With one argument "a", "%s of %s" becomes "a of ":
// placeholders without an argument vanish, surplus arguments are ignored, and any other '%' is
// copied as it is.
std::string fill(const std::string& format, const std::vector<std::string>& args, bool redact) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < args.size()) out += redact ? std::string("<private>") : args[next];
            ++next;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

int syslogPriority(Level level) {
    switch (level) {
    case Level::Debug:
        return LOG_DEBUG;
    case Level::Info:
        return LOG_INFO;
    case Level::Error:
        return LOG_ERR;
    }
    return LOG_ERR;
}

} // namespace

std::string Record::text() const {
    return fill(format, args, false);
}
std::string Record::redacted() const {
    return fill(format, args, true);
}

void write(Level level, std::string_view format, std::initializer_list<std::string> args) {
    Record record{level, std::string(format), std::vector<std::string>(args)};
    {
        // Held during the whole loop so that no Capture can be destroyed while it is written to.
        // Lock order is the list's mutex first, then the capture's own.
        std::lock_guard lock(captureMutex);
        for (Capture* c : captures) {
            std::lock_guard inner(c->mutex);
            c->collected.push_back(record);
        }
    }
    ::syslog(syslogPriority(level), "%s", record.redacted().c_str());
    if (echo.load()) std::fprintf(stderr, "vornmedia: %s\n", record.text().c_str());
}

Capture::Capture() {
    std::lock_guard lock(captureMutex);
    captures.push_back(this);
}

Capture::~Capture() {
    std::lock_guard lock(captureMutex);
    std::erase(captures, this);
}

std::vector<Record> Capture::records() const {
    std::lock_guard lock(mutex);
    return collected;
}

std::vector<std::string> Capture::texts() const {
    std::vector<std::string> out;
    for (const auto& r : records())
        out.push_back(r.text());
    return out;
}

bool Capture::contains(std::string_view text) const {
    // Compares whole filled-in texts; a record that merely contains the text does not match.
    auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
}

void setEchoToStandardError(bool on) {
    echo.store(on);
}

} // namespace vorn::core::log
