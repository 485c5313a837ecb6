/*
 * Reads and writes whole files without text mode, so line endings pass unchanged; a short count
 * from write gives false.
 */
#include "support/testfiles.h"

#include <QFile>

namespace lumora::test {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace lumora::test
