/*
 * Compares each fresh read problem with the stored one and signals only differences.
 */
#include "core/settings/SettingsReadCheck.h"

#include "core/settings/IniHelper.h"

void SettingsReadCheck::Check()
{
    const ProfileReadProblem problem = ConfigReadProblem();
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit Changed(m_problem);
}
