#pragma once

#include <QUrl>

namespace lumora {

/**
 * Opens a web address, an e-mail address or a file with the program the desktop associates with it. The
 * windows use the desktop's opener; tests record what would have been opened.
 */
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    /** Returns false when the desktop has no program for it. */
    virtual bool open(const QUrl& url) = 0;
};

} // namespace lumora
