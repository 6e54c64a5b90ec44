#include "core/platform/ConsoleText.h"

#include <io.h>
#include <windows.h>

#include <string>

namespace {

// The console that stream writes to; none when it is a pipe, a file or nothing.
HANDLE ConsoleOf(std::FILE *stream)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library's handle
    auto *handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

} // namespace

void PrintLine(std::FILE *stream, const QString &text)
{
    HANDLE console = ConsoleOf(stream);
    if (!console) {
        std::fprintf(stream, "%s\n", text.toUtf8().constData());
        return;
    }
    // What the stream holds still goes first.
    std::fflush(stream);
    const std::wstring wide = QString(text + u'\n').toStdWString();
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
            written == 0)
            return;
        done += written;
    }
}

void KeepOwnConsoleUntilKeyPress()
{
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    DWORD processes[2] = {};
    // A console that a shell opened has the shell on it too; one without a
    // window on the screen (a hidden task's) has nobody to press a key.
    HWND window = ::GetConsoleWindow();
    if (!ConsoleOf(stderr) || !::GetConsoleMode(input, &mode) || ::GetConsoleProcessList(processes, 2) != 1 || !window ||
        !::IsWindowVisible(window))
        return;
    PrintLine(stderr, QStringLiteral("Press a key to close this window."));
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): the record's kind says which member holds it
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
}
