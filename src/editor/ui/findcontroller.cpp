#include "editor/ui/findcontroller.h"

#include "common/ui/memotext.h"
#include "editor/texts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumora {

namespace {

// The selection as the find step's text (memotext::plainText) holds it: paragraph ends as line feeds, line
// separators kept, so that a selection compares with the text it was cut from.
QString asFindText(QString s)
{
    // One character is swapped for one, so the length and the offsets inside the string stay the
    // same.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return s;
}

} // namespace

FindController::FindController(FindControls controls, Prompter& prompter, QObject* parent)
    : QObject(parent), m_c(controls), m_find(*this, prompter)
{
    connect(m_c.SpeedButton2, &QAbstractButton::clicked, this, &FindController::SpeedButton2Click);
    connect(m_c.SpeedButton3, &QAbstractButton::clicked, this, &FindController::SpeedButton3Click);
    connect(m_c.SpeedButton4, &QAbstractButton::clicked, this, &FindController::SpeedButton4Click);
}

FindController::~FindController() = default;

void FindController::SpeedButton2Click()
{
    // Events are processed during a replace-all run, so this can be called in the middle of one;
    // the flag also covers direct calls, which disabled buttons do not stop.
    if (!m_running)
        m_find.SpeedButton2Click(m_c.Fedit->text());
}

void FindController::SpeedButton3Click()
{
    if (!m_running)
        m_find.SpeedButton3Click(m_c.Fedit->text(), m_c.Redit->text());
}

void FindController::SpeedButton4Click()
{
    // An empty search text returns before anything is locked, so there is nothing to restore.
    if (m_running || m_c.Fedit->text().isEmpty())
        return;
    // The run lets the window repaint and answer its progress dialog; nothing may change the text
    // meanwhile, and the buttons must not start a second run.
    m_running = true;
    // The former state is kept so that an editor that was read-only before the run stays so
    // afterwards. Read-only blocks the user's typing only; replaceRange can still write through a
    // QTextCursor.
    const bool wasReadOnly = m_c.memo->isReadOnly();
    m_c.memo->setReadOnly(true);
    for (QAbstractButton* b : {m_c.SpeedButton2, m_c.SpeedButton3, m_c.SpeedButton4})
        b->setEnabled(false);
    m_find.SpeedButton4Click(m_c.Fedit->text(), m_c.Redit->text(), this);
    // Destroying the dialog makes proceed build a new one for the next run, so an earlier press of
    // the stop button does not carry over.
    m_progress.reset();
    for (QAbstractButton* b : {m_c.SpeedButton2, m_c.SpeedButton3, m_c.SpeedButton4})
        b->setEnabled(true);
    m_c.memo->setReadOnly(wasReadOnly);
    m_running = false;
}

FindOptions FindController::options() const
{
    FindOptions o;
    o.fromTop = m_c.CheckBox4->isChecked();
    o.upward = m_c.CheckBox3->isChecked();
    o.caseSensitive = m_c.CheckBox2->isChecked();
    o.wholeWord = m_c.CheckBox1->isChecked();
    return o;
}

void FindController::clearFromTop() { m_c.CheckBox4->setChecked(false); }

QString FindController::text() const { return memotext::plainText(m_c.memo->document()); }

qsizetype FindController::selectionStart() const
{
    return memotext::toText(m_c.memo->document(), m_c.memo->textCursor().selectionStart());
}

qsizetype FindController::selectionLength() const
{
    const QTextCursor c = m_c.memo->textCursor();
    // Both ends are converted before subtracting, so the length is in the same units as
    // selectionStart().
    return memotext::toText(c.document(), c.selectionEnd()) - memotext::toText(c.document(), c.selectionStart());
}

QString FindController::selectedText() const { return asFindText(memotext::selectedText(m_c.memo->textCursor())); }

void FindController::setCaret(qsizetype pos)
{
    QTextCursor c(m_c.memo->document());
    c.setPosition(memotext::toDocument(m_c.memo->document(), pos));
    m_c.memo->setTextCursor(c);
}

void FindController::replaceSelection(const QString& r)
{
    QTextCursor c = m_c.memo->textCursor();
    // insertText replaces the selection, or simply inserts when nothing is selected; the cursor
    // ends behind r with no selection.
    c.insertText(r);
    m_c.memo->setTextCursor(c);
}

void FindController::selectMatch(FindMatch match)
{
    m_c.memo->setFocus();
    QTextCursor c(m_c.memo->document());
    const int from = memotext::toDocument(m_c.memo->document(), match.start);
    c.setPosition(from);
    // A negative length counts as 0, and the end is kept from falling before the start. Start 10
    // with length 3 selects text positions 10 to 13; length -1 leaves only a caret at 10.
    c.setPosition(std::max(from, memotext::toDocument(m_c.memo->document(), match.start + std::max<qsizetype>(match.length, 0))),
                  QTextCursor::KeepAnchor);
    m_c.memo->setTextCursor(c);
    m_c.memo->ensureCursorVisible();
}

void FindController::focusEditor() { m_c.memo->setFocus(); }

void FindController::replaceRange(qsizetype start, qsizetype length, const QString& replacement, FindMatch selection)
{
    QTextCursor c(m_c.memo->document());
    c.setPosition(memotext::toDocument(m_c.memo->document(), start));
    // The anchor stays at start, so the range becomes the cursor's selection and insertText
    // replaces it.
    c.setPosition(memotext::toDocument(m_c.memo->document(), start + length), QTextCursor::KeepAnchor);
    // One edit block: one undo step takes the whole run back.
    c.beginEditBlock();
    c.insertText(replacement);
    c.endEditBlock();
    // Must follow the insertion: selection is converted against the changed document, so its
    // positions have to count in the new text.
    selectMatch(selection);
}

bool FindController::proceed(qint64 done, qint64 total)
{
    constexpr int kScale = 1000;
    // Built on the first call of a run and reused by the later ones; the minimum duration keeps
    // short runs from flashing a dialog.
    if (!m_progress) {
        m_progress = std::make_unique<QProgressDialog>(editortexts::replacing(), editortexts::stopButton(), 0, kScale,
                                                       m_c.memo->window());
        m_progress->setObjectName(QStringLiteral("findProgressDialog"));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(400);
        // With auto reset and auto close on, reaching kScale would reset and hide the dialog even
        // though the run may still call proceed.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
    }
    // Scaling to thousandths keeps large 64-bit totals inside the dialog's int range: 250 of 2000
    // gives 125. A total of 0 gives 0 without dividing.
    const int value = total > 0 ? int(std::clamp<qint64>(done * kScale / total, 0, kScale)) : 0;
    m_progress->setValue(value);
    // Lets a click on the stop button arrive before wasCanceled is read; false tells the run to
    // stop.
    QCoreApplication::processEvents();
    return !m_progress->wasCanceled();
}

} // namespace lumora
