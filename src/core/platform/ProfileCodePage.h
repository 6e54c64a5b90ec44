#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The code page in which this system's own profile functions read and write
// a file that has no byte-order mark: on Windows the ANSI code page, which can
// take two bytes for a character (Chinese 936, Japanese 932). Other systems
// have none; there such files are UTF-8.
class ProfileCodePage {
public:
    virtual ~ProfileCodePage() = default;

    // The text of bytes, when they are text of the code page that gives the
    // same bytes back; nothing otherwise.
    virtual std::optional<QString> Decode(QByteArrayView bytes) const = 0;
    // The bytes of text; nothing when a character of it is not in the code page.
    virtual std::optional<QByteArray> Encode(QStringView text) const = 0;
};

// This system's, the same for the whole run; null where there is none.
const ProfileCodePage *SystemCodePage();
