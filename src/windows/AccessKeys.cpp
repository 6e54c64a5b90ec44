#include "windows/AccessKeys.h"

#include "platform/MenuCaption.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>

#include <functional>

namespace {

constexpr const char *AccessKeyProperty = "accessKey";

// The letters already given in one window.
class LetterChoice {
public:
    // The first free letter of the caption that starts a word, else any free
    // letter of it; 0 when every letter is taken.
    QChar Take(const QString &caption)
    {
        for (const bool wordStartsOnly : {true, false}) {
            for (qsizetype index = 0; index < caption.size(); ++index) {
                const QChar letter = caption.at(index).toUpper();
                const bool wordStart = index == 0 || !caption.at(index - 1).isLetterOrNumber();
                if (letter < u'A' || letter > u'Z' || m_taken.contains(letter) || (wordStartsOnly && !wordStart))
                    continue;
                m_taken.append(letter);
                return letter;
            }
        }
        return {};
    }

private:
    QList<QChar> m_taken;
};

void Bind(QWidget *window, QObject *control, QChar letter, std::function<void()> press)
{
    if (letter.isNull())
        return;
    control->setProperty(AccessKeyProperty, letter);
    const auto key = static_cast<Qt::Key>(Qt::Key_A + (letter.unicode() - u'A'));
    auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | key), window);
    QObject::connect(shortcut, &QShortcut::activated, control, std::move(press));
}

// Only a control the user can see and use answers its key.
bool Usable(const QWidget *control)
{
    return control->isVisible() && control->isEnabled();
}

// The window's own widgets, not those of the windows that belong to it.
template <typename T> QList<T *> OwnWidgets(QWidget *window)
{
    QList<T *> own;
    for (T *widget : window->findChildren<T *>())
        if (widget->window() == window && !widget->isHidden())
            own.append(widget);
    return own;
}

} // namespace

void AssignAccessKeys(QWidget *window)
{
    LetterChoice letters;
    if (auto *menuBar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QAction *entry : menuBar->actions()) {
            if (entry->isSeparator())
                continue;
            Bind(window, entry, letters.Take(MenuCaption(entry)), [menuBar, entry] {
                if (!entry->isVisible() || !entry->isEnabled())
                    return;
                if (entry->menu())
                    menuBar->setActiveAction(entry);
                else
                    entry->trigger();
            });
        }
    }
    for (QLabel *label : OwnWidgets<QLabel>(window)) {
        QWidget *box = label->buddy();
        if (!box)
            continue;
        Bind(window, label, letters.Take(label->text()), [box] {
            if (Usable(box))
                box->setFocus(Qt::ShortcutFocusReason);
        });
    }
    for (QAbstractButton *button : OwnWidgets<QAbstractButton>(window)) {
        // The buttons inside other controls (a box's clear button) have their own keys.
        if (!qobject_cast<QPushButton *>(button) && !qobject_cast<QCheckBox *>(button))
            continue;
        Bind(window, button, letters.Take(button->text()), [button] {
            if (!Usable(button))
                return;
            button->setFocus(Qt::ShortcutFocusReason);
            button->click();
        });
    }
}

QChar AccessKeyOf(const QObject *control)
{
    return control->property(AccessKeyProperty).toChar();
}
