#include "SystemProfile.h"

#include <QString>

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

std::wstring Wide(const QString &text)
{
    return text.toStdWString();
}

int Write(const QStringList &args)
{
    return WritePrivateProfileStringW(Wide(args[3]).c_str(), Wide(args[4]).c_str(), Wide(args[5]).c_str(),
                                      Wide(args[2]).c_str())
               ? 0
               : 1;
}

int Read(const QStringList &args)
{
    // The longest value a settings file holds, and room for more, which would show as a difference.
    std::wstring value(4096, L'\0');
    const DWORD length = GetPrivateProfileStringW(Wide(args[3]).c_str(), Wide(args[4]).c_str(), L"", value.data(),
                                                  static_cast<DWORD>(value.size()), Wide(args[2]).c_str());
    value.resize(length);
    // Hex, so that no console code page comes between the text and the test.
    std::printf("%s\n", QString::fromStdWString(value).toUtf8().toHex().constData());
    return 0;
}

} // namespace

int RunSystemProfileCommand(const QStringList &args)
{
    const QString command = args.value(1);
    if (command == u"--system-write" && args.size() == 6)
        return Write(args);
    if (command == u"--system-read" && args.size() == 5)
        return Read(args);
    if (command == u"--code-page" && args.size() == 2) {
        std::printf("%u\n", GetACP());
        return 0;
    }
    return NotASystemCommand;
}
