// Prints how long a 10 MB text takes to open into the editor and to reach its end, and how long a
// keystroke and a scroll take on it afterwards. Figures only: nothing here fails on a slow machine.
#include "common/ui/memotext.h"
#include "editor/documentcontroller.h"
#include "editor/ui/editcommands.h"
#include "editor/ui/memoview.h"
#include "editor/wordfixtures.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstdio>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr qsizetype kTargetBytes = 10 * 1024 * 1024;

// A text of lines of lineLength characters that takes at least 10 MB in encoding; lineLength 0: one
// line without a break.
QString sampleText(int lineLength, const char* encoding)
{
    // Chinese characters take three bytes in UTF-8 and two in GB18030, the ASCII part one in both:
    // this phrase is 102 bytes in the first and 71 in the second.
    const QString phrase = QStringLiteral("各位顾客，欢迎光临本商场，今日特价商品在一楼大厅，请注意安全。Welcome! ");
    if (lineLength == 0) {
        QStringEncoder encoder(encoding);
        const qsizetype phraseBytes = QByteArray(encoder.encode(phrase)).size();
        QString line;
        // Adds up the size of one encoded phrase rather than encoding the growing line; the result
        // passes the target by less than one phrase.
        for (qsizetype bytes = 0; bytes < kTargetBytes; bytes += phraseBytes)
            line += phrase;
        return line;
    }
    QString line;
    while (line.size() < lineLength)
        line += phrase;
    // The cut gives the exact length before the number is put in front, so 60 means 66 characters
    // on each line plus the line end.
    line.truncate(lineLength);
    QStringEncoder encoder(encoding);
    // Digits and line end are one byte each in both encodings: a line of 60 characters in UTF-8 is
    // 162 + 7 = 169 bytes.
    const qsizetype lineBytes = QByteArray(encoder.encode(line)).size() + 7; // six digits and the line end
    QString text;
    int n = 0;
    for (qsizetype bytes = 0; bytes < kTargetBytes; bytes += lineBytes)
        text += QStringLiteral("%1").arg(++n, 6, 10, QLatin1Char('0')) + line + QLatin1Char('\n');
    return text;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

} // namespace

TEST(LargeText, OpenAndReachTheEnd)
{
    struct Case {
        const char* name;
        int lineLength;
        const char* encoding;
    };
    const Case cases[] = {
        {"UTF-8, lines of 60 characters", 60, "UTF-8"},
        {"GB18030, lines of 60 characters", 60, "GB18030"},
        {"UTF-8, paragraphs of 3000 characters", 3000, "UTF-8"},
        {"UTF-8, one line without a break", 0, "UTF-8"},
    };
    for (const Case& c : cases) {
        TempDataFolder home;
        TDM data;
        ASSERT_TRUE(data.open(home.databasePath()));
        QPlainTextEdit memo;
        memo.resize(1000, 700);
        memo.show();
        // Lays out and paints the empty editor now, so that this first cost stays out of the open
        // figure.
        QApplication::processEvents();
        MemoView view(&memo);
        ScriptedPrompter prompter;
        FakeClock clock;
        DocumentController documents(view, prompter, data, clock);

        const QString text = sampleText(c.lineLength, c.encoding);
        QStringEncoder encoder(c.encoding);
        const QByteArray bytes = encoder.encode(text);
        const QString path = home.path() + QStringLiteral("large.txt");
        ASSERT_TRUE(writeFile(path, bytes));

        QElapsedTimer t;
        t.start();
        prompter.chooseNext(path);
        documents.SB_openClick();
        const double open = seconds(t);
        QApplication::processEvents();
        // The clock runs on from the open, so this figure includes it.
        const double shown = seconds(t);
        // A line end at the very end is not counted in the editor: a text of 100 characters that
        // ends in one gives 99.
        const qsizetype length = text.size() - (text.endsWith(QLatin1Char('\n')) ? 1 : 0);
        ASSERT_EQ(memotext::length(memo.document()), length) << "the whole text is in the editor";

        t.restart();
        editcommands::caretToEnd(&memo);
        QApplication::processEvents();
        const double toEnd = seconds(t);
        // The caret is converted to a position in the text before the comparison, as length is
        // counted in the text and not in the document.
        EXPECT_EQ(memotext::toText(memo.document(), memo.textCursor().position()), length);

        t.restart();
        // Goes in at the caret, which the step before left at the end of the text.
        memo.insertPlainText(QStringLiteral("字"));
        QApplication::processEvents();
        const double keystroke = seconds(t);

        t.restart();
        memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        const double scroll = seconds(t);

        t.restart();
        prompter.chooseNext(home.path() + QStringLiteral("large-copy.txt"));
        documents.N21Click();
        // No events are processed before this reading, so it covers the command alone. The text
        // saved is one character longer than the one opened.
        const double save = seconds(t);

        std::printf("[bench] %s, %.1f MB: open %.3f s (shown %.3f s), caret to the end %.3f s, keystroke %.4f s, "
                    "scroll to the middle %.4f s, save as %.3f s\n",
                    c.name, double(bytes.size()) / (1024.0 * 1024.0), open, shown, toEnd, keystroke, scroll, save);
    }
}
