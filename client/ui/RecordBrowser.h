// The view in which a rendered record is read. A record's text is outside input (it may come from another
// device through a sync), so the view fetches nothing from the network: an image or style sheet is taken only
// from the record itself (a data: address) or from a regular local file of modest size; every other address
// yields nothing. Links are shown but never followed; no script runs in a text view.
#pragma once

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
};
