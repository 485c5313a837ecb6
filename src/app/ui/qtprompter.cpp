#include "app/ui/qtprompter.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace lumora {

QWidget* QtPrompter::boxParent() const
{
    // The box belongs to the window the user works in (a dialog raised over the main window included), so
    // that it opens in front of it; the main window when none of Lumora's windows is active.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    // A window of Lumora's that stays on top (the recorder) covers the others: a box of another window would
    // open behind it and, being modal, stop it from answering unseen (a recording that stopped by itself, an
    // export started from the recorder). The box then belongs to the window on top.
    if (!active || !(active->windowFlags() & Qt::WindowStaysOnTopHint)) {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (w != active && w->isVisible() && !w->isMinimized() && (w->windowFlags() & Qt::WindowStaysOnTopHint)
                && !qobject_cast<QMessageBox*>(w) && !qobject_cast<QFileDialog*>(w))
                return w;
        }
    }
    return active ? active : m_parent.data();
}

namespace {

// A box with a short text is narrower than its title bar needs: the window manager then cuts the title
// to a letter or two ("L… a"). The box is made as wide as the title (in a title bar's larger, bold type)
// with room for the frame's icon and buttons.
void makeRoomForTitle(QMessageBox& box)
{
    const QFontMetrics metrics(box.font());
    const int wanted = metrics.horizontalAdvance(box.windowTitle()) * 3 / 2 + 8 * metrics.height();
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    makeRoomForTitle(box);
    box.exec();
}

} // namespace

void QtPrompter::warning(const QString& text) { showBox(boxParent(), QMessageBox::Warning, warningTitle(), text); }

void QtPrompter::information(const QString& text)
{
    showBox(boxParent(), QMessageBox::Information, informationTitle(), text);
}

bool QtPrompter::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, confirmationTitle(), text, QMessageBox::Yes | QMessageBox::No, boxParent());
    makeRoomForTitle(box);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

Prompter::Answer QtPrompter::ask(const QString& text)
{
    QMessageBox box(QMessageBox::Question, confirmationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, boxParent());
    makeRoomForTitle(box);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel); // Esc and the title bar's close call the command off
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

void QtPrompter::plain(const QString& text) { showBox(boxParent(), QMessageBox::NoIcon, applicationTitle(), text); }

void QtPrompter::error(const QString& text) { showBox(boxParent(), QMessageBox::Critical, applicationTitle(), text); }

void QtPrompter::errorWithCaption(const QString& caption, const QString& text)
{
    showBox(boxParent(), QMessageBox::Critical, caption, text);
}

QString QtPrompter::openFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(boxParent(), caption, folder, filter);
}

QString QtPrompter::saveFileName(const QString& caption, const QString& folder, const QString& filter)
{
    // The caller asks its own overwrite question.
    return QFileDialog::getSaveFileName(boxParent(), caption, folder, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString QtPrompter::saveFileNameAndFilter(const QString& caption, const QString& folder, const QString& filter,
                                          QString* selectedFilter)
{
    // Qt separates filters with ";;". The first one is preselected: "A (*.a);;B (*.b)" gives "A
    // (*.a)", and a filter without ";;" is taken whole. The dialog then replaces chosen with the
    // filter the user leaves selected.
    QString chosen = filter.section(QStringLiteral(";;"), 0, 0);
    const QString path = QFileDialog::getSaveFileName(boxParent(), caption, folder, filter, &chosen,
                                                      QFileDialog::DontConfirmOverwrite);
    // After a cancel, chosen still holds a filter, so the caller gets an empty one to match the
    // empty path. A caller that does not need the filter may pass null.
    if (selectedFilter)
        *selectedFilter = path.isEmpty() ? QString() : chosen;
    return path;
}

QString QtPrompter::folderName(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(boxParent(), caption, folder);
}

// --- LogPrompter ---

void LogPrompter::append(const QString& kind, const QStringList& fields) const
{
    QString line = kind;
    // Each field is a copy, because the replacements below change it.
    for (QString field : fields) {
        // The backslash has to go first. Done after the others, it would double the backslash they
        // insert, and a real tab would read back as a backslash and a "t".
        field.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        field.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        field.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        field.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        // With tabs inside the fields escaped, a raw tab in the file only ever separates fields,
        // and a raw line feed only ends a line.
        line += QLatin1Char('\t') + field;
    }
    line += QLatin1Char('\n');
    QFile f(m_path);
    // Append creates a missing file and keeps earlier lines. If the file cannot be opened, the
    // line is dropped without a message and the caller still gets its answer.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line.toUtf8());
}

void LogPrompter::warning(const QString& text) { append(QStringLiteral("warning"), {text}); }
void LogPrompter::information(const QString& text) { append(QStringLiteral("information"), {text}); }

bool LogPrompter::confirm(const QString& text)
{
    append(QStringLiteral("confirm"), {text});
    // No is the fixed answer, so a run under the log does not carry out what it was asked to
    // confirm.
    return false;
}

void LogPrompter::plain(const QString& text) { append(QStringLiteral("plain"), {text}); }
void LogPrompter::error(const QString& text) { append(QStringLiteral("error"), {text}); }
void LogPrompter::note(const QString& text) { append(QStringLiteral("note"), {text}); }

void LogPrompter::errorWithCaption(const QString& caption, const QString& text)
{
    // Shares the kind "error" with error(); the extra field tells them apart, three columns here
    // against two there.
    append(QStringLiteral("error"), {caption, text});
}

QString LogPrompter::openFileName(const QString& caption, const QString&, const QString&)
{
    // Only the caption is logged; the folder and the filter are left out.
    append(QStringLiteral("open"), {caption});
    return {};
}

QString LogPrompter::saveFileName(const QString& caption, const QString&, const QString&)
{
    append(QStringLiteral("save"), {caption});
    return {};
}

QString LogPrompter::folderName(const QString& caption, const QString&)
{
    append(QStringLiteral("folder"), {caption});
    return {};
}

std::unique_ptr<Prompter> makeApplicationPrompter(QWidget* parent)
{
    // Read once, here: changing the variable later does not switch a prompter already made. Unset
    // and empty both lead to the Qt boxes, and parent is used only for those.
    const QString log = qEnvironmentVariable("LUMORA_PROMPTER_LOG");
    if (!log.isEmpty())
        return std::make_unique<LogPrompter>(log);
    return std::make_unique<QtPrompter>(parent);
}

} // namespace lumora
