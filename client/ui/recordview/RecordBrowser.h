// The view in which a rendered record is read. A record's text is outside input (it may come from another
// device through a sync), so the view fetches nothing from the network: a picture is taken only from the
// record itself (a data: address) or from a regular local file of modest size, and decoded only within its
// budget; every other address yields nothing, and no style sheet is read. Links are shown but never followed;
// no script runs in a text view.
//
// (1) The view, and every document it is handed, answers every resource itself, refusals included: an
//     unanswered resource makes Qt read the file itself, whole, and an image that cannot be shown makes Qt's
//     image handler load the path directly. So an image is always a valid picture, an empty one for a refusal.
// (2) A title in the record's HTML is shown as a plain-text tooltip; as rich text it would load images.
// (3) The break opportunities that bound long runs of text (zero-width spaces) stay out of what is copied.
// (4) A record whose document costs more than a glance is built beside the window (RecordDocument): the window
//     never waits for it. Until it is ready the view is empty; only the document of the last record asked
//     for is ever shown.
#pragma once

#include "recordview/RecordDocument.h"

#include <QTextBrowser>
#include <QThreadPool>

#include <atomic>
#include <memory>

class RecordBrowser : public QTextBrowser {
    Q_OBJECT

  public:
    // Records of at most this much Markdown, whose page costs at most kAtOnceCost and names no picture, are
    // built where they are asked for: at most some milliseconds.
    static constexpr qsizetype kAtOnceMarkdown = 16 * 1024;
    static constexpr qint64 kAtOnceCost = 20'000;

    explicit RecordBrowser(QWidget* parent = nullptr);
    ~RecordBrowser() override;

    QVariant loadResource(int type, const QUrl& name) override;

    // Shows the record in place of what the view shows, at once or once it is built.
    void showRecord(const RecordToShow& page);
    // Shows nothing; a record still being built is never shown.
    void clearRecord();
    // Whether the view waits for a record's document.
    bool isRendering() const { return rendering_; }

  protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    // Shows the title of the text at a point of the viewport, or hides the tooltip where there is none.
    void showTitleAt(const QPoint& at, const QPoint& globalAt);
    // Builds the page (from its Markdown when html is null) beside the window, and shows it when it is ready
    // unless another record was asked for meanwhile.
    void buildBeside(const RecordToShow& page, std::shared_ptr<const RecordDocument::Html> html);
    // Shows the document of the record last asked for.
    void showDocument(std::unique_ptr<RecordDocument> doc);
    // Puts doc in place of the view's document, which goes with what it holds.
    void replaceDocument(std::unique_ptr<RecordDocument> doc);
    // Stops waiting for the record being built; its document is dropped when it comes.
    void cancel();

    QThreadPool builders_;
    // Counts the records asked for; a document built for an earlier one is dropped.
    quint64 asked_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    bool rendering_ = false;
};
