// The gap map as an SVG 1.1 picture: names and texts as text, runs of equal units as
// one shape, a legend, the datasets' spans named above a column scale and the track of
// gap marks, numbered where a number fits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gaps/coded_run.h"
#include "gaps/coding_writer.h"
#include "platform/output_target.h"
#include "platform/text_sink.h"
#include "writers/gap_map.h"

namespace trevask {

// Where the parts of the picture lie, in pixels from its top left corner.
struct GapMapLayout {
    int unitPx = 1;      // width of a unit
    int rowPx = 4;       // height of a row
    int lanePx = 5;      // height of a lane of the gap track
    double nameFont = 4; // size of the row names
    int left = 0;        // where the units start
    int spansTop = 0;    // the datasets' names and brackets
    int scaleTop = 0;    // the column scale
    int trackTop = 0;    // the gap track; lane 0 is its lowest
    int rowsTop = 0;     // the first row
    int width = 0;
    int height = 0;
    bool numbers = false;  // marks of one gap may carry its number

    int unitX(std::int64_t unit) const { return left + static_cast<int>(unit) * unitPx; }
    int rowY(std::int32_t row) const { return rowsTop + row * rowPx; }
    int laneY(std::int32_t lane, std::int32_t lanes) const { return trackTop + (lanes - 1 - lane) * lanePx; }
};

GapMapLayout gapMapLayout(const GapMap& map);

// `text` for XML character data or an attribute value: markup characters as
// references, bytes that are not UTF-8 or not allowed in XML as U+FFFD.
std::string xmlText(std::string_view text);

// A share of ShareFull as one of four shades (1 lightest, 4 full); 0 for none.
int shadeLevel(std::uint8_t share);

// Rows are made on up to `threads` threads (0: one per core).
void writeGapMapSvg(TextSink& out, const GapMap& map, unsigned threads = 1);

// Writes the picture to `path`, replacing a file there only once it is written whole.
Status saveGapMapSvg(const GapMap& map, const std::string& path);

// Writes STEM.map.svg at the end of the run from the picture that `builder` was given.
class GapMapSvgWriter final : public CodingWriter {
public:
    GapMapSvgWriter(OutputTarget& target, const GapMapBuilder& builder, unsigned threads)
        : target_(target), builder_(builder), threads_(threads) {}
    Status addDataset(const CodedRun&, const DatasetCoding&) override { return {}; }
    Status finish(const CodedRun&) override;

private:
    OutputTarget& target_;
    const GapMapBuilder& builder_;
    unsigned threads_;
};

}  // namespace trevask
