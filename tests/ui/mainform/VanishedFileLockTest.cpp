// A lock with the database's file replaced by another database while it was open: the lock does not close the
// only copy of the database the window holds, nor save the typed text into the file no path names. The window
// stays unlocked with the text and offers to save the database again; once saved at its place, the lock runs and
// the file at the path is the window's database with the typed text.
#include "RecordPageFixture.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

const QString kStored = QStringLiteral("# Stored");
const QString kTyped = QStringLiteral(" and typed before the lock");

class VanishedFileLock : public RecordPageFixture {
  protected:
    // Presses F2 and answers the box that opens with the named button; the box's name, or an empty text.
    QString lockAnswering(const char* button) {
        QString name;
        whenDialogOpens([&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            name = box->objectName();
            unlockedWhileAsked_ = form->isVisible() && !form->isLocked();
            if (auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button)))
                b->click();
            else
                box->close();
        });
        desktop.input.release(GlobalKey::F2);
        return name;
    }

    bool unlockedWhileAsked_ = false;
};

} // namespace

TEST_F(VanishedFileLock, AReplacedFileKeepsTheWindowUnlockedUntilTheDatabaseIsSavedAgain) {
    ASSERT_NO_FATAL_FAILURE(startOnRecords());
    const qint64 id = putRecord(kStored);
    ASSERT_NO_FATAL_FAILURE(openFromList(id));
    page().toolEditClick();
    typeIntoEditor(kTyped);

    QTemporaryDir other;
    const QString theirs = other.filePath(QStringLiteral("theirs.mrdbx"));
    {
        TdmDb them;
        ASSERT_EQ(them.CreateDatabase(theirs, QString()), MRR_SUCCESS);
    }
    ASSERT_TRUE(QFile::remove(GetDefaultDatabasePath()));
    ASSERT_TRUE(QFile::rename(theirs, GetDefaultDatabasePath()));

    EXPECT_EQ(lockAnswering("ButtonFileStay"), QStringLiteral("FileGoneOffer"));
    EXPECT_TRUE(unlockedWhileAsked_);
    EXPECT_FALSE(form->isLocked());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(page().MemoDoc->toPlainText(), kStored + kTyped);

    EXPECT_EQ(lockAnswering("ButtonFileSaveAgain"), QStringLiteral("FileGoneOffer"));
    EXPECT_TRUE(form->isLocked());
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    TdmDb after;
    ASSERT_EQ(after.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    EXPECT_EQ(after.FDConnectionData().scalar(QStringLiteral("SELECT group_concat(doc) FROM records")).toString(),
              kStored + kTyped);
}
