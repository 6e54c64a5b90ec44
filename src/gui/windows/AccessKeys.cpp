#include "gui/windows/AccessKeys.h"

#include "core/translation/LangHelper.h"
#include "gui/widgets/MenuCaption.h"
#include "gui/widgets/TranslateForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>

#include <functional>

namespace {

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

// The caption an entry had before any language was applied.
QString BuiltInCaption(const QAction *entry)
{
    return BuiltInCaptionOf(entry).value_or(MenuCaption(entry));
}

// Letters pressed in an open menu. The entries are looked at on each press:
// some are added after the menu is made (the languages).
class MenuKeys : public QObject {
public:
    explicit MenuKeys(QMenu *menu) : QObject(menu), m_menu(menu) { menu->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_menu || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::AltModifier) != Qt::NoModifier || key->key() < Qt::Key_A || key->key() > Qt::Key_Z)
            return false;
        const QChar pressed(u'A' + (key->key() - Qt::Key_A));
        LetterChoice letters;
        for (QAction *entry : m_menu->actions()) {
            if (entry->isSeparator() || letters.Take(BuiltInCaption(entry)) != pressed)
                continue;
            if (!entry->isVisible() || !entry->isEnabled())
                return true;
            // Taken as Enter takes the entry: the menu closes, then the entry runs.
            m_menu->setActiveAction(entry);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(m_menu, &enter);
            return true;
        }
        return false;
    }

private:
    QMenu *m_menu;
};

} // namespace

void AssignMenuKeys(QMenu *menu)
{
    new MenuKeys(menu);
}

void AssignAccessKeys(QWidget *window)
{
    LetterChoice letters;
    if (auto *menuBar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QAction *entry : menuBar->actions()) {
            if (entry->isSeparator())
                continue;
            if (entry->menu())
                AssignMenuKeys(entry->menu());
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
