// The hosts this build has, in the order they are tried, and how the program gets one: the one
// VX_HOST names, else the first on the list that starts. The headless host is on the list but runs
// only when named: a program shown on no display would run on unseen.
#include "platform/host/Host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vx::host {
namespace {

struct HostEntry {
    const char* name;
    bool tried; // tried when VX_HOST names no host; else only when named
    std::unique_ptr<Host> (*create)(std::string& error);
};

std::unique_ptr<Host> Headless(std::string&) {
    return CreateHeadlessHost(DisplayMode{1024, 768, 32}, RECT{0, 0, 1024, 768});
}

#if defined(__EMSCRIPTEN__)
std::unique_ptr<Host> Browser(std::string&) { return CreateBrowserHost(); }
#endif

constexpr HostEntry kHosts[] = {
#if defined(__EMSCRIPTEN__)
    {"browser", true, &Browser},
#else
    {"sdl", true, &CreateSdlHost},
#endif
    {"headless", false, &Headless},
};

std::string Known() {
    std::string names;
    for (const HostEntry& e : kHosts)
        names += (names.empty() ? "" : ", ") + std::string(e.name);
    return names;
}

[[noreturn]] void Fail(const std::string& what) {
    const char* program = program_invocation_short_name;
    std::fprintf(stderr, "%s: %s\n", program && *program ? program : "vellux", what.c_str());
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

std::unique_ptr<Host> CreateHost(const std::string& name, std::string& error) {
    for (const HostEntry& e : kHosts)
        if (name == e.name)
            return e.create(error);
    error = "VX_HOST=" + name + " names no host (this build has: " + Known() + ")";
    return nullptr;
}

std::unique_ptr<Host> StartHost() {
    constexpr const char* kHint = "; VX_HOST=headless runs without a display";
    std::string error;
    const char* named = std::getenv("VX_HOST");
    if (named && *named) {
        for (const HostEntry& e : kHosts) {
            if (std::strcmp(named, e.name) != 0)
                continue;
            if (auto h = e.create(error))
                return h;
            Fail(error + kHint);
        }
        CreateHost(named, error);
        Fail(error);
    }
    for (const HostEntry& e : kHosts) {
        if (!e.tried)
            continue;
        if (auto h = e.create(error))
            return h;
    }
    Fail(error + kHint);
}

} // namespace vx::host
