#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumora {

class SettingsFile;
struct TellTimeRow;

/**
 * The values and rules of the system settings dialog, without the dialog: what each tab reads and
 * writes in setinfo.ini, the checks of a new pause symbol, and the layout of the announcement list.
 */
namespace systemsettings {

/** The texts the dialog shows. */
QString savedMessage();        ///< "保存成功!"
QString hotkeysSavedMessage(); ///< "设置已完成，需退出重新进入后才有效!"
QString deleteQuestion();      ///< "真的要删除这条记录？"
QString emptySymbolMessage();  ///< "请输入标点符号!"
QString systemSymbolMessage(); ///< "该符号为系统功能符号，不能添加!"
/** The pause mark with its own delay, which cannot be a pause symbol: "※". */
QString pauseMark();

/** The number of reading roles. */
inline constexpr int kRoles = 6;

/** What the dialog shows when it opens, read from the settings file. */
struct Values {
    int delay2 = 800;       ///< Delay2: the "※" delay in milliseconds
    int yinping = 24;       ///< Yinping: the export format index, 0 to 35
    bool f7 = true;
    bool f9 = true;
    bool f11 = true;
    bool f5 = true;
    QStringList readers;    ///< reader1 to reader6, always six entries (empty: no voice)
    int uiLanguage = 0;     ///< UiLanguage as an index of uiLanguageCodes() (0, "auto", for a value it does not know)
};

/** The values of UiLanguage in the order of the dialog's language list: "auto", "zh_CN", "zh_TW", "zh_HK", "en". */
QStringList uiLanguageCodes();

/**
 * The dialog's values from the file: Delay2 (default 800), Yinping (default 24; a value outside 0..35
 * gives 24), F5, F7, F9, F11 (default true), reader1 to reader6 (default empty). Never fails.
 */
Values read(const SettingsFile& file);

// The roles tab saves through the reading roles (voices/readingroles.h).

// Each save writes only its tab's keys, in the order given, and stops at the first write that fails;
// it then returns false (the file's lastError() and writeFailureMessage() tell why).

/** The pauses tab: Delay2. */
bool savePauses(SettingsFile& file, int delay2);
/** The format tab: Yinping. */
bool saveFormat(SettingsFile& file, int index);
/** The hotkey tab: F7, F9, F11, F5 in this order. */
bool saveHotkeys(SettingsFile& file, bool f7, bool f9, bool f11, bool f5);
/**
 * The hotkey tab's language list: UiLanguage, the code of uiLanguageCodes() at index (read at the next start),
 * written only when index is not what the file holds.
 */
bool saveUiLanguage(SettingsFile& file, int index);

/** What the add-symbol dialog decides about a symbol. */
enum class SymbolCheck {
    Ok,
    Empty,      ///< nothing typed: information "请输入标点符号!"
    SystemMark, ///< holds "※": warning "该符号为系统功能符号，不能添加!"
};
SymbolCheck checkSymbol(const QString& symbol);

/**
 * The announcement list (the hidden grid sgrid3) for the rows of telltime in stime order: row 0 is the
 * header ("No", "时间", "播放内容", "发音人", "是否播放"); row r (1..n) holds the r-th record's id as
 * text, stime, text, speaker (empty when null) and "√" when isplay is set, else empty. No rows give the
 * header and one empty row (five empty cells).
 */
QList<QStringList> announcementList(const QList<TellTimeRow>& rows);

} // namespace systemsettings
} // namespace lumora
