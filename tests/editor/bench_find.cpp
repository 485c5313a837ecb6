// Prints what find next and "替换以下" cost on a 10 MB text: the search alone on the text, and the whole
// command through the find panel on the editor. Figures only: nothing here fails on a slow machine.
#include "editor/find.h"
#include "editor/ui/findcontroller.h"
#include "fakefindview.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr qsizetype kTargetBytes = 10 * 1024 * 1024;
constexpr int kMatches = 100'000;

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// About 10 MB of GB18030 in lines of announcements of one length: markedLines of them, spread evenly,
// hold the word "特价" once, the others never do.
QString sampleText(int markedLines)
{
    const QString line = QStringLiteral("各位顾客，欢迎光临本商场，今日商品在一楼大厅，请注意安全。Welcome to the mall! ");
    const QString marked = QStringLiteral("各位顾客，欢迎光临本商场，今日特价在一楼大厅，请注意安全。Welcome to the mall! ");
    QStringEncoder gb("GB18030");
    const qsizetype lineBytes = QByteArray(gb.encode(line)).size() + 1;
    const qsizetype lines = std::max<qsizetype>(kTargetBytes / lineBytes, markedLines);
    QString text;
    text.reserve(lines * (line.size() + 1));
    for (qsizetype i = 0; i < lines; ++i) {
        const bool mark = (i + 1) * markedLines / lines > i * markedLines / lines;
        text += mark ? marked : line;
        text += QLatin1Char('\n');
    }
    return text;
}

struct Panel {
    QWidget window;
    QPlainTextEdit* memo = new QPlainTextEdit(&window);
    QLineEdit* Fedit = new QLineEdit(&window);
    QLineEdit* Redit = new QLineEdit(&window);
    QCheckBox* boxes[4] = {new QCheckBox(&window), new QCheckBox(&window), new QCheckBox(&window),
                           new QCheckBox(&window)};
    QToolButton* buttons[3] = {new QToolButton(&window), new QToolButton(&window), new QToolButton(&window)};
    ScriptedPrompter prompter;
    FindController controller{{memo, Fedit, Redit, boxes[0], boxes[1], boxes[2], boxes[3], buttons[0], buttons[1],
                               buttons[2]},
                              prompter};
};

} // namespace

TEST(FindBench, FindNextOnTenMegabytes)
{
    QString text = sampleText(0);
    const qsizetype at = text.size() - 200;
    text.insert(at, QStringLiteral("目标词"));
    QStringEncoder gb("GB18030");
    const double mb = double(QByteArray(gb.encode(text)).size()) / (1024.0 * 1024.0);

    const QString h = findtext::lower(text);
    QElapsedTimer t;
    t.start();
    const auto match = findtext::searchDown(h, 0, QStringLiteral("目标词"), false);
    const double searchMs = ms(t);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->start, at);
    // Whole words: Chinese text needs no delimiter, so the same occurrence is found; a Latin word inside a
    // longer one is no whole word, and that search reads the whole text.
    EXPECT_EQ(findtext::searchDown(h, 0, QStringLiteral("目标词"), true).value_or(FindMatch{-1, 0}).start, at);
    const QString latin = findtext::lower(QString(text).insert(at, QStringLiteral("xtargety")));
    t.restart();
    const auto whole = findtext::searchDown(latin, 0, QStringLiteral("target"), true);
    const double wholeMs = ms(t);
    EXPECT_FALSE(whole.has_value());

    Panel p;
    p.window.resize(900, 600);
    p.window.show();
    p.memo->setPlainText(text);
    QApplication::processEvents();
    p.Fedit->setText(QStringLiteral("目标词"));
    t.restart();
    p.buttons[0]->click();
    QApplication::processEvents();
    const double panelMs = ms(t);
    EXPECT_EQ(p.memo->textCursor().selectionStart(), at);
    std::printf("[bench] find next from the start to a match near the end of %.1f MB: the search %.1f ms "
                "(whole words, where that occurrence is no whole word, %.1f ms), the command on the editor with selecting and "
                "scrolling %.1f ms (target 50 ms)\n",
                mb, searchMs, wholeMs, panelMs);
}

TEST(FindBench, ReplaceOnwardHundredThousandMatches)
{
    const QString text = sampleText(kMatches);
    QStringEncoder gb("GB18030");
    const double mb = double(QByteArray(gb.encode(text)).size()) / (1024.0 * 1024.0);
    ASSERT_EQ(text.count(QStringLiteral("特价")), kMatches);

    // The logic alone, on a plain text.
    FakeFindView view;
    view.body = text;
    ScriptedPrompter prompter;
    Find find(view, prompter);
    QElapsedTimer t;
    t.start();
    find.SpeedButton4Click(QStringLiteral("特价"), QStringLiteral("优惠活动"));
    const double logicMs = ms(t);
    EXPECT_EQ(find.lastRunMatches(), kMatches);
    EXPECT_EQ(view.body.count(QStringLiteral("优惠活动")), kMatches);

    // One single step on the same text, which reads and lowers the whole text: what a run of single
    // steps would pay for every match.
    FakeFindView stepView;
    stepView.body = text;
    Find stepper(stepView, prompter);
    t.restart();
    stepper.step(QStringLiteral("特价"), QStringLiteral("优惠活动"));
    stepper.step(QStringLiteral("特价"), QStringLiteral("优惠活动"));
    const double stepMs = ms(t) / 2;

    // The whole command through the panel on the editor, and its undo.
    Panel p;
    p.window.resize(900, 600);
    p.window.show();
    p.memo->setPlainText(text);
    QApplication::processEvents();
    p.Fedit->setText(QStringLiteral("特价"));
    p.Redit->setText(QStringLiteral("优惠活动"));
    t.restart();
    p.buttons[2]->click();
    QApplication::processEvents();
    const double panelMs = ms(t);
    EXPECT_EQ(p.memo->document()->toPlainText().count(QStringLiteral("优惠活动")), kMatches);
    t.restart();
    p.memo->undo();
    QApplication::processEvents();
    const double undoMs = ms(t);
    EXPECT_EQ(p.memo->document()->toPlainText().count(QStringLiteral("特价")), kMatches);

    std::printf("[bench] 替换以下 of %d matches in %.1f MB: the run %.0f ms on the text, %.0f ms on the editor "
                "(target 2000 ms), its undo %.0f ms; one single step %.1f ms, so %d of them %.0f s\n",
                kMatches, mb, logicMs, panelMs, undoMs, stepMs, kMatches, stepMs * kMatches / 1000.0);
}
