#pragma once

#include "support/testfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::test {

/**
 * A Word 97 binary document made here, byte by byte: a compound file (version 3, 512-byte sectors, no
 * mini stream) holding a WordDocument stream with a Word 97 file information block and the text as
 * UTF-16, and a 1Table stream with the piece table of that one piece. Each paragraph ends with a
 * paragraph mark, as Word writes it. streamName renames the main stream (a compound file that is not
 * a Word document).
 */
QByteArray makeWord97(const QStringList& paragraphs, const QString& streamName = QStringLiteral("WordDocument"));

/** A minimal .docx (zip with content types, relationships and word/document.xml), written by libzip. */
bool writeDocx(const QString& path, const QByteArray& documentXml, bool withDocumentPart = true);

/** word/document.xml with one w:p of one run per paragraph. */
QByteArray documentXml(const QStringList& paragraphs);

/** word/document.xml around the given body content. */
QByteArray documentXmlBody(const QByteArray& body);

} // namespace lumora::test
