#pragma once

#include <QString>

#include <optional>

class QLabel;
class QObject;
class QWidget;

// Relabels a window and its labels, check boxes, group boxes, buttons (caption
// and hint), menu entries and radio buttons from the language file; pictures
// and the countdown are left alone. A key with an empty value blanks the text;
// a key the file lacks gives the text the component had before any language
// was applied, except on a status line, which keeps its message.
void TranslateForm(QWidget *form, const QString &language);
// The caption a component had before TranslateForm first relabelled it;
// nothing when it has not been relabelled.
std::optional<QString> BuiltInCaptionOf(const QObject *component);
// Makes a label a status line for TranslateForm.
void MarkAsStatusLine(QLabel *label);
