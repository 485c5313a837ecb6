#include "common/autostart.h"

#include "common/appinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace lumora::autostart {

namespace {

// A path with blanks or quotes is quoted, as the desktop reads the Exec key of an entry.
QString execArgument(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    if (!quote)
        return program;
    QString out = program;
    out.replace(QStringLiteral("\\"), QStringLiteral("\\\\\\\\"));
    out.replace(QStringLiteral("\""), QStringLiteral("\\\\\""));
    out.replace(QStringLiteral("`"), QStringLiteral("\\\\`"));
    out.replace(QStringLiteral("$"), QStringLiteral("\\\\$"));
    return u'"' + out + u'"';
}

} // namespace

QString entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + applicationId() + QStringLiteral(".desktop");
}

bool enabled() { return QFileInfo::exists(entryPath()); }

QString entryText(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Lumora\n"
                          "Comment=Reads announcements and adverts aloud\n"
                          "Comment[zh_CN]=朗读广播通知和广告\n"
                          "Exec=%1\n"
                          "Icon=lumora\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(program));
}

bool setEnabled(bool on, const QString& program, QString* error)
{
    const QString path = entryPath();
    if (!on) {
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = path + QStringLiteral(": cannot be removed");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QFileInfo(path).absolutePath() + QStringLiteral(": cannot be created");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(program).toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace lumora::autostart
