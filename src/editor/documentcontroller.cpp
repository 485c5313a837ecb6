#include "editor/documentcontroller.h"

#include "common/clock.h"
#include "common/nativepath.h"
#include "common/prompter.h"
#include "editor/documentview.h"
#include "editor/texts.h"
#include "storage/datamodule.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumora {

namespace {

// The application's general error messages for a text file that cannot be read or written.
QString openError(const QString& path, const QString& why) { return editortexts::cannotOpenFile(path, why); }
QString createError(const QString& path, const QString& why) { return editortexts::cannotCreateFile(path, why); }

QString importFailedTextOf(const QString& path) { return DocumentController::importFailedText(path); }

// The editor holds the file's lines joined by line ends: the end of the last line is not one more
// (empty) line, and a save puts it back.
QString asLines(QString text)
{
    // Only one line end is taken off: "a\nb\n" becomes "a\nb", and "a\n\n" becomes "a\n", so a
    // blank last line of the file stays visible as an empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The lines of the editor as the file holds them: each one ended, so an empty last line of the editor
// (a file that ended with a blank line) is written back, not dropped.
QString asFileText(const QString& lines) { return lines.isEmpty() ? lines : lines + QLatin1Char('\n'); }

} // namespace

DocumentText readDocument(const DocumentImporter& importer, const QString& path)
{
    // ok starts as false and encoding as UTF-8, so a failing path only has to fill in error, and
    // an import only ok and text.
    DocumentText out;
    switch (importer.typeOf(path)) {
    case DocumentType::Text: {
        const text::TextFile file = text::readTextFile(path);
        if (!file.ok) {
            out.error = openError(path, file.error);
            return out;
        }
        out.ok = true;
        out.text = asLines(file.text);
        out.encoding = file.encoding;
        out.lossy = file.lossy;
        out.textFile = true;
        return out;
    }
    case DocumentType::Word97:
    case DocumentType::WordXml:
    case DocumentType::Office: {
        const ImportResult result = importer.importFile(path);
        if (!result.ok) {
            // The importer's own reason comes first; the general message stands in when it gave
            // none.
            out.error = result.error.isEmpty() ? importFailedTextOf(path) : result.error;
            return out;
        }
        out.ok = true;
        out.text = result.lines.join(QLatin1Char('\n'));
        return out;
    }
    // An .odt, .rtf or .wps file ends up here too when no office program was found, because
    // typeOf() then returns Other for it.
    case DocumentType::Other: break;
    }
    out.error = editortexts::cannotOpenType(path);
    return out;
}

DocumentController::DocumentController(DocumentView& view, Prompter& prompter, TDM& data, Clock& clock,
                                       DocumentHooks hooks, QObject* parent)
    : QObject(parent), m_view(view), m_prompter(prompter), m_data(data), m_clock(clock), m_hooks(std::move(hooks))
{
}

DocumentController::~DocumentController() = default;

void DocumentController::requestStop()
{
    // Hooks may be left unset: this call then does nothing, and readingBusy() answers false.
    if (m_hooks.requestStop)
        m_hooks.requestStop();
}

bool DocumentController::readingBusy() const { return m_hooks.readingBusy && m_hooks.readingBusy(); }

void DocumentController::setFileDisplay(const QString& text)
{
    m_fileDisplay = text;
    Q_EMIT fileDisplayChanged(text);
}

void DocumentController::setEncoding(text::Encoding encoding)
{
    m_encoding = encoding;
    Q_EMIT encodingChanged(text::encodingName(encoding));
}

void DocumentController::loadHistory() { m_history = m_data.historyFiles(); }

bool DocumentController::querySave()
{
    if (!m_view.isModified())
        return true;
    switch (m_prompter.ask(savePromptText())) {
    // A save that did not happen (its dialog cancelled, the write failed) calls the command off: going on
    // would replace or end a text that is nowhere else.
    case Prompter::Answer::Yes: return SB_saveClick();
    case Prompter::Answer::No: return true;
    case Prompter::Answer::Cancel: return false;
    }
    return false;
}

void DocumentController::N35Click()
{
    requestStop();
    if (readingBusy())
        return;
    const Prompter::Answer answer = m_view.isModified() ? m_prompter.ask(savePromptText()) : Prompter::Answer::No;
    if (answer == Prompter::Answer::Cancel)
        return;
    if (!m_view.isModified()) {
        m_currentFileName.clear();
        m_isTextFile = false;
        m_view.setText(QString());
        m_view.setModified(false);
        setEncoding(text::Encoding::Utf8);
    } else if (answer == Prompter::Answer::Yes) {
        // The saved text stays in the editor under its name; a save that did not happen changes nothing.
        if (!SB_saveClick())
            return;
    } else {
        m_view.setText(QString());
        m_currentFileName.clear();
        m_isTextFile = false;
        setEncoding(text::Encoding::Utf8);
    }
    setFileDisplay(QString());
}

// Sets the text, the encoding and the lossy mark. The name, m_isTextFile and the modified mark are
// left to the caller, which must set them according to the result.
bool DocumentController::loadTextFile(const QString& path)
{
    const DocumentText file = readDocument(m_importer, path);
    if (!file.ok) {
        m_prompter.error(file.error);
        return false;
    }
    m_view.setText(file.text);
    setEncoding(file.encoding);
    // Remembered beyond the warning: SB_saveClick() asks again before it writes the replacement
    // characters over the file's original bytes.
    m_lossy = file.lossy;
    if (m_lossy)
        m_prompter.warning(editortexts::lossyOpen());
    return true;
}

void DocumentController::openDraft(const QString& text)
{
    // Must come before the name is cleared: on Yes the old document is still saved to its own
    // file, and on Cancel nothing has changed yet.
    if (!querySave())
        return;
    requestStop();
    m_view.setText(text);
    // Comes after setText(), so that the draft starts out unmodified whatever setting the text
    // does to the mark.
    m_view.setModified(false);
    m_view.setCaretPosition(0);
    m_currentFileName.clear();
    m_isTextFile = false;
    m_lossy = false;
    setEncoding(text::Encoding::Utf8);
    setFileDisplay(QString());
}

void DocumentController::importInto(const QString& path)
{
    // From here on the document is not the file's text: Save must not write it over the file.
    m_isTextFile = false;
    // Set before the import is tried, so a later save writes UTF-8 even when the import fails, and
    // not the encoding of the document that was open before.
    setEncoding(text::Encoding::Utf8);
    const ImportResult result = m_importer.importFile(path);
    if (!result.ok) {
        m_prompter.plain(importFailedText(path));
        return;
    }
    m_view.setText(result.lines.join(QLatin1Char('\n')));
    m_view.setModified(false);
    setFileDisplay(path);
}

void DocumentController::SB_openClick()
{
    requestStop();
    if (!querySave())
        return;
    const QString path = m_prompter.openFileName(QString(), openFolder(), openFilter());
    if (path.isEmpty()) {
        m_view.setCaretPosition(0);
        return;
    }
    load(path);
}

bool DocumentController::openFile(const QString& path)
{
    requestStop();
    if (!querySave())
        return false;
    if (!QFileInfo(path).isFile()) {
        m_prompter.warning(missingFileText());
        return false;
    }
    load(path);
    return true;
}

void DocumentController::load(const QString& path)
{
    m_lastOpenFolder = QFileInfo(path).absolutePath();
    m_view.setText(QString());
    if (m_importer.typeOf(path) == DocumentType::Text) {
        if (!loadTextFile(path)) {
            // The editor is empty now; the old name must not stay on it, or Save would write the empty
            // text over the previous document.
            m_currentFileName.clear();
            m_isTextFile = false;
            setEncoding(text::Encoding::Utf8);
            setFileDisplay(QString());
            return;
        }
        m_currentFileName = path;
        m_isTextFile = true;
        m_view.setModified(false);
        setFileDisplay(path);
    } else {
        importInto(path);
    }
    m_view.setCaretPosition(0);
    m_currentFileName = path;
    addhistory();
}

QString documentsFolder(const QString& lastFolder)
{
    // The user's documents, not the program's data folder; then wherever the last document came from.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        return lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString DocumentController::openFolder() const { return documentsFolder(m_lastOpenFolder); }

bool DocumentController::writeTo(const QString& path)
{
    QString why;
    if (!text::writeTextFile(path, asFileText(m_view.text()), m_encoding, &why)) {
        m_prompter.error(createError(path, why));
        return false;
    }
    // Cleared only after a successful write, so that after a failure the text still counts as
    // unsaved and the save prompt keeps asking.
    m_view.setModified(false);
    return true;
}

bool DocumentController::SB_saveClick()
{
    requestStop();
    const QString target = saveTarget();
    if (!target.isEmpty()) {
        // Bytes the file's encoding could not read would be written over as U+FFFD: only when told to.
        if (m_lossy && !m_prompter.confirm(editortexts::lossySave()))
            return false;
        if (!writeTo(target))
            return false;
        // The file now holds exactly what the editor shows, U+FFFD included, so no unreadable
        // bytes are left to ask about at the next Save.
        m_lossy = false;
        return true;
    }
    const QString name = m_prompter.saveFileName(QString(), QString(), saveFilter());
    if (name.isEmpty())
        return false;
    // "notes" becomes "notes.txt". The check for an existing file has to use this completed path,
    // since that is the file written.
    const QString path = name.endsWith(QLatin1String(".txt")) ? name : name + QStringLiteral(".txt");
    if (QFileInfo::exists(path) && !m_prompter.confirm(overwriteText(path)))
        return false;
    return writeAndName(path);
}

// Asks for a name even when saveTarget() has one, and uses it as given, without the ".txt" that
// SB_saveClick() adds.
bool DocumentController::N21Click()
{
    requestStop();
    const QString name = m_prompter.saveFileName(QString(), QString(), saveFilter());
    if (name.isEmpty())
        return false;
    if (QFileInfo::exists(name) && !m_prompter.confirm(overwriteText(name)))
        return false;
    return writeAndName(name);
}

bool DocumentController::writeAndName(const QString& path)
{
    // Name and flag change only once the file is written, so a failed write leaves the document
    // tied to its former file.
    if (!writeTo(path))
        return false;
    // The document is that text file from now on: the status bar names it and the next Save writes it.
    m_currentFileName = path;
    m_isTextFile = true;
    setFileDisplay(path);
    return true;
}

void DocumentController::ListBox1DblClick(int row)
{
    if (row < 0 || row >= m_history.size())
        return;
    requestStop();
    if (readingBusy())
        return;
    if (!querySave())
        return;
    const QString path = m_history.at(row);
    // Found by its bytes on disk: a GBK name opened through the dialog is kept with U+FFFD for its bytes.
    if (!nativepath::exists(path)) {
        m_prompter.warning(missingFileText());
        return;
    }
    m_view.setText(QString());
    m_currentFileName = path;
    m_isTextFile = false;
    switch (m_importer.typeOf(path)) {
    case DocumentType::Text:
        if (!loadTextFile(path))
            return;
        m_isTextFile = true;
        break;
    case DocumentType::Word97:
    case DocumentType::WordXml:
    case DocumentType::Office:
        importInto(path);
        break;
    case DocumentType::Other:
        setEncoding(text::Encoding::Utf8);
        break;
    }
    m_view.setModified(false);
    // An entry whose record is gone (deleted elsewhere) has no date to set; the open itself went well.
    m_data.touchHistory(path, m_clock.now());
    setFileDisplay(path);
}

void DocumentController::D2Click(int row)
{
    if (row < 0 || row >= m_history.size())
        return;
    // Taken out before the signal goes out, so a receiver that reads historyList() finds the row
    // already gone. A database failure below is reported, but the entry is not put back.
    const QString entry = m_history.takeAt(row);
    Q_EMIT historyEntryRemoved(row);
    if (!m_data.removeHistory(entry))
        m_prompter.error(m_data.lastError());
}

bool DocumentController::addhistory()
{
    if (!m_data.addHistory(m_currentFileName, m_clock.now())) {
        m_prompter.error(m_data.lastError());
        return false;
    }
    // The list shows the file at once, newest first, as the next start would.
    if (const qsizetype row = m_history.indexOf(m_currentFileName); row >= 0) {
        m_history.removeAt(row);
        Q_EMIT historyEntryRemoved(int(row));
    }
    m_history.prepend(m_currentFileName);
    Q_EMIT historyEntryAdded(m_currentFileName);
    return true;
}

bool DocumentController::canReopenAsOtherEncoding() const { return m_isTextFile && !m_currentFileName.isEmpty(); }

void DocumentController::reopenAsOtherEncoding()
{
    if (!canReopenAsOtherEncoding())
        return;
    requestStop();
    if (readingBusy())
        return;
    if (!querySave())
        return;
    // The bytes are read from the file again, because text decoded in the wrong encoding may have
    // lost bytes to U+FFFD and cannot be turned back.
    const text::TextFile file = text::readTextFile(m_currentFileName);
    if (!file.ok) {
        m_prompter.error(openError(m_currentFileName, file.error));
        return;
    }
    // Goes by the encoding in force, not by file.encoding, which is detected afresh on each read.
    // That lets repeated calls alternate: UTF-8, GB18030, UTF-8.
    const text::Encoding other =
        m_encoding == text::Encoding::Gb18030 ? text::Encoding::Utf8 : text::Encoding::Gb18030;
    m_view.setText(asLines(text::decodeAs(file.bytes, other)));
    // Worked out anew for this encoding, since the same bytes can be readable in one and not in
    // the other.
    m_lossy = !text::decodesCleanly(file.bytes, other);
    if (m_lossy)
        m_prompter.warning(editortexts::lossyOpen());
    m_view.setModified(false);
    m_view.setCaretPosition(0);
    setEncoding(other);
}

} // namespace lumora
