// Qt's own texts in Chinese: the standard buttons of a message box and a button box.
#include "app/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace lumora;

TEST(QtTranslations, StandardButtonsReadInChinese)
{
    // Installed before the boxes are built, because Qt looks up the standard button texts when it
    // makes the buttons.
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance())) << "qt6-translations-l10n installed?";
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("文章已被修改，要保存吗？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // Cancel is compared with its exact Chinese text; for Yes, and for OK below, it is enough that
    // the English word is gone, so the translation's wording may vary.
    EXPECT_FALSE(box.button(QMessageBox::Yes)->text().contains(QLatin1String("Yes")));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_FALSE(buttons.button(QDialogButtonBox::Ok)->text().contains(QLatin1String("OK")));
}
