// The bounds of what the record view shows: a pass over the rendered HTML that follows Qt's parser closely
// enough to know each element's depth, the current block's length and the current run's length.
#include "recordview/RecordHtml.h"

#include "recordview/RecordStyle.h"

#include <QHash>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace {

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool oneOf(QStringView name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// Elements that Qt never gives children.
bool isVoid(QStringView name) {
    return oneOf(name, {"img", "hr", "br", "meta"});
}

bool isBlock(QStringView name) {
    return oneOf(name, {"p",     "div",   "pre",   "blockquote", "ul",   "ol",   "li",      "h1",     "h2", "h3",
                        "h4",    "h5",    "h6",    "table",      "tr",   "td",   "th",      "dl",     "dt", "dd",
                        "thead", "tbody", "tfoot", "center",     "body", "html", "address", "caption"});
}

// Blocks that may be split in two without changing what they mean.
bool isSplittable(QStringView name) {
    return oneOf(name, {"p", "div", "pre"});
}

// Elements whose text is no text to show: a zero-width space would change what it means.
bool isNotShown(QStringView name) {
    return oneOf(name, {"style", "script", "title", "head"});
}

struct Attribute {
    QString name;  // lower case
    QString value; // as written, without its quotes
    qsizetype from = 0;
    qsizetype to = 0; // the attribute's text, from its name to the end of its value
};

struct Tag {
    enum class Kind { Start, End, Other };
    Kind kind = Kind::Other;
    QString name;
    std::vector<Attribute> attributes;
    bool selfClosed = false;
    qsizetype end = 0; // just past the tag
};

// Reads the tag at html[at] == '<' as Qt's parser does: every '<' opens a tag, quoted attribute values may
// hold '>', and the tag ends at the next '>' after its attributes.
class TagReader {
  public:
    TagReader(QStringView html, qsizetype at) : s_(html), pos_(at + 1) {}

    Tag read() {
        Tag tag;
        eatSpace();
        if (has(u'!')) {
            if (s_.mid(pos_).startsWith(QLatin1String("!--"))) {
                const qsizetype close = s_.indexOf(QLatin1String("-->"), pos_ + 3);
                tag.end = close < 0 ? s_.size() : close + 3;
            } else {
                skipToClose();
                tag.end = pos_;
            }
            return tag;
        }
        if (has(u'/')) {
            ++pos_;
            tag.kind = Tag::Kind::End;
            tag.name = word().toLower().trimmed();
            skipToClose();
            tag.end = pos_;
            return tag;
        }
        tag.kind = Tag::Kind::Start;
        tag.name = word().toLower();
        // attributes: key[=value], until '>' or '/'
        while (pos_ < s_.size()) {
            eatSpace();
            if (has(u'>') || has(u'/'))
                break;
            Attribute a;
            a.from = pos_;
            a.name = word().toLower();
            if (a.name.isEmpty())
                break;
            a.to = pos_;
            eatSpace();
            if (has(u'=')) {
                ++pos_;
                eatSpace();
                a.value = unquoted(word());
                a.to = pos_;
            }
            tag.attributes.push_back(std::move(a));
        }
        while (pos_ < s_.size() && s_[pos_] != u'>') {
            if (s_[pos_] == u'/')
                tag.selfClosed = true;
            ++pos_;
        }
        tag.end = qMin(pos_ + 1, s_.size());
        return tag;
    }

  private:
    bool has(char16_t c) const { return pos_ < s_.size() && s_[pos_] == c; }
    void eatSpace() {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
    }
    void skipToClose() {
        while (pos_ < s_.size() && s_[pos_++] != u'>') {
        }
    }
    QString word() {
        const qsizetype from = pos_;
        if (has(u'"') || has(u'\'')) {
            const QChar quote = s_[pos_++];
            while (pos_ < s_.size() && s_[pos_++] != quote) {
            }
            return s_.mid(from, pos_ - from).toString();
        }
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_];
            if (c == u'>' || (c == u'/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == u'>') || c == u'<' || c == u'=' ||
                c.isSpace())
                break;
            ++pos_;
        }
        return s_.mid(from, pos_ - from).toString();
    }

    static QString unquoted(const QString& word) {
        if (word.size() >= 2 && (word.front() == u'"' || word.front() == u'\'') && word.back() == word.front())
            return word.mid(1, word.size() - 2);
        if (!word.isEmpty() && (word.front() == u'"' || word.front() == u'\''))
            return word.mid(1);
        return word;
    }

    QStringView s_;
    qsizetype pos_;
};

// Where a raw text element that starts at `at` ends: past its end tag, or at the end of html.
qsizetype rawTextEnd(QStringView html, qsizetype at, QLatin1String name) {
    const QString endTag = QStringLiteral("</") + name;
    const qsizetype close = html.indexOf(endTag, at, Qt::CaseInsensitive);
    if (close < 0)
        return html.size();
    const qsizetype gt = html.indexOf(u'>', close);
    return gt < 0 ? html.size() : gt + 1;
}

// The shape of a table as written: its rows and the cells of its widest row.
struct TableShape {
    int rows = 0;
    int columns = 0;
};

// The shapes of the tables of html, by the position of their start tags.
QHash<qsizetype, TableShape> tableShapes(QStringView html) {
    struct Open {
        qsizetype at;
        TableShape shape;
        int cells = 0;
        bool inRow = false;
    };
    QHash<qsizetype, TableShape> shapes;
    std::vector<Open> open;
    for (qsizetype lt = html.indexOf(u'<'); lt >= 0; lt = html.indexOf(u'<', lt + 1)) {
        const Tag tag = TagReader(html, lt).read();
        if (tag.kind == Tag::Kind::Start && tag.name == QLatin1String("style")) {
            lt = rawTextEnd(html, tag.end, QLatin1String("style")) - 1;
            continue;
        }
        if (tag.kind == Tag::Kind::Start && tag.name == QLatin1String("table")) {
            open.push_back(Open{lt, {}, 0, false});
        } else if (tag.kind == Tag::Kind::End && tag.name == QLatin1String("table") && !open.empty()) {
            shapes.insert(open.back().at, open.back().shape);
            open.pop_back();
        } else if (tag.kind == Tag::Kind::Start && !open.empty()) {
            Open& table = open.back();
            if (tag.name == QLatin1String("tr")) {
                ++table.shape.rows;
                table.cells = 0;
                table.inRow = true;
            } else if (oneOf(tag.name, {"td", "th"})) {
                if (!table.inRow) {
                    ++table.shape.rows;
                    table.inRow = true;
                }
                table.shape.columns = std::max(table.shape.columns, ++table.cells);
            }
        }
        lt = std::max(lt, tag.end - 1);
    }
    for (const Open& table : open)
        shapes.insert(table.at, table.shape);
    return shapes;
}

struct OpenElement {
    QString name;
    QString startTag; // as written; empty for an element Qt adds by itself
    // A table's shape as written, and its grid so far.
    TableShape shape{RecordHtml::kMaxSpan, RecordHtml::kMaxSpan};
    int rows = 0;
    int columns = 0;
    int columnsInRow = 0;
    // A list's items.
    int items = 0;
};

// A start tag with its attributes within bounds: the tag as written but for the attributes the view would
// take too far, which are clamped or left out.
struct Rewritten {
    QString text;
    int colspan = 1;
    int rowspan = 1;
    bool ownFormat = false; // attributes that make a format of its own
    int pictures = 0;
};

Rewritten rewrite(const Tag& tag, QStringView text, qsizetype tagStart, const TableShape& table) {
    Rewritten r;
    const bool cell = oneOf(tag.name, {"td", "th"});
    QString out;
    qsizetype copied = 0; // of text
    // Writes the attribute anew with value, or leaves it out with the white space before it for a null value.
    auto replace = [&](const Attribute& a, const QString& value) {
        QStringView before = text.mid(copied, a.from - tagStart - copied);
        if (value.isNull())
            while (!before.isEmpty() && before.back().isSpace())
                before.chop(1);
        out += before;
        if (!value.isNull())
            out += a.name + QStringLiteral("=\"") + value + QLatin1Char('"');
        copied = a.to - tagStart;
    };
    for (const Attribute& a : tag.attributes) {
        if (a.name.contains(u'&')) {
            replace(a, QString()); // a name written with an entity, which Qt reads
        } else if (a.name == QLatin1String("style")) {
            const QString kept = RecordStyle::allowedDeclarations(a.value);
            r.ownFormat = r.ownFormat || !kept.isEmpty();
            if (kept != a.value.trimmed())
                replace(a, kept.isEmpty() ? QString() : kept);
        } else if (cell && (a.name == QLatin1String("colspan") || a.name == QLatin1String("rowspan"))) {
            bool ok = false;
            const int asked = a.value.toInt(&ok);
            const int most =
                std::clamp(a.name == QLatin1String("colspan") ? table.columns : table.rows, 1, RecordHtml::kMaxSpan);
            const int span = ok ? std::clamp(asked, 1, most) : 1;
            (a.name == QLatin1String("colspan") ? r.colspan : r.rowspan) = span;
            if (!ok || span != asked)
                replace(a, ok ? QString::number(span) : QString());
        } else if (a.name == QLatin1String("width") || a.name == QLatin1String("height")) {
            const QString extent = RecordStyle::clampedExtent(a.value);
            if (extent != a.value)
                replace(a, extent.isEmpty() ? QString() : extent);
        } else if (oneOf(a.name, {"cellpadding", "cellspacing", "border"})) {
            const QString pixels = RecordStyle::clampedPixels(a.value, RecordStyle::kMaxTableSpacing);
            if (pixels != a.value)
                replace(a, pixels.isEmpty() ? QString() : pixels);
        } else if (tag.name == QLatin1String("font") && a.name == QLatin1String("size")) {
            const QString size = RecordStyle::clampedFontSize(a.value);
            if (size != a.value)
                replace(a, size.isEmpty() ? QString() : size);
        } else {
            r.ownFormat = true;
            if (a.name == QLatin1String("background") ||
                (tag.name == QLatin1String("img") && a.name == QLatin1String("src")))
                ++r.pictures;
        }
    }
    if (copied == 0) {
        r.text = text.toString();
    } else {
        out += text.mid(copied);
        r.text = out;
    }
    return r;
}

class Bounder {
  public:
    explicit Bounder(QStringView html) : s_(html), tables_(tableShapes(html)) {
        out_.reserve(html.size() + html.size() / 16);
    }

    RecordHtml::Bounded run() {
        RecordHtml::Bounded result;
        qsizetype i = 0;
        while (i < s_.size()) {
            const QChar c = s_[i];
            if (c == u'<') {
                const Tag tag = TagReader(s_, i).read();
                const QStringView text = s_.mid(i, tag.end - i);
                if (tag.kind != Tag::Kind::Other && tag.name.contains(u'&')) {
                    // Qt reads entities in names too: a name written with one is no name the pass can follow.
                    i = tag.end;
                    continue;
                }
                if (tag.kind == Tag::Kind::Start) {
                    if (tag.name == QLatin1String("style")) {
                        i = rawTextEnd(s_, tag.end, QLatin1String("style"));
                        continue;
                    }
                    if (tag.name == QLatin1String("link")) {
                        i = tag.end;
                        continue;
                    }
                    if (!start(tag, text, i)) {
                        result.cut = true;
                        break;
                    }
                    i = tag.end;
                } else {
                    if (tag.kind == Tag::Kind::End)
                        end(tag, text);
                    else
                        out_ += text;
                    i = tag.end;
                }
            } else if (c == u'&') {
                i = entity(i);
            } else {
                character(c);
                ++i;
            }
            if (stop_) {
                result.cut = true;
                break;
            }
        }
        if (result.cut)
            closeAll();
        result.html = std::move(out_);
        result.cost = cost_;
        result.pictures = pictures_;
        return result;
    }

  private:
    // Puts a start tag out as Qt would place it, or leaves it out when it would nest too deep; false when it
    // would go beyond the bounds of what the view lays out.
    bool start(const Tag& tag, QStringView text, qsizetype at) {
        if (tag.name.isEmpty() || isVoid(tag.name)) {
            const Rewritten r = rewrite(tag, text, at, TableShape{});
            const qint64 cost = RecordHtml::kInlineCost + (r.ownFormat ? RecordHtml::kFormatCost : 0);
            if (cost_ + cost > RecordHtml::kMaxCost)
                return false;
            cost_ += cost;
            pictures_ += r.pictures;
            out_ += r.text;
            if (tag.name == QLatin1String("br")) {
                run_ = 0;
            } else {
                run_ += RecordHtml::kTagWeight;
                block_ += RecordHtml::kBlockTagWeight;
            }
            return true;
        }
        // Where Qt puts the element: how much of the open elements stays open, and what Qt adds itself.
        qsizetype keep = qsizetype(open_.size());
        QStringList added;
        const QStringView name = tag.name;
        if (oneOf(name, {"td", "th"})) {
            const qsizetype row = innermost({"tr"});
            if (row >= 0)
                keep = row + 1;
            else
                added = {QStringLiteral("table"), QStringLiteral("tr")};
        } else if (oneOf(name, {"tr"})) {
            const qsizetype table = innermost({"table", "thead", "tbody", "tfoot"});
            if (table >= 0)
                keep = table + 1;
            else
                added = {QStringLiteral("table")};
        } else if (oneOf(name, {"thead", "tbody", "tfoot", "caption"})) {
            const qsizetype table = innermost({"table"});
            keep = table >= 0 ? table + 1 : 0;
        } else if (name == QLatin1String("p")) {
            qsizetype block = keep - 1;
            while (block >= 0 && !isBlock(open_[size_t(block)].name))
                --block;
            if (block >= 0 && open_[size_t(block)].name == QLatin1String("p"))
                keep = block;
        } else if (name == QLatin1String("li")) {
            if (keep > 0 && open_[size_t(keep - 1)].name == QLatin1String("li"))
                keep = keep - 1;
        } else if (name == QLatin1String("dt")) {
            const qsizetype list = innermost({"dl"});
            keep = list >= 0 ? list + 1 : 0;
        } else if (name == QLatin1String("dd")) {
            const qsizetype list = innermost({"dt", "dl"});
            keep = list >= 0 ? list + 1 : 0;
        }
        int tables = 0;
        for (qsizetype k = 0; k < keep; ++k)
            tables += open_[size_t(k)].name == QLatin1String("table");
        for (const QString& a : added)
            tables += a == QLatin1String("table");
        tables += name == QLatin1String("table");
        const qsizetype depth = keep + added.size() + 1;
        if (depth > RecordHtml::kMaxNesting || tables > RecordHtml::kMaxTables)
            return true; // left out: its content joins the element around it

        // The table the element is a row or cell of, and the positions it adds to the table's grid.
        const bool row = name == QLatin1String("tr");
        const bool cell = oneOf(name, {"td", "th"});
        OpenElement addedTable{QStringLiteral("table"), QString()};
        OpenElement* table = nullptr;
        if (row || cell) {
            if (added.contains(QStringLiteral("table")))
                table = &addedTable;
            else if (const qsizetype t = innermostBefore(keep, {"table"}); t >= 0)
                table = &open_[size_t(t)];
        }
        const Rewritten r = rewrite(tag, text, at, table ? table->shape : TableShape{});
        OpenElement grid = table ? *table : OpenElement{};
        qint64 cells = 0;
        if (row || (cell && (added.contains(QStringLiteral("tr")) || grid.rows == 0))) {
            ++grid.rows;
            grid.columnsInRow = 0;
            cells += grid.columns;
        }
        if (cell) {
            grid.columnsInRow += r.colspan;
            if (grid.columnsInRow > grid.columns) {
                cells += qint64(grid.columnsInRow - grid.columns) * grid.rows;
                grid.columns = grid.columnsInRow;
            }
        }
        // The list an item joins; items outside a list count together.
        int* items = nullptr;
        if (name == QLatin1String("li")) {
            const qsizetype list = innermostBefore(keep, {"ul", "ol"});
            items = list >= 0 ? &open_[size_t(list)].items : &looseItems_;
        }
        const qint64 cost = (isBlock(name) ? RecordHtml::kBlockCost : RecordHtml::kInlineCost) +
                            (r.ownFormat ? RecordHtml::kFormatCost : 0) + cells * RecordHtml::kCellCost;
        if (elements_ >= RecordHtml::kMaxElements || cost_ + cost > RecordHtml::kMaxCost ||
            cells_ + cells > RecordHtml::kMaxTableCells || (items && *items >= RecordHtml::kMaxListItems))
            return false;
        if (items)
            ++*items;
        cost_ += cost;
        cells_ += cells;
        pictures_ += r.pictures;

        resize(keep);
        for (const QString& a : added)
            open_.push_back(a == QLatin1String("table") ? addedTable : OpenElement{a, QString()});
        if (table) {
            // The table may have moved with the elements added after it.
            OpenElement& placed = open_[size_t(innermost({"table"}))];
            placed.rows = grid.rows;
            placed.columns = grid.columns;
            placed.columnsInRow = grid.columnsInRow;
        }
        OpenElement element{tag.name, r.text};
        if (name == QLatin1String("table"))
            element.shape = tables_.value(at, TableShape{1, 1});
        open_.push_back(std::move(element));
        hidden_ += isNotShown(name);
        preformatted_ += name == QLatin1String("pre");
        out_ += r.text;
        ++elements_;
        if (isBlock(name)) {
            block_ = 0;
            run_ = 0;
        } else {
            run_ += RecordHtml::kTagWeight;
            block_ += RecordHtml::kBlockTagWeight;
        }
        // Written "<name/>": Qt closes it at once, and it is a cell or a row all the same.
        if (tag.selfClosed)
            resize(qsizetype(open_.size()) - 1);
        return true;
    }

    void end(const Tag& tag, QStringView text) {
        for (qsizetype k = qsizetype(open_.size()) - 1; k >= 0; --k) {
            if (open_[size_t(k)].name == tag.name) {
                resize(k);
                out_ += text;
                if (isBlock(tag.name)) {
                    block_ = 0;
                    run_ = 0;
                } else {
                    run_ += RecordHtml::kTagWeight;
                    block_ += RecordHtml::kBlockTagWeight;
                }
                return;
            }
        }
        // Qt ignores an end tag that closes nothing open, and so does the count.
    }

    // An entity is one character of the text; it is never split.
    qsizetype entity(qsizetype at) {
        qsizetype k = at + 1;
        while (k < s_.size() && k - at <= 10 && s_[k] != u';' && !isSpace(s_[k]) && s_[k] != u'<')
            ++k;
        const qsizetype end = k < s_.size() && s_[k] == u';' ? k + 1 : at + 1;
        if (hidden_ == 0) {
            ++cost_;
            countVisible(false);
        }
        out_ += s_.mid(at, end - at);
        return end;
    }

    void character(QChar c) {
        // The second half of a surrogate pair, and text that is not shown, are never broken.
        if (c.isLowSurrogate() || hidden_ > 0) {
            out_ += c;
            return;
        }
        const bool space = isSpace(c);
        if (space) {
            // Beyond the budget the text ends at white space, never inside a character; a block that cannot be
            // split ends when it grows too long to lay out.
            if (cost_ > RecordHtml::kMaxCost || (block_ > RecordHtml::kMaxUnsplitBlock && !splitAllowed(c == u'\n'))) {
                stop_ = true;
                return;
            }
            // Each line of preformatted text is a block of its own.
            cost_ += c == u'\n' && preformatted_ > 0 ? RecordHtml::kInlineCost : 1;
            run_ = 0;
            if (++block_ >= RecordHtml::kMaxBlock && splitAllowed(c == u'\n')) {
                split();
                return; // the split stands in for the white space
            }
            out_ += c;
            return;
        }
        ++cost_;
        countVisible(true);
        out_ += c;
    }

    // Counts a visible character: a break opportunity first when the run is long, where the block may also
    // be split when it is long.
    void countVisible(bool maySplit) {
        if (++run_ > RecordHtml::kMaxRun) {
            if (maySplit && block_ >= RecordHtml::kMaxBlock && splitAllowed(false)) {
                split();
            } else {
                out_ += QChar(RecordHtml::kBreak);
                ++cost_;
            }
            run_ = 1;
        }
        ++block_;
    }

    bool splitAllowed(bool lineEnd) const {
        const qsizetype k = innermostBlock();
        if (k < 0 || !isSplittable(open_[size_t(k)].name) || open_[size_t(k)].startTag.isEmpty())
            return false;
        for (size_t j = 0; j < open_.size(); ++j)
            if (open_[j].name == QLatin1String("pre") && !lineEnd)
                return false;
        return elements_ + qsizetype(open_.size()) - k <= RecordHtml::kMaxElements;
    }

    // Closes the innermost block and what is open inside it, and opens them all again.
    void split() {
        const qsizetype k = innermostBlock();
        for (qsizetype j = qsizetype(open_.size()) - 1; j >= k; --j)
            out_ += QStringLiteral("</") + open_[size_t(j)].name + QLatin1Char('>');
        for (size_t j = size_t(k); j < open_.size(); ++j) {
            out_ += open_[j].startTag;
            ++elements_;
            cost_ += isBlock(open_[j].name) ? RecordHtml::kBlockCost : RecordHtml::kInlineCost;
        }
        block_ = 0;
        run_ = 0;
    }

    void resize(qsizetype size) {
        for (qsizetype j = size; j < qsizetype(open_.size()); ++j) {
            hidden_ -= isNotShown(open_[size_t(j)].name);
            preformatted_ -= open_[size_t(j)].name == QLatin1String("pre");
        }
        open_.resize(size_t(size));
    }

    void closeAll() {
        for (qsizetype j = qsizetype(open_.size()) - 1; j >= 0; --j)
            if (!open_[size_t(j)].startTag.isEmpty())
                out_ += QStringLiteral("</") + open_[size_t(j)].name + QLatin1Char('>');
        open_.clear();
    }

    qsizetype innermost(std::initializer_list<const char*> names) const {
        for (qsizetype k = qsizetype(open_.size()) - 1; k >= 0; --k)
            if (oneOf(open_[size_t(k)].name, names))
                return k;
        return -1;
    }

    qsizetype innermostBefore(qsizetype end, std::initializer_list<const char*> names) const {
        for (qsizetype k = end - 1; k >= 0; --k)
            if (oneOf(open_[size_t(k)].name, names))
                return k;
        return -1;
    }

    qsizetype innermostBlock() const {
        for (qsizetype k = qsizetype(open_.size()) - 1; k >= 0; --k)
            if (isBlock(open_[size_t(k)].name))
                return k;
        return -1;
    }

    QStringView s_;
    const QHash<qsizetype, TableShape> tables_;
    QString out_;
    std::vector<OpenElement> open_;
    qsizetype elements_ = 0;
    qint64 cost_ = 0;
    qint64 cells_ = 0; // positions of the tables' grids
    int pictures_ = 0;
    int looseItems_ = 0; // list items outside a list
    int run_ = 0;
    int block_ = 0;
    int hidden_ = 0;       // open elements whose text is not shown
    int preformatted_ = 0; // open <pre> elements
    bool stop_ = false;    // the budget is spent
};

} // namespace

QString RecordHtml::shownMarkdown(const QString& markdown, bool& cut) {
    // Within kMaxMarkdown characters and before the star that would go beyond kMaxMarkdownStars.
    qsizetype most = std::min(markdown.size(), kMaxMarkdown);
    bool tooManyStars = false;
    int stars = 0;
    for (qsizetype at = markdown.indexOf(QLatin1Char('*')); at >= 0 && at < most;
         at = markdown.indexOf(QLatin1Char('*'), at + 1)) {
        if (++stars > kMaxMarkdownStars) {
            most = at;
            tooManyStars = true;
            break;
        }
    }
    // The end of the last whole line within that and kMaxMarkdownLines lines.
    qsizetype lineEnd = -1;
    int lines = 0;
    for (qsizetype at = markdown.indexOf(QLatin1Char('\n')); at >= 0 && at < most && lines < kMaxMarkdownLines;
         at = markdown.indexOf(QLatin1Char('\n'), at + 1)) {
        lineEnd = at;
        ++lines;
    }
    const bool tooManyLines = lines == kMaxMarkdownLines && lineEnd + 1 < markdown.size();
    cut = markdown.size() > kMaxMarkdown || tooManyLines || tooManyStars;
    if (!cut)
        return markdown;
    qsizetype size = lineEnd > 0 ? lineEnd + 1 : most;
    if (size > 0 && markdown.at(size - 1).isHighSurrogate())
        --size;
    return markdown.left(size);
}

RecordHtml::Bounded RecordHtml::bound(const QString& html) {
    return Bounder(html).run();
}

QString RecordHtml::bounded(const QString& html, bool& cut) {
    Bounded b = bound(html);
    cut = b.cut;
    return std::move(b.html);
}

QString RecordHtml::cutNotice(const QString& text) {
    return QStringLiteral("<hr><p><i>") + text.toHtmlEscaped() + QStringLiteral("</i></p>");
}
