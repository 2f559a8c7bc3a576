/*
 * Implements a dynamically typed value, its ordered dictionary, and conversion to and from JSON
 * text. Typed reads look into the variant held by a Value and give none or null for another type;
 * equality and the writer switch on the type first, so they can dereference those reads directly.
 * Writing walks the tree recursively and appends to one output string. Reading runs a recursive
 * descent parser whose methods share one position in the text. A failure at any depth travels up
 * as an empty optional, so a partly built tree never reaches the caller.
 */
#include "platform/core/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorn::core {

// Goes through set, so a key given twice is stored once, at its first position and with its last
// value.
Object::Object(std::initializer_list<Entry> init) {
    for (const auto& e : init)
        set(e.first, e.second);
}

// Scans linearly, so the cost grows with the number of entries. The pointer refers into the entry
// vector and is good only until an entry is added or erased.
const Value* Object::find(std::string_view key) const {
    for (const auto& e : entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

Value* Object::find(std::string_view key) {
    for (auto& e : entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

// Skips the search that set makes for each key, which would cost on the order of n² comparisons
// for n entries.
Object Object::withUniqueKeys(std::vector<Entry> entries) {
    Object object;
    object.entries = std::move(entries);
    return object;
}

void Object::set(std::string key, Value value) {
    if (Value* v = find(key)) {
        *v = std::move(value);
        return;
    }
    // Appending may move the vector's storage, which invalidates pointers obtained from find.
    entries.emplace_back(std::move(key), std::move(value));
}

bool Object::erase(std::string_view key) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first == key) {
            // Later entries shift down and keep their order. The iterator is invalid after this,
            // hence the immediate return.
            entries.erase(it);
            return true;
        }
    return false;
}

// Order counts: {a:1, b:2} and {b:2, a:1} are unequal although they hold the same members.
bool Object::operator==(const Object& other) const {
    return entries == other.entries;
}

std::optional<bool> Value::asBool() const {
    if (auto* b = std::get_if<bool>(&data)) return *b;
    return std::nullopt;
}

std::optional<double> Value::asNumber() const {
    if (auto* d = std::get_if<double>(&data)) return *d;
    return std::nullopt;
}

// Points into this Value itself, whereas the array and object reads point to storage that copies
// can share.
const std::string* Value::asString() const {
    return std::get_if<std::string>(&data);
}

const Array* Value::asArray() const {
    auto* a = std::get_if<std::shared_ptr<Array>>(&data);
    return a ? a->get() : nullptr;
}

const Object* Value::asObject() const {
    auto* o = std::get_if<std::shared_ptr<Object>>(&data);
    return o ? o->get() : nullptr;
}

const Value* Value::get(std::string_view key) const {
    const Object* o = asObject();
    return o ? o->find(key) : nullptr;
}

// The type check comes first so that the reads below cannot come back empty. Arrays and objects
// compare by content, even when both sides share storage. NaN is unequal to itself, and so is an
// array that contains it.
bool Value::operator==(const Value& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::Null:
        return true;
    case Type::Bool:
        return *asBool() == *other.asBool();
    case Type::Number:
        return *asNumber() == *other.asNumber();
    case Type::String:
        return *asString() == *other.asString();
    case Type::Array:
        return *asArray() == *other.asArray();
    case Type::Object:
        return *asObject() == *other.asObject();
    }
    return false;
}

const char* Value::typeName(Type t) {
    switch (t) {
    case Type::Null:
        return "null";
    case Type::Bool:
        return "boolean";
    case Type::Number:
        return "number";
    case Type::String:
        return "string";
    case Type::Array:
        return "array";
    case Type::Object:
        return "object";
    }
    // Reached only when t holds a number that names no enumerator.
    return "?";
}

namespace {

void writeString(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so that UTF-8 bytes of 0x80 and up do not count as negative and fall into the
    // control character branch; they pass through unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void writeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Whole numbers below 1e15 print all their digits, so 100000 does not become 1e+05. From 1e15
    // on, the shortest form is used, here 1e+15.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        // Negative zero passes the test above and formats as "-0"; the sign is dropped.
        out += (std::string(buf) == "-0") ? "0" : buf;
        return;
    }
    // 17 significant digits read back any double exactly, so this is the fallback when nothing
    // shorter does. 0.1 already succeeds at one digit; the sum 0.1 + 0.2 needs all 17 and prints
    // as 0.30000000000000004.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // Prefer the shortest text that reads back as the same number.
    for (int prec = 1; prec < 17; ++prec) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", prec, d);
        if (std::strtod(shorter, nullptr) == d) {
            out += shorter;
            return;
        }
    }
    out += buf;
}

// Here depth counts the enclosing containers and affects only the indent, two spaces per level.
// Elements go one level deeper than their brackets, so the closing bracket lines up with the line
// that opened it.
void write(std::string& out, const Value& v, bool pretty, int depth) {
    auto newline = [&](int d) {
        if (!pretty) return;
        out += '\n';
        out.append(static_cast<std::size_t>(d) * 2, ' ');
    };
    switch (v.type()) {
    case Value::Type::Null:
        out += "null";
        break;
    case Value::Type::Bool:
        out += *v.asBool() ? "true" : "false";
        break;
    case Value::Type::Number:
        writeNumber(out, *v.asNumber());
        break;
    case Value::Type::String:
        writeString(out, *v.asString());
        break;
    case Value::Type::Array: {
        const Array& a = *v.asArray();
        out += '[';
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i) out += ',';
            newline(depth + 1);
            write(out, a[i], pretty, depth + 1);
        }
        // Without this test an empty array would be split over two lines instead of printing as
        // [].
        if (!a.empty()) newline(depth);
        out += ']';
        break;
    }
    case Value::Type::Object: {
        const Object& o = *v.asObject();
        out += '{';
        bool first = true;
        for (const auto& [k, val] : o) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            writeString(out, k);
            out += pretty ? ": " : ":";
            write(out, val, pretty, depth + 1);
        }
        if (!o.empty()) newline(depth);
        out += '}';
        break;
    }
    }
}

// Holds a view, so the text must outlive the parser; the values it returns own their strings. The
// string, array and object methods are entered with pos on the opening character and on success
// leave it just past the closing one. After a failure pos may be anywhere, and parsing stops.
class Parser {
public:
    explicit Parser(std::string_view t) : text(t) {}

    std::optional<Value> parseDocument() {
        auto v = parseValue(0);
        skipSpace();
        // Only white space may follow the value: "1 2" gives none, and so does empty text.
        if (!v || pos != text.size()) return std::nullopt;
        return v;
    }

private:
    // The outermost value has depth 0, so 513 arrays can nest and a 514th is refused.
    static constexpr int maxDepth = 512; // deep nesting is refused, not recursed into

    void skipSpace() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
    }
    // Moves pos only on a match, so callers can try one word after another. Near the end of the
    // text substr yields a shorter piece, which does not match.
    bool consume(std::string_view word) {
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }

    std::optional<Value> parseValue(int depth) {
        if (depth > maxDepth) return std::nullopt;
        skipSpace();
        if (pos >= text.size()) return std::nullopt;
        char c = text[pos];
        if (c == '{') return parseObject(depth);
        if (c == '[') return parseArray(depth);
        if (c == '"') {
            auto s = parseString();
            if (!s) return std::nullopt;
            return Value(std::move(*s));
        }
        if (consume("true")) return Value(true);
        if (consume("false")) return Value(false);
        if (consume("null")) return Value(nullptr);
        // Whatever remains must be a number; any other character fails for want of a digit. That
        // is also how the trailing comma in [1,] is refused.
        return parseNumber();
    }

    // Checks the shape before converting, because strtod alone would also take hex, inf and nan.
    // At least one digit must follow the optional sign, the point and the exponent mark, so "1."
    // and "2e+" give none.
    std::optional<Value> parseNumber() {
        std::size_t start = pos;
        if (pos < text.size() && text[pos] == '-') ++pos;
        auto digits = [&] {
            std::size_t s = pos;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                ++pos;
            return pos - s;
        };
        if (digits() == 0) return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (digits() == 0) return std::nullopt;
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
            if (digits() == 0) return std::nullopt;
        }
        // strtod needs a terminated string, which a view into the text does not provide.
        std::string num(text.substr(start, pos - start));
        return Value(std::strtod(num.c_str(), nullptr));
    }

    // Spreads the code point over one to four bytes, six bits in each continuation byte: 0x20AC
    // becomes E2 82 AC.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Shifts in four bits per digit, so "00e9" gives 0xE9. The length check up front lets the loop
    // read without testing the end again.
    std::optional<unsigned> hex4() {
        if (pos + 4 > text.size()) return std::nullopt;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[pos++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    std::optional<std::string> parseString() {
        ++pos; // opening quote
        std::string out;
        while (pos < text.size()) {
            char c = text[pos++];
            if (c == '"') return out;
            // JSON allows control characters in a string only when escaped.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= text.size()) return std::nullopt;
            char e = text[pos++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto cp = hex4();
                if (!cp) return std::nullopt;
                unsigned code = *cp;
                if (code >= 0xD800 && code < 0xDC00 && consume("\\u")) {
                    auto lo = hex4();
                    if (!lo) return std::nullopt;
                    if (*lo >= 0xDC00 && *lo < 0xE000)
                        code = 0x10000 + ((code - 0xD800) << 10) + (*lo - 0xDC00);
                    else
                        code = 0xFFFD;
                } else if (code >= 0xD800 && code < 0xE000) {
                    // A surrogate standing alone is no character and becomes U+FFFD. In this
                    // branch consume has not moved pos, so the text after it is read as usual.
                    code = 0xFFFD;
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    std::optional<Value> parseArray(int depth) {
        ++pos;
        Array items;
        skipSpace();
        if (consume("]")) return Value(std::move(items));
        while (true) {
            // The extra level is what makes the depth limit take effect for nested containers.
            auto v = parseValue(depth + 1);
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
            skipSpace();
            if (consume(",")) continue;
            if (consume("]")) return Value(std::move(items));
            return std::nullopt;
        }
    }

    std::optional<Value> parseObject(int depth) {
        ++pos;
        Object obj;
        skipSpace();
        if (consume("}")) return Value(std::move(obj));
        while (true) {
            skipSpace();
            // Tested again after each comma, so {"a":1,} is refused.
            if (pos >= text.size() || text[pos] != '"') return std::nullopt;
            auto key = parseString();
            if (!key) return std::nullopt;
            skipSpace();
            if (!consume(":")) return std::nullopt;
            auto v = parseValue(depth + 1);
            if (!v) return std::nullopt;
            // A repeated key replaces the earlier value: {"a":1,"b":2,"a":3} gives a = 3, still
            // ahead of b.
            obj.set(std::move(*key), std::move(*v));
            skipSpace();
            if (consume(",")) continue;
            if (consume("}")) return Value(std::move(obj));
            return std::nullopt;
        }
    }

    std::string_view text;
    std::size_t pos = 0;
};

} // namespace

std::string Value::toJson(bool pretty) const {
    std::string out;
    write(out, *this, pretty, 0);
    return out;
}

std::optional<Value> Value::fromJson(std::string_view text) {
    return Parser(text).parseDocument();
}

} // namespace vorn::core
