#include "input/format.h"

#include "input/format_text.h"

namespace trevask {
namespace {

using namespace formattext;

constexpr std::size_t LineLimit = 256;  // enough of the first line to tell a header

}  // namespace

std::optional<InputFormat> formatFromName(std::string_view name) {
    // Equal sizes turn the prefix test into a whole-word one: "FASTA" matches, "fast" and "fasta2"
    // do not.
    for (const InputFormat f : {InputFormat::Fasta, InputFormat::Nexus, InputFormat::Phylip, InputFormat::Clustal})
        if (name.size() == std::string_view(formatName(f)).size() && startsWithNoCase(name, formatName(f))) return f;
    return std::nullopt;
}

const char* formatName(InputFormat format) {
    switch (format) {
        case InputFormat::Fasta: return "fasta";
        case InputFormat::Nexus: return "nexus";
        case InputFormat::Phylip: return "phylip";
        case InputFormat::Clustal: return "clustal";
        case InputFormat::Detect: break;
    }
    return "detect";
}

bool FormatSniffer::isNexus() const { return startsWithNoCase(lead_, "#NEXUS"); }

// Comments nest; the lead is complete at the white space after its first token, or
// once it is long enough to tell.
void FormatSniffer::noteLeadByte(char c) {
    if (leadDone_ || c == '\r') return;
    if (leadDepth_ > 0 || (c == '[' && lead_.empty())) {
        leadDepth_ += c == '[' ? 1 : c == ']' ? -1 : 0;
        return;
    }
    if (isSpace(c)) {
        leadDone_ = !lead_.empty();
        return;
    }
    lead_ += c;
    leadDone_ = lead_.size() >= 6;
}

bool FormatSniffer::feed(std::string_view bytes) {
    if (ended_ || settled()) return false;
    if (const std::size_t z = bytes.find(CtrlZ); z != std::string_view::npos) {
        ended_ = true;
        bytes = bytes.substr(0, z);
    }
    std::size_t i = 0;
    for (; i < bytes.size() && !lineDone_; ++i) noteHeadByte(bytes[i]);
    for (std::size_t j = i; j < bytes.size() && !leadDone_; ++j) noteLeadByte(bytes[j]);
    if (lineDone_ && leadDone_) nexus_ = isNexus();
    if (!settled()) findNameToken(bytes.substr(i));
    return !ended_ && !settled();
}

// Before the first line is complete: the line, the mark and the token state, byte by byte.
void FormatSniffer::noteHeadByte(char c) {
    const bool mark =
        offset_ < ByteOrderMark.size() && offset_ == firstLine_.size() + markBytes_ && c == ByteOrderMark[offset_];
    ++offset_;
    if (mark) {
        ++markBytes_;
        return;  // skipped by the FASTA-like reader too
    }
    noteLeadByte(c);
    if (c == '\n') {
        words(firstLine_).empty() ? firstLine_.clear() : void(lineDone_ = true);
    } else if (firstLine_.size() < LineLimit) {
        firstLine_ += c;
    }
    noteTokenByte(c);
}

void FormatSniffer::noteTokenByte(char c) {
    if (c == '\r') return;  // dropped by the FASTA-like reader: tokens run on over it
    if (!isSpace(c) && atTokenStart_ && c == '>') nameToken_ = true;
    atTokenStart_ = isSpace(c);
}

// After it: only a '>' that starts a token matters, so the data are searched for '>'.
void FormatSniffer::findNameToken(std::string_view rest) {
    offset_ += rest.size();
    for (std::size_t at = rest.find('>'); at != std::string_view::npos; at = rest.find('>', at + 1)) {
        // The byte before the carriage returns decides: in "\n\r>" the '>' starts a token, in
        // "A\r>" it does not. If this piece has no such byte, the state left by earlier bytes
        // decides.
        std::size_t before = at;
        while (before > 0 && rest[before - 1] == '\r') --before;
        if (before == 0 ? atTokenStart_ : isSpace(rest[before - 1])) {
            nameToken_ = true;
            return;
        }
    }
    std::size_t last = rest.size();
    while (last > 0 && rest[last - 1] == '\r') --last;
    // A piece that is empty or all carriage returns leaves the state as it was.
    if (last > 0) atTokenStart_ = isSpace(rest[last - 1]);
}

InputFormat FormatSniffer::result() const {
    if (lineDone_ && leadDone_ ? nexus_ : isNexus()) return InputFormat::Nexus;
    if (nameToken_) return InputFormat::Fasta;
    if (phylipHeader(firstLine_)) return InputFormat::Phylip;
    if (isClustalTitle(firstLine_)) return InputFormat::Clustal;
    return InputFormat::Detect;
}

InputFormat detectFormat(std::string_view bytes) {
    FormatSniffer sniffer;
    sniffer.feed(bytes);
    return sniffer.result();
}

}  // namespace trevask
