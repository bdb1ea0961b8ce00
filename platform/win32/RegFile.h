// The registry's text form: HKEY_CURRENT_USER as a REGEDIT4 (.reg) file. Parsing treats the file as
// outside input: whatever cannot be read is left out, limits keep every value and line bounded, and
// nothing is trusted to be well formed. Private to platform/win32/.
#pragma once

#include "platform/Win32.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vx::win::reg {

// Limits of the documented registry, and of what the file may make us hold.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxValueNameChars = 16383;
constexpr size_t kMaxValueBytes = 1u << 20;  // 1 MiB per value
constexpr size_t kMaxFileBytes = 64u << 20;   // a bigger file is not read at all

struct Value {
    std::string name; // as written; "" is the key's default value
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

struct Key {
    std::string path;                   // as written, relative to HKEY_CURRENT_USER; "" is the root
    std::map<std::string, Value> values; // by lower-case name
};

// Keys by lower-case path. The root "" is always present.
struct Tree {
    std::map<std::string, Key> keys;
    Tree();
};

std::string Lower(std::string_view s);

// A key path relative to HKEY_CURRENT_USER split into its names; false when it is not one
// (an empty name, a name too long or with control characters, too deep). A single trailing
// backslash is allowed; `collapse` skips empty names between backslashes, as the registry
// functions do.
bool SplitPath(std::string_view path, std::vector<std::string_view>& names, bool collapse = false);
bool ValidValueName(std::string_view name);

// Creates the key and every key above it, keeping the case of names already there.
Key& EnsureKey(Tree& tree, const std::vector<std::string_view>& names);
// Whether the key has keys below it.
bool HasSubkeys(const Tree& tree, const std::string& lowerPath);

// Reads a .reg text. Returns false (and an empty tree) when the text is not a REGEDIT4 file at all;
// otherwise every line that can be read is applied and the others are skipped.
bool Parse(std::string_view text, Tree& out);
// The clean text of a tree.
std::string Serialize(const Tree& tree);

} // namespace vx::win::reg
