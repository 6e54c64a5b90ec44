#include "core/translation/LangHelper.h"

#include "core/platform/ProfileFile.h"
#include "gui/widgets/AutoSizeLabel.h"
#include "gui/widgets/MenuCaption.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The countdown label stores the remaining time; no text may replace it.
const QString CountdownLabelName = QStringLiteral("lblInterval");

// Where each component keeps the texts it had before any language was applied.
constexpr const char *BuiltInCaption = "builtInCaption";
constexpr const char *BuiltInHint = "builtInHint";
constexpr const char *StatusLine = "statusLine";

// The texts of one language, read once for a walk over a window.
class Translations {
public:
    explicit Translations(const QString &language) : m_file(ProfileFile(LanguageFilePath(language)).Load()) {}
    QString Caption(QObject *component, const QString &current) const
    {
        return Lookup(component, QStringLiteral(".Caption"), BuiltInCaption, current);
    }
    QString Hint(QObject *component, const QString &current) const
    {
        return Lookup(component, QStringLiteral(".Hint"), BuiltInHint, current);
    }

private:
    // The language's entry; without one the component's built-in text, so that
    // no text of a previous language stays. A status line shows messages, not
    // a caption: without an entry it keeps the one it shows.
    QString Lookup(QObject *component, const QString &suffix, const char *builtInProperty, const QString &current) const
    {
        QVariant builtIn = component->property(builtInProperty);
        if (!builtIn.isValid()) {
            builtIn = current;
            component->setProperty(builtInProperty, builtIn);
        }
        const QString fallback = component->property(StatusLine).toBool() ? current : builtIn.toString();
        return m_file.Value(QStringLiteral("Translations"), component->objectName() + suffix, fallback);
    }
    ProfileDocument m_file;
};

void TranslateComponent(QObject *component, const Translations &texts)
{
    if (auto *label = qobject_cast<QLabel *>(component)) {
        // Pictures have no caption, and the countdown's text is its remaining time.
        if (!label->pixmap().isNull() || label->objectName() == CountdownLabelName)
            return;
        const QString text = texts.Caption(label, label->text());
        if (text != label->text())
            SetLabelText(label, text);
    } else if (auto *checkBox = qobject_cast<QCheckBox *>(component)) {
        checkBox->setText(texts.Caption(checkBox, checkBox->text()));
    } else if (auto *groupBox = qobject_cast<QGroupBox *>(component)) {
        groupBox->setTitle(texts.Caption(groupBox, groupBox->title()));
    } else if (auto *button = qobject_cast<QPushButton *>(component)) {
        button->setText(texts.Caption(button, button->text()));
        button->setToolTip(texts.Hint(button, button->toolTip()));
    } else if (auto *menu = qobject_cast<QMenu *>(component)) {
        SetMenuCaption(menu->menuAction(), texts.Caption(menu, MenuCaption(menu->menuAction())));
    } else if (auto *action = qobject_cast<QAction *>(component)) {
        // A menu's own action is the menu's title, handled with the menu.
        if (!action->menu() && !action->isSeparator())
            SetMenuCaption(action, texts.Caption(action, MenuCaption(action)));
    } else if (auto *radio = qobject_cast<QRadioButton *>(component)) {
        radio->setText(texts.Caption(radio, radio->text()));
    }
}

// The window's components, depth first in creation order: the designed ones,
// then those made later. Windows that belong to this one (the dialogs of the
// main window) are not its components; its menus are. The recursion goes only as
// deep as the window's layout.
// NOLINTNEXTLINE(misc-no-recursion)
void CollectComponents(const QObject *parent, QList<QObject *> &components)
{
    for (QObject *child : parent->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
            continue;
        components.append(child);
        CollectComponents(child, components);
    }
}

} // namespace

void TranslateForm(QWidget *form, const QString &language)
{
    QList<QObject *> components;
    CollectComponents(form, components);
    if (components.isEmpty())
        return;
    const Translations texts(language);
    form->setWindowTitle(texts.Caption(form, form->windowTitle()));
    for (QObject *component : components)
        TranslateComponent(component, texts);
}

std::optional<QString> BuiltInCaptionOf(const QObject *component)
{
    const QVariant builtIn = component->property(BuiltInCaption);
    if (!builtIn.isValid())
        return std::nullopt;
    return builtIn.toString();
}

void MarkAsStatusLine(QLabel *label)
{
    label->setProperty(StatusLine, true);
}
