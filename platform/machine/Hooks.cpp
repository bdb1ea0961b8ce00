// The hooks' state (see Hooks.h): the armed faults, a fixed ring of the latest calls and the live
// count. The stand-in draws on one thread; only the live count is atomic (objects may be
// released from any thread).
#include "platform/machine/Hooks.h"

#include <array>
#include <atomic>
#include <cstring>

namespace vx::machine {
namespace {

struct Fault {
    std::string name;
    HRESULT result = 0;
    int times = -1;
    // Counts down to zero before `times` starts to, so skip 2 with times 1 lets two calls through
    // and fails the third.
    int skip = 0;
};

struct State {
    std::vector<Fault> faults;
    bool recording = false;
    std::array<RecordedCall, 4096> ring{};
    size_t next = 0;
    size_t count = 0;
};

// Built on first use, so a hook called during another unit's static initialization still finds it
// constructed.
State& S() {
    static State state;
    return state;
}

std::atomic<int> g_live{0};

} // namespace

bool Names(const Entry& e, const char* name) {
    return std::strcmp(e.name, name) == 0 || (e.alias && std::strcmp(e.alias, name) == 0);
}

// The earliest armed match decides alone: while it is skipping, later faults for the same entry
// point neither fire nor count down. A fault armed by a shared alias spends one count across all
// its entry points.
bool TakeFault(const Entry& e, HRESULT* result) {
    std::vector<Fault>& faults = S().faults;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (!Names(e, it->name.c_str())) continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        *result = it->result;
        // Erasing invalidates the iterator, so the loop must not continue past this.
        if (it->times > 0 && --it->times == 0) faults.erase(it);
        return true;
    }
    return false;
}

void Record(const Entry& e, uint32_t flags, uint32_t extra, HRESULT result, float value) {
    State& s = S();
    if (!s.recording) return;
    // Keeps the entry's address, so entries must outlive the record; a full ring overwrites its
    // oldest call.
    s.ring[s.next] = RecordedCall{&e, flags, extra, result, value};
    s.next = (s.next + 1) % s.ring.size();
    if (s.count < s.ring.size()) ++s.count;
}

void AddLive(int delta) {
    g_live += delta;
}

void ArmFault(const char* name, HRESULT result, int times, int skip) {
    S().faults.push_back(Fault{name, result, times, skip});
}

void ClearFaults() {
    S().faults.clear();
}

void SetRecording(bool on) {
    S().recording = on;
}

void ClearRecord() {
    S().next = S().count = 0;
}

std::vector<RecordedCall> RecordedCalls() {
    const State& s = S();
    std::vector<RecordedCall> out;
    out.reserve(s.count);
    // Adding the size first keeps the unsigned subtraction from wrapping: next 3, count 3 starts
    // at 0; next 10, count 4096 at 10.
    const size_t start = (s.next + s.ring.size() - s.count) % s.ring.size();
    for (size_t i = 0; i < s.count; ++i)
        out.push_back(s.ring[(start + i) % s.ring.size()]);
    return out;
}

int LiveObjects() {
    return g_live.load();
}

} // namespace vx::machine
