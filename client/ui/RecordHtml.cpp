// The bounds of what the record view shows: a pass over the rendered HTML that follows Qt's parser closely
// enough to know each element's depth, the current block's length and the current run's length.
#include "RecordHtml.h"

#include <QStringList>
#include <QStringView>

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

struct Tag {
    enum class Kind { Start, End, Other };
    Kind kind = Kind::Other;
    QString name;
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
            if (word().isEmpty())
                break;
            eatSpace();
            if (has(u'=')) {
                ++pos_;
                eatSpace();
                word();
            }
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

    QStringView s_;
    qsizetype pos_;
};

struct OpenElement {
    QString name;
    QString startTag; // as written; empty for an element Qt adds by itself
};

class Bounder {
  public:
    explicit Bounder(QStringView html) : s_(html) { out_.reserve(html.size() + html.size() / 16); }

    QString run(bool& cut) {
        qsizetype i = 0;
        while (i < s_.size()) {
            const QChar c = s_[i];
            if (c == u'<') {
                const Tag tag = TagReader(s_, i).read();
                const QStringView text = s_.mid(i, tag.end - i);
                if (tag.kind == Tag::Kind::Start) {
                    if (elements_ >= RecordHtml::kMaxElements) {
                        cut = true;
                        break;
                    }
                    start(tag, text);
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
        }
        if (cut)
            closeAll();
        return out_;
    }

  private:
    void start(const Tag& tag, QStringView text) {
        if (tag.name.isEmpty() || isVoid(tag.name) || tag.selfClosed) {
            out_ += text;
            if (tag.name == QLatin1String("br"))
                run_ = 0;
            else
                run_ += RecordHtml::kTagWeight;
            return;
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
            return; // left out: its content joins the element around it
        resize(keep);
        for (const QString& a : added)
            open_.push_back(OpenElement{a, QString()});
        open_.push_back(OpenElement{tag.name, text.toString()});
        hidden_ += isNotShown(name);
        out_ += text;
        ++elements_;
        if (isBlock(name)) {
            block_ = 0;
            run_ = 0;
        } else {
            run_ += RecordHtml::kTagWeight;
        }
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
        if (hidden_ == 0)
            countVisible(false);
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
            run_ = 0;
            if (++block_ >= RecordHtml::kMaxBlock && splitAllowed(c == u'\n')) {
                split();
                return; // the split stands in for the white space
            }
            out_ += c;
            return;
        }
        countVisible(true);
        out_ += c;
    }

    // Counts a visible character: a break opportunity first when the run is long, where the block may also
    // be split when it is long.
    void countVisible(bool maySplit) {
        if (++run_ > RecordHtml::kMaxRun) {
            if (maySplit && block_ >= RecordHtml::kMaxBlock && splitAllowed(false))
                split();
            else
                out_ += QChar(RecordHtml::kBreak);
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
        }
        block_ = 0;
        run_ = 0;
    }

    void resize(qsizetype size) {
        for (qsizetype j = size; j < qsizetype(open_.size()); ++j)
            hidden_ -= isNotShown(open_[size_t(j)].name);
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

    qsizetype innermostBlock() const {
        for (qsizetype k = qsizetype(open_.size()) - 1; k >= 0; --k)
            if (isBlock(open_[size_t(k)].name))
                return k;
        return -1;
    }

    QStringView s_;
    QString out_;
    std::vector<OpenElement> open_;
    qsizetype elements_ = 0;
    int run_ = 0;
    int block_ = 0;
    int hidden_ = 0; // open elements whose text is not shown
};

} // namespace

QString RecordHtml::shownMarkdown(const QString& markdown, bool& cut) {
    cut = markdown.size() > kMaxMarkdown;
    if (!cut)
        return markdown;
    const qsizetype lineEnd = markdown.lastIndexOf(QLatin1Char('\n'), kMaxMarkdown - 1);
    qsizetype size = lineEnd > 0 ? lineEnd + 1 : kMaxMarkdown;
    if (markdown.at(size - 1).isHighSurrogate())
        --size;
    return markdown.left(size);
}

QString RecordHtml::bounded(const QString& html, bool& cut) {
    return Bounder(html).run(cut);
}

QString RecordHtml::cutNotice(const QString& text) {
    return QStringLiteral("<hr><p><i>") + text.toHtmlEscaped() + QStringLiteral("</i></p>");
}
