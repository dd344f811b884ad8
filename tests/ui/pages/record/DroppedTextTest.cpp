// Text and files dropped onto the window: which files are text, reading them (byte-order mark, size cap,
// folders), and the window's drops from end to end: a text or text file becomes a new record in the editor,
// a record being edited is saved first, and nothing happens while no database is open.
#include "recordview/TextFiles.h"

#include "BlockingFifo.h"
#include "RecordPageFixture.h"
#include "pages/record/MrTags.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Writes bytes to name inside dir and returns the full path. It returns an empty string when the
// file cannot be opened for writing, so callers that check isEmpty stop before using the path. The
// file is closed when the QFile goes out of scope.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return path;
}

} // namespace

// One case for IsTextFile: a name, how many 'x' bytes to write under it, and the expected answer.
struct TextFileCase {
    const char* name;
    // A negative size makes the case create a folder of that name instead of a file.
    qint64 size; // -1: a folder
    bool text;
};

// The fixture is parameterised, and each case builds its path inside its own temporary directory.
class TextFileKind : public ::testing::TestWithParam<TextFileCase> {};

TEST_P(TextFileKind, ExtensionInAnyCaseOrASmallFileWithoutOne) {
    const TextFileCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.name));
    if (c.size < 0)
        ASSERT_TRUE(QDir().mkpath(path));
    else
        ASSERT_FALSE(writeFile(dir, QString::fromUtf8(c.name), QByteArray(c.size, 'x')).isEmpty());
    EXPECT_EQ(TextFiles::IsTextFile(path), c.text);
}

INSTANTIATE_TEST_SUITE_P(Drop, TextFileKind,
                         ::testing::Values(TextFileCase{"notes.txt", 10, true}, TextFileCase{"NOTES.TXT", 10, true},
                                           TextFileCase{"Readme.Md", 10, true}, TextFileCase{"key.pub", 10, true},
                                           TextFileCase{"big.log", 40000, true}, TextFileCase{"report.docx", 10, false},
                                           TextFileCase{"archive.tar.gz", 10, false},
                                           TextFileCase{".bashrc", 10, false}, TextFileCase{"plain", 30719, true},
                                           TextFileCase{"plain", 30720, false}, TextFileCase{"folder", -1, true},
                                           TextFileCase{"folder.d", -1, false}));

// With nothing at the path to measure, a name without an extension is still reported as text.
TEST(TextFileKind, AMissingPathWithoutExtensionCountsAsText) {
    EXPECT_TRUE(TextFiles::IsTextFile(QStringLiteral("/nonexistent/mirrel/plain")));
}

// The UTF-8 byte-order mark is dropped, the rest is decoded as UTF-8 and CRLF is kept as it is; an
// empty file yields an empty QString.
TEST(TextFileRead, SkipsTheByteOrderMarkAndDecodesUtf8) {
    QTemporaryDir dir;
    EXPECT_EQ(TextFiles::LoadTextFile(writeFile(dir, QStringLiteral("a.md"), "\xEF\xBB\xBF# 标题\r\nx")),
              QStringLiteral("# 标题\r\nx"));
    EXPECT_EQ(TextFiles::LoadTextFile(writeFile(dir, QStringLiteral("b.md"), "no mark")), QStringLiteral("no mark"));
    EXPECT_EQ(TextFiles::LoadTextFile(writeFile(dir, QStringLiteral("c.md"), "")), QString());
}

// A file of exactly kMaxBytes loads whole, and one byte more throws TextFileTooLarge. A folder or
// a missing file throws a std::runtime_error that is not expected to be the size error.
TEST(TextFileRead, StopsAtEightMebibytesAndFailsOnAFolderOrMissingFile) {
    QTemporaryDir dir;
    const QString atCap = writeFile(dir, QStringLiteral("cap.txt"), QByteArray(TextFiles::kMaxBytes, 'a'));
    EXPECT_EQ(TextFiles::LoadTextFile(atCap).size(), TextFiles::kMaxBytes);
    const QString above = writeFile(dir, QStringLiteral("above.txt"), QByteArray(TextFiles::kMaxBytes + 1, 'a'));
    EXPECT_THROW(TextFiles::LoadTextFile(above), TextFileTooLarge);
    EXPECT_THROW(TextFiles::LoadTextFile(dir.path()), std::runtime_error);
    EXPECT_THROW(TextFiles::LoadTextFile(dir.filePath(QStringLiteral("missing.txt"))), std::runtime_error);
}

// A FIFO, a symlink to it and /dev/zero must each be refused with a runtime_error whose message
// names the path. Returning normally or reaching the size cap both count as failures.
TEST(TextFileRead, ReadsOnlyRegularFilesAndNeverWaitsForAWriter) {
    QTemporaryDir dir;
    const BlockingFifo fifo(dir.filePath(QStringLiteral("pipe")));
    ASSERT_TRUE(fifo.made());
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("pipe")), link));
    for (const QString& path : {dir.filePath(QStringLiteral("pipe")), link, QStringLiteral("/dev/zero")}) {
        try {
            TextFiles::LoadTextFile(path);
            ADD_FAILURE() << path.toStdString() << " was read";
        } catch (const TextFileTooLarge&) {
            ADD_FAILURE() << path.toStdString() << " was read up to the cap";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(path)) << e.what();
        }
    }
    // unblocked() stays false after all three attempts, which is the test name's rule that
    // LoadTextFile never waits for a writer.
    EXPECT_FALSE(fifo.unblocked());
}

class Drops : public RecordPageFixture {
  protected:
    // A drop counts as a new record when the window switched to the record page in edit mode with
    // the text in the editor. The current record's id is still 0 because nothing is stored until
    // the user saves or leaves.
    void expectNewRecordWith(const QString& text) {
        EXPECT_EQ(form->TabMain->currentWidget(), &page());
        EXPECT_TRUE(page().isEditMode());
        EXPECT_EQ(page().MemoDoc->toPlainText(), text);
        EXPECT_EQ(db.ClientDataSetRecord().integer(u"id"), 0);
    }

    // Each test writes its dropped files into its own temporary directory.
    QTemporaryDir dir;
};

// Only the window accepts drops, and every child widget must refuse them. Each page is first built
// through pageAt, so pages created lazily are checked as well as those made with the window.
TEST_F(Drops, ControlsLeaveEveryDropToTheWindow) {
    startOnRecords();
    EXPECT_TRUE(form->acceptDrops());
    // Pages built on first use refuse drops as those built with the window do.
    for (int index = 0; index < form->TabMain->count(); ++index)
        form->pageAt(index);
    for (QWidget* w : form->findChildren<QWidget*>())
        EXPECT_FALSE(w->acceptDrops()) << w->objectName().toStdString() << " " << w->metaObject()->className();
}

// drop returns true when the window took the data. The record reaches the database only once
// toolBack is clicked, and it is stored with the dropped text unchanged.
TEST_F(Drops, ADroppedTextBecomesANewRecordThatIsSavedLikeATypedOne) {
    startOnRecords();
    auto data = textData(QStringLiteral("# Dropped\nfrom another program"));
    EXPECT_TRUE(drop(*data));
    expectNewRecordWith(QStringLiteral("# Dropped\nfrom another program"));
    EXPECT_EQ(count("records"), 0) << "written before the user saves or leaves";
    page().toolBack->click();
    ASSERT_EQ(count("records"), 1);
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT doc FROM records")).toString(),
              QStringLiteral("# Dropped\nfrom another program"));
}

// Only the first dropped file is considered. With the .docx first, the window stays on the home
// page although a Markdown file follows. With the Markdown file first, its byte-order mark is
// stripped.
TEST_F(Drops, TheFirstDroppedFileCountsAndOnlyWhenItIsText) {
    startOnRecords();
    const QString md = writeFile(dir, QStringLiteral("NOTES.MD"), "\xEF\xBB\xBF# From a file\n");
    const QString docx = writeFile(dir, QStringLiteral("report.docx"), "PK binary");
    auto wordFirst = fileData({docx, md});
    drop(*wordFirst);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    auto mdFirst = fileData({md, docx});
    EXPECT_TRUE(drop(*mdFirst));
    expectNewRecordWith(QStringLiteral("# From a file\n"));
}

// A file one byte over kMaxBytes starts no record. The message strip shows the refusal text and
// the editor stays empty.
TEST_F(Drops, AFileAboveEightMebibytesIsRefusedWithAMessage) {
    startOnRecords();
    const QString big = writeFile(dir, QStringLiteral("huge.log"), QByteArray(TextFiles::kMaxBytes + 1, 'a'));
    auto data = fileData({big});
    drop(*data);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    EXPECT_TRUE(form->layoutMessage()->isVisible());
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("文件太大，无法作为笔记打开。"));
    EXPECT_TRUE(page().MemoDoc->toPlainText().isEmpty());
}

// whenDialogOpens reads the message box label and closes the box so that drop can return. The
// error must name the path, and the window must stay on the home page for both the folder and the
// FIFO.
TEST_F(Drops, AnUnreadableTextFileShowsTheErrorAndStartsNoRecord) {
    startOnRecords();
    const QString folder = dir.filePath(QStringLiteral("notes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A FIFO without an extension counts as a small text file, but is no file to read.
    const BlockingFifo fifo(dir.filePath(QStringLiteral("pipe")));
    ASSERT_TRUE(fifo.made());
    for (const QString& path : {folder, dir.filePath(QStringLiteral("pipe"))}) {
        QString error;
        whenDialogOpens([&error] {
            error = QApplication::activeModalWidget()->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            QApplication::activeModalWidget()->close();
        });
        auto data = fileData({path});
        drop(*data);
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    }
    EXPECT_FALSE(fifo.unblocked());
}

// Both the edit in progress and the tag typed into the combo but not yet confirmed are stored
// before the dropped text starts a new record. The new record starts with an empty tag panel.
TEST_F(Drops, ADropWhileARecordIsEditedSavesItAndItsPendingTagFirst) {
    startOnRecords();
    const qint64 id = putRecord(QStringLiteral("# Kept\nfirst words"));
    openFromList(id);
    page().toolEditClick();
    typeIntoEditor(QStringLiteral(" and more"));
    page().ShowTagEditor(true);
    QTest::keyClicks(page().ComboEditTag->lineEdit(), QStringLiteral("typed"));

    auto data = textData(QStringLiteral("new text"));
    EXPECT_TRUE(drop(*data));

    EXPECT_EQ(stored(id, "doc").toString(), QStringLiteral("# Kept\nfirst words and more"));
    EXPECT_EQ(stored(id, "tags").toString(), QStringLiteral("typed"));
    expectNewRecordWith(QStringLiteral("new text"));
    EXPECT_EQ(page().RecordTagsPanel().count(), 0);
}

// On the lock page drop() is refused. A QDropEvent sent straight to the window is also ignored:
// the password page stays and the editor stays empty.
TEST_F(Drops, NothingHappensOnTheLockPage) {
    startOnRecords();
    form->MenuItemLockDb->trigger();
    ASSERT_TRUE(form->isLocked());
    auto data = textData(QStringLiteral("while locked"));
    EXPECT_FALSE(drop(*data));
    QDropEvent forced(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &forced);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_TRUE(page().MemoDoc->toPlainText().isEmpty());
}

// While the first run's help is shown, a drop is refused and neither the help nor the editor
// changes.
TEST_F(Drops, NothingHappensDuringTheFirstRunsHelp) {
    start();
    ASSERT_TRUE(page().isHelpShown());
    auto data = textData(QStringLiteral("during the help"));
    EXPECT_FALSE(drop(*data));
    EXPECT_TRUE(page().isHelpShown());
    EXPECT_FALSE(page().MemoDoc->toPlainText().contains(QStringLiteral("during the help")));
}

// 4096 'z' bytes at the default database path, with settings for a later run, make opening fail.
// With no connection open, a drop is refused and the record page is not shown.
TEST_F(Drops, NothingHappensAfterAFailedOpening) {
    QDir().mkpath(QFileInfo(GetDefaultDatabasePath()).path());
    QFile broken(GetDefaultDatabasePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'z'));
    broken.close();
    writeSettings(laterRun());
    start();
    ASSERT_FALSE(db.FDConnectionData().isOpen());
    auto data = textData(QStringLiteral("nowhere to go"));
    EXPECT_FALSE(drop(*data));
    EXPECT_NE(form->TabMain->currentWidget(), &page());
}
