#pragma once

class QCoreApplication;

namespace lumora {

/**
 * Installs Qt's own Simplified Chinese texts (the standard buttons, the file, colour and font dialogs)
 * from Qt's translations folder, whatever the desktop's language: Lumora speaks Chinese throughout.
 * Returns false when the translations are not installed (Qt's texts stay English).
 */
bool installQtTranslations(QCoreApplication& app);

} // namespace lumora
