/*
 * Reports that there is no code page by returning null.
 */
#include "core/platform/ProfileCodePage.h"

const ProfileCodePage *SystemCodePage()
{
    return nullptr;
}
