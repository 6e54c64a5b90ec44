#include "core/platform/ProfileCodePage.h"

#include <QStringDecoder>

#include <windows.h>

namespace {

// The ANSI code page as the process found it at start.
class AnsiCodePage : public ProfileCodePage {
public:
    std::optional<QString> Decode(QByteArrayView bytes) const override
    {
        if (bytes.isEmpty())
            return QString();
        if (m_codePage == CP_UTF8) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            QString text = decoder(bytes);
            return decoder.hasError() ? std::nullopt : std::optional<QString>(std::move(text));
        }
        const int size = static_cast<int>(bytes.size());
        const int length = MultiByteToWideChar(m_codePage, 0, bytes.data(), size, nullptr, 0);
        if (length <= 0)
            return std::nullopt;
        QString text(length, Qt::Uninitialized);
        MultiByteToWideChar(m_codePage, 0, bytes.data(), size, reinterpret_cast<wchar_t *>(text.data()), length);
        // A byte the page has no character for reads as some other one, which would be written back so.
        const std::optional<QByteArray> again = Encode(text);
        return again && *again == bytes ? std::optional<QString>(std::move(text)) : std::nullopt;
    }

    std::optional<QByteArray> Encode(QStringView text) const override
    {
        if (text.isEmpty())
            return QByteArray();
        if (m_codePage == CP_UTF8)
            return text.toUtf8();
        const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
        const int size = static_cast<int>(text.size());
        // No best fit: Windows would otherwise write 'a' for 'ā', another folder's name.
        BOOL usedDefault = FALSE;
        const int length = WideCharToMultiByte(m_codePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr,
                                               &usedDefault);
        if (length <= 0 || usedDefault)
            return std::nullopt;
        QByteArray bytes(length, Qt::Uninitialized);
        WideCharToMultiByte(m_codePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), length, nullptr, nullptr);
        return bytes;
    }

private:
    UINT m_codePage = GetACP();
};

} // namespace

const ProfileCodePage *SystemCodePage()
{
    static const AnsiCodePage codePage;
    return &codePage;
}
