#pragma once

#include <QString>

/** The texts the shared helpers give the user, word for word. */
namespace lumora::commontexts {

/** The standard titles of the three message box kinds, as the desktop names them. */
inline QString warningTitle() { return QStringLiteral("警告"); }
inline QString informationTitle() { return QStringLiteral("信息"); }
inline QString confirmationTitle() { return QStringLiteral("确认"); }
/** The application title, caption of the plain box. */
inline QString applicationTitle() { return QStringLiteral("Lumora"); }

/** The resampler of a sound file refused its rates or failed; why is libsoxr's reason. */
inline QString resamplingFailed(const QString& why) { return QStringLiteral("Resampling failed: %1").arg(why); }

/** A file write that failed without a reason of its own. */
inline QString unknownError() { return QStringLiteral("Unknown error"); }

/** The memory figures of the about box: "1,234,567 KB" and "42 %". */
inline QString kilobytes(const QString& groupedDigits) { return groupedDigits + QStringLiteral(" KB"); }
inline QString percent(int value) { return QString::number(value) + QStringLiteral(" %"); }

} // namespace lumora::commontexts
