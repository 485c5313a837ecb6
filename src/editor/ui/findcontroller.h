#pragma once

#include "editor/find.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;

namespace lumora {

class Prompter;

/** The controls of the find panel. */
struct FindControls {
    QPlainTextEdit* memo = nullptr;    ///< Memo1
    QLineEdit* Fedit = nullptr;        ///< the search text
    QLineEdit* Redit = nullptr;        ///< the replacement
    QCheckBox* CheckBox4 = nullptr;    ///< "从顶部开始"
    QCheckBox* CheckBox3 = nullptr;    ///< "向上查找"
    QCheckBox* CheckBox2 = nullptr;    ///< "区分大小写"
    QCheckBox* CheckBox1 = nullptr;    ///< "全部"
    QAbstractButton* SpeedButton2 = nullptr; ///< find next
    QAbstractButton* SpeedButton3 = nullptr; ///< replace, then find next
    QAbstractButton* SpeedButton4 = nullptr; ///< "替换以下"
};

/**
 * The find panel: its three buttons run the find routine over the editor. A long "替换以下" shows its
 * progress in a window-modal dialog with a stop button; the editor is read-only while it runs.
 */
class FindController : public QObject, private FindView, private FindProgress {
    Q_OBJECT
public:
    FindController(FindControls controls, Prompter& prompter, QObject* parent = nullptr);
    ~FindController() override;

    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();

    Find& find() { return m_find; }
    /** The progress dialog of the run in progress, if it has been shown; null otherwise. */
    QProgressDialog* progressDialog() const { return m_progress.get(); }

private:
    // FindView
    FindOptions options() const override;
    void clearFromTop() override;
    QString text() const override;
    qsizetype selectionStart() const override;
    qsizetype selectionLength() const override;
    QString selectedText() const override;
    void setCaret(qsizetype pos) override;
    void replaceSelection(const QString& r) override;
    void selectMatch(FindMatch match) override;
    void focusEditor() override;
    void replaceRange(qsizetype start, qsizetype length, const QString& replacement, FindMatch selection) override;
    // FindProgress
    bool proceed(qint64 done, qint64 total) override;

    FindControls m_c;
    Find m_find;
    bool m_running = false;
    std::unique_ptr<QProgressDialog> m_progress;
};

} // namespace lumora
