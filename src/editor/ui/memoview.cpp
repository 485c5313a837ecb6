/*
 * Presents the editor widget through the document and appearance interfaces. Text, modified mark,
 * font, colours and alignment are held by the widget and its document, so the getters read them
 * back from there instead of from a copy. The alignment actions only mirror what setAlignment
 * applied; they are not consulted. Colours change format at each palette access, and caret
 * positions are converted from plain text to document positions.
 */
#include "editor/ui/memoview.h"

#include "common/ui/memotext.h"
#include "settings/colours.h"

#include <QAction>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace lumora {

namespace {

// In the stored order red is the lowest byte, so 0x000000FF becomes a QColor with red 255 and
// green and blue 0.
QColor toColor(quint32 colour) { return QColor::fromRgb(colours::toRgb(colour)); }
quint32 fromColor(const QColor& c) { return colours::fromRgb(c.rgb()); }

} // namespace

MemoView::MemoView(QPlainTextEdit* memo, QAction* alignLeft, QAction* alignCentre, QAction* alignRight)
    : m_memo(memo), m_left(alignLeft), m_centre(alignCentre), m_right(alignRight)
{
    memotext::keepLinesWhole(memo);
    // The actions must be checkable before setChecked can show a mark on them.
    for (QAction* a : {alignLeft, alignCentre, alignRight})
        if (a)
            a->setCheckable(true);
    if (alignLeft)
        alignLeft->setChecked(true);
}

QString MemoView::text() const { return memotext::plainText(m_memo->document()); }

// The modified mark ends up set even when the new text equals the old, so a caller that wants an
// unmodified document calls setModified(false) afterwards.
void MemoView::setText(const QString& text)
{
    memotext::setText(m_memo, text);
    // Every change of the text sets the mark, as the editor's change notification does.
    m_memo->document()->setModified(true);
}

bool MemoView::isModified() const { return m_memo->document()->isModified(); }

void MemoView::setModified(bool modified) { m_memo->document()->setModified(modified); }

void MemoView::setCaretPosition(qsizetype pos)
{
    // A new cursor has no selection, so setting it also drops whatever was selected.
    QTextCursor cursor(m_memo->document());
    cursor.setPosition(memotext::toDocument(m_memo->document(), pos));
    m_memo->setTextCursor(cursor);
    m_memo->ensureCursorVisible();
}

EditorFont MemoView::editorFont() const
{
    const QFont f = m_memo->font();
    EditorFont out;
    out.family = f.family();
    out.pointSize = f.pointSize();
    if (out.pointSize <= 0) {
        // A font sized in pixels: points at the editor's resolution.
        const int dpi = std::max(1, m_memo->logicalDpiY());
        // Adding half the dpi rounds to the nearest point: 17 pixels at 96 dpi gives (1224 + 48) /
        // 96 = 13, where plain division would give 12. The result is at least 1.
        out.pointSize = std::max(1, (f.pixelSize() * 72 + dpi / 2) / dpi);
    }
    out.style = FontStyle{f.bold(), f.italic(), f.underline(), f.strikeOut()};
    out.colour = textColour();
    return out;
}

void MemoView::setEditorFont(const EditorFont& font)
{
    QFont f = m_memo->font();
    // An empty family or a size of 0 or less keeps the editor's present value; the four style
    // flags and the colour are applied regardless.
    if (!font.family.isEmpty())
        f.setFamily(font.family);
    if (font.pointSize > 0)
        f.setPointSize(font.pointSize);
    f.setBold(font.style.bold);
    f.setItalic(font.style.italic);
    f.setUnderline(font.style.underline);
    f.setStrikeOut(font.style.strikeOut);
    m_memo->setFont(f);
    setTextColour(font.colour);
}

quint32 MemoView::textColour() const { return fromColor(m_memo->palette().color(QPalette::Text)); }

void MemoView::setTextColour(quint32 colour)
{
    // The palette is copied, changed in one role and set again, so the background and other
    // colours survive. Without a colour group, setColor covers the active, inactive and disabled
    // states alike.
    QPalette p = m_memo->palette();
    p.setColor(QPalette::Text, toColor(colour));
    m_memo->setPalette(p);
}

quint32 MemoView::background() const { return fromColor(m_memo->palette().color(QPalette::Base)); }

void MemoView::setBackground(quint32 colour)
{
    QPalette p = m_memo->palette();
    p.setColor(QPalette::Base, toColor(colour));
    m_memo->setPalette(p);
}

void MemoView::selectAll() { m_memo->selectAll(); }

void MemoView::setAlignment(Alignment alignment)
{
    QTextDocument* doc = m_memo->document();
    // Starts from the current option so that its other settings, such as wrapping and tabs, are
    // kept.
    QTextOption option = doc->defaultTextOption();
    switch (alignment) {
    case Alignment::Left:
        option.setAlignment(Qt::AlignLeft);
        break;
    case Alignment::Centre:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::Right:
        option.setAlignment(Qt::AlignRight);
        break;
    }
    // The document's own option applies to every line, also to lines typed later.
    doc->setDefaultTextOption(option);
    // All three marks are rewritten, which clears the previous one even if the actions share no
    // exclusive group.
    if (m_left)
        m_left->setChecked(alignment == Alignment::Left);
    if (m_centre)
        m_centre->setChecked(alignment == Alignment::Centre);
    if (m_right)
        m_right->setChecked(alignment == Alignment::Right);
}

Alignment MemoView::alignment() const
{
    const Qt::Alignment a = m_memo->document()->defaultTextOption().alignment();
    // Whatever is neither centred nor right, justified text included, is reported as left.
    if (a & Qt::AlignHCenter)
        return Alignment::Centre;
    if (a & Qt::AlignRight)
        return Alignment::Right;
    return Alignment::Left;
}

} // namespace lumora
