// The rendered record's view and the resources it may read.
#include "recordview/RecordBrowser.h"

#include "recordview/RecordHtml.h"
#include "recordview/RecordPictures.h"
#include "widgets/DesignKit.h"

#include <QHelpEvent>
#include <QMimeData>
#include <QPixmap>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>

RecordBrowser::RecordBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // One record is built while the one before may still finish.
    builders_.setMaxThreadCount(2);
}

RecordBrowser::~RecordBrowser() {
    cancel();
    // A build holds no lock and stops at its next step; what it builds then is dropped.
    builders_.waitForDone();
}

void RecordBrowser::showRecord(const RecordToShow& page) {
    cancel();
    ++asked_;
    if (page.markdown.size() <= kAtOnceMarkdown) {
        RecordDocument::Html html = RecordDocument::html(page);
        if (html.cost <= kAtOnceCost && html.pictures == 0) {
            showDocument(RecordDocument::build(html, page.font));
            return;
        }
        buildBeside(page, std::make_shared<const RecordDocument::Html>(std::move(html)));
        return;
    }
    buildBeside(page, nullptr);
}

void RecordBrowser::clearRecord() {
    cancel();
    ++asked_;
    replaceDocument(RecordDocument::build(RecordDocument::Html{}, font()));
}

void RecordBrowser::cancel() {
    if (cancelled_)
        cancelled_->store(true);
    cancelled_.reset();
    rendering_ = false;
}

void RecordBrowser::buildBeside(const RecordToShow& page, std::shared_ptr<const RecordDocument::Html> html) {
    // The record shown before is not shown with the one asked for.
    replaceDocument(RecordDocument::build(RecordDocument::Html{}, page.font));
    rendering_ = true;
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    QThread* window = thread();
    builders_.start([this, window, asked = asked_, cancelled = cancelled_, page, html = std::move(html)]() mutable {
        // Records clicked through quickly leave builds waiting for a thread; those are over before they start.
        if (cancelled->load())
            return;
        if (!html)
            html = std::make_shared<const RecordDocument::Html>(RecordDocument::html(page));
        if (cancelled->load())
            return;
        std::unique_ptr<RecordDocument> doc = RecordDocument::build(*html, page.font, cancelled.get());
        if (!doc)
            return;
        doc->moveToThread(window);
        // Queued to the view, which outlives every build: a call still queued when it goes is dropped with it,
        // and the document with the call.
        auto built = std::make_shared<std::unique_ptr<RecordDocument>>(std::move(doc));
        QMetaObject::invokeMethod(
            this,
            [this, asked, built] {
                if (asked == asked_)
                    showDocument(std::move(*built));
            },
            Qt::QueuedConnection);
    });
}

void RecordBrowser::showDocument(std::unique_ptr<RecordDocument> doc) {
    rendering_ = false;
    cancelled_.reset();
    replaceDocument(std::move(doc));
}

void RecordBrowser::replaceDocument(std::unique_ptr<RecordDocument> doc) {
    doc->makePixmaps();
    doc->setParent(this);
    // The text control deletes the document it made itself as it lets it go; the view deletes the ones it was
    // handed.
    QTextDocument* before = document();
    const bool handed = before && before->parent() == this;
    setDocument(doc.release());
    if (handed)
        delete before;
}

QVariant RecordBrowser::loadResource(int type, const QUrl& name) {
    // What the view's own document asks for, as set with setHtml rather than built: the same refusals.
    if (type == QTextDocument::ImageResource) {
        RecordPictures::Budget budget;
        return QPixmap::fromImage(RecordPictures::decode(RecordDocument::resourceBytes(name), budget));
    }
    // An empty answer is still an answer: Qt reads the file itself only for no answer at all.
    return QByteArray();
}

QMimeData* RecordBrowser::createMimeDataFromSelection() const {
    QMimeData* data = QTextBrowser::createMimeDataFromSelection();
    const QChar zeroWidth(RecordHtml::kBreak);
    if (data && data->hasHtml())
        data->setHtml(data->html().remove(zeroWidth));
    if (data && data->hasText())
        data->setText(data->text().remove(zeroWidth));
    return data;
}

void RecordBrowser::showTitleAt(const QPoint& at, const QPoint& globalAt) {
    const QString tip = viewport()->rect().contains(at) ? cursorForPosition(at).charFormat().toolTip() : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalAt, design::plainToolTip(tip), viewport());
}

bool RecordBrowser::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showTitleAt(viewport()->mapFrom(this, help->pos()), help->globalPos());
        return true;
    }
    return QTextBrowser::event(event);
}

bool RecordBrowser::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showTitleAt(help->pos(), help->globalPos());
        return true;
    }
    return QTextBrowser::viewportEvent(event);
}
