/*
 * Stores the new name before it signals, so that slots calling Name() already get the new one.
 */
#include "core/translation/ChosenLanguage.h"

#include "core/translation/LanguageSelection.h"

ChosenLanguage::ChosenLanguage(QObject *parent) : QObject(parent), m_name(DefaultLanguage) {}

void ChosenLanguage::Choose(const QString &name)
{
    m_name = name;
    emit Changed(m_name);
}
