#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QDateTime;
class QLocale;

namespace lumora {

class SettingsFile;

/** The marks the editor's menus and the date dialog insert, exactly as the reading worker reads them. */
namespace marktexts {

/** The rate dialog's slider runs from kRateMin to kRateMax. */
inline constexpr int kRateMin = -10;
inline constexpr int kRateMax = 15;
/** The date dialog offers the date types 1 to kDateTypes. */
inline constexpr int kDateTypes = 8;

/** "※" */
QString pauseMark();
/** "【角色n】" for role n (1 to 6). */
QString roleMark(int n);
/** "【语速" + value + "】": a minus sign for a negative value, no plus sign. */
QString rateMark(int value);
/** "%Date%" */
QString datePlaceholder();

/** The captions of the date dialog's eight radio buttons: now formatted with date type 1 to 8. */
QStringList dateCaptions(const QDateTime& now, const QLocale& locale);

/**
 * readdefault: "默认格式是：" followed by now formatted with the saved default (Datetimetype, default 1).
 * Nothing for a saved value outside 1 to 8 (the label then keeps its text).
 */
std::optional<QString> defaultDateCaption(const SettingsFile& settings, const QDateTime& now, const QLocale& locale);

} // namespace marktexts
} // namespace lumora
