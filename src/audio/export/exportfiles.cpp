/*
 * Derives an export's file names, dialog filters, success text and speech markup by string work
 * alone, touching no file.
 */
#include "audio/export/exportfiles.h"

namespace lumora::exportfiles {

QString mp3Filter() { return QStringLiteral("MP3文件(*.mp3)"); }
QString wavFilter() { return QStringLiteral("WAV文件(*.wav)"); }
QString saveFilter() { return mp3Filter() + QStringLiteral(";;") + wavFilter(); }

ExportKind kindOfFilter(const QString& selectedFilter)
{
    // Only the exact WAV filter text gives Wav; an empty or unknown filter falls to Mp3.
    return selectedFilter == wavFilter() ? ExportKind::Wav : ExportKind::Mp3;
}

ExportFiles forBaseName(const QString& baseName, ExportKind kind)
{
    ExportFiles files;
    files.kind = kind;
    files.wavPath = baseName + QStringLiteral(".wav");
    if (kind == ExportKind::Mp3)
        files.mp3Path = baseName + QStringLiteral(".mp3");
    return files;
}

ExportFiles forOutputPath(const QString& out)
{
    if (out.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) {
        ExportFiles files = forBaseName(out.chopped(4), ExportKind::Mp3);
        // The path keeps the spelling given: talk.MP3 stays so, with talk.wav beside it.
        files.mp3Path = out;
        return files;
    }
    ExportFiles files;
    files.kind = ExportKind::Wav;
    // With no .mp3 ending the path is taken as it stands, even talk.ogg.
    files.wavPath = out;
    return files;
}

QString successMessage(const QString& path) { return QStringLiteral("文本已成功转换为声音文件,并存放在") + path; }

QString markupFor(const QString& text, const QString& language)
{
    // The user's text is content, never markup: escaping keeps "<" and "&" as characters to be read.
    QString escaped = text.toHtmlEscaped();
    // toHtmlEscaped leaves apostrophes alone; replacing them after it keeps the entity's own
    // ampersand from being escaped again.
    escaped.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    QString open = QStringLiteral("<speak");
    if (!language.isEmpty())
        open += QStringLiteral(" xml:lang=\"") + language.toHtmlEscaped() + QLatin1Char('"');
    open += QLatin1Char('>');
    return open + escaped + QStringLiteral("</speak>");
}

} // namespace lumora::exportfiles
