// The machine description (see Machine.h).
#include "platform/machine/Machine.h"

namespace vx::machine {
namespace {

MachineProfile& Current() {
    static MachineProfile profile;
    return profile;
}

} // namespace

const MachineProfile& Profile() {
    return Current();
}

void SetProfile(const MachineProfile& profile) {
    Current() = profile;
}

} // namespace vx::machine
