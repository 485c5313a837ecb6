#pragma once

#include "editor/appearance.h"
#include "editor/documentview.h"

#include <QPointer>

class QAction;
class QPlainTextEdit;

namespace lumora {

/**
 * The editor Memo1 (a QPlainTextEdit) as the document and appearance commands see it. The three
 * alignment actions (N27, N28, N29) are optional; when given they are made checkable and carry the
 * check mark of the current alignment. Colours are 0x00BBGGRR as the settings file stores them.
 */
class MemoView : public DocumentView, public AppearanceView {
public:
    explicit MemoView(QPlainTextEdit* memo, QAction* alignLeft = nullptr, QAction* alignCentre = nullptr,
                      QAction* alignRight = nullptr);

    QPlainTextEdit* memo() const { return m_memo; }

    // DocumentView
    QString text() const override;
    void setText(const QString& text) override;
    bool isModified() const override;
    void setModified(bool modified) override;
    void setCaretPosition(qsizetype pos) override;

    // AppearanceView
    EditorFont editorFont() const override;
    void setEditorFont(const EditorFont& font) override;
    quint32 background() const override;
    void setBackground(quint32 colour) override;
    void selectAll() override;
    void setAlignment(Alignment alignment) override;
    /** The alignment the editor's lines have now. */
    Alignment alignment() const;

    /** The text colour, 0x00BBGGRR. */
    quint32 textColour() const;
    void setTextColour(quint32 colour);

private:
    QPointer<QPlainTextEdit> m_memo;
    QPointer<QAction> m_left;
    QPointer<QAction> m_centre;
    QPointer<QAction> m_right;
};

} // namespace lumora
