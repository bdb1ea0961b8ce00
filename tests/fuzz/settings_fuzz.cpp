// The engine's settings store over arbitrary stored values: "DevName", "ModeCount" and "VidModes" of
// any type, length and content (or missing) under the engine's key, then the engine's construction.
// Besides crashes and sanitizer reports: the mode list the engine ends with has 0 to 64 records, all
// inside its buffer; when it read the values (no probe), it holds exactly the stored count and the
// stored records, zeros where the stored list is short; when it probed, the three values were
// written anew and read back the same.
#include "engine/Engine_DX.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kRoot = "Software\\VelluxFuzz\\";
const std::string kKey = std::string(kRoot) + EngineRegistryKey;

void SetValue(HKEY key, const char* name, vxfuzz::Input& in) {
    const uint32_t kind = in.Pick(4); // 0 missing, else a value of some type
    if (kind == 0) return;
    static constexpr DWORD types[] = {REG_SZ, REG_DWORD, REG_BINARY};
    const DWORD type = types[kind - 1];
    const size_t length = in.Take<uint16_t>() % 700;
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes)
        b = in.Byte();
    RegSetValueExA(key, name, 0, type, bytes.data(), DWORD(bytes.size()));
}

std::vector<uint8_t> Stored(const char* name) {
    HKEY key = nullptr;
    std::vector<uint8_t> out;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        out.resize(size);
        if (RegQueryValueExA(key, name, nullptr, nullptr, out.data(), &size) != ERROR_SUCCESS) out.clear();
    }
    RegCloseKey(key);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::Input in(data, size);
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey.c_str());
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        vxfuzz::Fail("no registry key");
    SetValue(key, "DevName", in);
    SetValue(key, "ModeCount", in);
    SetValue(key, "VidModes", in);
    RegCloseKey(key);
    const std::vector<uint8_t> storedModes = Stored("VidModes");
    std::vector<uint8_t> storedCount = Stored("ModeCount");

    TEngineDX engine(kRoot);
    const THardwareCapsDX& caps = engine.Caps;
    if (caps.NumModes < 0 || caps.NumModes > 64 || size_t(caps.NumModes) > caps.Modes.size())
        vxfuzz::Fail("a mode count outside the list");
    if (caps.Description.size() > 260) vxfuzz::Fail("a description longer than the read buffer");
    if (engine.LastWnd == nullptr) {
        // Read, not probed: the stored count and records.
        int32_t count = -1;
        if (storedCount.size() == 4) std::memcpy(&count, storedCount.data(), 4);
        if (caps.NumModes != count) vxfuzz::Fail("the list does not hold the stored count");
        std::vector<uint8_t> expected(size_t(count) * sizeof(TVidMode), 0);
        if (!storedModes.empty() && !expected.empty())
            std::memcpy(expected.data(), storedModes.data(), std::min(expected.size(), storedModes.size()));
        if (count > 0 && std::memcmp(expected.data(), caps.Modes.data(), expected.size()) != 0)
            vxfuzz::Fail("the records are not the stored ones");
    } else {
        // Probed: what it found is stored.
        const std::vector<uint8_t> modes = Stored("VidModes");
        storedCount = Stored("ModeCount");
        int32_t count = -1;
        if (storedCount.size() == 4) std::memcpy(&count, storedCount.data(), 4);
        if (count != caps.NumModes || modes.size() != size_t(count) * sizeof(TVidMode) ||
            (count > 0 && std::memcmp(modes.data(), caps.Modes.data(), modes.size()) != 0))
            vxfuzz::Fail("the probe's list is not what was stored");
    }
    return 0;
}
