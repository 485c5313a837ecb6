#pragma once

#include <QString>
#include <QStringList>

/** The texts of the reading commands the user is shown, word for word. */
namespace lumora::readingtexts {

inline QString noVoice() { return QStringLiteral("请选择语音引擎!"); }
inline QString noSelection() { return QStringLiteral("请选择所要朗读的内容!"); }
/** After the loop panel's "设为默认". */
inline QString defaultsSet() { return QStringLiteral("参数已设为默认！ "); }

/** The status bar's note after a reading read marks it did not understand (a typo) as text. */
inline QString marksReadAsText(const QStringList& marks)
{
    return QStringLiteral("标记有误，已按文字朗读：") + marks.join(QStringLiteral("、"));
}

/** The status bar during a loop reading: the pass being read of all, and between passes the wait left. */
inline QString loopPass(int pass, int count) { return QStringLiteral("第 %1/%2 遍").arg(pass).arg(count); }
inline QString loopWaiting(int nextPass, int count, qint64 seconds)
{
    return QStringLiteral("第 %1/%2 遍，%3 秒后继续").arg(nextPass).arg(count).arg(seconds);
}

/** The status bar's caret position: three blanks, the line, ":" and the byte column. */
inline QString position(int line, int column) { return QStringLiteral("   %1:%2").arg(line).arg(column); }

} // namespace lumora::readingtexts
