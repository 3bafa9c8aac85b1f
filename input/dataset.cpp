#include "input/dataset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TREVASK_PARSE_AVX2 1
#endif

namespace trevask {
namespace {

constexpr char CtrlZ = '\x1A';
// When this much data is coming, or the sequences after the first have this much room,
// they are asked for in huge pages: a fault per 2 MiB instead of one per 4 KiB.
constexpr std::size_t LargeRoom = std::size_t{4} << 20;
constexpr std::size_t ReadBlock = std::size_t{1} << 20;
// The blocks of the parallel parse: below the size the heap maps on its own, so that
// the pieces of a thread reuse the same memory instead of faulting in fresh pages each.
constexpr std::size_t PieceBlock = std::size_t{64} << 10;

// Bytes that end a token span: white space, the dropped CR, and Ctrl-Z.
enum ByteClass : unsigned char { Plain = 0, Space = 1, Dropped = 2, End = 3 };

constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f'}) classes[c] = Space;
    classes[static_cast<unsigned char>('\r')] = Dropped;
    classes[static_cast<unsigned char>(CtrlZ)] = End;
    return classes;
}
constexpr std::array<unsigned char, 256> Classes = makeClasses();

unsigned char classOf(char c) { return Classes[static_cast<unsigned char>(c)]; }

// One bit per byte of the 16 at `p`, set where the byte is below 0x21: every byte that
// ends a span is, so a clear mask means 16 bytes of the span at once.
std::uint32_t lowBytes(const char* p) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x20)), bytes);  // unsigned byte <= 0x20
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low));
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) mask |= std::uint32_t{static_cast<unsigned char>(p[i]) < 0x21} << i;
    return mask;
#endif
}

// The same for the 64 bytes at `p`: a line of 60 bases and its line end at once.
std::uint64_t lowBytes64(const char* p) {
    return lowBytes(p) | std::uint64_t{lowBytes(p + 16)} << 16 | std::uint64_t{lowBytes(p + 32)} << 32 |
           std::uint64_t{lowBytes(p + 48)} << 48;
}

// The first byte at or after `p` that ends a span (white space, CR or Ctrl-Z), or `end`.
// Other bytes below 0x21 are span bytes that only cost a second look.
const char* spanEnd(const char* p, const char* end) {
    for (;;) {
        std::uint64_t mask = 0;
        while (end - p >= 64 && (mask = lowBytes64(p)) == 0) p += 64;
        while (mask == 0 && end - p >= 16 && (mask = lowBytes(p)) == 0) p += 16;
        if (mask == 0) break;
        p += std::countr_zero(mask);
        if (classOf(*p) != Plain) return p;
        ++p;
    }
    while (p < end && classOf(*p) == Plain) ++p;
    return p;
}

// The letters that no DNA holds, either case: E F I J L O P Q Z.
constexpr std::array<bool, 256> makeNonDnaLetters() {
    std::array<bool, 256> letters{};
    for (const char c : std::string_view("EFIJLOPQZ")) {
        letters[static_cast<unsigned char>(c)] = true;
        letters[static_cast<unsigned char>(c - 'A' + 'a')] = true;
    }
    return letters;
}
constexpr std::array<bool, 256> NonDnaLetters = makeNonDnaLetters();

// spanEnd for a sequence's text, when its letters are not looked at.
const char* sequenceSpanEnd(const char* p, const char* end, std::uint64_t& /*nonDna*/) { return spanEnd(p, end); }

#if defined(TREVASK_PARSE_AVX2)
// The same 64 bytes at a time with AVX2, looking at the letters on the way: `nonDna` is
// set non-zero when the span holds a letter that no DNA holds. Such a byte is found by
// two table looks of 16 entries, one by its high half, one by its low half: E F I J L O
// are 0x45 0x46 0x49 0x4A 0x4C 0x4F (0x65... in lower case), P Q Z are 0x50 0x51 0x5A
// (0x70...), and a byte is one of them when both looks give the same bit.
__attribute__((target("avx2"))) inline std::uint32_t lowBytes32(__m256i bytes) {
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x20)), bytes);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
}

__attribute__((target("avx2"))) inline std::uint32_t nonDnaBytes32(__m256i bytes) {
    const __m256i byHigh = _mm256_setr_epi8(0, 0, 0, 0, 1, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            0, 0, 0, 0, 1, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i byLow = _mm256_setr_epi8(2, 2, 0, 0, 0, 1, 1, 0, 0, 1, 3, 0, 1, 0, 0, 1,  //
                                           2, 2, 0, 0, 0, 1, 1, 0, 0, 1, 3, 0, 1, 0, 0, 1);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
    // A byte from 0x80 up has a high half of 8 or more (no bit) and looks up 0 by its low half.
    const __m256i both = _mm256_and_si256(_mm256_shuffle_epi8(byHigh, high), _mm256_shuffle_epi8(byLow, bytes));
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(both, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) inline const char* sequenceSpanEndAvx2(const char* p, const char* end,
                                                                        std::uint64_t& nonDna) {
    for (;;) {
        std::uint64_t mask = 0;
        for (; end - p >= 64; p += 64) {
            const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
            mask = lowBytes32(first) | std::uint64_t{lowBytes32(second)} << 32;
            const std::uint64_t letters = nonDnaBytes32(first) | std::uint64_t{nonDnaBytes32(second)} << 32;
            if (mask != 0) {
                nonDna |= letters & ((mask & -mask) - 1);  // only the bytes before the span's end
                break;
            }
            nonDna |= letters;
        }
        if (mask == 0) break;
        p += std::countr_zero(mask);
        if (classOf(*p) != Plain) return p;
        ++p;
    }
    for (; p < end && classOf(*p) == Plain; ++p) nonDna |= NonDnaLetters[static_cast<unsigned char>(*p)];
    return p;
}

#endif

constexpr std::array<bool, 256> makeSequenceBytes(std::string_view letters, std::string_view others) {
    std::array<bool, 256> bytes{};
    for (const char c : letters) {
        bytes[static_cast<unsigned char>(c)] = true;
        bytes[static_cast<unsigned char>(c - 'A' + 'a')] = true;
    }
    for (const char c : others) bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
}
constexpr std::array<bool, 256> DnaBytes = makeSequenceBytes("ACGTURYKMSWBDHVNX", "-?");
constexpr std::array<bool, 256> ProteinBytes = makeSequenceBytes("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "-?*");

}  // namespace

bool fastaReadsSeeLetters() {
#if defined(TREVASK_PARSE_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool sequenceByte(DataType type, char c) {
    return (type == DataType::Protein ? ProteinBytes : DnaBytes)[static_cast<unsigned char>(c)];
}

std::string trimTrailingX(std::string name) {
    while (name.size() > 5 && name.back() == 'x') name.pop_back();
    return name;
}

std::size_t longestNameLength(const std::vector<std::string>& names) {
    std::size_t width = 0;
    for (const auto& name : names) width = std::max(width, name.size());
    return width;
}

DatasetParser::DatasetParser(std::string path, std::size_t bytes, FastaNaming naming)
    : naming_(naming), bytes_(bytes), seesLetters_(fastaReadsSeeLetters()) {
    dataset_.path = std::move(path);
}

// The UTF-8 byte-order mark that Windows editors put at the start of a text file: it
// is not part of the data (read as a token, it would hide the first name).
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool DatasetParser::feed(const char* data, std::size_t size) {
    while (markMatched_ >= 0 && size > 0) {
        if (*data == ByteOrderMark[static_cast<std::size_t>(markMatched_)]) {
            ++data;
            --size;
            if (++markMatched_ == static_cast<int>(ByteOrderMark.size())) markMatched_ = -1;
            continue;
        }
        endMark();
    }
    return scan(data, size);
}

// The bytes taken for a mark that did not come whole are data after all.
void DatasetParser::endMark() {
    const int matched = std::exchange(markMatched_, -1);
    if (matched > 0) scan(ByteOrderMark.data(), static_cast<std::size_t>(matched));
}

bool DatasetParser::scan(const char* data, std::size_t size) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end && !ended_) p = inName_ ? takeName(p, end) : onNameLine_ ? takeNameLine(p, end) : skipping_ ? takeHead(p, end) : takeText(p, end);
    return !ended_;
}

#if defined(TREVASK_PARSE_AVX2)
// The sequences' text read with AVX2, its letters looked at on the way.
struct SequenceTextAvx2 {
    __attribute__((target("avx2"), flatten)) static const char* take(DatasetParser& parser, const char* p,
                                                                      const char* end) {
        return parser.takeTextWith<sequenceSpanEndAvx2>(p, end);
    }
};
#endif

const char* DatasetParser::takeText(const char* p, const char* const end) {
#if defined(TREVASK_PARSE_AVX2)
    if (seesLetters_) return SequenceTextAvx2::take(*this, p, end);
#endif
    return takeTextWith<sequenceSpanEnd>(p, end);
}

// Text outside names: the tokens of a sequence, or those before the first name. The
// tokens of one sequence are joined, so the white space between them only matters for
// telling where a name token starts ('>' first in a token).
template <const char* (*SpanEnd)(const char*, const char*, std::uint64_t&)>
const char* DatasetParser::takeTextWith(const char* p, const char* const end) {
    std::string* const sequence = skipping_ ? nullptr : &dataset_.sequences.back();
    while (p < end) {
        if (*p == '>' && !inToken_) {
            inToken_ = inName_ = true;
            name_.clear();
            return p + 1;  // only the first '>' belongs to the mark
        }
        const char* const last = SpanEnd(p, end, nonDna_);
        if (last != p) {
            inToken_ = true;
            if (sequence) sequence->append(p, last);
        }
        for (p = last; p < end; ++p) {  // white space ends the token, a CR joins what stands on either side
            const unsigned char cls = classOf(*p);
            if (cls == Plain) break;
            if (cls == Space) inToken_ = false;
            if (cls == End) {
                ended_ = true;
                return p;
            }
        }
    }
    return p;
}

// Text before the first name: its tokens are ignored, but the start of its first line is
// kept, to tell the user what a file without taxa is.
const char* DatasetParser::takeHead(const char* p, const char* const end) {
    while (p < end) {
        if (*p == '>' && !inToken_) {
            inToken_ = inName_ = true;
            name_.clear();
            return p + 1;
        }
        const char* const last = spanEnd(p, end);
        if (last != p) {
            inToken_ = true;
            noteHead(p, last);
        }
        for (p = last; p < end; ++p) {
            const unsigned char cls = classOf(*p);
            if (cls == Plain) break;
            if (cls == End) {
                ended_ = true;
                return p;
            }
            if (cls == Space) inToken_ = false;
            noteHeadSpace(*p);
        }
    }
    return p;
}

// Only the start of the first line is kept: enough to tell the user what the file is.
constexpr std::size_t HeadRoom = 80;

void DatasetParser::noteHead(const char* from, const char* to) {
    if (headDone_ || head_.size() >= HeadRoom) return;
    head_.append(from, std::min(to, from + (HeadRoom - head_.size())));
}

void DatasetParser::noteHeadSpace(char c) {
    sawCr_ = sawCr_ || c == '\r';
    sawLf_ = sawLf_ || c == '\n';
    if (head_.empty() || headDone_) return;
    if (c == '\n') headDone_ = true;
    else if (c != '\r' && head_.back() != ' ' && head_.size() < HeadRoom) head_ += ' ';
}

// The rest of a name token, up to the white space that ends it.
const char* DatasetParser::takeName(const char* p, const char* const end) {
    if (std::exchange(crAtEnd_, false) && p < end) crInName_ = crInName_ || *p != '\n';
    while (p < end) {
        const char* const last = spanEnd(p, end);
        name_.append(p, last);
        if (last == end) return last;
        const unsigned char cls = classOf(*last);
        if (cls == End) {
            ended_ = true;
            return last;
        }
        if (cls == Space) {
            onNameLine_ = *last != '\n';
            endToken();
            return last + 1;
        }
        p = last + 1;  // a dropped CR
        crAtEnd_ = p == end;
        crInName_ = crInName_ || (p < end && *p != '\n');
    }
    return p;
}

// Name lines are few and short: byte by byte. A CR is dropped (the word runs on over
// it), as in a sequence.
const char* DatasetParser::takeNameLine(const char* p, const char* const end) {
    if (std::exchange(crAtEnd_, false) && p < end) crInName_ = crInName_ || *p != '\n';
    for (; p < end; ++p) {
        const char c = *p;
        const unsigned char cls = classOf(c);
        if (cls == Dropped) {
            crAtEnd_ = p + 1 == end;
            crInName_ = crInName_ || (p + 1 < end && p[1] != '\n');
            continue;
        }
        if (cls == End) {
            ended_ = true;
            return p;
        }
        if (cls == Space) {
            lineInWord_ = false;
            if (c != '\n') continue;
            endNameLine();
            return p + 1;
        }
        if (!lineInWord_) {
            if (c == '>') {  // a name token on the same line starts the next taxon
                endNameLine();
                return p;
            }
            if (!line_.empty()) line_ += ' ';
            lineInWord_ = true;
        }
        line_ += c;
        lineIsText_ = lineIsText_ || !sequenceByte(naming_.dataType, c);
    }
    return p;
}

// Words that could all be DNA begin the sequence, as they always have (">a ACGT");
// a word that no DNA holds makes them all a description.
void DatasetParser::endNameLine() {
    onNameLine_ = lineInWord_ = false;
    if (!line_.empty()) {
        std::string& name = dataset_.names.back();
        if (naming_.wholeLine) {
            std::replace(line_.begin(), line_.end(), ' ', '_');
            name += name.empty() ? line_ : "_" + line_;
        } else if (!lineIsText_) {
            std::string& sequence = dataset_.sequences.back();
            std::copy_if(line_.begin(), line_.end(), std::back_inserter(sequence), [](char c) { return c != ' '; });
            for (const char c : line_) nonDna_ |= NonDnaLetters[static_cast<unsigned char>(c)];
            dataset_.sequenceOnNameLine.push_back(dataset_.names.size() - 1);
        } else {
            dataset_.descriptions.emplace_back(dataset_.names.size() - 1, std::move(line_));
        }
    }
    line_ = std::string();
    lineIsText_ = false;
    settleName();
}

// The name is complete: trimmed, unless the names are kept as written.
void DatasetParser::settleName() {
    std::string& name = dataset_.names.back();
    if (naming_.keepNames || name.size() <= 5 || name.back() != 'x') return;
    std::string written = name;
    name = trimTrailingX(std::move(name));
    dataset_.trimmedNames.emplace_back(dataset_.names.size() - 1, std::move(written));
}

void DatasetParser::endToken() {
    if (!inToken_) return;
    inToken_ = false;
    if (std::exchange(inName_, false)) startTaxon();
}

void DatasetParser::startTaxon() {
    auto& sequences = dataset_.sequences;
    // The first sequence has room for all the data that is coming, or grows by doubling
    // when that is unknown. Once it is complete its length is the alignment length:
    // the others are given that room.
    if (sequences.size() == 1 && bytes_ == 0) sequences.front().shrink_to_fit();
    dataset_.names.push_back(std::move(name_));
    name_ = std::string();
    sequences.emplace_back();
    skipping_ = false;
    if (!onNameLine_) settleName();
    if (sequences.size() == 1) {
        sequences.back().reserve(bytes_);
        return;
    }
    // Huge pages only where the room is the length itself (a first sequence far shorter
    // than its room would hold a whole huge page for a few bytes), and for large data:
    // small datasets would gain nothing and touch a huge page each.
    std::string& sequence = sequences.back();
    sequence.reserve(sequences.front().size());
    reserved_ += sequence.capacity();
    if (bytes_ < LargeRoom && reserved_ < LargeRoom) return;
    if (!growHeapsInLargeSteps()) return;  // a heap grown by small steps ends inside most huge pages
    // The data not yet taken is the most room the later sequences need.
    const std::size_t taken = sequences.front().size() + reserved_;
    const std::size_t coming = bytes_ == 0 ? SIZE_MAX : bytes_ - std::min(bytes_, taken);
    hugePages_.cover(sequence.data(), sequence.capacity(), coming);
}

Dataset DatasetParser::finish() {
    endMark();
    endToken();
    if (onNameLine_) endNameLine();
    if (dataset_.sequences.empty()) {
        while (!head_.empty() && head_.back() == ' ') head_.pop_back();
        dataset_.firstLine = std::move(head_);
        dataset_.crLineEnds = sawCr_ && !sawLf_;
    } else {
        dataset_.crLineEnds = crInName_;
    }
    dataset_.dnaLettersOnly = seesLetters_ && nonDna_ == 0;
    dataset_.taxonCount = static_cast<std::int32_t>(dataset_.sequences.size());
    dataset_.length = dataset_.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset_.sequences.front().size());
    return std::move(dataset_);
}

Dataset parseDataset(std::string_view bytes, std::string path, FastaNaming naming) {
    DatasetParser parser(std::move(path), bytes.size(), naming);
    parser.feed(bytes.data(), bytes.size());
    return parser.finish();
}

namespace {

// Reads up to `size` bytes at `offset` into `into`: the count, 0 at the end.
using ReadAt = std::function<Result<std::size_t>(char* into, std::size_t size, std::size_t offset)>;

bool splitsTokens(char c) { return classOf(c) == Space; }

// The offset of the first name token in [from, to) that white space precedes, or npos
// when none comes before `to` or a Ctrl-Z. (A name token right after a CR starts a token
// too; passing it by only moves the split on.)
std::size_t nextSplit(const ReadAt& readAt, std::size_t from, std::size_t to, char* block) {
    if (from == 0) return 0;
    char before = '\0';
    for (std::size_t at = from - 1; at < to;) {
        const Result<std::size_t> n = readAt(block, std::min(PieceBlock, to - at), at);
        if (!n || n.value() == 0) break;  // a failed read is met again, and reported, by the piece's parse
        const char* const end = block + n.value();
        const auto* stop = static_cast<const char*>(std::memchr(block, CtrlZ, n.value()));
        const char* const searchEnd = stop ? stop : end;
        for (const char* p = block; (p = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(searchEnd - p)))); ++p) {
            const std::size_t offset = at + static_cast<std::size_t>(p - block);
            if (offset >= from && splitsTokens(p == block ? before : p[-1])) return offset;
        }
        if (stop) return std::string::npos;
        before = end[-1];
        at += n.value();
    }
    return std::string::npos;
}

// One piece of the data, parsed on its own.
struct Piece {
    Dataset dataset;
    bool stopped = false;  // a Ctrl-Z ended the data inside this piece
    Status status;
};

Piece parsePiece(const ReadAt& readAt, std::size_t begin, std::size_t end, FastaNaming naming) {
    Piece piece;
    DatasetParser parser({}, end - begin, naming);
    const auto block = std::make_unique_for_overwrite<char[]>(PieceBlock);
    for (std::size_t at = begin; at < end && !piece.stopped;) {
        const Result<std::size_t> n = readAt(block.get(), std::min(PieceBlock, end - at), at);
        if (!n) piece.status = n.error();
        if (n && n.value() == 0) piece.status = Error{ENODATA};  // the file became shorter than its size
        if (!n || n.value() == 0) break;
        piece.stopped = !parser.feed(block.get(), n.value());
        at += n.value();
    }
    piece.dataset = parser.finish();
    return piece;
}

// What a piece noted of its taxa, counted on from the taxa of the pieces before it.
void joinNotes(Dataset& piece, Dataset& dataset) {
    const std::size_t before = dataset.names.size();
    for (const std::size_t taxon : piece.sequenceOnNameLine) dataset.sequenceOnNameLine.push_back(before + taxon);
    for (auto& [taxon, written] : piece.trimmedNames) dataset.trimmedNames.emplace_back(before + taxon, std::move(written));
    for (auto& [taxon, words] : piece.descriptions) dataset.descriptions.emplace_back(before + taxon, std::move(words));
}

// Splits the data at name tokens into pieces parsed on several threads, then joins
// them in order: every piece after the first starts with a taxon record of its own.
Status parseInPieces(const ReadAt& readAt, std::size_t size, unsigned threads, std::size_t minPiece,
                     FastaNaming naming, Dataset& dataset) {
    growHeapsInLargeSteps();  // the pieces' threads allocate a sequence per taxon all at once
    const std::size_t pieces =
        std::min<std::size_t>(threadCount(threads) * 2, size / std::max<std::size_t>(minPiece, 1) + 1);
    // Each split is looked for at its place, all at once, up to a sixteenth of a piece
    // on (64 KiB at least): a place inside a taxon record longer than that has none, and
    // the piece before goes on to the next split. What the searches read, the pieces'
    // parses read again: bounded so, that is a sixteenth of the data at most, also for a
    // few records of millions of bases, while a split is found in most records of a
    // common length.
    std::vector<std::size_t> splits(pieces > 1 ? pieces - 1 : 0);
    const std::size_t search = std::max(PieceBlock, size / pieces / 16);
    runParallel(splits.size(), threadCount(threads), [&](std::size_t i) {
        const auto block = std::make_unique_for_overwrite<char[]>(PieceBlock);
        const std::size_t from = size / pieces * (i + 1);
        const std::size_t to = std::min(i + 2 < pieces ? size / pieces * (i + 2) : size, from + search);
        splits[i] = nextSplit(readAt, from, to, block.get());
    }, [] {});
    std::vector<std::size_t> bounds{0};
    for (const std::size_t split : splits)
        if (split != std::string::npos && split > bounds.back()) bounds.push_back(split);
    bounds.push_back(size);

    std::vector<Piece> parsed(bounds.size() - 1);
    runParallel(parsed.size(), threadCount(threads),
                [&](std::size_t i) { parsed[i] = parsePiece(readAt, bounds[i], bounds[i + 1], naming); }, [] {});
    dataset.dnaLettersOnly = true;
    for (Piece& piece : parsed) {
        if (!piece.status) return piece.status;
        dataset.dnaLettersOnly = dataset.dnaLettersOnly && piece.dataset.dnaLettersOnly;
        dataset.crLineEnds = dataset.crLineEnds || piece.dataset.crLineEnds;
        joinNotes(piece.dataset, dataset);
        auto& names = piece.dataset.names;
        auto& sequences = piece.dataset.sequences;
        std::move(names.begin(), names.end(), std::back_inserter(dataset.names));
        std::move(sequences.begin(), sequences.end(), std::back_inserter(dataset.sequences));
        if (piece.stopped) break;
    }
    if (dataset.sequences.empty() && !parsed.empty()) {
        dataset.firstLine = std::move(parsed.front().dataset.firstLine);
        dataset.crLineEnds = parsed.front().dataset.crLineEnds;
    }
    dataset.taxonCount = static_cast<std::int32_t>(dataset.sequences.size());
    dataset.length = dataset.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset.sequences.front().size());
    return {};
}

}  // namespace

Dataset parseDatasetInParallel(std::string_view bytes, std::string path, unsigned threads, std::size_t minPiece,
                               FastaNaming naming) {
    const ReadAt fromMemory = [bytes](char* into, std::size_t size, std::size_t offset) -> Result<std::size_t> {
        const std::size_t n = std::min(size, bytes.size() - std::min(offset, bytes.size()));
        std::memcpy(into, bytes.data() + offset, n);
        return n;
    };
    Dataset dataset;
    dataset.path = std::move(path);
    (void)parseInPieces(fromMemory, bytes.size(), threads, minPiece, naming, dataset);  // memory reads cannot fail
    return dataset;
}

Result<Dataset, ReadFailure> readDataset(const std::string& path, unsigned threads, FastaNaming naming) {
    using Kind = ReadFailure::Kind;
    if (path.empty()) return ReadFailure{Kind::CannotOpen, Error{ENOENT, Step::Open, path}};
    Result<FileDescriptor> file = openForReading(path);
    if (!file) return ReadFailure{Kind::CannotOpen, file.error().at(Step::Open, path)};
    const Result<FileInfo> info = fileInfo(file->get());
    if (!info) return ReadFailure{Kind::CannotOpen, info.error().at(Step::Open, path)};
    if (info->folder) return ReadFailure{Kind::CannotOpen, Error{EISDIR, Step::Open, path}};
    return readDataset(file->get(), *info, path, {}, threads, naming);
}

Result<Dataset, ReadFailure> readDataset(int fd, const FileInfo& info, const std::string& path, std::string_view peeked,
                                         unsigned threads, FastaNaming naming) {
    using Kind = ReadFailure::Kind;
    const auto size = static_cast<std::size_t>(info.size);
    if (info.regular && threadCount(threads) > 1 && size >= 2 * ParallelParsePiece) {
        // What was peeked is served from memory, the rest read where it lies.
        const ReadAt fromFile = [fd, peeked](char* into, std::size_t n, std::size_t offset) -> Result<std::size_t> {
            if (offset >= peeked.size()) return trevask::readAt(fd, into, n, offset);
            const std::size_t held = std::min(n, peeked.size() - offset);
            std::memcpy(into, peeked.data() + offset, held);
            return held;
        };
        Dataset dataset;
        dataset.path = path;
        if (const Status read = parseInPieces(fromFile, size, threads, ParallelParsePiece, naming, dataset); !read)
            return ReadFailure{Kind::ReadError, read.error().at(Step::Read, path)};
        return dataset;
    }
    DatasetParser parser(path, info.regular ? size : 0, naming);
    if (!parser.feed(peeked.data(), peeked.size())) return parser.finish();
    // A small file is read in one block of its size (and one read that finds the end).
    const std::size_t rest = size - std::min(size, peeked.size());
    const std::size_t blockSize = info.regular ? std::min(ReadBlock, std::max<std::size_t>(rest, 4096) + 1) : ReadBlock;
    const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    for (std::size_t offset = peeked.size();;) {
        const Result<std::size_t> n = info.regular ? trevask::readAt(fd, block.get(), blockSize, offset)
                                                   : readSome(fd, block.get(), blockSize);
        if (!n) return ReadFailure{Kind::ReadError, n.error().at(Step::Read, path)};
        if (n.value() == 0 || !parser.feed(block.get(), n.value())) break;
        offset += n.value();
    }
    return parser.finish();
}

}  // namespace trevask
