/*
 * Replaces the visible texts of a form with those of a language file. TranslateForm walks the
 * child objects, TranslateComponent picks the property that suits each type, and Translations
 * looks up a key made from the object name, such as "lblSoftName.Caption". Each lookup passes the
 * current text as default, so a component without an entry keeps what it shows.
 */
#include "translation/LangHelper.h"

#include "platform/AutoSizeLabel.h"
#include "platform/MenuCaption.h"
#include "platform/ProfileFile.h"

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

class Translations {
public:
    // The path is resolved once per form, though each lookup reads the file again.
    explicit Translations(const QString &language) : m_file(LanguageFilePath(language)) {}
    QString caption(const QObject *component, const QString &current) const
    {
        return lookup(component->objectName() + QStringLiteral(".Caption"), current);
    }
    QString hint(const QObject *component, const QString &current) const
    {
        return lookup(component->objectName() + QStringLiteral(".Hint"), current);
    }

private:
    QString lookup(const QString &key, const QString &current) const
    {
        // A key that is present with an empty value does blank the text; only an absent key keeps
        // the current one.
        return m_file.read(QStringLiteral("Translations"), key, current);
    }
    ProfileFile m_file;
};

void TranslateComponent(QObject *component, const Translations &texts)
{
    if (auto *label = qobject_cast<QLabel *>(component)) {
        const QString text = texts.caption(label, label->text());
        // Unchanged labels are skipped, so SetLabelText runs only when there is a new text to
        // show.
        if (label->objectName() != CountdownLabelName && text != label->text())
            SetLabelText(label, text);
    } else if (auto *checkBox = qobject_cast<QCheckBox *>(component)) {
        checkBox->setText(texts.caption(checkBox, checkBox->text()));
    } else if (auto *groupBox = qobject_cast<QGroupBox *>(component)) {
        groupBox->setTitle(texts.caption(groupBox, groupBox->title()));
    } else if (auto *button = qobject_cast<QPushButton *>(component)) {
        button->setText(texts.caption(button, button->text()));
        // Push buttons are the only components here whose tool tip is translated, under the
        // ".Hint" key.
        button->setToolTip(texts.hint(button, button->toolTip()));
    } else if (auto *menu = qobject_cast<QMenu *>(component)) {
        // The key comes from the menu's object name, while the text is read from and written to
        // its action.
        SetMenuCaption(menu->menuAction(), texts.caption(menu, MenuCaption(menu->menuAction())));
    } else if (auto *action = qobject_cast<QAction *>(component)) {
        // A menu's own action is the menu's title, handled with the menu.
        if (!action->menu() && !action->isSeparator())
            SetMenuCaption(action, texts.caption(action, MenuCaption(action)));
    } else if (auto *radio = qobject_cast<QRadioButton *>(component)) {
        radio->setText(texts.caption(radio, radio->text()));
    }
}

} // namespace

void TranslateForm(QWidget *Form, const QString &Language)
{
    const Translations texts(Language);
    // Depth first in creation order: the designed components, then those made later.
    const QList<QObject *> components = Form->findChildren<QObject *>();
    // A form without child objects is left alone, its title included.
    if (components.isEmpty())
        return;
    Form->setWindowTitle(texts.caption(Form, Form->windowTitle()));
    for (QObject *component : components)
        TranslateComponent(component, texts);
}
