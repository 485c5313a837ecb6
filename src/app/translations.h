#pragma once

#include <QProcessEnvironment>
#include <QString>

class QCoreApplication;

namespace lumora {

/** The languages of the windows. The Simplified Chinese texts are the source; the others are translations. */
enum class UiLanguage {
    SimplifiedChinese,   ///< zh_CN, the texts as written
    TraditionalTaiwan,   ///< zh_TW
    TraditionalHongKong, ///< zh_HK
    English,             ///< en
};

/** The setting's name of a language: "zh_CN", "zh_TW", "zh_HK", "en". */
QString uiLanguageCode(UiLanguage language);

/**
 * The language of a locale name as the C library takes it ("zh_TW.UTF-8", "zh_HK", "zh_Hant_MO",
 * "en_US.UTF-8@euro", "C"): Chinese in traditional characters for Hong Kong and Macau is Hong Kong's,
 * other traditional Chinese (Taiwan, "zh_Hant") Taiwan's; the rest of Chinese (China, Singapore, plain
 * "zh", "zh_Hans") Simplified; every other language, and no locale, English.
 */
UiLanguage uiLanguageForLocale(const QString& localeName);

/**
 * The locale the desktop asks for messages in, as the C library finds it: the first of LC_ALL,
 * LC_MESSAGES and LANG that is set and not empty; empty when none is.
 */
QString desktopLocaleName(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

/**
 * The language the desktop asks for: the first Chinese or English entry of LANGUAGE (the desktop's list of
 * message languages, "zh_TW:zh_CN:en", as Qt and gettext read it), else that of desktopLocaleName().
 */
UiLanguage desktopUiLanguage(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

/**
 * The language to show: the setting ([System] UiLanguage: "zh_CN", "zh_TW", "zh_HK" or "en") when it names
 * one, else (for "auto", an empty value or a value it does not know, which is logged) the desktop's.
 */
UiLanguage chooseUiLanguage(const QString& setting, UiLanguage desktop);

/**
 * Installs the translators of language into app: Lumora's own texts (from the program's resources; none
 * for Simplified Chinese, which is the source) and Qt's (the standard buttons, the file, colour and font
 * dialogs) from Qt's translations folder: Simplified, or Taiwan's traditional for both traditional
 * languages (Qt has no Hong Kong translation), none for English, which is Qt's own. Returns false when a
 * translation is missing (its texts stay in the source language; logged).
 */
bool installUiTranslations(QCoreApplication& app, UiLanguage language);

/**
 * Removes the translators installUiTranslations put in (the tests change the language within one process).
 */
void removeUiTranslations(QCoreApplication& app);

} // namespace lumora
