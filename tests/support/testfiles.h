#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::test {

/** The bytes of the file at path; empty when it cannot be read. */
QByteArray fileBytes(const QString& path);

/** Writes bytes over the file at path (made when missing); whether all of them were written. */
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace lumora::test
