// The shared test controls: profile, faults, the call record and the live-object count.
#include "platform/testing/Testing.h"
#include "platform/font/Font.h"

#include <array>
#include <atomic>
#include <cstring>

namespace {

struct Fault {
    std::string operation;
    HRESULT result = 0;
    int times = -1;
    int skip = 0;
};

struct State {
    vxtest::MachineProfile profile;
    std::vector<Fault> faults;
    bool recording = false;
    std::array<vxtest::Call, 4096> ring{};
    size_t next = 0;
    size_t count = 0;
};

State& S() {
    static State state;
    return state;
}

std::atomic<int> g_live{0};

} // namespace

namespace vxtest {

void Reset(const MachineProfile& profile) {
    State& s = S();
    s.profile = profile;
    s.faults.clear();
    s.recording = false;
    s.next = s.count = 0;
    // Parts are reset from the top down, so nothing refers to what is already gone. The calls are
    // direct: they also pull each part's test controls into the program.
    vx::testing::ResetDirect3D();
    vx::testing::ResetDirectDraw();
    vx::testing::ResetWindowSystem();
    vx::font::PinFile(std::string());
}

const MachineProfile& Profile() { return S().profile; }

void InjectFault(const char* operation, HRESULT result, int times, int skip) {
    S().faults.push_back(Fault{operation, result, times, skip});
}

void ClearFaults() { S().faults.clear(); }

void RecordCalls(bool on) { S().recording = on; }

void ClearCalls() { S().next = S().count = 0; }

std::vector<Call> Calls() {
    const State& s = S();
    std::vector<Call> out;
    out.reserve(s.count);
    const size_t start = (s.next + s.ring.size() - s.count) % s.ring.size();
    for (size_t i = 0; i < s.count; ++i)
        out.push_back(s.ring[(start + i) % s.ring.size()]);
    return out;
}

std::vector<Call> CallsOf(const char* operation) {
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (std::strcmp(c.operation, operation) == 0)
            out.push_back(c);
    return out;
}

int LiveObjects() { return g_live.load(); }

} // namespace vxtest

namespace vx::testing {

bool TakeFault(const char* operation, HRESULT* result) {
    for (auto it = S().faults.begin(); it != S().faults.end(); ++it) {
        if (it->operation != operation)
            continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        *result = it->result;
        if (it->times > 0 && --it->times == 0)
            S().faults.erase(it);
        return true;
    }
    return false;
}

void Record(const char* operation, uint32_t flags, uint32_t extra, HRESULT result) {
    State& s = S();
    if (!s.recording)
        return;
    s.ring[s.next] = vxtest::Call{operation, flags, extra, result};
    s.next = (s.next + 1) % s.ring.size();
    if (s.count < s.ring.size())
        ++s.count;
}

void AddLive(int delta) { g_live += delta; }


} // namespace vx::testing
