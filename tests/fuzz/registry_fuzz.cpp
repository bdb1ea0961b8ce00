// The registry file parser over arbitrary text: nothing it reads may crash it or make it hold more
// than its limits, and whatever it reads must survive a save and a reload unchanged (the tree, and
// the saved text itself), or a setting would change each time the file is written. The same bytes
// also build a tree as the registry functions would (any key and value names they accept, any
// type and data), which must read back whole from its saved text.
#include "platform/win32/RegFile.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>
#include <vector>

namespace {

using namespace vx::win::reg;

bool SameTree(const Tree& a, const Tree& b) {
    if (a.keys.size() != b.keys.size())
        return false;
    for (auto ia = a.keys.begin(), ib = b.keys.begin(); ia != a.keys.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.path != ib->second.path ||
            ia->second.values.size() != ib->second.values.size())
            return false;
        for (auto va = ia->second.values.begin(), vb = ib->second.values.begin(); va != ia->second.values.end();
             ++va, ++vb)
            if (va->first != vb->first || va->second.name != vb->second.name ||
                va->second.type != vb->second.type || va->second.data != vb->second.data)
                return false;
    }
    return true;
}

void CheckLimits(const Tree& t) {
    for (const auto& [lower, key] : t.keys) {
        if (lower != Lower(key.path))
            vxfuzz::Fail("a key filed under another name");
        for (const auto& [name, v] : key.values) {
            if (v.data.size() > kMaxValueBytes)
                vxfuzz::Fail("a value above the size limit");
            if (name != Lower(v.name) || !ValidValueName(v.name))
                vxfuzz::Fail("a value name that could not have been written");
        }
    }
}

void RoundTrip(const Tree& first, const char* what) {
    const std::string saved = Serialize(first);
    Tree again;
    if (!Parse(saved, again))
        vxfuzz::Fail("a saved tree does not read back as a registry file");
    if (!SameTree(first, again)) {
        std::fprintf(stderr, "%s; saved:\n%s\n", what, saved.c_str());
        vxfuzz::Fail("a saved tree reads back different");
    }
    if (Serialize(again) != saved)
        vxfuzz::Fail("saving the reloaded tree gives another text");
}

std::string TakeText(vxfuzz::Input& in, size_t most) {
    const size_t wanted = in.Byte() % (most + 1);
    const size_t n = std::min(wanted, in.Left());
    std::string s(reinterpret_cast<const char*>(in.Rest()), n);
    in.Skip(n);
    return s;
}

// A tree as RegCreateKeyExA and RegSetValueExA build it.
void BuildAndRoundTrip(const uint8_t* data, size_t size) {
    vxfuzz::Input in(data, size);
    Tree tree;
    Key* current = &tree.keys[""];
    static const DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_NONE, REG_EXPAND_SZ, REG_MULTI_SZ};
    for (int op = 0; op < 64 && in.Left() > 0; ++op) {
        if (in.Pick(3) == 0) {
            const std::string path = TakeText(in, 40);
            std::vector<std::string_view> names;
            if (!path.empty() && path[0] != '\\' && SplitPath(path, names, true))
                current = &EnsureKey(tree, names);
            continue;
        }
        Value v;
        v.name = TakeText(in, 24);
        if (!ValidValueName(v.name))
            continue;
        const uint8_t t = in.Byte();
        v.type = t < 240 ? kTypes[t % 6] : in.Take<uint32_t>();
        if (v.type == REG_DWORD && in.Flag()) {
            const uint32_t x = in.Take<uint32_t>();
            v.data = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
        } else if (v.type == REG_SZ && in.Flag()) {
            // A string as programs store it: with its terminating NUL.
            const std::string text = TakeText(in, 200);
            v.data.assign(text.begin(), text.end());
            v.data.push_back(0);
        } else {
            const std::string bytes = TakeText(in, 200);
            v.data.assign(bytes.begin(), bytes.end());
        }
        current->values[Lower(v.name)] = std::move(v);
    }
    RoundTrip(tree, "a built tree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Tree first;
    if (!Parse(text, first)) {
        if (first.keys.size() != 1 || !first.keys.begin()->second.values.empty())
            vxfuzz::Fail("a text refused as a whole still gave keys or values");
        BuildAndRoundTrip(data, size);
        return 0;
    }
    CheckLimits(first);
    RoundTrip(first, "a parsed tree");
    BuildAndRoundTrip(data, size);
    return 0;
}
