#include "app/ui/qtprompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>

using namespace lumora;

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    int width = 0;
    int titleWidth = 0; // the title's width in the box's type
    int lineHeight = 0;
};

// Answers the next modal message box that show raises with answer, and tells what it showed.
SeenBox answerNextBox(const std::function<void()>& show, const std::function<void(QMessageBox*)>& answer)
{
    SeenBox seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        seen.width = box->width();
        seen.titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        seen.lineHeight = box->fontMetrics().height();
        answer(box);
    });
    poll.start();
    show();
    return seen;
}

// Answers the next modal message box with the button of the given role.
SeenBox answerNextBox(const std::function<void()>& show, QMessageBox::StandardButton press)
{
    // button() gives null for a button the box does not have, hence the check before the click.
    return answerNextBox(show, [press](QMessageBox* box) {
        if (QAbstractButton* b = box->button(press))
            b->click();
    });
}

} // namespace

TEST(QtPrompterBoxes, EachKindHasItsTitleIconAndButtons)
{
    QtPrompter prompter;
    struct Case {
        const char* name;
        std::function<void()> show;
        QString title;
        QMessageBox::Icon icon;
        int buttons;
    };
    const QString text = QStringLiteral("文本");
    const Case cases[] = {
        {"warning", [&] { prompter.warning(text); }, warningTitle(), QMessageBox::Warning, 1},
        {"information", [&] { prompter.information(text); }, informationTitle(), QMessageBox::Information, 1},
        {"plain", [&] { prompter.plain(text); }, QStringLiteral("Lumora"), QMessageBox::NoIcon, 1},
        {"error", [&] { prompter.error(text); }, QStringLiteral("Lumora"), QMessageBox::Critical, 1},
        {"errorWithCaption", [&] { prompter.errorWithCaption(QStringLiteral("Lumora! !"), text); },
         QStringLiteral("Lumora! !"), QMessageBox::Critical, 1},
    };
    for (const Case& c : cases) {
        const SeenBox seen = answerNextBox(c.show, QMessageBox::Ok);
        EXPECT_EQ(seen.title, c.title) << c.name;
        EXPECT_EQ(seen.text, text) << c.name;
        EXPECT_EQ(seen.icon, c.icon) << c.name;
        EXPECT_EQ(seen.buttons.size(), c.buttons) << c.name;
        // A text of two characters: the box is still wide enough for a title bar to show its whole title
        // beside the frame's icon and buttons (a narrower one had it cut to "L… a").
        EXPECT_GE(seen.width, seen.titleWidth + 6 * seen.lineHeight) << c.name;
    }
}

TEST(QtPrompterBoxes, ABoxOpensOverAWindowThatStaysOnTop)
{
    // The main window has the keyboard; the recorder stays on top of it. A box for the main window would
    // open behind the recorder: it belongs to the recorder instead, hidden or minimised ones aside.
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    main.resize(600, 400);
    QWidget recorder(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    recorder.setObjectName(QStringLiteral("recorder"));
    recorder.resize(300, 200);
    QtPrompter prompter(&main);
    struct Case {
        const char* name;
        std::function<void()> recorderState;
        QWidget* want;
    };
    const Case cases[] = {
        {"recorder shown", [&] { recorder.show(); }, &recorder},
        {"recorder minimised", [&] { recorder.showMinimized(); }, &main},
        {"recorder hidden", [&] { recorder.hide(); }, &main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.show();
        c.recorderState();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        QWidget* parent = nullptr;
        answerNextBox([&] { prompter.information(QStringLiteral("声音录制完毕")); },
                      [&](QMessageBox* box) {
                          parent = box->parentWidget() ? box->parentWidget()->window() : nullptr;
                          box->button(QMessageBox::Ok)->click();
                      });
        EXPECT_EQ(parent, c.want) << (parent ? parent->objectName().toStdString() : std::string("none"));
    }
}

TEST(QtPrompterBoxes, ConfirmationAnswersWhetherYesWasChosen)
{
    QtPrompter prompter;
    bool answer = false;
    SeenBox seen = answerNextBox([&] { answer = prompter.confirm(QStringLiteral("要保存吗？")); }, QMessageBox::Yes);
    EXPECT_TRUE(answer);
    EXPECT_EQ(seen.title, confirmationTitle());
    EXPECT_EQ(seen.buttons.size(), 2);
    // answer is still true from the first question, so false can come just from this call.
    answerNextBox([&] { answer = prompter.confirm(QStringLiteral("要保存吗？")); }, QMessageBox::No);
    EXPECT_FALSE(answer);
}

TEST(QtPrompterBoxes, TheSaveQuestionHasCancelAndEscCallsItOff)
{
    QtPrompter prompter;
    const QString text = QStringLiteral("文章已被修改，要保存吗？");
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        Prompter::Answer expected;
    };
    // Esc and closing the window must count as Cancel, not as No: the user has not agreed to lose
    // the changes.
    const Case cases[] = {
        {"Yes", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, Prompter::Answer::Yes},
        {"No", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, Prompter::Answer::No},
        {"Cancel", [](QMessageBox* b) { b->button(QMessageBox::Cancel)->click(); }, Prompter::Answer::Cancel},
        {"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, Prompter::Answer::Cancel},
        {"closed", [](QMessageBox* b) { b->close(); }, Prompter::Answer::Cancel},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure below, which would otherwise not tell which way of
        // answering went wrong.
        SCOPED_TRACE(c.name);
        Prompter::Answer answer{};
        const SeenBox seen = answerNextBox([&] { answer = prompter.ask(text); }, c.answer);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.buttons.size(), 3);
    }
}

TEST(QtPrompterBoxes, ABoxOrFileDialogRaisedFromADialogBelongsToThatDialog)
{
    // The main window is the prompter's parent; a dialog of its own (the settings dialog, shown without
    // being modal) is active when the box opens: the box must be the dialog's, or it opens behind it.
    QWidget mainWindow;
    mainWindow.show();
    QDialog dialog(&mainWindow);
    dialog.show();
    dialog.activateWindow();
    // The parent is expected to follow the active window, and activation arrives through the event
    // loop, so the test waits for it before asking.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QtPrompter prompter(&mainWindow);
    EXPECT_EQ(prompter.boxParent(), &dialog);

    // Filled in by the timer while the box is up, because raise() returns only after it has been
    // closed.
    QWidget* boxParent = nullptr;
    bool boxModal = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll.stop();
        boxParent = modal->parentWidget();
        boxModal = modal->isModal();
        // A QMessageBox is a QDialog too, so it has to be tried first; the other branch is for the
        // file dialog, which is cancelled.
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Ok)->click();
        else if (auto* files = qobject_cast<QDialog*>(modal))
            files->reject();
    });
    const std::function<void()> raisers[] = {
        [&] { prompter.information(QStringLiteral("保存成功!")); },
        [&] { prompter.openFileName(QString(), QString(), QString()); },
    };
    for (const auto& raise : raisers) {
        // Closing the previous box hands activation back in its own time; the second raiser must
        // again start from an active dialog.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Cleared so that the parent noted for the first box cannot pass for that of the second.
        boxParent = nullptr;
        poll.start();
        raise();
        EXPECT_EQ(boxParent, &dialog);
        EXPECT_TRUE(boxModal);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open behind its box";
    }

    // With no window of Lumora's active the box falls back to the main window.
    dialog.hide();
    mainWindow.hide();
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(prompter.boxParent(), &mainWindow);
}

TEST(LogPrompterLines, EachBoxIsOneLineAndAnswersNoOrCancel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("boxes.log"));
    LogPrompter prompter(path);
    prompter.warning(QStringLiteral("数据连接失败!"));
    // The line break and the tab are written as the two characters \n and \t. That keeps one box
    // to one line and leaves real tabs to separate fields.
    EXPECT_FALSE(prompter.confirm(QStringLiteral("两行\n文本\t制表")));
    prompter.errorWithCaption(QStringLiteral("Lumora! !"), QStringLiteral("程序已经在运行中!"));
    EXPECT_TRUE(prompter.openFileName(QStringLiteral("打开"), QString(), QString()).isEmpty());
    QString filter;
    EXPECT_TRUE(prompter.saveFileNameAndFilter(QStringLiteral("保存"), QString(), QStringLiteral("a;;b"), &filter)
                    .isEmpty());
    EXPECT_TRUE(prompter.folderName(QStringLiteral("目录"), QString()).isEmpty());

    // The prompter is still alive here, so its lines must reach the file with each call and not
    // just when it is destroyed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Six calls give six lines in call order. The error line has a caption field of its own, while
    // the file and folder questions log their caption alone: the filter "a;;b" does not appear.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("warning\t数据连接失败!\n"
                                                             "confirm\t两行\\n文本\\t制表\n"
                                                             "error\tLumora! !\t程序已经在运行中!\n"
                                                             "open\t打开\n"
                                                             "save\t保存\n"
                                                             "folder\t目录\n"));
}

TEST(LogPrompterLines, TheEnvironmentChoosesTheLog)
{
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("LUMORA_PROMPTER_LOG");
    qputenv("LUMORA_PROMPTER_LOG", QFile::encodeName(dir.filePath(QStringLiteral("x.log"))));
    // The prompter lives to the end of this statement, which is long enough to look at its type.
    EXPECT_NE(dynamic_cast<LogPrompter*>(makeApplicationPrompter().get()), nullptr);
    qunsetenv("LUMORA_PROMPTER_LOG");
    EXPECT_NE(dynamic_cast<QtPrompter*>(makeApplicationPrompter().get()), nullptr);
    // A variable that was not set reads as empty and is left unset.
    if (!previous.isEmpty())
        qputenv("LUMORA_PROMPTER_LOG", previous);
}
