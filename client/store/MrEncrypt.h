// The program's only way to the codec library mrencrypt: one class function per export, each converting
// the program's UTF-16 text to the library's UTF-8 and the result back, and taking care of the library's
// result buffers. A password (a record password, the client record key) is taken as a view and its UTF-8 is
// wiped once the export has used it. The library is bound at load time, so a missing library or export stops the
// program before any of its code runs.
#pragma once

#include <QString>
#include <QStringView>

class MrEncrypt {
  public:
    MrEncrypt() = delete;

    static QString CreateUuidBase64();
    static QString GetUrlEx(const QString& data, QStringView password);
    static QString GetTitleEx(const QString& data, QStringView password);
    static QString CreatePasswordMask(QStringView password);
    static bool CheckPasswordWithMask(QStringView password, const QString& mask);
    static QString EncodeRecordTitle(const QString& data, QStringView password, bool encrypted);
    static QString GetTitleFromDoc(const QString& data);
    static QString GetRecordMd5(const QString& doc, const QString& url_account, const QString& url_password);
    static QString EncodeRecordContent(const QString& data, QStringView password, bool encrypted, bool compressed);

    // What DecodeRecordContent gives: the decoded text, its length in UTF-8 bytes, and whether it was longer
    // than allowed (the text is then empty).
    struct DecodedContent {
        QString text;
        qint64 bytes = 0;
        bool tooLong = false;
    };
    // EncodeRecordContent (data, password, false, compressed) for content received from outside: a decoded
    // text of more than maxBytes is given up before it is converted, so that it costs no more memory than the
    // library's own result.
    static DecodedContent DecodeRecordContent(const QString& data, QStringView password, bool compressed,
                                              qint64 maxBytes);
    // The first maxBytes bytes of what EncodeRecordContent (stored, password, false, compressed) gives, as UTF-8,
    // decoded only as far as they need; `whole` tells whether they are all of it. Empty when the start does
    // not decode. The one call beside the exports: it runs the codec's core in this program.
    static QByteArray DecodeRecordContentStart(QByteArrayView stored, QStringView password, bool compressed,
                                               qsizetype maxBytes, bool& whole);
    static QString CreateClientRecordKeyMask();
    static QString GetClientRecordKeyFromMask(const QString& data);
    static QString GetHTMLFromMarkdownString(const QString& data);
    static QString GetMachineId();
};
