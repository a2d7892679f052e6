// A console program that starts another program from a console of its own, as a command prompt
// does, and reports what ended up in that console.
//
//   console_parent.exe <command line as hex of its UTF-16LE code units>
//
// The command line is given in code units so that texts a Unix command line cannot carry (an
// unpaired surrogate) reach the started program. Writes to its own standard output (not the
// console): "console-window=<hex>", each non-empty console line as "console: <UTF-8 text>", and
// "exit=<code>" of the started program; returns that code.

#include "utf8.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using solvane::stand_in::Utf8;

std::wstring FromHex(const char* hex) {
    std::wstring text;
    for (const char* p = hex; p[0] && p[1] && p[2] && p[3]; p += 4) {
        const std::string unit(p, 4);
        const unsigned long value = std::strtoul(unit.c_str(), nullptr, 16);
        // Little-endian code units: the low byte comes first.
        text.push_back(static_cast<wchar_t>(((value & 0xFF) << 8) | (value >> 8)));
    }
    return text;
}

void Write(HANDLE output, const std::string& text) {
    DWORD written = 0;
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: console_parent <hex of the UTF-16LE command line>\n", stderr);
        return 2;
    }
    HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AllocConsole()) {
        Write(report, "no-console error=" + std::to_string(GetLastError()) + "\n");
        return 2;
    }
    char window[32];
    std::snprintf(window, sizeof(window), "%p", static_cast<void*>(GetConsoleWindow()));
    Write(report, std::string("console-window=") + window + "\n");

    std::wstring commandLine = FromHex(argv[1]);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // A graphical program started from a command prompt gets no console of its own on Windows; it
    // has to attach to its parent's. Wine would hand it the parent's console at its start, which
    // hides whether the program attaches, so the child starts detached, as on Windows.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        Write(report, "no-start error=" + std::to_string(GetLastError()) + "\n");
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) {
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(line.size()), COORD{0, row},
                                        &read);
            line.resize(read);
            line.erase(line.find_last_not_of(L' ') + 1);
            if (!line.empty()) {
                Write(report, "console: " + Utf8(line) + "\n");
            }
        }
    }
    Write(report, "exit=" + std::to_string(code) + "\n");
    return static_cast<int>(code);
}
