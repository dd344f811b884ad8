// Building the record view's document, and the resources it answers.
#include "recordview/RecordDocument.h"

#include "MrEncrypt.h"
#include "recordview/MdPage.h"
#include "recordview/RecordHtml.h"
#include "recordview/RecordPictures.h"
#include "recordview/RegularFile.h"

#include <QSet>
#include <QTextFormat>

RecordDocument::RecordDocument(QObject* parent) : QTextDocument(parent) {}

// The Markdown is first clipped by shownMarkdown, then rendered and bounded; the cost and picture
// count are handed on unchanged so the view can decide where to build.
RecordDocument::Html RecordDocument::html(const RecordToShow& page) {
    bool cutText = false;
    const QString shown = RecordHtml::shownMarkdown(page.markdown, cutText);
    RecordHtml::Bounded bounded = RecordHtml::bound(MrEncrypt::GetHTMLFromMarkdownString(shown));
    // The notice is added when the Markdown was clipped, the bounding pass stopped early, or the
    // caller says the text continues.
    if (cutText || bounded.cut || page.more)
        bounded.html += RecordHtml::cutNotice(page.cutNotice);
    return Html{MdPage::build(bounded.html, page.editorFontSize, page.scheme), bounded.cost, bounded.pictures};
}

std::unique_ptr<RecordDocument> RecordDocument::build(const Html& html, const QFont& font,
                                                      const std::atomic<bool>* cancelled) {
    // A null flag means the build is never cancelled, as for a record built where it is asked for.
    auto isCancelled = [cancelled] { return cancelled && cancelled->load(); };
    std::unique_ptr<RecordDocument> doc(new RecordDocument);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font);
    // Set before setHtml so that backgrounds requested during the import are decoded through
    // picture() on this thread.
    doc->building_ = true;
    doc->setHtml(html.page);
    if (isCancelled())
        return nullptr;
    MdPage::applyLineHeight(*doc);
    // Only pages whose bounding pass counted a picture are scanned for images.
    if (html.pictures > 0)
        doc->decodePictures(cancelled);
    // Cleared before returning, so later loadResource calls only read pixmaps_.
    doc->building_ = false;
    if (isCancelled())
        return nullptr;
    return doc;
}

void RecordDocument::decodePictures(const std::atomic<bool>* cancelled) {
    // The names as the view asks for them: a resource path written ":/" is a qrc address to Qt.
    QList<QUrl> names;
    QSet<QUrl> seen;
    auto add = [&](const QString& name) {
        if (name.isEmpty())
            return;
        // Names are resolved against the base URL, so two spellings of the same address collapse;
        // seen keeps each one decoded once while names keeps first-seen order.
        const QUrl url =
            baseUrl().resolved(QUrl(name.startsWith(QLatin1String(":/")) ? QLatin1String("qrc") + name : name));
        if (!seen.contains(url)) {
            seen.insert(url);
            names += url;
        }
    };
    for (const QTextFormat& format : allFormats())
        if (format.isImageFormat())
            add(format.toImageFormat().name());
    for (const QUrl& url : names) {
        // Cancellation is checked between pictures, since each decode may be slow.
        if (cancelled && cancelled->load())
            return;
        picture(url);
    }
}

QImage RecordDocument::picture(const QUrl& name) {
    const auto it = images_.constFind(name);
    if (it != images_.constEnd())
        return *it;
    // Every picture draws on the one budget_, so later ones may be refused once it is spent; a
    // refused result is cached too and never retried.
    const QImage image = RecordPictures::decode(resourceBytes(name), budget_);
    images_.insert(name, image);
    return image;
}

void RecordDocument::makePixmaps() {
    // Each image is moved into its pixmap and images_ is then emptied, so a second call adds
    // nothing.
    for (auto it = images_.begin(); it != images_.end(); ++it)
        pixmaps_.insert(it.key(), QPixmap::fromImage(std::move(it.value())));
    images_.clear();
}

QVariant RecordDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource)
        return QByteArray(); // style sheets are not a record's to give
    // Backgrounds are asked for as the page is imported, on the thread that builds it, which takes images.
    if (building_)
        return picture(name);
    const auto it = pixmaps_.constFind(name);
    if (it != pixmaps_.constEnd())
        return *it;
    // Named only now, as the view lays it out: nothing is decoded where the window waits for it.
    return QPixmap::fromImage(RecordPictures::refused());
}

QByteArray RecordDocument::decodeDataUrl(const QString& url) {
    // "data:text/plain,a%20b" gives header "text/plain" and payload "a b"; 5 is the length of
    // "data:".
    if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QStringView header = QStringView(url).mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(url.mid(comma + 1).toLatin1());
    // A ";base64" header, in any case, is decoded from base64 after the percent escapes are
    // removed.
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(payload);
    return payload;
}

QByteArray RecordDocument::resourceBytes(const QUrl& name) {
    const QString scheme = name.scheme().toLower();
    // The fully encoded form keeps the percent escapes that decodeDataUrl removes.
    if (scheme == QLatin1String("data"))
        return decodeDataUrl(name.toString(QUrl::FullyEncoded));
    // Any scheme other than data or file, such as http, yields no bytes: nothing is fetched.
    if (!scheme.isEmpty() && scheme != QLatin1String("file"))
        return {};
    // A local path, absolute or relative.
    const QString path = scheme.isEmpty() ? name.path() : name.toLocalFile();
    RegularFileRead file = ReadRegularFile(path, kMaxLocalResource);
    // Any outcome other than a successful read, including a file over kMaxLocalResource, gives
    // empty bytes.
    return file.status == RegularFileRead::Status::Read ? file.bytes : QByteArray();
}
