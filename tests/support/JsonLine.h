/*
 * Parses one log line by recursive descent: parse runs a Reader over the text, and the Reader's
 * object, value and string methods call one another for nested objects and arrays while filling
 * the map of fields. The accessors then look names up, and any absent name gives one shared empty
 * Null value. A Reader keeps only a reference to the text and a byte position, and each method
 * moves that position past what it accepted. The text must outlive the Reader, as it does inside
 * parse. A failed parse leaves no fields, only the error.
 */
#pragma once
// One line of the job log as a test reads it: a JSON object of strings,
// numbers, true, false, null and nested objects or arrays. Strict enough to
// catch a torn or badly escaped line; without Qt, so that the suites that
// read the log build wherever the jobs do.

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

class JsonLine {
public:
    struct Value {
        // Kind says which of the members below holds the value; Null leaves them all at their
        // defaults.
        enum class Kind { Null, Bool, Number, Text, Object, Array } kind = Kind::Null;
        bool flag = false;
        double number = 0;
        std::string text;
        // A shared pointer can hold a JsonLine while the class is still incomplete here, so
        // objects can nest.
        std::shared_ptr<JsonLine> object;
        std::vector<Value> items;
    };

    // Empty with error() set when line is not one whole JSON object.
    static JsonLine parse(const std::string& line)
    {
        JsonLine result;
        Reader reader{line};
        reader.skipSpace();
        // The comma expression skips trailing space before the length test, so only space may
        // follow the closing brace; for "{} x" the test fails and the message names byte 3.
        if (!reader.object(result) || (reader.skipSpace(), reader.at != line.size())) {
            // Without this, a partly read object would keep the fields read before the fault.
            result.fields.clear();
            result.failure = "not a JSON object at byte " + std::to_string(reader.at) + ": " + line;
        }
        return result;
    }

    bool ok() const { return failure.empty(); }
    const std::string& error() const { return failure; }
    bool contains(const std::string& name) const { return fields.count(name) != 0; }
    const Value& value(const std::string& name) const
    {
        // Missing names yield this one Null value, so text gives empty, number 0 and flag false.
        static const Value none;
        const auto found = fields.find(name);
        return found == fields.end() ? none : found->second;
    }
    // The text of a string field; empty when missing or of another kind.
    std::string text(const std::string& name) const { return value(name).text; }
    double number(const std::string& name) const { return value(name).number; }
    // The cast truncates toward zero: 2.9 gives 2, -2.9 gives -2.
    int integer(const std::string& name) const { return static_cast<int>(value(name).number); }
    bool flag(const std::string& name) const { return value(name).flag; }
    // The map orders names by byte value, not by their order in the line.
    const std::map<std::string, Value>& all() const { return fields; }

private:
    struct Reader {
        const std::string& s;
        std::size_t at = 0;

        void skipSpace()
        {
            while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n'))
                ++at;
        }
        // Skips space first, then consumes c only if it is next; word, by contrast, skips nothing.
        bool take(char c)
        {
            skipSpace();
            if (at < s.size() && s[at] == c) {
                ++at;
                return true;
            }
            return false;
        }
        bool word(const char* w)
        {
            const std::string text(w);
            if (s.compare(at, text.size(), text) != 0)
                return false;
            at += text.size();
            return true;
        }
        // Encodes a code point in UTF-8; for 0xE9 the two bytes are 0xC0|3 = 0xC3 and 0x80|0x29 =
        // 0xA9.
        static void appendUtf8(std::string& out, unsigned code)
        {
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (code >> 18));
                out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        }
        // Reads exactly four hex digits of either case into code, moving at past each one; fails
        // if fewer than four bytes remain or one is not a digit.
        bool hex4(unsigned& code)
        {
            if (at + 4 > s.size())
                return false;
            code = 0;
            for (int i = 0; i < 4; ++i) {
                const char c = s[at++];
                code <<= 4;
                if (c >= '0' && c <= '9')
                    code |= static_cast<unsigned>(c - '0');
                else if (c >= 'a' && c <= 'f')
                    code |= static_cast<unsigned>(c - 'a' + 10);
                else if (c >= 'A' && c <= 'F')
                    code |= static_cast<unsigned>(c - 'A' + 10);
                else
                    return false;
            }
            return true;
        }
        bool string(std::string& out)
        {
            if (!take('"'))
                return false;
            while (at < s.size()) {
                const char c = s[at++];
                if (c == '"')
                    return true;
                // A raw control byte must be escaped in JSON, so one left bare marks a badly
                // written line; bytes of 0x80 and above pass through unchanged.
                if (static_cast<unsigned char>(c) < 0x20)
                    return false;
                if (c != '\\') {
                    out += c;
                    continue;
                }
                if (at >= s.size())
                    return false;
                const char e = s[at++];
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code))
                        return false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        unsigned low = 0;
                        if (!word("\\u") || !hex4(low) || low < 0xDC00 || low >= 0xE000)
                            return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, code);
                    break;
                }
                default: return false;
                }
            }
            // The text ended before the closing quote.
            return false;
        }
        // Dispatches on the first byte after space; kind is set before the contents are read, so a
        // false return leaves v partly filled.
        bool value(Value& v)
        {
            skipSpace();
            if (at >= s.size())
                return false;
            const char c = s[at];
            if (c == '"') {
                v.kind = Value::Kind::Text;
                return string(v.text);
            }
            if (c == '{') {
                v.kind = Value::Kind::Object;
                v.object = std::make_shared<JsonLine>();
                return object(*v.object);
            }
            if (c == '[') {
                v.kind = Value::Kind::Array;
                ++at;
                // An empty array; otherwise a value must follow every comma, so "[1,]" fails when
                // the number reader finds ']'.
                if (take(']'))
                    return true;
                do {
                    v.items.emplace_back();
                    if (!value(v.items.back()))
                        return false;
                } while (take(','));
                return take(']');
            }
            if (word("true") || word("false")) {
                v.kind = Value::Kind::Bool;
                // Only "true" ends in "ue"; "false" ends in "se".
                v.flag = s[at - 1] == 'e' && s[at - 2] == 'u';
                return true;
            }
            // null leaves kind at its default of Null.
            if (word("null"))
                return true;
            const char* begin = s.c_str() + at;
            char* end = nullptr;
            v.number = std::strtod(begin, &end);
            // strtod alone would also take forms such as "inf" or "+1", so the first byte must be
            // a minus sign or a digit; at then moves only past what strtod read.
            if (end == begin || !(c == '-' || (c >= '0' && c <= '9')))
                return false;
            v.kind = Value::Kind::Number;
            at += static_cast<std::size_t>(end - begin);
            return true;
        }
        bool object(JsonLine& out)
        {
            if (!take('{'))
                return false;
            if (take('}'))
                return true;
            do {
                std::string name;
                skipSpace();
                // A name must be a quoted string followed by a colon, so {a:1} fails here.
                if (!string(name) || !take(':'))
                    return false;
                Value v;
                if (!value(v))
                    return false;
                // A repeated name overwrites the earlier one, so the last value wins.
                out.fields[name] = std::move(v);
            } while (take(','));
            return take('}');
        }
    };

    // Cleared on failure, so fields and a non-empty failure never come together.
    std::map<std::string, Value> fields;
    // Empty exactly when parse succeeded; ok tests this.
    std::string failure;
};
