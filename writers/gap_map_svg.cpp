#include "writers/gap_map_svg.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ascii.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

// Colours of the Okabe-Ito palette, which colour-blind readers tell apart, chosen to
// differ in lightness too: gaps dark, missing data light, informative marks dark,
// uninformative ones pale with an outline.
constexpr const char* GapColour = "#0072B2";
constexpr const char* MissingColour = "#E69F00";
constexpr const char* InformativeColour = "#D55E00";
constexpr const char* UninformativeColour = "#E4E4E4";
constexpr const char* OutlineColour = "#666666";
constexpr std::array<const char*, 5> ShadeOpacity{"0", ".3", ".55", ".8", "1"};

constexpr int TitleFont = 13;
constexpr int LegendFont = 11;
constexpr int SpanFont = 11;
constexpr int ScaleFont = 9;
constexpr int NumberFont = 8;
constexpr double CharWidth = 0.62;  // of a font's size: an average sans-serif character

// Characters of UTF-8 text, for guessing its width.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

int textWidth(std::string_view text, double font) {
    return static_cast<int>(std::ceil(static_cast<double>(characters(text)) * font * CharWidth));
}

std::string number(std::int64_t n) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    return std::string(digits.data(), end);
}

void appendNumber(std::string& text, std::int64_t n) {
    std::array<char, 24> digits{};
    text.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr);
}

// `v` as printf's "%g" writes it: tenths below 100,000 (six digits at most, which "%g"
// keeps) without the formatting machinery, which costs a microsecond a number.
void appendShort(std::string& text, double v) {
    const double tenths = std::round(v * 10);
    if (v >= 0 && v < 100000 && tenths == v * 10) {
        const auto t = static_cast<std::int64_t>(tenths);
        appendNumber(text, t / 10);
        if (t % 10 != 0) {
            text += '.';
            text += static_cast<char>('0' + t % 10);
        }
        return;
    }
    char digits[32];
    text.append(digits, static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%g", v)));
}

// The length of the UTF-8 sequence that starts `text`, or 0 when it is not one XML allows.
std::size_t utf8Length(std::string_view text) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(0);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > text.size()) return 0;
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b(i) & 0x3Fu);
    }
    static constexpr std::array<std::uint32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') return 0;
    if (code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

// The layout's sizes: units and rows as large as reads well, down to a pixel per unit
// and four per row for the largest pictures.
void size(GapMapLayout& layout, const GapMap& map) {
    const std::int64_t units = std::max<std::int64_t>(1, map.units);
    layout.unitPx = static_cast<int>(std::clamp<std::int64_t>(2400 / units, 1, 14));
    layout.rowPx = std::clamp(2400 / std::max(1, map.rows), 4, 14);
    layout.nameFont = std::min(12.0, std::max(3.0, layout.rowPx * 0.85));
    layout.numbers = map.unitColumns == 1 && layout.unitPx >= 7;
    layout.lanePx = layout.numbers ? 11 : 5;
}

// What the rows of one block share while their shapes are made, so that a row
// allocates nothing: the shade levels of its drawn units (and a stop after them that no
// level equals) and the path of each level.
struct RowScratch {
    static constexpr std::uint8_t Stop = 0xFF;
    static constexpr std::size_t PieceBytes = 48;  // "m" or "M", a number, " 0" or " ", "h", a number
    // Room for `bytes` in each path, left as it is: a row writes only the start of it.
    void makeRoom(std::size_t bytes) {
        if (bytes <= room) return;
        for (auto& path : paths) path = std::make_unique_for_overwrite<char[]>(bytes);
        room = bytes;
    }
    std::vector<std::uint8_t> levels;
    std::array<std::unique_ptr<char[]>, 5> paths;  // room for a piece per drawn unit: filled without checks
    std::size_t room = 0;
};

class SvgWriter {
public:
    SvgWriter(TextSink& out, const GapMap& map, unsigned threads)
        : out_(out), map_(map), layout_(gapMapLayout(map)), threads_(threads) {}
    void write();

private:
    void head();
    void legend();
    void spans();
    void scale();
    void track(std::string& text) const;
    void makeRows();
    void rows();
    void names(std::string& text) const;
    void rowRuns(std::int32_t row, std::string& text, RowScratch& scratch) const;
    void rowLevels(std::int32_t row, bool gaps, std::vector<std::uint8_t>& levels) const;
    void flush(bool force = false) {
        if (force || buffer_.size() >= (std::size_t{1} << 16)) {
            out_.write(buffer_);
            buffer_.clear();
        }
    }

    TextSink& out_;
    const GapMap& map_;
    GapMapLayout layout_;
    unsigned threads_;
    std::string buffer_;
    std::int64_t drawnUnits_ = 1;    // units drawn as one, so that the rows fit RowBytes
    std::vector<std::string> rows_;  // blocks of rows, as made by makeRows()
};

void SvgWriter::write() {
    // The marks and the names need nothing of the rows: on several threads they are
    // made while the rows are.
    std::string marks, names;
    const auto marksAndNames = [&] {
        track(marks);
        this->names(names);
    };
    if (threadCount(threads_) > 1) {
        SideTask side(marksAndNames);
        makeRows();
        side.wait();
    } else {
        makeRows();
        marksAndNames();
    }
    head();
    legend();
    spans();
    scale();
    buffer_ += marks;
    std::string().swap(marks);
    rows();
    buffer_ += names;
    buffer_ += "</svg>\n";
    flush(true);
}

void SvgWriter::head() {
    const std::string w = number(layout_.width), h = number(layout_.height);
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
               "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\">\n";
    buffer_ += "<style type=\"text/css\">";
    for (int level = 1; level <= 4; ++level) {
        const std::string opacity = ShadeOpacity[static_cast<std::size_t>(level)];
        buffer_ += ".g" + number(level) + "{stroke:" + GapColour + ";stroke-opacity:" + opacity + "}";
        buffer_ += ".m" + number(level) + "{stroke:" + MissingColour + ";stroke-opacity:" + opacity + "}";
    }
    buffer_ += std::string(".i{fill:") + InformativeColour + "}.u{fill:" + UninformativeColour + ";stroke:" +
               OutlineColour + ";stroke-width:.5}";
    buffer_ += "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
    std::int64_t gaps = 0, informative = 0;
    for (const GapMapSpan& span : map_.spans) {
        gaps += span.gapCount;
        informative += span.informativeCount;
    }
    buffer_ += "<text x=\"8\" y=\"17\" font-size=\"" + number(TitleFont) + "\" font-weight=\"bold\">" +
               xmlText("Gap map: " + number(map_.taxonCount) + " taxa, " + number(static_cast<std::int64_t>(map_.spans.size())) +
                       (map_.spans.size() == 1 ? " dataset, " : " datasets, ") + number(map_.columns) + " columns, " +
                       number(gaps) + " gap characters (" + number(informative) + " informative)") +
               "</text>\n";
}

void SvgWriter::legend() {
    const std::string y = "27", textY = "36";
    std::string missing = "missing data (";
    for (std::size_t i = 0; i < map_.missingSymbols.size(); ++i) missing += (i ? " " : "") + std::string(1, map_.missingSymbols[i]);
    missing += ")";
    struct Item {
        std::string swatch;  // the attributes of its square
        std::string text;
    };
    const std::vector<Item> items{
        {"fill=\"" + std::string(GapColour) + "\"", "gap (-)"},
        {"fill=\"" + std::string(MissingColour) + "\"", missing},
        {"fill=\"#FFFFFF\" stroke=\"" + std::string(OutlineColour) + "\" stroke-width=\".5\"", "residue"},
        {"class=\"i\"", "informative gap character"},
        {"class=\"u\"", "uninformative gap character"}};
    int x = 8;
    buffer_ += "<g font-size=\"" + number(LegendFont) + "\">\n";
    for (const Item& item : items) {
        buffer_ += "<rect x=\"" + number(x) + "\" y=\"" + y + "\" width=\"10\" height=\"10\" " + item.swatch + "/>";
        buffer_ += "<text x=\"" + number(x + 14) + "\" y=\"" + textY + "\">" + xmlText(item.text) + "</text>\n";
        x += 14 + textWidth(item.text, LegendFont) + 16;
    }
    const std::int64_t cellColumns = map_.unitColumns * drawnUnits_;
    if (cellColumns > 1 || map_.taxaPerRow > 1) {
        const std::string text = "lighter: a smaller share of a cell (" + number(cellColumns) +
                                 (cellColumns == 1 ? " column x " : " columns x ") + number(map_.taxaPerRow) +
                                 (map_.taxaPerRow == 1 ? " taxon)" : " taxa)");
        buffer_ += "<text x=\"" + number(x) + "\" y=\"" + textY + "\">" + xmlText(text) + "</text>\n";
    }
    buffer_ += "</g>\n";
}

// Each dataset's name over a bracket of its columns; names that would run into the
// next one's take a second line.
void SvgWriter::spans() {
    buffer_ += "<g font-size=\"" + number(SpanFont) + "\" stroke-width=\"1\">\n";
    int lastEnd = -1 << 30;
    bool lower = false;
    for (const GapMapSpan& span : map_.spans) {
        const int x0 = layout_.unitX(map_.unitOf(span.first));
        const int x1 = layout_.unitX(map_.unitOf(span.first + std::max<std::int64_t>(span.length, 1) - 1) + 1);
        lower = x0 < lastEnd + 6 ? !lower : false;
        const int textY = layout_.spansTop + (lower ? 24 : 11);
        const int lineY = layout_.spansTop + 30;
        buffer_ += "<text x=\"" + number(x0) + "\" y=\"" + number(textY) + "\">" + xmlText(span.name) + "</text>";
        buffer_ += "<path fill=\"none\" stroke=\"#000000\" d=\"M" + number(x0) + " " + number(lineY + 4) + "v-4H" +
                   number(x1 - 1) + "v4\"/>\n";
        lastEnd = std::max(lastEnd, x0 + textWidth(span.name, SpanFont));
    }
    buffer_ += "</g>\n";
}

// A step between numbered columns of 1, 2 or 5 times a power of ten, at least 60 pixels wide.
std::int64_t tickStep(double pxPerColumn) {
    for (std::int64_t power = 1;; power *= 10)
        for (const std::int64_t m : {1, 2, 5})
            if (static_cast<double>(m * power) * pxPerColumn >= 60 || m * power > (std::int64_t{1} << 40))
                return m * power;
}

// Columns numbered from 1 within each dataset, as the gap lists and tables number them.
void SvgWriter::scale() {
    const double pxPerColumn = static_cast<double>(layout_.unitPx) / static_cast<double>(map_.unitColumns);
    const std::int64_t step = tickStep(pxPerColumn);
    const int y = layout_.scaleTop;
    buffer_ += "<g font-size=\"" + number(ScaleFont) + "\" text-anchor=\"middle\">\n";
    std::string ticks;
    for (const GapMapSpan& span : map_.spans) {
        for (std::int64_t c = 1; c <= span.length; c = c == 1 && step > 1 ? step : c + step) {
            // A number close to the span's end would run into the next span's first.
            if (c > 1 && static_cast<double>(span.length - c) * pxPerColumn < 24) break;
            const double x = layout_.left + (static_cast<double>(span.first + c - 1) + 0.5) * pxPerColumn;
            const std::string xs = number(static_cast<std::int64_t>(std::lround(x)));
            buffer_ += "<text x=\"" + xs + "\" y=\"" + number(y + 9) + "\">" + number(c) + "</text>";
            ticks += "M" + xs + " " + number(y + 11) + "v4";
        }
        buffer_ += "\n";
        flush();
    }
    if (!ticks.empty()) buffer_ += "<path fill=\"none\" stroke=\"#000000\" d=\"" + ticks + "\"/>\n";
    buffer_ += "</g>\n";
}

void SvgWriter::track(std::string& text) const {
    const bool titles = map_.marks.size() <= 10000;
    text += "<g font-size=\"" + number(NumberFont) + "\" text-anchor=\"middle\">\n";
    const double inset = layout_.unitPx >= 4 ? 0.5 : 0;
    std::vector<std::string> spanNames;  // as XML text, once for all marks of a span
    for (const GapMapSpan& span : map_.spans) spanNames.push_back(xmlText(span.name));
    const auto add = [&](std::int64_t n) { appendNumber(text, n); };
    for (const GapMark& mark : map_.marks) {
        const std::int64_t from = map_.unitOf(mark.start), to = map_.unitOf(mark.end);
        const double x = layout_.unitX(from) + inset;
        const double w = static_cast<double>((to - from + 1) * layout_.unitPx) - 2 * inset;
        const int y = layout_.laneY(mark.lane, map_.lanes);
        const bool informative = mark.informative > 0;
        text += informative ? "<rect class=\"i\" x=\"" : "<rect class=\"u\" x=\"";
        appendShort(text, x);
        text += "\" y=\"";
        add(y + 1);
        text += "\" width=\"";
        appendShort(text, w);
        text += "\" height=\"";
        add(layout_.lanePx - 2);
        text += '"';
        if (titles) {
            const GapMapSpan& span = map_.spans[static_cast<std::size_t>(mark.dataset)];
            // Only the dataset's name may hold markup characters: the rest is words and digits.
            if (mark.gaps == 1) {
                text += "><title>gap ";
                add(mark.firstNumber);
            } else {
                text += "><title>";
                add(mark.gaps);
                text += " gaps among ";
                add(mark.firstNumber);
                text += '-';
                add(mark.lastNumber);
            }
            text += " of ";
            text += spanNames[static_cast<std::size_t>(mark.dataset)];
            text += ", columns ";
            add(mark.start - span.first + 1);
            text += '-';
            add(mark.end - span.first + 1);
            text += ", ";
            if (mark.gaps == 1) {
                add(mark.present);
                text += mark.present == 1 ? " taxon present, " : " taxa present, ";
                text += informative ? "informative" : "uninformative";
            } else {
                add(mark.informative);
                text += " informative";
            }
            text += "</title></rect>";
        } else {
            text += "/>";
        }
        const std::string label = number(mark.firstNumber);
        if (layout_.numbers && mark.gaps == 1 && textWidth(label, NumberFont) + 2 <= w)
            text += "<text x=\"" + number(std::lround(x + w / 2)) + "\" y=\"" + number(y + layout_.lanePx - 3) +
                    "\"" + (informative ? " fill=\"#FFFFFF\"" : "") + ">" + label + "</text>";
        text += "\n";
    }
    text += "</g>\n";
}

// Every row's runs of equal shade, missing data below the gaps: one path per shade and
// row, each run a line as thick as the row. Rows are made in blocks on several threads.
void SvgWriter::rows() {
    const int top = layout_.rowsTop, bottom = layout_.rowY(map_.rows);
    const int right = layout_.unitX(map_.units);
    buffer_ += "<rect x=\"" + number(layout_.left) + "\" y=\"" + number(top) + "\" width=\"" +
               number(right - layout_.left) + "\" height=\"" + number(bottom - top) +
               "\" fill=\"none\" stroke=\"#BBBBBB\" stroke-width=\".5\"/>\n";
    buffer_ += "<g fill=\"none\" stroke-width=\"" + number(layout_.rowPx) + "\">\n";
    flush(true);
    const std::vector<std::string_view> blocks(rows_.begin(), rows_.end());
    out_.writeParts(blocks);
    std::vector<std::string>().swap(rows_);
    buffer_ += "</g>\n";
    if (map_.spans.size() > 1) {
        buffer_ += "<path fill=\"none\" stroke=\"#888888\" stroke-width=\".5\" d=\"";
        for (std::size_t k = 1; k < map_.spans.size(); ++k) {
            const double x = layout_.left + static_cast<double>(map_.spans[k].first) * layout_.unitPx /
                                                static_cast<double>(map_.unitColumns);
            buffer_ += "M" + number(std::lround(x)) + " " + number(layout_.spansTop + 30) + "V" + number(bottom);
        }
        buffer_ += "\"/>\n";
    }
}


// The rows' shapes, made before anything is written: rows whose shades change from unit
// to unit all along (thousands of short runs in every row) are drawn with neighbouring
// units taken together, as often as it takes for all rows to fit RowBytes.
void SvgWriter::makeRows() {
    constexpr std::size_t RowBytes = std::size_t{15} << 20;
    constexpr std::int32_t Block = 32;
    const std::size_t blocks = static_cast<std::size_t>((map_.rows + Block - 1) / Block);
    for (;;) {
        rows_.assign(blocks, std::string());
        runParallel(blocks, threads_, [&](std::size_t b) {
            const std::int32_t from = static_cast<std::int32_t>(b) * Block;
            RowScratch scratch;
            // About what a row of short runs takes, so that the text seldom grows by copying.
            rows_[b].reserve(static_cast<std::size_t>(Block) * 2 * static_cast<std::size_t>((map_.units + drawnUnits_ - 1) / drawnUnits_));
            for (std::int32_t row = from; row < std::min(map_.rows, from + Block); ++row) rowRuns(row, rows_[b], scratch);
        }, [] {});
        std::size_t bytes = 0;
        for (const std::string& text : rows_) bytes += text.size();
        if (bytes <= RowBytes || drawnUnits_ >= map_.units) return;
        drawnUnits_ *= 2;
    }
}

// The shade level of each share.
constexpr std::array<std::uint8_t, 256> LevelOfShare = [] {
    std::array<std::uint8_t, 256> levels{};
    for (int share = 1; share < 256; ++share) levels[static_cast<std::size_t>(share)] = static_cast<std::uint8_t>(1 + std::min(3, (share - 1) * 4 / ShareFull));
    return levels;
}();

// The shade levels of a row's drawn units: the mean share of the units each takes in;
// a stop follows the last.
void SvgWriter::rowLevels(std::int32_t row, bool gaps, std::vector<std::uint8_t>& levels) const {
    const std::uint8_t* shares = (gaps ? map_.gap : map_.missing).data() + map_.cell(row, 0);
    const std::int64_t n = drawnUnits_;
    const auto drawn = static_cast<std::size_t>((map_.units + n - 1) / n);
    levels.resize(drawn + 8);
    std::fill(levels.begin() + static_cast<std::ptrdiff_t>(drawn), levels.end(), RowScratch::Stop);
    if (n == 1) {
        // The level as the count of the quarters' bounds that the share is above, which
        // the compiler takes many shares at a time (a table takes them one by one).
        static_assert(ShareFull == 255);
        std::uint8_t* const out = levels.data();
        for (std::size_t d = 0; d < drawn; ++d) {
            const std::uint8_t share = shares[d];
            out[d] = static_cast<std::uint8_t>((share > 0) + (share > 64) + (share > 128) + (share > 192));
        }
        return;
    }
    for (std::size_t d = 0; d < drawn; ++d) {
        const std::int64_t from = static_cast<std::int64_t>(d) * n, to = std::min(map_.units, from + n);
        int sum = 0;
        for (std::int64_t u = from; u < to; ++u) sum += shares[u];
        const auto mean = static_cast<std::uint8_t>(sum == 0 ? 0 : std::max<std::int64_t>(1, sum / (to - from)));
        levels[d] = LevelOfShare[mean];
    }
}

// The end of the run of equal levels that starts at `at`, eight levels at a time: the
// stop after the last level ends every run.
std::size_t runEnd(const std::uint8_t* levels, std::size_t at) {
    const std::uint64_t same = levels[at] * 0x0101010101010101ULL;
    for (std::size_t end = at + 1;; end += 8) {
        std::uint64_t word;
        std::memcpy(&word, levels + end, sizeof word);
        if (const std::uint64_t differs = word ^ same; differs != 0)
            return end + static_cast<std::size_t>(__builtin_ctzll(differs)) / 8;
    }
}

// Writes n in decimal at `at` (room for 20 characters); the pieces' numbers are mostly
// below 10,000, two digits at a time.
char* put(char* at, std::int64_t n) {
    if (n < 0 || n >= 10000) return std::to_chars(at, at + 20, n).ptr;
    const auto pair = [](std::int64_t i) { return DigitPairs.data() + 2 * i; };
    if (n < 10) {
        *at = static_cast<char>('0' + n);
        return at + 1;
    }
    if (n < 100) return std::copy_n(pair(n), 2, at);
    if (n < 1000) {
        *at = static_cast<char>('0' + n / 100);
        return std::copy_n(pair(n % 100), 2, at + 1);
    }
    return std::copy_n(pair(n % 100), 2, std::copy_n(pair(n / 100), 2, at));
}

void SvgWriter::rowRuns(std::int32_t row, std::string& text, RowScratch& scratch) const {
    // The line through the row's middle, in tenths of a pixel.
    const int middle = layout_.rowY(row) * 10 + layout_.rowPx * 5;
    std::string y = number(middle / 10);
    if (middle % 10 != 0) y += "." + number(middle % 10);
    std::vector<std::uint8_t>& levels = scratch.levels;
    const std::int64_t n = drawnUnits_;
    const auto unitsTo = [&](std::size_t d) { return std::min(map_.units, static_cast<std::int64_t>(d) * n); };
    for (const bool gaps : {false, true}) {
        rowLevels(row, gaps, levels);
        const std::size_t drawn = levels.size() - 8;
        std::array<char*, 5> ends{};  // where each path ends so far; null while it is empty
        std::array<std::int64_t, 5> at{};  // where each path's pen stands, in units
        scratch.makeRoom(drawn * RowScratch::PieceBytes + y.size());
        for (std::size_t u = 0; u < drawn;) {
            const std::uint8_t level = levels[u];
            const std::size_t end = runEnd(levels.data(), u);
            if (level > 0) {
                char* p = ends[level];
                if (p == nullptr) {
                    p = scratch.paths[level].get();
                    *p++ = 'M';
                    p = put(p, layout_.unitX(unitsTo(u)));
                    *p++ = ' ';
                    p = std::copy(y.begin(), y.end(), p);
                } else {
                    *p++ = 'm';
                    p = put(p, (unitsTo(u) - at[level]) * layout_.unitPx);
                    *p++ = ' ';
                    *p++ = '0';
                }
                *p++ = 'h';
                ends[level] = put(p, (unitsTo(end) - unitsTo(u)) * layout_.unitPx);
                at[level] = unitsTo(end);
            }
            u = end;
        }
        for (std::size_t level = 1; level <= 4; ++level) {
            if (ends[level] == nullptr) continue;
            text += "<path class=\"";
            text += gaps ? 'g' : 'm';
            text += static_cast<char>('0' + level);
            text += "\" d=\"";
            text.append(scratch.paths[level].get(), ends[level]);
            text += "\"/>\n";
        }
    }
}

void SvgWriter::names(std::string& text) const {
    text += "<g font-size=\"";
    appendShort(text, layout_.nameFont);
    text += "\" text-anchor=\"end\">\n";
    const double baseline = std::round((layout_.rowPx + layout_.nameFont * 0.7) / 2 * 10) / 10;
    const std::string x = number(layout_.left - 4);
    for (std::int32_t row = 0; row < map_.rows; ++row) {
        text += "<text x=\"";
        text += x;
        text += "\" y=\"";
        appendShort(text, layout_.rowY(row) + baseline);
        text += "\">";
        text += xmlText(map_.labels[static_cast<std::size_t>(row)]);
        text += "</text>\n";
    }
    text += "</g>\n";
}

}  // namespace

GapMapLayout gapMapLayout(const GapMap& map) {
    GapMapLayout layout;
    size(layout, map);
    int widest = 0;
    for (const std::string& label : map.labels) widest = std::max(widest, textWidth(label, layout.nameFont));
    layout.left = std::max(60, widest + 14);
    layout.spansTop = 44;
    layout.scaleTop = layout.spansTop + 36;
    layout.trackTop = layout.scaleTop + 18;
    layout.rowsTop = layout.trackTop + std::max(1, map.lanes) * layout.lanePx + 4;
    layout.width = layout.unitX(map.units) + 10;
    layout.height = layout.rowY(map.rows) + 10;
    int legend = 8;
    for (const char* text : {"gap (-)", "missing data (? n N)", "residue", "informative gap character",
                             "uninformative gap character", "lighter: a smaller share of a cell (00000 columns x 000 taxa)"})
        legend += 30 + textWidth(text, LegendFont);
    int title = 8 + textWidth("Gap map: 0000 taxa, 00 datasets, 000000 columns, 00000 gap characters (00000 informative)",
                              TitleFont);
    layout.width = std::max({layout.width, legend, title});
    return layout;
}

std::string xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text.substr(i));
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        switch (text[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

int shadeLevel(std::uint8_t share) { return share == 0 ? 0 : 1 + std::min(3, (share - 1) * 4 / ShareFull); }

void writeGapMapSvg(TextSink& out, const GapMap& map, unsigned threads) { SvgWriter(out, map, threads).write(); }

Status saveGapMapSvg(const GapMap& map, const std::string& path) {
    Result<std::unique_ptr<OutputTarget>> located = OutputTarget::locate(path, OutputTarget::Way::Replace);
    if (!located) return located.error();
    OutputTarget& target = *located.value();
    if (target.streamed()) return Error{EINVAL};
    if (Status opened = target.open(); !opened) return opened;
    writeGapMapSvg(target.sink(), map, 0);
    if (Status ready = target.prepareCommit(true); !ready) return ready;
    return target.commitAsWritten();
}

Status GapMapSvgWriter::finish(const CodedRun&) {
    OutputFile& out = target_.sink();
    writeGapMapSvg(out, builder_.map(), threads_);
    return out.close();
}

}  // namespace trevask
