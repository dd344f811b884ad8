// The database file deleted or replaced under the running program, each case on a display of its own: a record
// typed when the file is removed is not reported saved; the window says so, keeps the text, and saves the whole
// database at its path again on the user's word, the typed record with it. A file replaced while the window is
// locked is not opened by the unlock without a word. Screenshots are left in the build folder.
#include "OwnDisplayTest.h"
#include "data/TdmDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class VanishedFileEndToEnd : public OwnDisplayTest {
  protected:
    // A database at path without password holding one record of text doc.
    static void makeDatabase(const QString& path, const QString& doc) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        TdmDb db;
        ASSERT_EQ(db.CreateDatabase(path, QString()), MRR_SUCCESS);
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", doc);
        db.SaveRecord(false);
    }

    static QStringList docsIn(const QString& path) {
        TdmDb db;
        if (db.OpenDatabase(path, QString()) != MRR_SUCCESS)
            return {QStringLiteral("(the database does not open)")};
        QStringList docs;
        mirrel::SqlStatement q = db.FDConnectionData().prepare(QStringLiteral("SELECT doc FROM records ORDER BY id"));
        while (q.step())
            docs << q.text(0);
        return docs;
    }

    // A box of the program's over its window, or an empty text.
    QString box() const {
        return x_.visibleWindow(QStringLiteral("^") + kTitle + QStringLiteral("$"), program_.processId());
    }
};

} // namespace

TEST_F(VanishedFileEndToEnd, TheDatabaseRemovedWhileARecordIsTypedIsToldAndSavedAgainWithTheText) {
    ASSERT_NO_FATAL_FAILURE(makeDatabase(defaultDatabase(), QStringLiteral("Saved before")));
    ASSERT_NO_FATAL_FAILURE(startOnDefaultDatabase());
    x_.focus(window_);
    // The create button of the record list; the new record's editor takes the keys.
    x_.click(QPoint(kWidth - 72, 24), window_);
    const QRect band(0, 70, kWidth, 120);
    const QImage empty = x_.capture(window_).copy(band);
    const QString typed = QStringLiteral("Typed while the file went away");
    x_.type(typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x_.capture(window_).copy(band) != empty; }, kPatience))
        << "the typed text did not show";
    const QImage typedBand = x_.capture(window_).copy(band);

    ASSERT_TRUE(QFile::remove(defaultDatabase()));
    // The back button, left in the record page's header.
    x_.click(QPoint(24, 24), window_);
    QString offer;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            offer = box();
            return !offer.isEmpty();
        },
        kPatience))
        << "the window did not say that the file is gone";
    x_.screenshot(offer, QStringLiteral("vanished_file_offer.png"));
    EXPECT_FALSE(QFileInfo::exists(defaultDatabase()));

    // Its default answer writes the database at its place again, and the record is saved into it.
    x_.focus(offer);
    x_.keys(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box().isEmpty() && QFileInfo::exists(defaultDatabase()); }, kPatience))
        << "the database was not saved again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return x_.capture(window_).copy(band) != typedBand; }, kPatience))
        << "the record page stayed";
    x_.screenshot(window_, QStringLiteral("vanished_file_saved_again.png"));
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(docsIn(defaultDatabase()), (QStringList{QStringLiteral("Saved before"), typed}));
}

TEST_F(VanishedFileEndToEnd, AFileReplacedWhileLockedIsNotOpenedByTheUnlockWithoutAWord) {
    ASSERT_NO_FATAL_FAILURE(makeDatabase(defaultDatabase(), QStringLiteral("Ours")));
    QTemporaryDir other;
    const QString theirs = other.filePath(QStringLiteral("theirs.mrdbx"));
    ASSERT_NO_FATAL_FAILURE(makeDatabase(theirs, QStringLiteral("Theirs")));
    ASSERT_NO_FATAL_FAILURE(startOnDefaultDatabase());
    x_.focus(window_);
    x_.keys(QStringLiteral("F2"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return visibleWindow().isEmpty(); }, kPatience)) << "F2 did not lock";

    ASSERT_TRUE(QFile::remove(defaultDatabase()));
    ASSERT_TRUE(QFile::rename(theirs, defaultDatabase()));
    // A second start brings the window back, on the lock page, whose password box has the keys.
    ProgramProcess second;
    ASSERT_TRUE(second.start(home_.path(), x_.environment()));
    EXPECT_EQ(second.waitForExit(kPatience), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !(window_ = visibleWindow()).isEmpty(); }, kPatience));
    x_.focus(window_);
    x_.keys(QStringLiteral("Return"));
    QString told;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            told = box();
            return !told.isEmpty();
        },
        kPatience))
        << "the unlock did not say that the file was replaced";
    x_.screenshot(told, QStringLiteral("vanished_file_replaced_at_unlock.png"));
    EXPECT_FALSE(program_.holdsOpen(defaultDatabase()));

    // Its default answer leaves the other file closed and the window locked.
    x_.focus(told);
    x_.keys(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box().isEmpty(); }, kPatience));
    EXPECT_FALSE(program_.holdsOpen(defaultDatabase()));
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(docsIn(defaultDatabase()), QStringList{QStringLiteral("Theirs")});
}
