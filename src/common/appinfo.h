#pragma once

#include <QString>

namespace lumora {

/**
 * The program's application id in reverse-DNS form (the build's LUMORA_APP_ID): the name of its desktop
 * file, AppStream data and icons, and the base of the D-Bus names that name the program.
 */
QString applicationId();

} // namespace lumora
