// The shared test controls: profile, faults, the call record and the live-object count, over the
// machine description and the hooks of platform/machine/.
#include "platform/testing/Testing.h"
#include "platform/font/Font.h"
#include "platform/ddraw/DDrawObjects.h"
#include "platform/machine/Hooks.h"

namespace vxtest {

void Reset(const MachineProfile& profile) {
    vx::machine::SetProfile(profile);
    vx::machine::ClearFaults();
    vx::machine::SetRecording(false);
    vx::machine::ClearRecord();
    // Parts are reset from the top down, so nothing refers to what is already gone. Direct3D keeps
    // no state outside its objects, and tests release those before a reset.
    vx::ddraw::ResetDirectDraw();
    vx::testing::ResetWindowSystem();
    vx::font::PinFile(std::string());
}

const MachineProfile& Profile() { return vx::machine::Profile(); }

void InjectFault(const char* operation, HRESULT result, int times, int skip) {
    vx::machine::ArmFault(operation, result, times, skip);
}

void ClearFaults() { vx::machine::ClearFaults(); }

void RecordCalls(bool on) { vx::machine::SetRecording(on); }

void ClearCalls() { vx::machine::ClearRecord(); }

std::vector<Call> Calls() {
    std::vector<Call> out;
    for (const vx::machine::RecordedCall& c : vx::machine::RecordedCalls())
        out.push_back(Call{c.entry->name, c.flags, c.extra, c.result, c.value});
    return out;
}

std::vector<Call> CallsOf(const char* operation) {
    std::vector<Call> out;
    for (const vx::machine::RecordedCall& c : vx::machine::RecordedCalls())
        if (vx::machine::Names(*c.entry, operation))
            out.push_back(Call{c.entry->name, c.flags, c.extra, c.result, c.value});
    return out;
}

int LiveObjects() { return vx::machine::LiveObjects(); }

} // namespace vxtest
