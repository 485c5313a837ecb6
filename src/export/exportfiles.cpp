#include "export/exportfiles.h"

#include "export/texts.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::exportfiles {

QString mp3Filter() { return exporttexts::mp3Filter(); }
QString wavFilter() { return exporttexts::wavFilter(); }
QString saveFilter() { return mp3Filter() + QStringLiteral(";;") + wavFilter(); }

ExportKind kindOfFilter(const QString& selectedFilter)
{
    return selectedFilter == wavFilter() ? ExportKind::Wav : ExportKind::Mp3;
}

ExportFiles forBaseName(const QString& baseName, ExportKind kind)
{
    // A name typed with the chosen type's extension already (x.wav for a WAV) does not get it twice.
    const QString chosen = kind == ExportKind::Mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    const QString base = baseName.endsWith(chosen, Qt::CaseInsensitive) && baseName.size() > chosen.size()
                             ? baseName.chopped(chosen.size())
                             : baseName;
    ExportFiles files;
    files.kind = kind;
    files.wavPath = base + QStringLiteral(".wav");
    if (kind == ExportKind::Mp3)
        files.mp3Path = base + QStringLiteral(".mp3");
    return files;
}

ExportFiles forOutputPath(const QString& out)
{
    if (out.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) {
        ExportFiles files = forBaseName(out.chopped(4), ExportKind::Mp3);
        files.mp3Path = out;
        return files;
    }
    ExportFiles files;
    files.kind = ExportKind::Wav;
    files.wavPath = out;
    return files;
}

unsigned newFileMode()
{
    // The umask can only be read by setting it, which would race with files other threads create; the
    // kernel shows it in the process's status.
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    return 0666U & ~static_cast<unsigned>(mask);
}

namespace {

bool failWith(QString* error, const QString& what)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool nameTaken(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool placeTarget(const QString& target, QString* real, QString* error)
{
    // A link is followed only when this user made it: another user's link in a shared folder would
    // otherwise choose which file gets written over.
    QString path = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            if (errno != ENOENT)
                return failWith(error, exporttexts::cannotWriteTo(target));
            *real = path;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != ::geteuid()) {
                if (error)
                    *error = exporttexts::foreignLink(target);
                return false;
            }
            path = QFileInfo(path).symLinkTarget();
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            *real = path;
            return true;
        }
        // A pipe, a device, a folder or a socket never becomes a sound file.
        if (error)
            *error = exporttexts::notRegularFile(target);
        return false;
    }
    errno = ELOOP;
    return failWith(error, exporttexts::cannotWriteTo(target));
}

bool moveIntoPlace(const QString& temp, const QString& target, QString* error)
{
    QString real;
    if (!placeTarget(target, &real, error))
        return false;
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(real);
    auto fail = [&](const QString& what) { return failWith(error, what); };
    struct stat existing {};
    const bool exists = ::lstat(to.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    // A file the user made read-only is kept as the system keeps it, even for a user the system would
    // let replace it.
    if (exists && ((existing.st_mode & 0222) == 0 || ::access(to.constData(), W_OK) != 0)) {
        errno = EACCES;
        return fail(exporttexts::cannotWriteTo(target));
    }
    const mode_t mode = exists ? (existing.st_mode & 0777) : static_cast<mode_t>(newFileMode());
    if (::chmod(from.constData(), mode) != 0)
        return fail(exporttexts::cannotSetPermissions(temp));
    // rename(2) replaces an existing file of that name in one step, and a link put there since the
    // check above is replaced itself, never followed.
    if (std::rename(from.constData(), to.constData()) == 0)
        return true;
    if (errno != EXDEV)
        return fail(exporttexts::cannotWriteTo(target));
    // A link to another file system: a copy beside the file it names takes its place.
    const QString beside = real + QStringLiteral(".lumora-part");
    QFile::remove(beside);
    if (!QFile::copy(temp, beside) || ::chmod(QFile::encodeName(beside).constData(), mode) != 0 ||
        std::rename(QFile::encodeName(beside).constData(), to.constData()) != 0) {
        const int saved = errno;
        QFile::remove(beside);
        errno = saved;
        return fail(exporttexts::cannotWriteTo(target));
    }
    QFile::remove(temp);
    return true;
}

QString successMessage(const QString& path) { return exporttexts::success(path); }

QString markupFor(const QString& text, const QString& language)
{
    // The user's text is content, never markup: escaping keeps "<" and "&" as characters to be read.
    // Characters XML cannot hold (controls, NUL among them, lone surrogates, U+FFFE, U+FFFF) would make
    // the whole markup ill-formed and the engine read it as text: each becomes a blank.
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const char16_t u = clean[i].unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < clean.size() && clean[i + 1].isLowSurrogate();
        if (pair) {
            ++i;
            continue;
        }
        const bool control = u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r';
        if (control || QChar::isSurrogate(u) || u == 0xFFFE || u == 0xFFFF)
            clean[i] = QLatin1Char(' ');
    }
    QString escaped = clean.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    QString open = QStringLiteral("<speak");
    if (!language.isEmpty())
        open += QStringLiteral(" xml:lang=\"") + language.toHtmlEscaped() + QLatin1Char('"');
    open += QLatin1Char('>');
    return open + escaped + QStringLiteral("</speak>");
}

} // namespace lumora::exportfiles
