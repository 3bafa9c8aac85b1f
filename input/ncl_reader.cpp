#include "input/ncl_reader.h"

#include "input/format_text.h"
#include "input/matrix_reader.h"
#include "input/nexus_bounds.h"
#include "input/nexus_sets.h"
#include "input/phylip_reader.h"
#include "input/sequence_letters.h"
#include "input/spliced_stream.h"

#include <ncl/ncl.h>
#include <ncl/nxsmultiformat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>

// NCL ends the program when one of its own checks fails, on some malformed files. This
// definition takes the place of its handler (the library calls it through its exported
// name) and makes the failure an error of the read, which refuses the file.
void ncl_assertion_failed(char const* expr, char const*, char const*, long) {
    throw NxsException(std::string("NCL could not make sense of the file (its check ") + expr + " failed)");
}

namespace trevask {
namespace {

// Where the file defines a charset: its name and the bytes of its definition.
struct CharsetDefinition {
    std::string name;
    std::streamoff from = 0;
    std::streamoff to = 0;
};
using Definitions = std::vector<CharsetDefinition>;

// A charset that NCL could not read: the line it starts on and NCL's message.
struct UnreadCharset {
    bool found = false;
    long line = 0;
    std::string message;
};

// Where blocks stand in the file, for our own parser to read their commands from these
// bytes (parseNexusSets).
using Spans = std::vector<std::pair<std::streamoff, std::streamoff>>;

// The ASSUMPTIONS and SETS blocks as NCL reads them, noting each charset definition in
// the order the file gives them: NCL keeps the sets by name, and expands a stride
// ("1-500\3") into the columns it selects. Where the blocks stand is noted too: a
// CHARPARTITION of column lists, which NCL passes over, is read from their bytes.
class OrderedAssumptions final : public NxsAssumptionsBlock {
public:
    explicit OrderedAssumptions(std::shared_ptr<Definitions> definitions)
        : NxsAssumptionsBlock(nullptr), definitions_(std::move(definitions)) {}
    NxsAssumptionsBlock* Clone() const override {
        auto* copy = new OrderedAssumptions(definitions_);
        *copy = *this;
        return copy;
    }

    // Only the charsets bear on the data: every other command (partitions of characters,
    // taxa or trees, weights, options, commands of other programs) is passed over, so
    // that none can stop the reading of the matrix. A charset NCL cannot read is passed
    // over too, and named in `unread`: a split by the charsets would miss it.
    void Read(NxsToken& token) override {
        const std::streamoff from = token.GetFilePosition();
        readCommands(token);
        spans_->emplace_back(from, token.GetFilePosition());
    }

    const UnreadCharset& unread() const { return *unread_; }
    const Spans& spans() const { return *spans_; }

protected:
    void ReadCharsetDef(NxsString name, NxsToken& token, bool asterisked) override {
        const std::streamoff from = token.GetFilePosition();
        NxsAssumptionsBlock::ReadCharsetDef(name, token, asterisked);
        definitions_->push_back({name, from, token.GetFilePosition()});
    }

private:
    void readCommands(NxsToken& token) {
        isEmpty = false;
        DemandEndSemicolon(token, "BEGIN SETS");
        for (;;) {
            token.GetNextToken();
            if (token.AtEOF()) return;
            const NxsBlock::NxsCommandResult done = HandleBasicBlockCommands(token);
            if (done == NxsBlock::STOP_PARSING_BLOCK) return;
            if (done == NxsBlock::HANDLED_COMMAND) continue;
            if (!token.Equals("CHARSET")) {
                SkipCommand(token);
                continue;
            }
            const long line = token.GetFileLine();
            try {
                HandleCharSet(token);
            } catch (const NxsException& e) {
                if (!unread_->found) *unread_ = UnreadCharset{true, line, e.msg};
                while (!token.Equals(";") && !token.AtEOF()) token.GetNextToken();
            }
        }
    }

    std::shared_ptr<Definitions> definitions_;
    std::shared_ptr<UnreadCharset> unread_ = std::make_shared<UnreadCharset>();
    std::shared_ptr<Spans> spans_ = std::make_shared<Spans>();
};

// Where the MRBAYES blocks stand in the file: MrBayes files define their charsets and
// partitions there, which our own parser reads from these bytes (parseNexusSets).
class MrBayesBlock final : public NxsBlock {
public:
    explicit MrBayesBlock(std::shared_ptr<Spans> spans) : spans_(std::move(spans)) { NCL_BLOCKTYPE_ATTR_NAME = "MRBAYES"; }
    NxsBlock* Clone() const override {
        auto* copy = new MrBayesBlock(spans_);
        copy->CopyBaseBlockContents(*this);
        return copy;
    }
    // Passes over the commands, noting where they are.
    void Read(NxsToken& token) override {
        isEmpty = false;
        const std::streamoff from = token.GetFilePosition();
        for (;;) {
            token.GetNextToken();
            if (token.AtEOF()) break;
            if (token.Equals("END") || token.Equals("ENDBLOCK")) {
                spans_->emplace_back(from, token.GetFilePosition());
                DemandEndSemicolon(token, "END");
                return;
            }
        }
        spans_->emplace_back(from, token.GetFilePosition());
    }

private:
    std::shared_ptr<Spans> spans_;
};

// Thrown when a block promises a matrix larger than the file: the line of the MATRIX
// command, the taxa and characters it promises, and the file's bytes.
struct MatrixTooLarge {
    long line;
    std::uint64_t rows, chars, fileSize;
};

// Thrown when NCL takes the matrix our reader read otherwise than we took it (another
// order of the taxa, a label it refuses): the file is read again, NCL reading all of it.
struct ReadAgainByNcl {};

// What a block needs to read its matrix with our own reader: the file's bytes, the stream
// NCL reads them from, and the threads to use. Only the first matrix of a file is ours.
struct OwnMatrix {
    const ByteSource* source = nullptr;
    SplicedBuffer* stream = nullptr;
    std::uint64_t size = 0;
    unsigned threads = 1;
    CellSymbols symbols;
    bool tried = false;
    std::optional<std::vector<std::string>> rows;  // the matrix, when our reader read it
    bool dnaLettersOnly = false;                    // its cells can hold no letter that no DNA has
};

std::vector<char> cellTable(const NxsDiscreteDatatypeMapper& mapper, bool rna, CellSymbols symbols);
std::array<char, 256> symbolCells(const NxsDiscreteDatatypeMapper& mapper, bool rna, CellSymbols symbols);
void giveLettersOwnStates(NxsDiscreteDatatypeMapper& mapper, NxsCharactersBlock::DataTypesEnum type, char missing,
                          char gap, char matchchar, bool respectCase, const std::map<char, NxsString>& userEquates);

// A CHARACTERS or DATA block that refuses a matrix larger than the file before NCL makes
// room for it: NCL sizes each row by NCHAR, which it reads as the largest number it can
// hold when the file gives more digits. (The head of the file is checked before NCL
// reads it; this holds for every block, wherever it stands.)
//
// Its matrix is read by our own reader when it can be (readNexusMatrix): NCL holds four
// bytes a cell and reads a token at a time on one thread. NCL still reads all the rest
// of the file, the FORMAT that tells how to read the matrix included, and the labels:
// once our reader has the rows, the stream NCL reads is spliced so that the matrix body
// it sees holds each label, on the line where it stands in the file, with one cell of
// the missing symbol, and NCHAR is 1 while NCL reads it. So NCL makes the taxa, checks
// the labels and reads every command after the matrix, at the lines where they are,
// as it would have; the rows come from our reader.
template <typename Block>
class SizedMatrix final : public Block {
public:
    SizedMatrix(std::uint64_t fileSize, OwnMatrix* own) : Block(nullptr, nullptr), fileSize_(fileSize), own_(own) {}
    Block* Clone() const override {
        auto* copy = new SizedMatrix(fileSize_, own_);
        *copy = *this;
        return copy;
    }

protected:
    void HandleMatrix(NxsToken& token) override {
        const std::uint64_t chars = this->GetNCharTotal();
        const std::uint64_t rows =
            std::max<std::uint64_t>(this->GetNTaxWithData(), this->taxa ? this->GetNTaxTotal() : 0);
        if (chars > 0 && std::max<std::uint64_t>(rows, 1) > fileSize_ / chars)
            throw MatrixTooLarge{token.GetFileLine(), rows, chars, fileSize_};
        if (own_ && own_->source && !own_->tried) {
            own_->tried = true;
            if (readOwn(token)) return;
        }
        keepLetters();
        Block::HandleMatrix(token);
    }

private:
    // NCL reads X as N (one state code for both); before NCL reads the matrix itself, X
    // is given a state of its own, so that the rows keep it as every other reader does.
    void keepLetters() {
        const auto type = this->GetDataType();
        if (this->datatypeMapperVec.size() != 1 || (own_ && own_->symbols.dataType != DataType::Dna) ||
            (type != NxsCharactersBlock::dna && type != NxsCharactersBlock::rna && type != NxsCharactersBlock::nucleotide))
            return;
        giveLettersOwnStates(this->datatypeMapperVec.front().first, type, this->missing, this->gap, this->matchchar,
                             this->respectingCase, this->userEquates);
    }

    // The layout and cell table of the matrix when our reader can take it.
    std::optional<MatrixShape> shape() const {
        const auto type = this->GetDataType();
        if (type != NxsCharactersBlock::dna && type != NxsCharactersBlock::rna && type != NxsCharactersBlock::nucleotide)
            return std::nullopt;
        if (own_->symbols.dataType != DataType::Dna) return std::nullopt;
        if (this->transposing || this->tokens || !this->labels || !this->userEquates.empty() ||
            this->datatypeMapperVec.size() != 1 || this->GetStatesFormat() != NxsCharactersBlock::STATES_PRESENT ||
            !this->eliminated.empty())
            return std::nullopt;
        const NxsDiscreteDatatypeMapper& mapper = this->datatypeMapperVec.front().first;
        MatrixShape shape;
        shape.taxa = this->GetNTaxWithData();
        shape.chars = this->GetNCharTotal();
        shape.interleaved = this->interleaving;
        shape.cells = symbolCells(mapper, type == NxsCharactersBlock::rna, own_->symbols);
        for (const char c : std::string_view("[]';(){}\"")) shape.cells[static_cast<unsigned char>(c)] = '\0';
        const auto cell = [&](char c) -> char& { return shape.cells[static_cast<unsigned char>(c)]; };
        if (this->gap != '\0') cell(this->gap) = own_->symbols.gap;
        if (this->missing != '\0') cell(this->missing) = own_->symbols.missing;
        if (this->matchchar != '\0') {
            if (cell(this->matchchar) != '\0') return std::nullopt;  // which wins is left to NCL
            shape.matchchar = this->matchchar;
        }
        if (this->missing == '\0' || cell(this->missing) == '\0') return std::nullopt;
        return shape;
    }

    bool readOwn(NxsToken& token) {
        const std::optional<MatrixShape> layout = shape();
        if (!layout) return false;
        // NCL has read a byte ahead of the token it is at, at most: the matrix starts at it.
        const std::uint64_t ahead = own_->stream->fileOffset();
        const auto from = static_cast<std::uint64_t>(token.GetFilePosition());
        if (from > ahead || ahead - from > 1) return false;
        std::optional<MatrixText> text = readNexusMatrix(*own_->source, from, own_->size, *layout, own_->threads);
        if (!text) return false;
        char held = '\0';  // the byte NCL holds, which the spliced text must not repeat
        if (ahead > from) {
            const Result<std::size_t> n = (*own_->source)(&held, 1, from);
            if (!n || *n != 1 || held == '[') return false;
        }
        own_->stream->splice(labelsOnly(*text, held), text->end);
        readLabels(token, *layout, *text);
        own_->rows = std::move(text->rows);
        own_->dnaLettersOnly = givesDnaLettersOnly(layout->cells);
        return true;
    }

    // The matrix body as NCL is to read it: the labels, each with one missing cell, on the
    // lines where they stand, and every line break of the body.
    std::string labelsOnly(const MatrixText& text, char held) const {
        const std::uint64_t heldBreak = held == '\n' ? 1 : 0;
        std::string body;
        std::uint64_t lines = 0;
        for (std::size_t k = 0; k < text.labels.size(); ++k) {
            for (; lines + heldBreak < text.labelLines[k]; ++lines) body += '\n';
            std::string_view label = text.labels[k];
            if (k == 0 && held != '\0' && held != '\n' && held != ' ' && held != '\t' && held != '\r')
                label.remove_prefix(1);  // NCL holds the label's first byte
            body.append(label).append(1, ' ').append(1, this->missing).append(1, ' ');
        }
        for (; lines + heldBreak < text.newlines; ++lines) body += '\n';
        return body;
    }

    // NCL reads the labels with one cell each; it must make of them the taxa, in order,
    // that our reader found.
    void readLabels(NxsToken& token, const MatrixShape& layout, const MatrixText& text) {
        const unsigned chars = this->nChar;
        this->nChar = 1;
        try {
            Block::HandleMatrix(token);
        } catch (const NxsException&) {
            this->nChar = chars;
            throw ReadAgainByNcl{};  // NCL's own message, from the matrix as written
        }
        this->nChar = chars;
        if (this->GetNTaxTotal() != layout.taxa || this->GetNTaxWithData() != layout.taxa) throw ReadAgainByNcl{};
        for (std::size_t k = 0; k < text.labels.size(); ++k)
            if (std::string(this->GetTaxonLabel(static_cast<unsigned>(k))) != nexusLabel(text.labels[k]))
                throw ReadAgainByNcl{};
    }

    std::uint64_t fileSize_;
    OwnMatrix* own_;
};

// NCL's reader without its chatter; it deletes the blocks it made when it goes.
class QuietReader final : public MultiFormatReader {
public:
    QuietReader(std::uint64_t fileSize, OwnMatrix* own)
        : MultiFormatReader(NEXUS_TAXA_BLOCK_BIT | NEXUS_CHARACTERS_BLOCK_BIT | NEXUS_ASSUMPTIONS_BLOCK_BIT |
                                NEXUS_SETS_BLOCK_BIT,
                            NxsReader::IGNORE_WARNINGS),
          assumptions_(definitions_),
          characters_(fileSize, own),
          data_(fileSize, own) {
        // Their settings, as NCL made its own.
        static_cast<NxsAssumptionsBlock&>(assumptions_) = *assumptionsBlockTemplate;
        static_cast<NxsCharactersBlock&>(characters_) = *charactersBlockTemplate;
        static_cast<NxsDataBlock&>(data_) = *dataBlockTemplate;
        cloneFactory.AddPrototype(&assumptions_, "ASSUMPTIONS");
        cloneFactory.AddPrototype(&assumptions_, "SETS");
        cloneFactory.AddPrototype(&characters_, "CHARACTERS");
        cloneFactory.AddPrototype(&data_, "DATA");
        cloneFactory.AddPrototype(&mrbayes_, "MRBAYES");
    }
    ~QuietReader() override { DeleteBlocksFromFactories(); }
    QuietReader(const QuietReader&) = delete;
    QuietReader& operator=(const QuietReader&) = delete;
    void statusMessage(const std::string&) const override {}

    // The charset definitions in file order.
    const Definitions& definitions() const { return *definitions_; }
    // Where and why the first charset that NCL could not read was passed over, if one was.
    const UnreadCharset& unreadCharset() const { return assumptions_.unread(); }
    // Where the file's MRBAYES blocks stand.
    const Spans& mrbayesBlocks() const { return *mrbayesSpans_; }
    // Where the file's SETS and ASSUMPTIONS blocks stand.
    const Spans& setsBlocks() const { return assumptions_.spans(); }

private:
    std::shared_ptr<Definitions> definitions_ = std::make_shared<Definitions>();
    OrderedAssumptions assumptions_;
    std::shared_ptr<Spans> mrbayesSpans_ = std::make_shared<Spans>();
    MrBayesBlock mrbayes_{mrbayesSpans_};
    SizedMatrix<NxsCharactersBlock> characters_;
    SizedMatrix<NxsDataBlock> data_;
};

ReadProblem problemOf(ReadProblem::Kind kind, const std::string& path, std::vector<std::string> words = {},
                      std::vector<std::int64_t> counts = {}) {
    return ReadProblem{kind, path, 0, std::move(words), std::move(counts)};
}

// NCL's complaint, where it gives the line.
ReadProblem nclFailure(const std::string& path, const NxsException& e) {
    return ReadProblem{ReadProblem::Kind::Ncl, path, e.line > 0 ? e.line : 0, {}, {}, e.msg};
}

// What a block holds that is not what was asked for (the nucleotide types are one).
ReadProblem::Data dataOf(NxsCharactersBlock::DataTypesEnum type) {
    using Data = ReadProblem::Data;
    switch (type) {
        case NxsCharactersBlock::dna:
        case NxsCharactersBlock::rna:
        case NxsCharactersBlock::nucleotide: return Data::Nucleotide;
        case NxsCharactersBlock::standard: return Data::Standard;
        case NxsCharactersBlock::protein: return Data::Protein;
        case NxsCharactersBlock::continuous: return Data::Continuous;
        case NxsCharactersBlock::codon: return Data::Codon;
        case NxsCharactersBlock::mixed: return Data::Mixed;
        default: return Data::Unknown;
    }
}

// The upper-case IUPAC letter for a set of the states A, C, G, T (bits 1, 2, 4, 8).
char iupac(unsigned bits, bool rna) {
    static constexpr std::array<char, 16> Letters = {'?', 'A', 'C', 'M', 'G', 'R', 'S', 'V',
                                                     'T', 'W', 'Y', 'H', 'K', 'D', 'B', 'N'};
    const char letter = Letters[bits & 15U];
    return rna && letter == 'T' ? 'U' : letter;
}

// The bases of a state code as bits of A, C, G, T (or U).
unsigned basesOf(const NxsDiscreteDatatypeMapper& mapper, NxsDiscreteStateCell code) {
    unsigned bits = 0;
    for (const NxsDiscreteStateCell state : mapper.GetStateSetForCode(code))
        if (state >= 0 && state < 4) bits |= 1U << static_cast<unsigned>(state);
    return bits;
}

// The letter that the byte `c` stands for in every format (sequence_letters.h), when NCL
// reads it as a state of those bases; '\0' for a byte that is no letter, the gap or the
// missing symbol, or a letter that the file gives other states (by an EQUATE).
char sameLetter(const NxsDiscreteDatatypeMapper& mapper, char c) {
    const char letter = dnaLetter(c);
    if (letter == '\0' || letter == '-' || letter == '?') return '\0';
    const NxsDiscreteStateCell code = mapper.GetStateCodeStored(c);
    if (code < 0 || code > mapper.GetHighestStateCode()) return '\0';
    return iupac(basesOf(mapper, code), false) == iupacBasesOf(letter) ? letter : '\0';
}

// The letter for a set of protein states: the residue of a single state, B, Z or J for
// the pairs they stand for, X for any other set.
char residue(const std::set<NxsDiscreteStateCell>& states, const std::string& symbols) {
    std::string letters;
    for (const NxsDiscreteStateCell state : states)
        if (state >= 0 && static_cast<std::size_t>(state) < symbols.size())
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(symbols[static_cast<std::size_t>(state)])));
    if (letters.size() == 1) return letters[0];
    std::sort(letters.begin(), letters.end());
    return letters == "DN" ? 'B' : letters == "EQ" ? 'Z' : letters == "IL" ? 'J' : 'X';
}

std::vector<char> proteinCellTable(const NxsDiscreteDatatypeMapper& mapper, CellSymbols symbols) {
    const NxsDiscreteStateCell highest = mapper.GetHighestStateCode();
    std::vector<char> table(static_cast<std::size_t>(highest - NXS_GAP_STATE_CODE + 1), 'X');
    table[0] = symbols.gap;
    table[static_cast<std::size_t>(NXS_MISSING_CODE - NXS_GAP_STATE_CODE)] = symbols.missing;
    const std::string letters = mapper.GetSymbols();
    for (NxsDiscreteStateCell code = 0; code <= highest; ++code) {
        const auto& states = mapper.GetStateSetForCode(code);
        const bool gapOnly = states.size() == 1 && states.count(NXS_GAP_STATE_CODE) > 0;
        table[static_cast<std::size_t>(code - NXS_GAP_STATE_CODE)] = gapOnly ? symbols.gap : residue(states, letters);
    }
    return table;
}

// One byte for every state code of the matrix, indexed by code - NXS_GAP_STATE_CODE.
std::vector<char> cellTable(const NxsDiscreteDatatypeMapper& mapper, bool rna, CellSymbols symbols) {
    if (symbols.dataType == DataType::Protein) return proteinCellTable(mapper, symbols);
    const NxsDiscreteStateCell highest = mapper.GetHighestStateCode();
    std::vector<char> table(static_cast<std::size_t>(highest - NXS_GAP_STATE_CODE + 1), 'N');
    table[0] = symbols.gap;
    table[static_cast<std::size_t>(NXS_MISSING_CODE - NXS_GAP_STATE_CODE)] = symbols.missing;
    for (NxsDiscreteStateCell code = 0; code <= highest; ++code) {
        const unsigned bits = basesOf(mapper, code);
        const bool gapOnly = bits == 0 && mapper.GetStateSetForCode(code).count(NXS_GAP_STATE_CODE) > 0;
        table[static_cast<std::size_t>(code - NXS_GAP_STATE_CODE)] = gapOnly ? symbols.gap : iupac(bits, rna);
    }
    // A code that only bytes of one letter stand for is that letter (X, U), as in every format.
    constexpr char Mixed = '\x7F';
    std::vector<char> letters(table.size(), '\0');
    for (unsigned c = 0x21; c < 0x7F; ++c)
        if (const char letter = sameLetter(mapper, static_cast<char>(c))) {
            char& seen = letters[static_cast<std::size_t>(mapper.GetStateCodeStored(static_cast<char>(c)) - NXS_GAP_STATE_CODE)];
            seen = seen == '\0' || seen == letter ? letter : Mixed;
        }
    for (std::size_t at = 0; at < table.size(); ++at)
        if (letters[at] != '\0' && letters[at] != Mixed) table[at] = letters[at];
    return table;
}

// The byte each symbol of the mapper stands for in a row ('\0' for a byte that is none).
std::array<char, 256> symbolCells(const NxsDiscreteDatatypeMapper& mapper, bool rna, CellSymbols symbols) {
    const std::vector<char> codes = cellTable(mapper, rna, symbols);
    std::array<char, 256> cells{};
    for (unsigned c = 0x21; c < 0x7F; ++c) {
        const NxsDiscreteStateCell code = mapper.GetStateCodeStored(static_cast<char>(c));
        const auto at = static_cast<std::size_t>(code - NXS_GAP_STATE_CODE);
        if (code == NXS_INVALID_STATE_CODE || code < NXS_GAP_STATE_CODE || at >= codes.size()) continue;
        const char letter = symbols.dataType == DataType::Dna ? sameLetter(mapper, static_cast<char>(c)) : '\0';
        cells[c] = letter != '\0' ? letter : codes[at];
    }
    return cells;
}

// Makes the mapper anew with an equate for each letter that stands for the bases of
// another (X for N's, U for T's in NUCLEOTIDE data) and shares its state code, so that
// the letter's cells can be told from the other's; the file's own equates stay.
void giveLettersOwnStates(NxsDiscreteDatatypeMapper& mapper, NxsCharactersBlock::DataTypesEnum type, char missing,
                          char gap, char matchchar, bool respectCase, const std::map<char, NxsString>& userEquates) {
    const std::string states = mapper.GetSymbols();
    std::map<char, NxsString> equates = userEquates;
    for (unsigned c = 0x21; c < 0x7F; ++c) {
        const char letter = sameLetter(mapper, static_cast<char>(c));
        if (letter == '\0' || letter == iupacBasesOf(letter) || userEquates.count(static_cast<char>(c)) > 0) continue;
        const NxsDiscreteStateCell code = mapper.GetStateCodeStored(static_cast<char>(c));
        bool shared = false;
        for (unsigned d = 0x21; d < 0x7F; ++d)
            shared |= d != c && mapper.GetStateCodeStored(static_cast<char>(d)) == code &&
                      sameLetter(mapper, static_cast<char>(d)) != letter;
        if (!shared) continue;
        // A polymorphic set of the letter's bases and the gap: a state set that no
        // sequence letter stands for.
        std::string set = "(";
        for (const NxsDiscreteStateCell state : mapper.GetStateSetForCode(code))
            if (state >= 0 && static_cast<std::size_t>(state) < states.size()) set += states[static_cast<std::size_t>(state)];
        if (gap != '\0') set += gap;
        equates[static_cast<char>(c)] = NxsString((set + ")").c_str());
    }
    if (equates.size() == userEquates.size()) return;
    try {
        mapper = NxsDiscreteDatatypeMapper(type, states, missing, gap, matchchar, respectCase, equates);
    } catch (const NxsException&) {  // the letter keeps the state NCL gave it
    }
}

// NEXUS names: NCL turns underscores into blanks; blanks go back to underscores, the
// NEXUS way of writing them, so a name stays one token in the output.
std::string nameOf(const NxsString& label) {
    std::string name(label);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Takes the cells row by row, releasing NCL's copy of each row (several bytes a cell)
// as soon as it is converted, so that the two copies never both hold the matrix. A cell
// that NCL left without a valid state is refused.
Result<Dataset, ReadProblem> takeMatrix(NxsCharactersBlock& block, const std::string& path, CellSymbols symbols) {
    Dataset dataset;
    dataset.path = path;
    const unsigned taxa = block.GetNTaxTotal();
    const NxsDiscreteDatatypeMapper* mapper = block.GetDatatypeMapperForChar(0);
    const bool rna = block.GetDataType() == NxsCharactersBlock::rna;
    const std::vector<char> table = mapper ? cellTable(*mapper, rna, symbols) : std::vector<char>(2, 'N');
    dataset.names.reserve(taxa);
    dataset.sequences.reserve(taxa);
    for (unsigned i = 0; i < taxa; ++i) {
        dataset.names.push_back(nameOf(block.GetTaxonLabel(i)));
        const NxsDiscreteStateRow& row = block.GetDiscreteMatrixRow(i);
        std::string& sequence = dataset.sequences.emplace_back(row.size(), 'N');
        for (std::size_t j = 0; j < row.size(); ++j) {
            const auto at = static_cast<std::size_t>(row[j] - NXS_GAP_STATE_CODE);
            if (at >= table.size())
                return problemOf(ReadProblem::Kind::NoValidCell, path, {dataset.names.back()},
                                 {static_cast<std::int64_t>(j + 1), static_cast<std::int64_t>(row.size())});
            sequence[j] = table[at];
        }
        NxsDiscreteStateRow().swap(const_cast<NxsDiscreteStateRow&>(row));  // the block is ours and goes next
    }
    dataset.taxonCount = static_cast<std::int32_t>(taxa);
    dataset.length = dataset.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset.sequences.front().size());
    dataset.dnaLettersOnly = givesDnaLettersOnly(table);
    return dataset;
}

// The rows our reader read, with NCL's names for them.
Result<Dataset, ReadProblem> ownRows(NxsCharactersBlock& block, const std::string& path, std::vector<std::string> rows,
                                     bool dnaLettersOnly) {
    Dataset dataset;
    dataset.path = path;
    const unsigned taxa = block.GetNTaxTotal();
    if (rows.size() != taxa || (taxa > 0 && rows.front().size() != block.GetNCharTotal()))
        return problemOf(ReadProblem::Kind::MatrixMismatch, path);  // never seen: NCL read the labels
    for (unsigned i = 0; i < taxa; ++i) dataset.names.push_back(nameOf(block.GetTaxonLabel(i)));
    dataset.sequences = std::move(rows);
    dataset.taxonCount = static_cast<std::int32_t>(taxa);
    dataset.length = dataset.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset.sequences.front().size());
    dataset.dnaLettersOnly = dnaLettersOnly;
    return dataset;
}

// The set's columns as 1-based ranges, in column order.
std::vector<ColumnSpan> rangesOf(const NxsUnsignedSet& columns) {
    std::vector<ColumnSpan> ranges;
    for (const unsigned c : columns) {
        const auto column = static_cast<std::int64_t>(c) + 1;
        if (!ranges.empty() && ranges.back().last + 1 == column)
            ranges.back().last = column;
        else
            ranges.push_back({column, column});
    }
    return ranges;
}

// The step of a stride ("1-500\3") written in the definition's bytes, outside comments
// and quoted names; 0 for none.
std::int64_t writtenStride(std::istream& in, const CharsetDefinition& definition) {
    if (definition.to <= definition.from) return 0;
    std::string text(static_cast<std::size_t>(definition.to - definition.from), '\0');
    in.clear();
    in.seekg(definition.from);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    const std::string commands = formattext::nexusCommands(text);
    for (std::size_t at = commands.find('\\'); at != std::string::npos; at = commands.find('\\', at + 1)) {
        std::int64_t step = 0;
        for (std::size_t p = at + 1;
             p < commands.size() && std::isdigit(static_cast<unsigned char>(commands[p])) && step < 1'000'000'000; ++p)
            step = step * 10 + (commands[p] - '0');
        if (step > 1) return step;
    }
    return 0;
}

// Single columns at one step of 2 or more, as "1-500\3" selects: the step, else 0.
std::int64_t impliedStride(const std::vector<ColumnSpan>& ranges) {
    if (ranges.size() < 3) return 0;
    const std::int64_t step = ranges[1].first - ranges[0].first;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        if (ranges[k].first != ranges[k].last) return 0;
        if (k > 0 && ranges[k].first - ranges[k - 1].first != step) return 0;
    }
    return step;
}

// The step at which the set takes its columns, as written in any of its definitions or
// as its columns show; 0 for a set of whole runs of columns.
std::int64_t strideOf(std::istream& in, const Definitions& definitions, const Charset& set) {
    for (const CharsetDefinition& definition : definitions)
        if (definition.name == set.name)
            if (const std::int64_t step = writtenStride(in, definition)) return step;
    return impliedStride(set.ranges);
}

// The block's charsets in file order; `refusal` says why they cannot split the matrix.
std::vector<Charset> charsetsOf(QuietReader& reader, NxsCharactersBlock& block, std::istream& in,
                                const std::string& path, std::optional<ReadProblem>& refusal) {
    std::vector<Charset> sets;
    const Definitions& definitions = reader.definitions();
    if (const UnreadCharset& unread = reader.unreadCharset(); unread.found)
        refusal = ReadProblem{ReadProblem::Kind::CharsetUnread, path, unread.line, {}, {}, unread.message};
    // NCL keeps the last of two definitions of a name; which one the user meant is not
    // for the reader to guess.
    for (auto d = definitions.begin(); d != definitions.end(); ++d)
        if (std::any_of(definitions.begin(), d, [&](const CharsetDefinition& e) { return e.name == d->name; })) {
            refusal = ReadProblem{ReadProblem::Kind::CharsetDefinedTwice, path, 0, {d->name}};
            break;
        }
    for (unsigned a = 0; a < reader.GetNumAssumptionsBlocks(&block); ++a) {
        const NxsAssumptionsBlock* assumptions = reader.GetAssumptionsBlock(&block, a);
        NxsStringVector names;
        assumptions->GetCharSetNames(names);
        for (const NxsString& name : names) {
            const NxsUnsignedSet* columns = assumptions->GetCharSet(name);
            if (!columns) continue;
            Charset set{std::string(name), rangesOf(*columns)};
            const std::int64_t step = strideOf(in, definitions, set);
            if (step != 0 && !refusal)
                refusal = ReadProblem{ReadProblem::Kind::CharsetStride, path, 0, {set.name}, {step}};
            sets.push_back(std::move(set));
        }
    }
    // In file order: by the first definition of each name.
    const auto place = [&](const Charset& set) {
        return static_cast<std::size_t>(
            std::find_if(definitions.begin(), definitions.end(),
                         [&](const CharsetDefinition& d) { return d.name == set.name; }) -
            definitions.begin());
    };
    std::stable_sort(sets.begin(), sets.end(), [&](const Charset& x, const Charset& y) { return place(x) < place(y); });
    // NCL reads the '_' of a bare name as a blank; the name is shown as the file wrote it,
    // and a blank of a quoted name becomes '_' as in taxon names, so that it stays one word.
    for (Charset& set : sets) std::replace(set.name.begin(), set.name.end(), ' ', '_');
    return sets;
}

// The bytes [from, to) of the stream.
std::string bytesOf(std::istream& in, std::streamoff from, std::streamoff to) {
    if (to <= from) return {};
    std::string text(static_cast<std::size_t>(to - from), '\0');
    in.clear();
    in.seekg(from);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return text;
}

// The sets that the commands of the blocks at `spans` define, read by our own parser.
std::vector<Charset> setsIn(const Spans& spans, std::istream& in, const std::string& path,
                            std::optional<ReadProblem>& refusal, bool mrbayes) {
    std::string text;
    for (const auto& [from, to] : spans) text += bytesOf(in, from, to) + "\n";
    if (text.empty()) return {};
    auto sets = parseNexusSets(text, path);
    if (!sets) {
        refusal = sets.error();
        refusal->inMrBayesBlock = mrbayes;
        return {};
    }
    return std::move(*sets);
}

// For a file whose SETS and ASSUMPTIONS blocks define no charset: the subsets of their
// CHARPARTITION when it lists columns, else the charsets of the MRBAYES blocks or the
// subsets of the partition they set.
std::vector<Charset> partitionCharsets(const QuietReader& reader, std::istream& in, const std::string& path,
                                       std::optional<ReadProblem>& refusal) {
    std::vector<Charset> sets = setsIn(reader.setsBlocks(), in, path, refusal, false);
    if (!sets.empty()) return sets;
    // What the SETS blocks hold that our parser refuses (NCL passed it over) does not
    // stand in the way of the MRBAYES blocks' sets.
    std::optional<ReadProblem> mrbayesRefusal;
    sets = setsIn(reader.mrbayesBlocks(), in, path, mrbayesRefusal, true);
    if (!sets.empty() || mrbayesRefusal) refusal = std::move(mrbayesRefusal);
    return sets;
}

// The one DNA, RNA or nucleotide character block of what was read (protein, for protein data).
Result<NxsCharactersBlock*, ReadProblem> onlyBlock(QuietReader& reader, const std::string& path, DataType dataType) {
    using Kind = ReadProblem::Kind;
    std::vector<NxsCharactersBlock*> blocks;
    for (unsigned t = 0; t < reader.GetNumTaxaBlocks(); ++t) {
        NxsTaxaBlock* taxa = reader.GetTaxaBlock(t);
        for (unsigned c = 0; c < reader.GetNumCharactersBlocks(taxa); ++c)
            blocks.push_back(reader.GetCharactersBlock(taxa, c));
    }
    if (blocks.empty()) return problemOf(Kind::NoMatrix, path);
    if (blocks.size() > 1) return problemOf(Kind::SeveralMatrices, path, {}, {static_cast<std::int64_t>(blocks.size())});
    const auto type = blocks.front()->GetDataType();
    const bool protein = type == NxsCharactersBlock::protein;
    const bool nucleotide =
        type == NxsCharactersBlock::dna || type == NxsCharactersBlock::rna || type == NxsCharactersBlock::nucleotide;
    if (dataType == DataType::Protein ? protein : nucleotide) return blocks.front();
    ReadProblem refused = problemOf(dataType == DataType::Protein ? Kind::NotProtein : Kind::NotNucleotide, path);
    refused.data = dataOf(type);
    return refused;
}

std::vector<MultiFormatReader::DataFormatType> attempts(NclFormat format, DataType dataType) {
    using F = MultiFormatReader;
    if (format == NclFormat::Phylip && dataType == DataType::Protein)
        return {F::RELAXED_PHYLIP_AA_FORMAT, F::INTERLEAVED_RELAXED_PHYLIP_AA_FORMAT, F::PHYLIP_AA_FORMAT,
                F::INTERLEAVED_PHYLIP_AA_FORMAT};
    switch (format) {
        case NclFormat::Nexus: return {F::NEXUS_FORMAT};
        case NclFormat::Phylip:  // DNA first, then RNA (a U is no DNA state)
            return {F::RELAXED_PHYLIP_DNA_FORMAT, F::INTERLEAVED_RELAXED_PHYLIP_DNA_FORMAT, F::PHYLIP_DNA_FORMAT,
                    F::INTERLEAVED_PHYLIP_DNA_FORMAT, F::RELAXED_PHYLIP_RNA_FORMAT,
                    F::INTERLEAVED_RELAXED_PHYLIP_RNA_FORMAT, F::PHYLIP_RNA_FORMAT, F::INTERLEAVED_PHYLIP_RNA_FORMAT};
    }
    return {};
}

// Runs `step`, which NCL's reading may throw out of; false, with `failure` saying why, when it does.
template <typename Step>
bool nclStep(const std::string& path, std::optional<ReadProblem>& failure, Step&& step) {
    try {
        step();
        return true;
    } catch (const NxsException& e) {
        failure = nclFailure(path, e);
    } catch (const MatrixTooLarge& e) {
        failure = ReadProblem{ReadProblem::Kind::MatrixTooLarge, path, e.line > 0 ? e.line : 0, {},
                              {static_cast<std::int64_t>(e.rows), static_cast<std::int64_t>(e.chars),
                               static_cast<std::int64_t>(e.fileSize)}};
    } catch (const std::bad_alloc&) {  // NCL sizes some tables after what it misread
        failure = problemOf(ReadProblem::Kind::NclOutOfMemory, path);
    } catch (const std::exception& e) {
        failure = ReadProblem{ReadProblem::Kind::Ncl, path, 0, {}, {}, e.what()};
    }
    return false;
}

// The alignment of what NCL read.
Result<NclAlignment, ReadProblem> alignmentOf(QuietReader& reader, std::istream& in, OwnMatrix& own,
                                              const std::string& path, CellSymbols symbols) {
    const Result<NxsCharactersBlock*, ReadProblem> only = onlyBlock(reader, path, symbols.dataType);
    if (!only) return only.error();
    NxsCharactersBlock* block = *only;
    std::optional<ReadProblem> refusal;
    auto charsets = charsetsOf(reader, *block, in, path, refusal);
    if (charsets.empty() && !refusal) charsets = partitionCharsets(reader, in, path, refusal);
    const bool ownRead = own.rows.has_value();
    auto dataset = ownRead ? ownRows(*block, path, std::move(*own.rows), own.dnaLettersOnly) : takeMatrix(*block, path, symbols);
    if (!dataset) return dataset.error();
    endAtMatrix(charsets, dataset->length);  // "31-." in a set our parser read
    return NclAlignment{std::move(*dataset), std::move(charsets), std::move(refusal), ownRead};
}

// Line `line` of the source (1-based, at most 4 KiB of it), looked for in its first 64 MiB.
std::string lineOf(const NclSource& source, std::int64_t line) {
    std::vector<char> block(std::size_t{64} << 10);
    std::string text;
    std::int64_t at = 1;
    for (std::uint64_t offset = source.start; offset < source.size && offset - source.start < (std::uint64_t{64} << 20);) {
        const Result<std::size_t> n =
            source.read(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), source.size - offset)), offset);
        if (!n || *n == 0) break;
        for (std::size_t k = 0; k < *n; ++k) {
            if (block[k] == '\n') {
                if (++at > line) return text;
            } else if (at == line && text.size() < 4096) {
                text += block[k];
            }
        }
        offset += *n;
    }
    return text;
}

// The name NCL's message gives the row it stopped at: `(name "uce")`, or `taxon named "uce"`
// in a later block of an interleaved matrix.
std::string rowNameIn(const std::string& message) {
    for (const std::string_view lead : {"(name \"", "taxon named \""}) {
        const std::size_t at = message.find(lead);
        const std::size_t end = at == std::string::npos ? at : message.find('"', at + lead.size());
        if (end != std::string::npos) return message.substr(at + lead.size(), end - at - lead.size());
    }
    return {};
}

// The row label as written, when NCL took only its start for the taxon: a bare name that
// NEXUS ends at a punctuation mark, as uce-553_Genus is read as uce, then a '-' and
// 553_Genus as cells.
std::string splitLabel(const NclSource& source, const ReadProblem& problem) {
    const std::string name = rowNameIn(problem.message);
    if (problem.line <= 0 || name.empty()) return {};
    const std::string line = lineOf(source, problem.line);
    const std::size_t from = line.find_first_not_of(" \t\r\v\f");
    if (from == std::string::npos || line.compare(from, name.size(), name) != 0) return {};
    const std::size_t after = from + name.size();
    if (after >= line.size() || std::string_view("(){}/\\,;:=*\"`+-<>").find(line[after]) == std::string_view::npos)
        return {};
    return line.substr(from, line.find_first_of(" \t\r\v\f", after) - from);
}

Result<NclAlignment, ReadProblem> readOnce(const NclSource& source, const std::string& path,
                                           MultiFormatReader::DataFormatType type, CellSymbols symbols, bool ownMatrix) {
    SplicedBuffer buffer(source.read, source.size);
    std::istream in(&buffer);
    in.seekg(static_cast<std::streamoff>(source.start));
    OwnMatrix own{ownMatrix ? &source.read : nullptr, &buffer, source.size, source.threads, symbols, false, {}};
    QuietReader reader(source.size - std::min(source.start, source.size), &own);
    // A NEXUS file's blocks and charsets are counted as NCL is handed its bytes, which
    // stop before it is given more than any dataset holds.
    std::optional<NexusBounds> bounds;
    if (type == MultiFormatReader::NEXUS_FORMAT) buffer.watch(&bounds.emplace(path));
    std::optional<ReadProblem> failure;
    const bool read = nclStep(path, failure, [&] { reader.ReadStream(in, type, path.c_str()); });
    if (bounds) {
        // The bytes NCL was not given are counted too: the refusal of the whole file comes
        // before what NCL made of its start.
        buffer.drain();
        buffer.watch(nullptr);
        if (auto refused = bounds->refusal(!buffer.failed())) return std::move(*refused);
    }
    if (!read) {
        failure->readAsProtein = symbols.dataType == DataType::Protein;
        if (failure->kind == ReadProblem::Kind::Ncl && type == MultiFormatReader::NEXUS_FORMAT)
            if (std::string label = splitLabel(source, *failure); !label.empty()) failure->words = {std::move(label)};
        return std::move(*failure);
    }
    std::optional<Result<NclAlignment, ReadProblem>> alignment;
    if (!nclStep(path, failure, [&] { alignment.emplace(alignmentOf(reader, in, own, path, symbols)); }))
        return std::move(*failure);
    return std::move(*alignment);
}

// Whether the bytes of the source hold an X of either case.
bool holdsX(const NclSource& source) {
    std::vector<char> block(std::size_t{64} << 10);
    for (std::uint64_t at = source.start; at < source.size;) {
        const Result<std::size_t> n = source.read(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), source.size - at)), at);
        if (!n || *n == 0) return false;
        if (std::memchr(block.data(), 'X', *n) || std::memchr(block.data(), 'x', *n)) return true;
        at += *n;
    }
    return false;
}

// NCL's PHYLIP reading gives X the state of N, and takes no other symbols from the file.
// When its rows hold N and the file an X, the file is read again with every X as the
// missing symbol: the cells that are N in the first reading and missing in the second
// are the file's X.
void keepPhylipX(const NclSource& source, const std::string& path, MultiFormatReader::DataFormatType type,
                 CellSymbols symbols, Dataset& dataset) {
    if (symbols.dataType != DataType::Dna ||
        std::none_of(dataset.sequences.begin(), dataset.sequences.end(),
                     [](const std::string& row) { return row.find('N') != std::string::npos; }) ||
        !holdsX(source))
        return;
    NclSource masked = source;
    masked.read = [&source](char* into, std::size_t size, std::uint64_t offset) -> Result<std::size_t> {
        Result<std::size_t> n = source.read(into, size, offset);
        if (n) std::replace_if(into, into + *n, [](char c) { return c == 'X' || c == 'x'; }, '?');
        return n;
    };
    const Result<NclAlignment, ReadProblem> again = readOnce(masked, path, type, symbols, false);
    if (!again || again->dataset.sequences.size() != dataset.sequences.size()) return;
    for (std::size_t k = 0; k < dataset.sequences.size(); ++k)
        if (again->dataset.sequences[k].size() != dataset.sequences[k].size()) return;
    for (std::size_t k = 0; k < dataset.sequences.size(); ++k) {
        std::string& row = dataset.sequences[k];
        const std::string& other = again->dataset.sequences[k];
        for (std::size_t j = row.find('N'); j != std::string::npos; j = row.find('N', j + 1))
            if (other[j] == symbols.missing) row[j] = 'X';
    }
}

// The cells of NCL's DNA PHYLIP reading, from the datatype it reads a tiny file with:
// each byte's state, its gap, missing and match symbols.
std::optional<MatrixShape> phylipCells(CellSymbols symbols) {
    try {
        std::istringstream in("1 1\nx A\n");
        QuietReader reader(8, nullptr);
        reader.ReadStream(in, MultiFormatReader::RELAXED_PHYLIP_DNA_FORMAT, "cells");
        const Result<NxsCharactersBlock*, ReadProblem> only = onlyBlock(reader, "cells", DataType::Dna);
        NxsCharactersBlock* block = only ? *only : nullptr;
        const NxsDiscreteDatatypeMapper* mapper = block ? block->GetDatatypeMapperForChar(0) : nullptr;
        if (!mapper) return std::nullopt;
        MatrixShape shape;
        shape.cells = symbolCells(*mapper, false, symbols);
        const auto cell = [&](char c) -> char& { return shape.cells[static_cast<unsigned char>(c)]; };
        if (block->GetGapSymbol() != '\0') cell(block->GetGapSymbol()) = symbols.gap;
        if (block->GetMissingSymbol() != '\0') cell(block->GetMissingSymbol()) = symbols.missing;
        // NCL's PHYLIP reading takes '.' for the first taxon's state without declaring it.
        const char match = block->GetMatchcharSymbol() != '\0' ? block->GetMatchcharSymbol() : '.';
        if (cell(match) != '\0') return std::nullopt;
        shape.matchchar = match;
        return shape;
    } catch (...) {
        return std::nullopt;
    }
}

// A PHYLIP file read by our own reader, when it reads it as NCL would.
std::optional<NclAlignment> ownPhylip(const NclSource& source, const std::string& path, CellSymbols symbols) {
    const std::optional<MatrixShape> cells = phylipCells(symbols);
    if (!cells) return std::nullopt;
    std::optional<PhylipText> text = readPhylip(source.read, source.start, source.size, *cells, source.threads);
    if (!text) return std::nullopt;
    NclAlignment alignment;
    Dataset& dataset = alignment.dataset;
    dataset.path = path;
    dataset.names = std::move(text->names);
    dataset.sequences = std::move(text->rows);
    dataset.taxonCount = static_cast<std::int32_t>(dataset.sequences.size());
    dataset.length = dataset.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset.sequences.front().size());
    dataset.dnaLettersOnly = givesDnaLettersOnly(cells->cells);
    alignment.ownMatrix = true;
    return alignment;
}

}  // namespace

Result<NclAlignment, ReadProblem> readNclAlignment(const NclSource& source, const std::string& path, NclFormat format,
                                                   CellSymbols symbols) {
    if (format == NclFormat::Phylip && source.ownMatrix && symbols.dataType == DataType::Dna)
        if (auto own = ownPhylip(source, path, symbols)) return std::move(*own);
    if (source.stillPhylip && !source.stillPhylip()) return problemOf(ReadProblem::Kind::Unreadable, path);
    std::optional<ReadProblem> first;  // the most common layout's complaint says most
    for (const auto type : attempts(format, symbols.dataType)) {
        bool own = source.ownMatrix && format == NclFormat::Nexus;
        std::optional<Result<NclAlignment, ReadProblem>> read;
        try {
            read.emplace(readOnce(source, path, type, symbols, own));
        } catch (const ReadAgainByNcl&) {
            own = false;
            read.emplace(readOnce(source, path, type, symbols, own));
        }
        if (*read) {
            if (format == NclFormat::Phylip) keepPhylipX(source, path, type, symbols, read->value().dataset);
            return std::move(read->value());
        }
        if (!first) first = read->error();
    }
    if (first) return std::move(*first);
    return problemOf(ReadProblem::Kind::Unreadable, path);
}

}  // namespace trevask
