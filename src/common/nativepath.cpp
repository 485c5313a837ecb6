#include "common/nativepath.h"

#include "common/text.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace lumora::nativepath {

namespace {

bool existsAt(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// Every entry of folder, by its bytes; nothing when it cannot be read.
QList<QByteArray> entries(const QByteArray& folder)
{
    QList<QByteArray> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.isEmpty() ? "." : folder.constData()), ::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    return names;
}

} // namespace

QString decodeName(const QByteArray& name)
{
    // A short GBK name can be valid UTF-8 by chance (通知 reads as two combining marks): the text files'
    // rule tells them apart.
    if (text::detectTextEncoding(name) != text::Encoding::Gb18030)
        return QString::fromUtf8(name);
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    if (gb.isValid()) {
        const QString decoded = gb.decode(name);
        if (!gb.hasError())
            return decoded;
    }
    return QString::fromUtf8(name);
}

QByteArray encode(const QString& path)
{
    const QByteArray plain = QFile::encodeName(path);
    if (existsAt(plain))
        return plain;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString component = path.mid(slash + 1);
    if (component.isEmpty())
        return plain;
    // The folder itself through the same rules: a GB18030 folder name holds its files too.
    const QByteArray folder = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : encode(path.left(slash));
    for (const QByteArray& name : entries(folder)) {
        if (decodeName(name) == component || QString::fromUtf8(name) == component) {
            if (folder.isEmpty())
                return name;
            return folder.endsWith('/') ? folder + name : folder + '/' + name;
        }
    }
    return plain;
}

bool exists(const QString& path) { return !path.isEmpty() && existsAt(encode(path)); }

QStringList fileNames(const QString& folder)
{
    const QByteArray where = encode(folder);
    QStringList out;
    for (const QByteArray& name : entries(where)) {
        struct stat st {};
        if (::stat((where + '/' + name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            out << decodeName(name);
    }
    return out;
}

} // namespace lumora::nativepath
