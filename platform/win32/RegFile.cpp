// REGEDIT4 text: reading with every damage tolerated, writing in the form regedit itself uses
// (strings quoted with \\ and \" escaped, dword:xxxxxxxx, hex:.. and hex(N):.. wrapped at 80
// columns with a trailing backslash).
#include "platform/win32/RegFile.h"

#include <algorithm>

namespace vx::win::reg {
namespace {

// Turns registry text into a Tree and back. The tree is a flat map from lower-case path to key,
// each key holding a map from lower-case value name to value, while the original spelling is kept
// in path and name for writing. Parse reads section lines through SplitPath and EnsureKey to
// choose the current key, then passes each joined value line to ApplyValueLine and ParseData.
// Unreadable lines are skipped one by one; only a bad header makes Parse fail. Serialize writes
// what Parse can read back, with hex as the form for data that has no plainer one.
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
// The longest logical line worth reading: a value of the largest size in hex, with some slack.
constexpr size_t kMaxLogicalLine = kMaxValueBytes * 3 + kMaxValueNameChars * 2 + 1024;

// Takes an unsigned char so that bytes from 0x80 up are not seen as negative; they pass as
// ordinary characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A carriage return is stripped only at the end, where it can be left over from a line ending.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == Lower(prefix);
}

// A quoted string starting at s[0] == '"'. Sets `out` and the index just past the closing quote.
bool ParseQuoted(std::string_view s, std::string& out, size_t& end) {
    out.clear();
    // Starts after the opening quote. An escape consumes two characters and adds one, so an
    // escaped quote does not end the string.
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            end = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                return false; // only \\ and \" exist
            out.push_back(s[++i]);
            continue;
        }
        out.push_back(c);
        if (out.size() > kMaxValueBytes)
            return false;
    }
    return false; // no closing quote
}

bool ParseHexNumber(std::string_view s, uint32_t& out) {
    // At most eight digits are taken, so the 32-bit sum below cannot overflow. The output stays
    // unchanged on failure.
    if (s.empty() || s.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        v = v * 16 + uint32_t(d);
    }
    out = v;
    return true;
}

// "01,02, ab ,ff," -> bytes. A trailing comma is allowed (regedit leaves one before a line break).
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
    out.clear();
    s = Trim(s);
    // No digits at all is valid and means a value with empty data.
    if (s.empty())
        return true;
    size_t i = 0;
    while (i < s.size()) {
        // For "01,02," the items start at 0 and 3, then i becomes 6, the length, and the loop ends
        // before an empty item arises. In "01,,02" the empty item is met and the data is refused.
        size_t j = s.find(',', i);
        if (j == std::string_view::npos)
            j = s.size();
        const std::string_view item = Trim(s.substr(i, j - i));
        if (item.empty())
            return false;
        uint32_t v = 0;
        // A single digit is accepted as a byte, so "a" reads as 0x0a.
        if (item.size() > 2 || !ParseHexNumber(item, v))
            return false;
        if (out.size() >= kMaxValueBytes)
            return false;
        out.push_back(uint8_t(v));
        i = j + 1;
    }
    return true;
}

// The data after '=': a value to set (true, *remove false), a removal (true, *remove true) or
// something unreadable (false).
bool ParseData(std::string_view s, Value& v, bool& remove) {
    remove = false;
    s = Trim(s);
    if (s == "-") {
        remove = true;
        return true;
    }
    if (!s.empty() && s.front() == '"') {
        std::string text;
        size_t end = 0;
        // Only blanks may follow the closing quote; other text makes the line unreadable.
        if (!ParseQuoted(s, text, end) || !Trim(s.substr(end)).empty())
            return false;
        v.type = REG_SZ;
        v.data.assign(text.begin(), text.end());
        // String data is held with its terminating zero, which IsPlainString expects and Serialize
        // takes off again.
        v.data.push_back(0);
        return true;
    }
    if (StartsWithNoCase(s, "dword:")) {
        uint32_t x = 0;
        if (!ParseHexNumber(Trim(s.substr(6)), x))
            return false;
        v.type = REG_DWORD;
        // Stored lowest byte first: dword:00000102 becomes 02 01 00 00.
        v.data = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
        return true;
    }
    if (StartsWithNoCase(s, "hex:")) {
        v.type = REG_BINARY;
        return ParseHexBytes(s.substr(4), v.data);
    }
    if (StartsWithNoCase(s, "hex(")) {
        // The type is the hex number between the brackets: in "hex(7):" the closing bracket is at
        // 5, so one digit is read from index 4. Empty brackets are refused by ParseHexNumber.
        const size_t close = s.find("):");
        uint32_t type = 0;
        if (close == std::string_view::npos || !ParseHexNumber(s.substr(4, close - 4), type))
            return false;
        v.type = type;
        return ParseHexBytes(s.substr(close + 2), v.data);
    }
    return false;
}

// The line must not be empty, since its first character is read at once. A line that cannot be
// read leaves the key as it was.
void ApplyValueLine(std::string_view line, Key& key) {
    Value v;
    size_t pos = 0;
    if (line.front() == '@') {
        // The name stays empty, which is how the key's default value is stored.
        pos = 1;
    } else if (line.front() == '"') {
        size_t end = 0;
        if (!ParseQuoted(line, v.name, end) || !ValidValueName(v.name))
            return;
        pos = end;
    } else {
        return;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != '=')
        return;
    bool remove = false;
    if (!ParseData(line.substr(pos + 1), v, remove))
        return;
    // Names that differ only in case share one entry; a later line replaces the earlier value
    // together with its spelling.
    const std::string lower = Lower(v.name);
    if (remove)
        key.values.erase(lower);
    else
        key.values[lower] = std::move(v);
}

void DeleteTree(Tree& tree, const std::string& lowerPath) {
    if (lowerPath.empty())
        return; // the root stays
    // The separator belongs to the prefix, so deleting "a\b" takes "a\b\c" along but leaves "a\bc"
    // alone.
    const std::string prefix = lowerPath + "\\";
    for (auto it = tree.keys.begin(); it != tree.keys.end();) {
        // Erasing returns the next iterator, so the loop advances by itself only when nothing was
        // removed.
        if (it->first == lowerPath || it->first.compare(0, prefix.size(), prefix) == 0)
            it = tree.keys.erase(it);
        else
            ++it;
    }
}

// The inverse of ParseQuoted: a backslash goes before each quote and backslash, and nothing else
// is escaped.
void AppendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

bool IsPlainString(const Value& v) {
    // The quoted form is possible only if the data ends in the zero that ParseData would add
    // again; otherwise the exact bytes are written as hex(1).
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0)
        return false;
    // The last byte is left out as the terminator. A zero inside the text would be lost to string
    // readers, and a line break would split the line.
    for (size_t i = 0; i + 1 < v.data.size(); ++i)
        if (v.data[i] == 0 || IsControl(v.data[i]))
            return false;
    return true;
}

// The column passed in is the length of the line so far, so the first line wraps earlier when the
// name is longer.
void AppendHex(std::string& out, const std::vector<uint8_t>& data, size_t column) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
        column += 2;
        if (i + 1 < data.size()) {
            out.push_back(',');
            ++column;
            // A continued line starts at column 2 and grows by 3 per byte, passing 76 after 25
            // bytes at 77; the backslash then makes 78. Breaking only after a comma keeps each
            // byte whole when Parse joins the lines.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

} // namespace

// The root has its own entry under the empty path, on which HasSubkeys relies when it counts keys.
Tree::Tree() { keys[""] = Key{}; }

// Changes ASCII letters only, whatever the locale, and keeps the length, so all map lookups agree
// on the same form.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool SplitPath(std::string_view path, std::vector<std::string_view>& names, bool collapse) {
    names.clear();
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (path.empty())
        return true;
    size_t i = 0;
    while (true) {
        size_t j = path.find('\\', i);
        if (j == std::string_view::npos)
            j = path.size();
        const std::string_view name = path.substr(i, j - i);
        if (name.empty() && collapse) {
            // An empty name at the very end finishes the path; there is nothing after it to go on
            // to.
            if (j == path.size())
                return true;
            i = j + 1;
            continue;
        }
        // Depth is tested before adding, so the list never grows beyond kMaxKeyDepth.
        if (name.empty() || name.size() > kMaxKeyNameChars || names.size() >= kMaxKeyDepth)
            return false;
        for (char c : name)
            if (IsControl(static_cast<unsigned char>(c)))
                return false;
        names.push_back(name);
        if (j == path.size())
            return true;
        i = j + 1;
    }
}

// An empty name is valid and stands for the default value.
bool ValidValueName(std::string_view name) {
    if (name.size() > kMaxValueNameChars)
        return false;
    for (char c : name)
        if (IsControl(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Creates each missing key on the way down, so a key made here has its parents in the tree too.
// With no names it returns the root.
Key& EnsureKey(Tree& tree, const std::vector<std::string_view>& names) {
    std::string lower, path;
    Key* key = &tree.keys[""];
    for (const std::string_view name : names) {
        if (!lower.empty()) {
            lower.push_back('\\');
            path.push_back('\\');
        }
        lower += Lower(name);
        auto it = tree.keys.find(lower);
        if (it == tree.keys.end()) {
            path += name;
            it = tree.keys.emplace(lower, Key{}).first;
            it->second.path = path;
        } else {
            // The spelling of an existing key wins: with Software present, SOFTWARE\Foo is stored
            // with the path Software\Foo.
            path = it->second.path;
        }
        key = &it->second;
    }
    return *key;
}

bool HasSubkeys(const Tree& tree, const std::string& lowerPath) {
    // The root entry is itself in the map, so a second entry means there is a subkey.
    if (lowerPath.empty())
        return tree.keys.size() > 1;
    // Keys below sort right after the prefix "path\\", all together.
    const std::string prefix = lowerPath + "\\";
    // The search needs the separator: "a-b" sorts between "a" and "a\c", so the entry just after
    // "a" may not be one of its subkeys.
    auto it = tree.keys.lower_bound(prefix);
    return it != tree.keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// The output is reset first and holds only an empty root if the header is wrong. A true result
// means the header was found, not that each line was understood.
bool Parse(std::string_view text, Tree& out) {
    out = Tree{};
    // Skips a UTF-8 byte order mark, which would otherwise spoil the header comparison.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t pos = 0;
    bool lastLineCut = false; // the last line had no line end: the file may stop inside it
    auto nextLine = [&](std::string_view& line) {
        if (pos >= text.size())
            return false;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
            lastLineCut = true;
        }
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // After a last line without a line end, pos lies past the text, and the next call returns
        // false.
        pos = end + 1;
        return true;
    };

    std::string_view line;
    bool header = false;
    while (nextLine(line)) {
        const std::string_view t = Trim(line);
        if (t.empty())
            continue;
        // The first line that is not blank decides, and its case must match exactly.
        header = t == "REGEDIT4";
        break;
    }
    if (!header)
        return false;

    Key* current = nullptr;
    std::string logical;
    while (nextLine(line)) {
        std::string_view t = Trim(line);
        if (t.empty() || t.front() == ';')
            continue;
        if (t.front() == '[') {
            // Cleared before the header is checked, so values under an unreadable or deleted
            // section are dropped and not added to the previous key. It also avoids keeping a
            // pointer that DeleteTree could invalidate.
            current = nullptr;
            // The last bracket closes the section, so a key name may contain ']' itself.
            const size_t close = t.rfind(']');
            if (close == std::string_view::npos || close < 1)
                continue;
            std::string_view inner = t.substr(1, close - 1);
            const bool remove = !inner.empty() && inner.front() == '-';
            if (remove)
                inner.remove_prefix(1);
            if (!StartsWithNoCase(inner, kRoot))
                continue;
            inner.remove_prefix(kRoot.size());
            // The root name must be followed by a backslash or by nothing, which rules out longer
            // names such as HKEY_CURRENT_USERS.
            if (!inner.empty() && inner.front() != '\\')
                continue;
            if (!inner.empty())
                inner.remove_prefix(1);
            std::vector<std::string_view> names;
            if (!SplitPath(inner, names))
                continue;
            if (remove) {
                // Builds the same lower-case path that EnsureKey uses as map key. Removing the
                // root itself gives an empty path, which DeleteTree ignores.
                std::string lower;
                for (const auto n : names) {
                    if (!lower.empty())
                        lower += '\\';
                    lower += Lower(n);
                }
                DeleteTree(out, lower);
                continue;
            }
            current = &EnsureKey(out, names);
            continue;
        }
        // A value, possibly continued over several lines by a trailing backslash (hex data only:
        // a quoted string may itself end in an escaped backslash).
        logical.assign(t);
        bool tooLong = false;
        bool more = logical.find("=hex") != std::string::npos && logical.back() == '\\';
        while (more) {
            // Takes off the continuation backslash. Once the value is too long the text has been
            // cleared, and there is no last character to remove.
            if (!tooLong)
                logical.pop_back();
            std::string_view next;
            if (!nextLine(next)) {
                tooLong = true; // the file ends inside the value: it is cut, leave it out
                break;
            }
            next = Trim(next);
            more = !next.empty() && next.back() == '\\';
            // The remaining continuation lines are still consumed, so that none of them is taken
            // for a new value.
            if (tooLong)
                continue;
            if (logical.size() + next.size() > kMaxLogicalLine) {
                tooLong = true;
                logical.clear();
                logical.shrink_to_fit();
                continue;
            }
            logical.append(next);
        }
        // The emptiness test also keeps the precondition of ApplyValueLine.
        if (tooLong || !current || logical.empty())
            continue;
        // Numbers and hex bytes may have lost digits where the file stops; a string still needs its
        // closing quote, so it can be judged.
        if (lastLineCut && logical.find("=\"") == std::string::npos && logical.find("=-") == std::string::npos)
            continue;
        ApplyValueLine(logical, *current);
    }
    return true;
}

std::string Serialize(const Tree& tree) {
    std::string out = "REGEDIT4\n";
    for (const auto& [lower, key] : tree.keys) {
        // An empty root needs no section, but other keys are written even without values, or they
        // would vanish on the next read.
        if (lower.empty() && key.values.empty())
            continue;
        out += "\n[";
        out += kRoot;
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += "]\n";
        for (const auto& [lowerName, v] : key.values) {
            // Remembered so that AppendHex can count the name and type prefix into the first
            // line's width.
            const size_t lineStart = out.size();
            if (v.name.empty())
                out += '@';
            else
                AppendQuoted(out, v.name);
            out += '=';
            if (IsPlainString(v)) {
                // The terminating zero is left out; ParseData puts it back.
                AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                char buf[16];
                // Joins the bytes lowest first, matching ParseData: 02 01 00 00 is written as
                // dword:00000102. A REG_DWORD of another length falls through to the hex form,
                // which keeps its bytes.
                const uint32_t x = uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 |
                                   uint32_t(v.data[3]) << 24;
                static const char digits[] = "0123456789abcdef";
                for (int i = 0; i < 8; ++i)
                    buf[i] = digits[(x >> (28 - 4 * i)) & 15];
                out += "dword:";
                out.append(buf, 8);
            } else {
                if (v.type == REG_BINARY) {
                    out += "hex:";
                } else {
                    static const char digits[] = "0123456789abcdef";
                    out += "hex(";
                    bool started = false;
                    for (int i = 7; i >= 0; --i) {
                        const int d = int((v.type >> (4 * i)) & 15);
                        // Leading zeros are skipped, but the last digit is written regardless:
                        // type 7 gives hex(7) and type 0 gives hex(0).
                        if (d || started || i == 0) {
                            out.push_back(digits[d]);
                            started = true;
                        }
                    }
                    out += "):";
                }
                AppendHex(out, v.data, out.size() - lineStart);
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace vx::win::reg
