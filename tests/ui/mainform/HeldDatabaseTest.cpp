// A database file that another process holds, as a second program or a database tool holds it: the window
// says so in its own language ("该数据库已被打开！"), at the start and when a save is refused, and never shows
// the database library's text; the library's other errors are shown through the table like any other text.
#include "RecordPageFixture.h"
#include "StoreBuildSettings.h"
#include "app/EventGuard.h"
#include "app/TranslationTable.h"
#include "sql/SqlCipher.h"
#include "sql/SqlError.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString kHeld = QStringLiteral("该数据库已被打开！");

struct ErrorCase {
    const char* name;
    int code;
    const char* libraryText;
    QString shown;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorText, IsTheWindowsOwnForAHeldFileAndAFullDisk) {
    const ErrorCase c = GetParam();
    QString shown;
    try {
        throw mirrel::SqlError(c.code, QString::fromLatin1(c.libraryText));
    } catch (...) {
        shown = TranslationTable::LangMirrel().translateMessage(QStringLiteral("cn"), CurrentExceptionText());
    }
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Database, ErrorText,
    ::testing::Values(ErrorCase{"Busy", SQLITE_BUSY, "database is locked", kHeld},
                      ErrorCase{"BusySnapshot", SQLITE_BUSY_SNAPSHOT, "database is locked", kHeld},
                      ErrorCase{"LockedTable", SQLITE_LOCKED, "database table is locked", kHeld},
                      ErrorCase{"Full", SQLITE_FULL, "database or disk is full", QStringLiteral("磁盘已满！")},
                      // Whichever statement meets it, a read-only file says what the user can do.
                      ErrorCase{"ReadOnly", SQLITE_READONLY, "attempt to write a readonly database",
                                QStringLiteral("数据库文件是只读的：无法在其中保存或更改任何内容。")}),
    [](const auto& info) { return std::string(info.param.name); });

class HeldDatabase : public RecordPageFixture {
  protected:
    void SetUp() override {
        writeSettings(laterRun());
        ASSERT_EQ(TdmDb().CreateDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    }

    // Another process's connection to the default database.
    TdmDb holder;
};

} // namespace

TEST_F(HeldDatabase, AtTheStartTheWindowSaysTheFileIsOpenedElsewhere) {
    ASSERT_EQ(holder.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    holder.FDConnectionData().execute(QStringLiteral("BEGIN EXCLUSIVE"));

    start();
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_TRUE(form->layoutMessage()->isVisibleTo(form.get()));
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), kHeld);

    // Once the other process lets go, the page's Ok opens the file.
    holder.CloseDataSet();
    form->pageInputPwd()->Button1->click();
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
}

TEST_F(HeldDatabase, ASaveRefusedBecauseAnotherProcessReadsTheFileSaysSoInTheWindowsLanguage) {
    start();
    ASSERT_TRUE(db.FDConnectionData().isOpen());
    // A reader that is no copy of the program (a backup tool), which the database's guard does not keep out.
    mirrel::SqlDatabase reader;
    reader.open(GetDefaultDatabasePath(), mirrel::SqlDatabase::OpenMode::ReadWrite,
                QByteArray(mirrel::buildsettings::kDefaultDatabasePassword));
    reader.begin();
    reader.scalar(QStringLiteral("SELECT count(*) FROM records"));

    page().toolAddClick();
    typeIntoEditor(QStringLiteral("# Typed while the file is held"));
    QString shown;
    whenDialogOpens([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    page().toolBack->click();

    EXPECT_EQ(shown, kHeld);
    // The record page stays with the typed text.
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageDetail());
    EXPECT_EQ(page().MemoDoc->toPlainText(), QStringLiteral("# Typed while the file is held"));
}
