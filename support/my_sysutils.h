// Error reporting, checks and assertions, number texts and small numeric helpers shared by the
// whole system.
#pragma once

#include <cstdint>
#include <string>

// ---- Reports and checks ------------------------------------------------------------------------

// A failure the program survives: Text becomes the only line of "errorlog.txt" in the working
// directory and is shown in a message box captioned "Error"; returns when the box is closed.
void ReportError(const std::string& text);

// The file step of ReportError: creates (or truncates) fileName and writes text + CR LF. When the
// file cannot be created nothing happens; a failure to write or close the open file ends the
// program with a run-time input/output error on standard error (exit code IOErrorExitCode).
void WriteLog(const std::string& fileName, const std::string& text);
inline constexpr int IOErrorExitCode = 101;

// A precondition. When condition is false: a box captioned "Assertion failed" with message, then
// (with a debugger attached, after breaking into it) the process ends at once with
// CheckFailedExitCode. Takes a plain text so that a passing check costs nothing.
void Check(bool condition, const char* message);
inline void Check(bool condition, const std::string& message) {
    if (!condition)
        Check(false, message.c_str());
}
inline constexpr int CheckFailedExitCode = 3;

// ---- Assertion statements ----------------------------------------------------------------------
// C++ offers no hook for failed assertions, so the system's assertion statement is VX_ASSERT,
// routed through a replaceable handler. The default handler (installed at program start unless a
// handler is already set) shows
//   "<message>" at file <file>, line <line>, adress $<address in hex>
// captioned "Assertion failed" and then ends the process like a failed Check. VX_ASSERT is active
// unless NDEBUG is defined; no system component contains an active assertion.

using TAssertHandler = void (*)(const char* message, const char* file, int32_t line, uintptr_t address);

TAssertHandler GetAssertHandler();
// Sets the handler (null removes it) and returns the previous one.
TAssertHandler SetAssertHandler(TAssertHandler handler);
// Installs the default handler when none is set; returns true when it installed it.
bool InstallAssertHandler();
// The default handler.
[[noreturn]] void DefaultAssertHandler(const char* message, const char* file, int32_t line,
                                       uintptr_t address);
// The text the default handler shows.
std::string AssertionText(const char* message, const char* file, int32_t line, uintptr_t address);

// Called by VX_ASSERT on failure: hands the message, place and the caller's code address to the
// handler. Without a handler the process ends like a failed Check.
void AssertionFailed(const char* message, const char* file, int32_t line);

#ifdef NDEBUG
#define VX_ASSERT(cond, message) ((void)0)
#else
#define VX_ASSERT(cond, message) ((cond) ? (void)0 : AssertionFailed((message), __FILE__, __LINE__))
#endif

// ---- Number texts ------------------------------------------------------------------------------

// Decimal digits with a leading "-" for negative values; the whole 32-bit range.
void DecimalText(int32_t value, std::string& text);
std::string DecimalText(int32_t value);

// Upper-case hexadecimal, at least (digits mod 16) digits and at least one, zero-padded.
void HexText(uint32_t value, int32_t digits, std::string& text);
std::string HexText(uint32_t value, int32_t digits);

// ---- Numeric helpers ---------------------------------------------------------------------------

// The one float -> integer conversion of the system: to the nearest integer, halves to the even
// neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). value must lie within the 32-bit range.
int32_t RoundHalfEven(double value);

// Keeps value within [lo, hi] (both inclusive). True when it was inside; false when it was moved to
// the bound it passed.
bool ClampFloat(float& value, float lo, float hi);

// The smallest power of two not below value (1 for 0 and 1); value at most 2^31.
uint32_t NextPowerOfTwo(uint32_t value);
