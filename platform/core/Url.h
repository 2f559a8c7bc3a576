#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::core {

// A URL reference as RFC 3986 reads it. Text that needs escaping (spaces and the like) and the
// empty text are no URL; relative references and plain paths are.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);
    // A file URL for an absolute or relative path (escaped as needed).
    static Url fromPath(std::string_view path);

    const std::string& absoluteString() const { return text; }
    const std::string& scheme() const { return schemePart; } // lower case; empty for a relative reference
    const std::string& host() const { return hostPart; }
    bool isFileUrl() const { return schemePart == "file"; }
    // The path, percent-decoded ("/a b" for "file:///a%20b"); for a relative reference its path.
    std::string path() const;
    // Where the data is on disk: the path of a file URL or of a reference without scheme; none else.
    std::optional<std::string> filePath() const;

    bool operator==(const Url& other) const { return text == other.text; }

private:
    std::string text;
    std::string schemePart;
    std::string hostPart;
    std::string pathPart; // still escaped
};

std::string percentDecode(std::string_view text);

} // namespace vorn::core
