// The main window on the record list of the default database, with records put into the database through the
// store as another device or an import would leave them, and the record list's way of opening one.
#pragma once

#include "WindowFixture.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QUrl>

class RecordPageFixture : public WindowFixture {
  protected:
    void startOnRecords(const QByteArray& settings = {}) {
        writeSettings(laterRun(settings));
        start();
        ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());
        ASSERT_TRUE(db.FDConnectionData().isOpen());
    }

    PageDetail& page() const { return *form->pageDetail(); }

    // A records row written straight into the database, as a sync or an import leaves it: synced, no history.
    qint64 putRecord(const QString& doc, const QString& tags = QString(), const QString& url = QString()) {
        db.FDConnectionData().execute(
            QStringLiteral("INSERT INTO records (created_at,visited_at,synced,sid,favorited,tags,title,url,"
                           "password_checksum,password_tip,url_account,url_password,doc) VALUES "
                           "(1700000000,1700000000,1,7,0,:tags,:title,:url,'','','','',:doc);"),
            {{QStringLiteral(":tags"), tags},
             {QStringLiteral(":title"), doc.section(QLatin1Char('\n'), 0, 0)},
             {QStringLiteral(":url"), url},
             {QStringLiteral(":doc"), doc}});
        const qint64 id = db.FDConnectionData().scalar(QStringLiteral("SELECT max(id) FROM records")).toLongLong();
        db.RefreshHeaders();
        db.LoadTagsList();
        return id;
    }

    // A record saved through the store's buffer, with a record password and hint.
    qint64 putLockedRecord(const QString& doc, const QString& password, const QString& tip) {
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", doc);
        EXPECT_EQ(db.ResetRecordPassword(password, tip), MRR_SUCCESS);
        db.SaveRecord(false);
        return db.ClientDataSetRecord().integer(u"id");
    }

    // What a click on the record's row in the list does.
    void openFromList(qint64 id) {
        ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", id));
        page().SetDocEditable(false);
        page().ShowEditor(false);
        page().ResetFind();
        page().OpenRecord(QString(), true);
    }

    // A value of the database, read through the window's store, or through a store of its own once the window
    // has closed the database (a lock, an exit).
    QVariant query(const QString& sql, const mirrel::SqlParams& params = {}) {
        if (db.FDConnectionData().isOpen())
            return db.FDConnectionData().scalar(sql, params);
        TdmDb other;
        if (other.OpenDatabase(GetDefaultDatabasePath(), QString()) != MRR_SUCCESS)
            return QVariant();
        return other.FDConnectionData().scalar(sql, params);
    }

    QVariant stored(qint64 id, const char* column) {
        return query(QStringLiteral("SELECT %1 FROM records WHERE id=:id").arg(QLatin1String(column)),
                     {{QStringLiteral(":id"), id}});
    }

    qint64 count(const char* table) {
        return query(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }

    // Types into the editor as a user would.
    void typeIntoEditor(const QString& text) {
        page().MemoDoc->setFocus();
        page().MemoDoc->moveCursor(QTextCursor::End);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(page().MemoDoc, Qt::Key_Return);
            QTest::keyClicks(page().MemoDoc, lines[i]);
        }
    }

    // Sends a drop of data onto the window at a point of the record list, as the platform delivers one.
    bool drop(QMimeData& data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
        const QPointF at(40, 200);
        QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &dropped);
        return dropped.isAccepted();
    }

    static std::unique_ptr<QMimeData> textData(const QString& text) {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        return data;
    }

    static std::unique_ptr<QMimeData> fileData(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    }
};
