/*
 * Records a combination only if swayKeys can name it; a refusal keeps the earlier choice.
 */
#include "platform/linux/portal/DesktopBindings.h"

#include "platform/common/KeySymbols.h"

bool DesktopBindings::registerShortcut(quint32 code, quint32 modifiers) {
    if (!KeySymbols::swayKeys(code, modifiers))
        return false;
    m_code = code;
    m_modifiers = modifiers;
    return true;
}
