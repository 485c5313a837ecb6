#pragma once

#include "common/urlopener.h"

#include <QList>
#include <QUrl>

namespace lumora::test {

/** A URL opener that records every address it is asked to open and reports success. */
class RecordingOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace lumora::test
