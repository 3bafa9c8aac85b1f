// Where formatted output goes: a growing string in memory, or a buffered file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevask {

class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
    // The texts one after the other: a file takes them from where they stand.
    virtual void writeParts(const std::vector<std::string_view>& texts) {
        for (const std::string_view text : texts) write(text);
    }
};

class StringSink final : public TextSink {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace trevask
