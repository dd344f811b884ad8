// The document the record view shows: a record's Markdown rendered, bounded (RecordHtml), put into the page
// with the chosen font size and colour scheme (MdPage), imported, and its pictures decoded within their budget
// (RecordPictures). Building one has no widget in it and runs on any thread, so that a record that costs more
// than a glance is built beside the window; the view is handed the finished document.
//
// (1) The document answers its resources itself and never reads a file as it is laid out or painted: a picture
//     it names was decoded while it was built (a background as it is imported, an image after), all of them
//     within one record's budget; anything else is refused. Qt's own fallbacks never run.
// (2) Pictures reach the view as pixmaps, made once on the window's thread (makePixmaps) from images already in
//     the pixmaps' format, so no layout or paint converts one again.
#pragma once

#include "recordview/RecordPictures.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <atomic>
#include <memory>

// What the view is asked to show.
struct RecordToShow {
    QString markdown;
    // The markdown is the start of a longer text.
    bool more = false;
    int editorFontSize = 14;
    int scheme = 5;
    // The line that follows a record shown in part, in the window's language.
    QString cutNotice;
    QFont font;
};

class RecordDocument : public QTextDocument {
    Q_OBJECT

  public:
    // The largest local file the view reads for a picture.
    static constexpr qint64 kMaxLocalResource = qint64(8) * 1024 * 1024;

    // The page's HTML, within the bounds, and what laying it out costs.
    struct Html {
        QString page;
        qint64 cost = 0;
        int pictures = 0;
    };

    // The Markdown rendered and bounded, and the page around it.
    static Html html(const RecordToShow& page);
    // The document of the page's HTML with its pictures decoded; null once `cancelled` is set.
    static std::unique_ptr<RecordDocument> build(const Html& html, const QFont& font,
                                                 const std::atomic<bool>* cancelled = nullptr);

    // Makes the pictures the pixmaps the view paints; on the window's thread, before the view shows it.
    void makePixmaps();

    // The bytes of a data: address ("data:[type][;base64],payload"); empty for anything else.
    static QByteArray decodeDataUrl(const QString& url);
    // The bytes the view may use for an address: a data: address's, or a regular local file's of at most
    // kMaxLocalResource; empty for anything else.
    static QByteArray resourceBytes(const QUrl& name);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    explicit RecordDocument(QObject* parent = nullptr);
    // Decodes the images the imported page names, in the order it names them.
    void decodePictures(const std::atomic<bool>* cancelled);
    // The picture at name, decoded once within the budget.
    QImage picture(const QUrl& name);

    // Set while the document is built: pictures are decoded then, and only then.
    bool building_ = false;
    RecordPictures::Budget budget_;
    QHash<QUrl, QImage> images_;
    QHash<QUrl, QPixmap> pixmaps_;
};
