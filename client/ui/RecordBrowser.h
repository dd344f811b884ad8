// The view in which a rendered record is read. A record's text is outside input (it may come from another
// device through a sync), so the view fetches nothing from the network: an image or style sheet is taken only
// from the record itself (a data: address) or from a regular local file of modest size; every other address
// yields nothing. Links are shown but never followed; no script runs in a text view.
//
// (1) The view answers every resource itself, refusals included: an unanswered resource makes Qt read the
//     file itself, whole, and an image that cannot be shown makes Qt's image handler load the path directly.
//     So an image is always a valid picture, an empty one for a refusal.
// (2) A title in the record's HTML is shown as a plain-text tooltip; as rich text it would load images.
// (3) The break opportunities that bound long runs of text (zero-width spaces) stay out of what is copied.
#pragma once

#include <QImage>
#include <QTextBrowser>

class RecordBrowser : public QTextBrowser {
    Q_OBJECT

  public:
    // The largest local file the view reads for an image.
    static constexpr qint64 kMaxLocalResource = qint64(8) * 1024 * 1024;

    explicit RecordBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // The bytes of a data: address ("data:[type][;base64],payload"); empty for anything else.
    static QByteArray decodeDataUrl(const QString& url);
    // The bytes the view may use for an address: a data: address's, or a regular local file's of at most
    // kMaxLocalResource; empty for anything else.
    static QByteArray resourceBytes(const QUrl& name);
    // What the view shows for an image it refuses or cannot decode: one transparent pixel.
    static QImage refusedImage();

  protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    // Shows the title of the text at a point of the viewport, or hides the tooltip where there is none.
    void showTitleAt(const QPoint& at, const QPoint& globalAt);
};
