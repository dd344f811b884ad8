// A database file deleted or replaced while it is open: the store tells it apart from the file it opened, refuses
// to save into it, and writes the whole database out again, to its path or to another.
#include "StoreError.h"
#include "StoreFixture.h"
#include "sql/SqlError.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

using Place = TdmDb::FilePlace;

class VanishedFile : public StoreTest {
  protected:
    // The records a fresh opening of file under pwd lists, by text.
    static QStringList docsIn(const QString& file, const QString& pwd) {
        TdmDb other;
        if (other.OpenDatabase(file, pwd) != MRR_SUCCESS)
            return {QStringLiteral("(does not open)")};
        QStringList docs;
        mirrel::SqlStatement q =
            other.FDConnectionData().prepare(QStringLiteral("SELECT doc FROM records ORDER BY id"));
        while (q.step())
            docs << q.text(0);
        return docs;
    }
    // Makes another database at file, under the same (empty) password.
    static void makeOther(const QString& file) {
        TdmDb other;
        ASSERT_EQ(other.CreateDatabase(file, QString()), MRR_SUCCESS);
    }
};

TEST_F(VanishedFile, ThePathIsComparedWithTheFileThatWasOpened) {
    const QString kept = dir.filePath(QStringLiteral("kept"));
    const QString other = dir.filePath(QStringLiteral("other.mrdbx"));
    makeOther(other);
    struct Step {
        const char* what;
        std::function<void()> change;
        Place place;
    };
    const std::vector<Step> steps = {
        {"opened", [] {}, Place::InPlace},
        {"deleted",
         [&] {
             ASSERT_EQ(::link(QFile::encodeName(path), QFile::encodeName(kept)), 0);
             ASSERT_TRUE(QFile::remove(path));
         },
         Place::Gone},
        {"put back", [&] { ASSERT_EQ(::link(QFile::encodeName(kept), QFile::encodeName(path)), 0); }, Place::InPlace},
        {"replaced by another database",
         [&] {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::copy(other, path));
         },
         Place::Replaced},
        {"replaced by a copy of itself",
         [&] {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::copy(kept, path));
         },
         Place::Replaced},
        {"deleted again", [&] { ASSERT_TRUE(QFile::remove(path)); }, Place::Gone},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(db.OpenFilePlace(), step.place) << step.what;
    }
    // A closed store (a lock) still knows which file was open at the path.
    db.CloseDataSet();
    EXPECT_EQ(db.OpenFilePlace(), Place::Gone);
    EXPECT_NE(db.OpenDatabase(path, QString()), MRR_SUCCESS);
    EXPECT_EQ(db.OpenFilePlace(), Place::Gone) << "a failed opening forgets the file that was open";
}

TEST_F(VanishedFile, ASaveIntoAVanishedFileIsRefusedAndTheEditKept) {
    const qint64 first = saveNew(QStringLiteral("saved before"));
    ASSERT_TRUE(QFile::remove(path));
    db.AddRecord();
    buffer().setValue(u"doc", QStringLiteral("typed after"));
    EXPECT_THROW(db.SaveRecord(false), mirrel::FileGone);
    EXPECT_TRUE(buffer().isEditing());
    EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("typed after"));
    EXPECT_EQ(db.FDQueryHeaders().recordCount(), 1);
    // Nothing typed: leaving the record writes nothing and is no error.
    db.DropRecordBuffer();
    ASSERT_EQ(openRecord(first), MRR_SUCCESS);
    EXPECT_NO_THROW(db.SaveRecord(false));
    // Nor does a re-key, which would open the file at the path again.
    QString msg;
    EXPECT_EQ(db.UpdateDatabasePassword(QString(), QStringLiteral("new"), msg), MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.contains(path));
}

TEST_F(VanishedFile, TheWholeDatabaseIsSavedAgainUnderItsKeyAndTakesTheTypedRecord) {
    const QString pwd = QStringLiteral("pass word");
    const QString own = dir.filePath(QStringLiteral("locked.mrdbx"));
    const QString elsewhere = dir.filePath(QStringLiteral("sub/elsewhere.mrdbx"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    struct Case {
        const char* what;
        QString target;
        bool replaceFirst;
    };
    for (const Case& c : {Case{"to its path, deleted", own, false}, Case{"to its path, replaced", own, true},
                          Case{"elsewhere", elsewhere, false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(own);
        QFile::remove(elsewhere);
        ASSERT_EQ(db.CreateDatabase(own, pwd), MRR_SUCCESS);
        for (const char* doc : {"one", "two"})
            saveNew(QString::fromUtf8(doc));
        ASSERT_TRUE(QFile::remove(own));
        if (c.replaceFirst)
            makeOther(own);
        db.AddRecord();
        buffer().setValue(u"doc", QStringLiteral("three"));
        ASSERT_THROW(db.SaveRecord(true), mirrel::FileGone);

        ASSERT_EQ(db.SaveDatabaseTo(c.target), MRR_SUCCESS);
        EXPECT_EQ(db.connectionPath(), c.target);
        EXPECT_EQ(db.OpenFilePlace(), Place::InPlace);
        db.SaveRecord(false);
        EXPECT_EQ(db.FDQueryHeaders().recordCount(), 3);
        // No copy is left beside it, and the file is the owner's alone.
        EXPECT_EQ(QDir(QFileInfo(c.target).absolutePath()).entryList({QStringLiteral("*.saving-*")}, QDir::Files),
                  QStringList());
        EXPECT_EQ(QFile::permissions(c.target) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        db.CloseDataSet();
        EXPECT_EQ(docsIn(c.target, pwd),
                  (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
        EXPECT_EQ(docsIn(c.target, QStringLiteral("wrong")), QStringList{QStringLiteral("(does not open)")});
    }
}

TEST_F(VanishedFile, ASaveThatCannotWriteLeavesThePathAndTheConnectionAsTheyWere) {
    saveNew(QStringLiteral("kept"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(db.SaveDatabaseTo(dir.filePath(QStringLiteral("missing/notes.mrdbx"))), MRR_UNKNOWN_ERROR);
    EXPECT_EQ(db.connectionPath(), path);
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(db.OpenFilePlace(), Place::Gone);
    // Another program's database at the target is not written over.
    const QString held = dir.filePath(QStringLiteral("held.mrdbx"));
    TdmDb holder;
    ASSERT_EQ(holder.CreateDatabase(held, QString()), MRR_SUCCESS);
    EXPECT_EQ(db.SaveDatabaseTo(held), MRR_DB_LOCKED);
    EXPECT_EQ(db.SaveDatabaseTo(path), MRR_SUCCESS);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records")), 1);
}

} // namespace
