// Error reporting, checks, the assertion handler, number texts and numeric helpers.
#include "support/my_sysutils.h"

#include "platform/Win32.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Reports and checks ------------------------------------------------------------------------

namespace {

[[noreturn]] void IOError(const std::string& fileName) {
    std::fprintf(stderr, "Runtime error %d: input/output error on \"%s\"\n", IOErrorExitCode,
                 fileName.c_str());
    std::fflush(stderr);
    std::_Exit(IOErrorExitCode);
}

// Shows message as a stop box and ends the process at once (breaking into an attached debugger
// after the box is closed).
[[noreturn]] void StopWithBox(const char* message) {
    MessageBoxA(nullptr, message, "Assertion failed", MB_ICONHAND | MB_OK);
    if (IsDebuggerPresent())
        DebugBreak();
    std::_Exit(CheckFailedExitCode);
}

} // namespace

void WriteLog(const std::string& fileName, const std::string& text) {
    HANDLE file = CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string line = text + "\r\n";
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    if (!wrote || written != line.size() || !closed)
        IOError(fileName);
}

void ReportError(const std::string& text) {
    WriteLog("errorlog.txt", text);
    MessageBoxA(nullptr, text.c_str(), "Error", MB_ICONHAND | MB_OK);
}

void Check(bool condition, const char* message) {
    if (condition)
        return;
    StopWithBox(message ? message : "");
}

// ---- Assertion statements ----------------------------------------------------------------------

namespace {
TAssertHandler gAssertHandler = nullptr; // constant-initialised: valid before any start-up code
} // namespace

TAssertHandler GetAssertHandler() { return gAssertHandler; }

TAssertHandler SetAssertHandler(TAssertHandler handler) {
    TAssertHandler previous = gAssertHandler;
    gAssertHandler = handler;
    return previous;
}

bool InstallAssertHandler() {
    if (gAssertHandler)
        return false;
    gAssertHandler = DefaultAssertHandler;
    return true;
}

namespace {
[[maybe_unused]] const bool kAssertHandlerInstalled = InstallAssertHandler();
} // namespace

std::string AssertionText(const char* message, const char* file, int32_t line, uintptr_t address) {
    std::string text = "\"";
    text += message ? message : "";
    text += "\" at file ";
    text += file ? file : "";
    text += ", line ";
    text += DecimalText(line);
    text += ", adress $";
    // Code addresses are 32-bit on the target; a wider address shows its high part first.
    const uint64_t wide = address;
    if (wide >> 32) {
        text += HexText(static_cast<uint32_t>(wide >> 32), 0);
        text += HexText(static_cast<uint32_t>(wide), 8);
    } else {
        text += HexText(static_cast<uint32_t>(wide), 0);
    }
    return text;
}

void DefaultAssertHandler(const char* message, const char* file, int32_t line, uintptr_t address) {
    StopWithBox(AssertionText(message, file, line, address).c_str());
}

// Not inlined, so that the return address is a code address in the failing function.
[[gnu::noinline]] void AssertionFailed(const char* message, const char* file, int32_t line) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    if (TAssertHandler handler = gAssertHandler)
        handler(message, file, line, address);
    else
        StopWithBox(AssertionText(message, file, line, address).c_str());
}

// ---- Number texts ------------------------------------------------------------------------------

void DecimalText(int32_t value, std::string& text) {
    char buf[12];
    char* end = buf + sizeof(buf);
    char* p = end;
    // The magnitude in unsigned arithmetic covers the most negative value too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    text.assign(p, end);
}

std::string DecimalText(int32_t value) {
    std::string text;
    DecimalText(value, text);
    return text;
}

void HexText(uint32_t value, int32_t digits, std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int32_t wanted = digits % 16; // negative counts ask for no padding
    char buf[16];
    char* end = buf + sizeof(buf);
    char* p = end;
    int32_t produced = 0;
    do {
        *--p = kDigits[value & 0xF];
        value >>= 4;
        ++produced;
    } while (value != 0 || produced < wanted);
    text.assign(p, end);
}

std::string HexText(uint32_t value, int32_t digits) {
    std::string text;
    HexText(value, digits, text);
    return text;
}

// ---- Numeric helpers ---------------------------------------------------------------------------

int32_t RoundHalfEven(double value) {
    // nearbyint rounds in the current mode, which the system never changes from to-nearest-even.
    return static_cast<int32_t>(std::nearbyint(value));
}

bool ClampFloat(float& value, float lo, float hi) {
    if (value < lo) {
        value = lo;
        return false;
    }
    if (value > hi) {
        value = hi;
        return false;
    }
    return true;
}

uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}
