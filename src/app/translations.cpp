#include "app/translations.h"

#include "common/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumora {

namespace {

// The object names of the installed translators, so that removeUiTranslations finds them.
constexpr auto kTranslatorName = QLatin1String("lumora_ui_translator");

bool installTranslator(QCoreApplication& app, const QString& file, const QString& folder)
{
    // Owned by the application, so it lives as long as the texts it gives.
    auto* translator = new QTranslator(&app);
    translator->setObjectName(kTranslatorName);
    if (!translator->load(file, folder)) {
        qCWarning(lcApp, "no translation %s in %s", qPrintable(file), qPrintable(folder));
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace

QString uiLanguageCode(UiLanguage language)
{
    switch (language) {
    case UiLanguage::SimplifiedChinese: return QStringLiteral("zh_CN");
    case UiLanguage::TraditionalTaiwan: return QStringLiteral("zh_TW");
    case UiLanguage::TraditionalHongKong: return QStringLiteral("zh_HK");
    case UiLanguage::English: break;
    }
    return QStringLiteral("en");
}

UiLanguage uiLanguageForLocale(const QString& localeName)
{
    // QLocale reads language, script, territory, codeset and modifier, and fills in the likely script
    // ("zh_TW" is traditional, "zh_SG" simplified). "C" and "POSIX" name no language.
    const QString name = localeName.trimmed();
    if (name.isEmpty() || name == QLatin1String("C") || name.startsWith(QLatin1String("C."))
        || name == QLatin1String("POSIX"))
        return UiLanguage::English;
    const QLocale locale(name);
    if (locale.language() != QLocale::Chinese)
        return UiLanguage::English;
    if (locale.script() != QLocale::TraditionalHanScript)
        return UiLanguage::SimplifiedChinese;
    const QLocale::Territory territory = locale.territory();
    if (territory == QLocale::HongKong || territory == QLocale::Macao)
        return UiLanguage::TraditionalHongKong;
    return UiLanguage::TraditionalTaiwan;
}

QString desktopLocaleName(const QProcessEnvironment& environment)
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment.value(QLatin1String(name));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

UiLanguage desktopUiLanguage(const QProcessEnvironment& environment)
{
    for (const QString& entry :
         environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QLocale::Language language = QLocale(entry).language();
        if (language == QLocale::Chinese || language == QLocale::English)
            return uiLanguageForLocale(entry);
    }
    return uiLanguageForLocale(desktopLocaleName(environment));
}

UiLanguage chooseUiLanguage(const QString& setting, UiLanguage desktop)
{
    for (UiLanguage language : {UiLanguage::SimplifiedChinese, UiLanguage::TraditionalTaiwan,
                                UiLanguage::TraditionalHongKong, UiLanguage::English}) {
        if (setting.compare(uiLanguageCode(language), Qt::CaseInsensitive) == 0)
            return language;
    }
    if (!setting.isEmpty() && setting.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0)
        qCWarning(lcApp, "unknown UiLanguage \"%s\" in the settings: the desktop's language is used",
                  qPrintable(setting));
    return desktop;
}

bool installUiTranslations(QCoreApplication& app, UiLanguage language)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    switch (language) {
    case UiLanguage::SimplifiedChinese: return installTranslator(app, QStringLiteral("qtbase_zh_CN"), qtFolder);
    case UiLanguage::TraditionalTaiwan:
    case UiLanguage::TraditionalHongKong: {
        const bool own =
            installTranslator(app, QStringLiteral("lumora_") + uiLanguageCode(language), QStringLiteral(":/i18n"));
        return installTranslator(app, QStringLiteral("qtbase_zh_TW"), qtFolder) && own;
    }
    case UiLanguage::English: break;
    }
    return installTranslator(app, QStringLiteral("lumora_en"), QStringLiteral(":/i18n"));
}

void removeUiTranslations(QCoreApplication& app)
{
    for (QTranslator* translator : app.findChildren<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace lumora
